// The window and image settings of section "Pelgrave" of kvsetup.ini: read
// once when the main window is created, written whenever the user changes
// them.  Also the fitting of the main window to the image.
#pragma once
#include <cstdint>

#include "platform/files.h"

#include "platform/win_types.h"

extern char ini_path[file_name_size];           // the kvsetup.ini the settings use
extern char ini_section[16];         // "Pelgrave"
extern int16_t ini_writes_suspended; // while set every write is skipped
// Set once a write of the file failed and was reported: a run says it once.
extern int16_t ini_write_failure_said;
// Set once a write went on without the file's lock, another program holding
// it past the wait, and that was said: a run says it once.
extern int16_t ini_lock_wait_said;
extern int16_t resizing_window;      // set while fit_window_to_image resizes

// ini_path := the kvsetup.ini the keyword start-up reads, else the place
// where a new one is created ($XDG_CONFIG_HOME/pelgrave/kvsetup.ini).
void find_ini_file();

// A missing key reads as "None"; a boolean is true for "True", "Yes" or "1"
// in any case.
int16_t ini_read_bool(const char* key);
int16_t ini_read_int(const char* key, int16_t default_value);
double ini_read_double(const char* key, double default_value);
void ini_write_bool(const char* key, int16_t flag);
void ini_write_int(const char* key, int16_t value);
void ini_write_double(const char* key, double value);
void ini_write_string(const char* key, const char* text);

// The truth rule on a text.
int16_t ini_text_is_true(const char* text);

void ini_read_window_position(HWND window, const char* key);
void ini_write_window_position(HWND window, const char* key);

// The settings at the main window's creation, writes suspended throughout.
// An image size outside its accepted range keeps the default, with one
// message kept until show_settings_messages.
void read_window_settings(HWND window);
// Shows the kept messages about the settings in one box (once the display
// is chosen: a batch run writes it to standard error).
void show_settings_messages();
// "ZoomOut" from zoom_kind (at WM_DESTROY).
void write_zoom_out_setting();

void fit_window_to_image(HWND window);
void fit_window_to_image_show(HWND window);
void toggle_window_sizing(HWND window);
