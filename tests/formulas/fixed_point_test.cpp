// fixed_multiply and fixed_divide on the 386 and the 16-bit path, and the
// defined conversions that replace out-of-range behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formulas/fixed_point.h"
#include "services/machine.h"

namespace {
// Result of any overflow or zero divisor in these tests, whatever the sign of the operands.
constexpr int32_t sat = 2147483647;
constexpr int32_t min32 = std::numeric_limits<int32_t>::min();

// One product with an expectation per path, because the 386 path rounds down and the 16-bit path
// toward zero: -9/4 gives -3 and -2.
struct MulCase {
    int32_t a, b;
    int16_t shift;
    int32_t on_386, on_16bit;
    bool overflow_386, overflow_16bit;
};

// The tests switch cpu_type between paths, so it is set back to 386 after each. They set
// overflow_flag themselves before the calls.
class FixedPoint : public ::testing::Test {
protected:
    void TearDown() override { cpu_type = 386; }
};
}

TEST_F(FixedPoint, MultiplyOnBothPaths)
{
    // Overflow is judged on the shifted result, not on the raw product: in the last row 0x7fffffff
    // * 2 needs more than 32 bits, yet shifting by 1 brings it back into range and no flag is set.
    const MulCase cases[] = {
        {3 << 24, 5 << 24, 24, 15 << 24, 15 << 24, false, false},
        {-1, 1, 1, -1, 0, false, false},                        // floor versus truncation
        {-3, 3, 2, -3, -2, false, false},                       // -9/4
        {1 << 30, 1 << 30, 24, sat, sat, true, true},
        {-(1 << 30), 1 << 30, 24, sat, sat, true, true},        // negative overflow saturates positive
        {-(1 << 30), 2, 1, -(1 << 30), -(1 << 30), false, false},
        {min32, 1 << 24, 24, min32, sat, false, true},          // exact -2^31
        {min32, min32, 31, sat, sat, true, true},
        {0x7fffffff, 1 << 1, 1, 0x7fffffff, 0x7fffffff, false, false},
    };
    for (const MulCase& c : cases) {
        for (int16_t cpu : {386, 286}) {
            cpu_type = cpu;
            overflow_flag = 0;
            const int32_t r = fixed_multiply(c.a, c.b, c.shift);
            const bool is386 = cpu == 386;
            EXPECT_EQ(r, is386 ? c.on_386 : c.on_16bit) << c.a << "*" << c.b << ">>" << c.shift << " cpu " << cpu;
            EXPECT_EQ(overflow_flag, (is386 ? c.overflow_386 : c.overflow_16bit) ? 1 : 0) << c.a << " cpu " << cpu;
        }
    }
}

TEST_F(FixedPoint, DivideIsTheSameOnBothPaths)
{
    // The result is (a << shift) / b, truncated toward zero: 16 << 4 = 256, and 256 / 48 = 5.33
    // gives 5, or -5 when one sign differs. A zero divisor saturates and sets the flag, even for 0
    // / 0.
    struct DivCase {
        int32_t a, b;
        int16_t shift;
        int32_t result;
        bool overflow;
    };
    const DivCase cases[] = {
        {16, 48, 4, 5, false},
        {-16, 48, 4, -5, false},
        {16, -48, 4, -5, false},
        {0, 0, 4, sat, true},
        {123, 0, 16, sat, true},
        {-5, 0, 16, sat, true},
        {1 << 30, 1, 24, sat, true},
        {1 << 24, 1 << 24, 24, 1 << 24, false},
        {-(1 << 24), 3 << 24, 24, -5592405, false},   // -1/3 truncated toward zero
    };
    for (const DivCase& c : cases) {
        for (int16_t cpu : {386, 88}) {
            cpu_type = cpu;
            overflow_flag = 0;
            EXPECT_EQ(fixed_divide(c.a, c.b, c.shift), c.result) << c.a << "/" << c.b << " cpu " << cpu;
            EXPECT_EQ(overflow_flag, c.overflow ? 1 : 0) << c.a << "/" << c.b;
        }
    }
}

// The flag is sticky: the routines set it but leave clearing to the caller, so one check can cover
// a whole chain of operations.
TEST_F(FixedPoint, FlagIsNeverClearedByTheRoutines)
{
    overflow_flag = 1;
    EXPECT_EQ(fixed_multiply(2, 3, 1), 3);
    EXPECT_EQ(fixed_divide(1, 2, 2), 2);
    EXPECT_EQ(overflow_flag, 1);
}

TEST_F(FixedPoint, ComplexProductWrapsItsSums)
{
    cpu_type = 386;
    overflow_flag = 0;
    // (1 + 2i)(3 - i) = 5 + 5i at shift 16.
    const int32_t one = 1 << 16;
    FixedComplex r = fixed_complex_multiply({one, 2 * one}, {3 * one, -one}, 16);
    EXPECT_EQ(r.x, 5 * one);
    EXPECT_EQ(r.y, 5 * one);
    // Two products near the top of the range: the sum wraps instead of failing.
    r = fixed_complex_multiply({0x40000000, 0x40000000}, {0x7fffffff, 0x7fffffff}, 30);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, static_cast<int32_t>(0xfffffffeu));
    EXPECT_EQ(overflow_flag, 0);
}

// A plain cast of an out-of-range double is undefined in C++. Here whole multiples of 2^32 are
// dropped instead, as in 1e10 - 2 * 2^32 = 1410065408, and NaN and the infinities give 0.
TEST(TruncToS32, ReducesModulo2To32)
{
    struct Case {
        double v;
        int32_t r;
    };
    const Case cases[] = {
        {2147483648.0, min32},
        {1e10, 1410065408},
        {-1e10, -1410065408},
        {4294967296.0, 0},
        {-2147483649.0, 2147483647},
        {-2.9, -2},
        {2.9, 2},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trunc_to_s32(c.v), c.r) << c.v;
}

TEST(WrappingHelpers, AbsAndNegationOfTheMinimumWrap)
{
    EXPECT_EQ(wrap_abs(min32), min32);
    EXPECT_EQ(wrap_neg(min32), min32);
    EXPECT_EQ(wrap_add(0x7fffffff, 1), min32);
    EXPECT_EQ(wrap_sub(min32, 1), 0x7fffffff);
    // The shift keeps the sign and rounds down: -1.5 becomes -2.
    EXPECT_EQ(shift_right(-3, 1), -2);
}
