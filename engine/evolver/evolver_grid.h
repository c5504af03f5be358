// The evolver grid: the spiral order in which the grid's images are drawn,
// the parameter ranges, the zoom-box save areas and the parameter zoom box.
// Nothing in this build calls these routines.
#pragma once
#include <cstdint>

constexpr int16_t max_grid_size = 51;

// Sets (grid_x, grid_y) to the n-th cell of the spiral: 0 is the centre
// (g, g), g = grid_size / 2; ring k = 1..g starts at (g - k + 1, g - k) and
// runs right along its top row, down its right column, left along its bottom
// row and up its left column.
void grid_spiral_position(int32_t n);
// The spiral number of cell (x, y) in the order built for the current grid
// size (valid after build_grid_spiral_order).
int16_t grid_spiral_number(int16_t x, int16_t y);
// When the current cell is not the centre and the order was built for this
// grid_size, the spiral number of the current cell; otherwise numbers every
// cell (0 at the centre), remembers the size, makes the centre current and
// returns 0.
int16_t build_grid_spiral_order();

// Ranges from the current type's default corners, offsets (and new offsets)
// at minus half the ranges.
void reset_parameter_ranges();

// param_zoom := (grid_size - 1) / 2; allocates the two zoom-box save areas
// (xdots x 9 + ydots x 9 + 2 bytes each) when not yet allocated.  1 when
// both exist; 0 after the failure's message ("parmbox" also switches
// evolving off).
int16_t alloc_evolver_boxes();

// What a parameter zoom box of param_zoom cells around the current cell
// gives; new_offset_x and new_offset_y are also set.
struct ParameterZoom {
    double range_x, range_y;
    double offset_x, offset_y;
    int16_t discrete_x, discrete_y;
};
ParameterZoom parameter_zoom_offsets();

// With evolve_flags bit 7 set: takes down the box drawn before and, unless
// mode is 1, outlines the box around the current cell (one cell smaller when
// bit 3 is clear) through the box-outline hooks.
void draw_parameter_zoom_box(int16_t mode);
