// Julibrot: a perspective view of a four-dimensional set, each pixel a ray
// of depth slices along which a Julia-type orbit's start and constant change
// together.  The type routines (julibrot_setup, the pixel starts and the
// drawing routines) are declared with the type routines; this header holds
// the per-image values and the depth walks.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// Per-image values of the double type (also made for the fixed type).
struct JulibrotFloatView {
    double centre_x, centre_y;
    double p_start_x, p_start_y, p_step_x, p_step_y;
    double x_per_inch, y_per_inch, inch_per_col, inch_per_row;
    double z0, depth, width, dist;
    double right_eye_x, left_eye_x;
};

// The fixed type's forms: the complex plane in fixed_shift bits, the viewer
// in 16.16.
struct JulibrotFixedView {
    int32_t centre_x, centre_y;
    int32_t p_start_x, p_start_y, p_step_x, p_step_y;
    int32_t x_per_inch, y_per_inch, inch_per_col, inch_per_row;
    int32_t z0, depth, width, dist;
    int32_t right_eye_x, left_eye_x;
};

extern JulibrotFloatView julibrot_float_view;
extern JulibrotFixedView julibrot_fixed_view;
// The orbit constant the depth walk writes at every slice.
extern DoubleComplex julibrot_constant_float;
extern FixedComplex julibrot_constant_fixed;

// One pixel at the screen position (px, py) in inches from the centre
// (fixed: 16.16): 0 done, -1 interrupted.
int16_t julibrot_depth_walk_fixed(int32_t px, int32_t py);
int16_t julibrot_depth_walk_float(double px, double py);
