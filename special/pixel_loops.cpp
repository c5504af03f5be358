// The popcorn types' and the test type's own loops over every pixel, in row
// order, resumable by row (and pass).
#include "engine/escape_time.h"
#include "engine/resume.h"
#include "engine/symmetry.h"
#include "engine/test_type.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_routines.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "special/resume_words.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/run_state.h"

// Returns -1 when a pixel reports an interruption and 0 after the last row. Only the second
// outcome sets calc_status to 4.
int16_t popcorn_draw()
{
    int16_t start_row = 0;
    // A record that cannot be read leaves the start at row 0, and a saved row outside the image
    // goes back to it.
    if (resuming && read_resume_words(&start_row, 1) && (start_row < 0 || start_row >= ydots))
        start_row = 0;
    keyboard_check_countdown = keyboard_check_interval;
    plot_hook = plot_nothing;
    square_re = square_im = modulus_sq = 0;
    square_re_fixed = square_im_fixed = modulus_sq_fixed = 0;
    for (int16_t row = start_row; row < ydots; ++row) {
        pixel_run_restart = 1;
        for (int16_t col = 0; col < xdots; ++col) {
            pixel_row = row;
            pixel_col = col;
            if (escape_time_pixel() == -1) {
                // Only the row is saved, so a resumed drawing computes the interrupted row again
                // from column 0.
                if (resume_alloc(10, 1) == 0)
                    resume_put(2, &row, 0);
                return -1;
            }
            pixel_run_restart = 0;
        }
    }
    calc_status = 4;
    return 0;
}

int16_t test_type_draw()
{
    int16_t start[2] = {0, 0};   // row, pass
    if (resuming && read_resume_words(start, 2) &&
        (start[0] < 0 || start[0] >= ydots || start[1] < 0 || start[1] > 1))
        start[0] = start[1] = 0;
    // Nothing is drawn when the set-up refuses, and calc_status keeps its earlier value.
    if (test_type_setup() != 0)
        return 0;
    // With two passes, pass 0 takes rows 0, 2, 4 and so on, and pass 1 takes rows 1, 3, 5.
    const int16_t passes = drawing_mode == '1' ? 1 : 2;
    for (int16_t pass = start[1]; pass < passes; ++pass) {
        // The saved row applies only to the pass that was interrupted; a later pass begins at its
        // own first row.
        const int16_t first_row = pass == start[1] ? start[0] : pass;
        for (int16_t row = first_row; row < ydots; row = int16_t(row + passes)) {
            for (int16_t col = 0; col < xdots; ++col) {
                // The coordinate functions take no arguments, so the column and row have to be set
                // before they are called.
                pixel_col = col;
                pixel_row = row;
                pixel_point_float = DoubleComplex{*pixel_coord_fns.real_float(), *pixel_coord_fns.imag_float()};
                if (poll_events() != 0) {
                    test_type_finish();
                    if (resume_alloc(20, 1) == 0)
                        resume_put(2, &row, 2, &pass, 0);
                    return -1;
                }
                int16_t color = test_type_point(pixel_point_float.x, pixel_point_float.y, param_values[0],
                                                param_values[1], maxiter, inside);
                // Folded by the modulus above 16 colours and by a mask up to 16
                // (a count of 20 shows as 4 with 16 colours).
                if (color >= color_count) {
                    // The modulus never gives 0: with 256 colours, 256 becomes 255 % 255 + 1 = 1.
                    // The mask can, as 16 does with 16 colours.
                    if (color_count > 16)
                        color = int16_t((color - 1) % (color_count - 1) + 1);
                    else
                        color = int16_t(color & (color_count - 1));
                }
                plot_hook(col, row, color);
                // The coarse pass doubles each row downwards to fill the image early; pass 1 then
                // overwrites the copies with computed rows.
                if (passes == 2 && pass == 0 && row + 1 < ydots)
                    plot_hook(col, int16_t(row + 1), color);
            }
        }
    }
    test_type_finish();
    calc_status = 4;
    return 0;
}
