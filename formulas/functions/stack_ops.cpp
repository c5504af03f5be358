// Formula operations that move values, do complex arithmetic, pick parts of
// a value and round, in double, mantissa-exponent and fixed point; the two
// wrappers that run a double operation in the other arithmetics.
#include <cfloat>
#include <cmath>

#include "state/engine_state.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/functions/slot_access.h"
#include "formulas/kernels.h"
#include "formulas/mefloat.h"

using namespace formula_slot;

namespace {

// The product of two fixed values carries twice fixed_shift fraction bits; the shift argument
// brings it back to one fixed_shift.
inline int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); }
inline int32_t fd(int32_t a, int32_t b) { return fixed_divide(a, b, fixed_shift); }
// A reference into the variable table, so the square operations change the stored variable
// directly.
inline FormulaValue& last_sqr() { return formula_vars[formula_var_last_sqr]; }
// These four return the result by value instead of the routine's pointer, so nested calls such as
// me_add(me_mul(..), me_mul(..)) pass copies and no result depends on storage that a later call
// may write again.
inline MeFloat me_mul(MeFloat a, MeFloat b) { return *mefloat_multiply(a, b); }
inline MeFloat me_add(MeFloat a, MeFloat b) { return *mefloat_add(a, b); }
inline MeFloat me_sub(MeFloat a, MeFloat b) { return *mefloat_subtract(a, b); }
inline MeFloat me_div(MeFloat a, MeFloat b) { return *mefloat_divide(a, b); }

}  // namespace

// ======================= value movement =======================

void formula_load()
{
    // Both pointers rise before the copy, so the old top becomes operand_next. The whole slot is
    // copied, which makes one load serve all three arithmetics. Loadptr then stands at the operand
    // of the next load in program order.
    ++operand_top;
    ++operand_next;
    copy_slot(operand_top, load_refs[Loadptr]);
    ++Loadptr;
}

// Copies the top without popping it, so the assigned value can still be used by the operations
// that follow.
void formula_store()
{
    copy_slot(store_refs[Storeptr], operand_top);
    ++Storeptr;
}

// Keeps the top as the bottom slot and drops everything under it. The copy is a memmove, so it
// also works when the top is already the bottom slot.
void formula_clear()
{
    copy_slot(formula_stack, operand_top);
    operand_top = formula_stack;
    // operand_next stays one slot below operand_top even here; the next load raises it to
    // formula_stack.
    operand_next = formula_stack - 1;
}

// ======================= wrappers =======================

void formula_mefloat_via_float(FormulaOpFn operation)
{
    // Converts the top alone, so it suits operations of one operand; one that reads operand_next
    // would find mantissa-exponent bytes there. The result fills 12 bytes, and the slot's last
    // four keep the upper half of the imaginary double that the operation left.
    DoubleComplex d = *mefloat_complex_to_float(me(*operand_top));
    FormulaValue slot{};
    slot.d = d;
    copy_slot(operand_top, &slot);
    operation();
    set_me(*operand_top, *float_complex_to_mefloat(operand_top->d));
}

void formula_fixed_via_float(FormulaOpFn operation)
{
    // The integers are copied out first, because the doubles written next cover the same bytes.
    const FixedComplex v = operand_top->l;
    operand_top->d = {v.x / fixed_fudge, v.y / fixed_fudge};
    operation();
    const DoubleComplex r = operand_top->d;
    // A NaN does not fit either.
    if (!(std::fabs(r.x) < fixed_float_limit) || !(std::fabs(r.y) < fixed_float_limit)) {
        // The top is left holding the double result, not a fixed value, so only the flag tells
        // that it cannot be used as fixed point.
        overflow_flag = 1;
        return;
    }
    operand_top->l = {trunc_to_s32(r.x * fixed_fudge), trunc_to_s32(r.y * fixed_fudge)};
}

// ======================= add, subtract =======================

void formula_add_float()
{
    operand_next->d.x += operand_top->d.x;
    operand_next->d.y += operand_top->d.y;
    pop();
}

void formula_add_mefloat()
{
    set_me(*operand_next, *mefloat_complex_add(me(*operand_next), me(*operand_top)));
    pop();
}

void formula_add_fixed()
{
    // No range test is made here or in the fixed subtraction; of the plain sums in this
    // arithmetic, the modulus is where the sign is checked.
    operand_next->l = {wrap_add(operand_next->l.x, operand_top->l.x), wrap_add(operand_next->l.y, operand_top->l.y)};
    pop();
}

void formula_sub_float()
{
    // The top is what gets subtracted: for a - b, a lies in operand_next.
    operand_next->d.x -= operand_top->d.x;
    operand_next->d.y -= operand_top->d.y;
    pop();
}

void formula_sub_mefloat()
{
    set_me(*operand_next, *mefloat_complex_subtract(me(*operand_next), me(*operand_top)));
    pop();
}

void formula_sub_fixed()
{
    operand_next->l = {wrap_sub(operand_next->l.x, operand_top->l.x), wrap_sub(operand_next->l.y, operand_top->l.y)};
    pop();
}

// ======================= multiply, divide, power =======================

void formula_mul_float()
{
    // The destination is also the first operand, so the routine has to finish reading its inputs
    // before it writes.
    fpu_complex_multiply(&operand_next->d, &operand_top->d, &operand_next->d);
    pop();
}

void formula_mul_mefloat()
{
    set_me(*operand_next, *mefloat_complex_multiply(me(*operand_next), me(*operand_top)));
    pop();
}

void formula_mul_fixed()
{
    operand_next->l = fixed_complex_multiply(operand_next->l, operand_top->l, fixed_shift);
    pop();
}

void formula_div_float()
{
    fpu_complex_divide(&operand_next->d, &operand_top->d, &operand_next->d);
    pop();
}

void formula_div_mefloat()
{
    const MeFloatComplex b = me(*operand_top);
    // A zero divisor keeps the routine's value and ends the orbit, as the
    // reciprocal does.
    if (me_add(me_mul(b.x, b.x), me_mul(b.y, b.y)).mant == 0) overflow_flag = 1;
    set_me(*operand_next, *mefloat_complex_divide(me(*operand_next), b));
    pop();
}

void formula_div_fixed()
{
    const FixedComplex z1 = operand_next->l, z2 = operand_top->l;
    // Divides by multiplying with the reciprocal a + ib, where a = x / d and b = -y / d for the
    // divisor x + iy. For 2 / (1 + i), d is 2, a is 0.5 and b is -0.5, so the result is 1 - i.
    const int32_t d = wrap_add(fm(z2.x, z2.x), fm(z2.y, z2.y));
    const int32_t a = fd(z2.x, d);
    const int32_t b = wrap_neg(fd(z2.y, d));
    operand_next->l = {wrap_sub(fm(z1.x, a), fm(z1.y, b)), wrap_add(fm(z1.y, a), fm(z1.x, b))};
    pop();
}

void formula_pwr_float()
{
    operand_next->d = *complex_power(operand_next->d, operand_top->d);
    pop();
}

void formula_pwr_mefloat()
{
    // Both operands are converted by hand, since formula_mefloat_via_float converts only the top.
    // complex_power takes the base first, and the base is the lower slot.
    const DoubleComplex base = *mefloat_complex_to_float(me(*operand_next));
    const DoubleComplex exponent = *mefloat_complex_to_float(me(*operand_top));
    set_me(*operand_next, *float_complex_to_mefloat(*complex_power(base, exponent)));
    pop();
}

void formula_pwr_fixed()
{
    // On overflow the shared routine leaves the base, so the slot keeps z1.
    FixedComplex result;
    complex_power_fixed(operand_next->l, operand_top->l, &result);
    operand_next->l = result;
    pop();
}

// ======================= negate, modulus =======================

void formula_neg_float()
{
    operand_top->d = {-operand_top->d.x, -operand_top->d.y};
}

void formula_neg_mefloat()
{
    // Each part takes six bytes, the imaginary one starting at byte 6, and its sign is the top bit
    // of its second byte. Flipping the bit also gives zero a sign, which does no harm to tests
    // that look at the mantissa.
    operand_top->m[1] ^= 0x80;   // bit 15 of each sign word
    operand_top->m[7] ^= 0x80;
}

void formula_neg_fixed()
{
    operand_top->l = {wrap_neg(operand_top->l.x), wrap_neg(operand_top->l.y)};
}

void formula_mod_float()
{
    const double x = operand_top->d.x, y = operand_top->d.y;
    // The modulus here is the squared length, without a root: 3 + 4i gives 25, where
    // formula_cabs_float gives 5.
    double m = y * y;
    m += x * x;
    operand_top->d = {m, 0.0};
}

void formula_mod_mefloat()
{
    const MeFloat m = *mefloat_complex_modulus(me(*operand_top));
    set_me_x(*operand_top, m);
    set_me_y(*operand_top, me_zero);
}

void formula_mod_fixed()
{
    const FixedComplex v = operand_top->l;
    const int32_t m = wrap_add(fm(v.x, v.x), fm(v.y, v.y));
    // Squares are not negative, so a negative sum has wrapped. With 29 fraction bits values stay
    // below 4: for 1.5 + 1.5i the sum 2.25 + 2.25 = 4.5 wraps to -3.5 and raises the flag. The
    // wrapped value is still stored.
    if (m < 0) overflow_flag = 1;
    operand_top->l = {m, 0};
}

// Multiplies the parts of the top with those of the slot below, so it is a modulus only when both
// slots hold the same value. The lower slot is not changed and nothing is popped.
void formula_mod_fixed_old()
{
    const FixedComplex z1 = operand_next->l, z2 = operand_top->l;
    const int32_t m = wrap_add(fm(z1.x, z2.x), fm(z1.y, z2.y));
    if (m < 0) overflow_flag = 1;
    operand_top->l = {m, 0};
}

// ======================= square =======================

void formula_sqr_float()
{
    DoubleComplex& v = operand_top->d;
    // The last-square variable serves as scratch space for the two squares and ends as their sum,
    // the squared length of the value before squaring. For 3 + 2i it holds 9 and 4, the top
    // becomes 5 + 12i, and the variable ends as 13.
    DoubleComplex& ls = last_sqr().d;
    ls.x = v.x * v.x;
    ls.y = v.y * v.y;
    // Has to come before v.x is overwritten, since it needs the old real part.
    v.y = v.x * 2.0 * v.y;
    v.x = ls.x - ls.y;
    ls.x = ls.y + ls.x;
    ls.y = 0.0;
}

void formula_sqr_mefloat()
{
    const MeFloat x = me_x(*operand_top), y = me_y(*operand_top);
    const MeFloat xx = me_mul(x, x), yy = me_mul(y, y);
    MeFloat xy = me_mul(x, y);
    // A product with mantissa 0 gets a changed exponent here but remains zero, because zero is
    // recognised by the mantissa.
    xy.exp = static_cast<uint16_t>(xy.exp + 1);   // times 2
    set_me_y(*operand_top, xy);
    set_me_x(*operand_top, me_sub(xx, yy));
    set_me_x(last_sqr(), me_add(yy, xx));
    set_me_y(last_sqr(), me_zero);
}

void formula_sqr_fixed()
{
    const FixedComplex v = operand_top->l;
    const int32_t xx = fm(v.x, v.x), yy = fm(v.y, v.y);
    // The product is reduced to fixed_shift first and doubled afterwards, so its lowest bit is 0.
    operand_top->l = {wrap_sub(xx, yy), wrap_shift_left(fm(v.x, v.y), 1)};
    last_sqr().l = {wrap_add(xx, yy), 0};
}

// ======================= parts =======================

void formula_abs_float()
{
    // Works on each part by itself, unlike the modulus and cabs: -3 + 4i becomes 3 + 4i.
    operand_top->d = {std::fabs(operand_top->d.x), std::fabs(operand_top->d.y)};
}

void formula_abs_mefloat()
{
    // Clears the two sign bits that formula_neg_mefloat flips.
    operand_top->m[1] &= 0x7F;
    operand_top->m[7] &= 0x7F;
}

void formula_abs_fixed()
{
    operand_top->l = {wrap_abs(operand_top->l.x), wrap_abs(operand_top->l.y)};
}

void formula_conj_float() { operand_top->d.y = -operand_top->d.y; }
void formula_conj_mefloat() { operand_top->m[7] ^= 0x80; }
void formula_conj_fixed() { operand_top->l.y = wrap_neg(operand_top->l.y); }

void formula_flip_float() { operand_top->d = {operand_top->d.y, operand_top->d.x}; }
void formula_flip_mefloat()
{
    // Both parts are read before either is written; otherwise the first write would destroy the
    // value the second one needs.
    const MeFloat x = me_x(*operand_top), y = me_y(*operand_top);
    set_me_x(*operand_top, y);
    set_me_y(*operand_top, x);
}
void formula_flip_fixed() { operand_top->l = {operand_top->l.y, operand_top->l.x}; }

void formula_real_float() { operand_top->d.y = 0.0; }
void formula_real_mefloat() { set_me_y(*operand_top, me_zero); }
void formula_real_fixed() { operand_top->l.y = 0; }

void formula_imag_float() { operand_top->d = {operand_top->d.y, 0.0}; }
void formula_imag_mefloat()
{
    // The imaginary part must be moved before it is cleared.
    set_me_x(*operand_top, me_y(*operand_top));
    set_me_y(*operand_top, me_zero);
}
void formula_imag_fixed() { operand_top->l = {operand_top->l.y, 0}; }

void formula_zero_float() { operand_top->d = {0.0, 0.0}; }
void formula_zero_mefloat() { set_me(*operand_top, {me_zero, me_zero}); }
void formula_zero_fixed() { operand_top->l = {0, 0}; }

void formula_one_float() { operand_top->d = {1.0, 0.0}; }
// 1.0 has the exponent word 0x3FFF and only the mantissa's top bit set. Raising the exponent by
// one doubles it, as the square does.
void formula_one_mefloat() { set_me(*operand_top, {{0x3FFF, 0x80000000u}, me_zero}); }
void formula_one_fixed() { operand_top->l = {trunc_to_s32(fixed_fudge), 0}; }

void formula_ident() {}

// ======================= reciprocal =======================

void formula_recip_float()
{
    const double x = operand_top->d.x, y = operand_top->d.y;
    // 1/z is the conjugate of z divided by its squared length: for 3 + 4i, d is 25 and the result
    // 0.12 - 0.16i. When d is at most DBL_MIN the top stays as it is, and overflow_flag rises only
    // for a release above 1920.
    const double d = y * y + x * x;
    if (std::fabs(d) <= DBL_MIN) {
        if (release > 1920) overflow_flag = 1;
        return;
    }
    operand_top->d = {x / d, -(y / d)};
}

void formula_recip_mefloat()
{
    const MeFloat x = me_x(*operand_top), y = me_y(*operand_top);
    const MeFloat d = me_add(me_mul(y, y), me_mul(x, x));
    // Only an exact zero counts here, and the flag is raised whatever the release.
    if (d.mant == 0) {
        overflow_flag = 1;
        return;
    }
    const MeFloat rx = me_div(x, d);
    MeFloat ry = me_div(y, d);
    ry.exp ^= me_sign;
    set_me_x(*operand_top, rx);
    set_me_y(*operand_top, ry);
}

void formula_recip_fixed()
{
    const FixedComplex v = operand_top->l;
    const int32_t d = wrap_add(fm(v.x, v.x), fm(v.y, v.y));
    if (release > 1920) {
        // A flag that is already up when this test is reached also stops the division and leaves
        // the top unchanged. Older releases look only at d: zero or a wrapped negative sum keeps
        // the top and raises no flag.
        if (d == 0 || overflow_flag) {
            overflow_flag = 1;
            return;
        }
    } else if (d <= 0) {
        return;
    }
    operand_top->l = {fd(v.x, d), wrap_neg(fd(v.y, d))};
}

// ======================= rounding =======================

void formula_floor_float() { operand_top->d = {std::floor(operand_top->d.x), std::floor(operand_top->d.y)}; }
void formula_ceil_float() { operand_top->d = {std::ceil(operand_top->d.x), std::ceil(operand_top->d.y)}; }
void formula_round_float()
{
    // Halves go up, towards plus infinity: 2.5 becomes 3 and -2.5 becomes -2.
    operand_top->d = {std::floor(operand_top->d.x + 0.5), std::floor(operand_top->d.y + 0.5)};
}
// Through a signed 32-bit integer, so a part beyond its range comes back
// reduced modulo 2^32.
void formula_trunc_float()
{
    operand_top->d = {static_cast<double>(trunc_to_s32(operand_top->d.x)),
                      static_cast<double>(trunc_to_s32(operand_top->d.y))};
}

namespace {
// The arithmetic shift down drops the fraction towards minus infinity, so -1.25 becomes -2.
int32_t fixed_floor(int32_t v) { return wrap_shift_left(shift_right(v, fixed_shift), fixed_shift); }
// The ceiling is the negated floor of the negated value: 1.25 goes to -1.25, then -2, then 2.
int32_t fixed_ceil(int32_t v) { return wrap_neg(fixed_floor(wrap_neg(v))); }
int32_t fixed_trunc(int32_t v)
{
    const int32_t t = fixed_floor(wrap_abs(v));
    return v < 0 ? wrap_neg(t) : t;
}
// Adds one half and takes the floor, so halves go up as in formula_round_float. fixed_shift must
// be at least 1 for the half to exist.
int32_t fixed_round(int32_t v) { return fixed_floor(wrap_add(v, static_cast<int32_t>(1u << (fixed_shift - 1)))); }
}  // namespace

void formula_floor_fixed() { operand_top->l = {fixed_floor(operand_top->l.x), fixed_floor(operand_top->l.y)}; }
void formula_ceil_fixed() { operand_top->l = {fixed_ceil(operand_top->l.x), fixed_ceil(operand_top->l.y)}; }
void formula_trunc_fixed() { operand_top->l = {fixed_trunc(operand_top->l.x), fixed_trunc(operand_top->l.y)}; }
void formula_round_fixed() { operand_top->l = {fixed_round(operand_top->l.x), fixed_round(operand_top->l.y)}; }

void formula_floor_mefloat() { formula_mefloat_via_float(formula_floor_float); }
void formula_ceil_mefloat() { formula_mefloat_via_float(formula_ceil_float); }
// Takes over the 32-bit integer step of formula_trunc_float, so large parts are reduced modulo
// 2^32 here as well.
void formula_trunc_mefloat() { formula_mefloat_via_float(formula_trunc_float); }
void formula_round_mefloat() { formula_mefloat_via_float(formula_round_float); }

// ======================= square root, modulus value =======================

void formula_sqrt_float() { operand_top->d = *complex_sqrt(operand_top->d); }
void formula_sqrt_fixed() { operand_top->l = *complex_sqrt_fixed(operand_top->l.x, operand_top->l.y); }
void formula_sqrt_mefloat() { formula_mefloat_via_float(formula_sqrt_float); }

void formula_cabs_float()
{
    const double x = operand_top->d.x, y = operand_top->d.y;
    operand_top->d = {std::sqrt(y * y + x * x), 0.0};
}
void formula_cabs_mefloat() { formula_mefloat_via_float(formula_cabs_float); }
// Working in double keeps the squares from wrapping: with 29 fraction bits the square of 3 does
// not fit in fixed point, though the result 3 does.
void formula_cabs_fixed() { formula_fixed_via_float(formula_cabs_float); }
