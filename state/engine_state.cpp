/*
 * Defines the engine's shared image, per-pixel and set-up state, with start values that describe
 * no calculated image yet.
 */
#include "state/engine_state.h"

// Starts at -1, not 0, because 0 already asks for a calculation from the start.
int16_t calc_status = -1;
int16_t restore_unfinished = 0;

int16_t xdots = 200, ydots = 150;
double view_xmin = 0, view_xmax = 0, view_ymin = 0, view_ymax = 0, view_x3rd = 0, view_y3rd = 0;
long double pixel_steps[4] = {0, 0, 0, 0};
double delta_min = 0;
int32_t maxiter = 150;
int16_t inside = 1, outside = -1;
double param_values[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
int16_t periodicity_check = 1;
int16_t potential_on = 0;
int32_t distest_value = 0;
int16_t float_requested = 0, float_math = 0, integer_math = 0;
int16_t fixed_shift = 16;
// Must stay equal to 1 shifted left by fixed_shift: with 16 it is 65536, so 1.5 is held as 98304.
// Changing one without the other mis-scales fixed-point values.
int32_t fixed_one = 1 << 16;
int16_t invert_mode = 0;
int16_t current_symmetry = 0;
char drawing_mode = 'g';
uint8_t three_pass_flag = 0;
int16_t release = 2004;
int32_t rseed = 0;
int16_t rseed_given = 0;

int16_t pixel_col = 0, pixel_row = 0;
int16_t pixel_color = 0;
int32_t pixel_iterations = 0;
int32_t escape_iterations = 0;
int16_t pixel_run_restart = 1;
int16_t keyboard_check_countdown = 80;

int16_t use_grid = 0;
int32_t pixel_steps_fixed[4] = {0, 0, 0, 0};
int32_t view_corners_fixed[6] = {0, 0, 0, 0, 0, 0};
// The grids stay null while use_grid is 0; the pointers need valid storage before that flag is
// set.
CoordinateGrids coordinate_grids = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
int16_t biomorph_in_effect = -1;
double periodicity_tolerance = 0;
int32_t periodicity_tolerance_fixed = 0;
int16_t explorer_active = 0;

int16_t gene_table_handle = 0;
int16_t gene_save_handle = 0;
int16_t param_box_handle = 0;
int16_t image_box_handle = 0;

int16_t minstack = 2200;
int32_t orbitinterval = 1;
int16_t screencoords = 0;

int16_t grid_image_width = 0;
int16_t grid_image_height = 0;
int16_t grid_evolving = 0;
