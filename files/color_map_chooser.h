// Choosing a colour-map file on the text screens and loading it.
#pragma once
#include <cstdint>

// Lists "*.map" files from the map in use: when one is chosen and loads, the
// palette is also kept in saved_palette, map_file_name takes the path and
// map_specified is set (the load sets color_state and color_file).  The
// caller applies the palette.  Returns 0.
int16_t choose_color_map_file();
