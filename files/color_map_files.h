// Colour-map files (".map"): one line of red, green and blue (0..255) per
// colour.  services/later_routines.h holds the pointer load_color_map_file that
// the shell calls; read_color_map_file is its body.
#pragma once
#include <cstdint>

#include "platform/files.h"

// The map the palette is taken from when no map or palette was named.
inline constexpr const char default_color_map_name[] = "defaultw.map";

// The name of the map the palette last took (keyword colors, a loaded map).
extern char color_file[file_name_size];
// 0 default palette, 1 a palette text, 2 the map color_file, 3 color_file
// changed by a palette text.
extern int16_t color_state;
// The 768-byte copy that load_color_map_and_save keeps (null until then).
extern uint8_t* map_palette_copy;

// Loads the map `name` (a buffer of file_name_size bytes; a ".map" name on
// the file's first line replaces it) into color_palette: 0 loaded, 1 not
// (after "Could not load color map <name>").
int16_t read_color_map_file(char* name);
// The same, then keeps a copy of the palette in map_palette_copy: 0, or 1
// when the load or the copy failed.
int16_t load_color_map_and_save(char* name);
// The colours a run starts with into color_palette: the map `name` (as
// read_color_map_file reads it: 0), else the built-in default colours after
// "Could not load color map <name>; the built-in default colours are used
// instead" (1).
int16_t load_default_colours(char* name);
// The start-up colours into default_palette: the map that map_file_name
// names (defaultw.map when it names none, or only a directory), else the
// built-in default colours, after "Could not load color map <name>; the
// built-in default colours are used instead".
void load_start_up_colours();
// Copies the map name ending in ".map" found in text into dest (room for
// dest_size bytes); a name that does not fit leaves dest unchanged.  True
// when copied.
bool keep_map_file_name(const char* text, char* dest, int dest_size);
