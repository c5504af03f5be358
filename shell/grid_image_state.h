// The evolver grid as the screen code sees it: the pixel size of one grid
// image (0 when not evolving) and the evolver-mode switch.  Declared here
// until the evolver takes them over.
#pragma once
#include <cstdint>

extern int16_t grid_image_width;
extern int16_t grid_image_height;
extern int16_t grid_evolving;
