// A test picture for the image writers: a palette and pixels that differ
// from entry to entry and from pixel to pixel.
#pragma once
#include <cstdint>

namespace test_support {

// Fills color_palette with distinct 6-bit entries and the image (xdots by
// ydots, already set up) with (3x + 5y) % colors.
void fill_test_pattern(int16_t colors);

}  // namespace test_support
