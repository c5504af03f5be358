// The Orbits drawing mode: the orbits of start points chosen by rows, along
// a line or on a circle, plotted over the item.
#include <cmath>

#include "engine/drawing.h"
#include "engine/work_list.h"
#include "files/corner_conversions.h"
#include "files/keyword_rows_orbit.h"
#include "formulas/fixed_point.h"
#include "special/orbits.h"
#include "state/engine_state.h"

namespace {

int16_t requeue(int16_t resume_col, int16_t resume_row)
{
    // The colour of the last orbit drawn goes in the item's pass word.
    add_work_item(xxstart, xxstop, resume_col, yystart, yystop, resume_row, orbit_color, work_sym);
    return -1;
}

int16_t plot_at(int16_t col, int16_t row)
{
    pixel_col = col;
    pixel_row = row;
    return orbit_over_image_plot();
}

int16_t by_rows()
{
    for (int16_t row = work_resume_row; row <= calc_ystop; ++row) {
        status_row = row;
        for (int16_t col = row == work_resume_row ? work_resume_col : calc_xstart; col <= calc_xstop; ++col)
            if (plot_at(col, row) == -1)
                return requeue(col, row);
    }
    return 0;
}

int16_t along_line()
{
    const int dx = calc_xstop - calc_xstart, dy = calc_ystop - calc_ystart;
    const bool x_major = std::abs(dy) < std::abs(dx);
    const int major_d = x_major ? dx : dy, minor_d = x_major ? dy : dx;
    const int minor_step = minor_d < 0 ? -1 : 1;
    const int a_major = std::abs(major_d), a_minor = std::abs(minor_d);
    int x = work_resume_col, y = work_resume_row;
    int& major = x_major ? x : y;
    int& minor = x_major ? y : x;
    const int major_end = x_major ? calc_xstop : calc_ystop;
    int e = 2 * a_minor - a_major;
    for (;;) {
        if (plot_at(int16_t(x), int16_t(y)) == -1)
            return requeue(int16_t(x), int16_t(y));
        if (major >= major_end)
            break;
        ++major;
        if (e < 0) {
            e += 2 * a_minor;
        } else {
            minor += minor_step;
            e += 2 * (a_minor - a_major);
        }
    }
    return 0;
}

int16_t on_circle()
{
    double cx, cy, xmag, rotation, skew;
    long double mag;
    corners_to_center_mag(&cx, &cy, &mag, &xmag, &rotation, &skew);
    if (rotation <= 0)
        rotation += 360.0;
    for (int16_t i = work_resume_col; i < rotation; ++i) {
        const double a = i * 0.017453292519943295;
        pixel_col = int16_t(trunc_to_s32(std::cos(a) * xmag + cx + xdots * 0.5));
        pixel_row = int16_t(trunc_to_s32(std::sin(a) * xmag + cy + ydots * 0.5));
        if (orbit_over_image_plot() == -1) {
            add_work_item(xxstart, xxstop, i, yystart, yystop, yystart, orbit_color, work_sym);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int16_t draw_orbits_pass()
{
    status_progress_kind = 6;
    total_passes = 1;
    if (orbit_over_image_setup() == -1) {
        // This type or view has no orbits to show: the item, and the rest of
        // the image, are drawn by guessing instead of being left black.
        drawing_mode = 'g';
        draw_guessing();
        return -1;
    }
    if (work_pass > 0)
        orbit_color = work_pass;
    switch (orbitdrawmode) {
    case 'l':
        return along_line();
    case 'f':
        return on_circle();
    default:
        return by_rows();
    }
}
