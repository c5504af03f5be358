#include "files/entry_search.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <strings.h>
#include <utility>

#include "files/keyword_rows_files.h"
#include "files/quoted_names.h"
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

// Opens path and searches it for wanted; on a match returns the open
// stream standing at the entry.
FILE* search_file(const std::string& path, const char* wanted)
{
    if (path.empty())
        return nullptr;
    FILE* f = file_open(path.c_str(), "r");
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
    // The characters from offset `from` to `to` (before the next one).
    std::string text_between(long from, long to)
    {
        if (from >= base_ && to <= base_ + long(held_))
            return std::string(block_ + (from - base_), size_t(to - from));
        std::string text(size_t(to - from), '\0');
        std::fseek(f_, from, SEEK_SET);
        text.resize(std::fread(text.data(), 1, text.size(), f_));
        std::fseek(f_, base_ + long(held_), SEEK_SET);
        return text;
    }
    // Whether the quoted name whose opening quote was just read closes (see
    // quoted_name_closes); the reader stays where it stands.
    bool quote_closes(bool continued_lines)
    {
        const long at = tell();
        const bool closes = quoted_name_closes_in([this] { return get(); }, continued_lines);
        seek(at);
        return closes;
    }
    // Reads up to and including the '"' that closes a quoted name; the
    // offset after each line end passed goes to `line_start`.  False at the
    // end of the file.
    bool skip_quoted_name(long& line_start)
    {
        for (;;) {
            const int c = get();
            if (c == EOF)
                return false;
            if (c == '"')
                return true;
            if (c == '\n')
                line_start = tell();
        }
    }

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

}   // namespace

bool ends_entry_name(int c)
{
    return c == ' ' || c == '\t' || is_line_end(c) || c == '(' || c == ';' || c == '[' || c == '{';
}

const char* entry_name_fault(const char* name)
{
    if (std::strspn(name, " \t\r\n\v\f") == std::strlen(name))
        return "the entry name is blank";
    for (const char* p = name; *p != '\0'; ++p)
        if (ends_entry_name(static_cast<unsigned char>(*p)) || static_cast<unsigned char>(*p) < ' ')
            return "an entry name holds no blank, tab, control character, '(', ';', '[' or '{': "
                   "a search for the entry ends its name there";
    return nullptr;
}

namespace {

// The characters that matter inside an entry's body: the braces, a comment,
// the line ends and what may begin or continue a quoted file name.
struct BodyStops {
    bool marks[256] = {};
    BodyStops()
    {
        for (const char c : {'}', ';', '\n', '{', char(26), '"', '\\', '\r'})
            marks[static_cast<unsigned char>(c)] = true;
    }
};
const BodyStops body_stops;

// Whether the '"' just read at offset `quote` opens a quoted file name,
// reading the keyword text of its line from `line_from` (the start of the
// line, or of the first of the lines that a "\" at their end joins to it).
bool opens_quoted_name(BlockReader& r, long line_from, long quote)
{
    const std::string text = r.text_between(line_from, quote);
    KeywordTextFollower follower;
    for (size_t i = 0; i < text.size(); ++i)
        follower.next(static_cast<unsigned char>(text[i]),
                      [&] { return quote_closes_on_line(std::string_view(text).substr(i + 1)); });
    return follower.next('"', [&] { return r.quote_closes(true); }) == KeywordTextFollower::quoted &&
           follower.in_quoted_name();
}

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
        while (c != EOF && c != 26 && !ends_entry_name(c)) {
            if (len < 40)
                name[len++] = char(c);
            c = r.get();
        }
        // The "{" that opens the body.  A quoted file name of a formula's
        // bracketed settings is passed over whole.
        bool abandoned = false;
        KeywordTextFollower header(false);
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
                header.restart();
                continue;
            }
            if (is_line_end(c)) {
                abandoned = true;
                break;
            }
            if (header.next(c, [&] { return r.quote_closes(false); }) == KeywordTextFollower::quoted) {
                long unused = 0;
                if (!r.skip_quoted_name(unused))
                    return count;
                header.next('"');
            }
            c = r.get();
        }
        if (abandoned) {
            c = r.get();
            continue;
        }
        // The body, up to the first "}" outside a comment and outside a
        // quoted file name.
        bool on_name_line = true;
        long line_start = -1;
        // Where the keyword text of the line begins (the lines a "\" at
        // their end joins count as one), and the offset after the last "\"
        // (and the carriage returns after it).
        long text_start = r.tell();
        long after_backslash = -1;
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
                text_start = line_start;
                c = r.get();
                continue;
            }
            if (c == '\n') {
                on_name_line = false;
                line_start = r.tell();
                if (after_backslash != line_start - 1)
                    text_start = line_start;
            } else if (c == '{') {
                dropped = true;
                restart_line = !on_name_line;
                break;
            } else if (c == '\\') {
                after_backslash = r.tell();
            } else if (c == '\r') {
                if (after_backslash == r.tell() - 1)
                    after_backslash = r.tell();
            } else if (c == '"' && opens_quoted_name(r, text_start, r.tell() - 1)) {
                const long before = line_start;
                if (!r.skip_quoted_name(line_start))
                    return count;
                if (line_start != before)
                    on_name_line = false;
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
    // Each character read, and whether it is the "}" that ends the entry:
    // one outside a ";" comment and outside a quoted file name.
    KeywordTextFollower text;
    struct Read {
        int c;
        bool ends;
    } r{};
    auto read = [&] {
        r.c = std::fgetc(f);
        r.ends = false;
        if (r.c == EOF || r.c == 26)
            return;
        const KeywordTextFollower::Role role = text.next(r.c, [&] { return quoted_name_closes(f); });
        r.ends = r.c == '}' && role == KeywordTextFollower::plain;
    };
    // Lines before the window.
    for (int skipped = 0; skipped < first_line;) {
        read();
        if (r.c == EOF || r.c == 26 || r.ends)
            return 0;
        if (r.c == '\n')
            ++skipped;
    }
    bool ended = false;
    for (int line = 0; line < lines && !ended; ++line) {
        int col = 0;          // the entry's own column
        int line_stored = 0;  // characters stored for this line
        read();
        // Columns left of the window.
        while (col < first_col && r.c != EOF && r.c != 26 && r.c != '\n' && !r.ends) {
            if (r.c == '\t')
                col = (col / 8 + 1) * 8;
            else if (r.c != '\r')
                ++col;
            read();
        }
        for (;; read()) {
            const int c = r.c;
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
            if (r.ends) {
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

const char* const file_kinds[] = {"parameter file", "formula file", "L-system file", "IFS file"};
const char* const entry_kinds[] = {"entry", "formula", "L-system", "IFS"};

bool is_bare_name(const std::string& name) { return name.find_first_of("/\\") == std::string::npos; }

// For each kind, the path that the search last wrote into a setting when
// it found the file by its bare name where the shipped files are: such a
// setting still stands for that bare name.  Empty otherwise.
std::string bare_name_finds[4];

// Whether path is the file that the shipped places (beside the program, the
// installed data directory, PATH) give for its name.
bool is_shipped_file(const std::string& path)
{
    char shipped[path_buffer_size];
    find_shipped_file(name_of_path(path).c_str(), shipped);
    return shipped[0] != '\0' && same_file(shipped, path);
}

// The parameter file where it is: a bare name not in the current
// directory is looked for like every data file, and so is the name of a
// named path that does not exist (*fallen_back is then set).
std::string parameter_file_path(bool* fallen_back = nullptr)
{
    std::string path = parmfile;
    if (fallen_back != nullptr)
        *fallen_back = false;
    const bool bare = is_bare_name(path);
    if (path.empty() || is_plain_file(path) || (!bare && file_attributes(parmfile) >= 0))
        return path;
    char found[path_buffer_size];
    find_file_on_path(name_of_path(path).c_str(), found);
    if (found[0] != '\0') {
        path = found;
        if (fallen_back != nullptr)
            *fallen_back = !bare;
    }
    return path;
}

// Whether the named file exists: as named, or for a bare name where the
// data files are looked for.
bool named_file_exists(const std::string& file_name)
{
    if (file_attributes(file_name.c_str()) >= 0)
        return true;
    if (!is_bare_name(file_name))
        return false;
    char found[path_buffer_size];
    find_file_on_path(file_name.c_str(), found);
    return found[0] != '\0';
}

struct EntryPlace {
    FILE* stream = nullptr;   // standing at the entry
    std::string path;         // where it was found
    // Found by a bare name (the one given, or that of a named path that
    // does not exist) where the shipped files are: an entry names it so.
    bool by_bare_name = false;
    // A named path that does not exist, whose name found the file instead
    // (the parameter file's for kind 0), or empty.
    std::string fallback_from;
    int16_t fallback_kind = ENTRY_PAR;
};

// The places of the entry search in their order; the first file that holds
// the entry.  With `progress` the search of every file of the kind's
// extension shows which file it reads.  A named file (and the file of a
// bare name, found where the data files are) may be a parameter file that
// holds the entry with its prefix ("frm:", "lsys:", "ifs:").
EntryPlace search_entry_places(const std::string& file_name, const char* entry, int16_t kind, bool progress)
{
    static const char* const prefixes[] = {"", "frm:", "lsys:", "ifs:"};
    static const char* const extensions[] = {".par", ".frm", ".l", ".ifs"};
    const char* startup_files[] = {startup_par_file, startup_formula_file, startup_lsystem_file, startup_ifs_file};
    std::string prefixed = std::string(prefixes[kind]) + entry;
    if (prefixed.size() > 23)
        prefixed.resize(23);
    const char* also = kind == ENTRY_PAR ? nullptr : prefixed.c_str();

    EntryPlace place;
    auto attempt = [&](const std::string& path, const char* wanted, const char* second, bool from_bare_name) {
        if (place.stream != nullptr || path.empty())
            return;
        FILE* f = search_file(path, wanted);
        if (f == nullptr && second != nullptr)
            f = search_file(path, second);
        if (f == nullptr)
            return;
        place.stream = f;
        place.path = path;
        place.by_bare_name = from_bare_name && is_shipped_file(path);
    };
    const bool named_bare = is_bare_name(file_name) || (!file_name.empty() && file_name == bare_name_finds[kind]);

    // The current directory that curdir asks for is where the named file is
    // looked for too: a find there reads nothing in its place.
    bool in_current_directory = false;
    if (strcasecmp(file_name.c_str(), parmfile) != 0) {
        attempt(file_name, entry, also, named_bare);
        if (curdir && place.stream == nullptr) {
            attempt("./" + name_of_path(file_name), entry, also, false);
            in_current_directory = place.stream != nullptr;
        }
    }
    const bool parameter_file_bare = is_bare_name(parmfile) || (parmfile[0] != '\0' && parmfile == bare_name_finds[0]);
    if (place.stream == nullptr) {
        bool fallen_back = false;
        const std::string path = parameter_file_path(&fallen_back);
        attempt(path, kind == ENTRY_PAR ? entry : prefixed.c_str(), nullptr, parameter_file_bare || fallen_back);
        if (place.stream != nullptr && fallen_back) {
            place.fallback_from = parmfile;
            place.fallback_kind = ENTRY_PAR;
        }
    }
    const std::string dir = directory_of(startup_files[kind]);
    attempt(dir + name_of_path(file_name), entry, also, dir.empty() && named_bare);
    if (place.stream == nullptr) {
        // A bare name where every data file is looked for: the current
        // directory, the program's, the installed data directory, PATH.
        // So is the name of a named path that does not exist.
        const bool bare = is_bare_name(file_name);
        if (bare || file_attributes(file_name.c_str()) < 0) {
            char path[path_buffer_size];
            find_file_on_path(name_of_path(file_name).c_str(), path);
            attempt(path, entry, also, true);
            if (place.stream != nullptr && !bare) {
                place.fallback_from = file_name;
                place.fallback_kind = kind;
            }
        }
    }
    if (place.stream == nullptr) {
        const std::string pattern = (dir.empty() ? std::string("./") : dir) + "*" + extensions[kind];
        FileFindData data;
        for (int16_t r = file_find_first(pattern.c_str(), 0, &data); r == 0 && place.stream == nullptr;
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
            attempt(dir + data.name, entry, nullptr, false);
        }
        if (progress)
            clear_temporary_message();
    }
    if (place.stream == nullptr && kind == ENTRY_FORMULA && orgfrmdir_on)
        attempt(std::string(orgfrmdir) + orgfrmdir_file_name(entry), entry, nullptr, false);
    // A named file that exists nowhere, whose entry another file gave: that
    // file is read instead of it (and says so).
    if (place.stream != nullptr && place.fallback_from.empty() && !in_current_directory && !file_name.empty() &&
        !named_file_exists(file_name)) {
        place.fallback_from = file_name;
        place.fallback_kind = kind;
    }
    return place;
}

int16_t valid_kind(int16_t kind) { return kind < 0 || kind > 3 ? ENTRY_PAR : kind; }

// The named file where it exists: as named, or for a bare name where the
// data files are looked for; empty when it exists nowhere.
std::string existing_named_file(const std::string& file_name, int16_t kind)
{
    if (kind == ENTRY_PAR || strcasecmp(file_name.c_str(), parmfile) == 0) {
        bool fallen_back = false;
        const std::string path = parameter_file_path(&fallen_back);
        if (!fallen_back && is_plain_file(path))
            return path;
    }
    if (is_plain_file(file_name))
        return file_name;
    if (!is_bare_name(file_name))
        return {};
    char path[path_buffer_size];
    find_file_on_path(file_name.c_str(), path);
    return path;
}

// The fallback of a named path that does not exist is said once for each
// pair of names.
void say_fallback(int16_t kind, const std::string& named, const std::string& found)
{
    static std::set<std::pair<std::string, std::string>> said;
    if (!said.insert({named, found}).second)
        return;
    const std::string text = std::string("The ") + file_kinds[kind] + " " + named + " does not exist: " + found +
                             " is read instead";
    show_engine_message(0, text.c_str());
}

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
    const EntryPlace place = search_entry_places(file_name, entry, kind, true);
    if (place.stream == nullptr) {
        const std::string named = existing_named_file(file_name, kind);
        std::string text =
            named.empty() ? std::string("The ") + file_kinds[kind] + " " + file_name + " cannot be found (" +
                                entry_kinds[kind] + " '" + entry + "')"
                          : std::string("'") + entry + "' file entry item not found in " + named;
        // The parameter file is searched too (for "frm:", "lsys:" or "ifs:"
        // entries): one that is nowhere is named.
        if (kind != ENTRY_PAR && parmfile[0] != '\0' && strcasecmp(file_name.c_str(), parmfile) != 0 &&
            !is_plain_file(parameter_file_path()))
            text += std::string(", and the parameter file ") + parmfile + " cannot be found";
        show_engine_message(0, text.c_str());
        return -1;
    }
    // A trial search (its messages kept quiet) leaves a fallback to the
    // search that says it.
    const bool fallback = !place.fallback_from.empty();
    if (!fallback || engine_messages_quiet == 0) {
        if (fallback)
            say_fallback(place.fallback_kind, place.fallback_from, place.path);
        file_name = place.path;
        bare_name_finds[kind] = place.by_bare_name ? place.path : std::string();
    }
    if (stream != nullptr)
        *stream = place.stream;
    else
        std::fclose(place.stream);
    return 0;
}

std::string locate_entry_file(const char* file_name, const char* entry, int16_t kind, bool* by_bare_name)
{
    if (by_bare_name != nullptr)
        *by_bare_name = false;
    if (file_name == nullptr || entry == nullptr || entry[0] == '\0')
        return {};
    const EntryPlace place = search_entry_places(file_name, entry, valid_kind(kind), false);
    if (place.stream == nullptr)
        return {};
    std::fclose(place.stream);
    if (by_bare_name != nullptr)
        *by_bare_name = place.by_bare_name;
    return place.path;
}

void pin_entry_file(char* file_name, size_t size, const char* entry, int16_t kind)
{
    kind = valid_kind(kind);
    if (entry == nullptr || entry[0] == '\0')
        return;
    const EntryPlace place = search_entry_places(file_name, entry, kind, false);
    if (place.stream == nullptr)
        return;
    std::fclose(place.stream);
    if (place.path.size() >= size)
        return;
    std::strcpy(file_name, place.path.c_str());
    bare_name_finds[kind] = place.by_bare_name ? place.path : std::string();
}

void pin_data_entry_files()
{
    pin_entry_file(formulafile, sizeof formulafile, formulaname, ENTRY_FORMULA);
    pin_entry_file(lfile, sizeof lfile, lname, ENTRY_LSYSTEM);
    pin_entry_file(ifsfile, sizeof ifsfile, ifs_name, ENTRY_IFS);
}

void forget_bare_name_find(int16_t kind) { bare_name_finds[valid_kind(kind)].clear(); }

int16_t find_file_entry(char* file_name, const char* entry, FILE** stream, int16_t kind)
{
    std::string name = file_name;
    int16_t r = find_file_entry(name, entry, stream, kind);
    if (r == 0 && name.size() < size_t(file_name_size))
        std::strcpy(file_name, name.c_str());
    return r;
}
