/*
 * Computes complex powers, inverse circular and hyperbolic functions, square roots and
 * exponentials from a few primitives: log, multiply, divide and sine with cosine. The inverse
 * functions either square the argument, take square_root and then the log, or take the log of a
 * quotient. complex_power goes through log, multiply and exponential, and complex_power_fixed
 * wraps it for fixed point. The power and square root functions that return pointers point at file
 * statics, so a later call of the same function overwrites the earlier result; copy it first.
 */
#include "formulas/complex_functions.h"

#include <cmath>

#include "state/engine_state.h"
#include "formulas/fixed_point.h"
#include "formulas/kernels.h"
#include "platform/runtime.h"
#include "services/machine.h"

double two_pi = 6.283185307179586;
int16_t power_zero_compat = 0;

namespace {

DoubleComplex power_result;
DoubleComplex sqrt_result;
FixedComplex sqrt_fixed_result;

// The square root that the inverse functions and complex_sqrt share.
DoubleComplex square_root(DoubleComplex t)
{
    if (t.x == 0.0 && t.y == 0.0) return {0.0, 0.0};
    if (t.y == 0.0 && t.x > 0.0) return {rt_sqrt(t.x), 0.0};
    // Halving an angle from -pi to pi leaves the root in the right half plane, the principal one.
    // For -4 + 0i the angle is pi, its half pi/2 and m = sqrt(sqrt(16)) = 2, giving about 0 + 2i.
    double a = rt_atan2(t.y, t.x) * 0.5;
    double m = rt_sqrt(rt_sqrt(t.x * t.x + t.y * t.y));
    double s, c;
    fpu_sin_cos(&a, &s, &c);
    return {m * c, m * s};
}

DoubleComplex square(DoubleComplex z)
{
    DoubleComplex r;
    fpu_complex_multiply(&z, &z, &r);
    return r;
}

DoubleComplex log_of(DoubleComplex z)
{
    DoubleComplex r;
    fpu_complex_log(&z, &r);
    return r;
}

}  // namespace

DoubleComplex* complex_power(DoubleComplex base, DoubleComplex w)
{
    // This comes before the exponent is looked at, so 0^0 gives 0 here; with power_zero_compat set
    // it reaches the w = 0 case and gives 1.
    if (power_zero_compat == 0 && base.x == 0.0 && base.y == 0.0) {
        overflow_flag = 1;
        power_result = {0.0, 0.0};
        return &power_result;
    }
    if (w.y == 0.0) {
        if (w.x == 0.0) {
            power_result = {1.0, 0.0};
            return &power_result;
        }
        if (w.x == 1.0) {
            power_result = base;
            return &power_result;
        }
    }
    // base^w = e^(w log base). For base i and w = 2 the log is (0, pi/2), u is (0, pi) and the
    // result is about -1.
    DoubleComplex t = log_of(base);
    DoubleComplex u;
    fpu_complex_multiply(&t, &w, &u);
    if (fpu_type == 387) {
        fpu387_complex_exp(&u, &power_result);
        return &power_result;
    }
    // e^-690 is already near 1e-300, so anything smaller is taken as 0 without calling rt_exp.
    // Only the low side is cut.
    double e = u.x < -690.0 ? 0.0 : rt_exp(u.x);
    double s, c;
    fpu_sin_cos(&u.y, &s, &c);
    power_result = {e * c, e * s};
    return &power_result;
}

void complex_asin(DoubleComplex z, DoubleComplex* result)
{
    // asin z = -i log(iz + sqrt(1 - z^2)). Adding iz means adding (-z.y, z.x), and multiplying by
    // -i turns L into (L.y, -L.x). For z = 1 the root is 0, w = i and the result is pi/2.
    DoubleComplex t = square(z);
    t.y = -t.y;
    t.x = 1.0 - t.x;
    DoubleComplex s = square_root(t);
    DoubleComplex w = {s.x - z.y, s.y + z.x};
    DoubleComplex L = log_of(w);
    *result = {L.y, -L.x};
}

void complex_acos(DoubleComplex z, DoubleComplex* result)
{
    // acos z = -i log(z + sqrt(z^2 - 1)); complex_acosh takes the same log without the factor -i.
    DoubleComplex t = square(z);
    t.x -= 1.0;
    DoubleComplex s = square_root(t);
    DoubleComplex w = {z.x + s.x, z.y + s.y};
    DoubleComplex L = log_of(w);
    *result = {L.y, -L.x};
}

void complex_asinh(DoubleComplex z, DoubleComplex* result)
{
    DoubleComplex t = square(z);
    t.x += 1.0;
    DoubleComplex s = square_root(t);
    *result = log_of({z.x + s.x, z.y + s.y});
}

void complex_acosh(DoubleComplex z, DoubleComplex* result)
{
    DoubleComplex t = square(z);
    t.x -= 1.0;
    DoubleComplex s = square_root(t);
    *result = log_of({z.x + s.x, z.y + s.y});
}

void complex_atanh(DoubleComplex z, DoubleComplex* result)
{
    double x = z.x, y = z.y;
    if (x == 0.0) {
        *result = {0.0, rt_atan(y)};
        return;
    }
    double ax = x < 0 ? -x : x;
    // One of 1 + x and 1 - x is zero here, so the quotient below has no finite log.
    if (ax == 1.0 && y == 0.0) return;
    // Inside (-1, 1) the quotient is positive and a real log is enough: x = 0.5 gives 0.5 log 3,
    // about 0.549. Beyond that it is negative and needs the complex log.
    if (ax < 1.0 && y == 0.0) {
        *result = {0.5 * rt_log((1.0 + x) / (1.0 - x)), 0.0};
        return;
    }
    DoubleComplex num = {1.0 + x, y}, den = {1.0 - x, -y}, q;
    fpu_complex_divide(&num, &den, &q);
    DoubleComplex L = log_of(q);
    *result = {0.5 * L.x, 0.5 * L.y};
}

void complex_atan(DoubleComplex z, DoubleComplex* result)
{
    double x = z.x, y = z.y;
    if (x == 0.0 && y == 0.0) {
        *result = {0.0, 0.0};
        return;
    }
    if (y == 0.0) {
        *result = {rt_atan(x), 0.0};
        return;
    }
    // atan(iy) = i atanh(y). v is passed by value as well as receiving the result, so at y = 1 or
    // -1, where complex_atanh writes nothing, it still holds y and the result is iy.
    if (x == 0.0) {
        DoubleComplex v = {y, 0.0};
        complex_atanh(v, &v);
        *result = {-v.y, v.x};
        return;
    }
    // The quotient is (1 - iz) / (1 + iz), and atan z is i/2 times its log, hence the swapped
    // parts and the minus sign.
    DoubleComplex num = {1.0 + y, -x}, den = {1.0 - y, x}, q;
    fpu_complex_divide(&num, &den, &q);
    DoubleComplex L = log_of(q);
    *result = {-0.5 * L.y, 0.5 * L.x};
}

DoubleComplex* complex_sqrt(DoubleComplex z)
{
    sqrt_result = square_root(z);
    return &sqrt_result;
}

FixedComplex* complex_sqrt_fixed(int32_t x, int32_t y)
{
    double one = static_cast<double>(fixed_one);
    double xx = fixed_multiply(x, x, fixed_shift);
    double yy = fixed_multiply(y, y, fixed_shift);
    double m = rt_sqrt(rt_sqrt((xx + yy) / one));
    int32_t M = trunc_to_s32(m * one);
    // The half angle is passed with 16 fraction bits, whatever fixed_shift is.
    int32_t half_angle = trunc_to_s32(rt_atan2(y / one, x / one) * 65536.0 * 0.5);
    int32_t s, c;
    fixed_sin_cos(half_angle, &s, &c);
    // Brings sine and cosine from 16 fraction bits to fixed_shift. The direction is chosen by sign
    // because C++ does not define a shift by a negative count; at fixed_shift 29 a cosine of 65536
    // moves left by 13 to 536870912.
    int shift = fixed_shift - 16;
    auto to_shift = [shift](int32_t v) { return shift >= 0 ? wrap_shift_left(v, shift) : (v >> -shift); };
    sqrt_fixed_result.x = fixed_multiply(to_shift(c), M, fixed_shift);
    sqrt_fixed_result.y = fixed_multiply(to_shift(s), M, fixed_shift);
    return &sqrt_fixed_result;
}

void complex_exp(DoubleComplex* z, DoubleComplex* result)
{
    if (fpu_type == 387) {
        fpu387_complex_exp(z, result);
        return;
    }
    // Both parts of z are read before result is written, which lets the two pointers be equal.
    double e = rt_exp(z->x);
    double y = z->y;
    double s, c;
    fpu_sin_cos(&y, &s, &c);
    *result = {e * c, e * s};
}

int16_t complex_power_fixed(FixedComplex base, FixedComplex exponent, FixedComplex* result)
{
    const double fudge = std::ldexp(1.0, fixed_shift);
    const double limit = 2147483647.0 / fudge;
    DoubleComplex b = {base.x / fudge, base.y / fudge};
    DoubleComplex w = {exponent.x / fudge, exponent.y / fudge};
    DoubleComplex r = *complex_power(b, w);
    // Tested before truncation so that the scaled parts fit 32 bits; with 29 fraction bits the
    // limit is just under 4.
    if (std::fabs(r.x) >= limit || std::fabs(r.y) >= limit) {
        overflow_flag = 1;
        *result = base;
        return 1;
    }
    *result = {trunc_to_s32(r.x * fudge), trunc_to_s32(r.y * fudge)};
    return 0;
}
