// Image state, per-pixel state and run-time settings of the calculation
// engine.  Declared once here; every other folder reads and writes these.
#pragma once
#include <cstdint>

// ---- Driving an image ----
// -1 no valid image, 0 calculate from the start, 1 calculating,
// 2 interrupted and resumable, 3 interrupted and not resumable, 4 complete;
// -99 asks the engine loop to resume.
extern int16_t calc_status;
// 1 while the image shown is a restore that an event interrupted (calc_status
// 3): its pixels are not what its settings draw, so a save records the image
// as no finished one (-1), which a restore draws again.  Cleared at every
// image start.
extern int16_t restore_unfinished;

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

// ---- Calculation set-up results read by the formula kernels ----
extern int16_t use_grid;                 // pixel coordinates come from coordinate_grids
extern int32_t pixel_steps_fixed[4];     // fixed twins of pixel_steps (same order)
// Fixed twins of the corners: xmin, xmax, ymin, ymax, x3rd, y3rd.
extern int32_t view_corners_fixed[6];
// The per-column and per-row plane coordinates (double or fixed set; the
// two overlap in the work buffer, only the current arithmetic's is valid).
struct CoordinateGrids {
    double* x_by_col;
    double* y_by_row;
    double* x_by_row;
    double* y_by_col;
    int32_t* x_by_col_fixed;
    int32_t* y_by_row_fixed;
    int32_t* x_by_row_fixed;
    int32_t* y_by_col_fixed;
};
extern CoordinateGrids coordinate_grids;
extern int16_t biomorph_in_effect;       // run-time copy of biomorph (-1 off)
extern double periodicity_tolerance;
extern int32_t periodicity_tolerance_fixed;
extern int16_t explorer_active;          // the orbit and Julia explorer window is open

// ---- Memory handles of the evolver (0 when not allocated) ----
extern int16_t gene_table_handle;   // the 21-row gene table
extern int16_t gene_save_handle;    // the copy of the gene values
extern int16_t param_box_handle;    // zoom-box save areas of the evolver grid
extern int16_t image_box_handle;

// ---- Orbit and stack settings written by the keywords ----
extern int16_t minstack;        // least stack the synchronous-orbit method keeps free (2200)
extern int32_t orbitinterval;   // plot every n-th orbit point, 1..255
extern int16_t screencoords;    // orbit corners are in screen coordinates

// ---- The evolver grid as the screen code sees it ----
// The pixel size of one grid image (0 when not evolving) and the evolver-mode switch.
extern int16_t grid_image_width;
extern int16_t grid_image_height;
extern int16_t grid_evolving;
