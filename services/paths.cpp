#include "services/paths.h"

#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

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
    std::string test = path;
    while (test.size() > 1 && test.back() == '/') test.pop_back();
    int16_t attributes = file_attributes(test.c_str());
    return attributes >= 0 && (attributes & FA_DIREC) != 0;
}

std::string current_directory()
{
    char cwd[path_buffer_size];
    if (!get_current_directory(cwd, sizeof cwd)) return ".";
    return cwd;
}

void store(char* out, const std::string& text)
{
    size_t n = text.size() < static_cast<size_t>(path_buffer_size - 1) ? text.size() : path_buffer_size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

int16_t combine_path_names(char* current, const char* new_path, int16_t mode)
{
    std::string typed = with_slashes(new_path);
    const bool bare_name = typed.find_first_of("./") == std::string::npos;
    bool directory = false;
    bool found = false;

    if (is_directory(typed)) {
        if (typed.back() != '/') typed += '/';
        directory = true;
    }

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
    if (mode < 2 && !incoming.directory.empty()) result.directory = incoming.directory;
    if (!incoming.name.empty()) result.name = incoming.name;
    if (!incoming.extension.empty()) result.extension = incoming.extension;

    int16_t status = directory ? 1 : 0;
    if (!directory && !(bare_name && found) && mode < 2) {
        std::string test = result.directory;
        if (test.size() > 1 && test.back() == '/') test.pop_back();
        if (test.empty()) test = ".";
        if (file_attributes(test.c_str()) < 0) status = -1;
    }

    store(current, result.directory + result.name + result.extension);
    return status;
}

void path_with_default_dir(char* out, const char* path)
{
    PathParts parts = split_path(with_slashes(path));
    store(out, parts.name + parts.extension);
}

char* find_extension(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return const_cast<char*>(std::strrchr(name, '.'));
}
