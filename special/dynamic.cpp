// The grid-of-orbits types dynamic and mandelcloud, and the density plot.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/resume.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/service_hooks.h"
#include "special/orbits.h"
#include "special/threed_plot.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/formula_state.h"
#include "state/keyword_state.h"

namespace {

bool is_mandelcloud()
{
    return current_type_entry->name != nullptr && std::strcmp(current_type_entry->name, "mandelcloud") == 0;
}

// The chosen function takes its operand from operand_top and leaves its result there, so whatever
// was in that slot is lost. The imaginary part of the result is dropped.
double fn1_of_real(double v)
{
    operand_top->d = DoubleComplex{v, 0.0};
    chosen_fn_float[0]();
    return operand_top->d.x;
}

}  // namespace

// Uses the pixel itself as a visit counter and ignores the colour passed in. The count wraps to 1,
// not 0, so a visited pixel stays distinct from an empty one: with 16 colours, 15 is followed by
// 1.
void plot_density_color(int16_t x, int16_t y, int16_t)
{
    int16_t color = int16_t(dib_get_pixel(x, y) + 1);
    if (color >= color_count)
        color = 1;
    write_pixel_hook(x, y, color);
}

// A NaN fails the comparison and is refused as well.
bool dynamic_intervals_drawn(double n) { return std::fabs(n) < 32767; }

int16_t dynamic_setup()
{
    OrbitState& s = orbit_state;
    // Both flags are cleared first, because orbit_state outlives a drawing and the code below only
    // ever sets them.
    s.connect = 0;
    s.euler = 0;
    // The count is a real: 2.5 intervals lay their grid otherwise than 2,
    // though the views show its whole part.
    double n = param_values[0];
    // The grid's column and row are 16-bit counts that run past the count
    // (rows 0 to n): one that no such count reaches would run on forever.
    if (!dynamic_intervals_drawn(n)) {
        show_engine_message(0, "# of intervals must lie between -32767 and 32767");
        calc_status = -1;
        return 0;
    }
    // The sign is a switch: -50 means 50 intervals with the points of each orbit joined by lines.
    if (n < 0) {
        n = -n;
        s.connect = 1;
    }
    if (n == 0)
        n = 1;
    s.param_d = n;
    // For mandelcloud, dynamic_draw fills param_a and param_b at each grid point, and its step
    // uses no dt.
    if (!is_mandelcloud()) {
        s.param_a = param_values[2];
        s.param_b = param_values[3];
        double dt = param_values[1];
        if (dt < 0) {
            dt = -dt;
            s.euler = 1;
        }
        if (dt == 0)
            dt = 0.01;
        s.dt = dt;
    }
    if (outside == -5)
        plot_hook = plot_density_color;
    return 1;
}

int16_t dynamic_step_float(void* px, void* py, void*)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py);
    const OrbitState& s = orbit_state;
    // Both updates start from the old x. With euler set, the x update already sees the new y;
    // otherwise it sees the old one. With dt 0.1, param_a 0, x 1 and y 0, y becomes about 0.0841
    // either way, while x becomes 0.9916 with euler and stays 1 without.
    const double y_new = y + s.dt * std::sin(x + s.param_a * fn1_of_real(s.param_b * x));
    if (s.euler)
        y = y_new;
    x = x - s.dt * std::sin(y + s.param_a * fn1_of_real(s.param_b * y));
    y = y_new;
    return 0;
}

int16_t mandelcloud_step_float(void* px, void* py, void*)
{
    double &x = *static_cast<double*>(px), &y = *static_cast<double*>(py);
    // The test comes before the step, so an orbit past this bound ends with its point unchanged.
    if (x * x + y * y > 2)
        return 1;
    // nx is held back because the line for y still needs the old x.
    const double nx = x * x - y * y + orbit_state.param_a;
    y = 2 * x * y + orbit_state.param_b;
    x = nx;
    return 0;
}

int16_t dynamic_draw()
{
    ScreenAffine a;
    if (screen_affine_setup(a) != 0) {
        calc_status = 4;   // collinear corners: nothing can be mapped
        return 0;
    }
    std::FILE* raw = open_orbits_raw();
    const int16_t tone_mode = int16_t(sound & 7);
    const double n_grid = orbit_state.param_d;
    const bool cloud = is_mandelcloud();
    int16_t color = orbit_start_color();
    int16_t prev_row = -1, prev_col = -1;
    // One before the first column, since the loop advances before it computes a point. A resumed
    // drawing likewise goes on with the point after the saved one.
    int16_t grid_col = -1, grid_row = 0;
    int32_t points = 0;
    double x = 0, y = 0;
    if (resuming) {
        bool sound_record = resume_handle != 0 && resume_length == 2 + dynamic_resume_bytes;
        if (sound_record) {
            int32_t r_points;
            int16_t r_color, r_row, r_col, r_gcol, r_grow;
            double rx, ry;
            resume_begin_read();
            resume_get(4, &r_points, 2, &r_color, 2, &r_row, 2, &r_col, 8, &rx, 8, &ry, 2, &r_gcol, 2, &r_grow, 0);
            // A previous column of -1 means no previous pixel (the row is kept).
            const bool pixel_ok = r_col == -1 || (r_col >= 0 && r_col < xdots && r_row >= 0 && r_row < ydots);
            // The ranges are those the loop can leave behind: a column of -1 before the first
            // point, and rows up to and including n_grid.
            sound_record = r_color >= 0 && r_color < color_count && pixel_ok && r_gcol >= -1 && r_gcol < n_grid &&
                           r_grow >= 0 && r_grow <= n_grid;
            if (sound_record) {
                points = r_points;
                color = r_color;
                prev_row = r_row;
                prev_col = r_col;
                x = rx;
                y = ry;
                grid_col = r_gcol;
                grid_row = r_grow;
            }
        }
        if (!sound_record)
            std::fprintf(stderr, "resume data unusable: computing the image from the start\n");
        resume_free();
        resuming = 0;
    }
    const ScreenAffine& m = a;
    int16_t result = 0;
    for (;;) {
        if (poll_events() != 0) {
            silence_speaker();
            if (resume_alloc(100, 1) == 0)
                resume_put(4, &points, 2, &color, 2, &prev_row, 2, &prev_col, 8, &x, 8, &y, 2, &grid_col, 2,
                           &grid_row, 0);
            result = -1;
            break;
        }
        // For 50 intervals this gives columns 0 to 49 but rows 0 to 50; for 2.5, columns and rows
        // both run from 0 to 2.
        if (++grid_col >= n_grid) {
            grid_col = 0;
            if (++grid_row > n_grid) {
                silence_speaker();
                calc_status = 4;
                result = -1;
                break;
            }
        }
        // Points lie at the middle of their grid cells: with 50 intervals on 800 columns, column 0
        // falls at 0.5 / 50 x 799 = 7.99. The last row of a whole count falls below the image.
        const long double u = (grid_col + 0.5) / n_grid * (xdots - 1);
        const long double v = (grid_row + 0.5) / n_grid * (ydots - 1);
        x = double(view_xmin + u * pixel_steps[0] + v * pixel_steps[1]);
        y = double(view_ymax - v * pixel_steps[2] - u * pixel_steps[3]);
        if (cloud) {
            // The grid point is both the constant of the iteration and the start of its orbit.
            orbit_state.param_a = x;
            orbit_state.param_b = y;
        }
        // Without this, a connecting line would run from the end of one orbit to the start of the
        // next.
        prev_col = -1;
        color = next_orbit_color(color);
        points = 0;
        if (maxiter <= 0)
            continue;
        bool stop = false, event = false;
        while (points < maxiter) {
            if (points % 2048 == 0 && poll_events() != 0) {
                event = true;
                break;
            }
            const int16_t column = orbit_pixel(m.col_x * x + m.col_y * y + m.col_0);
            const int16_t row = orbit_pixel(m.row_x * x + m.row_y * y + m.row_0);
            if (column >= 0 && column < xdots && row >= 0 && row < ydots) {
                if (tone_mode == 2 || tone_mode == 3)
                    orbit_tone(tone_mode == 2 ? x : y);
                // The first orbitdelay points are still computed and sounded, just not plotted.
                if (points >= orbitdelay) {
                    if (orbit_state.connect != 0 && prev_col != -1)
                        plot_line_segment(column, row, prev_col, prev_row, int16_t(color % color_count));
                    else if (!(cloud && points == 0))
                        plot_hook(column, row, int16_t(color % color_count));
                }
                prev_col = column;
                prev_row = row;
            } else {
                // A point far outside ends the whole drawing, not just its orbit. One merely off
                // the image clears the previous pixel, so that no line bridges the gap.
                if (far_outside(column, row)) {
                    stop = true;
                    break;
                }
                prev_col = prev_row = -1;
            }
            // A non-zero return is mandelcloud's escape; the step of dynamic returns 0, so its
            // orbits run to maxiter.
            if (current_type_entry->orbit_step(&x, &y, nullptr) != 0)
                break;
            // Written after the step, so the raw file gets each orbit without its starting point.
            if (raw != nullptr)
                write_orbits_raw(raw, x, y, 0);
            ++points;
        }
        if (stop) {
            calc_status = 4;
            result = 0;
            break;
        }
        (void)event;   // the next round of the grid loop polls again and saves
    }
    // Every way out of the grid loop is a break, so the raw file is closed on completion,
    // interrupt and stop alike. A result of -1 covers both a finished and an interrupted image; a
    // finished one has calc_status 4.
    close_orbits_raw(raw);
    return result;
}
