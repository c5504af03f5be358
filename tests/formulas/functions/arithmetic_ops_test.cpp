// The stack, arithmetic and rounding operations in the three arithmetics:
// the stack contract, the edge cases of each family, and the faults mended
// against the number kernels (MeFloat division by zero).
#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

#include "formulas/functions/formula_ops_fixture.h"

namespace {

using namespace formula_ops_test;

const Ops op_mod = {{formula_mod_float, formula_mod_mefloat, formula_mod_fixed}};
const Ops op_sqr = {{formula_sqr_float, formula_sqr_mefloat, formula_sqr_fixed}};
const Ops op_abs = {{formula_abs_float, formula_abs_mefloat, formula_abs_fixed}};
const Ops op_add = {{formula_add_float, formula_add_mefloat, formula_add_fixed}};
const Ops op_sub = {{formula_sub_float, formula_sub_mefloat, formula_sub_fixed}};
const Ops op_mul = {{formula_mul_float, formula_mul_mefloat, formula_mul_fixed}};
const Ops op_div = {{formula_div_float, formula_div_mefloat, formula_div_fixed}};
const Ops op_pwr = {{formula_pwr_float, formula_pwr_mefloat, formula_pwr_fixed}};
const Ops op_recip = {{formula_recip_float, formula_recip_mefloat, formula_recip_fixed}};
const Ops op_neg = {{formula_neg_float, formula_neg_mefloat, formula_neg_fixed}};
const Ops op_conj = {{formula_conj_float, formula_conj_mefloat, formula_conj_fixed}};
const Ops op_flip = {{formula_flip_float, formula_flip_mefloat, formula_flip_fixed}};
const Ops op_real = {{formula_real_float, formula_real_mefloat, formula_real_fixed}};
const Ops op_imag = {{formula_imag_float, formula_imag_mefloat, formula_imag_fixed}};
const Ops op_zero = {{formula_zero_float, formula_zero_mefloat, formula_zero_fixed}};
const Ops op_one = {{formula_one_float, formula_one_mefloat, formula_one_fixed}};
const Ops op_sqrt = {{formula_sqrt_float, formula_sqrt_mefloat, formula_sqrt_fixed}};
const Ops op_cabs = {{formula_cabs_float, formula_cabs_mefloat, formula_cabs_fixed}};
const Ops op_floor = {{formula_floor_float, formula_floor_mefloat, formula_floor_fixed}};
const Ops op_ceil = {{formula_ceil_float, formula_ceil_mefloat, formula_ceil_fixed}};
const Ops op_trunc = {{formula_trunc_float, formula_trunc_mefloat, formula_trunc_fixed}};
const Ops op_round = {{formula_round_float, formula_round_mefloat, formula_round_fixed}};

// The arithmetics a row runs in: double, mantissa-exponent and fixed point
// at the shifts given (16 and 24 for values of 4 or more, 29 below 4).
struct Setting {
    Arith a;
    int16_t shift;
};
std::vector<Setting> settings(bool small)
{
    if (small) return {{D, 16}, {M, 16}, {F, 29}};
    return {{D, 16}, {M, 16}, {F, 16}, {F, 24}};
}

struct ValueCase {
    const char* name;
    const Ops* ops;
    int operands;     // 1 or 2
    Z z1, z2;         // z2 only for two operands
    Z want;
    bool small;       // run fixed at shift 29
    int16_t release;
    bool flag[3];     // overflow_flag expected, by arithmetic
    bool check_last_sqr;
    Z last_sqr;
};

TEST_F(FormulaOpsTest, ArithmeticEdgeCasesInThreeArithmetics)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (void)nan;
    const ValueCase cases[] = {
        {"modulus of 3+4i", &op_mod, 1, {3, 4}, {}, {25, 0}, false, 2004, {0, 0, 0}, false, {}},
        {"modulus of 0.75+i", &op_mod, 1, {0.75, 1}, {}, {1.5625, 0}, true, 2004, {0, 0, 0}, false, {}},
        {"sqr of 3+4i", &op_sqr, 1, {3, 4}, {}, {-7, 24}, false, 2004, {0, 0, 0}, true, {25, 0}},
        {"sqr of 0.75+i", &op_sqr, 1, {0.75, 1}, {}, {-0.4375, 1.5}, true, 2004, {0, 0, 0}, true, {1.5625, 0}},
        {"abs of -1-2i", &op_abs, 1, {-1, -2}, {}, {1, 2}, true, 2004, {0, 0, 0}, false, {}},
        {"recip of 0 at 2004", &op_recip, 1, {0, 0}, {}, {0, 0}, true, 2004, {1, 1, 1}, false, {}},
        {"recip of 0 at 1900", &op_recip, 1, {0, 0}, {}, {0, 0}, true, 1900, {0, 1, 0}, false, {}},
        {"recip of 0.5-0.5i", &op_recip, 1, {0.5, -0.5}, {}, {1, 1}, true, 2004, {0, 0, 0}, false, {}},
        {"0 ^ 0.5: the zero base", &op_pwr, 2, {0, 0}, {0.5, 0}, {0, 0}, true, 2004, {1, 1, 1}, false, {}},
        {"(1+2i) ^ 2", &op_pwr, 2, {1, 2}, {2, 0}, {-3, 4}, false, 2004, {0, 0, 0}, false, {}},
        {"(1+2i) * (3-i)", &op_mul, 2, {1, 2}, {3, -1}, {5, 5}, false, 2004, {0, 0, 0}, false, {}},
        {"(5+5i) / (3-i)", &op_div, 2, {5, 5}, {3, -1}, {1, 2}, false, 2004, {0, 0, 0}, false, {}},
        {"(1.5-0.5i) + (0.25+2i)", &op_add, 2, {1.5, -0.5}, {0.25, 2}, {1.75, 1.5}, true, 2004, {0, 0, 0}, false, {}},
        {"(1.5-0.5i) - (0.25+2i)", &op_sub, 2, {1.5, -0.5}, {0.25, 2}, {1.25, -2.5}, true, 2004, {0, 0, 0}, false, {}},
        {"neg", &op_neg, 1, {1.5, -0.5}, {}, {-1.5, 0.5}, true, 2004, {0, 0, 0}, false, {}},
        {"conj", &op_conj, 1, {1.5, -0.5}, {}, {1.5, 0.5}, true, 2004, {0, 0, 0}, false, {}},
        {"flip", &op_flip, 1, {1.5, -0.5}, {}, {-0.5, 1.5}, true, 2004, {0, 0, 0}, false, {}},
        {"real", &op_real, 1, {1.5, -0.5}, {}, {1.5, 0}, true, 2004, {0, 0, 0}, false, {}},
        {"imag", &op_imag, 1, {1.5, -0.5}, {}, {-0.5, 0}, true, 2004, {0, 0, 0}, false, {}},
        {"zero", &op_zero, 1, {1.5, -0.5}, {}, {0, 0}, true, 2004, {0, 0, 0}, false, {}},
        {"one", &op_one, 1, {1.5, -0.5}, {}, {1, 0}, true, 2004, {0, 0, 0}, false, {}},
        {"sqrt of -4", &op_sqrt, 1, {-4, 0}, {}, {0, 2}, false, 2004, {0, 0, 0}, false, {}},
        {"sqrt of 3+4i", &op_sqrt, 1, {3, 4}, {}, {2, 1}, false, 2004, {0, 0, 0}, false, {}},
        {"cabs of 3-4i", &op_cabs, 1, {3, -4}, {}, {5, 0}, false, 2004, {0, 0, 0}, false, {}},
    };
    for (const auto& c : cases) {
        for (const Setting& s : settings(c.small)) {
            SCOPED_TRACE(std::string(c.name) + " in " + arith_name(s.a) + " shift " + std::to_string(s.shift));
            set_shift(s.shift);
            release = c.release;
            overflow_flag = 0;
            std::memset(vars_, 0, sizeof vars_);
            const Z got = c.operands == 1 ? run1(s.a, c.ops->op[s.a], c.z1) : run2(s.a, c.ops->op[s.a], c.z1, c.z2);
            // sqrt, "^" and "/" round in their last bits (fixed: a few units of
            // the last place of the 16.16 kernels); the rest is exact.
            const bool inexact = c.ops == &op_sqrt || c.ops == &op_pwr || c.ops == &op_div;
            const double tol = !inexact ? 0.0 : s.a == F ? 1e-3 : s.a == M ? 1e-8 : 1e-12;
            EXPECT_NEAR(got.x, c.want.x, tol);
            EXPECT_NEAR(got.y, c.want.y, tol);
            EXPECT_EQ(overflow_flag, c.flag[s.a] ? 1 : 0);
            if (c.check_last_sqr) {
                const Z ls = get(vars_[formula_var_last_sqr], s.a);
                EXPECT_EQ(ls.x, c.last_sqr.x);
                EXPECT_EQ(ls.y, c.last_sqr.y);
            }
        }
    }
}

// Fixed point: the overflow rules of the multiply, the wrapping sums and
// the results that stay as they are.
TEST_F(FormulaOpsTest, FixedOverflowAndWrapping)
{
    set_shift(16);
    // sqr of 200: x^2 overflows in the multiply, which leaves 2147483647.
    reset();
    push(F, {200, 0});
    formula_sqr_fixed();
    EXPECT_EQ(overflow_flag, 1);
    EXPECT_EQ(operand_top->l.x, 2147483647);
    EXPECT_EQ(operand_top->l.y, 0);

    // A sum that reaches 2^15 wraps to -2^15, without a flag.
    overflow_flag = 0;
    const Z sum = run2(F, formula_add_fixed, {16384, 1}, {16384, 2});
    EXPECT_EQ(sum.x, -32768.0);
    EXPECT_EQ(sum.y, 3.0);
    EXPECT_EQ(overflow_flag, 0);

    // abs and negation of -2^31 keep it.
    reset();
    push(F, {0, 0});
    operand_top->l = {INT32_MIN, -5};
    formula_abs_fixed();
    EXPECT_EQ(operand_top->l.x, INT32_MIN);
    EXPECT_EQ(operand_top->l.y, 5);
    formula_neg_fixed();
    EXPECT_EQ(operand_top->l.x, INT32_MIN);
    EXPECT_EQ(overflow_flag, 0);

    // The modulus flags a negative sum and stores it anyway.
    reset();
    push(F, {150, 150});   // 2 * 22500 = 45000 > 32768: the 32-bit sum is negative
    formula_mod_fixed();
    EXPECT_EQ(overflow_flag, 1);
    EXPECT_LT(operand_top->l.x, 0);
    EXPECT_EQ(operand_top->l.y, 0);

    // Division by zero overflows in the divide.
    overflow_flag = 0;
    run2(F, formula_div_fixed, {1, 1}, {0, 0});
    EXPECT_EQ(overflow_flag, 1);
}

// "^" overflows in two ways: the zero base (above) and a result beyond the
// fixed range, which keeps z1; the conversion wrapper instead leaves the
// doubles in the slot.
TEST_F(FormulaOpsTest, PowerOverflowKeepsTheBaseWhileTheWrapperLeavesDoubles)
{
    for (int16_t shift : {16, 24}) {
        SCOPED_TRACE(shift);
        set_shift(shift);
        const double big = shift == 16 ? 200 : 12;   // its square is beyond 32768 / 128
        overflow_flag = 0;
        const Z got = run2(F, formula_pwr_fixed, {big, 1}, {2, 0});
        EXPECT_EQ(overflow_flag, 1);
        EXPECT_EQ(got.x, big);
        EXPECT_EQ(got.y, 1);

        overflow_flag = 0;
        reset();
        push(F, {shift == 16 ? 11.0 : 5.0, 0});
        formula_fixed_via_float(formula_exp_float);
        EXPECT_EQ(overflow_flag, 1);
        EXPECT_NEAR(operand_top->d.x, std::exp(shift == 16 ? 11.0 : 5.0), 1e-6);
        EXPECT_EQ(operand_top->d.y, 0.0);

        // A NaN result does not fit either.
        overflow_flag = 0;
        reset();
        push(F, {1, 0});
        formula_fixed_via_float([] { operand_top->d.x = std::numeric_limits<double>::quiet_NaN(); });
        EXPECT_EQ(overflow_flag, 1);
    }
}

// Double reciprocal: the threshold is the smallest normal double.
TEST_F(FormulaOpsTest, DoubleReciprocalThreshold)
{
    const double tiny = std::sqrt(DBL_MIN) / 2;   // tiny^2 = DBL_MIN / 4
    overflow_flag = 0;
    Z got = run1(D, formula_recip_float, {tiny, 0});
    EXPECT_EQ(overflow_flag, 1);
    EXPECT_EQ(got.x, tiny);
    overflow_flag = 0;
    got = run1(D, formula_recip_float, {1e-150, 0});
    EXPECT_EQ(overflow_flag, 0);
    EXPECT_NEAR(got.x, 1e150, 1e136);
}

// The fault mended against the kernels: a MeFloat "/" by zero keeps the
// routine's value and sets overflow_flag, so the orbit ends as in double.
TEST_F(FormulaOpsTest, MeFloatDivisionByZeroSetsTheOverflowFlag)
{
    reset();
    push(M, {3, 4});
    push(M, {0, 0});
    const MeFloatComplex routine = *mefloat_complex_divide({mefloat_from_bytes(operand_next->m),
                                                            mefloat_from_bytes(operand_next->m + 6)},
                                                           {mefloat_from_bytes(operand_top->m),
                                                            mefloat_from_bytes(operand_top->m + 6)});
    overflow_flag = 0;
    formula_div_mefloat();
    EXPECT_EQ(overflow_flag, 1);
    EXPECT_TRUE(mefloat_from_bytes(operand_top->m) == routine.x);
    EXPECT_TRUE(mefloat_from_bytes(operand_top->m + 6) == routine.y);

    overflow_flag = 0;
    const Z q = run2(M, formula_div_mefloat, {5, 5}, {3, -1});
    EXPECT_EQ(overflow_flag, 0);
    EXPECT_NEAR(q.x, 1, 1e-9);
    EXPECT_NEAR(q.y, 2, 1e-9);
}

// Mantissa-exponent bit rules: abs and negate touch only the sign bits, the
// square doubles x y by one more in the exponent.
TEST_F(FormulaOpsTest, MeFloatSignBitsAndDoubling)
{
    reset();
    push(M, {-1, -2});
    const MeFloat x0 = mefloat_from_bytes(operand_top->m), y0 = mefloat_from_bytes(operand_top->m + 6);
    formula_abs_mefloat();
    const MeFloat x1 = mefloat_from_bytes(operand_top->m), y1 = mefloat_from_bytes(operand_top->m + 6);
    EXPECT_EQ(x1.exp, x0.exp & 0x7FFF);
    EXPECT_EQ(y1.exp, y0.exp & 0x7FFF);
    EXPECT_EQ(x1.mant, x0.mant);
    EXPECT_EQ(y1.mant, y0.mant);

    formula_neg_mefloat();
    EXPECT_TRUE(mefloat_from_bytes(operand_top->m) == x0);
    EXPECT_TRUE(mefloat_from_bytes(operand_top->m + 6) == y0);

    reset();
    push(M, {3, 0.5});   // 2xy = 3: exponent of xy = 1.5 plus one
    formula_sqr_mefloat();
    const MeFloat y = mefloat_from_bytes(operand_top->m + 6);
    const MeFloat xy = *mefloat_from_double(1.5);
    EXPECT_EQ(y.exp, xy.exp + 1);
    EXPECT_EQ(y.mant, xy.mant);

    formula_one_mefloat();
    EXPECT_EQ(mefloat_from_bytes(operand_top->m).exp, 0x3FFF);
    EXPECT_EQ(mefloat_from_bytes(operand_top->m).mant, 0x80000000u);
}

// The stack contract: loads push whole 16-byte slots in order, stores copy
// whole slots and leave the top, the separator returns the last value to
// the base, and the old release's modulus reads the slot below without a pop.
TEST_F(FormulaOpsTest, StackContract)
{
    FormulaValue a, b, c, out[2];
    for (int i = 0; i < 16; ++i) {
        a.raw[i] = static_cast<uint8_t>(i + 1);
        b.raw[i] = static_cast<uint8_t>(0x40 + i);
        c.raw[i] = static_cast<uint8_t>(0x80 + i);
    }
    std::memset(out, 0, sizeof out);
    FormulaValue* loads[] = {&a, &b, &c};
    FormulaValue* stores[] = {&out[0], &out[1]};
    load_refs = loads;
    store_refs = stores;
    Loadptr = Storeptr = 0;
    reset();
    formula_load();
    formula_load();
    formula_store();
    formula_load();
    formula_store();
    EXPECT_EQ(Loadptr, 3);
    EXPECT_EQ(Storeptr, 2);
    EXPECT_EQ(operand_top, formula_stack + 3);
    EXPECT_EQ(operand_next, formula_stack + 2);
    EXPECT_EQ(std::memcmp(&formula_stack[1], &a, 16), 0);
    EXPECT_EQ(std::memcmp(&formula_stack[2], &b, 16), 0);
    EXPECT_EQ(std::memcmp(&formula_stack[3], &c, 16), 0);
    EXPECT_EQ(std::memcmp(&out[0], &b, 16), 0);
    EXPECT_EQ(std::memcmp(&out[1], &c, 16), 0);

    formula_clear();
    EXPECT_EQ(operand_top, formula_stack);
    EXPECT_EQ(operand_next, formula_stack - 1);
    EXPECT_EQ(std::memcmp(&formula_stack[0], &c, 16), 0);

    // Two-operand operations leave the bytes beyond the parts of z1.
    set_shift(16);
    reset();
    push(F, {1, 2});
    std::memset(operand_top->raw + 8, 0xEE, 8);
    push(F, {3, 4});
    formula_add_fixed();
    EXPECT_EQ(operand_top->raw[8], 0xEE);
    EXPECT_EQ(operand_top->raw[15], 0xEE);

    // Release 1826 "|": fm(x1, x2) + fm(y1, y2) of the slot below and the top.
    release = 1826;
    reset();
    push(F, {2, 3});
    push(F, {4, 5});
    FormulaValue* const top = operand_top;
    formula_mod_fixed_old();
    EXPECT_EQ(operand_top, top);
    EXPECT_EQ(get(*operand_top, F).x, 23.0);
    EXPECT_EQ(get(*operand_top, F).y, 0.0);
    EXPECT_EQ(get(*operand_next, F).x, 2.0);
}

// Fixed-point steps call the multiply on the built-in pair and undo its pop.
TEST_F(FormulaOpsTest, FixedMultiplyOnTheBuiltInPair)
{
    formula_memory_present = 0;
    set_shift(16);
    operand_next->l = {fixed_one, 2 * fixed_one};
    operand_top->l = {3 * fixed_one, -fixed_one};
    formula_mul_fixed();
    EXPECT_EQ(operand_top, &builtin_operand_pair[1]);
    EXPECT_EQ(operand_next, &builtin_operand_pair[0]);   // the guard slot, inside the pair
    EXPECT_EQ(operand_top->l.x, 5 * fixed_one);
    EXPECT_EQ(operand_top->l.y, 5 * fixed_one);
    const FixedComplex direct = fixed_complex_multiply({fixed_one, 2 * fixed_one}, {3 * fixed_one, -fixed_one}, 16);
    EXPECT_EQ(operand_top->l.x, direct.x);
    ++operand_top;
    ++operand_next;
}

// ---- Rounding ----

struct RoundCase {
    const char* name;
    const Ops* ops;
    Z z, want;
};

TEST_F(FormulaOpsTest, RoundingInThreeArithmetics)
{
    const RoundCase cases[] = {
        {"trunc", &op_trunc, {-2.7, 2.7}, {-2, 2}},   {"round", &op_round, {-2.5, 2.5}, {-2, 3}},
        {"floor", &op_floor, {-2.5, 2.5}, {-3, 2}},   {"ceil", &op_ceil, {-2.5, 2.5}, {-2, 3}},
        {"round .49", &op_round, {0.49, -0.51}, {0, -1}}, {"ceil of whole", &op_ceil, {-3, 7}, {-3, 7}},
    };
    for (const auto& c : cases) {
        for (const Setting& s : settings(false)) {
            SCOPED_TRACE(std::string(c.name) + " in " + arith_name(s.a) + " shift " + std::to_string(s.shift));
            set_shift(s.shift);
            const Z got = run1(s.a, c.ops->op[s.a], c.z);
            EXPECT_EQ(got.x, c.want.x);
            EXPECT_EQ(got.y, c.want.y);
        }
    }
}

TEST_F(FormulaOpsTest, DoubleTruncGoesThroughThirtyTwoBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v, want;
    } cases[] = {
        {4294967296.0 + 5, 5}, {3e9, 3e9 - 4294967296.0}, {-3e9, -3e9 + 4294967296.0}, {2147483647.9, 2147483647},
        {-2147483648.5, -2147483648.0}, {inf, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(run1(D, formula_trunc_float, {c.v, 0}).x, c.want);
    }
}

TEST_F(FormulaOpsTest, FixedRoundAtOneHalfAndNextToTheTop)
{
    for (int16_t shift : {16, 24}) {
        SCOPED_TRACE(shift);
        set_shift(shift);
        const int32_t half = 1 << (shift - 1);
        const struct {
            int32_t v, want;
        } cases[] = {
            {half, fixed_one},                   // .5 goes up
            {half - 1, 0},                       // just below stays
            {-half, 0},                          // -.5 goes up to 0
            {-half - 1, -fixed_one},
            {INT32_MAX - half + 1, INT32_MIN},   // the sum wraps past 2^31
            {INT32_MAX - half, INT32_MAX - half - (INT32_MAX - half) % fixed_one},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.v);
            reset();
            push(F, {0, 0});
            operand_top->l = {c.v, c.v};
            formula_round_fixed();
            EXPECT_EQ(operand_top->l.x, c.want);
            EXPECT_EQ(operand_top->l.y, c.want);
        }
    }
}

}  // namespace

namespace {

using namespace formula_ops_test;

// The fixed reciprocal's release rules: above 1920 a zero d or a flag
// already set leaves the top and sets the flag; at 1920 and below a zero or
// negative d leaves the top without a flag.
TEST_F(FormulaOpsTest, FixedReciprocalReleaseRules)
{
    set_shift(16);
    const struct {
        const char* name;
        int16_t release;
        Z z;
        int16_t flag_before;
        bool changed;
        int16_t flag_after;
    } cases[] = {
        {"2004 zero", 2004, {0, 0}, 0, false, 1},
        {"2004 flag already set", 2004, {0.5, 0.5}, 1, false, 1},
        {"2004 plain", 2004, {0.5, 0.5}, 0, true, 0},
        {"1920 zero", 1920, {0, 0}, 0, false, 0},
        {"1920 negative d", 1920, {150, 150}, 0, false, 0},   // 45000 wraps negative
        {"1920 flag already set", 1920, {0.5, 0.5}, 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        release = c.release;
        overflow_flag = c.flag_before;
        reset();
        push(F, c.z);
        const FixedComplex before = operand_top->l;
        formula_recip_fixed();
        const bool changed = operand_top->l.x != before.x || operand_top->l.y != before.y;
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(overflow_flag, c.flag_after);
        if (c.changed) {
            EXPECT_EQ(get(*operand_top, F).x, 1.0);
            EXPECT_EQ(get(*operand_top, F).y, -1.0);
        }
    }
}

}  // namespace

namespace {

using namespace formula_ops_test;

// The release rules switch between 1920 and 1921: the zero reciprocal and
// the zero denominator of the tangent family report through overflow_flag
// only from 1921 on, in double and in fixed point.
TEST_F(FormulaOpsTest, ZeroDenominatorsReportFromRelease1921)
{
    const double pi = 3.14159265358979323846;
    const struct {
        const char* name;
        Arith a;
        FormulaOpFn op;
        Z z;
    } cases[] = {
        {"double recip of 0", D, formula_recip_float, {0, 0}},
        {"fixed recip of 0", F, formula_recip_fixed, {0, 0}},
        {"double tan of pi/2", D, formula_tan_float, {pi / 2, 0}},
        {"fixed cotan of 0", F, formula_cotan_fixed, {0, 0}},
        {"fixed cotanh of 0", F, formula_cotanh_fixed, {0, 0}},
    };
    for (const auto& c : cases) {
        for (int16_t rel : {1920, 1921}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rel));
            set_shift(16);
            release = rel;
            overflow_flag = 0;
            run1(c.a, c.op, c.z);
            EXPECT_EQ(overflow_flag, rel > 1920 ? 1 : 0);
        }
    }
}

// "/" by zero ends the orbit in every arithmetic: the double divide and the
// fixed divide flag it themselves, the mantissa-exponent one by the zero
// test of the divisor's squared modulus.
TEST_F(FormulaOpsTest, DivisionByZeroSetsTheFlagInEveryArithmetic)
{
    const Ops op_div = {{formula_div_float, formula_div_mefloat, formula_div_fixed}};
    for (Arith a : {D, M, F}) {
        SCOPED_TRACE(arith_name(a));
        set_shift(16);
        overflow_flag = 0;
        run2(a, op_div.op[a], {1, 1}, {0, 0});
        EXPECT_EQ(overflow_flag, 1);
        // A divisor whose parts are non-zero but tiny in double is no zero.
        overflow_flag = 0;
        if (a != F) {
            const Z q = run2(a, op_div.op[a], {1e-200, 0}, {1e-200, 0});
            EXPECT_EQ(overflow_flag, 0);
            EXPECT_NEAR(q.x, 1.0, 1e-9);
        }
    }
}

}  // namespace
