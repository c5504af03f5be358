#include "files/parameter_entry_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "files/parameter_keywords.h"
#include "files/program_file_ops.h"
#include "files/quoted_names.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "state/keyword_state.h"

namespace {

// One line with its end (LF or CR-LF) as read; false at the end of the file.
bool read_whole_line(FILE* in, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return !line.empty();
}

// The name of the entry the line opens that is one of `names` (compared
// case-blind), else null.
const std::string* opened_entry(const std::string& line, const std::vector<std::string>& names)
{
    if (line.find('{') == std::string::npos)
        return nullptr;
    char word[41] = {};
    if (std::sscanf(line.c_str(), " %40[^ \t({]", word) != 1)
        return nullptr;
    for (const std::string& name : names)
        if (strcasecmp(word, name.c_str()) == 0)
            return &name;
    return nullptr;
}

// True when the line holds the "}" that ends an entry (one outside a ";"
// comment and outside a quoted file name).  `text` follows the entry from
// its first line; `in` stands after the line, for a quoted name that the
// line's "\" end continues on the next one.
bool ends_entry(const std::string& line, KeywordTextFollower& text, FILE* in)
{
    for (size_t i = 0; i < line.size(); ++i) {
        const auto closes = [&] {
            const std::string_view rest = std::string_view(line).substr(i + 1);
            return quote_closes_on_line(rest) || (in != nullptr && quoted_name_closes(in, true, rest));
        };
        if (text.next(static_cast<unsigned char>(line[i]), closes) == KeywordTextFollower::plain && line[i] == '}')
            return true;
    }
    return false;
}

// Reads the lines of the entry that `line` opens, up to the one that ends it.
void skip_entry(std::string& line, FILE* in)
{
    KeywordTextFollower text;
    while (!ends_entry(line, text, in) && read_whole_line(in, line)) {
    }
}

bool is_empty_line(const std::string& line) { return line == "\n" || line == "\r\n"; }

// Where the failures of the running rewrite go (null: a message box).
const std::function<void(const std::string&)>* report_sink = nullptr;

// "<what> <name>: <the reason>".
void report(const char* what, const std::string& name, int reason)
{
    const std::string text = failure_text(what, name, reason);
    if (report_sink != nullptr && *report_sink)
        (*report_sink)(text);
    else
        show_engine_message(0, text.c_str());
}

bool write_bytes(FILE* out, const std::string& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

int16_t built_parameter_keywords(FILE* out, const char* colors, int16_t colors_only, int16_t color_count,
                                 int16_t column, int16_t row)
{
    std::string body;
    if (!parameter_keywords_text(body, colors, colors_only, color_count, column, row))
        return -1;
    return write_bytes(out, body) ? 0 : -1;
}

const char comment_lead[] = "                     ; ";   // 21 blanks, ";" and a blank

}   // namespace

int16_t (*write_parameter_keywords)(FILE*, const char*, int16_t, int16_t, int16_t, int16_t) =
    built_parameter_keywords;

namespace {

// The rewrite of both: `drop_later` also drops the later entries of those
// names (one entry alone replaces only its first).
int16_t rewrite_entries(const char* file_name, const std::vector<std::string>& entry_names,
                        const std::function<bool(const std::string&)>& ask_replace,
                        const std::function<bool(FILE*)>& write_entry,
                        const std::function<void(const std::string&)>& tell, bool drop_later,
                        const std::function<bool()>& before_commit = nullptr,
                        const std::function<void()>& after_failed_commit = nullptr)
{
    struct SinkScope {
        const std::function<void(const std::string&)>* kept = report_sink;
        explicit SinkScope(const std::function<void(const std::string&)>* sink) { report_sink = sink; }
        ~SinkScope() { report_sink = kept; }
    } sink_scope(&tell);
    FILE* in = nullptr;
    // A device, FIFO or directory is neither read nor replaced.
    if (const int refused = unreplaceable_reason(file_name)) {
        report("Can't write", file_name, refused);
        return 0;
    }
    if (file_exists(file_name)) {
        in = file_open(file_name, "r+b");
        if (in == nullptr) {
            report("Can't write", file_name, errno);
            return 0;
        }
    }
    std::string copy_path;
    FILE* out = create_replacement_copy(file_name, copy_path, "kelvaron.tmp", program_file_ops());
    if (out == nullptr) {
        // The target is named: the copy's name means nothing to the user.
        const int reason = errno;
        if (in != nullptr)
            std::fclose(in);
        report("Can't create", file_name, reason);
        return 0;
    }
    // The first failed write's reason, taken before later calls change errno.
    int reason = 0;
    auto failed = [&reason]() {
        if (reason == 0)
            reason = errno;
        return false;
    };
    auto back_out = [&](bool say) {
        if (in != nullptr)
            std::fclose(in);
        std::fclose(out);
        discard_replacement_copy(copy_path.c_str(), program_file_ops());
        if (say)
            report("Can't write", file_name, reason);
        return int16_t(0);
    };

    bool ok = true, replaced = false, line_ended = true;
    std::string line;
    if (in != nullptr) {
        // A byte-order mark stays where it is, ahead of the first line it
        // would hide an entry's name in.
        file_rewind_text(in);
        if (std::ftell(in) != 0)
            ok = write_bytes(out, "\xEF\xBB\xBF") || failed();
        while (ok && read_whole_line(in, line)) {
            if (const std::string* found = opened_entry(line, entry_names)) {
                if (!ask_replace(*found))
                    return back_out(false);
                // The old entry, from its first line to its closing brace.
                skip_entry(line, in);
                replaced = true;
                break;
            }
            ok = write_bytes(out, line) || failed();
            line_ended = line.back() == '\n';
        }
    }
    // A last line without its end gets one, so that the entry starts a line.
    if (ok && !line_ended)
        ok = write_bytes(out, "\n") || failed();
    if (ok)
        ok = (write_entry(out) && std::ferror(out) == 0) || failed();
    if (ok && replaced) {
        // The rest, without the later entries of those names.
        bool skipping = true;   // the empty lines right after a dropped entry
        while (ok && read_whole_line(in, line)) {
            if (skipping && is_empty_line(line))
                continue;
            skipping = false;
            if (drop_later && opened_entry(line, entry_names) != nullptr) {
                skip_entry(line, in);
                skipping = true;
                continue;
            }
            ok = write_bytes(out, line) || failed();
        }
    }
    if (ok && in != nullptr && std::ferror(in) != 0)
        ok = failed();
    if (!ok)
        return back_out(true);
    if (in != nullptr)
        std::fclose(in);
    if (std::fclose(out) != 0) {
        failed();
        discard_replacement_copy(copy_path.c_str(), program_file_ops());
        report("Can't write", file_name, reason);
        return 0;
    }
    if (before_commit && !before_commit()) {
        discard_replacement_copy(copy_path.c_str(), program_file_ops());
        return 0;
    }
    if (commit_replacement_copy(copy_path.c_str(), file_name, program_file_ops()) != 0) {
        const int refused = errno;
        if (after_failed_commit)
            after_failed_commit();
        report("Can't write", file_name, refused);
        return 0;
    }
    return 1;
}

}   // namespace

int16_t rewrite_parameter_file(const char* file_name, const char* entry_name,
                               const std::function<bool()>& ask_replace,
                               const std::function<bool(FILE*)>& write_entry,
                               const std::function<void(const std::string&)>& tell)
{
    return rewrite_entries(
        file_name, {entry_name}, [&](const std::string&) { return ask_replace(); }, write_entry, tell, false);
}

int16_t rewrite_parameter_entries(const char* file_name, const std::vector<std::string>& entry_names,
                                  const std::function<bool(const std::string&)>& ask_replace,
                                  const std::function<bool(FILE*)>& write_entry,
                                  const std::function<void(const std::string&)>& tell,
                                  const std::function<bool()>& before_commit,
                                  const std::function<void()>& after_failed_commit)
{
    return rewrite_entries(file_name, entry_names, ask_replace, write_entry, tell, true, before_commit,
                           after_failed_commit);
}

bool write_entry_frame(FILE* out, const char* entry_name, const char (*comments)[57], const char* version_line,
                       const std::function<bool(FILE*)>& body)
{
    char slots[4][57] = {};
    int last = -1;
    for (int k = 0; k < 4; ++k) {
        if (comments != nullptr)
            std::snprintf(slots[k], sizeof slots[k], "%s", comments[k]);
        if (slots[k][0] != '\0')
            last = k;
    }
    for (int k = 0; k < last; ++k)
        if (slots[k][0] == '\0')
            std::strcpy(slots[k], ";");
    // The name's column is 19 characters wide, whatever its bytes.
    const size_t characters = utf8::count(entry_name);
    std::fprintf(out, "%s%*s{", entry_name, characters < 19 ? int(19 - characters) : 0, "");
    if (slots[0][0] != '\0')
        std::fprintf(out, " ; %s", slots[0]);
    std::fputc('\n', out);
    for (int k = 1; k < 4; ++k)
        if (slots[k][0] != '\0')
            std::fprintf(out, "%s%s\n", comment_lead, slots[k]);
    if (version_line != nullptr)
        std::fprintf(out, "%s %s\n", comment_lead, version_line);
    if (!body(out))
        return false;
    std::fputs("  }\n\n", out);
    return std::ferror(out) == 0;
}

int16_t write_parameter_entry(int16_t colors_output, int16_t color_count)
{
    return write_parameter_entry(par_entry_name, colors_output, color_count);
}

int16_t write_parameter_entry(const char* entry_name, int16_t colors_output, int16_t color_count)
{
    std::string file_name = parmfile;
    const size_t slash = file_name.rfind('/');
    if (file_name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        file_name += ".par";

    const char* map = map_file_name;
    for (const char* p = map_file_name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            map = p + 1;
    const std::string colors = colors_output == 2 ? std::string("@") + map : colors_output == 0 ? "n" : "y";

    // A file name that no entry can hold: nothing is written.
    if (const std::string refusal = parameter_entry_refusal(colors.c_str(), 0, color_count); !refusal.empty()) {
        show_engine_message(0, ("Can't write the entry " + std::string(entry_name) + " into " + file_name + ": " +
                                refusal).c_str());
        return 0;
    }
    const std::string question = std::string("File already has an entry named ") + entry_name +
                                 "\nOK to replace it, Cancel to back out";
    char version_line[64];
    std::snprintf(version_line, sizeof version_line, "Kelvaron Version %d Patchlevel %d", settings_version, 13);
    return rewrite_parameter_file(
        file_name.c_str(), entry_name, [&] { return show_engine_message(MESSAGE_ASK, question.c_str()) == 0; },
        [&](FILE* out) {
            return write_entry_frame(out, entry_name, par_comments, debugflag != 0 ? version_line : nullptr,
                                     [&](FILE* stream) {
                                         return write_parameter_keywords(stream, colors.c_str(), 0, color_count, 0,
                                                                         0) == 0;
                                     });
        });
}
