#include "files/startup_args.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "files/comments.h"
#include "files/entry_search.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_startup.h"
#include "state/keyword_state.h"
#include "files/keyword_table.h"
#include "files/program_file_ops.h"
#include "files/quoted_names.h"
#include "files/utilities.h"
#include "platform/files.h"
#include "services/paths.h"
#include "services/cleanup.h"
#include "state/run_state.h"
#include "services/messages.h"
#include "services/neighbour_services.h"

char token_buffer[TOKEN_BUFFER_SIZE];
uint16_t clock_seed = 0;

namespace {
// While the start-up processing runs, set by every refusal (but those of the
// settings file, which is the program's own).
bool startup_in_progress = false;
bool refused_at_startup = false;

// The reading of read_command_file in progress, kept for its messages: its
// mode, what it reads (the settings file's name, or a parameter entry as
// "file/entry"), the lines read so far and the line at which the current
// token began.  A nested reading keeps the outer one's and gives it back.
struct Reading {
    int16_t mode = -1;
    std::string source;
    int lines = 0;
    bool line_cut = false;   // the last line read was cut: the next is the rest of it
    int token_line = 0;
    // Lines read ahead to see whether a quoted name closes, each with the
    // count of lines of the file it takes the reading on by.
    struct Ahead {
        std::string text;
        int lines = 0;
    };
    std::deque<Ahead> ahead;
};
Reading reading;
}   // namespace

namespace {

// Bytes 128 to 255 are letters (of UTF-8 names and texts): only the
// blank and the control characters separate tokens.
bool is_separator(unsigned char c) { return c <= 32; }

// The name part of a path (after its last "/").
const char* name_part(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void copy_limited(char* dst, const char* src, size_t size)
{
    const size_t n = std::min(std::strlen(src), size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// An argument that is an image's file name rather than keyword=value: one
// without "=", or one whose text before its first "=" holds a "/" (no
// keyword does), as a file manager passes a file of a folder "a=b".
bool is_image_argument(const char* arg)
{
    const char* eq = std::strchr(arg, '=');
    return eq == nullptr || std::memchr(arg, '/', size_t(eq - arg)) != nullptr;
}

// An argument that names a GIF image to show (".gif" added to a name
// without extension).
bool names_image(const char* arg)
{
    std::string name = arg;
    if (std::strchr(name_part(arg), '.') == nullptr)
        name += ".gif";
    if (!file_name_fault(arg).empty())
        return false;
    FILE* f = file_open(name.c_str(), "rb");
    if (f == nullptr)
        return false;
    unsigned char head[6] = {};
    size_t got = std::fread(head, 1, 6, f);
    std::fclose(f);
    return got >= 5 && std::memcmp(head, "GIF", 3) == 0 && (head[3] == '8' || head[3] == '9') && head[4] >= '0' &&
           head[4] <= '9';
}

// An image argument that names a GIF image: it becomes the image to show.
// True when it was used up.
bool take_image_argument(const char* arg)
{
    if (!names_image(arg))
        return false;
    copy_limited(restore_name, arg, sizeof(restore_name));
    copy_limited(browse_name, name_part(restore_name), sizeof(browse_name));
    show_file = 0;
    return true;
}

// "@file" or "@file/entry".
void take_command_file_argument(char* arg)
{
    // A directory (sub, /tmp, sub/) opens like a file and holds no line:
    // said, and the run goes on without it.
    if (arg[1] != '\0' && is_existing_directory(arg + 1)) {
        const std::string text = std::string(arg) + " names the directory " + (arg + 1) +
                                 ", not a command file: nothing is read from it";
        show_engine_message(0, text.c_str());
        return;
    }
    // Paths hold "/" too: a text that names an existing file is a command
    // file; otherwise its last "/" begins the entry name.
    char* slash = std::strrchr(arg, '/');
    if (slash != nullptr && is_plain_file(arg + 1))
        slash = nullptr;
    if (slash != nullptr) {
        // A formula, L-system or IFS entry of a parameter file is drawn by
        // its type, not read as keywords.
        static const struct {
            const char* prefix;
            const char* what;
            const char* type;
            const char* name_keyword;
        } drawn[] = {{"frm:", "a formula", "formula", "formulaname"},
                     {"lsys:", "an L-system", "lsystem", "lname"},
                     {"ifs:", "an IFS", "ifs", "ifs"}};
        for (const auto& d : drawn) {
            const size_t n = std::strlen(d.prefix);
            if (strncasecmp(slash + 1, d.prefix, n) != 0)
                continue;
            // Without a file before the "/" the entry is looked for in parmfile.
            const std::string file = slash == arg + 1 ? std::string(parmfile) : std::string(arg + 1, slash);
            std::string text;
            if (slash[1 + n] == '\0') {
                text = std::string(slash + 1) + " names no entry after \"" + d.prefix + "\"";
            } else {
                text = std::string(slash + 1) + " is " + d.what + " entry, drawn by type=" + d.type +
                       " parmfile=" + file + " " + d.name_keyword + "=" + (slash + 1 + n);
            }
            show_engine_message(0, text.c_str());
            report_bad_argument_because(arg, nullptr, true);
            return;
        }
        *slash = '\0';
        if (const std::string fault = file_name_fault(arg + 1); !fault.empty()) {
            *slash = '/';
            report_bad_argument_because(arg, fault.c_str(), true);
            return;
        }
        copy_limited(par_entry_name, slash + 1, sizeof(par_entry_name));
        // A file name with a directory part is taken with it (relative or
        // absolute); a bare name is looked for where parmfile points.
        const int16_t combine_mode = std::strchr(arg + 1, '/') != nullptr ? 0 : 3;
        const int16_t combined = combine_path_names(parmfile, sizeof parmfile, arg + 1, combine_mode);
        if (combined == -2) {
            // Too long for parmfile, which is left as it was: nothing of
            // another file is read.
            *slash = '/';
            const std::string why = "with the directory it is merged into, " + file_name_too_long();
            report_bad_argument_because(arg, why.c_str(), true);
            return;
        }
        if (combined < 0)
            report_parse_problem(0, "", parmfile, 3);
        forget_bare_name_find(0);
        FILE* stream = nullptr;
        if (neighbours.find_file_entry(parmfile, par_entry_name, &stream, 0) != 0 || stream == nullptr) {
            *slash = '/';
            report_bad_argument_because(arg, nullptr, true);
            return;
        }
        read_command_file(stream, MODE_STARTUP_ENTRY);
        return;
    }
    if (arg[1] == '\0') {
        show_engine_message(0, "@ names no command file or parameter entry");
        report_bad_argument_because(arg, nullptr, true);
        return;
    }
    if (const std::string fault = file_name_fault(arg + 1); !fault.empty()) {
        report_bad_argument_because(arg, fault.c_str(), true);
        return;
    }
    FILE* stream = file_open(arg + 1, "r");
    if (stream == nullptr) {
        const int error = errno;
        const std::string text = error == ENOENT || error == ENOTDIR
                                     ? std::string("The command file ") + (arg + 1) + " does not exist"
                                     : std::string("Can't read the command file ") + (arg + 1) + ": " +
                                           std::strerror(error);
        show_engine_message(0, text.c_str());
        report_bad_argument_because(arg, nullptr, true);
        return;
    }
    read_command_file(stream, MODE_COMMAND_LINE);
}

// Why an image argument names no image that could be shown.
void say_why_no_image(const char* arg)
{
    std::string file = arg;
    if (std::strchr(name_part(arg), '.') == nullptr && file_attributes(arg) < 0)
        file += ".gif";
    std::string text;
    if (const std::string fault = file_name_fault(arg); !fault.empty())
        text = "The image name " + std::string(arg) + " is too long: " + fault;
    else if (file_attributes(file.c_str()) < 0)
        text = "The file " + file + " does not exist";
    else if (!is_plain_file(file))
        text = file + " is a directory, not an image";
    else
        text = file + " is not a GIF image";
    show_engine_message(0, text.c_str());
}

// An image argument that is no keyword is refused whole, as a file name:
// one that names a file (a "." or a "/" in it) is an image that could not be
// shown, and it says why first.  False for a keyword (it goes to the
// keyword parser).
bool refuse_image_argument(const char* arg)
{
    if (!is_image_argument(arg))
        return false;
    std::string name = arg;
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (std::strchr(arg, '=') == nullptr && find_keyword_row(name.c_str()) != nullptr)
        return false;
    if (std::strpbrk(arg, "./") != nullptr)
        say_why_no_image(arg);
    report_bad_argument_because(arg, nullptr, true);
    return true;
}

// makepar writes its entry where it stands, so an image or an "@" command
// file or parameter entry named after it would never be read: such an
// order is refused, naming what comes too late.  True when the argument at
// `at` was refused so.
bool refuse_input_after_makepar(char** args, int16_t at, int16_t count)
{
    if (strncasecmp(args[at], "makepar=", 8) != 0)
        return false;
    for (int16_t k = int16_t(at + 1); k < count && args[k][0] != ';'; ++k) {
        const char* later = args[k];
        const bool image = later[0] != '@' && is_image_argument(later) && names_image(later);
        if (!image && later[0] != '@')
            continue;
        std::string text = "makepar writes its entry where it stands: name ";
        text += image ? "the image " : "";
        text += later;
        text += " before ";
        text += args[at];
        show_engine_message(0, text.c_str());
        report_bad_argument_because(args[at], nullptr, true);
        return true;
    }
    return false;
}

// Inside a section of kvsetup.ini that is not the program's (mode 1 only).
bool in_other_section = false;

const char* source_name(int16_t source)
{
    switch (source) {
    case 0: return "command line";
    case 1: return "kvsetup.ini";
    default: return "PAR file";
    }
}

} // namespace

void set_first_time_defaults()
{
    clock_seed = uint16_t(uint64_t(std::time(nullptr)) & 0xFFFFu);
    clear_comment_slots();
    // tempdir: the first of TMP, TEMP, TMPDIR that is set; a value that names
    // no directory leaves it as it is.
    const char* value = nullptr;
    for (const char* var : {"TMP", "TEMP", "TMPDIR"}) {
        value = get_environment(var);
        if (value != nullptr)
            break;
    }
    if (value == nullptr) {
        tempdir[0] = '\0';
    } else if (is_existing_directory(value) && std::strlen(value) + 2 <= sizeof(tempdir)) {
        std::strcpy(tempdir, value);
        size_t len = std::strlen(tempdir);
        if (tempdir[len - 1] != '/') {
            tempdir[len] = '/';
            tempdir[len + 1] = '\0';
        }
    }
}

void set_default_options()
{
    for (const KeywordDefaultsRoutine* r = option_default_routines; *r != nullptr; ++r)
        (*r)();
}

void reset_fractal_defaults()
{
    for (const KeywordDefaultsRoutine* r = fractal_default_routines; *r != nullptr; ++r)
        (*r)();
}

std::string setup_ini_create_path()
{
    std::string dir;
    const char* xdg = get_environment("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] != '\0') {
        dir = xdg;
    } else {
        const char* home = get_environment("HOME");
        if (home == nullptr || home[0] == '\0')
            return "kvsetup.ini";
        dir = std::string(home) + "/.config";
    }
    return dir + "/pelgrave/kvsetup.ini";
}

std::string find_setup_ini()
{
    if (file_exists("kvsetup.ini"))
        return "kvsetup.ini";
    std::string config = setup_ini_create_path();
    if (config != "kvsetup.ini" && file_exists(config.c_str()))
        return config;
    char found[4096] = {};
    find_file_on_path("kvsetup.ini", found);
    return found;
}

int16_t process_startup_arguments(int16_t count, char** args)
{
    const bool first_run = first_time_init != 0;
    if (first_run)
        set_first_time_defaults();
    startup_in_progress = true;
    refused_at_startup = false;
    set_default_options();
    reset_fractal_defaults();

    std::string ini = find_setup_ini();
    if (!ini.empty()) {
        FILE* stream = open_settings_file(ini.c_str());
        if (stream != nullptr)
            read_command_file(stream, MODE_SETUP_INI, ini.c_str());
    }

    for (int16_t k = 1; k < count; ++k) {
        char* arg = args[k];
        if (arg[0] == ';')
            break;
        if (arg[0] == '@') {
            take_command_file_argument(arg);
            continue;
        }
        if (is_image_argument(arg) && take_image_argument(arg))
            continue;
        if (refuse_input_after_makepar(args, k, count))
            continue;
        if (refuse_image_argument(arg))
            continue;
        note_given_argument(arg, MODE_COMMAND_LINE);
        process_keyword(arg, MODE_COMMAND_LINE);
    }

    if (!first_run) {
        video_mode_choice = -1;
        show_file = 1;
    }
    if (debugflag != 110)
        first_time_init = 0;
    map_overrides_image = (map_specified != 0 && show_file == 0) ? 1 : 0;
    std::memcpy(startup_par_file, parmfile, sizeof(startup_par_file));
    std::memcpy(startup_formula_file, formulafile, sizeof(startup_formula_file));
    std::memcpy(startup_lsystem_file, lfile, sizeof(startup_lsystem_file));
    std::memcpy(startup_ifs_file, ifsfile, sizeof(startup_ifs_file));
    startup_in_progress = false;
    return 0;
}

int16_t load_par_entry(FILE* stream)
{
    corners_given = 0;
    params_given = 0;
    int16_t mask = read_command_file(stream, MODE_PAR_ENTRY);
    map_overrides_image = (map_specified != 0 && show_file == 0) ? 1 : 0;
    return mask;
}

int16_t read_command_file(FILE* stream, int16_t mode, const char* source)
{
    if (stream == nullptr)
        return 0;
    // A reading may run inside another: keep the outer reading's token.
    std::vector<char> saved(token_buffer, token_buffer + TOKEN_BUFFER_SIZE);
    std::memset(token_buffer, 0, TOKEN_BUFFER_SIZE);
    const Reading outer_reading = reading;
    reading = Reading{};
    reading.mode = mode;
    reading.source = source != nullptr ? source : mode == MODE_SETUP_INI ? "kvsetup.ini" : "";

    const bool outer_section = in_other_section;
    in_other_section = false;
    const bool entry = mode == MODE_PAR_ENTRY || mode == MODE_STARTUP_ENTRY;
    if (entry) {
        // The stream stands at the line of the entry's name: the text before
        // the "{" on its line names the entry in messages.
        std::string name;
        int c;
        while ((c = std::fgetc(stream)) != EOF && c != '{') {
            if (c == '\n')
                name.clear();
            else if (name.size() < 80)
                name += char(c);
        }
        const size_t first = name.find_first_not_of(" \t\r");
        name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(" \t\r") + 1 - first);
        if (source == nullptr)
            reading.source = name.empty() ? std::string(parmfile) : std::string(parmfile) + "/" + name;
        for (auto& slot : par_comments)
            slot[0] = '\0';
    }

    char line[COMMAND_LINE_SIZE + 1] = {};
    int offset = 0;
    int16_t mask = 0;
    while (next_command_token(token_buffer, TOKEN_BUFFER_SIZE, stream, line, offset, mode) > 0) {
        if (entry && std::strcmp(token_buffer, "}") == 0)
            break;
        note_given_argument(token_buffer, mode);
        int16_t r = process_keyword(token_buffer, mode);
        if (r == CHANGE_REFUSED) {
            // A command file or an entry ends at its first refused argument.
            // The settings file is read by every run: an argument of it that
            // is refused is left out, and the rest of the file still applies.
            if (mode == MODE_SETUP_INI)
                continue;
            break;
        }
        mask = int16_t(mask | r);
    }
    std::fclose(stream);
    std::memcpy(token_buffer, saved.data(), TOKEN_BUFFER_SIZE);
    in_other_section = outer_section;
    reading = outer_reading;

    if (mask & CHANGE_FRACTAL) {
        // Settings written under an older release behave as they did then.
        neighbours.compat_fixups_bailout();
        neighbours.compat_fixups_params();
        neighbours.compat_fixups_flags();
    }
    return mask;
}

namespace {

// The next line of the file that counts (in kvsetup.ini, of the program's
// sections) into `line`; `advanced` is the count of the file's lines it
// takes the reading on by.  0, or -1 at the end.
int16_t fetch_line(FILE* stream, char* line, int16_t mode, int& advanced)
{
    // In kvsetup.ini the lines before the first header and those of the
    // program's sections count; a header line never does.
    advanced = 0;
    for (;;) {
        const int16_t length = read_text_line(line, COMMAND_LINE_SIZE, stream);
        if (length < 0)
            return -1;
        if (!reading.line_cut)
            ++advanced;
        reading.line_cut = length == COMMAND_LINE_SIZE;
        if (mode != MODE_SETUP_INI)
            return 0;
        if (line[0] == '[') {
            in_other_section = strncasecmp(line + 1, "kelvaron]", 9) != 0;
            continue;
        }
        if (!in_other_section)
            return 0;
    }
}

// The line that counts `k` lines after the one being read (0: the next
// one), read ahead and kept for next_command_file_line; null at the end.
const char* line_ahead(FILE* stream, int16_t mode, size_t k)
{
    std::vector<char> line(COMMAND_LINE_SIZE + 1);
    while (reading.ahead.size() <= k) {
        int advanced = 0;
        if (fetch_line(stream, line.data(), mode, advanced) < 0)
            return nullptr;
        reading.ahead.push_back({line.data(), advanced});
    }
    return reading.ahead[k].text.c_str();
}

// Whether the quoted name whose opening '"' stands before line[from] has
// its closing '"' on this line or on the lines that a "\" at the end of the
// line before continues.
bool quote_closes(FILE* stream, const char* line, int from, int16_t mode)
{
    // The lines come without their ends: each is given one.
    std::string_view text(line + from);
    size_t at = 0, ahead = 0;
    bool ended = false;
    return quoted_name_closes_in(
        [&]() -> int {
            while (at == text.size()) {
                if (!ended) {
                    ended = true;
                    return '\n';
                }
                const char* next = line_ahead(stream, mode, ahead++);
                if (next == nullptr)
                    return EOF;
                text = next;
                at = 0;
                ended = false;
            }
            return static_cast<unsigned char>(text[at++]);
        },
        true);
}

}   // namespace

int16_t next_command_token(char* buffer, int size, FILE* stream, char* line, int& offset, int16_t mode)
{
    const bool keep_comments = mode == MODE_PAR_ENTRY || mode == MODE_STARTUP_ENTRY;
    for (;;) {
        // Between tokens: separators, comments, line ends.
        while (line[offset] != '\0' && is_separator((unsigned char)line[offset]))
            ++offset;
        if (line[offset] == ';') {
            if (keep_comments) {
                const char* text = line + offset + 1;
                while (*text == ' ' || *text == '\t')
                    ++text;
                if (*text != '\0') {
                    for (auto& slot : par_comments) {
                        if (slot[0] == '\0') {
                            copy_limited(slot, text, sizeof(slot));
                            break;
                        }
                    }
                }
            }
            offset += int(std::strlen(line + offset));
        }
        if (line[offset] == '\0') {
            if (next_command_file_line(stream, line, mode) < 0)
                return -1;
            offset = 0;
            continue;
        }

        int len = 0;
        bool dropping = false;   // a too long token of the settings file, left out
        // Inside a quoted file name, which holds blanks, ";" and the rest
        // up to its closing quote; the quotes stay in the token.
        bool quoted = false;
        reading.token_line = reading.lines;
        for (;;) {
            unsigned char c = (unsigned char)line[offset];
            if (c == '\\' && line[offset + 1] == '\0') {
                // The token goes on at the first character of the next line.
                if (next_command_file_line(stream, line, mode) < 0) {
                    buffer[len] = '\0';
                    report_bad_argument(buffer);
                    return -1;
                }
                offset = 0;
                while (line[offset] != '\0' && is_separator((unsigned char)line[offset]))
                    ++offset;
                // A token that begins after the continuation is on this line.
                if (len == 0)
                    reading.token_line = reading.lines;
                continue;
            }
            if (c == '\0' || (!quoted && (is_separator(c) || c == ';')))
                break;
            if (c == '"') {
                if (quoted)
                    quoted = false;
                else if (!dropping && quote_opens_file_name(std::string_view(buffer, size_t(len))))
                    quoted = quote_closes(stream, line, offset + 1, mode);
            }
            if (dropping) {
                ++offset;
                continue;
            }
            if (len >= size - 1) {
                buffer[len] = '\0';
                report_bad_argument(buffer);
                if (mode != MODE_SETUP_INI)
                    return -1;
                dropping = true;
                continue;
            }
            buffer[len++] = char(c);
            ++offset;
        }
        if (dropping)
            continue;
        buffer[len] = '\0';
        return int16_t(len);
    }
}

int16_t next_command_file_line(FILE* stream, char* line, int16_t mode)
{
    if (!reading.ahead.empty()) {
        const Reading::Ahead& next = reading.ahead.front();
        std::memcpy(line, next.text.c_str(), next.text.size() + 1);
        reading.lines += next.lines;
        reading.ahead.pop_front();
        return 0;
    }
    int advanced = 0;
    if (fetch_line(stream, line, mode, advanced) < 0)
        return -1;
    reading.lines += advanced;
    return 0;
}

int16_t read_text_line(char* buffer, int n, FILE* stream)
{
    if (std::feof(stream))
        return -1;
    int len = 0;
    for (;;) {
        if (len >= n)
            break;   // the rest of the physical line comes as a line of its own
        int c = std::fgetc(stream);
        if (c == EOF || c == 26) {
            if (len == 0) {
                buffer[0] = '\0';
                return -1;
            }
            break;
        }
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        buffer[len++] = char(c);
    }
    buffer[len] = '\0';
    return int16_t(len);
}

bool argument_refused_at_startup() { return startup_in_progress && refused_at_startup; }

std::string settings_argument_left_out()
{
    if (reading.mode != MODE_SETUP_INI)
        return std::string();
    return "in line " + std::to_string(reading.token_line) + " of " + reading.source + "; the argument is left out";
}

std::string parameter_entry_being_read()
{
    return reading.mode == MODE_PAR_ENTRY || reading.mode == MODE_STARTUP_ENTRY ? reading.source : std::string();
}

void report_bad_argument(const char* text)
{
    // A file keyword's argument is shown whole: no name is cut.
    report_bad_argument_because(text, nullptr, is_file_keyword_argument(text));
}

void report_bad_argument_because(const char* text, const char* why, bool whole)
{
    // The settings file is the program's own, not the user's arguments: its
    // refused argument is named with its line and left out, and the run
    // goes on.
    const bool settings_file = reading.mode == MODE_SETUP_INI;
    if (startup_in_progress && !settings_file)
        refused_at_startup = true;
    std::string message = "Oops. I couldn't understand the argument:\n  ";
    message.append(text, whole ? std::strlen(text) : std::min<size_t>(std::strlen(text), 70));
    if (why != nullptr && why[0] != '\0') {
        message += "\n";
        message += why;
    }
    if (settings_file)
        message += "\n" + settings_argument_left_out();
    show_engine_message(0, message.c_str());
    if (batch != 0 && !settings_file) {
        batch = 4;
        end_program_cleanup(BATCH_BAD_ARGUMENT);
    }
}

namespace {
// "Can't find <name>=<text>, please check <source>".
std::string cant_find_text(const char* name, const char* text, int16_t source)
{
    std::string message = "Can't find ";
    if (name != nullptr && name[0] != '\0') {
        message.append(name, std::min<size_t>(std::strlen(name), 30));
        message += "=";
    }
    message += text;
    message += ", please check ";
    message += source_name(source);
    return message;
}
}   // namespace

int16_t report_parse_problem(int16_t flags, const char* name, const char* text, int16_t source)
{
    if (text == nullptr)
        return 0;
    if (batch == 1)
        return -1;
    show_engine_message(flags, cant_find_text(name, text, source).c_str());
    return 0;
}

void report_missing_directory(const char* keyword, const char* value, const char* path, int16_t source)
{
    const char* slash = std::strrchr(path, '/');
    const std::string directory = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
    const std::string message =
        cant_find_text(keyword, value, source) + ": the directory " + directory + " does not exist";
    show_engine_message(0, message.c_str());
}

int16_t merge_path_setting(char* target, size_t target_size, const char* keyword, const char* value, int16_t mode)
{
    const int16_t r = combine_path_names(target, target_size, value, mode);
    if (r == -1)
        report_missing_directory(keyword, value, target, mode);
    return r;
}
