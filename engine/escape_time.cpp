/*
 * Runs the orbit of one pixel until it escapes, settles into a cycle, nears an attractor or
 * reaches maxiter, then turns the outcome into a colour and plots it. The colour methods read the
 * globals that the orbit steps leave behind, z_new_fixed for integer images and z_new_float
 * otherwise, and pixel_iterations carries first the step count and then the colour number.
 * Potential, decomposition and the inside and outside settings each replace that number before
 * log_map_color and fold_color bring it to the palette. periodicity_start survives from one pixel
 * to the next, so the order in which pixels are drawn affects when cycle checks begin.
 */
#include "engine/escape_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/log_map.h"
#include "engine/potential_plane.h"
#include "engine/watch.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "formulas/attractors.h"
#include "formulas/bignum/bignum_fractals.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "state/run_state.h"
#include "services/later_routines.h"

// Step number past which the periodicity check runs. The end of a pixel sets it for the next: ten
// steps beyond an escape, or 0 after a pixel that reached maxiter.
int32_t periodicity_start = 0;
int16_t periodicity_save_interval = 4;
// Also the lower bound that escape_time_pixel puts on periodicity_start, so an inside neighbour's
// 0 becomes 9.
int32_t periodicity_initial_mask = 9;
// Scale of the atan colourings: the absolute angle divided by pi times this value, so 256 gives
// numbers from 0 to 256.
int16_t atan_outside_scale = 256;
// The limit that escape_limit is reset to per pixel under old_distest, needed because the loop
// raises escape_limit during a pixel.
double recorded_escape_limit = 4.0;
// Cycle length found by the last pixel whose orbit ran to its end, -1 when no cycle was caught.
int32_t last_cycle_length = -1;
// Multi-step runs that a type's pixel_start may offer. Both pointers are cleared just before that
// call, so an offer holds for one pixel only.
FixedOrbitRunFn pixel_fixed_run = nullptr;
FloatOrbitRunFn pixel_float_run = nullptr;

namespace {
constexpr double INV_PI = 0.3183098861837907;

// The decomposition angles' cosines, sines and tangents.
constexpr double COS45 = 0.70710678118654752440;
constexpr double SIN45 = COS45;
constexpr double COS22_5 = 0.92387953251128675613;
constexpr double SIN22_5 = 0.38268343236508977173;
constexpr double COS11_25 = 0.98078528040323044913;
constexpr double SIN11_25 = 0.19509032201612826785;
constexpr double COS5_625 = 0.99518472667219688624;
constexpr double SIN5_625 = 0.09801714032956060199;
constexpr double TAN22_5 = 0.41421356237309504880;
constexpr double TAN11_25 = 0.19891236737965800691;
constexpr double TAN5_625 = 0.09849140335716425307;
constexpr double TAN2_8125 = 0.04912684976946725134;
constexpr double TAN1_40625 = 0.02454862210892544814;

// Fixed-point copies of the decomposition constants. v[0] serves as both cosine and sine of 45
// degrees, v[1] to v[6] are cosine and sine pairs for the smaller angles, and v[7] to v[11] are
// the tangents.
struct FixedDecompTable {
    int32_t built_for = 0;
    int32_t v[12];
};
FixedDecompTable fixed_decomp;

const FixedDecompTable& fixed_decomp_table()
{
    // The table depends only on fixed_one, so it is rebuilt when that scale differs from the one
    // it was built for; the initial 0 forces the first build.
    if (fixed_decomp.built_for != fixed_one) {
        const double c[12] = {COS45, COS22_5, SIN22_5, COS11_25, SIN11_25, COS5_625, SIN5_625,
                              TAN22_5, TAN11_25, TAN5_625, TAN2_8125, TAN1_40625};
        for (int i = 0; i < 12; ++i)
            fixed_decomp.v[i] = trunc_to_s32(c[i] * double(fixed_one));
        fixed_decomp.built_for = fixed_one;
    }
    return fixed_decomp;
}

inline double to_double(int32_t v) { return double(v) / double(fixed_one); }

// The arbitrary-precision orbit value (new or old z) as doubles.
DoubleComplex big_point(bool new_value)
{
    // bf_math 1 selects the bignum numbers; other nonzero values use the bigfloat ones. The save,
    // clear and compare helpers below make the same choice, so a saved point is compared in the
    // format it was stored in.
    if (bf_math == 1)
        return *bignum_point_to_float(new_value ? bn_z_new : bn_z_old);
    return *bigfloat_point_to_float(new_value ? bf_z_new : bf_z_old);
}

// Saves the arbitrary-precision orbit value for the periodicity test.
void big_save_point()
{
    if (bf_math == 1) {
        bn_copy(bn_saved_z[0], bn_z_new[0]);
        bn_copy(bn_saved_z[1], bn_z_new[1]);
    } else {
        bf_copy(bf_saved_z[0], bf_z_new[0]);
        bf_copy(bf_saved_z[1], bf_z_new[1]);
    }
}

void big_clear_saved_point()
{
    if (bf_math == 1) {
        bn_clear(bn_saved_z[0]);
        bn_clear(bn_saved_z[1]);
    } else {
        bf_clear(bf_saved_z[0]);
        bf_clear(bf_saved_z[1]);
    }
}

// Both parts of the new value lie within the closeness of the saved one.
bool big_same_point()
{
    BignumStackMark stack;
    bool same = true;
    if (bf_math == 1) {
        const BigOffset d = alloc_stack(uint16_t(bnlength));
        for (int i = 0; i < 2 && same; ++i) {
            // A part matches only when its absolute difference is strictly below the closeness.
            // The loop ends at the first part that fails, which spares the second subtraction.
            bn_sub(d, bn_saved_z[i], bn_z_new[i]);
            bn_abs_in_place(d);
            same = bn_compare(d, bn_closenuff) < 0;
        }
    } else {
        const BigOffset d = alloc_stack(uint16_t(bf_result_length + 2));
        for (int i = 0; i < 2 && same; ++i) {
            bf_sub_safe(d, bf_saved_z[i], bf_z_new[i]);
            bf_abs_in_place(d);
            same = bf_compare(d, bf_closenuff) < 0;
        }
    }
    return same;
}

// The last orbit value as doubles (converted from fixed point when needed;
// with arbitrary precision z_new_float holds the converted value).
DoubleComplex last_value()
{
    // Colourings go through here so that they need not know the number type. With arbitrary
    // precision the result is only as fresh as the last big_point conversion into z_new_float.
    if (integer_math)
        return DoubleComplex{to_double(z_new_fixed.x), to_double(z_new_fixed.y)};
    return z_new_float;
}
}

// Measures z_new_float by the selected bailout test, so integer callers must convert z_new_fixed
// into it first. For z = 3 - 4i the tests 0, 1, 2, 3, 5 and 6 give 25, 9, 16, 16, 49 and 1.
double bailout_magnitude()
{
    static double magnitude;
    const double x = z_new_float.x, y = z_new_float.y;
    // The modulus left by the orbit step is reused only in floating point, when old_bof_magnitude
    // is set and the value is not 0; 0 counts as not computed.
    const bool use_modulus = modulus_sq != 0 && old_bof_magnitude && integer_math == 0;
    // Up to release 2000 the fmod inside colouring ignores bailoutest and uses the plain squared
    // modulus.
    if (inside == INSIDE_FMOD && release <= 2000) {
        magnitude = use_modulus ? modulus_sq : x * x + y * y;
        return magnitude;
    }
    switch (bailoutest) {
    case 0: magnitude = use_modulus ? modulus_sq : x * x + y * y; break;
    case 1: magnitude = x * x; break;
    case 2: magnitude = y * y; break;
    case 3: magnitude = std::max(x * x, y * y); break;
    case 5: magnitude = (std::fabs(x) + std::fabs(y)) * (std::fabs(x) + std::fabs(y)); break;
    case 6: magnitude = (x + y) * (x + y); break;
    default: magnitude = x * x + y * y; break;
    }
    return magnitude;
}

namespace {

// The angle bits of decomposition past the quadrant: the octant (x, y are
// the absolute values), then one bit per halving of the angle down to n
// parts, turning the point back by each half-angle it lies above; mul(x, t)
// is x times the tangent t in the point's number type.
template <class T, class Mul, class Rotate>
int angle_code(int code, T& x, T& y, int16_t n, const T (&tangent)[5], const T (&cosine)[4], const T (&sine)[4],
               Mul mul, Rotate rotate)
{
    // Below 8 parts the two quadrant bits passed in are the whole answer.
    if (n < 8)
        return code;
    code <<= 1;
    // Swapping mirrors the point about the diagonal, which leaves y no larger than x, so the
    // tangent tests that follow start from an angle of at most 45 degrees.
    if (x < y) {
        ++code;
        std::swap(x, y);
    }
    // One more bit for 16, 32, 64 and 128 parts. With n = 32 the rounds k = 0 and 1 run, giving 2
    // + 1 + 2 = 5 bits.
    for (int k = 0; k < 4 && n >= (16 << k); ++k) {
        code <<= 1;
        if (mul(x, tangent[k]) < y) {
            ++code;
            // cosine[k] and sine[k] belong to twice the angle just tested, so the point is
            // mirrored about the tested line: at k = 0 an angle of 30 degrees becomes 45 - 30 =
            // 15. This keeps y non-negative for the next test and makes the bits a Gray code.
            rotate(cosine[k], sine[k]);
        }
    }
    // The eighth bit, for 256 parts, needs no rotation because no test follows it.
    if (n == 256) {
        code <<= 1;
        if (mul(x, tangent[4]) < y)
            ++code;
    }
    return code;
}

}  // namespace

// Replaces pixel_iterations with the number of the angular sector, out of decomp[0], that holds
// the last orbit value. Sectors are numbered counterclockwise from the positive real axis. The
// integer and floating branches differ only in number type and share angle_code.
void decomposition_color()
{
    int32_t count = 0;
    int code = 0;
    int saved = 0;
    const int16_t n = decomp[0];
    if (integer_math) {
        const FixedDecompTable& t = fixed_decomp_table();
        int32_t x = z_new_fixed.x, y = z_new_fixed.y;
        // Quadrants get the codes 0, 1, 3, 2 counterclockwise, so neighbours differ in one bit and
        // the code can be extended bit by bit by mirroring.
        if (y < 0)
            code = 2;
        if (x < 0)
            code += 1;
        x = wrap_abs(x);
        y = wrap_abs(y);
        // Must be taken before angle_code, while the quadrant code is at hand; it puts the
        // quadrants in counterclockwise order, and bit 1 then marks the lower half plane.
        if (n == 2 && release >= 1827)
            saved = code == 2 ? 3 : (code == 3 ? 2 : code);
        auto mul = [](int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); };
        auto rotate = [&](int32_t c, int32_t s) {
            const int32_t nx = wrap_add(mul(x, c), mul(y, s));
            const int32_t ny = wrap_sub(mul(x, s), mul(y, c));
            x = nx;
            y = ny;
        };
        // Picks the entries in the order angle_code tests them: tangents of 22.5 degrees and its
        // halvings, then cosines and sines of 45 degrees and its halvings. The floating branch
        // lists the same angles.
        const int32_t tangent[5] = {t.v[7], t.v[8], t.v[9], t.v[10], t.v[11]};
        const int32_t cosine[4] = {t.v[0], t.v[1], t.v[3], t.v[5]};
        const int32_t sine[4] = {t.v[0], t.v[2], t.v[4], t.v[6]};
        code = angle_code(code, x, y, n, tangent, cosine, sine, mul, rotate);
    } else {
        double x = z_new_float.x, y = z_new_float.y;
        if (y < 0)
            code = 2;
        if (x < 0)
            code += 1;
        x = std::fabs(x);
        y = std::fabs(y);
        if (n == 2 && release >= 1827)
            saved = code == 2 ? 3 : (code == 3 ? 2 : code);
        auto mul = [](double a, double b) { return a * b; };
        auto rotate = [&](double c, double s) {
            const double nx = x * c + y * s;
            const double ny = x * s - y * c;
            x = nx;
            y = ny;
        };
        const double tangent[5] = {TAN22_5, TAN11_25, TAN5_625, TAN2_8125, TAN1_40625};
        const double cosine[4] = {COS45, COS22_5, COS11_25, COS5_625};
        const double sine[4] = {SIN45, SIN22_5, SIN11_25, SIN5_625};
        code = angle_code(code, x, y, n, tangent, cosine, sine, mul, rotate);
    }
    // Decodes the Gray code into a plain sector number, lowest bit first. Code 3 gives 1 - 0 = 1,
    // then 3 - 1 = 2; code 2 skips the first bit and gives 3 - 0 = 3.
    for (int i = 1; code > 0; ++i, code >>= 1)
        if (code & 1)
            count = ((int32_t(1) << i) - 1) - count;
    // Two parts split the plane at the real axis from release 1827 on. The term for two colours
    // stands in for the increment below, so either way the upper half gets 1 and the lower half 2.
    if (n == 2) {
        if (release >= 1827)
            count = ((saved & 2) ? 1 : 0) + (color_count == 2 ? 1 : 0);
        else
            count &= 1;
    }
    // With colours to spare the sectors start at 1, which keeps colour 0 out of the decomposition.
    if (color_count > n)
        ++count;
    pixel_iterations = count;
}

// Turns an escape magnitude and step count into a continuous potential and returns its whole part
// as the colour, capped at color_count - 1. With potential_16bit it also writes the potential
// planes, so pixel_col and pixel_row must already be set.
int16_t potential_color(double mag, int32_t count)
{
    float pot;
    // An orbit that did not escape takes the inside colour, or potential[0] when inside is one of
    // the negative colouring codes.
    if (count >= maxiter) {
        pot = float(inside >= 0 ? double(inside) : potential[0]);
    } else {
        // root: the square root of ln(mag) / 2^i, when that quotient is positive.
        const int32_t i = count + 2;
        bool positive = false;
        float root = 0;
        // A magnitude of 1 or less has no positive logarithm, so no root is taken and the
        // potential falls to potential[0] - 1 below.
        if (i <= 0 || mag <= 1) {
        } else if (i >= 120 || float_math) {
            // The quotient counts as positive only above the smallest normal single-precision
            // number; a shift of 120 or more brings it near that bound, so it is formed in double
            // even for integer images.
            const double t = std::log(mag) / std::ldexp(1.0, int(i));
            positive = t > 1.1754943508222875e-38;
            if (positive)
                root = float(std::sqrt(double(float(t))));
        } else {
            // Integer images: ln(mag) / 2^i and its square root in the
            // integer-only single-precision routines.
            const float fmag = float(mag);
            SFloat32 m;
            std::memcpy(&m, &fmag, sizeof m);
            SFloat32 p = sfloat32_scale_pow2(fixed_to_sfloat32(sfloat32_log(m), 16), int16_t(-i));
            std::memcpy(&pot, &p, sizeof pot);
            positive = pot > 0;
            if (positive) {
                // The square root is formed as e raised to half the logarithm of p; the scale by
                // -1 does the halving.
                p = sfloat32_exp(sfloat32_scale_pow2(fixed_to_sfloat32(sfloat32_log(p), 16), -1));
                std::memcpy(&root, &p, sizeof root);
            }
        }
        // If ln(mag) / 2^i is 4, the root is 2, and with potential[0] = 255 and potential[1] = 10
        // the result is 255 - 20 - 1 = 234. Results below 1 are raised to 1, so an escaped pixel
        // does not get colour 0.
        pot = positive ? float(potential[0] - double(root) * potential[1] - 1.0) : float(potential[0] - 1.0);
        if (pot < 1)
            pot = 1.0f;
    }
    // l holds the potential in 1/256 steps: 234.5 becomes 60032, whose high part is colour 234 and
    // whose low byte is the fraction 128.
    int32_t l = trunc_to_s32(double(pot) * 256.0);
    int32_t c = l >> 8;
    // A potential beyond the palette gets the last colour and the largest fraction.
    if (c >= color_count) {
        c = color_count - 1;
        l = 255;
    }
    // The colour goes to the pixel's own place and l to the same column screen_ydots rows lower.
    // With dot_mode 11 only the second write is made here.
    if (potential_16bit) {
        if (dot_mode != 11)
            potential_plane_put(int16_t(pixel_col + screen_x_offset), int16_t(pixel_row + screen_y_offset), int16_t(c));
        potential_plane_put(int16_t(pixel_col + screen_x_offset), int16_t(pixel_row + screen_y_offset + screen_ydots), int16_t(l));
    }
    return int16_t(c);
}

// Brings a colour number into the palette. Numbers from color_count up are wrapped; smaller ones
// keep their value, except that a negative one loses its sign.
int16_t fold_color(int32_t count)
{
    int16_t low = int16_t(uint16_t(uint32_t(count) & 0xFFFF));
    int16_t c = low < 0 ? int16_t(-low) : low;
    if (count >= color_count) {
        // Up to release 1950 the wrap works on the 16-bit magnitude, later on the full count. With
        // 256 colours and and_color 255, a count of 40000 gives 25535 % 255 + 1 = 36 the first way
        // and 39999 % 255 + 1 = 220 the second.
        if (release <= 1950) {
            if (color_count < 16)
                c = int16_t(c & and_color);
            else
                c = int16_t(int16_t(int16_t(c - 1) % and_color) + 1);
        } else {
            if (color_count < 16)
                c = int16_t(low & and_color);
            else
                c = int16_t(((count - 1) % and_color) + 1);
        }
    }
    return c;
}

// Calculates and plots the pixel at pixel_col, pixel_row and returns its colour, or -1 when a key
// poll asks to stop. It prepares the orbit state, calls the type's pixel_start, steps the orbit,
// and then picks a colour through the Inside, Log and Fold stages. A stop inside the loop leaves
// the pixel unplotted.
int16_t escape_time_pixel()
{
    const FractalTypeEntry* type = current_type_entry;
    double fmod_memory = 0.0;
    double smallest = 100000.0;
    int32_t smallest_iter = 0;
    int32_t cycle_length = -1;
    int32_t dem_first_count = -1;
    DoubleComplex dem_first_value{0, 0};
    double total_distance = 0.0;
    const int32_t close_fixed = trunc_to_s32(double(fixed_one) * proximity);
    const int32_t saved_maxiter = maxiter;
    double slopes[16] = {};
    int crossing = 0;
    bool attracted = false;
    bool caught = false;
    bool to_inside = false;
    DoubleComplex deriv{1, 0};
    // fmod colouring: keeps the latest bailout magnitude below proximity.
    auto remember_fmod = [&] {
        // bailout_magnitude reads only z_new_float, which integer steps do not fill.
        if (integer_math) {
            z_new_float.x = to_double(z_new_fixed.x);
            z_new_float.y = to_double(z_new_fixed.y);
        }
        const double m = bailout_magnitude();
        if (m < proximity)
            fmod_memory = m;
    };

    // Restores maxiter on every way out of the pixel.
    struct MaxiterGuard {
        int32_t value;
        ~MaxiterGuard() { maxiter = value; }
    } guard{saved_maxiter};

    // Star trails look at no more than the first steps, so the limit is cut to the 16 slopes there
    // is room for.
    if (inside == INSIDE_STARTRAIL && release > 1824)
        maxiter = 16;

    // The largest 32-bit number puts the check out of reach. Period colouring waits for four
    // fifths of maxiter, 800 of 1000, so the orbit has had time to settle; a restarted run of
    // pixels begins at 255, and otherwise the previous pixel's value stands.
    if (periodicity_check == 0 || inside == INSIDE_ZMAG || inside == INSIDE_STARTRAIL)
        periodicity_start = 2147483647;
    else if (inside == INSIDE_PERIOD)
        periodicity_start = (maxiter / 5) * 4;
    else if (pixel_run_restart)
        periodicity_start = 255;
    if (periodicity_start < periodicity_initial_mask)
        periodicity_start = periodicity_initial_mask;

    DoubleComplex saved{0, 0};
    FixedComplex saved_fixed{0, 0};
    if (integer_math) {
        if (init_orbit_mode == 1)
            saved_fixed = init_orbit_fixed;
        pixel_point_fixed.y = pixel_coord_fns.imag_fixed();
    } else {
        if (init_orbit_mode == 1)
            saved = init_orbit_value;
        if (bf_math) {
            // A negative countdown makes the test at the end of this pixel poll the keyboard
            // whatever the step count, since pixels at such precision take long.
            if (decimals > 200)
                keyboard_check_countdown = -1;
            big_clear_saved_point();
        }
        pixel_point_float.y = *pixel_coord_fns.imag_float();
        if (distest_value) {
            if (old_distest) {
                // The previous pixel may have left the limit raised to 535.5. Only distest 1 with
                // other than two colours begins at the recorded limit, because only there does the
                // first escape matter for the colour.
                escape_limit = recorded_escape_limit;
                if (!(distest == 1 && color_count != 2) && escape_limit < 535.5)
                    escape_limit = 535.5;
            }
            deriv = DoubleComplex{1, 0};
            modulus_sq = 0;
        }
    }

    orbit_point_count = 0;
    // The loop increments before stepping, so types 1 and 6 number their first step 0 and the
    // others 1.
    pixel_iterations = (fractal_type == 1 || fractal_type == 6) ? -1 : 0;

    PeriodicitySaves saves{inside == INSIDE_PERIOD ? 16 : periodicity_initial_mask, 1, 0};

    if (inside == INSIDE_BOF60 || inside == INSIDE_BOF61) {
        modulus_sq = 0.0;
        modulus_sq_fixed = 0;
        smallest = 100000.0;
    }
    overflow_flag = 0;
    pixel_fixed_run = nullptr;
    pixel_float_run = nullptr;
    type->pixel_start();
    // An offered run is taken only if it suits the arithmetic in use; arbitrary precision takes
    // none.
    const FixedOrbitRunFn fixed_run = integer_math ? pixel_fixed_run : nullptr;
    const FloatOrbitRunFn float_run = (integer_math || bf_math) ? nullptr : pixel_float_run;

    DoubleComplex previous{0, 0};
    // The path length starts at the value pixel_start left in z_old, so the first step's distance
    // counts too.
    if (outside == OUTSIDE_TDIS) {
        if (bf_math)
            previous = big_point(false);
        else
            previous = integer_math ? DoubleComplex{to_double(z_old_fixed.x), to_double(z_old_fixed.y)} : z_old_float;
    }
    // With arbitrary precision the steps write only their own numbers; the
    // double value is converted after each step when a colouring or the
    // orbit display reads it, and once when the orbit ends.
    const bool big_each_step = bf_math != 0
                               && (show_orbit || inside < -1 || outside == OUTSIDE_TDIS || outside == OUTSIDE_FMOD
                                   || attractor_count > 0);

    // Must be a power of two, since the loop masks with event_interval - 1. Sound or a shown dot
    // together with an orbit delay makes steps slow, hence the shorter interval.
    const int32_t event_interval = (((sound & 7) > 2 || showdot >= 0) && orbitdelay > 0) ? 16 : 2048;
    if (show_orbit)
        write_sound_time();

    // Whether the distance estimator, the orbit display and a colouring
    // look at each step, and whether anything besides the step and the
    // periodicity check is done at all.  Their settings are changed by
    // set-ups, files, dialogs and the orbit key, never by an orbit step;
    // they are read again after each poll for keys and each orbit point
    // shown, which can reach the dialogs.
    bool estimator = false, extras = false;
    const auto read_step_settings = [&] {
        estimator = distest_value && !integer_math;
        const bool colourings =
            inside < -1 || outside == OUTSIDE_TDIS || outside == OUTSIDE_FMOD || attractor_count > 0;
        extras = estimator || big_each_step || show_orbit || colourings;
    };
    read_step_settings();

    // An orbit that never leaves the loop early ends with pixel_iterations equal to maxiter, which
    // is how the code below recognises an inside point.
    while (++pixel_iterations < maxiter) {
        if ((pixel_iterations & (event_interval - 1)) == 0) {
            if (poll_engine_keys() != 0)
                return -1;
            read_step_settings();
        }

        // The lone step stands apart from the general one below: one test
        // of a flag per step is all the common case pays.  A run the pixel
        // start offers makes the steps up to the next poll in one call.
        if (!extras && (fixed_run || float_run)) {
            // Rounds up to the next multiple of the interval: at step 5000 with 2048 it gives 5000
            // | 2047 = 6143, plus 1 = 6144. The sum is 64-bit because near the top of the 32-bit
            // range it would overflow.
            const int64_t next_poll = (int64_t(pixel_iterations) | (event_interval - 1)) + 1;
            const int32_t run_end = int32_t(std::min<int64_t>(maxiter, next_poll));
            // The run advances pixel_iterations itself and shares saves and the saved point, so
            // cycle detection carries on across calls instead of starting afresh after each poll.
            const OrbitRunEnd end = fixed_run ? fixed_run(&pixel_iterations, run_end, &saves, &saved_fixed)
                                              : float_run(&pixel_iterations, run_end, &saves, &saved);
            if (end == OrbitRunEnd::escaped)
                break;
            if (end == OrbitRunEnd::cycle) {
                caught = true;
                cycle_length = pixel_iterations - saves.saved_count;
                // The loop head adds one, so maxiter - 1 ends the loop exactly at maxiter and the
                // pixel counts as inside. The cycle length has to be taken first.
                pixel_iterations = maxiter - 1;
            }
            continue;
        }
        if (!extras) {
            const int16_t escaped = type->orbit_step(nullptr, nullptr, nullptr);
            // Star trails ignore the escape, because they need the slopes of later steps as well.
            if (escaped == 1 && inside != INSIDE_STARTRAIL)
                break;
            if (overflow_flag)
                break;
        } else {
            if (estimator) {
                // Advances the derivative as 2 * z * deriv, plus 1 when dem_mandel is set. It uses
                // z before the step, so it must precede orbit_step, and dx is held back because
                // deriv.y still needs the old deriv.x.
                const double dx = 2 * (z_old_float.x * deriv.x - z_old_float.y * deriv.y) + (dem_mandel ? 1 : 0);
                deriv.y = 2 * (z_old_float.y * deriv.x + z_old_float.x * deriv.y);
                deriv.x = dx;
                // A derivative this large ends the orbit before it can overflow. old_distest
                // compares the squared modulus, releases after 1950 the larger component.
                if (old_distest) {
                    if (deriv.x * deriv.x + deriv.y * deriv.y > dem_toobig)
                        break;
                } else if (release > 1950) {
                    if (std::max(std::fabs(deriv.x), std::fabs(deriv.y)) > dem_toobig)
                        break;
                }
                const int16_t escaped = type->orbit_step(nullptr, nullptr, nullptr);
                if (escaped == 1 || (overflow_flag && release > 1826)) {
                    if (!old_distest)
                        break;
                    // Keeps the count and value of the first escape for colouring, while the orbit
                    // goes on to the wider limit 535.5, where the distance estimate is more
                    // accurate.
                    if (dem_first_count == -1) {
                        dem_first_count = pixel_iterations;
                        dem_first_value = z_new_float;
                    }
                    if (escape_limit >= 535.5)
                        break;
                    escape_limit = 535.5;
                    // Stops at once when the value already lies beyond the wider limit, or when
                    // the step left no modulus to judge by.
                    if (modulus_sq >= 535.5 || modulus_sq == 0)
                        break;
                }
                // Lets the next derivative and step start from the new value even after a step
                // that reported an escape.
                z_old_float = z_new_float;
            } else {
                const int16_t escaped = type->orbit_step(nullptr, nullptr, nullptr);
                if (big_each_step)
                    z_new_float = big_point(true);
                if (escaped == 1 && inside != INSIDE_STARTRAIL)
                    break;
                if (overflow_flag)
                    break;
            }

            if (show_orbit) {
                if (integer_math)
                    plot_orbit_point_fixed(z_new_fixed.x, z_new_fixed.y, -1);
                else
                    plot_orbit_point_float(z_new_float.x, z_new_float.y, -1);
                read_step_settings();
            }

            if (inside < -1) {
                if (inside == INSIDE_STARTRAIL) {
                    if (pixel_iterations > 0 && pixel_iterations < 16) {
                        if (integer_math) {
                            z_new_float.x = to_double(z_new_fixed.x);
                            z_new_float.y = to_double(z_new_fixed.y);
                        }
                        if (release > 1824) {
                            // Orbits run on past their escape here, so the parts are held within
                            // huge_value before they are squared.
                            z_new_float.x = std::clamp(z_new_float.x, -huge_value, huge_value);
                            z_new_float.y = std::clamp(z_new_float.y, -huge_value, huge_value);
                            square_re = z_new_float.x * z_new_float.x;
                            square_im = z_new_float.y * z_new_float.y;
                            modulus_sq = square_re + square_im;
                            z_old_float = z_new_float;
                        }
                        // The small addend avoids a division by zero when the real part is exactly
                        // 0.
                        slopes[(pixel_iterations - 1) % and_color] = z_new_float.y / (z_new_float.x + 0.000001);
                    }
                } else if (inside == INSIDE_EPSCROSS) {
                    bool near_x, near_y;
                    if (integer_math) {
                        near_x = wrap_abs(z_new_fixed.x) < wrap_abs(close_fixed);
                        near_y = wrap_abs(z_new_fixed.y) < wrap_abs(close_fixed);
                    } else {
                        near_x = std::fabs(z_new_float.x) < std::fabs(proximity);
                        near_y = std::fabs(z_new_float.y) < std::fabs(proximity);
                    }
                    // Nearness to the imaginary axis ends the orbit and sends the pixel to the
                    // inside colouring. Nearness to the real axis is only noted, so it shows only
                    // if the orbit later reaches the inside stage, and a later hit on the other
                    // axis replaces it.
                    if (near_x) {
                        crossing = proximity > 0 ? 1 : -1;
                        to_inside = true;
                        break;
                    }
                    if (near_y)
                        crossing = proximity > 0 ? 2 : -2;
                } else if (inside == INSIDE_FMOD) {
                    remember_fmod();
                } else if (inside == INSIDE_BOF60 || inside == INSIDE_BOF61) {
                    if (integer_math) {
                        if (modulus_sq_fixed == 0 || old_bof_magnitude == 0)
                            modulus_sq_fixed = wrap_add(fixed_multiply(z_new_fixed.x, z_new_fixed.x, fixed_shift),
                                                        fixed_multiply(z_new_fixed.y, z_new_fixed.y, fixed_shift));
                        modulus_sq = double(modulus_sq_fixed) / double(fixed_one);
                    } else if (modulus_sq == 0 || old_bof_magnitude == 0) {
                        modulus_sq = z_new_float.x * z_new_float.x + z_new_float.y * z_new_float.y;
                    }
                    // Keeps the orbit's closest approach to the origin: BOF60 colours by its size,
                    // BOF61 by its step number plus one.
                    if (smallest > modulus_sq) {
                        smallest = modulus_sq;
                        smallest_iter = pixel_iterations + 1;
                    }
                }
            }

            if (outside == OUTSIDE_TDIS) {
                const DoubleComplex v = last_value();
                total_distance += std::sqrt((previous.x - v.x) * (previous.x - v.x) + (previous.y - v.y) * (previous.y - v.y));
                previous = v;
            } else if (outside == OUTSIDE_FMOD) {
                remember_fmod();
            }

            if (attractor_count > 0) {
                for (int i = 0; i < attractor_count; ++i) {
                    bool hit;
                    if (integer_math) {
                        const int32_t dx = wrap_sub(z_new_fixed.x, attractor_list_fixed[i].x);
                        const int32_t dy = wrap_sub(z_new_fixed.y, attractor_list_fixed[i].y);
                        const int32_t dx2 = fixed_multiply(dx, dx, fixed_shift);
                        hit = false;
                        // Each square is compared on its own before the sum is formed, which skips
                        // the second multiplication for most distant points and keeps large
                        // squares out of the sum.
                        if (dx2 < attractor_radius_fixed) {
                            const int32_t dy2 = fixed_multiply(dy, dy, fixed_shift);
                            hit = dy2 < attractor_radius_fixed && wrap_add(dx2, dy2) < attractor_radius_fixed;
                        }
                    } else {
                        const double dx = z_new_float.x - attractor_list[i].x;
                        const double dy = z_new_float.y - attractor_list[i].y;
                        const double dx2 = dx * dx, dy2 = dy * dy;
                        hit = dx2 < attractor_radius && dy2 < attractor_radius && dx2 + dy2 < attractor_radius;
                    }
                    if (hit) {
                        attracted = true;
                        // Negative finattract colours by phase within the attractor's cycle: at
                        // step 100 with period 3 the number is 100 % 3 + 1 = 2.
                        if (finattract < 0)
                            pixel_iterations = (pixel_iterations % attractor_periods[i]) + 1;
                        break;
                    }
                }
                if (attracted)
                    break;
            }
        }

        if (pixel_iterations > periodicity_start) {
            // A step either stores the current value as the new reference or is compared with the
            // stored one, not both, since a value would match itself.
            if (saves.saves_at(pixel_iterations)) {
                if (integer_math)
                    saved_fixed = z_new_fixed;
                else if (bf_math)
                    big_save_point();
                else
                    saved = z_new_float;
            } else {
                bool same;
                if (integer_math)
                    same = same_fixed_point(saved_fixed, z_new_fixed);
                else if (bf_math)
                    same = big_same_point();
                else
                    same = std::fabs(saved.x - z_new_float.x) < periodicity_tolerance
                           && std::fabs(saved.y - z_new_float.y) < periodicity_tolerance;
                if (same) {
                    caught = true;
                    cycle_length = pixel_iterations - saves.saved_count;
                    pixel_iterations = maxiter - 1;
                }
            }
        }
    }

    if (bf_math && !big_each_step)
        z_new_float = big_point(true);
    if (show_orbit)
        erase_orbit();
    // Recorded before the colourings overwrite pixel_iterations; the key countdown at the end
    // needs the real amount of work.
    escape_iterations = pixel_iterations;
    last_cycle_length = cycle_length;

    // Inside picks an inside colouring and then moves on to Log or Fold, Log applies the log map,
    // and Fold takes color as it stands. The stages are tested in that order below.
    enum class Next { Inside, Log, Fold } next = Next::Log;
    int32_t color = 0;

    if (to_inside) {
        next = Next::Inside;
    } else {
        if (pixel_iterations < maxiter) {
            // A neighbour is likely to escape at a similar step, so its checks wait until 10 steps
            // past this one; after an inside pixel they start as early as the lower bound allows.
            periodicity_start = pixel_iterations + 10;
            if (pixel_iterations == 0)
                pixel_iterations = 1;
        } else {
            periodicity_start = 0;
        }
        // Potential covers escaped and inside points alike, so it comes before the maxiter test
        // and bypasses the other colourings.
        if (potential_on) {
            const DoubleComplex v = last_value();
            modulus_sq = v.x * v.x + v.y * v.y;
            pixel_iterations = potential_color(modulus_sq, pixel_iterations);
            next = Next::Log;
        } else if (pixel_iterations >= maxiter) {
            next = Next::Inside;
        } else {
            DoubleComplex v = last_value();
            if (outside < -1) {
                const int32_t n = pixel_iterations;
                switch (outside) {
                // With n = 10 and a real part of -2.7 the number is 10 - 2 + 7 = 15.
                case OUTSIDE_REAL: pixel_iterations = n + trunc_to_s32(v.x) + 7; break;
                case OUTSIDE_IMAG: pixel_iterations = n + trunc_to_s32(v.y) + 7; break;
                case OUTSIDE_MULT:
                    // A zero imaginary part would divide by zero, so the step count is kept.
                    if (v.y != 0)
                        pixel_iterations = trunc_to_s32(v.x / v.y * double(n));
                    break;
                case OUTSIDE_SUMM: pixel_iterations = n + trunc_to_s32(v.x + v.y); break;
                case OUTSIDE_ATAN:
                    pixel_iterations = trunc_to_s32(std::fabs(std::atan2(v.y, v.x) * atan_outside_scale * INV_PI));
                    break;
                case OUTSIDE_FMOD:
                    // Spreads magnitudes from 0 to proximity over the palette: 256 colours,
                    // proximity 0.01 and a magnitude of 0.005 give 128. It stays 0 if no step came
                    // below proximity.
                    pixel_iterations = trunc_to_s32(double(color_count) / proximity * fmod_memory);
                    break;
                case OUTSIDE_TDIS: pixel_iterations = trunc_to_s32(total_distance); break;
                default: break;
                }
                if (outside != OUTSIDE_FMOD && (pixel_iterations <= 0 || pixel_iterations > maxiter))
                    pixel_iterations = release >= 1961 ? 1 : 0;
            }
            bool decided = false;
            if (distest_value) {
                // Becomes the square of the distance estimate |z| * ln(|z|^2) / |deriv|. Zero and
                // overflow are caught first, as the logarithm of 0 would spoil the result, and
                // count as lying on the boundary.
                double dist = v.x * v.x + v.y * v.y;
                if (dist == 0 || overflow_flag)
                    dist = 0;
                else
                    dist = dist * std::log(dist) * std::log(dist) / (deriv.x * deriv.x + deriv.y * deriv.y);
                // Points this close to the set get the inside colouring for positive distest,
                // otherwise the fixed colour -distest, so -5 draws the boundary in colour 5.
                if (dist < dem_delta) {
                    if (distest > 0) {
                        next = Next::Inside;
                    } else {
                        color = -distest;
                        next = Next::Fold;
                    }
                    decided = true;
                } else if (color_count == 2) {
                    // With two colours, points away from the boundary take the colour that inside
                    // does not use.
                    color = inside == 0 ? 1 : 0;
                    next = Next::Fold;
                    decided = true;
                } else if (distest > 1) {
                    if (olddemmcolors)
                        color = trunc_to_s32(std::sqrt(std::sqrt(dist) / dem_width + 1));
                    else if (old_distest)
                        color = trunc_to_s32(std::sqrt(dist / dem_width + 1));
                    else
                        color = trunc_to_s32(dist / dem_width + 1);
                    color &= 0x7FFFFFFF;
                    next = Next::Fold;
                    decided = true;
                } else if (old_distest && dem_first_count != -1) {
                    // Goes back to the first escape, so that the step count matches the recorded
                    // limit rather than the wider one.
                    pixel_iterations = dem_first_count;
                    z_new_float = dem_first_value;
                    v = dem_first_value;
                }
            }
            if (!decided) {
                // Decomposition takes precedence over biomorph. Both only change pixel_iterations,
                // so a fixed outside colour chosen below overrides them.
                if (decomp[0] > 0) {
                    decomposition_color();
                } else if (biomorph_in_effect != -1) {
                    bool near;
                    if (integer_math)
                        near = wrap_abs(z_new_fixed.x) < escape_root_fixed || wrap_abs(z_new_fixed.y) < escape_root_fixed;
                    else
                        near = std::fabs(z_new_float.x) < escape_root || std::fabs(z_new_float.y) < escape_root;
                    if (near)
                        pixel_iterations = biomorph_in_effect;
                }
                // A point caught by an attractor left the loop below maxiter and so came this way;
                // it keeps its own number instead of the fixed outside colour.
                if (outside >= 0 && !attracted) {
                    color = outside;
                    next = Next::Fold;
                } else {
                    next = Next::Log;
                }
            }
        }
    }

    if (next == Next::Inside) {
        const DoubleComplex v = last_value();
        // A negative periodicity_check makes the points where a cycle was caught visible by giving
        // them colour 7.
        if (periodicity_check < 0 && caught) {
            color = 7;
            next = Next::Fold;
        } else if (inside >= 0) {
            color = inside;
            next = Next::Fold;
        } else {
            switch (inside) {
            case INSIDE_MAXITER: pixel_iterations = maxiter; break;
            case INSIDE_ZMAG:
                // With maxiter 150 and a squared modulus of 0.5 the number is 0.5 * 75 + 1, cut to
                // 38.
                if (integer_math)
                    pixel_iterations = trunc_to_s32(double(modulus_sq_fixed) / double(fixed_one) * double(maxiter >> 1) + 1);
                else
                    pixel_iterations = trunc_to_s32((v.x * v.x + v.y * v.y) * double(maxiter >> 1) + 1);
                break;
            case INSIDE_BOF60: pixel_iterations = trunc_to_s32(std::sqrt(smallest) * 75.0); break;
            case INSIDE_BOF61: pixel_iterations = smallest_iter; break;
            case INSIDE_EPSCROSS:
                // The negative codes left by a negative proximity match no case, so those pixels
                // keep their step count.
                if (crossing == 1)
                    pixel_iterations = 2;
                else if (crossing == 2)
                    pixel_iterations = 6;
                else if (crossing == 0)
                    pixel_iterations = maxiter;
                if (show_orbit)
                    erase_orbit();
                break;
            case INSIDE_STARTRAIL: {
                int32_t found = 0;
                // Colours by the first later step whose slope comes within 0.05 of the first
                // slope, or 0 when none does.
                for (int i = 1; i < 16; ++i)
                    if (std::fabs(slopes[0] - slopes[i]) < 0.05) {
                        found = i;
                        break;
                    }
                pixel_iterations = found;
                break;
            }
            case INSIDE_PERIOD: pixel_iterations = cycle_length > 0 ? cycle_length : maxiter; break;
            case INSIDE_FMOD:
                pixel_iterations = trunc_to_s32(double(color_count) / proximity * fmod_memory);
                break;
            case INSIDE_ATAN:
                pixel_iterations = trunc_to_s32(std::fabs(std::atan2(v.y, v.x) * atan_outside_scale * INV_PI));
                break;
            default: pixel_iterations = maxiter; break;
            }
            next = Next::Log;
        }
    }

    if (next == Next::Log) {
        if (log_table || log_table_on_the_fly)
            pixel_iterations = log_map_color(pixel_iterations);
        color = pixel_iterations;
    }

    pixel_color = fold_color(color);
    if (drawing_mode == 'b' && debugflag != 470 && pixel_color <= 0)
        pixel_color = 1;
    plot_hook(pixel_col, pixel_row, pixel_color);
    // Restored before the poll below, so code reached from there finds the full limit and not the
    // star trail's 16.
    maxiter = saved_maxiter;

    // Charges the pixel's steps, as the magnitude of their low 16 bits, against the countdown, so
    // polls follow the work done rather than the number of pixels. A stop here returns -1 although
    // the pixel is already plotted.
    const int16_t low = int16_t(uint16_t(uint32_t(escape_iterations) & 0xFFFF));
    keyboard_check_countdown = int16_t(keyboard_check_countdown - (low < 0 ? -low : low));
    if (keyboard_check_countdown <= 0) {
        if (poll_engine_keys() != 0)
            return -1;
        keyboard_check_countdown = keyboard_check_interval;
    }
    return pixel_color;
}
