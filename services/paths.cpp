/*
 * Takes paths apart, merges them and looks for files. Most routines work on a std::string copy
 * with "/" separators, cut it with split_path and write the result back into the caller's buffer.
 * store cuts a text that is too long, while combine_path_names and found_at refuse it. A search
 * runs from located_file through find_file_on_path to find_shipped_file, and the first place that
 * holds a plain file wins. The directory search keeps its state in find_data, so one search must
 * end before another starts.
 */
#include "services/paths.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "state/keyword_state.h"

namespace {

// path must not be null, since it goes straight into a std::string; callers that accept null put
// "" in its place first.
std::string with_slashes(const char* path)
{
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

struct PathParts {
    std::string directory;   // up to and including the last "/"
    std::string name;
    std::string extension;   // from the last "." of the name part
};

// Cuts only at "/", so callers convert separators first. Joining the three parts gives the path
// back: "maps/blue.map" becomes "maps/", "blue" and ".map". A dot in the directory does not count,
// and ".map" alone is an extension with an empty name.
PathParts split_path(const std::string& path)
{
    PathParts parts;
    size_t slash = path.rfind('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    parts.directory = path.substr(0, name_start);
    std::string rest = path.substr(name_start);
    size_t dot = rest.rfind('.');
    if (dot == std::string::npos) {
        parts.name = rest;
    } else {
        parts.name = rest.substr(0, dot);
        parts.extension = rest.substr(dot);
    }
    return parts;
}

bool is_directory(const std::string& path)
{
    if (path.empty() || path.find_first_of("*?") != std::string::npos) return false;
    // Trailing separators are dropped before the lookup, but the size test keeps the root "/"
    // whole.
    std::string test = path;
    while (test.size() > 1 && test.back() == '/') test.pop_back();
    int16_t attributes = file_attributes(test.c_str());
    return attributes >= 0 && (attributes & FA_DIREC) != 0;
}

std::string current_directory()
{
    char cwd[path_buffer_size];
    // The "." keeps the text non-empty on failure, as callers look at its last character.
    if (!get_current_directory(cwd, sizeof cwd)) return ".";
    return cwd;
}

// out must have room for path_buffer_size characters. A longer text is cut to fit, and the
// terminator is always written.
void store(char* out, const std::string& text)
{
    size_t n = text.size() < static_cast<size_t>(path_buffer_size - 1) ? text.size() : path_buffer_size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

namespace {

// The merge of combine_path_names, from the current name into `merged`.
int16_t combine_into(std::string& merged, const char* current, const char* new_path, int16_t mode)
{
    std::string typed = with_slashes(new_path);
    // A bare name has neither a directory nor an extension; such a name may be a directory or a
    // file, which the lookups below settle.
    const bool bare_name = typed.find_first_of("./") == std::string::npos;
    bool directory = false;
    bool found = false;

    if (is_directory(typed)) {
        // The final "/" makes split_path take the whole text as directory, so an existing "maps"
        // merged into "old/blue.map" gives "maps/blue.map".
        if (typed.back() != '/') typed += '/';
        directory = true;
    }

    // rfind from position 0 matches only at the start. In "/work", "./a.map" becomes
    // "/work/a.map"; "../a.map" does not match and stays relative.
    if (typed.rfind("./", 0) == 0) {
        // Made absolute from the current directory.
        std::string base = current_directory();
        if (base.back() != '/') base += '/';
        typed = base + typed.substr(2);
        // Only a separator left behind a file name is dropped; the name
        // itself stays whole.
        if (!directory && typed.size() > 1 && typed.back() == '/') typed.pop_back();
    }

    if (!directory || bare_name) {
        int16_t attributes = typed.empty() ? -1 : file_attributes(typed.c_str());
        if (attributes >= 0) {
            found = true;
            if ((attributes & FA_DIREC) != 0 && !directory) {
                typed += '/';
                directory = true;
            }
        }
    }

    PathParts result = split_path(with_slashes(current));
    PathParts incoming = split_path(typed);
    // Parts missing from the typed path keep their current value: "red" merged into
    // "maps/blue.map" gives "maps/red.map" when no directory is called "red".
    if (mode < 2 && !incoming.directory.empty()) result.directory = incoming.directory;
    if (!incoming.name.empty()) result.name = incoming.name;
    if (!incoming.extension.empty()) result.extension = incoming.extension;

    int16_t status = directory ? 1 : 0;
    // The resulting directory is checked unless the typed path was itself a directory or a bare
    // name that exists. An empty directory is tested as ".".
    if (!directory && !(bare_name && found) && mode < 2) {
        std::string test = result.directory;
        if (test.size() > 1 && test.back() == '/') test.pop_back();
        if (test.empty()) test = ".";
        if (file_attributes(test.c_str()) < 0) status = -1;
    }

    merged = result.directory + result.name + result.extension;
    return status;
}

}  // namespace

int16_t combine_path_names(char* current, const char* new_path, int16_t mode)
{
    return combine_path_names(current, path_buffer_size, new_path, mode);
}

int16_t combine_path_names(char* current, size_t size, const char* new_path, int16_t mode)
{
    std::string merged;
    const int16_t status = combine_into(merged, current, new_path, mode);
    // The terminator needs a place too, so a 12-character result takes a size of 13. Refusing here
    // leaves current untouched, whereas status -1 still rewrites it.
    if (merged.size() >= size)
        return -2;
    std::memcpy(current, merged.c_str(), merged.size() + 1);
    return status;
}

std::string file_name_refusal(const std::string& name)
{
    if (name.size() > size_t(file_name_limit))
        return "The file name is too long (more than " + std::to_string(file_name_limit) + " characters):\n" + name;
    if (!file_name_fault(name.c_str()).empty())
        return "The file name is too long (a part of it between two \"/\" has more than " +
               std::to_string(file_name_part_limit) + " characters):\n" + name;
    return "";
}

void path_with_default_dir(char* out, const char* path)
{
    PathParts parts = split_path(with_slashes(path));
    store(out, parts.name + parts.extension);
}

// Starting after the last separator keeps a dot in a directory from counting: "maps.old/blue"
// gives null. The result points into the caller's own text, so it lives no longer than that text.
char* find_extension(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return const_cast<char*>(std::strrchr(name, '.'));
}

bool is_plain_file(const std::string& path)
{
    int16_t attributes = file_attributes(path.c_str());
    return attributes >= 0 && (attributes & FA_DIREC) == 0;
}

std::string name_of_path(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const std::string& a, const std::string& b)
{
    // With an error code a missing file gives false instead of an exception. Files are compared by
    // identity, so two spellings of one path match.
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::string located_file(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return {};
    if (is_plain_file(name))
        return name;
    char found[path_buffer_size];
    // Only the name part is searched for. find_file_on_path empties found first, so a miss returns
    // an empty string.
    find_file_on_path(name_of_path(name).c_str(), found);
    return found;
}

namespace {

// dir + "/" + name, without doubling a separator (a root directory of PATH).
std::string join_path(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string current_dir()
{
    char cwd[path_buffer_size];
    if (!get_current_directory(cwd, sizeof cwd)) return ".";
    return cwd;
}

// Writes result only on success and refuses a path that does not fit, so callers can go on to the
// next place with result still empty.
bool found_at(const std::string& path, char* result)
{
    if (path.size() >= static_cast<size_t>(path_buffer_size) || !is_plain_file(path)) return false;
    std::memcpy(result, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::vector<std::string> installed_directories(const char* subdir, const char* installed)
{
    std::vector<std::string> directories;
    char program[PATH_MAX];
    if (GetModuleFileName(0, program, sizeof program) > 0) {
        const std::string path(program);
        const size_t slash = path.rfind('/');
        const std::string here = slash == std::string::npos ? std::string() : path.substr(0, slash);
        // For a program directly under the root the directory comes out empty and both places are
        // skipped.
        if (!here.empty()) {
            directories.push_back(here);
            // With the program in "/opt/app/bin" and subdir "share/app", this adds
            // "/opt/app/share/app".
            directories.push_back(here.substr(0, here.rfind('/')) + "/" + subdir);
        }
    }
    if (directories.empty() || directories.back() != installed)
        directories.push_back(installed);
    return directories;
}

char* find_shipped_file(const char* name, char* result)
{
    // Emptied first so that each early return means not found. name must not share this buffer, or
    // it would be lost here.
    result[0] = '\0';
    const std::string wanted = with_slashes(name);
    if (wanted.empty() || wanted[0] == '/') return result;

    for (const std::string& dir : installed_directories(PELGRAVE_DATA_SUBDIR, PELGRAVE_DATA_DIR))
        if (found_at(join_path(dir, wanted), result)) return result;

    if (const char* path = get_environment("PATH")) {
        std::string list(path);
        size_t start = 0;
        // The last piece sets start to one past the size, which ends the loop: "/a:/b" gives
        // starts 0, 3 and 6. Empty pieces are skipped, not taken as the current directory.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string dir = list.substr(start, end - start);
            if (!dir.empty() && found_at(join_path(dir, wanted), result)) return result;
            start = end + 1;
        }
    }
    return result;
}

char* find_file_on_path(const char* name, char* result)
{
    result[0] = '\0';
    std::string wanted = with_slashes(name);
    const size_t slash = wanted.rfind('/');
    const std::string base = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    // A path that ends in a separator names no file, so there is nothing to look for.
    if (base.empty()) return result;

    if (curdir && found_at(join_path(current_dir(), base), result)) return result;

    if (wanted[0] == '/') {
        if (found_at(wanted, result)) return result;
        wanted = base;
    }

    // A relative name keeps its directories from here on, so "maps/blue.map" is sought under that
    // subpath in each place.
    if (found_at(join_path(current_dir(), wanted), result)) return result;
    return find_shipped_file(wanted.c_str(), result);
}

namespace {

void store_part(char* out, const std::string& text)
{
    if (out != nullptr)
        store(out, text);
}

std::string trimmed(const char* text)
{
    std::string s = text != nullptr ? text : "";
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

void decompose_path(const char* path, char* directory, char* name, char* extension)
{
    const PathParts parts = split_path(with_slashes(path != nullptr ? path : ""));
    store_part(directory, parts.directory);
    store_part(name, parts.name);
    store_part(extension, parts.extension);
}

int16_t compose_path(char* out, const char* directory, const char* name, const char* extension)
{
    if (out == nullptr)
        return -1;
    // Joined apart from out, so out may also be one of the parts. No separator is added: directory
    // must bring its own "/".
    std::string joined;
    for (const char* part : {directory, name, extension})
        if (part != nullptr)
            joined += part;
    store(out, joined);
    return 0;
}

// The character added is "/", and any "\" inside becomes "/" as well. The buffer must hold
// path_buffer_size characters.
void ensure_trailing_backslash(char* directory)
{
    std::string s = with_slashes(trimmed(directory).c_str());
    if (s.empty() || s.back() != '/')
        s += '/';
    store(directory, s);
}

void absolute_dir_name(char* directory)
{
    // The final "/" lets a lone ".." match as "../" below. A blank directory becomes "/" and so
    // returns as the root.
    ensure_trailing_backslash(directory);
    std::string s = directory;
    if (s[0] == '/')
        return;
    std::string base = current_directory();
    for (;;) {
        if (s.rfind("./", 0) == 0) {
            s.erase(0, 2);
        } else if (s.rfind("../", 0) == 0) {
            s.erase(0, 3);
            const size_t slash = base.find_last_of('/');
            // Going up from the top stays at "/". In "/work/a/b", "../c" takes off "b" and ends as
            // "/work/a/c/". Only leading parts are resolved; a ".." further in is left as it is.
            base = slash == std::string::npos || slash == 0 ? "/" : base.substr(0, slash);
        } else {
            break;
        }
    }
    if (base.back() != '/')
        base += '/';
    store(directory, base + s);
}

void join_dir_file(char* buffer, const char* directory, const char* file_name)
{
    store(buffer, std::string(directory != nullptr ? directory : "") + (file_name != nullptr ? file_name : ""));
}

// The caller owns the returned stream and has to close it.
FILE* open_in_dir(const char* directory, const char* name, const char* mode)
{
    char path[path_buffer_size];
    join_dir_file(path, directory, name);
    return file_open(path, mode);
}

int16_t delete_in_dir(const char* directory, const char* name)
{
    char path[path_buffer_size];
    join_dir_file(path, directory, name);
    return file_remove(path);
}

int16_t path_is_directory(char* path)
{
    // The trimmed text goes back to the caller with its separators as typed; only the copy that is
    // tested has them converted.
    store(path, trimmed(path));
    return is_directory(with_slashes(path)) ? 1 : 0;
}

FileFindData find_data;

int16_t find_first_file(const char* path_template)
{
    return file_find_first(path_template, FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_DIREC | FA_ARCH, &find_data);
}

int16_t find_next_file() { return file_find_next(&find_data); }
