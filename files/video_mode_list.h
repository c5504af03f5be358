// The "Select Video Mode" screen over the video-mode table: the list sorted
// by function key, the assignment of the shifted, control and alternate
// function keys to modes, and the rewrite of "kelvaron.cfg" with the new
// key column.  No command opens the screen.
#pragma once
#include <cstdint>
#include <string>

// The name of a function key ("F1", "SF1", "CF1", "AF1" ... "AF10"); "" for
// 0 or any other code.  buffer: at least 5 bytes.
void video_key_name(int16_t key, char* buffer);

// Orders two table entries by key number (a key of 0 as 9999), ties by
// their position in the table: negative, 0 or positive.
int16_t compare_video_keys(int16_t a, int16_t b);
// Puts the table's entries into the list's order (compare_video_keys).
void sort_video_mode_list();

// The text of list row `row` (at least 81 bytes), and that entry becomes the
// current video mode.
void format_video_mode_row(int16_t row, char* text);

// The list's key routine: a key that names a mode chooses it (the list ends
// with -100 - its row); "+" and then an assignable key gives that key to the
// row's mode (taking it from any other), "-" takes the row's key away;
// both -1 (redraw the list), or 0 when refused.
int16_t video_key_handler(int16_t key, int16_t row);

// The screen: the key number of the chosen mode (1400 when it has none), or
// -1 on Escape.  A negative start preselects the display's own mode; else
// the function-key table's entry `start` is made current and preselected.
int16_t video_mode_table_screen(int16_t start);

// Rewrites "kelvaron.cfg" (found along the path) with the table's lines;
// every other line is copied unchanged.  0 on success, -1 with its message.
int16_t write_video_config();

// 1 when keys were changed since the screen opened.
extern int16_t video_keys_modified;
