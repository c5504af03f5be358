/*
 * Finds names for saved files and writes the current type's functions as keyword text.
 * pick_free_save_name tests a candidate and lets next_save_name count up until a name is free; the
 * char buffer forms do their work on a string and copy the result back. The function part reads
 * the type tables: function_count_of_current_type says how many slots to list, and the other two
 * build on it.
 */
#include "files/save_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/keyword_state.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/files.h"

int16_t formula_max_fn = 0;
int16_t savename_hold = 0;
int16_t savename_reused = 0;

namespace {

// Splits a path into directory (with its "/"), base name and extension.
void split_path(const std::string& path, std::string& dir, std::string& base, std::string& ext)
{
    // The three parts joined give the path again: "a/b.c.gif" splits into "a/", "b.c" and ".gif".
    // A name whose only dot comes first has no extension.
    size_t slash = path.find_last_of("/\\");
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    dir = path.substr(0, name_start);
    std::string name = path.substr(name_start);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        base = name;
        ext.clear();
    } else {
        base = name.substr(0, dot);
        ext = name.substr(dot);
    }
}

bool copy_back(char* buffer, const std::string& value)
{
    // The size includes the final zero. A value that does not fit leaves the buffer as it was.
    if (value.size() >= size_t(file_name_size))
        return false;
    std::strcpy(buffer, value.c_str());
    return true;
}

} // namespace

void next_save_name(std::string& name)
{
    std::string dir, base, ext;
    split_path(name, dir, base, ext);
    const long len = long(base.size());
    long start = len;
    while (start > 0 && ((base[size_t(start - 1)] >= '0' && base[size_t(start - 1)] <= '9') || base[size_t(start - 1)] == ' '))
        --start;
    // Leading zeros stay in the part before `start`: for kelv009 the digits are "9", `start` steps
    // back over one zero below, and "kelv0" and "10" make kelv010.
    while (start < len && base[size_t(start)] == '0')
        ++start;
    const std::string digits = base.substr(size_t(start));
    // Stays true for no digits at all: kelv000 has its zeros skipped, gives one back and becomes
    // kelv001.
    bool all_nines = true;
    for (char c : digits)
        if (c != '9')
            all_nines = false;
    const long number = std::atol(digits.c_str());
    // A carry takes the place of a leading zero (kelv099, kelv100); without
    // one the number grows by a digit and nothing before it is lost (t9,
    // t10).  A base without digits gets "1" after it.
    if (all_nines && start > 0 && base[size_t(start - 1)] == '0')
        --start;
    char text[24];
    std::snprintf(text, sizeof text, "%ld", number + 1);
    base = base.substr(0, size_t(start)) + text;
    name = dir + base + ext;
}

void next_save_name(char* name)
{
    std::string s = name;
    next_save_name(s);
    copy_back(name, s);
}

int16_t pick_free_save_name(std::string& name, const char* default_ext)
{
    for (int guard = 0; guard < 100000; ++guard) {
        std::string dir, base, ext;
        split_path(name, dir, base, ext);
        // The default extension goes on the candidate alone, so `name` counts up without it and
        // gets it only on success.
        std::string candidate = ext.empty() ? name + default_ext : name;
        if (!file_exists(candidate.c_str())) {
            name = candidate;
            return 0;
        }
        if (overwrite)
            return 1;
        next_save_name(name);
    }
    return 1;
}

int16_t pick_free_save_name(char* name, const char* default_ext)
{
    std::string s = name;
    int16_t r = pick_free_save_name(s, default_ext);
    if (r == 0)
        copy_back(name, s);
    return r;
}

int16_t function_count_of_current_type()
{
    if (current_type_entry == nullptr || current_type_entry->name == nullptr)
        return 0;
    const char* name = current_type_entry->name;
    if (std::strcmp(name, "formula") == 0 || std::strcmp(name, "*formula") == 0)
        return formula_max_fn;
    // A julibrot type takes its count from its orbit type's row, if that index lies within the
    // table.
    const FractalTypeEntry* row = current_type_entry;
    if ((std::strcmp(name, "julibrot") == 0 || std::strcmp(name, "*julibrot") == 0) && julibrot_orbit_type >= 0 &&
        julibrot_orbit_type < num_fractal_types)
        row = &fractalspecific[julibrot_orbit_type];
    // The count is stored from bit 6 up: 2 functions stand as 128 in the flags.
    return int16_t((row->fractal_flags & FT_FN_COUNT) >> 6);
}

std::string list_function_names()
{
    std::string list;
    const int16_t n = function_count_of_current_type();
    for (int16_t k = 0; k < n && k < 4; ++k) {
        if (k > 0)
            list += '/';
        list += trig_fn_table[trig_fn_index[k]].name;
    }
    return list;
}

std::string put_function_names()
{
    std::string list = list_function_names();
    return list.empty() ? std::string() : " function=" + list;
}
