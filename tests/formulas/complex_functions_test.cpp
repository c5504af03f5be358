/*
 * Checks the complex power, square root, exponential and inverse functions in double precision,
 * and the power and square root in fixed point too. The expected values come from std::complex
 * where the branches agree, and from exact or hand-worked results at the edges. The functions read
 * global settings such as fpu_type, power_zero_compat and fixed_shift and report trouble through
 * overflow_flag. The tests therefore choose the settings first, clear the flag where they check
 * it, and restore the settings they change.
 */
#include "formulas/complex_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

#include "state/engine_state.h"
#include "formulas/fixed_point.h"
#include "services/machine.h"

namespace {

using cd = std::complex<double>;

// Selects a floating-point unit for one scope. It saves power_zero_compat as well, without
// changing it, so a test may set that freely. The destructor restores both even when a failed
// ASSERT leaves the test early.
class MachineScope {
public:
    explicit MachineScope(int16_t fpu) : fpu_(fpu_type), compat_(power_zero_compat) { fpu_type = fpu; }
    ~MachineScope()
    {
        fpu_type = fpu_;
        power_zero_compat = compat_;
    }

private:
    int16_t fpu_, compat_;
};

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ComplexPower, ZeroBaseAndTheExactExponents)
{
    for (int16_t fpu : {387, 0}) {
        MachineScope scope(fpu);
        // With compatibility off, 0^0.5 gives 0 and raises the flag. With it on, the result is 1
        // and the flag stays clear, but 0^1 is still 0.
        power_zero_compat = 0;
        overflow_flag = 0;
        DoubleComplex r = *complex_power({0, 0}, {0.5, 0});
        EXPECT_EQ(r.x, 0.0);
        EXPECT_EQ(r.y, 0.0);
        EXPECT_EQ(overflow_flag, 1);

        power_zero_compat = 1;
        overflow_flag = 0;
        r = *complex_power({0, 0}, {0.5, 0});
        EXPECT_EQ(r.x, 1.0);
        EXPECT_EQ(r.y, 0.0);
        EXPECT_EQ(overflow_flag, 0);
        r = *complex_power({0, 0}, {1, 0});
        EXPECT_EQ(r.x, 0.0);

        power_zero_compat = 0;
        // An exponent of 1 must hand back the base bit for bit, which a trip through logarithm and
        // exponential would not promise. The last base also has a squared modulus of 9e400, beyond
        // the range of a double.
        for (DoubleComplex z : {DoubleComplex{0.1, -0.3}, DoubleComplex{-7.25, 1e-20}, DoubleComplex{3e200, 0}}) {
            DoubleComplex one = *complex_power(z, {0, 0});
            EXPECT_EQ(one.x, 1.0);
            EXPECT_EQ(one.y, 0.0);
            DoubleComplex same = *complex_power(z, {1, 0});
            EXPECT_TRUE(same_bits(same.x, z.x) && same_bits(same.y, z.y));
        }
        EXPECT_EQ(overflow_flag, 0);
    }
}

TEST(ComplexPower, GeneralPathOnBothUnitsAndTheLowClamp)
{
    for (int16_t fpu : {387, 0}) {
        MachineScope scope(fpu);
        cd b(1.5, -0.5), w(2.5, 0.75);
        DoubleComplex r = *complex_power({b.real(), b.imag()}, {w.real(), w.imag()});
        cd e = std::pow(b, w);
        EXPECT_NEAR(r.x, e.real(), 1e-12 * std::abs(e));
        // The imaginary part gets a looser bound than the real part, 1e-7 against 1e-12 of the
        // modulus.
        EXPECT_NEAR(r.y, e.imag(), 1e-7 * std::abs(e));
    }
    MachineScope scope(0);
    // ln(1e-5) * 70 is about -806: below -690 the result is exactly 0.
    DoubleComplex r = *complex_power({1e-5, 0}, {70, 0.5});
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, 0.0);
}

TEST(ComplexSqrt, BranchRule)
{
    MachineScope scope(387);
    DoubleComplex r = *complex_sqrt({4, 0});
    EXPECT_EQ(r.x, 2.0);
    EXPECT_EQ(r.y, 0.0);
    r = *complex_sqrt({-4, 0});
    EXPECT_EQ(r.y, 2.0);
    // The real part is tiny but not zero: halving the angle pi gives 2 * cos(pi / 2), about
    // 1.2e-16 in doubles.
    EXPECT_GT(r.x, 0.0);
    EXPECT_LT(r.x, 1e-15);
    r = *complex_sqrt({0, 0});
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, 0.0);
    r = *complex_sqrt({-4, -0.0});   // the sign of a zero imaginary part picks the sign
    EXPECT_EQ(r.y, -2.0);
    r = *complex_sqrt({3, 4});
    EXPECT_NEAR(r.x, 2.0, 1e-15);
    EXPECT_NEAR(r.y, 1.0, 1e-15);
}

TEST(ComplexSqrt, FixedPoint)
{
    int16_t saved_shift = fixed_shift;
    int32_t saved_one = fixed_one;
    // With 24 fraction bits 1.0 is 16777216 and the range is just under ±128, so shift and one
    // must be changed together.
    fixed_shift = 24;
    fixed_one = 1 << 24;
    FixedComplex r = *complex_sqrt_fixed(0, 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    r = *complex_sqrt_fixed(3 << 24, 4 << 24);
    EXPECT_NEAR(r.x / 16777216.0, 2.0, 1e-3);
    EXPECT_NEAR(r.y / 16777216.0, 1.0, 1e-3);
    r = *complex_sqrt_fixed(-(9 << 24), 0);
    EXPECT_NEAR(r.x / 16777216.0, 0.0, 1e-3);
    EXPECT_NEAR(r.y / 16777216.0, 3.0, 1e-3);
    fixed_shift = saved_shift;
    fixed_one = saved_one;
}

TEST(InverseFunctions, InvertTheirFunctionsAndMostTakeThePrincipalBranch)
{
    MachineScope scope(387);
    // The lambdas capture nothing, so they convert to plain function pointers. The round trip
    // through `forward` holds on any branch; `principal` adds a check of the branch itself.
    struct Fn {
        const char* name;
        void (*ours)(DoubleComplex, DoubleComplex*);
        cd (*forward)(const cd&);
        cd (*principal)(const cd&);   // null: another branch (acos and acosh take log(z + sqrt(z^2 - 1)))
    } fns[] = {
        {"asin", complex_asin, [](const cd& z) { return std::sin(z); }, [](const cd& z) { return std::asin(z); }},
        {"acos", complex_acos, [](const cd& z) { return std::cos(z); }, nullptr},
        {"asinh", complex_asinh, [](const cd& z) { return std::sinh(z); }, [](const cd& z) { return std::asinh(z); }},
        {"acosh", complex_acosh, [](const cd& z) { return std::cosh(z); }, nullptr},
        {"atanh", complex_atanh, [](const cd& z) { return std::tanh(z); }, [](const cd& z) { return std::atanh(z); }},
        {"atan", complex_atan, [](const cd& z) { return std::tan(z); }, [](const cd& z) { return std::atan(z); }},
    };
    for (const auto& f : fns) {
        // One point in each quadrant, away from both axes, where the branch cuts lie.
        for (cd z : {cd(0.3, 0.4), cd(-0.7, 0.2), cd(1.5, -2.0), cd(-2.5, -0.5)}) {
            DoubleComplex r{};
            f.ours({z.real(), z.imag()}, &r);
            cd back = f.forward(cd(r.x, r.y));
            EXPECT_NEAR(back.real(), z.real(), 1e-9) << f.name << z;
            EXPECT_NEAR(back.imag(), z.imag(), 1e-9) << f.name << z;
            if (!f.principal) continue;
            cd e = f.principal(z);
            EXPECT_NEAR(r.x, e.real(), 1e-9) << f.name << z;
            EXPECT_NEAR(r.y, e.imag(), 1e-9) << f.name << z;
        }
    }
}

TEST(ComplexPower, FixedPointPowerAndItsLimit)
{
    int16_t saved_shift = fixed_shift;
    fixed_shift = 16;
    MachineScope scope(387);
    overflow_flag = 0;
    FixedComplex r{};
    EXPECT_EQ(complex_power_fixed({3 << 16, 0}, {2 << 16, 0}, &r), 0);
    EXPECT_NEAR(r.x / 65536.0, 9.0, 1e-4);
    EXPECT_NEAR(r.y / 65536.0, 0.0, 1e-4);
    // 1 << 15 is 0.5 in 16.16, so this power is a square root.
    EXPECT_EQ(complex_power_fixed({1 << 16, 1 << 16}, {1 << 15, 0}, &r), 0);   // sqrt(1 + i)
    cd e = std::sqrt(cd(1, 1));
    EXPECT_NEAR(r.x / 65536.0, e.real(), 1e-4);
    EXPECT_NEAR(r.y / 65536.0, e.imag(), 1e-4);
    EXPECT_EQ(overflow_flag, 0);
    // 200^2 = 40000 does not fit 16.16: the base stays and the flag is set.
    EXPECT_EQ(complex_power_fixed({200 << 16, 5}, {2 << 16, 0}, &r), 1);
    EXPECT_EQ(r.x, 200 << 16);
    EXPECT_EQ(r.y, 5);
    EXPECT_EQ(overflow_flag, 1);
    fixed_shift = saved_shift;
}

TEST(InverseFunctions, EdgeCases)
{
    MachineScope scope(387);
    // The values 123 and 456 are markers: at the poles 1 and -1 complex_atanh leaves its output as
    // it was.
    DoubleComplex r = {123, 456};
    complex_atanh({1, 0}, &r);
    EXPECT_EQ(r.x, 123);
    EXPECT_EQ(r.y, 456);
    complex_atanh({-1, 0}, &r);
    EXPECT_EQ(r.x, 123);

    complex_atan({0, 1}, &r);
    EXPECT_EQ(r.x, 0.0);
    // EXPECT_EQ accepts -0.0 as 0.0, so the sign needs a check of its own.
    EXPECT_TRUE(std::signbit(r.x));
    EXPECT_EQ(r.y, 1.0);

    complex_atan({0, 0}, &r);
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, 0.0);
    complex_atan({2, 0}, &r);
    EXPECT_EQ(r.x, std::atan(2.0));
    EXPECT_EQ(r.y, 0.0);
    complex_atanh({0.5, 0}, &r);
    EXPECT_NEAR(r.x, std::atanh(0.5), 1e-15);
    EXPECT_EQ(r.y, 0.0);
    // On the imaginary axis atanh(iy) is i * atan(y), so the real part is exactly 0.
    complex_atanh({0, 3}, &r);
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, std::atan(3.0));
}

TEST(ComplexExp, LibraryOverflowGivesOneWithoutThe387)
{
    {
        MachineScope scope(0);
        DoubleComplex z = {1000, 0.5}, r{};
        complex_exp(&z, &r);
        // exp(1000) does not fit a double. Without the 387 its magnitude is replaced by 1, which
        // leaves only the cosine and sine of the angle.
        EXPECT_EQ(r.x, std::cos(0.5));
        EXPECT_NEAR(r.y, std::sin(0.5), 1e-15);
        z = {1, 2};
        // Input and output are the same object here. The result would be wrong if the real part
        // were stored before the old imaginary part had been read.
        complex_exp(&z, &z);
        EXPECT_NEAR(z.x, std::exp(1.0) * std::cos(2.0), 1e-14);
        EXPECT_NEAR(z.y, std::exp(1.0) * std::sin(2.0), 1e-14);
    }
    MachineScope scope(387);
    DoubleComplex z = {1000, 0.5}, r{};
    complex_exp(&z, &r);
    // With the 387 selected the same input gives infinity instead of the substitute 1.
    EXPECT_TRUE(std::isinf(r.x));
    z = {-2, -1};
    complex_exp(&z, &r);
    EXPECT_NEAR(r.x, std::exp(-2.0) * std::cos(-1.0), 1e-16);
    EXPECT_NEAR(r.y, std::exp(-2.0) * std::sin(-1.0), 1e-16);
}

}  // namespace
