// The Orbits drawing mode's set-up and the plot of one start point's orbit.
#include "formulas/fixed_point.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/service_hooks.h"
#include "special/orbits.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

// Draws the orbit of one start point over the screen by running the current type's own step
// routine. The set-up has to run first: it settles the type, the plane-to-pixel map and the delay,
// which the plot routine then reads. Each plot call picks one colour, starts the pixel, iterates
// up to maxiter times and maps z_new_float to a column and row.
ScreenAffine orbit_affine;
int16_t orbit_color = 1;

int16_t orbit_over_image_setup()
{
    // The plot reads z_new_float, so an integer type gives way to its floating-point twin; a
    // negative index means there is none, and the set-up fails.
    if (current_type_entry->isinteger != 0) {
        const int16_t twin = current_type_entry->float_twin;
        if (twin < 0)
            return -1;
        float_requested = float_math = 1;
        integer_math = 0;
        fractal_type = twin;
        current_type_entry = &fractalspecific[twin];
    }
    if (current_type_entry->image_setup != nullptr)
        current_type_entry->image_setup();
    const int16_t r = screencoords != 0 ? orbit_window_affine_setup(orbit_affine) : screen_affine_setup(orbit_affine);
    if (r != 0)
        return -1;
    orbit_affine.col_0 += 0.5;
    orbit_affine.row_0 += 0.5;
    // The loop's n ends at maxiter - 1: with maxiter 150, a delay of 200 becomes 149.
    if (orbitdelay >= maxiter)
        orbitdelay = int16_t(maxiter - 1);
    orbit_color = 1;
    if (outside == -5)
        plot_hook = plot_density_color;
    return 1;
}

int16_t orbit_over_image_plot()
{
    if (poll_events() != 0) {
        // The colour goes with the interrupted work item.
        silence_speaker();
        return -1;
    }
    orbit_color = inside > 0 ? inside : next_orbit_color(orbit_color);
    if (current_type_entry->pixel_start != nullptr)
        current_type_entry->pixel_start();
    const int16_t tone_mode = int16_t(sound & 7);
    const int32_t interval = orbitinterval > 0 ? orbitinterval : 1;
    const ScreenAffine& a = orbit_affine;
    for (int32_t n = 0; n < maxiter; ++n) {
        const int16_t r = current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        if (r == 1 && periodicity_check != 0)
            continue;
        if (n >= orbitdelay && n % interval == 0) {
            const double x = z_new_float.x, y = z_new_float.y;
            const int16_t column = orbit_pixel(a.col_x * x + a.col_y * y + a.col_0);
            const int16_t row = orbit_pixel(a.row_x * x + a.row_y * y + a.row_0);
            // Column 0 and row 0 count as outside. Leaving the image ends the orbit only while
            // periodicity_check is non-zero; otherwise later points may come back in.
            if (column > 0 && column < xdots && row > 0 && row < ydots) {
                if (tone_mode == 2 || tone_mode == 3)
                    orbit_tone(tone_mode == 2 ? x : y);
                plot_hook(column, row, int16_t(orbit_color % color_count));
            } else if (periodicity_check != 0) {
                return 0;
            }
        }
    }
    return 0;
}
