// The pixel-coordinate functions (the plane point of pixel_col, pixel_row
// from the corners and steps, or from the coordinate grids) and circle
// inversion of the current pixel.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// ---- Pixel coordinates ----
// Real and imaginary plane coordinate of (pixel_col, pixel_row): the double
// functions return the address of a static result, the fixed ones the value.
struct PixelCoordFns {
    double* (*real_float)();
    double* (*imag_float)();
    int32_t (*real_fixed)();
    int32_t (*imag_fixed)();
};
extern PixelCoordFns pixel_coord_fns;

// The computed versions (from the corners and steps) and the grid versions
// (from coordinate_grids).
double* pixel_real_float_computed();
double* pixel_imag_float_computed();
int32_t pixel_real_fixed_computed();
int32_t pixel_imag_fixed_computed();
double* pixel_real_float_grid();
double* pixel_imag_float_grid();
int32_t pixel_real_fixed_grid();
int32_t pixel_imag_fixed_grid();

// Installs the grid versions when use_grid is set, else the computed ones.
void select_pixel_coord_fns();

// ---- Circle inversion ----
// The inverted plane point of the current pixel.
void invert_pixel_coordinate(DoubleComplex* out);
