/*
 * Answers calls for host devices with fixed results, so callers need no separate build or test for
 * a missing device. Replaceable services are called through pointers, each starting at its default
 * routine, while the rest are plain functions. A few do real work: one fills in a blank key name,
 * two set engine state for the video mode, and one prints to standard error while display_attached
 * is 0.
 */
#include "services/service_hooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "services/dib.h"

void set_color_cycling(int16_t) {}
void enter_graphics_screen() {}
void clear_graphics_screen() {}
void enter_text_screen() {}
void set_display_mode(int16_t, int16_t, int16_t, int16_t) {}
void sync_palette_to_device() {}
void draw_zoom_outline(int16_t) {}
void adjust_corners_for_aspect(float, float) {}
const uint8_t* default_find_rom_font(int16_t) { return nullptr; }
// Set to a function's address at load time, so a call through it works even during start-up
// initialisation. The default gives null, which a caller has to test before reading bitmaps.
const uint8_t* (*find_rom_font)(int16_t) = default_find_rom_font;
void* canonical_far_pointer(uint16_t, uint16_t) { return nullptr; }

int16_t show_temporary_message(const char*) { return 1; }
int16_t clear_temporary_message() { return 0; }

int16_t disk_video_start() { return 0; }
int16_t disk_video_open(int32_t) { return 0; }
// The buffer is left as it was, so a caller must not take its contents as read data.
int16_t disk_video_read(uint16_t, uint16_t, int16_t, void*) { return 0; }
int16_t disk_video_write(uint16_t, uint16_t, int16_t, const void*) { return 0; }
int16_t disk_video_get_pixel(int16_t, int16_t) { return 0; }
void disk_video_put_pixel(int16_t, int16_t, int16_t) {}
void show_disk_video_status(int16_t, const char*) {}

void default_box_outline_show() {}
void default_box_outline_erase() {}
void default_box_outline_add_point(int16_t, int16_t) {}
void default_box_outline_add_lines(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void (*box_outline_show)() = default_box_outline_show;
void (*box_outline_erase)() = default_box_outline_erase;
void (*box_outline_add_point)(int16_t, int16_t) = default_box_outline_add_point;
void (*box_outline_add_lines)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) = default_box_outline_add_lines;

int32_t default_read_clock_ticks() { return 0; }
int16_t default_count_queued_keys(int16_t) { return 0; }
int32_t (*read_clock_ticks)() = default_read_clock_ticks;
int16_t (*count_queued_keys)(int16_t) = default_count_queued_keys;
int16_t start_tone(int16_t) { return 0; }
int16_t stop_tone() { return 0; }
int16_t detect_fm_synth() { return 0; }
void silence_speaker() {}

int16_t default_video_table_used() { return 0; }
int16_t default_load_video_mode_table(int16_t) { return 0; }
int16_t (*video_table_used)() = default_video_table_used;
int16_t (*load_video_mode_table)(int16_t) = default_load_video_mode_table;

void default_get_video_key_name(int16_t, char* buffer)
{
    // The buffer holds a 4-character key name and its terminator.
    std::memcpy(buffer, "    ", 5);
}

void (*get_video_key_name)(int16_t, char*) = default_get_video_key_name;

int16_t default_find_video_mode_by_key(const char*) { return 1; }
int16_t (*find_video_mode_by_key)(const char*) = default_find_video_mode_by_key;

// Both arguments are ignored. xdots and ydots must hold the new image size before the call, since
// they are copied at this moment.
int16_t default_select_video_mode_entry(int16_t, int16_t)
{
    current_video_mode.xdots = xdots;
    current_video_mode.ydots = ydots;
    return 0;
}

// Neither pointer is read. Values left from an earlier image are overwritten here, so anything the
// saved image supplies for these fields has to be set afterwards.
int16_t accept_file_video_mode(const void*, const void*)
{
    file_aspect_ratio = 0.75f;
    grid_image_width = 0;
    grid_image_height = 0;
    grid_evolving = 0;
    gif_pixel_skip[0] = 0;
    gif_pixel_skip[1] = 0;
    return 0;
}

int16_t (*select_video_mode_entry)(int16_t, int16_t) = default_select_video_mode_entry;

int16_t default_spawn_command_shell(int16_t, const char*, const char*) { return 0; }
int16_t (*spawn_command_shell)(int16_t, const char*, const char*) = default_spawn_command_shell;
int16_t display_attached = 0;

int16_t default_print_to_console(const char* format, ...)
{
    // Leaves before the arguments are touched, so nothing is formatted once a display is attached.
    if (display_attached != 0)
        return 0;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    // Flushing makes progress text without a line end appear at once, even where the stream is
    // buffered.
    std::fflush(stderr);
    // Unlike printf, the result is 0 and not the number of characters written.
    return 0;
}
int16_t (*print_to_console)(const char*, ...) = default_print_to_console;
int16_t environment_hook() { return 0; }
