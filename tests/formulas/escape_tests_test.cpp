// The seven escape tests in double and fixed point, both variant sets, and
// their installation.
#include <gtest/gtest.h>

#include <cmath>

#include "type_state_fixture.h"

namespace {
// One row gives a new orbit value and the verdict of each test on it; the index into escaped is
// also the index into the sets of test functions, so the two orders must stay the same.
struct TestCase {
    double x, y;
    bool escaped[7];   // mod, real, imag, or, and, manh, manr
};

const TestCase cases[] = {
    {2, 0, {true, true, false, true, false, true, true}},
    {1.5, -1.5, {true, false, false, false, false, true, false}},
    {2.5, 2.5, {true, true, true, true, true, true, true}},
    {0.5, 0.5, {false, false, false, false, false, false, false}},
    {-1.25, 1.0, {false, false, false, false, false, true, false}},
    {0, -2, {true, false, true, true, false, true, true}},
};

class EscapeTests : public TypeStateTest {};
}

TEST_F(EscapeTests, DoubleTable)
{
    for (const EscapeTestFn* set : {escape_tests_float, escape_tests_fpu}) {
        for (const TestCase& c : cases) {
            for (int t = 0; t < 7; ++t) {
                // No row contains 99, so an old value left alone can be told from one that was
                // copied.
                z_old_float = {99, 99};
                z_new_float = {c.x, c.y};
                const int16_t r = set[t]();
                EXPECT_EQ(r, c.escaped[t] ? 1 : 0) << "test " << t << " at " << c.x << "," << c.y;
                // The squares are stored whatever the test compared.
                EXPECT_EQ(square_re, c.x * c.x);
                EXPECT_EQ(square_im, c.y * c.y);
                EXPECT_EQ(modulus_sq, c.x * c.x + c.y * c.y);
                if (r) {
                    // An escape leaves the old value untouched; only an orbit that goes on moves
                    // the new value into it.
                    EXPECT_EQ(z_old_float.x, 99);
                } else {
                    EXPECT_EQ(z_old_float.x, c.x);
                    EXPECT_EQ(z_old_float.y, c.y);
                }
            }
        }
    }
}

TEST_F(EscapeTests, FixedTable)
{
    // The table's values and squares are short binary fractions, so they are exact at both shifts
    // and can be compared without a tolerance.
    for (int16_t shift : {16, 24}) {
        set_shift(shift);
        for (const EscapeTestFn* set : {escape_tests_fixed, escape_tests_fixed386}) {
            for (const TestCase& c : cases) {
                for (int t = 0; t < 7; ++t) {
                    // Cleared before each call so that no case sees a flag raised by an earlier
                    // one.
                    overflow_flag = 0;
                    z_old_fixed = {7, 7};
                    z_new_fixed = {fx(c.x), fx(c.y)};
                    const int16_t r = set[t]();
                    EXPECT_EQ(r, c.escaped[t] ? 1 : 0) << "test " << t << " shift " << shift << " at " << c.x << "," << c.y;
                    EXPECT_EQ(square_re_fixed, fx(c.x * c.x));
                    EXPECT_EQ(square_im_fixed, fx(c.y * c.y));
                    if (!r)
                        EXPECT_EQ(z_old_fixed.x, z_new_fixed.x);
                    else if (t == 5)   // manh leaves |x| + |y| in the old real part
                        EXPECT_EQ(z_old_fixed.x, wrap_add(wrap_abs(fx(c.x)), wrap_abs(fx(c.y))));
                    else if (t == 6)   // manr leaves x + y there
                        EXPECT_EQ(z_old_fixed.x, wrap_add(fx(c.x), fx(c.y)));
                    else
                        EXPECT_EQ(z_old_fixed.x, 7);
                }
            }
        }
    }
}

TEST_F(EscapeTests, FixedOverflowAndWrappedSums)
{
    set_shift(24);
    for (const EscapeTestFn* set : {escape_tests_fixed, escape_tests_fixed386}) {
        // A square that overflows saturates, sets the flag and escapes every
        // test that compares it.
        overflow_flag = 0;
        // At shift 24 this is 64.0, whose square 4096 is far beyond the largest value of just
        // under 128.
        z_new_fixed = {1 << 30, 0};
        EXPECT_EQ(set[BAILOUT_REAL](), 1);
        EXPECT_EQ(square_re_fixed, 2147483647);
        EXPECT_EQ(overflow_flag, 1);
        // Two saturated parts: manh overflows in its sum and escapes unsquared.
        overflow_flag = 0;
        z_old_fixed = {5, 5};
        z_new_fixed = {2147483647, 2147483647};
        EXPECT_EQ(set[BAILOUT_MANH](), 1);
        EXPECT_EQ(overflow_flag, 1);
        // The early escape differs from the table's manh escapes: the old real part keeps its
        // value instead of receiving the sum.
        EXPECT_EQ(z_old_fixed.x, 5);
        // mod whose squares add past 2^31 - 1 escapes through the unsigned compare.
        set_shift(16);
        escape_limit_fixed = 4 << 16;
        overflow_flag = 0;
        // 181^2 = 32761 gives 2147024896 per square. Their sum 4294049792 still fits 32 unsigned
        // bits but reads as -917504 when signed, so a signed compare with the limit would let the
        // orbit go on.
        z_new_fixed = {181 << 16, 181 << 16};   // each square just below 2^31
        EXPECT_EQ(set[BAILOUT_MOD](), 1);
        EXPECT_LT(modulus_sq_fixed, 0);
        EXPECT_EQ(overflow_flag, 0);
        // The second set has to start at the same scale as the first.
        set_shift(24);
    }
}

TEST_F(EscapeTests, NanNeverEscapes)
{
    for (int t = 0; t < 7; ++t) {
        // Every ordered comparison with NaN is false, so a test that asks whether the limit was
        // reached answers no, and the NaN is copied like any value that goes on.
        z_new_float = {std::nan(""), 1.0};
        EXPECT_EQ(escape_tests_float[t](), 0) << t;
        EXPECT_TRUE(std::isnan(z_old_float.x));
    }
}

TEST_F(EscapeTests, Installation)
{
    struct Case {
        int16_t cpu, fpu, debug, test;
        EscapeTestFn float_fn, fixed_fn;
    };
    // The two pointers are chosen independently. Debug 72 gives the plain double test despite a
    // 387 and keeps the 386 fixed one; 8088 does the reverse. An 87 or no coprocessor also gives
    // the plain double test, and a 286 the plain fixed one.
    const Case cases[] = {
        {386, 387, 0, 0, escape_test_fpu_mod, escape_test_fixed386_mod},
        {386, 387, 72, 1, escape_test_float_real, escape_test_fixed386_real},
        {386, 387, 8088, 2, escape_test_fpu_imag, escape_test_fixed_imag},
        {386, 0, 0, 3, escape_test_float_or, escape_test_fixed386_or},
        {286, 87, 0, 4, escape_test_float_and, escape_test_fixed_and},
        {386, 387, 0, 5, escape_test_fpu_manh, escape_test_fixed386_manh},
        {386, 387, 0, 6, escape_test_fpu_manr, escape_test_fixed386_manr},
        {386, 387, 0, 9, escape_test_fpu_mod, escape_test_fixed386_mod},   // any other number is mod
        {386, 387, 0, -1, escape_test_fpu_mod, escape_test_fixed386_mod},
    };
    for (const Case& c : cases) {
        cpu_type = c.cpu;
        fpu_type = c.fpu;
        debugflag = c.debug;
        set_bailout_test_routines(c.test);
        EXPECT_EQ(escape_test_float_ptr, c.float_fn) << c.test;
        EXPECT_EQ(escape_test_fixed_ptr, c.fixed_fn) << c.test;
        // The big-number tests depend on the test number alone, with the same fallback to mod.
        const int t = (c.test >= 1 && c.test <= 6) ? c.test : 0;
        EXPECT_EQ(escape_test_bignum_ptr, escape_tests_bignum[t]);
        EXPECT_EQ(escape_test_bigfloat_ptr, escape_tests_bigfloat[t]);
    }
    // The last row left the 387 and 386 variants installed, so the default has to replace both
    // pointers.
    install_default_escape_tests();
    EXPECT_EQ(escape_test_float_ptr, escape_test_float_mod);
    EXPECT_EQ(escape_test_fixed_ptr, escape_test_fixed_mod);
}
