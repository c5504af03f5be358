// Orbit steps of the Mandelbrot and Julia sets and their direct relatives:
// fourth power, integer and complex powers, z^n + z^z, manowar, spider,
// tetration, circle and the vorks family.  Double steps compute in long
// double and store doubles; fixed steps use fixed_multiply and wrapping sums.
#include "formulas/quadratic_steps.h"

#include "state/engine_state.h"
#include "state/formula_state.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/complex_functions.h"
#include "formulas/kernels.h"
#include "formulas/later_routines.h"
#include "formulas/type_routines.h"
#include "state/display_state.h"

using LD = long double;

namespace {
// Rounds each part once, after the whole expression has been formed in long double; rounding at an
// earlier point could change the orbit's last bits.
DoubleComplex to_double(LD x, LD y)
{
    return {static_cast<double>(x), static_cast<double>(y)};
}

// 2xy in fixed point.
int32_t twice_product(int32_t x, int32_t y)
{
    // Shifting by one bit less than fixed_shift leaves the product doubled. With a shift of 24,
    // 1.5 times 2 has 3 * 2^48 as its raw product; moved down 23 bits it is 6 * 2^24, which reads
    // as 6.
    return fixed_multiply(x, y, static_cast<int16_t>(fixed_shift - 1));
}

FixedComplex fixed_add(FixedComplex a, FixedComplex b)
{
    return {wrap_add(a.x, b.x), wrap_add(a.y, b.y)};
}

// fn1 of v through the top slot of the operand stack.
DoubleComplex fn1_float(DoubleComplex v)
{
    // The slot carries both the argument and the result, so whatever it held before is lost.
    operand_top->d = v;
    chosen_fn_float[0]();
    return operand_top->d;
}

// The fixed functions work on the l member of the slot and the floating ones on d, so the member
// written must match the table called.
FixedComplex fn1_fixed(FixedComplex v)
{
    operand_top->l = v;
    chosen_fn_fixed[0]();
    return operand_top->l;
}

// Takes its operands by value, so a caller may assign the result to one of them, as the power loop
// below does.
DoubleComplex multiply_float(DoubleComplex a, DoubleComplex b)
{
    return to_double(static_cast<LD>(a.x) * b.x - static_cast<LD>(a.y) * b.y,
                     static_cast<LD>(a.x) * b.y + static_cast<LD>(a.y) * b.x);
}
}

// ---- Complex integer powers ----

void complex_int_power_float(const DoubleComplex* z, int16_t n_in, DoubleComplex* out)
{
    // Widened to int before the sign changes, so that even -32768 has a positive counterpart.
    int n = n_in < 0 ? -static_cast<int>(n_in) : n_in;
    // The lowest bit of n decides the first factor: z for an odd power, 1 for an even one. A power
    // of 0 skips the loop and gives 1, also for z = 0.
    DoubleComplex result = (n & 1) ? *z : DoubleComplex{1.0, 0.0};
    // Works on a copy and writes out at the end, so z and out may point to the same number.
    DoubleComplex s = *z;
    // Each pass squares s and multiplies it in when the next bit of n is set. For n = 5 the result
    // starts as z; the first pass makes s = z^2 and skips it, the second makes s = z^4 and gives
    // z^5.
    while (n > 1) {
        n >>= 1;
        s = to_double(static_cast<LD>(s.x) * s.x - static_cast<LD>(s.y) * s.y, 2.0L * s.x * s.y);
        if (n & 1)
            result = multiply_float(result, s);
    }
    if (n_in < 0) {
        // The reciprocal is the conjugate over the squared modulus: for 1 + i, d is 2 and the
        // result 0.5 - 0.5i. d is also 0 when the squares of a tiny result underflow.
        double d = static_cast<double>(static_cast<LD>(result.x) * result.x + static_cast<LD>(result.y) * result.y);
        if (d != 0)
            result = {result.x / d, -(result.y / d)};
        else
            result = {1e10, 1e10};
    }
    *out = result;
}

int16_t complex_int_power_fixed(const FixedComplex* z, int16_t n_in, FixedComplex* out, int16_t shift)
{
    overflow_flag = 0;
    int n = n_in < 0 ? -static_cast<int>(n_in) : n_in;
    // One is built from the shift passed in, not from fixed_one, so the result has the caller's
    // scale.
    FixedComplex result = (n & 1) ? *z : FixedComplex{wrap_shift_left(1, shift), 0};
    FixedComplex s = *z;
    while (n > 1) {
        n >>= 1;
        s = {wrap_sub(fixed_multiply(s.x, s.x, shift), fixed_multiply(s.y, s.y, shift)),
             fixed_multiply(s.x, s.y, static_cast<int16_t>(shift - 1))};
        // Leaves before out is written, so the caller's number keeps its old content. A caller
        // must look at the returned flag before it uses the result.
        if (overflow_flag)
            return overflow_flag;
        if (n & 1)
            result = fixed_complex_multiply(result, s, shift);
    }
    // A zero result raises the flag but is still stored in out for a positive power, unlike an
    // overflowing square, which stores nothing.
    if (result.x == 0 && result.y == 0)
        overflow_flag = 1;
    if (n_in < 0) {
        // The squared modulus can round to zero for a result that is not zero: with a shift of 24,
        // a part of 2^-13 has a square of 2^-26, below the smallest step. The flag then stands in
        // for the reciprocal.
        int32_t d = wrap_add(fixed_multiply(result.x, result.x, shift), fixed_multiply(result.y, result.y, shift));
        if (d != 0)
            result = {fixed_divide(result.x, d, shift), wrap_neg(fixed_divide(result.y, d, shift))};
        else
            overflow_flag = 1;
    }
    *out = result;
    return overflow_flag;
}

// ---- Mandelbrot and Julia ----

int16_t julia_step_fixed(void*, void*, void*)
{
    const FixedComplex c = *current_param_fixed;
    // Relies on the squares of the current z_old_fixed, left by the pixel start before the first
    // step and by the escape test after that.
    z_new_fixed.x = wrap_add(wrap_sub(square_re_fixed, square_im_fixed), c.x);
    z_new_fixed.y = wrap_add(twice_product(z_old_fixed.x, z_old_fixed.y), c.y);
    // The test does more than decide: it also stores the new value and its squares for the next
    // step, so z_new_fixed must be complete before the call.
    return escape_test_fixed_ptr();
}

int16_t julia_step_float(void*, void*, void*)
{
    const DoubleComplex c = *current_param_float;
    z_new_float = to_double(static_cast<LD>(c.x) - square_im + square_re,
                            2.0L * z_old_float.y * z_old_float.x + c.y);
    return escape_test_float_ptr();
}

// The fourth power in two squarings, testing the intermediate square: an
// orbit can end half-way, and the second half starts from the value and the
// squares the test stored.
int16_t mandel4_step_fixed(void*, void*, void*)
{
    z_new_fixed.x = wrap_sub(square_re_fixed, square_im_fixed);
    z_new_fixed.y = twice_product(z_old_fixed.x, z_old_fixed.y);
    if (escape_test_fixed_ptr())
        return 1;
    // The constant enters in the second half only, so the full step gives z^4 + c. From z = 1 + i
    // the first half gives 2i and the second -4 + c.
    const FixedComplex c = *current_param_fixed;
    z_new_fixed.x = wrap_add(wrap_sub(square_re_fixed, square_im_fixed), c.x);
    z_new_fixed.y = wrap_add(twice_product(z_old_fixed.x, z_old_fixed.y), c.y);
    return escape_test_fixed_ptr();
}

int16_t mandel4_step_float(void*, void*, void*)
{
    z_new_float = to_double(static_cast<LD>(square_re) - square_im, 2.0L * z_old_float.x * z_old_float.y);
    // Ends the orbit on z^2 alone, before c has been added.
    if (escape_test_float_ptr())
        return 1;
    const DoubleComplex c = *current_param_float;
    z_new_float = to_double(static_cast<LD>(square_re) - square_im + c.x, 2.0L * z_old_float.x * z_old_float.y + c.y);
    return escape_test_float_ptr();
}

// ---- Powers ----

int16_t zpower_step_fixed(void*, void*, void*)
{
    if (complex_int_power_fixed(&z_old_fixed, int_power, &z_new_fixed, fixed_shift)) {
        // An overflowing power lands on 8 + 8i, which any limit up to 128 rejects.
        z_new_fixed.x = wrap_shift_left(8, fixed_shift);
        // The replacement covers both parts because the power may have returned without writing
        // z_new_fixed at all.
        z_new_fixed.y = z_new_fixed.x;
    }
    // c is added in either case, so after an overflow the value tested is 8 + 8i + c.
    z_new_fixed = fixed_add(z_new_fixed, *current_param_fixed);
    return escape_test_fixed_ptr();
}

int16_t zpower_step_float(void*, void*, void*)
{
    // No flag to check here: a negative power of zero comes back as 1e10 + 1e10i and goes through
    // the ordinary escape test.
    complex_int_power_float(&z_old_float, int_power, &z_new_float);
    z_new_float = to_double(static_cast<LD>(z_new_float.x) + current_param_float->x,
                            static_cast<LD>(z_new_float.y) + current_param_float->y);
    return escape_test_float_ptr();
}

int16_t zpower_complex_step_float(void*, void*, void*)
{
    const DoubleComplex r = *complex_power(z_old_float, param2_float);
    z_new_float = to_double(static_cast<LD>(r.x) + current_param_float->x, static_cast<LD>(r.y) + current_param_float->y);
    return escape_test_float_ptr();
}

int16_t zpower_complex_step_fixed(void*, void*, void*)
{
    // The power is taken in floating point: both operands are divided by the fixed-point one, and
    // the result is scaled back below.
    const double one = static_cast<double>(fixed_one);
    const DoubleComplex z{z_old_fixed.x / one, z_old_fixed.y / one};
    const DoubleComplex w{param2_fixed.x / one, param2_fixed.y / one};
    const DoubleComplex r = *complex_power(z, w);
    // Each part is held against the limit on its own before the conversion, because a large value
    // would not fit the fixed format.
    if ((r.x < 0 ? -r.x : r.x) >= fixed_float_limit || (r.y < 0 ? -r.y : r.y) >= fixed_float_limit) {
        overflow_flag = 1;   // z_new_fixed keeps its value; c is still added
    } else {
        z_new_fixed.x = trunc_to_s32(r.x * one);
        z_new_fixed.y = trunc_to_s32(r.y * one);
    }
    z_new_fixed = fixed_add(z_new_fixed, *current_param_fixed);
    return escape_test_fixed_ptr();
}

int16_t zzpower_step_float(void*, void*, void*)
{
    // The exponent is cut towards zero, so 2.9 gives 2 and -2.9 gives -2. The step then forms z^n
    // + z^z + c.
    const int16_t n = static_cast<int16_t>(trunc_to_s32(param_values[2]));
    DoubleComplex a;
    complex_int_power_float(&z_old_float, n, &a);
    const DoubleComplex b = *complex_power(z_old_float, z_old_float);
    z_new_float = to_double(static_cast<LD>(a.x) + b.x + current_param_float->x,
                            static_cast<LD>(a.y) + b.y + current_param_float->y);
    return escape_test_float_ptr();
}

// ---- Manowar and spider: the companion value changes after z' ----

int16_t manowar_step_fixed(void*, void*, void*)
{
    const FixedComplex c = *current_param_fixed;
    // Keeps the z this step started from: it becomes the companion below, while the escape test
    // replaces z_old_fixed with the new value.
    const FixedComplex z = z_old_fixed;
    z_new_fixed.x = wrap_add(wrap_add(wrap_sub(square_re_fixed, square_im_fixed), orbit_aux_fixed.x), c.x);
    z_new_fixed.y = wrap_add(wrap_add(twice_product(z.x, z.y), orbit_aux_fixed.y), c.y);
    orbit_aux_fixed = z;
    return escape_test_fixed_ptr();
}

int16_t manowar_step_float(void*, void*, void*)
{
    const DoubleComplex c = *current_param_float;
    const DoubleComplex z = z_old_float;
    z_new_float = to_double(static_cast<LD>(square_re) - square_im + orbit_aux_float.x + c.x,
                            2.0L * z.x * z.y + orbit_aux_float.y + c.y);
    orbit_aux_float = z;
    return escape_test_float_ptr();
}

int16_t spider_step_fixed(void*, void*, void*)
{
    z_new_fixed.x = wrap_add(wrap_sub(square_re_fixed, square_im_fixed), orbit_aux_fixed.x);
    z_new_fixed.y = wrap_add(twice_product(z_old_fixed.x, z_old_fixed.y), orbit_aux_fixed.y);
    // The companion is halved and the new z added, so z_new_fixed has to be computed first, from
    // the old companion. With z = 0 and a companion of 1, the new z is 1 and the companion becomes
    // 1.5.
    orbit_aux_fixed.x = wrap_add(shift_right(orbit_aux_fixed.x, 1), z_new_fixed.x);
    orbit_aux_fixed.y = wrap_add(shift_right(orbit_aux_fixed.y, 1), z_new_fixed.y);
    return escape_test_fixed_ptr();
}

int16_t spider_step_float(void*, void*, void*)
{
    z_new_float = to_double(static_cast<LD>(square_re) - square_im + orbit_aux_float.x,
                            2.0L * z_old_float.x * z_old_float.y + orbit_aux_float.y);
    // Uses z_new_float after its rounding to double, the same value the escape test receives.
    orbit_aux_float = to_double(static_cast<LD>(orbit_aux_float.x) / 2 + z_new_float.x,
                                static_cast<LD>(orbit_aux_float.y) / 2 + z_new_float.y);
    return escape_test_float_ptr();
}

// ---- Tetration and circle ----

int16_t tetrate_step_float(void*, void*, void*)
{
    // The constant is the base and z the exponent, and nothing is added afterwards.
    z_new_float = *complex_power(*current_param_float, z_old_float);
    return escape_test_float_ptr();
}

int16_t circle_step_float(void*, void*, void*)
{
    // Colours by the squared distance from the origin times the first parameter. The squares must
    // come from the pixel start, since the step returns 1 at once and no earlier test fills them.
    const int32_t i = trunc_to_s32((static_cast<LD>(square_re) + square_im) * param_values[0]);
    // With 256 colours, 300 becomes 44 and -300 becomes -44. A colour count of 0 leaves the number
    // whole and avoids a division by zero.
    pixel_iterations = color_count != 0 ? i % color_count : i;   // keeps the dividend's sign
    return 1;
}

// ---- Vorks family ----

int16_t vorks_step_fixed(void*, void*, void*)
{
    // The step is z^2 * k + c, with k set by the pixel start and constant through the orbit.
    const FixedComplex u{wrap_sub(square_re_fixed, square_im_fixed), twice_product(z_old_fixed.x, z_old_fixed.y)};
    z_new_fixed = fixed_add(fixed_complex_multiply(u, vorks_factor_fixed, fixed_shift), *current_param_fixed);
    return escape_test_fixed_ptr();
}

int16_t vorks_step_float(void*, void*, void*)
{
    // The square stays in long double until c has been added, so each part is rounded once.
    const LD ux = static_cast<LD>(square_re) - square_im;
    const LD uy = 2.0L * z_old_float.x * z_old_float.y;
    const DoubleComplex k = vorks_factor_float;
    const DoubleComplex c = *current_param_float;
    z_new_float = to_double(ux * k.x - uy * k.y + c.x, ux * k.y + uy * k.x + c.y);
    return escape_test_float_ptr();
}

int16_t complex_vorks_step_float(void*, void*, void*)
{
    // Here the square is rounded to doubles first, because the multiply routine takes the
    // addresses of DoubleComplex operands.
    DoubleComplex u = to_double(static_cast<LD>(square_re) - square_im, 2.0L * z_old_float.x * z_old_float.y);
    DoubleComplex t;
    fpu_complex_multiply(&u, &vorks_factor_float, &t);
    z_new_float = to_double(static_cast<LD>(t.x) + current_param_float->x, static_cast<LD>(t.y) + current_param_float->y);
    return escape_test_float_ptr();
}

int16_t vorks_power_step_fixed(void*, void*, void*)
{
    // The step is k * fn1(z) + c, with k read from orbit_aux_fixed, where
    // vorks_power_pixel_start_fixed stores it.
    const FixedComplex t = fn1_fixed(z_old_fixed);
    z_new_fixed = fixed_add(fixed_complex_multiply(orbit_aux_fixed, t, fixed_shift), *current_param_fixed);
    return escape_test_fixed_ptr();
}

int16_t vorks_power_step_float(void*, void*, void*)
{
    const DoubleComplex t = fn1_float(z_old_float);
    const DoubleComplex k = orbit_aux_float;
    const DoubleComplex c = *current_param_float;
    z_new_float = to_double(static_cast<LD>(k.x) * t.x - static_cast<LD>(k.y) * t.y + c.x,
                            static_cast<LD>(k.y) * t.x + static_cast<LD>(k.x) * t.y + c.y);
    return escape_test_float_ptr();
}

// The new real part, not t.x, enters the imaginary part.
int16_t quon_error_step_fixed(void*, void*, void*)
{
    const FixedComplex t = fn1_fixed(z_old_fixed);
    const FixedComplex k = orbit_aux_fixed;
    const int32_t re = wrap_sub(fixed_multiply(k.x, t.x, fixed_shift), fixed_multiply(k.y, t.y, fixed_shift));
    // With k = 1 + 2i and t = 3 + 4i, re is 3 - 8 = -5 and im is 2 * -5 - 1 * 4 = -14, where an
    // ordinary complex product would give 10.
    const int32_t im = wrap_sub(fixed_multiply(k.y, re, fixed_shift), fixed_multiply(k.x, t.y, fixed_shift));
    z_new_fixed = fixed_add({re, im}, *current_param_fixed);
    return escape_test_fixed_ptr();
}

int16_t quon_error_step_float(void*, void*, void*)
{
    const DoubleComplex t = fn1_float(z_old_float);
    const DoubleComplex k = orbit_aux_float;
    // Rounded to double before it is used again, so the imaginary part is built from the stored
    // precision and not from the long double value.
    const double re = static_cast<double>(static_cast<LD>(k.x) * t.x - static_cast<LD>(k.y) * t.y);
    const LD im = static_cast<LD>(k.y) * re - static_cast<LD>(k.x) * t.y;
    z_new_float = to_double(static_cast<LD>(re) + current_param_float->x, im + current_param_float->y);
    return escape_test_float_ptr();
}
