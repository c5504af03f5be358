/*
 * Checks the numeric kernels against the C++ maths library and against results worked out by hand.
 * Three families are covered: double kernels, some of which are run under several values of
 * fpu_type, 16.16 integer kernels, and single floats handled as bit patterns in integers. Range
 * trouble is reported through the global overflow_flag, so the tests that read it clear it before
 * the call. Tolerances follow each kernel's own precision, and exact comparison is kept for
 * results that must come out to the last bit.
 */
#include "formulas/kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>

#include "formulas/fixed_point.h"
#include "formulas/x87.h"
#include "services/machine.h"

namespace {

constexpr double pi = 3.141592653589793;

// Selects a floating-point unit for one block. The destructor puts the old value back however the
// block ends, so a later test does not inherit the choice.
class FpuTypeScope {
public:
    explicit FpuTypeScope(int16_t t) : saved_(fpu_type) { fpu_type = t; }
    ~FpuTypeScope() { fpu_type = saved_; }

private:
    int16_t saved_;
};

TEST(FpuKernels, ComplexDivideByZeroGivesTheLargeValueAndOverflow)
{
    overflow_flag = 0;
    DoubleComplex a{3, 4}, b{0, 0}, r{};
    fpu_complex_divide(&a, &b, &r);
    EXPECT_EQ(r.x, 1e300);
    EXPECT_EQ(r.y, 1e300);
    EXPECT_EQ(overflow_flag, 1);

    overflow_flag = 0;
    // (1 + 2i)/(3 - 4i) = (1 + 2i)(3 + 4i)/25 = (-5 + 10i)/25, which is -0.2 + 0.4i.
    DoubleComplex c{1, 2}, d{3, -4};
    fpu_complex_divide(&c, &d, &c);   // the result may overwrite an input
    EXPECT_NEAR(c.x, -0.2, 1e-15);
    EXPECT_NEAR(c.y, 0.4, 1e-15);
    EXPECT_EQ(overflow_flag, 0);
}

TEST(FpuKernels, ComplexMultiplyReadsBothInputsBeforeWriting)
{
    DoubleComplex a{1, 2}, b{3, 4};
    // The result lands on the first input. Writing x = -5 before computing y would give -5*4 + 2*3
    // = -14 instead of 10.
    fpu_complex_multiply(&a, &b, &a);
    EXPECT_EQ(a.x, -5.0);
    EXPECT_EQ(a.y, 10.0);
}

TEST(FpuKernels, ComplexLogOnBothUnits)
{
    for (int16_t unit : {387, 87, 0}) {
        FpuTypeScope scope(unit);
        struct Case {
            DoubleComplex z;
            // The real part is half the log of x^2 + y^2, so -2 - 3i gives half of log 13. The log
            // of zero is defined as 0 here, not minus infinity, and -1 gives +pi.
            double re, im;
        } cases[] = {
            {{-1, 0}, 0.0, pi},
            {{0, 0}, 0.0, 0.0},
            {{1, 1}, 0.5 * std::log(2.0), pi / 4},
            {{-2, -3}, 0.5 * std::log(13.0), std::atan2(-3.0, -2.0)},
            {{0.5, -4}, 0.5 * std::log(16.25), std::atan2(-4.0, 0.5)},
        };
        for (const auto& c : cases) {
            DoubleComplex z = c.z, r{};
            fpu_complex_log(&z, &r);
            EXPECT_NEAR(r.x, c.re, 1e-15) << unit << " " << c.z.x << "," << c.z.y;
            EXPECT_NEAR(r.y, c.im, 1e-15) << unit << " " << c.z.x << "," << c.z.y;
        }
    }
}

TEST(FpuKernels, SinCosWithAndWithoutThe387)
{
    for (int16_t unit : {387, 0}) {
        FpuTypeScope scope(unit);
        // The angles cover both signs and all four quadrants, and 10.0 is more than a full turn.
        for (double x : {0.0, 0.3, 2.0, 3 * pi / 2, -0.7, -2.5, -4.0, 10.0}) {
            double s, c;
            fpu_sin_cos(&x, &s, &c);
            EXPECT_NEAR(s, std::sin(x), 1e-7) << unit << " " << x;
            EXPECT_NEAR(c, std::cos(x), 1e-15) << unit << " " << x;
        }
    }
    // Without the 387 the sine at 3 pi/2 must be exactly -1, which is stricter than the 1e-7
    // allowed in the loop.
    FpuTypeScope scope(0);
    double x = 3 * pi / 2, s, c;
    fpu_sin_cos(&x, &s, &c);
    EXPECT_EQ(s, -1.0);
}

TEST(FpuKernels, HugeArgumentsLeaveTheRegisterStackBalanced)
{
    FpuTypeScope scope(387);
    // All three sizes are beyond 2^63, about 9.22e18, where the x87 sine and cosine instructions
    // leave their operand unreduced and push no second result. Code that pops a fixed number of
    // values would then upset the stack.
    for (double x : {1e20, -3e300, 9.3e18}) {
        double s, c;
        fpu_sin_cos(&x, &s, &c);
        // The angle itself is not compared. What must hold is that the pair lies on the unit
        // circle, and that the exponential has modulus e^0.5 whatever the angle.
        EXPECT_NEAR(s * s + c * c, 1.0, 1e-12) << x;
        DoubleComplex z = {0.5, x}, r{};
        fpu387_complex_exp(&z, &r);
        EXPECT_NEAR(std::hypot(r.x, r.y), std::exp(0.5), 1e-12) << x;
    }
    // Ordinary arithmetic on the unit still works afterwards.
    volatile long double a = 1.5L;
    // The volatile operand forces the product to be computed at run time. Leftover stack entries
    // could turn it into a NaN, while 1.5 squared is exactly 2.25.
    EXPECT_EQ(static_cast<double>(a * a), 2.25);
}

TEST(FpuKernels, SinhCoshTruncatesAndRestoresRounding)
{
    uint16_t before = x87_control_word();
    for (double x : {0.0, 0.5, -0.5, 3.0, -7.25, 20.0}) {
        double s, c;
        fpu_sinh_cosh(&x, &s, &c);
        // The error is scaled by cosh for both results, because a sinh near zero is the small
        // difference of two nearly equal exponentials.
        EXPECT_NEAR(s, std::sinh(x), 1e-14 * std::cosh(x)) << x;
        EXPECT_NEAR(c, std::cosh(x), 1e-14 * std::cosh(x)) << x;
        // Truncation never rounds a result up past the true value.
        EXPECT_LE(c, static_cast<double>(std::cosh(static_cast<long double>(x))) * (1 + 1e-16)) << x;
    }
    // The kernel changes the rounding mode while it works. Left on truncation, it would bias all
    // later x87 arithmetic, so the whole control word has to match.
    EXPECT_EQ(x87_control_word(), before);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(FpuKernels, ComplexExpOn387)
{
    for (DoubleComplex z : {DoubleComplex{0, 0}, DoubleComplex{1, 0.5}, DoubleComplex{-3.5, -2},
                            DoubleComplex{40, 3}}) {
        DoubleComplex r{};
        fpu387_complex_exp(&z, &r);
        double e = std::exp(z.x);
        EXPECT_NEAR(r.x, e * std::cos(z.y), 1e-14 * e);
        EXPECT_NEAR(r.y, e * std::sin(z.y), 1e-14 * e);
    }
    // e^1000 is about 1e434, past the double limit of about 1.8e308, so the real part must be
    // stored as infinity.
    DoubleComplex big{1000, 0.5}, r{};
    fpu387_complex_exp(&big, &r);
    EXPECT_TRUE(std::isinf(r.x));
}

TEST(FixedKernels, SinCosAtTheQuadrants)
{
    struct Case {
        double angle;
    } cases[] = {{0}, {pi / 2}, {-pi / 2}, {0.3}, {1.0}, {2.0}, {-2.8}, {4.0}, {5.5}, {-6.1}, {12.0}};
    for (const auto& c : cases) {
        int32_t s, co;
        // The cast to 16.16 drops less than 1/65536 of the angle, about 1.5e-5, which is well
        // inside the tolerance of 4e-4.
        fixed_sin_cos(static_cast<int32_t>(c.angle * 65536), &s, &co);
        EXPECT_NEAR(s / 65536.0, std::sin(c.angle), 4e-4) << c.angle;
        EXPECT_NEAR(co / 65536.0, std::cos(c.angle), 4e-4) << c.angle;
    }
    int32_t s, co;
    fixed_sin_cos(0, &s, &co);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(co, 65536);
    fixed_sin_cos(static_cast<int32_t>(-pi / 2 * 65536), &s, &co);
    // Within 36 units of -65536, which also catches a sine with the wrong sign in this quadrant.
    EXPECT_LT(s, -65500);
}

TEST(FixedKernels, ExpAndItsRangeLimit)
{
    overflow_flag = 0;
    EXPECT_EQ(fixed_exp(0), 65536);
    EXPECT_NEAR(fixed_exp(65536) / 65536.0, std::exp(1.0), 2e-4 * std::exp(1.0));
    EXPECT_NEAR(fixed_exp(-65536) / 65536.0, std::exp(-1.0), 2e-4);
    EXPECT_NEAR(fixed_exp(10 * 65536) / 65536.0, std::exp(10.0), 2e-4 * std::exp(10.0));
    EXPECT_NEAR(fixed_exp(-5 * 65536 - 12345) / 65536.0, std::exp(-5 - 12345 / 65536.0), 1e-4);
    EXPECT_EQ(overflow_flag, 0);
    // e^10 is about 22026 and fits the 16.16 limit of 32768, but e^11 is about 59874 and does not.
    // The negative side is refused at -11 as well, with the same result of 0 and a raised flag.
    for (int32_t x : {11 * 65536, -11 * 65536, INT32_MAX, INT32_MIN + 1}) {
        overflow_flag = 0;
        EXPECT_EQ(fixed_exp(x), 0) << x;
        EXPECT_EQ(overflow_flag, 1) << x;
    }
}

TEST(FixedKernels, SinhCosh)
{
    overflow_flag = 0;
    int32_t s, c;
    fixed_sinh_cosh(0, &s, &c);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 65536);
    for (double x : {0.5, -0.5, 2.0, -3.25, 6.0}) {
        fixed_sinh_cosh(static_cast<int32_t>(x * 65536), &s, &c);
        EXPECT_NEAR(s / 65536.0, std::sinh(x), 3e-4 * std::cosh(x)) << x;
        EXPECT_NEAR(c / 65536.0, std::cosh(x), 3e-4 * std::cosh(x)) << x;
    }
    EXPECT_EQ(overflow_flag, 0);
    // Out of range, both outputs must be written as 0, not left with the values from the loop.
    fixed_sinh_cosh(-11 * 65536, &s, &c);
    EXPECT_EQ(overflow_flag, 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 0);
}

TEST(SingleFloatKernels, ConversionsScalingAndLogs)
{
    const SFloat32 one = std::bit_cast<uint32_t>(1.0f);
    EXPECT_EQ(sfloat32_to_fixed(one, 16), 65536);
    EXPECT_EQ(fixed_to_sfloat32(65536, 16), one);
    EXPECT_EQ(sfloat32_scale_pow2(one, 3), std::bit_cast<uint32_t>(8.0f));
    // The second argument is the number of fraction bits: -2.75 * 256 = -704, and in the next line
    // -3 with one bit is -1.5.
    EXPECT_EQ(sfloat32_to_fixed(std::bit_cast<uint32_t>(-2.75f), 8), -704);
    EXPECT_EQ(fixed_to_sfloat32(-3, 1), std::bit_cast<uint32_t>(-1.5f));
    EXPECT_EQ(sfloat32_to_fixed(0, 16), 0);

    EXPECT_EQ(fixed_log_series(1, 0), 0);
    // The result is in 16.16 whatever the input scale: ln 2 * 65536 is about 45426.
    EXPECT_EQ(fixed_log_series(2, 0), 45426);
    EXPECT_NEAR(fixed_log_series(3 << 16, 16) / 65536.0, std::log(3.0), 1e-4);
    EXPECT_NEAR(sfloat32_log(std::bit_cast<uint32_t>(10.0f)) / 65536.0, std::log(10.0), 1e-4);
    // The sign is ignored, so -0.25 gives the log of 0.25.
    EXPECT_NEAR(sfloat32_log(std::bit_cast<uint32_t>(-0.25f)) / 65536.0, std::log(0.25), 1e-4);

    for (int32_t x : {0, 65536, -65536, 3 * 65536 + 777, -2 * 65536}) {
        double expect = std::exp(x / 65536.0) * 65536;
        // The extra 1 allows for the last unit. At -2 the value is about 8869, and 1e-4 of that is
        // less than one unit.
        EXPECT_NEAR(fixed_exp_series(x, 16), expect, expect * 1e-4 + 1) << x;
    }
    // Only the result has 20 fraction bits; the argument stays in 16.16, so 65536 still means 1.
    EXPECT_NEAR(fixed_exp_series(65536, 20), std::exp(1.0) * (1 << 20), 300);
}

TEST(SingleFloatKernels, MultiplyAndDivideTruncate)
{
    struct Case {
        float a, b;
    } cases[] = {{1.5f, 2.0f}, {3.0f, 3.0f}, {-0.75f, 1.25f}, {1e10f, 3e-5f}, {7.0f, -0.125f}};
    for (const auto& c : cases) {
        float p = std::bit_cast<float>(sfloat32_multiply(std::bit_cast<uint32_t>(c.a), std::bit_cast<uint32_t>(c.b)));
        EXPECT_NEAR(p, c.a * c.b, std::fabs(c.a * c.b) * 1e-4) << c.a << "*" << c.b;
        // Truncation may only shorten the product, so its size must not exceed the true one.
        EXPECT_LE(std::fabs(p), std::fabs(c.a * c.b));
        float q = std::bit_cast<float>(sfloat32_divide(std::bit_cast<uint32_t>(c.a), std::bit_cast<uint32_t>(c.b)));
        EXPECT_NEAR(q, c.a / c.b, std::fabs(c.a / c.b) * 1e-6) << c.a << "/" << c.b;
    }
    EXPECT_EQ(sfloat32_multiply(0, std::bit_cast<uint32_t>(2.0f)), 0u);
    // Division by zero returns the bit pattern of 0, not infinity.
    EXPECT_EQ(sfloat32_divide(std::bit_cast<uint32_t>(2.0f), 0), 0u);
    EXPECT_EQ(std::bit_cast<float>(sfloat32_multiply(std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(1.5f))),
              2.25f);
}

}  // namespace
