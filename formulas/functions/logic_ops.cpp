// Formula operations for comparisons, the two logical operators, the end of
// the initialisation part and the jumps of if/elseif/else/endif; the
// generator behind rand and srand; the starfield's star value.
#include <cmath>
#include <cstdlib>

#include "state/engine_state.h"
#include "formulas/fixed_point.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/functions/relations.h"
#include "formulas/functions/slot_access.h"
#include "formulas/mefloat.h"
#include "platform/runtime.h"
#include "platform/timers.h"

using namespace formula_slot;

// ======================= truth values =======================

// The unordered compare of a NaN with 0.0 reads as equal: false.
bool formula_true_float(const FormulaValue& v) { return v.d.x < 0.0 || v.d.x > 0.0; }
// Only the real part's mantissa decides. The imaginary part, the exponent and the sign bit are not
// looked at, so a negated zero is still false.
bool formula_true_mefloat(const FormulaValue& v) { return me_x(v).mant != 0; }
bool formula_true_fixed(const FormulaValue& v) { return v.l.x != 0; }

namespace {

// A truth value is the number 1 or 0 in the arithmetic at hand, with a zero imaginary part, so a
// formula can go on calculating with it.
void put_truth_float(FormulaValue& v, bool t) { v.d = {t ? 1.0 : 0.0, 0.0}; }
void put_truth_mefloat(FormulaValue& v, bool t)
{
    // No fraction bits are passed, so the integer 1 turns into 1.0. The two parts fill 12 bytes
    // and the slot's last four keep what they had.
    set_me_x(v, *mefloat_from_fixed(t ? 1 : 0, 0));
    set_me_y(v, me_zero);
}
// True is 1.0 in fixed point, a single bit at fixed_shift: with 29 fraction bits it is 0x20000000.
void put_truth_fixed(FormulaValue& v, bool t) { v.l = {t ? static_cast<int32_t>(1u << fixed_shift) : 0, 0}; }

using formula_relation::Rel;

// The left operand is operand_next and the right one operand_top; only real parts are compared.
// The truth value replaces the left operand and the pop makes it the top: for 5 < 3 the slot that
// held 5 becomes 0.
void compare_float(Rel r)
{
    put_truth_float(*operand_next, formula_relation::holds_float(operand_next->d.x, operand_top->d.x, r));
    pop();
}

void compare_mefloat(Rel r)
{
    // The relation is read from the sign of this order alone, so the six operations share one
    // compare.
    const int16_t c = mefloat_compare(me_x(*operand_next), me_x(*operand_top));
    put_truth_mefloat(*operand_next, formula_relation::holds_for_order(c, r));
    pop();
}

void compare_fixed(Rel r)
{
    const int32_t a = operand_next->l.x, b = operand_top->l.x;
    put_truth_fixed(*operand_next, formula_relation::holds_fixed(a, b, r));
    pop();
}

}  // namespace

// ======================= comparisons =======================

void formula_lt_float() { compare_float(Rel::LT); }
void formula_gt_float() { compare_float(Rel::GT); }
void formula_lte_float() { compare_float(Rel::LE); }
void formula_gte_float() { compare_float(Rel::GE); }
void formula_eq_float() { compare_float(Rel::EQ); }
void formula_ne_float() { compare_float(Rel::NE); }
void formula_lt_mefloat() { compare_mefloat(Rel::LT); }
void formula_gt_mefloat() { compare_mefloat(Rel::GT); }
void formula_lte_mefloat() { compare_mefloat(Rel::LE); }
void formula_gte_mefloat() { compare_mefloat(Rel::GE); }
void formula_eq_mefloat() { compare_mefloat(Rel::EQ); }
void formula_ne_mefloat() { compare_mefloat(Rel::NE); }
void formula_lt_fixed() { compare_fixed(Rel::LT); }
void formula_gt_fixed() { compare_fixed(Rel::GT); }
void formula_lte_fixed() { compare_fixed(Rel::LE); }
void formula_gte_fixed() { compare_fixed(Rel::GE); }
void formula_eq_fixed() { compare_fixed(Rel::EQ); }
void formula_ne_fixed() { compare_fixed(Rel::NE); }

// ======================= || and && (both operands already computed) =======================

void formula_or_float()
{
    // Both truths are taken before the result is written, because the result goes over the left
    // operand.
    const bool a = formula_true_float(*operand_next), b = formula_true_float(*operand_top);
    put_truth_float(*operand_next, a || b);
    pop();
}
void formula_or_mefloat()
{
    const bool a = formula_true_mefloat(*operand_next), b = formula_true_mefloat(*operand_top);
    put_truth_mefloat(*operand_next, a || b);
    pop();
}
void formula_or_fixed()
{
    const bool a = formula_true_fixed(*operand_next), b = formula_true_fixed(*operand_top);
    put_truth_fixed(*operand_next, a || b);
    pop();
}
void formula_and_float()
{
    const bool a = formula_true_float(*operand_next), b = formula_true_float(*operand_top);
    put_truth_float(*operand_next, a && b);
    pop();
}
void formula_and_mefloat()
{
    const bool a = formula_true_mefloat(*operand_next), b = formula_true_mefloat(*operand_top);
    put_truth_mefloat(*operand_next, a && b);
    pop();
}
void formula_and_fixed()
{
    const bool a = formula_true_fixed(*operand_next), b = formula_true_fixed(*operand_top);
    put_truth_fixed(*operand_next, a && b);
    pop();
}

// ======================= end of the initialisation part, jumps =======================

void formula_end_init()
{
    // Keeps the place in the operation list and in the jump list together: a restart after the
    // initialisation part needs both, since each jump finds its record through jump_index.
    LastInitOp = op_index;
    init_jump_index = jump_index;
}

// Moves all four positions at once. Loads and stores take their operands from lists in program
// order, so skipping operations must skip their list entries too, or later loads would read the
// wrong variables. The run loop still steps op_index afterwards, so execution goes on with the
// operation after r.op_index.
void formula_jump()
{
    const JumpRecord& r = jump_records[jump_index];
    op_index = r.op_index;
    Loadptr = r.load_index;
    Storeptr = r.store_index;
    jump_index = r.next;
}

// Passes a jump record without taking it, so that the next jump operation finds its own record.
void formula_jump_skip() { ++jump_index; }

namespace {
// Whichever way the test goes, jump_index leaves the current record. The tested value is not
// popped.
void jump_when(bool take)
{
    if (take)
        formula_jump();
    else
        ++jump_index;
}
}  // namespace

void formula_jump_if_false_float() { jump_when(!formula_true_float(*operand_top)); }
void formula_jump_if_false_mefloat() { jump_when(!formula_true_mefloat(*operand_top)); }
void formula_jump_if_false_fixed() { jump_when(!formula_true_fixed(*operand_top)); }
void formula_jump_if_true_float() { jump_when(formula_true_float(*operand_top)); }
void formula_jump_if_true_mefloat() { jump_when(formula_true_mefloat(*operand_top)); }
void formula_jump_if_true_fixed() { jump_when(formula_true_fixed(*operand_top)); }

// ======================= random numbers =======================

uint32_t formula_rand_next()
{
    // Unsigned arithmetic, so the shift and the sum wrap at 32 bits. With state 1 and r = 5 the
    // sum is 32768 + 5 = 32773, and the new state is 1 ^ 32773 = 32772.
    const uint32_t r = static_cast<uint32_t>(rand());
    formula_rand_state ^= (formula_rand_state << 15) + r;
    return formula_rand_state;
}

namespace {
// Keeps the top fixed_shift bits of the new state, a fixed-point fraction in [0, 1). fixed_shift
// must be at least 1, since shifting a 32-bit value by 32 is undefined.
uint32_t draw() { return formula_rand_next() >> (32 - fixed_shift); }
FormulaValue& rand_var() { return formula_vars[formula_var_rand]; }
}  // namespace

void formula_rand_fixed()
{
    // The first draw becomes the real part, the second the imaginary one. The double and
    // mantissa-exponent variants draw in the same order, so equal states give the same numbers in
    // each arithmetic.
    const uint32_t p = draw();
    const uint32_t q = draw();
    rand_var().l = {static_cast<int32_t>(p), static_cast<int32_t>(q)};
}

void formula_rand_float()
{
    const uint32_t p = draw();
    const uint32_t q = draw();
    // Scaling by 2^-fixed_shift gives the value that the same bits have in fixed point.
    rand_var().d = {std::ldexp(static_cast<double>(p), -fixed_shift), std::ldexp(static_cast<double>(q), -fixed_shift)};
}

void formula_rand_mefloat()
{
    const uint32_t p = draw();
    const uint32_t q = draw();
    set_me_x(rand_var(), *mefloat_from_fixed(static_cast<int32_t>(p), fixed_shift));
    set_me_y(rand_var(), *mefloat_from_fixed(static_cast<int32_t>(q), fixed_shift));
}

// Reads the top as two 32-bit words, so the double and mantissa-exponent callers must first
// rewrite it in that form. The top supplies the seed only while srand_called is 0; after that the
// present state seeds the C generator again.
void formula_srand_seed()
{
    if (srand_called == 0) {
        const uint32_t w0 = static_cast<uint32_t>(operand_top->l.x);
        const uint32_t w1 = static_cast<uint32_t>(operand_top->l.y);
        formula_rand_state = w0 ^ w1;
    }
    // Folds the state into 16 bits: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
    srand((formula_rand_state >> 16) ^ (formula_rand_state & 0xFFFFu));
    srand_called = 1;
    // Three values are drawn and dropped, which mixes output of the newly seeded generator into
    // the state before a value is used.
    for (int i = 0; i < 3; ++i) formula_rand_next();
}

void formula_srand_float()
{
    const double scale = std::ldexp(1.0, fixed_shift);
    // A copy is needed because the integer words share the slot's bytes with the doubles.
    const DoubleComplex v = operand_top->d;
    operand_top->l = {trunc_to_s32(v.x * scale), trunc_to_s32(v.y * scale)};
    formula_srand_seed();
    formula_rand_float();
    copy_slot(operand_top, &rand_var());
}

void formula_srand_mefloat()
{
    const MeFloat x = me_x(*operand_top), y = me_y(*operand_top);
    auto word = [](const MeFloat& a) {
        // The exponent word, sign bit included, is sign-extended and mixed into the mantissa. For
        // 1.0 (0x3FFF, 0x80000000) the word is 0x80003FFF; for -1.0 the extension sets the upper
        // half and it is 0x7FFFBFFF.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(a.exp))) ^ a.mant);
    };
    operand_top->l = {word(x), word(y)};
    formula_srand_seed();
    formula_rand_mefloat();
    std::memcpy(operand_top->m, rand_var().m, 12);
}

void formula_srand_fixed()
{
    formula_srand_seed();
    formula_rand_fixed();
    operand_top->l = rand_var().l;
}

// Leaves srand_called alone, so a later srand in the formula can still bring its own seed.
// formula_rand_state is not reset either, only stepped on from its present value.
void formula_rand_seed_clock()
{
    srand(static_cast<unsigned>(calendar_seconds() & 0xFFFF));
    for (int i = 0; i < 3; ++i) formula_rand_next();
    formula_uses_rand = 1;
}

// ======================= the starfield's star value =======================

int16_t star_distribution = 30;
// A 16.16 factor: 65536 is 1.0.
int32_t star_clump = 65536;
// The number of random values averaged for one star; it is also a divisor, so it must be at least
// 1.
int16_t star_slope = 25;
int16_t star_offset = 0;

int16_t normal_random_value(int16_t col, int16_t n)
{
    // col / n in 16.16. With the default settings, col 320 of n 640 gives 0.5, k becomes 15, and
    // one pixel in 30 - 15 + 1 = 16 gets a star. At col 0 it is one in 31, so stars grow denser
    // towards higher columns.
    int32_t t = fixed_divide(static_cast<int32_t>(col) << 16, static_cast<int32_t>(n) << 16, 16);
    t = fixed_multiply(t, star_clump, 16);
    const int32_t k = fixed_multiply(static_cast<int32_t>(star_distribution) << 16, t, 16) >> 16;
    if (rand() % (star_distribution - k + 1) != 0) return star_offset;
    int32_t sum = 0;
    for (int16_t i = 0; i < star_slope; ++i) sum += rand();
    const int32_t avg = sum / star_slope;
    // An average of 16384 gives w = n, the peak. The return value folds w back around n: for n =
    // 200 and offset 0, averages of 8192 and 24576 give w = 100 and 300, and both return 100. More
    // draws in the average bring results closer together.
    const int32_t w = (static_cast<int32_t>(n) * avg) >> 14;
    return static_cast<int16_t>(n - std::abs(w - n) + star_offset);
}
