// x87 routines of the number kernels.  Intermediate values stay in the
// unit's 80-bit format (long double); only the results are stored as doubles.
#include <cmath>
#include <cstring>

#include "formulas/fixed_point.h"
#include "formulas/kernels.h"
#include "formulas/x87.h"
#include "platform/runtime.h"
#include "services/machine.h"

// Both operands are copied to locals before the first store, so result may point to the same
// object as a or b.
void fpu_complex_multiply(DoubleComplex* a, DoubleComplex* b, DoubleComplex* result)
{
    long double ax = a->x, ay = a->y, bx = b->x, by = b->y;
    result->x = static_cast<double>(ax * bx - ay * by);
    result->y = static_cast<double>(ay * bx + ax * by);
}

// Multiplies a by the conjugate of b over |b|^2. For (1+2i)/(3+4i), d is 25, p is 0.12 and q is
// 0.16, which gives 0.44+0.08i.
void fpu_complex_divide(DoubleComplex* a, DoubleComplex* b, DoubleComplex* result)
{
    long double bx = b->x, by = b->y;
    long double d = by * by + bx * bx;
    if (d == 0.0L) {
        result->x = 1e300;
        result->y = 1e300;
        overflow_flag = 1;
        return;
    }
    long double p = bx / d, q = by / d;
    long double ax = a->x, ay = a->y;
    result->x = static_cast<double>(ax * p + ay * q);
    result->y = static_cast<double>(ay * p - ax * q);
}

namespace {

uint16_t upper16(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<uint16_t>(bits >> 48);
}

// atan2 built from the magnitudes, for units without the partial
// arctangent of any quadrant.
long double atan2_from_magnitudes(long double y, long double x)
{
    long double ax = std::fabs(x), ay = std::fabs(y);
    long double pi = x87_pi();
    long double a;
    // The smaller magnitude is divided by the larger, so the ratio stays below 1; equal
    // magnitudes, two zeros included, take pi/4. The signs then pick the quadrant: y=1, x=-2 gives
    // a=0.464 and the result pi-a=2.678.
    if (ax == ay) a = pi / 4;
    else if (ax > ay) a = std::atan(ay / ax);
    else a = pi / 2 - std::atan(ax / ay);
    if (x < 0) return y >= 0 ? pi - a : a - pi;
    return y < 0 ? -a : a;
}

}  // namespace

void fpu_complex_log(DoubleComplex* z, DoubleComplex* result)
{
    if (upper16(z->x) == 0 && upper16(z->y) == 0) {
        result->x = 0.0;
        result->y = 0.0;
        return;
    }
    long double x = z->x, y = z->y;
    long double m = x * x + y * y;
    // ln|z| is half of ln(x^2+y^2), so halving the ln 2 factor saves a square root.
    long double ln_mod = x87_fyl2x(x87_ln2() / 2, m);
    long double angle = fpu_type >= 387 ? x87_fpatan(y, x) : atan2_from_magnitudes(y, x);
    result->x = static_cast<double>(ln_mod);
    result->y = static_cast<double>(angle);
}

void fpu_sinh_cosh(double* x, double* sinh_out, double* cosh_out)
{
    X87Truncation chop;
    long double v = chop.begin(static_cast<long double>(*x));
    long double t = std::fabs(v) / x87_ln2();
    long double i = x87_frndint(t);   // integer part under truncation
    long double f = t - i;
    // Halving f keeps the argument below 0.5, the upper limit of F2XM1 before the 387; squaring
    // restores 2^f. For x=1, i is 1, f is 0.443 and e is 2.718.
    long double half_pow = x87_f2xm1(f / 2) + 1.0L;
    long double e = x87_fscale(half_pow * half_pow, i);
    if (v < 0) e = 1.0L / e;
    long double c = e / 2 + 0.5L / e;
    long double s = e / 2 - 0.5L / e;
    // Stored before restore(), while truncation is still in force.
    double cd = x87_store_double(c);
    double sd = x87_store_double(s);
    chop.restore();
    *cosh_out = cd;
    *sinh_out = sd;
}

void fpu387_sincos_raw(long double x, long double* sin_out, long double* cos_out)
{
    x87_fsincos(x, sin_out, cos_out);
}

void fpu_sin_cos(double* x, double* sin_out, double* cos_out)
{
    if (fpu_type >= 387) {
        long double s, c;
        fpu387_sincos_raw(*x, &s, &c);
        *sin_out = static_cast<double>(s);
        *cos_out = static_cast<double>(c);
        return;
    }
    double c = rt_cos(*x);
    long double cl = c;
    long double s = std::sqrt(1.0L - cl * cl);
    long double two_pi = 2 * x87_pi();
    long double r = x87_fprem(static_cast<long double>(*x), two_pi);
    long double pi = x87_pi();
    // The root gives only the magnitude. r has the sign of x, so the sine is negative for r above
    // pi when x>=0, but for r above -pi when x<0.
    if ((*x >= 0 && r > pi) || (*x < 0 && r > -pi)) s = -s;
    *sin_out = static_cast<double>(s);
    *cos_out = c;
}

void fpu387_complex_exp(DoubleComplex* z, DoubleComplex* result)
{
    long double s, c;
    x87_fsincos(static_cast<long double>(z->y), &s, &c);
    long double t = static_cast<long double>(z->x) / x87_ln2();
    // f stays between -1 and 1, the range F2XM1 takes on a 387. For x=-1, f is -0.443 and i is -1,
    // so e is 0.736/2=0.368.
    long double f = x87_fprem(t, 1.0L);   // fraction with the sign of t
    long double i = t - f;
    long double e = x87_fscale(x87_f2xm1(f) + 1.0L, i);
    result->x = static_cast<double>(e * c);
    result->y = static_cast<double>(e * s);
}
