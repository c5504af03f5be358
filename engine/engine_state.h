// Image state, per-pixel state and run-time settings of the calculation
// engine.  Declared once here; every other folder reads and writes these.
#pragma once
#include <cstdint>

// ---- Driving an image ----
// -1 no valid image, 0 calculate from the start, 1 calculating,
// 2 interrupted and resumable, 3 interrupted and not resumable, 4 complete;
// -99 asks the engine loop to resume.
extern int16_t calc_status;

// ---- Image state ----
extern int16_t xdots, ydots;
extern double view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd;
// Pixel steps: x per column, x per row, y per row, y per column.
extern long double pixel_steps[4];
extern double delta_min;
extern int32_t maxiter;
extern int16_t inside, outside;
extern double param_values[10];      // type parameters 1..10
extern int16_t periodicity_check;
extern int16_t potential_on;
extern int32_t distest_value;
extern int16_t float_requested, float_math, integer_math;
extern int16_t fixed_shift;
extern int32_t fixed_one;
extern int16_t invert_mode;
extern int16_t current_symmetry;
extern char drawing_mode;
extern uint8_t three_pass_flag;
extern int16_t release;               // release the parameters were made under
extern int32_t rseed;
extern int16_t rseed_given;

// ---- Per-pixel state ----
extern int16_t pixel_col, pixel_row;
extern int16_t pixel_color;
extern int32_t pixel_iterations;
extern int32_t escape_iterations;
extern int16_t pixel_run_restart;
extern int16_t keyboard_check_countdown;
