#include "files/entry_search.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <strings.h>

#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "platform/files.h"
#include "services/messages.h"
#include "services/paths.h"
#include "services/service_hooks.h"

namespace {

// Length of the prefix of an entry name ("frm:", "ifs:", "par:", "lsys:").
int prefix_length(const char* name)
{
    if (strncasecmp(name, "frm:", 4) == 0 || strncasecmp(name, "ifs:", 4) == 0 || strncasecmp(name, "par:", 4) == 0)
        return 4;
    if (strncasecmp(name, "lsys:", 5) == 0)
        return 5;
    return 0;
}

// The directory part of a path, with its "/" ("" for none).
std::string directory_of(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string name_of(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens path and searches it for wanted; on a match returns the open
// stream standing at the entry.
FILE* search_file(const std::string& path, const char* wanted)
{
    if (path.empty())
        return nullptr;
    FILE* f = file_open(path.c_str(), "rb");
    if (f == nullptr)
        return nullptr;
    if (collect_file_entries(f, nullptr, wanted) == -1)
        return f;
    std::fclose(f);
    return nullptr;
}

} // namespace

namespace {

// The scanner's reader: the stream read in blocks, the offsets kept here,
// so that a scan costs no call into the system per line (a position asked
// of the stream can be one).  Offsets count from where the stream stood at
// the start, as the stream's own do.
class BlockReader {
public:
    explicit BlockReader(FILE* f) : f_(f), base_(std::ftell(f)) {}

    int get()
    {
        if (at_ == held_ && !refill())
            return EOF;
        return static_cast<unsigned char>(block_[at_++]);
    }
    // The offset of the next character.
    long tell() const { return base_ + long(at_); }
    void seek(long offset)
    {
        if (offset >= base_ && offset <= base_ + long(held_)) {
            at_ = size_t(offset - base_);
            return;
        }
        std::fseek(f_, offset, SEEK_SET);
        base_ = offset;
        held_ = at_ = 0;
    }
    // Reads up to and including the next character that `stops` marks;
    // returns it, or EOF at the end.
    int get_next_of(const bool (&stops)[256])
    {
        for (;;) {
            if (at_ == held_ && !refill())
                return EOF;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(block_) + at_;
            const unsigned char* const end = reinterpret_cast<const unsigned char*>(block_) + held_;
            while (p < end && !stops[*p])
                ++p;
            at_ = size_t(p - reinterpret_cast<const unsigned char*>(block_));
            if (p < end) {
                ++at_;
                return *p;
            }
        }
    }
    // Reads up to and including the next line feed (or to the end).
    void skip_line()
    {
        for (;;) {
            if (at_ == held_ && !refill())
                return;
            const void* lf = std::memchr(block_ + at_, '\n', held_ - at_);
            if (lf != nullptr) {
                at_ = size_t(static_cast<const char*>(lf) - block_) + 1;
                return;
            }
            at_ = held_;
        }
    }
    // The stream stands where the scan stopped, as if read character by
    // character.
    void leave() { std::fseek(f_, tell(), SEEK_SET); }

private:
    bool refill()
    {
        base_ += long(held_);
        at_ = 0;
        held_ = std::fread(block_, 1, sizeof block_, f_);
        return held_ > 0;
    }

    FILE* f_;
    long base_;
    size_t held_ = 0, at_ = 0;
    char block_[1 << 16];
};

bool is_line_end(int c) { return c == '\r' || c == '\n'; }

// The characters that matter inside an entry's body.
struct BodyStops {
    bool marks[256] = {};
    BodyStops()
    {
        for (const char c : {'}', ';', '\n', '{', char(26)})
            marks[static_cast<unsigned char>(c)] = true;
    }
};
const BodyStops body_stops;

int16_t scan_entries(BlockReader& r, EntryChoice** choices, const char* wanted)
{
    int16_t count = 0;
    int c = r.get();
    for (;;) {
        // Blanks, line ends and ";" comments before a name.
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
            if (c == ';')
                r.skip_line();
            c = r.get();
        }
        if (c == EOF || c == 26)
            return count;
        const long name_offset = r.tell() - 1;
        char name[41] = {};
        int len = 0;
        while (c != EOF && c != 26 && c != ' ' && c != '\t' && !is_line_end(c) && c != '(' && c != ';' && c != '[' &&
               c != '{') {
            if (len < 40)
                name[len++] = char(c);
            c = r.get();
        }
        // The "{" that opens the body.
        bool abandoned = false;
        if (is_line_end(c) || c == ';') {
            if (c == ';')
                r.skip_line();
            c = r.get();
            if (is_line_end(c))
                abandoned = true;
        }
        while (!abandoned && c != '{') {
            if (c == EOF || c == 26)
                return count;
            if (c == ';') {
                r.skip_line();
                c = r.get();
                if (is_line_end(c))
                    abandoned = true;
                continue;
            }
            if (is_line_end(c)) {
                abandoned = true;
                break;
            }
            c = r.get();
        }
        if (abandoned) {
            c = r.get();
            continue;
        }
        // The body, up to the first "}" outside a comment.
        bool on_name_line = true;
        long line_start = -1;
        bool dropped = false;
        bool restart_line = false;
        c = r.get();
        while (c != '}') {
            if (c == EOF || c == 26)
                return count;
            if (c == ';') {
                r.skip_line();
                on_name_line = false;
                line_start = r.tell();
                c = r.get();
                continue;
            }
            if (c == '\n') {
                on_name_line = false;
                line_start = r.tell();
            } else if (c == '{') {
                dropped = true;
                restart_line = !on_name_line;
                break;
            }
            c = r.get_next_of(body_stops.marks);
        }
        if (dropped) {
            if (restart_line)
                r.seek(line_start);
            else
                r.skip_line();
            c = r.get();
            continue;
        }
        // At the closing "}".
        const int prefix = prefix_length(name);
        if (std::strlen(name) > size_t(prefix + 18))
            name[prefix + 18] = '\0';
        if (wanted != nullptr) {
            if (strcasecmp(name, wanted) == 0) {
                r.seek(name_offset + prefix);
                return -1;
            }
        } else if (name[0] != '\0' && strcasecmp(name, "comment") != 0 && prefix == 0 && choices != nullptr) {
            if (count >= MAX_ENTRY_CHOICES) {
                char text[80];
                std::snprintf(text, sizeof text, "Too many entries in file, first %ld used", long(MAX_ENTRY_CHOICES));
                show_engine_message(0, text);
                return count;
            }
            std::snprintf(choices[count]->name, sizeof choices[count]->name, "%s", name);
            choices[count]->offset = int32_t(name_offset);
            ++count;
        }
        c = r.get();
    }
}

} // namespace

int16_t collect_file_entries(FILE* f, EntryChoice** choices, const char* wanted)
{
    auto reader = std::make_unique<BlockReader>(f);
    const int16_t count = scan_entries(*reader, choices, wanted);
    reader->leave();
    return count;
}

int16_t copy_entry_text(FILE* f, char* buffer, int16_t lines, int16_t first_line, int16_t first_col)
{
    int stored = 0;
    buffer[0] = '\0';
    int c;
    bool in_comment = false;
    // Lines before the window.
    for (int skipped = 0; skipped < first_line;) {
        c = std::fgetc(f);
        if (c == EOF || c == 26)
            return 0;
        if (c == '\n') {
            ++skipped;
            in_comment = false;
        } else if (c == ';') {
            in_comment = true;
        } else if (c == '}' && !in_comment) {
            return 0;
        }
    }
    bool ended = false;
    for (int line = 0; line < lines && !ended; ++line) {
        in_comment = false;
        int col = 0;          // the entry's own column
        int line_stored = 0;  // characters stored for this line
        c = std::fgetc(f);
        // Columns left of the window.
        while (col < first_col && c != EOF && c != 26 && c != '\n' && !(c == '}' && !in_comment)) {
            if (c == ';')
                in_comment = true;
            if (c == '\t')
                col = (col / 8 + 1) * 8;
            else if (c != '\r')
                ++col;
            c = std::fgetc(f);
        }
        for (;; c = std::fgetc(f)) {
            if (c == EOF || c == 26) {
                ended = true;
                break;
            }
            if (c == '\r')
                continue;
            if (c == '\n') {
                buffer[stored++] = '\n';
                break;
            }
            if (c == ';')
                in_comment = true;
            if (c == '}' && !in_comment) {
                buffer[stored++] = '}';
                ended = true;
                break;
            }
            int width = 1;
            if (c == '\t')
                width = (col / 8 + 1) * 8 - col;
            for (int k = 0; k < width; ++k) {
                if (line_stored < 75)
                    buffer[stored++] = c == '\t' ? ' ' : char(c);
                else if (line_stored == 75)
                    buffer[stored++] = CUT_MARKER;
                ++line_stored;
            }
            col += width;
        }
    }
    if (!ended && stored > 0 && buffer[stored - 1] == '\n')
        --stored;
    buffer[stored] = '\0';
    return int16_t(stored);
}

std::string orgfrmdir_file_name(const char* entry)
{
    const unsigned char first = static_cast<unsigned char>(entry[0]);
    std::string name;
    if (strncasecmp(entry, "carr", 4) == 0) {
        name = "_rc";
        if (std::isdigit(static_cast<unsigned char>(entry[4])))
            name += entry[4];
    } else if (std::isalpha(first)) {
        name = "_";
        name += char(std::tolower(first));
    } else if (std::isdigit(first)) {
        name = "_num";
    } else {
        name = "_chr";
    }
    return name + ".frm";
}

namespace {

// The places of the entry search in their order; the open stream of the
// first file that holds the entry (standing at it) and that file's path in
// `where`, or null.  With `progress` the search of every file of the kind's
// extension shows which file it reads.
FILE* search_entry_places(const std::string& file_name, const char* entry, int16_t kind, bool progress,
                          std::string& where)
{
    static const char* const prefixes[] = {"", "frm:", "lsys:", "ifs:"};
    static const char* const extensions[] = {".par", ".frm", ".l", ".ifs"};
    const char* startup_files[] = {startup_par_file, startup_formula_file, startup_lsystem_file, startup_ifs_file};
    std::string prefixed = std::string(prefixes[kind]) + entry;
    if (prefixed.size() > 23)
        prefixed.resize(23);

    FILE* found = nullptr;
    auto attempt = [&](const std::string& path, const char* wanted) {
        if (found == nullptr && (found = search_file(path, wanted)) != nullptr)
            where = path;
    };

    if (strcasecmp(file_name.c_str(), parmfile) != 0) {
        attempt(file_name, entry);
        if (found == nullptr && curdir)
            attempt("./" + name_of(file_name), entry);
    }
    attempt(parmfile, kind == 0 ? entry : prefixed.c_str());
    const std::string dir = directory_of(startup_files[kind]);
    if (found == nullptr)
        attempt(dir + name_of(file_name), entry);
    if (found == nullptr && file_name.find_first_of("/\\") == std::string::npos) {
        // A bare name where every data file is looked for: the current
        // directory, the program's, the installed data directory, PATH.
        char path[path_buffer_size];
        find_file_on_path(file_name.c_str(), path);
        if (path[0] != '\0')
            attempt(path, entry);
    }
    if (found == nullptr) {
        const std::string pattern = (dir.empty() ? std::string("./") : dir) + "*" + extensions[kind];
        FileFindData data;
        for (int16_t r = file_find_first(pattern.c_str(), 0, &data); r == 0 && found == nullptr;
             r = file_find_next(&data)) {
            if (data.attributes & FA_DIREC)
                continue;
            if (std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0)
                continue;
            if (progress) {
                char text[600];
                std::snprintf(text, sizeof text, "Searching %s for %s      ", data.name, entry);
                show_temporary_message(text);
            }
            attempt(dir + data.name, entry);
        }
        if (progress)
            clear_temporary_message();
    }
    if (found == nullptr && kind == ENTRY_FORMULA && orgfrmdir_on)
        attempt(std::string(orgfrmdir) + orgfrmdir_file_name(entry), entry);
    return found;
}

int16_t valid_kind(int16_t kind) { return kind < 0 || kind > 3 ? ENTRY_PAR : kind; }

} // namespace

void report_missing_entry_name(int16_t kind, const char* file_name)
{
    static const char* const what[] = {"parameter entry", "formula", "L-system", "IFS"};
    static const char* const how[] = {"@file/entry", "formulaname=", "lname=", "ifs="};
    kind = valid_kind(kind);
    std::string text = std::string("no ") + what[kind] + " name given: " + how[kind] + " names the " + what[kind] +
                       " in " + (file_name != nullptr ? file_name : "");
    show_engine_message(0, text.c_str());
}

int16_t find_file_entry(std::string& file_name, const char* entry, FILE** stream, int16_t kind)
{
    kind = valid_kind(kind);
    if (stream != nullptr)
        *stream = nullptr;
    if (entry == nullptr || entry[0] == '\0') {
        report_missing_entry_name(kind, file_name.c_str());
        return -1;
    }
    std::string where;
    FILE* found = search_entry_places(file_name, entry, kind, true, where);
    if (found == nullptr) {
        std::string text = std::string("'") + entry + "' file entry item not found";
        show_engine_message(0, text.c_str());
        return -1;
    }
    file_name = where;
    if (stream != nullptr)
        *stream = found;
    else
        std::fclose(found);
    return 0;
}

std::string locate_entry_file(const char* file_name, const char* entry, int16_t kind)
{
    if (file_name == nullptr || entry == nullptr || entry[0] == '\0')
        return {};
    std::string where;
    FILE* found = search_entry_places(file_name, entry, valid_kind(kind), false, where);
    if (found == nullptr)
        return {};
    std::fclose(found);
    return where;
}

int16_t find_file_entry(char* file_name, const char* entry, FILE** stream, int16_t kind)
{
    std::string name = file_name;
    int16_t r = find_file_entry(name, entry, stream, kind);
    if (r == 0 && name.size() < 80)
        std::strcpy(file_name, name.c_str());
    return r;
}
