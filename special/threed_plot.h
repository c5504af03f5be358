// Line drawing, the stereo-glasses plot routines, and the triangle fill and
// plot routines of the 3D transform.
#pragma once
#include <cstdint>

#include "services/display_hooks.h"

// A Bresenham line through plot_hook, both end points included; the tie
// rule is d >= 0 on rising lines and d > 0 on falling ones.  Returns the last
// loop position.
int16_t plot_line_segment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
// The same line's points that lie inside the image (0..xdots - 1, 0..ydots -
// 1), in the same order: for plot routines that draw nothing outside it.
void plot_line_segment_in_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);

// Chooses threed_plot_hook for glasses_stereo and current_eye, works out the
// eye's shifts, adjustments and crop columns, and loads a pending map.
void setup_glasses_plot();
void plot_glasses_alternate(int16_t x, int16_t y, int16_t color);
void plot_glasses_superimpose(int16_t x, int16_t y, int16_t color);
void plot_glasses_superimpose_256(int16_t x, int16_t y, int16_t color);
void plot_glasses_superimpose_ifs3d(int16_t x, int16_t y, int16_t color);
void plot_stereo_pair_half_keep(int16_t x, int16_t y, int16_t color);
void plot_stereo_pair_half(int16_t x, int16_t y, int16_t color);
void plot_stereo_pair_keep(int16_t x, int16_t y, int16_t color);
// The brightness nibble of a colour for the 256-colour glasses palettes.
int16_t glasses_level(int16_t color);

// ---- Triangle fill ----
// Per screen row the least and greatest column touched (ydots pairs).
extern int16_t (*triangle_table)[2];
// The routine filling each pixel of a triangle, and the 3D transform's plot
// routine put back into plot_hook after every triangle.
extern PixelWriter fill_pixel_routine;
extern PixelWriter threed_plot_routine;

void threed_fill_triangle(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                          int16_t y3, int16_t c3, int16_t color);
void threed_row_minmax(int16_t x, int16_t y, int16_t color);
void threed_triangle_pixel(int16_t x, int16_t y, int16_t color);
void threed_plot_targa(int16_t x, int16_t y, int16_t color);
void threed_plot_targa_transparent(int16_t x, int16_t y, int16_t color);
// Whether plot_hook, when it is one of the two above, leaves out every pixel
// of that colour.
bool threed_plot_leaves_out(int16_t color);
