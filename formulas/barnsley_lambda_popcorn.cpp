// The popcorn orbit steps in three forms: the general form with fn1..fn4,
// the old form of images of release 1960 and older, and the special form
// (the old formula with the general escape rule).  Drawn as orbits, each new
// point is plotted in a colour by the pixel row.
#include <cmath>

#include "state/engine_state.h"
#include "engine/symmetry.h"
#include "engine/watch.h"
#include "state/formula_state.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "state/iteration_state.h"
#include "formulas/kernels.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "services/display_hooks.h"
#include "state/display_state.h"

namespace {

using ld = long double;

int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); }
// Moves a value from fixed_shift fraction bits to the 16 that fixed_sin_cos works with. With
// fixed_shift 29, 1.0 goes from 1 << 29 to 1 << 16, and the low 13 bits are dropped.
int32_t to16(int32_t v) { return fixed_shift >= 16 ? v >> (fixed_shift - 16) : wrap_shift_left(v, 16 - fixed_shift); }
int32_t from16(int32_t v) { return fixed_shift >= 16 ? wrap_shift_left(v, fixed_shift - 16) : v >> (16 - fixed_shift); }

// The + 1 keeps row 0 off colour 0; with color_count 16, rows 0 and 16 both give colour 1.
int16_t orbit_colour() { return static_cast<int16_t>(pixel_row % color_count + 1); }
bool drawn_as_orbits() { return plot_hook == plot_nothing; }

// The slot functions take no arguments: they work in place on operand_top, so whatever was there
// is overwritten.
DoubleComplex fn_float(int k, DoubleComplex v)
{
    operand_top->d = v;
    chosen_fn_float[k]();
    return operand_top->d;
}

// A fixed function whose result overflows gives (1, 0) and clears the flag.
FixedComplex fn_fixed(int k, FixedComplex v)
{
    operand_top->l = v;
    chosen_fn_fixed[k]();
    if (overflow_flag) {
        overflow_flag = 0;
        return {fixed_one, 0};
    }
    return operand_top->l;
}

DoubleComplex mul(DoubleComplex a, DoubleComplex b)
{
    DoubleComplex r;
    fpu_complex_multiply(&a, &b, &r);
    return r;
}

double sin_of(double v)
{
    double s, c;
    fpu_sin_cos(&v, &s, &c);
    return s;
}
double tan_of(double v)
{
    double s, c;
    fpu_sin_cos(&v, &s, &c);
    return s / c;
}

// The old formula: z' = (x - h sin(y + tan 3y), y - h sin(x + tan 3x)).
DoubleComplex old_formula_float(double x, double y)
{
    // Only the real part of the parameter counts. With h = 0.05 and the point (0, 1), v = 1 + tan
    // 3 = 0.857 and u = 0, so the new point is about (-0.038, 1).
    double h = param1_float.x;
    double u = x + tan_of(3 * x);
    double v = y + tan_of(3 * y);
    return {x - h * sin_of(v), y - h * sin_of(u)};
}

// Takes whole turns off an angle beyond the limit, which leaves its sine and tangent as they were:
// 7.0 becomes about 0.717. The division by fixed_one comes first because two_pi is in plain units.
int32_t reduce_fixed(int32_t v)
{
    if (wrap_abs(v) <= fixed_fn_limit) return v;
    double one = static_cast<double>(fixed_one);
    return trunc_to_s32(rt_fmod(v / one, two_pi) * one);
}

int32_t sin_fixed(int32_t v)
{
    int32_t s, c;
    // The reduction must come before to16: with fixed_shift below 16 that shift goes left, and a
    // large angle would lose its top bits.
    fixed_sin_cos(to16(reduce_fixed(v)), &s, &c);
    return from16(s);
}
int32_t tan_fixed(int32_t v)
{
    int32_t s, c;
    fixed_sin_cos(to16(reduce_fixed(v)), &s, &c);
    return fixed_divide(from16(s), from16(c), fixed_shift);
}

FixedComplex old_formula_fixed(int32_t x, int32_t y)
{
    int32_t h = param1_fixed.x;
    // Three times x is built from wrapping additions, so a large x wraps around instead of causing
    // signed overflow, which C++ leaves undefined.
    int32_t u = wrap_add(x, tan_fixed(wrap_add(wrap_add(x, x), x)));
    int32_t v = wrap_add(y, tan_fixed(wrap_add(wrap_add(y, y), y)));
    return {wrap_sub(x, fm(h, sin_fixed(v))), wrap_sub(y, fm(h, sin_fixed(u)))};
}

// Endings of the general and special forms: plot, squares, and escape by
// the modulus or by either part beyond escape_root.
int16_t general_ending_float(DoubleComplex z)
{
    z_new_float = z;
    if (drawn_as_orbits()) {
        plot_orbit_point_float(z.x, z.y, orbit_colour());
        // When orbits are drawn the old point moves on even if the test below reports escape;
        // otherwise it stays at the last point that did not escape.
        z_old_float = z;
    }
    square_re = z.x * z.x;
    square_im = z.y * z.y;
    modulus_sq = square_re + square_im;
    if (modulus_sq >= escape_limit || std::fabs(z.x) > escape_root || std::fabs(z.y) > escape_root) return 1;
    z_old_float = z;
    return 0;
}

int16_t general_ending_fixed(FixedComplex z)
{
    z_new_fixed = z;
    if (drawn_as_orbits()) {
        plot_orbit_point_fixed(z.x, z.y, orbit_colour());
        z_old_fixed = z;
    }
    square_re_fixed = fm(z.x, z.x);
    square_im_fixed = fm(z.y, z.y);
    modulus_sq_fixed = wrap_add(square_re_fixed, square_im_fixed);
    // A negative modulus means that the sum of the squares wrapped, so it counts as escape. With
    // fixed_shift 29, squares of 2.5 and 2.5 add up to 5 but read as -3. The tests on the parts do
    // not depend on the squares at all.
    if (modulus_sq_fixed >= escape_limit_fixed || modulus_sq_fixed < 0 || wrap_abs(z.x) > escape_root_fixed ||
        wrap_abs(z.y) > escape_root_fixed)
        return 1;
    z_old_fixed = z;
    return 0;
}

}  // namespace

// Slots 1 and 0 work on y, slots 3 and 2 on x, and each inner result gets the coordinate added to
// its real part only. With a real h, K = 3, tan in slots 1 and 3 and sin in slots 0 and 2, this
// becomes the old formula.
int16_t popcorn_step_float(void*, void*, void*)
{
    double x = z_old_float.x, y = z_old_float.y;
    const DoubleComplex &h = param1_float, &K = param2_float;
    DoubleComplex a = fn_float(1, {K.x * y, K.y * y});
    a.x += y;
    a = fn_float(0, a);
    DoubleComplex t1 = mul(h, a);
    DoubleComplex b = fn_float(3, {K.x * x, K.y * x});
    b.x += x;
    b = fn_float(2, b);
    DoubleComplex t3 = mul(h, b);
    // The real parts of the products go straight to their own coordinate and the imaginary parts
    // cross over, so they matter only when h or a function result is complex.
    return general_ending_float({x - t3.y - t1.x, y - t3.x - t1.y});
}

int16_t popcorn_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    const FixedComplex &h = param1_fixed, &K = param2_fixed;
    FixedComplex a = fn_fixed(1, {fm(K.x, y), fm(K.y, y)});
    a.x = wrap_add(a.x, y);
    a = fn_fixed(0, a);
    FixedComplex t1 = fixed_complex_multiply(h, a, fixed_shift);
    FixedComplex b = fn_fixed(3, {fm(K.x, x), fm(K.y, x)});
    b.x = wrap_add(b.x, x);
    b = fn_fixed(2, b);
    FixedComplex t3 = fixed_complex_multiply(h, b, fixed_shift);
    return general_ending_fixed({wrap_sub(wrap_sub(x, t3.y), t1.x), wrap_sub(wrap_sub(y, t3.x), t1.y)});
}

int16_t popcorn_special_step_float(void*, void*, void*)
{
    return general_ending_float(old_formula_float(z_old_float.x, z_old_float.y));
}

int16_t popcorn_special_step_fixed(void*, void*, void*)
{
    return general_ending_fixed(old_formula_fixed(z_old_fixed.x, z_old_fixed.y));
}

// Unlike the special form, this one tests the modulus alone and not the single parts, so the two
// can escape at different steps.
int16_t popcorn_old_step_float(void*, void*, void*)
{
    DoubleComplex z = old_formula_float(z_old_float.x, z_old_float.y);
    z_new_float = z;
    bool plotted = drawn_as_orbits();
    if (plotted) {
        plot_orbit_point_float(z.x, z.y, orbit_colour());
        z_old_float = z;
    }
    if (!plotted) square_re = z.x * z.x;   // after plotting the previous square stays
    square_im = z.y * z.y;
    modulus_sq = square_re + square_im;
    if (modulus_sq >= escape_limit) return 1;
    z_old_float = z;
    return 0;
}

int16_t popcorn_old_step_fixed(void*, void*, void*)
{
    FixedComplex z = old_formula_fixed(z_old_fixed.x, z_old_fixed.y);
    z_new_fixed = z;
    if (drawn_as_orbits()) {
        plot_orbit_point_fixed(z.x, z.y, orbit_colour());
        z_old_fixed = z;
    } else {
        // While orbits are drawn both squares keep their values from before the call, where the
        // float form keeps only the real one. The modulus test below then works on those older
        // squares.
        square_re_fixed = fm(z.x, z.x);
        square_im_fixed = fm(z.y, z.y);
    }
    modulus_sq_fixed = wrap_add(square_re_fixed, square_im_fixed);
    if (modulus_sq_fixed >= escape_limit_fixed || modulus_sq_fixed < 0) return 1;
    z_old_fixed = z;
    return 0;
}
