/*
 * Runs a loop that lists one directory, hands the list to text_choice_list and acts on what comes
 * back: an index, a code from file_chooser_key_filter, or -1. Entering a directory, typing a
 * template or pressing F4 or F6 changes the directory, the patterns or the sort flag, and the next
 * pass rebuilds the listing from them. The typed text and file_speed_state are the other half of
 * the answer: file_chooser_field_label sets the state while the list draws, and choose_file_name
 * reads it once the list returns. Directory strings are expected to end in a slash, so names are
 * simply appended.
 */
#include "services/text/file_chooser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "services/messages.h"
#include "services/paths.h"
#include "services/text/name_cells.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "state/keyword_state.h"

int16_t file_chooser_sorted = 1;
int16_t file_speed_state = 0;

namespace {

// Both codes are negative so that they cannot be taken for a list index. Neither is -1, which the
// list reads from a key routine as a request to redraw and returns itself on Escape.
constexpr int16_t F4_RESULT = -1062, F6_RESULT = -1064;

struct ListedName {
    std::string name;
    uint8_t kind;   // 1 directory, 0 file
};

std::string current_dir_text()
{
    char cwd[path_buffer_size];
    if (!get_current_directory(cwd, sizeof cwd))
        return "/";
    std::string s = cwd;
    if (s.back() != '/')
        s += '/';
    return s;
}

std::string absolute_dir(const std::string& directory)
{
    char buffer[path_buffer_size];
    std::snprintf(buffer, sizeof buffer, "%s", directory.empty() ? "." : directory.c_str());
    absolute_dir_name(buffer);
    return buffer;
}

// ".." of an absolute directory ending in "/".
std::string parent_dir(const std::string& directory)
{
    // The root is its own parent, and returning here also keeps size() - 2 below from wrapping.
    // Otherwise the search starts before the closing slash: "/a/b/" finds the slash at index 2 and
    // gives "/a/".
    if (directory == "/")
        return directory;
    const size_t slash = directory.find_last_of('/', directory.size() - 2);
    return slash == std::string::npos ? std::string("/") : directory.substr(0, slash + 1);
}

bool names_directory(const std::string& path)
{
    char buffer[path_buffer_size];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    return path_is_directory(buffer) == 1;
}

bool has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// A directory typed relative to the one listed, or absolute.
std::string resolve_dir(const std::string& listed, const std::string& typed)
{
    if (!typed.empty() && (typed[0] == '/' || typed[0] == '\\'))
        return absolute_dir(typed);
    std::string result = listed;
    std::string rest = typed;
    for (char& c : rest)
        if (c == '\\') c = '/';
    // The parts are applied one by one to the text alone, without asking the disk: "../c" typed in
    // "/a/b/" goes to "/a/" and then "/a/c/". Empty parts and "." change nothing, so doubled
    // slashes do no harm; callers test the result with names_directory.
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part == "..")
            result = parent_dir(result);
        else if (!part.empty() && part != ".")
            result += part + "/";
        start = end + 1;
    }
    return result;
}

std::string relative_to_current(const std::string& path)
{
    const std::string cwd = current_dir_text();
    // The current directory's text ends in a slash, so "/ab/x" does not count as lying under "/a".
    // The path must also be longer, or the directory itself would be cut to an empty string.
    if (path.size() > cwd.size() && path.compare(0, cwd.size(), cwd) == 0)
        return path.substr(cwd.size());
    return path;
}

// The listing of one pass.
struct Listing {
    std::vector<ListedName> entries;
    std::vector<const char*> texts;
    std::vector<int16_t> attributes;
    int16_t width = 12;

    void build(const std::string& directory, const std::vector<std::string>& patterns, bool show_names)
    {
        entries.clear();
        if (find_first_file((directory + "*.*").c_str()) == 0) {
            do {
                if ((find_data.attributes & FA_DIREC) == 0 || std::strcmp(find_data.name, ".") == 0)
                    continue;
                std::string name = find_data.name;
                // The slash lets a chosen directory be appended to the current one with its
                // closing slash in place. ".." stays bare because it is compared by name later,
                // here and in choose_file_name.
                if (name != "..")
                    name += '/';
                entries.push_back({name, 1});
            } while (entries.size() < FILE_CHOOSER_MAX_ENTRIES && find_next_file() == 0);
        }
        for (const std::string& pattern : patterns) {
            if (entries.size() >= FILE_CHOOSER_MAX_ENTRIES || find_first_file((directory + pattern).c_str()) != 0)
                continue;
            do {
                if ((find_data.attributes & FA_DIREC) != 0)
                    continue;
                entries.push_back({find_data.name, 0});
                if (show_names)
                    text_write_centered(2, 0, 80, text_colors[20], name_cells(find_data.name).c_str());
            } while (entries.size() < FILE_CHOOSER_MAX_ENTRIES && find_next_file() == 0);
        }
        // Nothing but the way up: "*nofiles*" is listed beside it.
        if (entries.empty() || (entries.size() == 1 && entries[0].name == ".."))
            entries.push_back({"*nofiles*", 0});
        if (file_chooser_sorted != 0)
            std::stable_sort(entries.begin(), entries.end(), [](const ListedName& a, const ListedName& b) {
                return compare_list_names(a.name.c_str(), b.name.c_str()) < 0;
            });
        // The pointers go straight into the strings of entries, so they are taken only after the
        // last insertion and the sort, either of which can move the strings. The entries must stay
        // untouched while the list is on screen.
        texts.clear();
        size_t longest = 0;
        // A name keeps its bytes; its column is as wide as its characters.
        for (const ListedName& e : entries) {
            texts.push_back(e.name.c_str());
            longest = std::max(longest, name_width(e.name));
        }
        attributes.assign(entries.size(), 1);
        // The limits keep the column sum in choose_file_name useful: width 12 gives 77 / 15 = 5
        // columns, and width 76 gives 77 / 79 = 0, which is raised to 1 there. Longer names are
        // cut when drawn.
        width = static_cast<int16_t>(std::clamp<size_t>(longest, 12, 76));
    }
};

}   // namespace

int16_t compare_list_names(const char* a, const char* b)
{
    const size_t n = std::max(std::strlen(a), std::strlen(b)) + 1;
    const int16_t order = compare_names_n(a, b, static_cast<int16_t>(std::min<size_t>(n, 32767)));
    if (order != 0)
        return order < 0 ? -1 : 1;
    // Names that compare_names_n finds equal are told apart by their bytes, so that 0 is returned
    // only for identical strings and the sorted order does not depend on the order of reading.
    const int bytes = std::strcmp(a, b);
    return static_cast<int16_t>(bytes < 0 ? -1 : bytes > 0 ? 1 : 0);
}

// A result of 0 leaves the key to the list's own handling; the other two end the list at once and
// become the return value of text_choice_list.
int16_t file_chooser_key_filter(int16_t key, int16_t)
{
    if (key == keys::f4)
        return F4_RESULT;
    if (key == keys::f6)
        return F6_RESULT;
    return 0;
}

// Called by the list whenever it draws a non-empty speed text, which happens before each wait for
// a key, so the state left behind fits the text at the moment Enter is pressed. Wildcards are
// tested first and win over a match. The returned length tells the list where the typed text
// starts, two cells after the label.
int16_t file_chooser_field_label(int16_t row, int16_t column, int16_t color, const char* text, int16_t match)
{
    const char* label;
    if (has_wildcard(text)) {
        file_speed_state = -2;
        label = "File Template";
    } else if (match != 0) {
        file_speed_state = 0;
        label = "Speed key string";
    } else {
        file_speed_state = -3;
        label = "Search Path for";
    }
    text_write_at_body(row, column, color, label);
    return static_cast<int16_t>(std::strlen(label));
}

int16_t choose_file_name(const char* heading, const char* template_, char* path, int path_size)
{
    const std::string entry_path = path;
    // An empty path becomes "./", which splits into the directory "./" and no file name.
    // "maps/a.map" splits into "maps/" and "a.map"; a bare name leaves the directory empty, and
    // absolute_dir then uses ".".
    std::string work = path[0] != '\0' ? path : "./";
    for (char& c : work)
        if (c == '\\') c = '/';
    const size_t slash = work.rfind('/');
    std::string directory = slash == std::string::npos ? "" : work.substr(0, slash + 1);
    std::string file_part = slash == std::string::npos ? work : work.substr(slash + 1);
    directory = absolute_dir(directory);
    std::vector<std::string> patterns;
    if (template_ != nullptr && *template_ != '\0')
        patterns.push_back(template_);
    else
        patterns = {"*.pot", "*.gif"};
    // This compares addresses, not text: it is true only when the caller passed restore_name
    // itself as the buffer, and then the names are shown while the directory is read.
    const bool image_chooser = path == restore_name;
    int16_t previous = 0;
    Listing listing;

    // Takes a chosen path; false when it does not fit.
    auto take = [&](const std::string& chosen) {
        const std::string result = relative_to_current(chosen);
        std::string refusal = file_name_refusal(result);
        // A result as long as path_size is already refused, since the terminator needs a byte:
        // with path_size 10, nine characters fit. On refusal path is not written, and the callers
        // start another pass.
        if (refusal.empty() && result.size() >= static_cast<size_t>(path_size))
            refusal = "The file name is too long (more than " + std::to_string(path_size - 1) + " characters):\n" +
                      result;
        if (!refusal.empty()) {
            show_engine_message(0, refusal.c_str());
            return false;
        }
        std::memcpy(path, result.c_str(), result.size() + 1);
        return true;
    };

    for (;;) {
        if (directory != "/" && !names_directory(directory))
            directory = absolute_dir("./");
        listing.build(directory, patterns, image_chooser);
        const char* order = file_chooser_sorted != 0 ? "off" : "on";
        const std::string instructions = std::string("Press F6 for default directory, F4 to toggle sort ") + order;
        std::string title = std::string(heading != nullptr ? heading : "") + "\nTemplate: " + directory;
        title += patterns.size() == 2 ? "*.gif *.pot" : patterns[0];
        // What is typed may be a whole path.
        std::vector<char> speed_buffer(size_t(file_name_size), '\0');
        char* speed = speed_buffer.data();
        // The old file name only places the highlight: text_choice_list searches for it, then the
        // first draw clears the buffer. The list also writes a terminator at index
        // file_name_limit, so the buffer must be larger than that.
        std::snprintf(speed, speed_buffer.size(), "%s", file_part.c_str());
        int16_t current = 0;
        if (speed[0] != '\0') {
            current = std::min<int16_t>(previous, static_cast<int16_t>(listing.entries.size() - 1));
        } else {
            // Without a name to search for, the highlight starts on the first file instead of on
            // "..", or on entry 0 if only directories are listed.
            for (size_t k = 0; k < listing.entries.size(); ++k)
                if (listing.entries[k].kind == 0) {
                    current = static_cast<int16_t>(k);
                    break;
                }
        }
        const int16_t columns = static_cast<int16_t>(std::max(1, 77 / (listing.width + 3)));
        // The label routine runs only for non-empty text, so without this reset a pass in which
        // nothing is typed would see the state of the pass before.
        file_speed_state = 0;
        const int16_t chosen = text_choice_list(
            8, title.c_str(), nullptr, instructions.c_str(), static_cast<int16_t>(listing.entries.size()),
            listing.texts.data(), listing.attributes.data(), columns, 99, listing.width, current, nullptr, speed,
            file_chooser_field_label, file_chooser_key_filter, file_name_limit);
        if (chosen == F4_RESULT) {
            file_chooser_sorted = static_cast<int16_t>(file_chooser_sorted == 0 ? 1 : 0);
            continue;
        }
        if (chosen == F6_RESULT) {
            directory = current_dir_text();
            continue;
        }
        if (chosen < 0) {
            std::snprintf(path, static_cast<size_t>(path_size), "%s", entry_path.c_str());
            return -1;
        }
        previous = chosen;
        std::string typed = speed;
        // The highlighted entry counts when nothing is typed or the text matches it. The test for
        // empty text is needed as well, because cursor keys clear the text but leave the state
        // from earlier typing.
        if (typed.empty() || file_speed_state == 0) {
            const ListedName& entry = listing.entries[static_cast<size_t>(chosen)];
            if (entry.kind == 0) {
                if (!take(directory + entry.name))
                    continue;
                // The program's last file name (the browser's).
                std::snprintf(browse_name, sizeof browse_name, "%s", entry.name.c_str());
                return 0;
            }
            directory = entry.name == ".." ? parent_dir(directory) : directory + entry.name;
            continue;
        }
        // A name that matches no entry may still be a directory, such as "../maps". It is then
        // moved to the template branch below, which lists it instead of looking for a file.
        if (file_speed_state == -3 && !has_wildcard(typed) &&
            (typed == ".." || names_directory(resolve_dir(directory, typed))))
            file_speed_state = -2;
        if (file_speed_state == -3) {
            char found[path_buffer_size];
            find_file_on_path(typed.c_str(), found);
            // A name not found along the path is still accepted, so a new file can be named:
            // "new.map" typed while "/a/" is listed gives "/a/new.map". With a slash in it, the
            // text is used as typed.
            std::string chosen_path = found[0] != '\0' ? std::string(found)
                                      : typed.find('/') == std::string::npos ? directory + typed
                                                                             : typed;
            if (take(chosen_path))
                return 0;
            continue;
        }
        // A template or a path: its directory replaces the one listed, a name
        // with wildcards becomes the template, a directory is listed.
        for (char& c : typed)
            if (c == '\\') c = '/';
        const size_t cut = typed.rfind('/');
        const std::string typed_dir = cut == std::string::npos ? "" : typed.substr(0, cut + 1);
        const std::string typed_name = cut == std::string::npos ? typed : typed.substr(cut + 1);
        if (!typed_dir.empty())
            directory = resolve_dir(directory, typed_dir);
        if (has_wildcard(typed_name)) {
            patterns = {typed_name};
        } else if (!typed_name.empty()) {
            const std::string candidate = resolve_dir(directory, typed_name);
            if (names_directory(candidate))
                directory = candidate;
        }
    }
}
