// Frothy basins: each pixel is coloured by which of three lines its orbit
// under x' = x^2 - y^2 - a y - x, y' = 2 x y + y - a x (once or twice per
// step) settles on, and by how fast.  A per-pixel routine of the drawing
// methods, in double and in fixed point with 28 fraction bits.
#include "special/frothy_basin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/watch.h"
#include "formulas/fixed_point.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_routines.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

// Allocated by the first set-up, refilled by later ones and deleted by frothybasin_free. The
// mapping helpers, and froth_color for a nonzero attractor, dereference it without a test, so a
// successful set-up has to come first.
FrothRecord* record = nullptr;

// Places in FrothRecord::values, FrothRecord::fixed and OLD_VALUES, which must all keep this
// order. The set-up loops also rely on each group of four being consecutive.
enum Index { A, HALFA, TOP1, TOP2, TOP3, TOP4, LEFT1, LEFT2, LEFT3, LEFT4, RIGHT1, RIGHT2, RIGHT3, RIGHT4 };

// For |a| above this the two pieces of each line count as one attractor, so the set-up halves six
// to three, or takes two instead of three.
constexpr double CRITICAL_A = 1.028713768218725;
constexpr double EPS = 1e-6;
constexpr double SQRT3 = 1.7320508075688772;
// EPS with 28 fraction bits: 1e-6 * 2^28 is 268.4, cut to 268.
constexpr int32_t EPS_FIXED = 268;
constexpr int32_t SQRT3_FIXED = 464943848;
constexpr int FRACTION_BITS = 28;

// Used up to release 1821 in place of computed values. TOP3 equals TOP4 here, and likewise LEFT3
// and LEFT4, RIGHT3 and RIGHT4, so the two pieces of each line meet without a gap.
constexpr double OLD_VALUES[14] = {
    1.02871376822,  0.51435688411,  -1.0436890127,  1.33928675524, -0.33928675522,
    -0.33928675522, 0.0763983781,   -1.11508950586, -0.27580275066, -0.27580275066,
    0.9672906346,   -0.22419724936, 0.61508950585,  0.61508950585,
};

int32_t fixed_limit = 0;   // escape_limit with 28 fraction bits

// The attractor of a point on one of the lines (0: none yet), the tests in
// the same order for both number forms.
template <typename T>
int16_t attractor_at(const T* v, T x, bool near_top, bool near_right, bool near_left)
{
    const FrothRecord& f = *record;
    const bool two = f.repeat == 0 && f.attractors == 2;
    const bool three = f.repeat == 1 && f.attractors == 3;
    // A line's range has an outer pair of ends (TOP1, TOP2) and an inner pair (TOP3, TOP4). A
    // point between the inner ends has not settled yet and gives 0, so the orbit goes on.
    if (near_top && v[TOP1] <= x && x <= v[TOP2]) {
        if (two || three || x <= v[TOP3])
            return 1;
        if (x >= v[TOP4])
            return f.repeat ? 2 : 1;
        return 0;
    }
    // The right and left ranges run from end 2 up to end 1, because the set-up gets them from the
    // top ones with a factor of -0.5, which reverses their order.
    if (near_right && v[RIGHT2] <= x && x <= v[RIGHT1]) {
        if (two)
            return 2;
        if (three)
            return 3;
        if (x >= v[RIGHT3])
            return f.repeat ? 4 : 2;
        if (x <= v[RIGHT4])
            return f.repeat ? 6 : 3;
        return 0;
    }
    if (near_left && v[LEFT2] <= x && x <= v[LEFT1]) {
        if (two || three)
            return 2;
        // Without repeat, the upper piece here shares number 3 with the lower piece of the right
        // line, and the lower piece shares 2 with the right line's upper piece. With repeat the
        // pieces have numbers of their own, which makes six.
        if (x >= v[LEFT3])
            return f.repeat ? 5 : 3;
        if (x <= v[LEFT4])
            return f.repeat ? 3 : 2;
        return 0;
    }
    return 0;
}

void map_float(double& x, double& y)
{
    const double a = record->values[A];
    const double x2 = x * x, y2 = y * y;
    // Kept apart from x until y is done, since the new y needs the old x.
    const double nx = x2 - y2 - a * y - x;
    y = 2 * x * y + y - a * x;
    x = nx;
}

int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, FRACTION_BITS); }

// One mapping in fixed point; the modulus of the new point (negative on
// overflow).
int32_t map_fixed(int32_t& x, int32_t& y)
{
    const int32_t a = record->fixed[A];
    const int32_t x2 = fm(x, x), y2 = fm(y, y), xy = fm(x, y);
    const int32_t nx = wrap_sub(wrap_sub(wrap_sub(x2, y2), fm(a, y)), x);
    y = wrap_sub(wrap_add(wrap_add(xy, xy), y), fm(a, x));
    x = nx;
    return wrap_add(fm(x, x), fm(y, y));
}

// With 28 fraction bits an int32_t ends just below 8, so a modulus of 8.5 wraps to a negative
// number. The sign therefore counts as an escape too.
bool escaped_fixed(int32_t modulus) { return modulus < 0 || modulus >= fixed_limit; }

void plot_orbit(double x, double y, int32_t fx, int32_t fy)
{
    // Only the pair of the number form in use is read; follow_orbit passes zeros for the other.
    if (integer_math)
        plot_orbit_point_fixed(fx, fy, -1);
    else
        plot_orbit_point_float(x, y, -1);
}

// The orbit from the pixel's point: the attractor reached (0 none) and the
// iterations counted.
int16_t follow_orbit(int32_t& iterations)
{
    iterations = 0;
    double x = 0, y = 0;
    int32_t fx = 0, fy = 0;
    // The inverted point is computed in double and then converted, so both number forms are filled
    // whichever loop follows.
    if (invert_mode) {
        DoubleComplex inverted{};
        invert_pixel_coordinate(&inverted);
        x = inverted.x;
        y = inverted.y;
        fx = double_times_fixed_one(x, FRACTION_BITS);
        fy = double_times_fixed_one(y, FRACTION_BITS);
    } else if (integer_math) {
        fx = pixel_coord_fns.real_fixed();
        fy = pixel_coord_fns.imag_fixed();
    } else {
        x = *pixel_coord_fns.real_float();
        y = *pixel_coord_fns.imag_float();
    }
    const FrothRecord& f = *record;
    if (integer_math) {
        const int32_t* v = f.fixed;
        int32_t modulus = wrap_add(fm(fx, fx), fm(fy, fy));
        for (;;) {
            // Tested before the first mapping, so a pixel that starts outside the limit returns 0
            // with no iterations counted.
            if (escaped_fixed(modulus) || iterations >= maxiter)
                return 0;
            modulus = map_fixed(fx, fy);
            if (f.repeat) {
                // Without this test the second mapping would work on a point that has already
                // overflowed. Leaving here does not count the half-finished step.
                if (modulus < 0 || modulus > fixed_limit)
                    return 0;
                modulus = map_fixed(fx, fy);
            }
            // Counts steps, not mappings: with repeat, two mappings add one.
            ++iterations;
            if (show_orbit) {
                if (poll_events() != 0)
                    return 0;
                plot_orbit(0, 0, fx, fy);
            }
            // The three lines are y = a/2, y = sqrt(3) x - a and y = -sqrt(3) x - a. Nearness is
            // measured along y, not at right angles to the line.
            const bool near_top = wrap_abs(wrap_sub(v[HALFA], fy)) < EPS_FIXED;
            const bool near_right = wrap_abs(wrap_sub(wrap_sub(fm(SQRT3_FIXED, fx), v[A]), fy)) < EPS_FIXED;
            const bool near_left = wrap_abs(wrap_add(wrap_add(fm(SQRT3_FIXED, fx), v[A]), fy)) < EPS_FIXED;
            if (const int16_t n = attractor_at<int32_t>(v, fx, near_top, near_right, near_left))
                return n;
        }
    }
    const double* v = f.values;
    for (;;) {
        if (x * x + y * y >= escape_limit || iterations >= maxiter)
            return 0;
        map_float(x, y);
        if (f.repeat)
            map_float(x, y);
        ++iterations;
        if (show_orbit) {
            if (poll_events() != 0)
                return 0;
            plot_orbit(x, y, 0, 0);
        }
        // The same three lines as in the fixed-point loop; both loops must test them alike to give
        // matching attractors.
        const bool near_top = std::fabs(v[HALFA] - y) < EPS;
        const bool near_right = std::fabs(SQRT3 * x - v[A] - y) < EPS;
        const bool near_left = std::fabs(SQRT3 * x + v[A] + y) < EPS;
        if (const int16_t n = attractor_at<double>(v, x, near_top, near_right, near_left))
            return n;
    }
}

void load_froth_map()
{
    // Below 16 colours froth_color returns the bare attractor number, so there are no shades for a
    // map to serve.
    if (colours_named != 0 || saved_palette_pending != 0 || color_count < 16)
        return;
    // Two and three attractors share the "3" maps, just as the set-up divides the colours by at
    // least 3.
    const bool six = record->attractors == 6;
    // The reader may put a name from the map's first line into its buffer.
    char name[file_name_size];
    if (color_count >= 256)
        std::strcpy(name, six ? "froth6.map" : "froth3.map");
    else
        std::strcpy(name, six ? "froth616.map" : "froth316.map");
    if (load_color_map_file(name) == 0)
        apply_palette(0, 1);
}

}  // namespace

const FrothRecord* froth_record() { return record; }

void frothybasin_free()
{
    delete record;
    record = nullptr;
}

int16_t froth_color(int16_t attractor, int32_t iterations)
{
    if (attractor == 0)
        return 0;
    const FrothRecord& f = *record;
    // The count is kept from going negative and the limit is at least 1, so the divisions below
    // cannot divide by zero.
    const int64_t count = std::max<int64_t>(iterations, 0);
    const int64_t limit = std::max<int64_t>(maxiter, 1);
    if (color_count >= 256) {
        // With 256 colours and three attractors shades is 85. Ten iterations on attractor 2 give
        // 10 + 85 = 95; with altcolor and maxiter 150 they give 85 * 10 / 150 = 5, so 90.
        int64_t v = f.altcolor ? int64_t(f.shades) * count / limit : std::min<int64_t>(count, f.shades);
        // A shade of 0 would fall on the last colour of the attractor before, or on colour 0 for
        // attractor 1.
        if (v == 0)
            v = 1;
        return int16_t(v + int64_t(attractor - 1) * f.shades);
    }
    if (color_count >= 16) {
        // The share of maxiter in 65536ths. Ten of 150 iterations give 4369: shade 1 of 2 with six
        // attractors, shade 2 of 5 otherwise. The highest colours are 2 + 2 * 5 = 12 and 5 + 5 * 2
        // = 15, so 16 colours are enough.
        const int64_t share = count * 65536 / limit;
        if (f.attractors == 6)
            return int16_t((share <= 10485 ? 1 : 2) + 2 * (attractor - 1));
        const int v = share <= 2621 ? 1 : share <= 10485 ? 2 : share <= 23592 ? 3 : share <= 41942 ? 4 : 5;
        return int16_t(v + 5 * (attractor - 1));
    }
    return attractor;
}

void frothybasin_parameters_drawn(double p[3])
{
    // The first two parameters stay as entered here; the set-up truncates them itself and accepts
    // 2 or 6 as repeat.
    if (release <= 1821) {
        p[2] = 0;
        return;
    }
    if (p[0] != 2)
        p[0] = 1;
    if (p[1] != 0)
        p[1] = 1;
}

int16_t frothybasin_setup()
{
    // A record from an earlier set-up is reused, and every field that the chosen path needs is
    // written again below.
    if (record == nullptr) {
        record = new (std::nothrow) FrothRecord;
        if (record == nullptr) {
            show_engine_message(0, "Sorry, not enough memory to run the frothybasin fractal type");
            return 0;
        }
    }
    FrothRecord& f = *record;
    double* v = f.values;
    // Has to run before the parameters are read, as it corrects them in param_values itself.
    frothybasin_parameters_drawn(param_values);
    if (release <= 1821) {
        const int32_t p1 = trunc_to_s32(std::trunc(param_values[0]));
        f.repeat = (p1 == 2 || p1 == 6) ? 1 : 0;
        f.altcolor = int16_t(trunc_to_s32(std::trunc(param_values[1])));
        f.attractors = f.repeat ? 6 : 3;
        std::copy(OLD_VALUES, OLD_VALUES + 14, v);
    } else {
        f.repeat = param_values[0] == 2 ? 1 : 0;
        f.altcolor = int16_t(param_values[1]);
        const double a = param_values[2];
        v[A] = a;
        if (std::fabs(a) > CRITICAL_A)
            f.attractors = f.repeat ? 3 : 2;
        else
            f.attractors = f.repeat ? 6 : 3;
        v[HALFA] = a / 2;
        // On the line y = a/2 the map keeps y and turns x into x^2 - x - 0.75 a^2. Its lowest
        // value, at x = 1/2, is TOP1, and each further end is the image of the one before. For a =
        // 1 they are -1, 1.25, -0.4375 and about -0.121.
        v[TOP1] = -0.75 * a * a - 0.25;
        for (int n = TOP1; n < TOP4; ++n)
            v[n + 1] = v[n] * (v[n] - 1) - 0.75 * a * a;
        // The other two lines are the top one turned by 120 degrees either way, and q is the part
        // of the turned x that comes from y = a/2. For a = 1, LEFT1 is 0.5 - 0.433 = 0.067.
        const double q = v[HALFA] * 0.8660254037844386;
        for (int n = 0; n < 4; ++n) {
            v[LEFT1 + n] = -0.5 * v[TOP1 + n] - q;
            v[RIGHT1 + n] = -0.5 * v[TOP1 + n] + q;
        }
    }
    f.shades = int16_t((color_count - 1) / std::max<int16_t>(f.attractors, 3));
    // Raised before fixed_limit is derived, so both number forms use the same bound.
    if (escape_limit < 7)
        escape_limit = 7;
    const double limit = escape_limit * double(1 << FRACTION_BITS);
    // A limit of 7 becomes 1879048192 and fits; from 8 on the product passes the int32_t range and
    // is held at its top.
    fixed_limit = limit >= 2147483647.0 ? 2147483647 : int32_t(limit);
    load_froth_map();
    // With 256 colours and three attractors this is 2 * 85 + 1 = 171, the first shade of attractor
    // 3.
    orbit_xor_color = (f.attractors == 6 || color_count < 16) ? int16_t(color_count - 1) : int16_t(2 * f.shades + 1);
    // Filled only for integer math, so a change of integer_math needs a new set-up before the
    // fixed-point routines run.
    if (integer_math)
        for (int i = 0; i < 14; ++i)
            f.fixed[i] = trunc_to_s32(v[i] * double(1 << FRACTION_BITS));
    return 1;
}

int16_t frothybasin_draw()
{
    if (poll_engine_keys() != 0)
        return -1;
    if (record == nullptr)
        return 0;
    orbit_point_count = 0;
    escape_iterations = 0;
    // Marks the pixel being worked on; the plot at the end replaces the mark with the pixel's
    // colour.
    if (showdot > 0)
        plot_hook(pixel_col, pixel_row, int16_t(showdot % color_count));
    int32_t iterations = 0;
    const int16_t attractor = follow_orbit(iterations);
    if (show_orbit)
        erase_orbit();
    escape_iterations = iterations;
    // Iterations are charged against the countdown, so slow pixels bring the next key check
    // sooner. With 500 left, a pixel of 300 leaves 200 and another 300 brings a check.
    const int32_t countdown = int32_t(keyboard_check_countdown) - iterations;
    if (countdown <= 0) {
        // A key here leaves before the pixel is plotted, though its orbit is complete.
        if (poll_engine_keys() != 0)
            return -1;
        keyboard_check_countdown = keyboard_check_interval;
    } else {
        keyboard_check_countdown = int16_t(countdown);
    }
    const int16_t color = froth_color(attractor, iterations);
    plot_hook(pixel_col, pixel_row, color);
    return color;
}

int16_t frothybasin_pixel_init()
{
    if (integer_math) {
        z_old_fixed = FixedComplex{pixel_coord_fns.real_fixed(), pixel_coord_fns.imag_fixed()};
        // The squares are kept in step with the point here and in frothybasin_orbit.
        square_re_fixed = fm(z_old_fixed.x, z_old_fixed.x);
        square_im_fixed = fm(z_old_fixed.y, z_old_fixed.y);
    } else {
        z_old_float = DoubleComplex{*pixel_coord_fns.real_float(), *pixel_coord_fns.imag_float()};
        square_re = z_old_float.x * z_old_float.x;
        square_im = z_old_float.y * z_old_float.y;
    }
    return 0;
}

int16_t frothybasin_orbit(void*, void*, void*)
{
    if (record == nullptr)
        return 1;
    if (integer_math) {
        // The step works on the new point and copies it to the old one only if it has not escaped,
        // so after an escape z_old still holds the last point inside.
        z_new_fixed = z_old_fixed;
        int32_t modulus = map_fixed(z_new_fixed.x, z_new_fixed.y);
        if (record->repeat)
            modulus = map_fixed(z_new_fixed.x, z_new_fixed.y);
        square_re_fixed = fm(z_new_fixed.x, z_new_fixed.x);
        square_im_fixed = fm(z_new_fixed.y, z_new_fixed.y);
        if (escaped_fixed(modulus))
            return 1;
        z_old_fixed = z_new_fixed;
        return 0;
    }
    z_new_float = z_old_float;
    map_float(z_new_float.x, z_new_float.y);
    if (record->repeat)
        map_float(z_new_float.x, z_new_float.y);
    square_re = z_new_float.x * z_new_float.x;
    square_im = z_new_float.y * z_new_float.y;
    if (square_re + square_im >= escape_limit)
        return 1;
    z_old_float = z_new_float;
    return 0;
}
