// Formula operations for the circular, hyperbolic, inverse, logarithm and
// exponential functions.  The sine and tangent families have fixed-point
// algorithms of their own on the 16.16 kernels; every mantissa-exponent
// variant and the other fixed-point ones run the double operation through
// the wrappers.
#include <cfloat>
#include <cmath>

#include "state/engine_state.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/kernels.h"

namespace {

// A fixed part as a 16.16 value (arithmetic shift).
inline int32_t to16(int32_t v)
{
    // A negative fixed_shift_less16 means fewer than 16 fraction bits, and the value moves left
    // instead. With 29 fraction bits the shift is 13, and 1.0 goes from 0x20000000 to 0x10000.
    return fixed_shift_less16 >= 0 ? shift_right(v, fixed_shift_less16) : wrap_shift_left(v, -fixed_shift_less16);
}
// The product of two 16.16 values as a fixed value.
inline int32_t fm16(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift_back); }

// The circular pair and the hyperbolic pair belong to different arguments: one comes from one part
// of the complex number, the other from the other part.
struct Trig {
    double s, c, sh, ch;
};
// sin and cos of a, sinh and cosh of b.
Trig trig_of(double a, double b)
{
    Trig t;
    fpu_sin_cos(&a, &t.s, &t.c);
    fpu_sinh_cosh(&b, &t.sh, &t.ch);
    return t;
}

struct FixedTrig {
    int32_t s, c, sh, ch;
};
// Arguments and results are 16.16 values, so callers convert with to16 before the call and with
// fm16 or a division after it.
FixedTrig fixed_trig_of(int32_t a16, int32_t b16)
{
    FixedTrig t;
    fixed_sin_cos(a16, &t.s, &t.c);
    fixed_sinh_cosh(b16, &t.sh, &t.ch);
    return t;
}

// The tangent family: which part the circular functions take, whether d is
// a sum or a difference, and the sign of the imaginary part.
enum class TanKind { TAN, TANH, COTAN, COTANH };

// Uses the double-angle forms. The tangent of x + iy is (sin 2x + i sinh 2y) / (cosh 2y + cos 2x);
// the cotangent has the difference in the divisor and a negative imaginary part. The hyperbolic
// two exchange the roles of x and y, so one body serves all four.
void tan_family_float(TanKind kind)
{
    DoubleComplex& v = operand_top->d;
    // v refers to the top itself, so the doubling is already in the slot if the function returns
    // early.
    v = {2.0 * v.x, 2.0 * v.y};
    const bool hyperbolic = kind == TanKind::TANH || kind == TanKind::COTANH;
    // For the hyperbolic kinds the circular functions take the imaginary part and the hyperbolic
    // ones the real part.
    const Trig t = hyperbolic ? trig_of(v.y, v.x) : trig_of(v.x, v.y);
    const bool co = kind == TanKind::COTAN || kind == TanKind::COTANH;
    const double d = co ? t.ch - t.c : t.ch + t.c;
    // The divisor vanishes at the poles: the cotangent at 0 has 1 - 1, and the tangent at pi/2 has
    // cosh 0 + cos pi = 1 - 1.
    if (std::fabs(d) <= DBL_MIN) {
        // The doubled value stays.
        if (release > 1920) overflow_flag = 1;
        return;
    }
    const double re = hyperbolic ? t.sh / d : t.s / d;
    const double im = hyperbolic ? t.s / d : t.sh / d;
    v = {re, co ? -im : im};
}

void tan_family_fixed(TanKind kind)
{
    // Doubled after the conversion to 16.16, which has more integer bits than a format with many
    // fraction bits: with 29 of them 3.0 fits but 6.0 does not. The doubled values are locals, so
    // an early return leaves the top unchanged, unlike in tan_family_float.
    const int32_t x2 = wrap_shift_left(to16(operand_top->l.x), 1);
    const int32_t y2 = wrap_shift_left(to16(operand_top->l.y), 1);
    const bool hyperbolic = kind == TanKind::TANH || kind == TanKind::COTANH;
    const FixedTrig t = hyperbolic ? fixed_trig_of(y2, x2) : fixed_trig_of(x2, y2);
    const bool co = kind == TanKind::COTAN || kind == TanKind::COTANH;
    const int32_t d = co ? wrap_sub(t.ch, t.c) : wrap_add(t.ch, t.c);
    // A flag raised before this point also ends the operation, even when d is not zero.
    if (release > 1920 && (d == 0 || overflow_flag)) {
        overflow_flag = 1;
        return;
    }
    // Reached with d == 0 only for a release up to 1920: the top stays and no flag is raised.
    if (d == 0) return;
    // Dividend and divisor are both 16.16, so their scales cancel and the quotient comes out
    // directly with fixed_shift fraction bits.
    const int32_t re = fixed_divide(hyperbolic ? t.sh : t.s, d, fixed_shift);
    const int32_t im = fixed_divide(hyperbolic ? t.s : t.sh, d, fixed_shift);
    operand_top->l = {re, co ? wrap_neg(im) : im};
}

}  // namespace

// ======================= sine family, double =======================

void formula_sin_float()
{
    // sin(x + iy) = sin x cosh y + i cos x sinh y, so the circular functions take the real part
    // and the hyperbolic ones the imaginary part.
    const Trig t = trig_of(operand_top->d.x, operand_top->d.y);
    operand_top->d = {t.s * t.ch, t.c * t.sh};
}

void formula_cos_float()
{
    const Trig t = trig_of(operand_top->d.x, operand_top->d.y);
    operand_top->d = {t.c * t.ch, -(t.s * t.sh)};
}

// The cosine with its imaginary part negated again, which gives cos x cosh y + i sin x sinh y. It
// differs from formula_cos_float in that sign alone.
void formula_cosxx_float()
{
    formula_cos_float();
    operand_top->d.y = -operand_top->d.y;
}

void formula_sinh_float()
{
    // The arguments are exchanged compared with the sine: sinh(x + iy) = sinh x cos y + i cosh x
    // sin y, so the circular functions need the imaginary part.
    const Trig t = trig_of(operand_top->d.y, operand_top->d.x);
    operand_top->d = {t.sh * t.c, t.ch * t.s};
}

void formula_cosh_float()
{
    const Trig t = trig_of(operand_top->d.y, operand_top->d.x);
    operand_top->d = {t.ch * t.c, t.sh * t.s};
}

// ======================= sine family, fixed =======================

void formula_sin_fixed()
{
    // Both parts are converted before the top is overwritten. The factors stay in 16.16 and fm16
    // turns each product straight into the fixed format, so no separate conversion back is needed.
    const FixedTrig t = fixed_trig_of(to16(operand_top->l.x), to16(operand_top->l.y));
    operand_top->l = {fm16(t.s, t.ch), fm16(t.c, t.sh)};
}

void formula_cos_fixed()
{
    const FixedTrig t = fixed_trig_of(to16(operand_top->l.x), to16(operand_top->l.y));
    operand_top->l = {fm16(t.c, t.ch), wrap_neg(fm16(t.s, t.sh))};
}

void formula_cosxx_fixed()
{
    // Relies on formula_cos_fixed leaving its result in the top, where the second sign change
    // cancels the first.
    formula_cos_fixed();
    operand_top->l.y = wrap_neg(operand_top->l.y);
}

void formula_sinh_fixed()
{
    // As in the double version, the imaginary part goes to the circular functions and the real
    // part to the hyperbolic ones.
    const FixedTrig t = fixed_trig_of(to16(operand_top->l.y), to16(operand_top->l.x));
    operand_top->l = {fm16(t.c, t.sh), fm16(t.s, t.ch)};
}

void formula_cosh_fixed()
{
    const FixedTrig t = fixed_trig_of(to16(operand_top->l.y), to16(operand_top->l.x));
    operand_top->l = {fm16(t.c, t.ch), fm16(t.s, t.sh)};
}

// ======================= tangent family =======================

void formula_tan_float() { tan_family_float(TanKind::TAN); }
void formula_tanh_float() { tan_family_float(TanKind::TANH); }
void formula_cotan_float() { tan_family_float(TanKind::COTAN); }
void formula_cotanh_float() { tan_family_float(TanKind::COTANH); }
void formula_tan_fixed() { tan_family_fixed(TanKind::TAN); }
void formula_tanh_fixed() { tan_family_fixed(TanKind::TANH); }
void formula_cotan_fixed() { tan_family_fixed(TanKind::COTAN); }
void formula_cotanh_fixed() { tan_family_fixed(TanKind::COTANH); }

// ======================= inverse functions, log, exp =======================
// The result is written over the top itself, so atanh(+-1) leaves it.

void formula_asin_float() { complex_asin(operand_top->d, &operand_top->d); }
void formula_asinh_float() { complex_asinh(operand_top->d, &operand_top->d); }
void formula_acos_float() { complex_acos(operand_top->d, &operand_top->d); }
void formula_acosh_float() { complex_acosh(operand_top->d, &operand_top->d); }
void formula_atan_float() { complex_atan(operand_top->d, &operand_top->d); }
void formula_atanh_float() { complex_atanh(operand_top->d, &operand_top->d); }
// Source and destination are the same slot here and for the exponential, so the routines must read
// both parts before they write.
void formula_log_float() { fpu_complex_log(&operand_top->d, &operand_top->d); }
void formula_exp_float() { complex_exp(&operand_top->d, &operand_top->d); }

// From here to the exponential, a result that does not fit fixed point raises overflow_flag in the
// wrapper and leaves doubles in the top.
void formula_asin_fixed() { formula_fixed_via_float(formula_asin_float); }
void formula_asinh_fixed() { formula_fixed_via_float(formula_asinh_float); }
void formula_acos_fixed() { formula_fixed_via_float(formula_acos_float); }
void formula_acosh_fixed() { formula_fixed_via_float(formula_acosh_float); }
void formula_atan_fixed() { formula_fixed_via_float(formula_atan_float); }
// When the double routine leaves its argument in place, as at +-1, the wrapper converts that
// argument back to fixed point.
void formula_atanh_fixed() { formula_fixed_via_float(formula_atanh_float); }
void formula_log_fixed() { formula_fixed_via_float(formula_log_float); }
// Easily leaves the fixed range: with 29 fraction bits values stay below 4, and exp(2) is about
// 7.39.
void formula_exp_fixed() { formula_fixed_via_float(formula_exp_float); }

// ======================= mantissa-exponent: all through double =======================

void formula_sin_mefloat() { formula_mefloat_via_float(formula_sin_float); }
void formula_cos_mefloat() { formula_mefloat_via_float(formula_cos_float); }
void formula_cosxx_mefloat() { formula_mefloat_via_float(formula_cosxx_float); }
void formula_sinh_mefloat() { formula_mefloat_via_float(formula_sinh_float); }
void formula_cosh_mefloat() { formula_mefloat_via_float(formula_cosh_float); }
// At a pole the double operation leaves the doubled argument in the top, and the wrapper converts
// that back as the result.
void formula_tan_mefloat() { formula_mefloat_via_float(formula_tan_float); }
void formula_tanh_mefloat() { formula_mefloat_via_float(formula_tanh_float); }
void formula_cotan_mefloat() { formula_mefloat_via_float(formula_cotan_float); }
void formula_cotanh_mefloat() { formula_mefloat_via_float(formula_cotanh_float); }
void formula_asin_mefloat() { formula_mefloat_via_float(formula_asin_float); }
void formula_asinh_mefloat() { formula_mefloat_via_float(formula_asinh_float); }
void formula_acos_mefloat() { formula_mefloat_via_float(formula_acos_float); }
void formula_acosh_mefloat() { formula_mefloat_via_float(formula_acosh_float); }
void formula_atan_mefloat() { formula_mefloat_via_float(formula_atan_float); }
void formula_atanh_mefloat() { formula_mefloat_via_float(formula_atanh_float); }
void formula_log_mefloat() { formula_mefloat_via_float(formula_log_float); }
// The result passes through a double, so its range is the limit: exp(710) lies past the largest
// double, about 1.8e308, though a 15-bit exponent could hold it.
void formula_exp_mefloat() { formula_mefloat_via_float(formula_exp_float); }
