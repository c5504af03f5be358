// Watching aids: delays, orbit sounds and the sound file, orbit points shown
// over the image, the show-dot marker, and the border scan of the automatic
// logmap.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include <cstdio>

// ---- Delays ----
extern int32_t delay_deadlines[2];
extern int32_t loops_per_unit;
void timer_delay(int32_t n);              // n x 100 microseconds
void engine_delay(int32_t n);
void paced_delay(int16_t slot, int32_t n);
void reset_delay_slots();
void calibrate_timer(int32_t n);

// ---- Sound ----
extern FILE* sound_file;
extern char sound_file_name[file_name_size];          // "sound001.txt", advanced at each opening
// 1 when the sound file is open; one that cannot be opened is said once
// ("Can't open SOUND*.TXT: <name>: <the reason>") and not tried again until
// the image ends.
int16_t open_sound_file();
int16_t sound_note(int16_t frequency);
void write_sound_time();
// Closes it at the image's end, saying a write that failed.
void close_sound_file();

// ---- Orbit display ----
extern int16_t show_orbit;
extern int16_t orbit_point_count;
extern int16_t orbit_xor_color;
void plot_orbit_point(double dx, double dy, int16_t color);
void plot_orbit_point_float(double x, double y, int16_t color);
void plot_orbit_point_fixed(int32_t x, int32_t y, int16_t color);
int16_t erase_orbit();

// ---- Show-dot ----
extern int16_t showdot_marker_color;
extern int16_t showdot_width;
extern int16_t showdot_area_size;
extern int16_t (*showdot_saved_routine)();
void showdot_item_setup();
int16_t showdot_pixel();
void showdot_area(int16_t first_col, int16_t last_col, int16_t first_row, int16_t last_row,
                  int16_t direction, int16_t action);

// ---- Automatic logmap ----
int32_t border_min_iteration();
