// Entry points for the services of a text-mode host (video adapter, disk
// video, speaker, BIOS clock, console).  The Windows program has none of
// them: each returns a fixed result that makes its caller take the Windows
// path or skip the device work.  "Does nothing" below means no result and no
// change of any state.
#pragma once
#include <cstdint>


// ---- Screen and adapter ----
void set_color_cycling(int16_t direction);            // does nothing
void enter_graphics_screen();                          // does nothing
void clear_graphics_screen();                          // does nothing
void enter_text_screen();                              // does nothing
void set_display_mode(int16_t ax, int16_t bx, int16_t cx, int16_t dx);  // does nothing
void sync_palette_to_device();                         // does nothing
void draw_zoom_outline(int16_t draw);                  // does nothing (0 erase, 1 draw)
void adjust_corners_for_aspect(float old_ratio, float new_ratio);  // does nothing
// The adapter's 8 x 8 character bitmaps: none, which keeps the palette
// editor closed.
extern const uint8_t* (*find_rom_font)(int16_t index);
const uint8_t* default_find_rom_font(int16_t index);
// Normalises a segment:offset pointer: null.
void* canonical_far_pointer(uint16_t offset, uint16_t segment);

// ---- Temporary message over the image ----
int16_t show_temporary_message(const char* text);     // 1
int16_t clear_temporary_message();                    // 0

// ---- Disk video (a second image plane) ----
int16_t disk_video_start();                            // 0: started, stores nothing
int16_t disk_video_open(int32_t size);                 // 0: opened
int16_t disk_video_read(uint16_t offset_low, uint16_t offset_high, int16_t count, void* buffer);   // 0: nothing read
int16_t disk_video_write(uint16_t offset_low, uint16_t offset_high, int16_t count, const void* buffer);  // 0: nothing written
int16_t disk_video_get_pixel(int16_t x, int16_t y);    // 0
void disk_video_put_pixel(int16_t x, int16_t y, int16_t color);  // stores nothing
// The Targa entries keep a real file.  Their bodies are the 3D output's
// (special/targa_service.cpp), since they put the file in place through the
// file code.
int16_t disk_video_start_targa(void* stream, int16_t header_length);   // 0 started, -1 refused (no stream)
int16_t disk_video_put_targa_pixel(int16_t column, int16_t row, int16_t red, int16_t green, int16_t blue);  // 0
// 0; the stored components into red, green, blue when given (0 outside the
// image or without a file).
int16_t disk_video_get_targa_pixel(int16_t x, int16_t y, uint8_t* red = nullptr, uint8_t* green = nullptr,
                                   uint8_t* blue = nullptr);
// Flushes and closes the Targa stream (if any) and puts the file in place;
// a failed write is reported and the target kept.
void disk_video_end();
void show_disk_video_status(int16_t line, const char* text);  // does nothing

// ---- Collected box outline ----
// Each of the replaceable services below is a pointer whose default is the
// fixed-result routine named default_<name>; tests install their own.
extern void (*box_outline_show)();                     // does nothing
extern void (*box_outline_erase)();                    // does nothing
extern void (*box_outline_add_point)(int16_t x, int16_t y);  // does nothing
extern void (*box_outline_add_lines)(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx, int16_t dy);  // does nothing
void default_box_outline_show();
void default_box_outline_erase();
void default_box_outline_add_point(int16_t x, int16_t y);
void default_box_outline_add_lines(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx, int16_t dy);

// ---- Clock, keyboard, sound ----
extern int32_t (*read_clock_ticks)();                  // 0
extern int16_t (*count_queued_keys)(int16_t key);      // 0
int32_t default_read_clock_ticks();
int16_t default_count_queued_keys(int16_t key);
int16_t start_tone(int16_t frequency);                 // 0: no tone
int16_t stop_tone();                                   // 0
int16_t detect_fm_synth();                             // 0
void silence_speaker();                                // does nothing

// ---- Video-mode table ----
extern int16_t (*video_table_used)();                  // 0
extern int16_t (*load_video_mode_table)(int16_t option);  // 0
int16_t default_video_table_used();
int16_t default_load_video_mode_table(int16_t option);
// Key name of the current video mode: four blanks and a terminating zero
// (5 bytes) into buffer.
extern void (*get_video_key_name)(int16_t ignored, char* buffer);
void default_get_video_key_name(int16_t ignored, char* buffer);
// Always the one Windows mode: 1.
extern int16_t (*find_video_mode_by_key)(const char* name);
int16_t default_find_video_mode_by_key(const char* name);
// Makes the entry current: `current_video_mode` takes the image size
// (`xdots`, `ydots`); returns 0, the entry index.
extern int16_t (*select_video_mode_entry)(int16_t index, int16_t mode);
int16_t default_select_video_mode_entry(int16_t index, int16_t mode);
// Accepts the display mode for a saved image about to be loaded:
// `file_aspect_ratio` := 0.75, `grid_image_width`, `grid_image_height`,
// `grid_evolving` and both `gif_pixel_skip` factors := 0; returns 0.
int16_t accept_file_video_mode(const void* info, const void* blocks);

// ---- Run time ----
extern int16_t (*spawn_command_shell)(int16_t mode, const char* path, const char* arguments);  // 0: no process starts
int16_t default_spawn_command_shell(int16_t mode, const char* path, const char* arguments);
// Console output of debug reports and of the help printing's progress:
// written to standard error while no display is attached (batch runs and
// the command-line jobs before the display comes), else nothing; returns 0.
extern int16_t (*print_to_console)(const char* format, ...);
int16_t default_print_to_console(const char* format, ...);
// 1 once the engine loop has attached the interactive display.
extern int16_t display_attached;
int16_t environment_hook();                            // 0
