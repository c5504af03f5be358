/*
 * Draws a view of a four-dimensional set by following a ray from an eye through each pixel and
 * testing depth slices until one slice's orbit stays bounded. julibrot_setup must run first: it
 * turns the view and viewer settings into per-image values, in double and, for an integer type, in
 * fixed point too. A draw routine then picks the orbit step and passes screen positions in inches
 * to a depth walk, which derives the ray, runs the orbits and plots the depth found. Walks, pixel
 * starts and orbit steps share globals, so one ray is worked at a time.
 */
#include "special/julibrot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/keyword_rows_orbit.h"
#include "formulas/attractors.h"
#include "formulas/fixed_point.h"
#include "formulas/type_defaults.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

JulibrotFloatView julibrot_float_view;
JulibrotFixedView julibrot_fixed_view;
DoubleComplex julibrot_constant_float;
FixedComplex julibrot_constant_fixed;

namespace {

// The eye and screen position of the walk in progress, and the start and
// step its pixel start makes.
struct FloatWalk {
    double eye_x = 0, eye_y = 0, px = 0, py = 0;
    DoubleComplex start{}, step{};
} walk_float;

struct FixedWalk {
    int32_t eye_x = 0, eye_y = 0, px = 0, py = 0;
    FixedComplex start{}, step{};
} walk_fixed;

// Cleared by draw_rows before each pair of rows and set by plot_found; still 0 after the pair
// means that no ray in it met a bounded slice.
int16_t row_pair_found = 0;

const FractalTypeEntry& orbit_row() { return fractalspecific[julibrot_orbit_type]; }

bool orbit_named(const char* name)
{
    // The index is tested before the table is read and the name before strcmp, so a type out of
    // range simply matches nothing.
    return julibrot_orbit_type >= 0 && julibrot_orbit_type < num_fractal_types && orbit_row().name != nullptr &&
           std::strcmp(orbit_row().name, name) == 0;
}

int32_t fixed16(double v) { return trunc_to_s32(v * 65536.0); }

// A 16.16 value moved to fixed_shift fraction bits.
int32_t to_shift(int32_t v)
{
    // With 29 fraction bits k is 13 and 1.0 goes from 65536 to 2^29. The left shift is done
    // unsigned so that an overflow wraps; with fewer than 16 bits the value shifts right and loses
    // its low bits.
    const int k = fixed_shift - 16;
    return k >= 0 ? int32_t(uint32_t(v) << k) : (v >> -k);
}

int16_t refuse_image(const char* text)
{
    if (text != nullptr)
        show_engine_message(0, text);
    calc_status = -1;
    return 0;
}

// Mode 0 and 1 the left eye, 2 the right, 3 alternating in a checkerboard:
// the left eye on odd row + column.
bool right_eye_pixel()
{
    if (julibrot_3d_mode == 3)
        return ((pixel_row + pixel_col) & 1) == 0;
    return julibrot_3d_mode == 2;
}

void plot_found(int32_t k)
{
    const int32_t zdots = julibrot_view.zdots;
    int16_t value;
    if (julibrot_3d_mode == 3) {
        // The two eyes get separate colour ranges: with 128 slices and k = 64, d is 64, so a left
        // pixel plots 63 and a right one 191. Left values lie in 0..127, and the clamp on d keeps
        // right values in 128..254.
        int32_t d = 128 * k / zdots;
        if (!right_eye_pixel()) {
            pixel_color = int16_t(d);
            value = int16_t(127 - d);
        } else {
            d = d < 1 ? 1 : d > 127 ? 127 : d;
            pixel_color = int16_t(d);
            value = int16_t(255 - d);
        }
    } else {
        // As k is below zdots this is 0..253, so the plotted value is 1..254 and a hit in these
        // modes never plots colour 0.
        pixel_color = int16_t(254 * k / zdots);
        value = int16_t(pixel_color + 1);
    }
    plot_hook(pixel_col, pixel_row, value);
    row_pair_found = 1;
}

// The orbit's iterations: true when it stayed bounded for maxiter.
bool bounded(OrbitStepFn step)
{
    int32_t count = 0;
    // The step works on the globals the depth walk has just set; a non-zero result ends the orbit
    // and leaves count short of maxiter.
    while (count < maxiter) {
        if (step(nullptr, nullptr, nullptr) != 0)
            break;
        ++count;
    }
    return count == maxiter;
}

} // namespace

int16_t julibrot_setup()
{
    if (color_count < 255)
        return refuse_image("Sorry, but Julibrots require a 256-color video mode");
    const JulibrotView& v = julibrot_view;
    // zdots divides the ranges below and the ray step in the pixel starts, so zero has to be
    // refused before either.
    if (v.zdots < 1)
        return refuse_image("Julibrot needs at least one depth slice");
    const double x_max = julibrot_ranges[0], x_min = julibrot_ranges[1];
    const double y_max = julibrot_ranges[2], y_min = julibrot_ranges[3];

    JulibrotFloatView& f = julibrot_float_view;
    f.centre_x = (view_xmin + view_xmax) / 2;
    f.centre_y = (view_ymin + view_ymax) / 2;
    f.p_start_x = x_min;
    f.p_start_y = y_min;
    f.p_step_x = (x_max - x_min) / v.zdots;
    f.p_step_y = (y_max - y_min) / v.zdots;
    // Negative when xmin is below xmax. The pixel start multiplies it by a term holding -px, so
    // the two signs cancel and x grows to the right.
    f.x_per_inch = (view_xmin - view_xmax) / v.width;
    f.y_per_inch = (view_ymax - view_ymin) / v.height;
    f.inch_per_col = double(v.width) / xdots;
    f.inch_per_row = double(v.height) / ydots;
    // The depth at which a ray's first slice lies: an origin of 8 and a depth of 8 give z0 = 4,
    // with slices from 4 to just short of 12.
    f.z0 = double(v.origin) - double(v.depth) / 2;
    f.depth = v.depth;
    f.width = v.width;
    f.dist = v.dist;
    f.right_eye_x = julibrot_3d_mode != 0 ? double(v.eyes) / 2 : 0;
    f.left_eye_x = -f.right_eye_x;
    current_param_float = &julibrot_constant_float;

    if (current_type_entry->isinteger > 0) {
        if (orbit_row().isinteger == 0)
            show_engine_message(0, "Julibrot orbit type isinteger mismatch");
        // Above 1, isinteger doubles as the number of fraction bits. It has to be taken before F,
        // which scales the plane values below.
        if (orbit_row().isinteger > 1)
            fixed_shift = orbit_row().isinteger;
        const double F = double(int32_t(uint32_t(1) << fixed_shift));
        JulibrotFixedView& x = julibrot_fixed_view;
        // Summed in 64 bits: at 29 fraction bits, corners of 3 and 2.5 each fit an int32_t, but
        // their sum, 5.5 * 2^29, does not.
        x.centre_x = int32_t((int64_t(trunc_to_s32(F * view_xmax)) + trunc_to_s32(F * view_xmin)) / 2);
        x.centre_y = int32_t((int64_t(trunc_to_s32(F * view_ymin)) + trunc_to_s32(F * view_ymax)) / 2);
        x.p_start_x = trunc_to_s32(F * x_min);
        x.p_start_y = trunc_to_s32(F * y_min);
        x.p_step_x = wrap_sub(trunc_to_s32(F * x_max), trunc_to_s32(F * x_min)) / v.zdots;
        x.p_step_y = wrap_sub(trunc_to_s32(F * y_max), trunc_to_s32(F * y_min)) / v.zdots;
        x.depth = fixed16(v.depth);
        x.width = fixed16(v.width);
        x.dist = fixed16(v.dist);
        const int32_t eyes = fixed16(v.eyes);
        x.x_per_inch = trunc_to_s32((view_xmin - view_xmax) * F / v.width);
        x.y_per_inch = trunc_to_s32((view_ymax - view_ymin) * F / v.height);
        x.inch_per_col = trunc_to_s32(double(v.width) / xdots * 65536.0);
        x.inch_per_row = trunc_to_s32(double(v.height) / ydots * 65536.0);
        x.z0 = wrap_sub(fixed16(v.origin), x.depth / 2);
        x.right_eye_x = julibrot_3d_mode != 0 ? eyes / 2 : 0;
        x.left_eye_x = -x.right_eye_x;
        current_param_fixed = &julibrot_constant_fixed;
    }

    char map_name[file_name_size];
    if (julibrot_3d_mode == 3) {
        // Clearing the flag keeps the early return below from being taken, so this mode loads its
        // map even when a saved palette was waiting; the other modes keep that palette.
        saved_palette_pending = 0;
        std::snprintf(map_name, sizeof map_name, "glasses1.map");
    } else {
        std::snprintf(map_name, sizeof map_name, "altern.map");
    }
    if (saved_palette_pending == 1)
        return 1;
    if (load_color_map_file(map_name) != 0)
        return refuse_image(nullptr);
    apply_palette(0, 1);
    return 1;
}

// ---- Pixel starts ----

int16_t julibrot_pixel_init_float()
{
    const JulibrotFloatView& f = julibrot_float_view;
    const double zdots = julibrot_view.zdots;
    // By similar triangles the ray has shifted by dx * z / dist at depth z. start takes z = z0 and
    // step one slice's share of the depth, both from the eye and position the walk stored
    // beforehand. With eye_x = 0, px = 2, z0 = 4 and dist = 8 the bracket is -2 * 4 / 8 - 2 = -3
    // inches.
    const double dx = walk_float.eye_x - walk_float.px, dy = walk_float.eye_y - walk_float.py;
    walk_float.start.x = (dx * f.z0 / f.dist - walk_float.px) * f.x_per_inch + f.centre_x;
    walk_float.step.x = (f.depth / f.dist) * dx / zdots * f.x_per_inch;
    walk_float.start.y = (dy * f.z0 / f.dist - walk_float.py) * f.y_per_inch + f.centre_y;
    walk_float.step.y = (f.depth / f.dist) * dy / zdots * f.y_per_inch;
    return 1;
}

// Works the same ray in two formats: inches and their quotients are 16.16, the per-inch scales
// have fixed_shift bits. to_shift brings the inches to the scale's format before the
// multiplication; zdots is a plain integer and divides directly.
int16_t julibrot_pixel_init_fixed()
{
    const JulibrotFixedView& x = julibrot_fixed_view;
    const int32_t zdots = julibrot_view.zdots;
    const int32_t dx = wrap_sub(walk_fixed.eye_x, walk_fixed.px), dy = wrap_sub(walk_fixed.eye_y, walk_fixed.py);
    const int32_t slope = fixed_divide(x.depth, x.dist, 16);
    auto start = [&](int32_t d, int32_t p, int32_t per_inch, int32_t centre) {
        const int32_t t = wrap_sub(fixed_divide(fixed_multiply(d, x.z0, 16), x.dist, 16), p);
        return wrap_add(fixed_multiply(to_shift(t), per_inch, fixed_shift), centre);
    };
    auto step = [&](int32_t d, int32_t per_inch) {
        return fixed_multiply(to_shift(fixed_multiply(slope, d, 16)), per_inch, fixed_shift) / zdots;
    };
    walk_fixed.start = {start(dx, walk_fixed.px, x.x_per_inch, x.centre_x),
                        start(dy, walk_fixed.py, x.y_per_inch, x.centre_y)};
    walk_fixed.step = {step(dx, x.x_per_inch), step(dy, x.y_per_inch)};
    return 1;
}

// ---- Depth walks ----

int16_t julibrot_depth_walk_float(double px, double py)
{
    const JulibrotFloatView& f = julibrot_float_view;
    DoubleComplex p{f.p_start_x, f.p_start_y};
    walk_float.eye_x = right_eye_pixel() ? f.right_eye_x : f.left_eye_x;
    walk_float.eye_y = 0;
    walk_float.px = px;
    walk_float.py = py;
    julibrot_pixel_init_float();
    const bool four_components = (orbit_named("quat") || orbit_named("hypercomplex")) && release > 2002;
    const OrbitStepFn step = orbit_row().orbit_step;
    for (int32_t k = 0; k < julibrot_view.zdots; ++k) {
        // A four-component orbit takes the ray position and p together as its constant and starts
        // from zero; any other starts at the ray position with p as its constant.
        if (four_components) {
            z_old_float = {0, 0};
            julibrot_constant_float = {0, 0};
            quat_c1 = walk_float.start.x;
            quat_c2 = walk_float.start.y;
            quat_c3 = p.x;
            quat_c4 = p.y;
        } else {
            z_old_float = walk_float.start;
            julibrot_constant_float = p;
            quat_c1 = param_values[0];
            quat_c2 = param_values[1];
            quat_c3 = param_values[2];
            quat_c4 = param_values[3];
        }
        if (poll_events() != 0)
            return -1;
        // Taken from this slice's z before the first step, since the globals still hold what the
        // previous slice's orbit left in them.
        square_re = z_old_float.x * z_old_float.x;
        square_im = z_old_float.y * z_old_float.y;
        // The first bounded slice hides those behind it, so the walk ends there. A ray that meets
        // none plots nothing and still returns 0.
        if (bounded(step)) {
            plot_found(k);
            return 0;
        }
        p.x += f.p_step_x;
        p.y += f.p_step_y;
        walk_float.start.x += walk_float.step.x;
        walk_float.start.y += walk_float.step.y;
    }
    return 0;
}

int16_t julibrot_depth_walk_fixed(int32_t px, int32_t py)
{
    const JulibrotFixedView& x = julibrot_fixed_view;
    FixedComplex p{x.p_start_x, x.p_start_y};
    walk_fixed.eye_x = right_eye_pixel() ? x.right_eye_x : x.left_eye_x;
    walk_fixed.eye_y = 0;
    walk_fixed.px = px;
    walk_fixed.py = py;
    julibrot_pixel_init_fixed();
    const OrbitStepFn step = orbit_row().orbit_step;
    for (int32_t k = 0; k < julibrot_view.zdots; ++k) {
        z_old_fixed = walk_fixed.start;
        julibrot_constant_fixed = p;
        if (poll_events() != 0)
            return -1;
        square_re_fixed = fixed_multiply(z_old_fixed.x, z_old_fixed.x, fixed_shift);
        square_im_fixed = fixed_multiply(z_old_fixed.y, z_old_fixed.y, fixed_shift);
        if (bounded(step)) {
            plot_found(k);
            return 0;
        }
        // p and the ray position advance together, so slice k always pairs the k-th value of both;
        // the sums wrap on overflow.
        p = {wrap_add(p.x, x.p_step_x), wrap_add(p.y, x.p_step_y)};
        walk_fixed.start = {wrap_add(walk_fixed.start.x, walk_fixed.step.x),
                            wrap_add(walk_fixed.start.y, walk_fixed.step.y)};
    }
    return 0;
}

// ---- Drawing ----
namespace {

// The power step of the julzpower orbit: the integer power when the
// exponent is a whole number, else the complex power.
void choose_power_step(const char* name, OrbitStepFn integer_step, OrbitStepFn complex_step, bool raise)
{
    if (!orbit_named(name))
        return;
    if (raise && int_power < 1)
        int_power = 1;
    // An exponent of 3 with param_values[3] = 0 takes the integer step; 2.5 truncates to 2,
    // differs and takes the complex one. With raise, an exponent of 0 becomes power 1, differs and
    // is complex too. The choice is written into the shared type table and outlasts the drawing.
    const bool integer = param_values[3] == 0 && debugflag != 6000 && int_power == param_values[2];
    fractalspecific[julibrot_orbit_type].orbit_step = integer ? integer_step : complex_step;
}

// Rows in pairs from the middle out (an odd middle row first, alone); the
// image ends early at a pair beyond the middle with nothing bounded.
template <class Position, class Walk>
int16_t draw_rows(Position left, Position inch_per_col, Position inch_per_row, Walk walk)
{
    Position py = 0;
    if (ydots & 1) {
        Position px = left;
        for (int16_t i = 0; i < xdots; ++i, px += inch_per_col) {
            pixel_col = i;
            pixel_row = int16_t(ydots / 2);
            if (walk(px, py) < 0)
                return -1;
        }
        py -= inch_per_row;
    }
    // With 5 rows, row 2 was drawn alone and the pairs are 1 and 3, then 0 and 4. With 4 rows the
    // first pair, 1 and 2, is drawn at py = 0, which is why the early end below tests py.
    for (int n = ydots / 2 - 1; n >= 0; --n) {
        row_pair_found = 0;
        Position px = left;
        for (int16_t i = 0; i < xdots; ++i, px += inch_per_col) {
            pixel_col = i;
            pixel_row = int16_t(n);
            if (walk(px, py) < 0)
                return -1;
            // The partner pixel is the first one turned half a turn about the centre, hence both
            // signs flip. Column and row must be set before each walk, which reads them to choose
            // the eye and to plot.
            pixel_col = int16_t(xdots - 1 - i);
            pixel_row = int16_t(ydots - 1 - n);
            if (walk(-px, -py) < 0)
                return -1;
        }
        if (row_pair_found == 0 && py != 0)
            break;
        py -= inch_per_row;
    }
    calc_status = 4;
    return 0;
}

} // namespace

int16_t julibrot_draw_fixed()
{
    // Must precede choose_power_step, which compares int_power with the untruncated exponent.
    int_power = int16_t(trunc_to_s32(param_values[2]));
    choose_power_step("julzpower", zpower_step_fixed, zpower_complex_step_fixed, true);
    const JulibrotFixedView& x = julibrot_fixed_view;
    return draw_rows<int32_t>(-(x.width >> 1), x.inch_per_col, x.inch_per_row, julibrot_depth_walk_fixed);
}

int16_t julibrot_draw_float()
{
    int_power = int16_t(trunc_to_s32(param_values[2]));
    choose_power_step("*julzpower", zpower_step_float, zpower_complex_step_float, false);
    find_attractors(param_values[0], param_values[1]);
    const JulibrotFloatView& f = julibrot_float_view;
    return draw_rows<double>(-f.width / 2, f.inch_per_col, f.inch_per_row, julibrot_depth_walk_float);
}
