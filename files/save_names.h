// Fresh names for saved files (kelv001, kelv002, ...) and the names of the
// chosen functions fn1..fn4 written back as keyword text.  The function
// choice itself (select_trig_function, apply_trig_function) is in
// formulas/fn_table.h.
#pragma once
#include <cstdint>
#include <string>

// The highest fn slot the compiled formula names (0..4); the formula
// compiler sets it.
extern int16_t formula_max_fn;

// Set by the save dialog only: the next image start advances savename once
// (the first save of a run is kelv001).  savename_reused: the save name was
// taken again for the image being saved.
extern int16_t savename_hold;
extern int16_t savename_reused;

// The next name: the number at the end of the base name counts up, a carry
// taking the place of a leading zero (kelv009 -> kelv010) or else adding a
// digit (kelv999 -> kelv1000, t9 -> t10); a base without digits gets "1"
// after it (image -> image1).
void next_save_name(std::string& name);
void next_save_name(char* name);   // a buffer of file_name_size bytes
// Finds a name no file has: 0 with name set to it (with its extension, or
// default_ext when it had none); 1 when overwrite is on and the first
// candidate exists (name unchanged).
int16_t pick_free_save_name(std::string& name, const char* default_ext);
int16_t pick_free_save_name(char* name, const char* default_ext);   // file_name_size bytes

// Number of fn slots the current type uses.
int16_t function_count_of_current_type();
// fn1..fnN of the current type joined by "/" ("" for none).
std::string list_function_names();
// " function=<list>", or "" when the list is empty.
std::string put_function_names();
