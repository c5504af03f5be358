// Orbit steps of the types built on the user functions fn1..fn4, with the
// special forms that the image set-ups install for cheaper formulas.
//
// fn_k(v): v goes into the slot at operand_top, the chosen operation of slot
// k - 1 runs, and the result is read back from the slot.  Complex products
// in fixed point use the fixed complex multiply at fixed_shift.
#include <cmath>

#include "state/engine_state.h"
#include "state/formula_state.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "state/iteration_state.h"
#include "formulas/kernels.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"

namespace {

using ld = long double;

// k counts from 0, so 0 runs fn1 and 1 runs fn2. The slot at operand_top is overwritten by each
// call, which is why the result is returned as a copy: it stays valid when a second function runs.
DoubleComplex fn_float(int k, DoubleComplex v)
{
    operand_top->d = v;
    chosen_fn_float[k]();
    return operand_top->d;
}

FixedComplex fn_fixed(int k, FixedComplex v)
{
    operand_top->l = v;
    chosen_fn_fixed[k]();
    return operand_top->l;
}

DoubleComplex mul(DoubleComplex a, DoubleComplex b)
{
    DoubleComplex r;
    fpu_complex_multiply(&a, &b, &r);
    return r;
}

FixedComplex mul(FixedComplex a, FixedComplex b) { return fixed_complex_multiply(a, b, fixed_shift); }

DoubleComplex add(DoubleComplex a, DoubleComplex b) { return {a.x + b.x, a.y + b.y}; }
DoubleComplex sub(DoubleComplex a, DoubleComplex b) { return {a.x - b.x, a.y - b.y}; }
// These sums wrap without setting overflow_flag; in the fixed steps the flag comes from products
// and divisions, not from additions.
FixedComplex add(FixedComplex a, FixedComplex b) { return {wrap_add(a.x, b.x), wrap_add(a.y, b.y)}; }
FixedComplex sub(FixedComplex a, FixedComplex b) { return {wrap_sub(a.x, b.x), wrap_sub(a.y, b.y)}; }

int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); }
// Computes 2ab by shifting one bit less: at fixed_shift 24 the product is shifted by 23. The
// doubling is thus covered by the multiply's overflow check and keeps one more bit than doubling
// afterwards.
int32_t twice_product(int32_t a, int32_t b) { return fixed_multiply(a, b, static_cast<int16_t>(fixed_shift - 1)); }

// Values to and from the 16 fraction bits of the fixed elementary functions.
int32_t to16(int32_t v) { return fixed_shift >= 16 ? v >> (fixed_shift - 16) : wrap_shift_left(v, 16 - fixed_shift); }
// The inverse of to16, apart from lost low bits. At fixed_shift 24, 1.5 is 25165824; to16 shifts
// it right by 8 to 98304, and from16 shifts it back.
int32_t from16(int32_t v) { return fixed_shift >= 16 ? wrap_shift_left(v, fixed_shift - 16) : v >> (16 - fixed_shift); }

// z^2 from the squares the last test left.
DoubleComplex z_squared_float()
{
    // square_re and square_im must still belong to z_old_float; only the cross term is worked out
    // here, in long double until the final rounding.
    return {square_re - square_im, static_cast<double>(2 * static_cast<ld>(z_old_float.x) * z_old_float.y)};
}
FixedComplex z_squared_fixed()
{
    return {wrap_sub(square_re_fixed, square_im_fixed), twice_product(z_old_fixed.x, z_old_fixed.y)};
}

// Own escape rule: the new value becomes the old one.
int16_t keep_float(DoubleComplex z)
{
    // No escape test follows to carry the new value over, so both variables are set here; the next
    // step reads z_old_float. The 0 means go on, and the limit check waits until the start of the
    // next step. The squares are not refreshed.
    z_new_float = z;
    z_old_float = z;
    return 0;
}
int16_t keep_fixed(FixedComplex z)
{
    z_new_fixed = z;
    z_old_fixed = z;
    return 0;
}

int16_t end_float(DoubleComplex z)
{
    // The test takes its input from z_new_float, so the store must come first. Its result becomes
    // the result of the step.
    z_new_float = z;
    return escape_test_float_ptr();
}
int16_t end_fixed(FixedComplex z)
{
    z_new_fixed = z;
    return escape_test_fixed_ptr();
}

// A value exactly at the limit counts as past it.
bool past(double v, double limit) { return std::fabs(v) >= limit; }
bool past(int32_t v, int32_t limit) { return wrap_abs(v) >= limit; }

// e^z in double: library exp and the kernel's sine and cosine.
DoubleComplex exp_float(DoubleComplex z)
{
    // Uses e^(x+iy) = e^x (cos y + i sin y). The size of x is not checked here, so the caller has
    // to bound it first.
    double e = rt_exp(z.x);
    double s, c;
    fpu_sin_cos(&z.y, &s, &c);
    return {e * c, e * s};
}

// e^z in fixed point through the 16.16 kernels.
FixedComplex exp_fixed(FixedComplex z)
{
    int32_t e = from16(fixed_exp(to16(z.x)));
    int32_t s, c;
    fixed_sin_cos(to16(z.y), &s, &c);
    return {fm(e, from16(c)), fm(e, from16(s))};
}

// After an overflow of the fixed form: the double value of z, its squares,
// the double result through the double escape test, and the conversion back.
void recompute_in_double(DoubleComplex (*compute)())
{
    // The fixed routines only ever set the flag, so it is cleared here; left set, it would send
    // the following steps through the double path as well.
    overflow_flag = 0;
    double one = static_cast<double>(fixed_one);
    // Dividing by fixed_one undoes the fixed scale: with fixed_one 16777216, the stored 37748736
    // becomes 2.25.
    z_old_float = {z_old_fixed.x / one, z_old_fixed.y / one};
    // The squares are rebuilt from the converted z because compute takes no arguments and may read
    // them, as the callback of fn_of_zsqr_step_fixed does.
    square_re = z_old_float.x * z_old_float.x;
    square_im = z_old_float.y * z_old_float.y;
    z_new_float = compute();
    escape_test_float_ptr();
    if (release > 1899) {
        z_new_fixed = {double_times_fixed_one(z_new_float.x, fixed_shift),
                       double_times_fixed_one(z_new_float.y, fixed_shift)};
    } else {
        z_new_fixed = {trunc_to_s32(z_new_float.x / one), trunc_to_s32(z_new_float.y / one)};
    }
}

}  // namespace

// ---- lambdafn and mandelfn: z' = c fn1(z), own escape rule ----

int16_t lambda_fn_step_float(void*, void*, void*)
{
    // The limit is checked on the incoming z, before the function runs. Each part is compared
    // alone, so the region is a square: with a root of 8, (7, 7) goes on although its modulus is
    // about 9.9. Returning 1 ends the orbit and leaves z as it was.
    if (past(z_old_float.x, escape_root) || past(z_old_float.y, escape_root)) return 1;
    return keep_float(mul(*current_param_float, fn_float(0, z_old_float)));
}

int16_t lambda_fn_step_fixed(void*, void*, void*)
{
    if (past(z_old_fixed.x, escape_root_fixed) || past(z_old_fixed.y, escape_root_fixed)) return 1;
    return keep_fixed(mul(*current_param_fixed, fn_fixed(0, z_old_fixed)));
}

// Only the imaginary part can end the orbit. That suits sin and cos, which are periodic in x and
// grow with |y|; the function run is still whatever slot 0 holds.
int16_t lambda_sin_step_float(void*, void*, void*)
{
    if (past(z_old_float.y, escape_root)) return 1;
    return keep_float(mul(*current_param_float, fn_float(0, z_old_float)));
}

int16_t lambda_sin_step_fixed(void*, void*, void*)
{
    if (past(z_old_fixed.y, escape_root_fixed)) return 1;
    return keep_fixed(mul(*current_param_fixed, fn_fixed(0, z_old_fixed)));
}

// The mirror case: only the real part is tested, as suits sinh and cosh, which grow with |x| and
// are periodic in y.
int16_t lambda_sinh_step_float(void*, void*, void*)
{
    if (past(z_old_float.x, escape_root)) return 1;
    return keep_float(mul(*current_param_float, fn_float(0, z_old_float)));
}

int16_t lambda_sinh_step_fixed(void*, void*, void*)
{
    if (past(z_old_fixed.x, escape_root_fixed)) return 1;
    return keep_fixed(mul(*current_param_fixed, fn_fixed(0, z_old_fixed)));
}

// Works out the exponential itself and does not use slot 0.
int16_t lambda_exp_step_float(void*, void*, void*)
{
    double x = z_old_float.x, y = z_old_float.y;
    // From release 2003 on, the limits are the 1000 and 8 that the fixed form uses too. The older
    // 640 still keeps e^x near 1e278, inside the range of a double.
    if (release > 2002) {
        if (std::fabs(y) >= 1000 || std::fabs(x) >= 8) return 1;
    } else {
        if (std::fabs(y) >= 1e8 || std::fabs(x) >= 640) return 1;
    }
    double s, c;
    fpu_sin_cos(&y, &s, &c);
    // A large x ends the orbit only while cos y is not negative. With a limit of 4, (5, 0) ends,
    // but (5, 3.14) goes on, because its e^z has a negative real part.
    if (x >= escape_limit && c >= 0) return 1;
    double e = rt_exp(x);
    orbit_aux_float = {e * c, e * s};
    return keep_float(mul(*current_param_float, orbit_aux_float));
}

int16_t lambda_exp_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    if (past(y, wrap_shift_left(1000, fixed_shift)) || past(x, wrap_shift_left(8, fixed_shift))) return 1;
    int32_t s, c;
    fixed_sin_cos(to16(y), &s, &c);
    // Same rule as in the double form, decided before the exponential is computed.
    if (x >= escape_limit_fixed && c >= 0) return 1;
    int32_t e = from16(fixed_exp(to16(x)));
    orbit_aux_fixed = {fm(e, from16(c)), fm(e, from16(s))};
    const FixedComplex& k = *current_param_fixed;
    const FixedComplex& u = orbit_aux_fixed;
    return keep_fixed({wrap_sub(fm(k.x, u.x), fm(k.y, u.y)), wrap_add(fm(k.x, u.y), fm(k.y, u.x))});
}

// ---- Steps that end with the escape test ----

int16_t fn_plus_exp_step_float(void*, void*, void*)
{
    // Bounds x for exp_float: e^640 is about 1e278, which a double can still hold. y needs no
    // bound, since it only enters through sine and cosine.
    if (std::fabs(z_old_float.x) >= 640) return 1;
    DoubleComplex t = fn_float(0, z_old_float);
    DoubleComplex e = exp_float(z_old_float);
    return end_float(add(add(t, e), *current_param_float));
}

int16_t fn_plus_exp_step_fixed(void*, void*, void*)
{
    // Here both parts are limited, and a value exactly at fixed_fn_limit still goes on.
    if (wrap_abs(z_old_fixed.x) > fixed_fn_limit || wrap_abs(z_old_fixed.y) > fixed_fn_limit) return 1;
    FixedComplex e = exp_fixed(z_old_fixed);
    FixedComplex t = fn_fixed(0, z_old_fixed);
    return end_fixed(add(add(t, e), *current_param_fixed));
}

// z' = fn1(z) + z^2 + c, with z^2 taken from the squares of the last test.
int16_t fn_plus_zsqrd_step_float(void*, void*, void*)
{
    DoubleComplex q = add(z_squared_float(), *current_param_float);
    return end_float(add(fn_float(0, z_old_float), q));
}

int16_t fn_plus_zsqrd_step_fixed(void*, void*, void*)
{
    FixedComplex q = add(z_squared_fixed(), *current_param_fixed);
    return end_fixed(add(fn_fixed(0, z_old_fixed), q));
}

// orbit_aux_float is a constant term here: it must be set before the orbit starts, and the step
// only reads it.
int16_t fn_z_plus_fn_pix_step_float(void*, void*, void*)
{
    return end_float(add(fn_float(0, z_old_float), orbit_aux_float));
}

int16_t fn_z_plus_fn_pix_step_fixed(void*, void*, void*)
{
    return end_fixed(add(fn_fixed(0, z_old_fixed), orbit_aux_fixed));
}

// z' = p1 fn1(z) z + p2 z, the general form with three complex products.
int16_t fn_z_plus_z_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    DoubleComplex t = mul(mul(param1_float, fn_float(0, z)), z);
    return end_float(add(t, mul(param2_float, z)));
}

int16_t fn_z_plus_z_step_fixed(void*, void*, void*)
{
    FixedComplex z = z_old_fixed;
    FixedComplex t = mul(mul(param1_fixed, fn_fixed(0, z)), z);
    return end_fixed(add(t, mul(param2_fixed, z)));
}

// The general form with p1 = p2 = 1, which leaves one complex product. For fn1(z) = 3 and z = 2 it
// gives 6 + 2 = 8.
int16_t fn_z_plus_z_special1_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    return end_float(add(mul(fn_float(0, z), z), z));
}

int16_t fn_z_plus_z_special1_step_fixed(void*, void*, void*)
{
    FixedComplex z = z_old_fixed;
    return end_fixed(add(mul(fn_fixed(0, z), z), z));
}

// The form for p1 = 1 and p2 = -1; the same numbers give 6 - 2 = 4.
int16_t fn_z_plus_z_special2_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    return end_float(sub(mul(fn_float(0, z), z), z));
}

int16_t fn_z_plus_z_special2_step_fixed(void*, void*, void*)
{
    FixedComplex z = z_old_fixed;
    return end_fixed(sub(mul(fn_fixed(0, z), z), z));
}

// Squares fn1(z) in long double and narrows once at the end: (3, 4) becomes (-7, 24).
int16_t sqr_fn_step_float(void*, void*, void*)
{
    DoubleComplex t = fn_float(0, z_old_float);
    ld tx = t.x, ty = t.y;
    return end_float({static_cast<double>(tx * tx - ty * ty), static_cast<double>(2 * tx * ty)});
}

int16_t sqr_fn_step_fixed(void*, void*, void*)
{
    FixedComplex t = fn_fixed(0, z_old_fixed);
    return end_fixed({wrap_sub(fm(t.x, t.x), fm(t.y, t.y)), twice_product(t.x, t.y)});
}

int16_t sqr_recip_fn_step_float(void*, void*, void*)
{
    // z_old_float itself is replaced by fn1(z), so the incoming z is gone for whatever reads it
    // afterwards.
    z_old_float = fn_float(0, z_old_float);
    ld tx = z_old_float.x, ty = z_old_float.y;
    ld d = tx * tx + ty * ty;
    if (d != 0) {
        // The reciprocal is the conjugate over the squared modulus. For fn1(z) = 2i, d is 4, the
        // reciprocal is -0.5i and its square -0.25.
        tx = tx / d;
        ty = -ty / d;
    } else {
        // A zero divisor is replaced by a huge reciprocal, whose square comes out as (0, 2e20).
        tx = 1e10;
        ty = 1e10;
    }
    return end_float({static_cast<double>(tx * tx - ty * ty), static_cast<double>(2 * tx * ty)});
}

int16_t sqr_recip_fn_step_fixed(void*, void*, void*)
{
    z_old_fixed = fn_fixed(0, z_old_fixed);
    FixedComplex t = z_old_fixed;
    int32_t d = wrap_add(fm(t.x, t.x), fm(t.y, t.y));
    // d can be 0 for a nonzero t, because small squares vanish in the shift: at fixed_shift 24,
    // parts below 4096 square to 0. The flag is then set and t goes on undivided.
    if (d != 0) {
        t.x = fixed_divide(t.x, d, fixed_shift);
        t.y = wrap_neg(fixed_divide(t.y, d, fixed_shift));
    } else {
        overflow_flag = 1;
    }
    return end_fixed({wrap_sub(fm(t.x, t.x), fm(t.y, t.y)), twice_product(t.x, t.y)});
}

int16_t fn_of_zsqr_step_float(void*, void*, void*)
{
    return end_float(fn_float(0, z_squared_float()));
}

int16_t fn_of_zsqr_step_fixed(void*, void*, void*)
{
    // The squaring itself may already set overflow_flag, which the check further down also
    // catches.
    orbit_aux_fixed = z_squared_fixed();
    const int32_t four = 4 * 65536;
    // four is 262144, which is 4.0 at 16 fraction bits. Beyond it the fixed function is not called
    // at all, and the flag sends the step to the double path.
    if (release > 1900 && (wrap_abs(orbit_aux_fixed.x) > four || wrap_abs(orbit_aux_fixed.y) > four)) {
        overflow_flag = 1;
    } else {
        z_new_fixed = fn_fixed(0, orbit_aux_fixed);
    }
    // Covers an overflow in the squaring, in the function or from the range check; z_new_fixed is
    // then replaced by the converted double result.
    if (overflow_flag) {
        recompute_in_double([] {
            DoubleComplex u = {square_re - square_im, 2 * z_old_float.x * z_old_float.y};
            return fn_float(0, u);
        });
    }
    // Whichever path produced z_new_fixed, the fixed test decides the result of the step.
    return escape_test_fixed_ptr();
}

int16_t fn_plus_fn_step_float(void*, void*, void*)
{
    // The first result is copied out of the operand slot before fn2 reuses it.
    DoubleComplex a = mul(param1_float, fn_float(0, z_old_float));
    DoubleComplex b = mul(param2_float, fn_float(1, z_old_float));
    return end_float(add(a, b));
}

int16_t fn_plus_fn_step_fixed(void*, void*, void*)
{
    FixedComplex a = mul(param1_fixed, fn_fixed(0, z_old_fixed));
    FixedComplex b = mul(param2_fixed, fn_fixed(1, z_old_fixed));
    return end_fixed(add(a, b));
}

// The case p1 = p2 = 1 of fn_plus_fn_step_float, without its two complex products.
int16_t fn_plus_fn_special1_step_float(void*, void*, void*)
{
    DoubleComplex a = fn_float(0, z_old_float);
    return end_float(add(a, fn_float(1, z_old_float)));
}

int16_t fn_plus_fn_special1_step_fixed(void*, void*, void*)
{
    FixedComplex a = fn_fixed(0, z_old_fixed);
    return end_fixed(add(a, fn_fixed(1, z_old_fixed)));
}

// The case p1 = 1, p2 = -1: the second function is subtracted.
int16_t fn_plus_fn_special2_step_float(void*, void*, void*)
{
    DoubleComplex a = fn_float(0, z_old_float);
    return end_float(sub(a, fn_float(1, z_old_float)));
}

int16_t fn_plus_fn_special2_step_fixed(void*, void*, void*)
{
    FixedComplex a = fn_fixed(0, z_old_fixed);
    return end_fixed(sub(a, fn_fixed(1, z_old_fixed)));
}

// z' = p1 fn1(z) + p2 z^2, which is what fn_plus_fn_step_float gives when fn2 is sqr. Slot 1 is
// not run; the squares of the last test serve instead.
int16_t trig_special_a_step_float(void*, void*, void*)
{
    DoubleComplex q = mul(param2_float, z_squared_float());
    return end_float(add(mul(param1_float, fn_float(0, z_old_float)), q));
}

int16_t trig_special_a_step_fixed(void*, void*, void*)
{
    FixedComplex q = mul(param2_fixed, z_squared_fixed());
    return end_fixed(add(mul(param1_fixed, fn_fixed(0, z_old_fixed)), q));
}

// The same sum with both factors 1, so no complex product is left.
int16_t trig_special_b_step_float(void*, void*, void*)
{
    DoubleComplex q = z_squared_float();
    return end_float(add(fn_float(0, z_old_float), q));
}

int16_t trig_special_b_step_fixed(void*, void*, void*)
{
    FixedComplex q = z_squared_fixed();
    return end_fixed(add(fn_fixed(0, z_old_fixed), q));
}

// Factors 1 and -1: z^2 is subtracted from fn1(z).
int16_t trig_special_c_step_float(void*, void*, void*)
{
    DoubleComplex q = z_squared_float();
    return end_float(sub(fn_float(0, z_old_float), q));
}

int16_t trig_special_c_step_fixed(void*, void*, void*)
{
    FixedComplex q = z_squared_fixed();
    return end_fixed(sub(fn_fixed(0, z_old_fixed), q));
}

int16_t fn_times_fn_step_float(void*, void*, void*)
{
    DoubleComplex a = fn_float(0, z_old_float);
    return end_float(mul(a, fn_float(1, z_old_float)));
}

int16_t fn_times_fn_step_fixed(void*, void*, void*)
{
    FixedComplex a = fn_fixed(0, z_old_fixed);
    FixedComplex b = fn_fixed(1, z_old_fixed);
    z_new_fixed = mul(a, b);
    // An overflow in either function or in the product discards the fixed result, and both
    // functions run again in double on the converted z.
    if (overflow_flag) {
        recompute_in_double([] {
            DoubleComplex t = fn_float(0, z_old_float);
            return mul(t, fn_float(1, z_old_float));
        });
    }
    return escape_test_fixed_ptr();
}

namespace {

DoubleComplex fn_or_fn_float()
{
    ld x = z_old_float.x, y = z_old_float.y;
    // The comparison yields the slot number. param2_float.x is held against the squared modulus,
    // so 4 means a radius of 2: z = (1, 1) gives 2 and runs fn1, while (2, 0) gives 4 and runs
    // fn2.
    return fn_float(x * x + y * y >= param2_float.x ? 1 : 0, z_old_float);
}

FixedComplex fn_or_fn_fixed()
{
    // The squares are computed afresh from z_old_fixed instead of being read from the last test's
    // squares.
    int32_t m = wrap_add(fm(z_old_fixed.x, z_old_fixed.x), fm(z_old_fixed.y, z_old_fixed.y));
    return fn_fixed(m >= param2_fixed.x ? 1 : 0, z_old_fixed);
}

}  // namespace

// z' = c f(z), where f is fn1 inside the radius and fn2 on or outside it, chosen anew at each
// step.
int16_t lambda_fn_or_fn_step_float(void*, void*, void*)
{
    return end_float(mul(*current_param_float, fn_or_fn_float()));
}

int16_t lambda_fn_or_fn_step_fixed(void*, void*, void*)
{
    return end_fixed(mul(*current_param_fixed, fn_or_fn_fixed()));
}

// The same choice of function, but c is added rather than multiplied.
int16_t julia_fn_or_fn_step_float(void*, void*, void*)
{
    return end_float(add(fn_or_fn_float(), *current_param_float));
}

int16_t julia_fn_or_fn_step_fixed(void*, void*, void*)
{
    return end_fixed(add(fn_or_fn_fixed(), *current_param_fixed));
}
