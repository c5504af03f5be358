// IFS drawing by random iteration: 2D in fixed point, 3D through the orbit
// projection and the stereo passes.
#include <cstdio>
#include <cstdlib>

#include "files/ifs_reader.h"
#include "formulas/fixed_point.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "special/orbit_3d_plot.h"
#include "special/orbits.h"
#include "special/threed_state.h"
#include "state/display_state.h"
#include "state/engine_state.h"

namespace {

// Colour of a hit by map k: the map's number or the pixel's density, plus 1;
// plotted only below color_count.
void plot_hit(int16_t column, int16_t row, int16_t k, int16_t coloring)
{
    // In density colouring each hit raises the pixel by one until it holds color_count - 1, where
    // it stays. In map colouring map 0 plots colour 1.
    const int16_t color = int16_t((coloring != 0 ? k % color_count : dib_get_pixel(column, row)) + 1);
    if (color < color_count)
        plot_hook(column, row, color);
}

// The maps' values times fixed_one in a global block, or null after the
// message.
int32_t* fixed_maps(int per_map)
{
    // Four bytes for each value. The caller owns the block and must give it to free_global_block.
    auto* block = static_cast<int32_t*>(alloc_global_block(int32_t(4 * per_map) * ifs_map_count));
    if (block == nullptr) {
        show_engine_message(0, "Insufficient memory for IFS");
        return nullptr;
    }
    // The definition is one flat array with per_map values for each map, 7 in 2D and 13 in 3D, the
    // last of them being the map's probability.
    for (int i = 0; i < per_map * ifs_map_count; ++i)
        block[i] = trunc_to_s32(double(ifs_definition[i]) * fixed_one);
    return block;
}

// 0 colours by density, any other whole part by the number of the map.
int16_t coloring_method() { return int16_t(trunc_to_s32(param_values[0])); }

// The 3D map choice: the running sum stops before a map of probability 0.
template <class Sum, class P>
int16_t choose_3d(Sum r, P p)
{
    // With probabilities 0.5, 0.3 and 0.2 and r = 0.6, the sum 0.5 is too small, map 1 brings it
    // to 0.8 and k = 1 is taken. The loop never looks at ifs_map_count, so the definition needs a
    // probability of 0 after its last map.
    int16_t k = 0;
    Sum sum = p(0);
    while (sum < r && ifs_definition[(k + 1) * 13 + 12] != 0.0f) {
        ++k;
        sum = Sum(sum + p(k));
    }
    return k;
}

// Plots the point for one or both eyes. True tells the caller to stop: with far_ends set, a column
// of -2 ends the drawing, while other negative columns are just not plotted.
template <class Record>
bool plot_eyes(Record& r, int16_t k, int16_t coloring, bool far_ends)
{
    if (r.column >= 0) {
        // Set before the plot, so that whatever plot_hook calls already finds the right eye.
        if (two_eyes)
            current_eye = 1;
        plot_hit(r.column, r.row, k, coloring);
    } else if (r.column == -2 && far_ends) {
        return true;
    }
    if (two_eyes) {
        if (r.column_right >= 0) {
            current_eye = 2;
            plot_hit(r.column_right, r.row_right, k, coloring);
        } else if (r.column_right == -2 && far_ends) {
            return true;
        }
    }
    return false;
}

}  // namespace

int16_t ifs_2d_draw()
{
    ScreenAffine affine;
    if (screen_affine_setup(affine) != 0)
        return 0;   // collinear corners: nothing can be mapped
    const ScaledAffine s = scale_affine(affine, double(fixed_one));
    // A fixed seed makes the same definition and parameters draw the same sequence of points each
    // time.
    srand(1);
    const int16_t coloring = coloring_method();
    int32_t* maps = fixed_maps(7);
    // -2 sets a lack of memory apart from a key press (-1); ifs_draw_body turns it into a failed
    // image.
    if (maps == nullptr)
        return -2;
    // Brings a rand() of 0 to 32767 to the scale of the probabilities in maps, 0 to about
    // fixed_one.
    const int32_t unit = fixed_one / 32767;
    std::FILE* raw = open_orbits_raw();
    int32_t x = 0, y = 0;
    const int32_t limit = orbit_point_limit_from_maxiter();
    pixel_iterations = 0;
    int16_t result = 0;
    const int16_t last = int16_t(ifs_map_count - 1);
    // The count is compared before it is raised, so limit + 1 points are computed: a limit of 2
    // lets 0, 1 and 2 through.
    while (pixel_iterations++ <= limit) {
        if (poll_events() != 0) {
            result = -1;
            break;
        }
        const int32_t r = rand() * unit;
        int16_t k = 0;
        int32_t sum = maps[6];
        // Rounded probabilities may add up to slightly less than r. The bound on k then settles on
        // the last map instead of reading past the block.
        while (sum < r && k < last) {
            ++k;
            sum = wrap_add(sum, maps[k * 7 + 6]);
        }
        const int32_t* m = maps + k * 7;
        // Both new coordinates come from the old pair, so x and y are replaced only after both are
        // computed.
        const int32_t nx = wrap_add(wrap_add(fixed_multiply(m[0], x, fixed_shift), fixed_multiply(m[1], y, fixed_shift)), m[4]);
        const int32_t ny = wrap_add(wrap_add(fixed_multiply(m[2], x, fixed_shift), fixed_multiply(m[3], y, fixed_shift)), m[5]);
        x = nx;
        y = ny;
        if (raw != nullptr)
            write_orbits_raw(raw, double(x) / fixed_one, double(y) / fixed_one, 0);
        const int16_t column = fixed_orbit_column(s, x, y, fixed_shift);
        const int16_t row = fixed_orbit_row(s, x, y, fixed_shift);
        if (column >= 0 && column < xdots && row >= 0 && row < ydots)
            plot_hit(column, row, k, coloring);
        else if (far_outside(column, row))
            break;
    }
    // Every way out of the loop passes here, so the raw file and the block are released after a
    // key press too.
    close_orbits_raw(raw);
    free_global_block(maps);
    return result;
}

int16_t ifs_3d_draw_float()
{
    Projection3D r;
    if (screen_affine_setup(r.affine) != 0)
        return 0;
    srand(1);
    const int16_t coloring = coloring_method();
    std::FILE* raw = open_orbits_raw();
    const int32_t limit = orbit_point_limit_from_maxiter();
    pixel_iterations = 0;
    int16_t result = 0;
    while (pixel_iterations++ <= limit) {
        if (poll_events() != 0) {
            result = -1;
            break;
        }
        // The probabilities are used as read, so the random number is scaled to 0 to 1 instead of
        // to fixed_one.
        const double rv = rand() * (1.0 / 32767);
        const int16_t k = choose_3d(rv, [](int16_t i) { return double(ifs_definition[i * 13 + 12]); });
        const float* m = ifs_definition + k * 13;
        // Copies of the old point, since r.point is overwritten one coordinate at a time.
        const double x = r.point[0], y = r.point[1], z = r.point[2];
        r.point[0] = m[0] * x + m[1] * y + m[2] * z + m[9];
        r.point[1] = m[3] * x + m[4] * y + m[5] * z + m[10];
        r.point[2] = m[6] * x + m[7] * y + m[8] * z + m[11];
        if (raw != nullptr)
            write_orbits_raw(raw, r.point[0], r.point[1], r.point[2]);
        // Zero means there is nothing to plot for this point. The orbit still moves on, as r.point
        // already holds the new position.
        if (project_point_3d_float(r) == 0)
            continue;
        if (plot_eyes(r, k, coloring, true))
            break;
    }
    close_orbits_raw(raw);
    return result;
}

int16_t ifs_3d_draw_fixed()
{
    Projection3DFixed r;
    {
        ScreenAffine a;
        if (screen_affine_setup(a) != 0)
            return 0;
        r.affine = scale_affine(a, double(fixed_one));
    }
    srand(1);
    const int16_t coloring = coloring_method();
    int32_t* maps = fixed_maps(13);
    if (maps == nullptr)
        return -2;
    const int32_t unit = fixed_one / 32767;
    std::FILE* raw = open_orbits_raw();
    const int32_t limit = orbit_point_limit_from_maxiter();
    pixel_iterations = 0;
    int16_t result = 0;
    auto fm = [](int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); };
    while (pixel_iterations++ <= limit) {
        if (poll_events() != 0) {
            result = -1;
            break;
        }
        const int32_t rv = rand() * unit;
        // The sum runs over the fixed-point probabilities, but the stop at probability 0 is read
        // from ifs_definition, so both must describe the same maps.
        const int16_t k = choose_3d(rv, [maps](int16_t i) { return maps[i * 13 + 12]; });
        const int32_t* m = maps + k * 13;
        const int32_t x = r.point[0], y = r.point[1], z = r.point[2];
        r.point[0] = wrap_add(wrap_add(wrap_add(fm(m[0], x), fm(m[1], y)), fm(m[2], z)), m[9]);
        r.point[1] = wrap_add(wrap_add(wrap_add(fm(m[3], x), fm(m[4], y)), fm(m[5], z)), m[10]);
        r.point[2] = wrap_add(wrap_add(wrap_add(fm(m[6], x), fm(m[7], y)), fm(m[8], z)), m[11]);
        if (raw != nullptr)
            write_orbits_raw(raw, double(r.point[0]) / fixed_one, double(r.point[1]) / fixed_one,
                             double(r.point[2]) / fixed_one);
        if (project_point_3d_fixed(r) == 0)
            continue;
        // With far_ends false the result is always false, so a far point does not end this drawing
        // as it does in the float one.
        plot_eyes(r, k, coloring, false);
    }
    close_orbits_raw(raw);
    free_global_block(maps);
    return result;
}

namespace {

int16_t ifs_draw_body();
// Nonzero while ifs_draw_body runs.
int16_t ifs_drawing = 0;

}  // namespace

// Between the two passes of the photo and pair stereo modes the stereo
// driver runs the row's set-up again, which for these rows draws: that call
// finds the drawing under way and returns at once.
int16_t ifs_draw()
{
    if (ifs_drawing != 0)
        return 0;
    ifs_drawing = 1;
    // The result is held so that the flag is cleared before returning, whatever the outcome; a
    // flag left set would turn every later call into a no-op.
    const int16_t r = ifs_draw_body();
    ifs_drawing = 0;
    return r;
}

namespace {

int16_t ifs_draw_body()
{
    // A definition already in memory is used again; the file is read only when there is none.
    if (ifs_definition == nullptr && read_ifs_definition() < 0) {
        calc_status = -1;   // no image can be drawn
        return -1;
    }
    int16_t r;
    if (ifs_is_3d == 0)
        r = ifs_2d_draw();
    else
        r = draw_3d_in_stereo_passes(float_math != 0 ? ifs_3d_draw_float : ifs_3d_draw_fixed);
    if (r == -2) {
        // No memory for the maps: nothing was drawn.
        calc_status = -1;
        return -1;
    }
    // Only a finished drawing gets status 4; after a key press (-1) calc_status is left as it was.
    if (r == 0)
        calc_status = 4;
    return r;
}

}  // namespace
