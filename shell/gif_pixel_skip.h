// The GIF reader's two pixel-skip factors (width, height) for showing a file
// reduced; 0 keeps every pixel.  Declared here until the image reader takes
// them over.
#pragma once
#include <cstdint>

extern int16_t gif_pixel_skip[2];
