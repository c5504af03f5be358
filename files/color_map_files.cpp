#include "files/color_map_files.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "files/startup_args.h"
#include "state/keyword_state.h"
#include "files/utilities.h"
#include "platform/files.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/paths.h"
#include "services/service_hooks.h"

char color_file[file_name_size] = "";
int16_t color_state = 0;
uint8_t* map_palette_copy = nullptr;

namespace {
constexpr int caller_name_size = file_name_size;

// What a failed load goes on with, added to its message (null: nothing).
const char* instead_of_failed_load = nullptr;

void say_not_loaded(const char* name, const char* why)
{
    std::string text = "Could not load color map ";
    text += name;
    text += why;
    if (instead_of_failed_load != nullptr) {
        text += "; ";
        text += instead_of_failed_load;
    }
    // An argument of kvsetup.ini is said with its line, as its refusals are.
    const std::string place = settings_argument_left_out();
    if (!place.empty())
        text += "\n" + place;
    show_engine_message(0, text.c_str());
}

// A map named with a directory that does not hold it, found by its name
// where the data files are: said once for each pair of names.
void say_map_fallback(const char* named, const char* found)
{
    static std::set<std::pair<std::string, std::string>> said;
    if (!said.insert({named, found}).second)
        return;
    const std::string text = std::string("The color map ") + named + " does not exist: " + found + " is read instead";
    show_engine_message(0, text.c_str());
}
} // namespace

bool keep_map_file_name(const char* text, char* dest, int dest_size)
{
    const char* ext = std::strstr(text, ".map");
    if (ext == nullptr)
        return false;
    const char* start = ext;
    while (start > text && start[-1] != ' ' && start[-1] != '@')
        --start;
    const size_t len = size_t(ext + 4 - start);
    if (len + 1 > size_t(dest_size))
        return false;
    std::memcpy(dest, start, len);
    dest[len] = '\0';
    return true;
}

int16_t read_color_map_file(char* name)
{
    char work[path_buffer_size];
    std::snprintf(work, sizeof work, "%s", map_file_name);
    if (combine_path_names(work, name, 0) == -2 ||
        (find_extension(work) == nullptr && std::strlen(work) + 5 > sizeof work)) {
        say_not_loaded(name, (": " + file_name_too_long()).c_str());
        return 1;
    }
    if (find_extension(work) == nullptr)
        std::strcat(work, ".map");
    char found[path_buffer_size] = {};
    find_file_on_path(work, found);
    FILE* f = found[0] != '\0' ? file_open(found, "r") : nullptr;
    if (f == nullptr) {
        say_not_loaded(name, "");
        return 1;
    }
    if (std::strchr(work, '/') != nullptr && file_attributes(work) < 0)
        say_map_fallback(work, found);
    // Read into a palette of its own: a map that holds no colour (no line
    // that starts with a number) leaves the palette and the name as they were.
    uint8_t palette[256][3];
    char kept_name[caller_name_size];
    std::snprintf(kept_name, sizeof kept_name, "%s", name);
    char line[100];
    int entries = 0, colours = 0;
    unsigned r = 0, g = 0, b = 0;   // a first line of fewer than three numbers: 0
    while (entries < 256 && read_text_line(line, 99, f) >= 0) {
        if (entries == 0 && std::strstr(line, ".map") != nullptr)
            keep_map_file_name(line, kept_name, caller_name_size);
        if (std::sscanf(line, "%u %u %u", &r, &g, &b) >= 1)
            ++colours;
        palette[entries][0] = uint8_t((r >> 2) & 63);
        palette[entries][1] = uint8_t((g >> 2) & 63);
        palette[entries][2] = uint8_t((b >> 2) & 63);
        ++entries;
    }
    std::fclose(f);
    if (colours == 0) {
        say_not_loaded(name, ": it holds no colour");
        return 1;
    }
    std::memcpy(color_palette, palette, size_t(entries) * 3);
    for (int k = entries; k < 256; ++k)
        color_palette[k][0] = color_palette[k][1] = color_palette[k][2] = 40;
    std::memcpy(name, kept_name, std::strlen(kept_name) + 1);
    sync_palette_to_device();
    color_state = 2;
    std::snprintf(color_file, sizeof color_file, "%s", name);
    return 0;
}

int16_t load_color_map_and_save(char* name)
{
    if (read_color_map_file(name) != 0)
        return 1;
    if (map_palette_copy == nullptr) {
        map_palette_copy = static_cast<uint8_t*>(alloc_global_block(768));
        if (map_palette_copy == nullptr) {
            show_engine_message(0, "Insufficient memory for color map.");
            return 1;
        }
    }
    std::memcpy(map_palette_copy, color_palette, 768);
    return 0;
}

int16_t load_default_colours(char* name)
{
    instead_of_failed_load = "the built-in default colours are used instead";
    const int16_t r = load_color_map_file(name);
    instead_of_failed_load = nullptr;
    if (r != 0)
        builtin_default_palette(color_palette);
    return r;
}

void load_start_up_colours()
{
    // A directory alone (map=dir) is where later map names are looked for:
    // the start-up colours are the default map's, the directory stays.
    char kept[sizeof map_file_name];
    std::memcpy(kept, map_file_name, sizeof kept);
    const char* slash = std::strrchr(map_file_name, '/');
    const bool directory_only = slash != nullptr && slash[1] == '\0';
    if (map_file_name[0] == '\0' || directory_only)
        std::strcpy(map_file_name, default_color_map_name);
    load_default_colours(map_file_name);
    if (directory_only)
        std::memcpy(map_file_name, kept, sizeof kept);
    std::memcpy(default_palette, color_palette, sizeof default_palette);
}
