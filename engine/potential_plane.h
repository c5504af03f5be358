// The second image plane of 16-bit continuous potential: xdots x 2*ydots
// values held in memory (the upper half the colours, the lower half the
// fractional parts) for the .pot image writer.
#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>
using std::size_t;

extern std::vector<uint8_t> potential_plane;
extern int16_t potential_plane_width, potential_plane_height;

// Starts a zeroed plane of the image's size; 0 on success, -1 without memory.
int16_t potential_plane_start();
void potential_plane_put(int16_t x, int16_t y, int16_t value);
int16_t potential_plane_get(int16_t x, int16_t y);
void potential_plane_end();
