// The four display hooks through which every part of the program writes and
// reads image pixels.  Their defaults are the bitmap routines of services/dib.h;
// symmetry plotters, 3D writers and special types replace some of them for a
// while and put them back.
#pragma once
#include <cstdint>

using PixelWriter = void (*)(int16_t x, int16_t y, int16_t color);
using PixelReader = int16_t (*)(int16_t x, int16_t y);
using RowOutput = int16_t (*)(uint8_t* pixels, int16_t length);

extern PixelWriter write_pixel_hook;   // default dib_put_pixel
extern PixelWriter plot_hook;          // default dib_put_pixel
extern PixelReader read_pixel_hook;    // default dib_get_pixel
extern RowOutput row_output_hook;      // default dib_out_line

// Puts all four hooks back to their defaults.
void reset_display_hooks();
