// The text-mode file chooser: lists the directories and the files that
// match a template in one directory; the user walks into directories, types
// a name, a template or a path, toggles the sort and jumps to the current
// directory.
#pragma once
#include <cstdint>

// 1 while the list is sorted by name (the start), 0 after F4.
extern int16_t file_chooser_sorted;
// What the typed text is, as the speed-key label shows it: 0 the start of a
// listed name, -2 a template (it holds "*" or "?"), -3 neither (a name to
// look for along the search path).
extern int16_t file_speed_state;

// The most entries a listing takes.
constexpr int FILE_CHOOSER_MAX_ENTRIES = 2977;

// Lets the user choose a file.  template_: a pattern such as "*.map", or
// empty for images ("*.pot" and "*.gif").  path (path_size bytes): in, the
// current file; out, the chosen one.  0 chosen, -1 on Escape (path as it
// was).  A chosen path that does not fit path_size is refused with "The
// file name is too long" and the list stays.
int16_t choose_file_name(const char* heading, const char* template_, char* path, int path_size);

// The chooser's routines for the choice list.
int16_t compare_list_names(const char* a, const char* b);
int16_t file_chooser_key_filter(int16_t key, int16_t current);
int16_t file_chooser_field_label(int16_t row, int16_t column, int16_t color, const char* text, int16_t match);
