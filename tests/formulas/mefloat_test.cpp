/*
 * Checks the MeFloat software arithmetic, whose values hold a 32-bit mantissa beside a 16-bit word
 * of sign and biased exponent. Edge cases and random values run once for each primitive set
 * through a parameterised fixture, mostly with double arithmetic as the reference; a separate test
 * then holds the 16-bit set against the 386 set. The last two tests cover the choice of set from
 * cpu_type and the complex power, division and modulus comparison. mefloat_overflow is a global
 * shared by these tests, so it has to be cleared before a check that depends on it.
 */
#include "formulas/mefloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include "services/machine.h"

namespace {

// One row per implementation under test. The rows of sets are initialised by position, so the
// order compare, multiply, divide, add, subtract, from_double, to_double must match the fields of
// MeFloatOps.
struct PrimitiveSet {
    const char* name;
    MeFloatOps ops;
    MeFloat* (*from_fixed)(int32_t, int16_t);
};

const PrimitiveSet sets[] = {
    {"16-bit",
     {mefloat_compare16, mefloat_multiply16, mefloat_divide16, mefloat_add16, mefloat_subtract16,
      mefloat_from_double16, mefloat_to_double16},
     mefloat_from_fixed16},
    {"386",
     {mefloat_compare386, mefloat_multiply386, mefloat_divide386, mefloat_add386, mefloat_subtract386,
      mefloat_from_double386, mefloat_to_double386},
     mefloat_from_fixed386},
};

class MeFloatSets : public ::testing::TestWithParam<PrimitiveSet> {
protected:
    // The flag outlives a test, so without this a case that raises it on purpose would fail the
    // next case that expects 0.
    void SetUp() override { mefloat_overflow = 0; }
    const MeFloatOps& ops() const { return GetParam().ops; }
    // The primitives return pointers. Copying the value out at once means that a test holds no
    // pointer across later calls.
    MeFloat from(double d) const { return *ops().from_double(d); }
    double to(MeFloat a) const { return *ops().to_double(a); }
};

constexpr MeFloat zero = {0, 0};

TEST_P(MeFloatSets, FromFixedNormalisesAndSetsTheExponent)
{
    // The number meant is value / 2^shift. 5 with shift 0 is 1.25 * 2^2, so the exponent word is
    // 0x3FFF + 2 = 0x4001 and the mantissa is 1.25 * 2^31 = 0xA0000000. A negative number sets bit
    // 15 of the word: -3 gives 0x4000 | 0x8000 = 0xC000. INT32_MIN is a case of its own because
    // its magnitude 2^31 does not fit in an int32_t.
    struct Case {
        int32_t value;
        int16_t shift;
        uint16_t exp;
        uint32_t mant;
    } cases[] = {
        {1 << 24, 24, 0x3FFF, 0x80000000u},
        {-(3 << 16), 16, 0xC000, 0xC0000000u},
        {INT32_MIN, 31, 0xBFFF, 0x80000000u},
        {0, 16, 0, 0},
        {5, 0, 0x4001, 0xA0000000u},
    };
    for (const auto& c : cases) {
        MeFloat r = *GetParam().from_fixed(c.value, c.shift);
        EXPECT_EQ(r.exp, c.exp) << c.value;
        EXPECT_EQ(r.mant, c.mant) << c.value;
    }
}

TEST_P(MeFloatSets, DoubleConversions)
{
    MeFloat one = from(1.0);
    EXPECT_EQ(one.exp, 0x3FFF);
    EXPECT_EQ(one.mant, 0x80000000u);
    EXPECT_EQ(to(one), 1.0);
    EXPECT_EQ(from(-0.0), zero);
    EXPECT_EQ(from(0.0), zero);
    // The fraction is truncated to 31 bits.
    double third = 1.0 / 3.0;
    double back = to(from(third));
    EXPECT_LE(back, third);
    // 1/3 lies between 2^-2 and 2^-1, so the last of its 31 fraction bits weighs 2^-33. Truncation
    // loses less than that, which is inside this bound.
    EXPECT_LT(third - back, std::ldexp(1.0, -32));
    EXPECT_EQ(to(from(-2.5)), -2.5);
    EXPECT_EQ(mefloat_overflow, 0);

    // Converting a zero gives the right value but still raises the flag, so a caller that may
    // convert zeros cannot take the flag alone as proof of an overflow.
    EXPECT_EQ(to(zero), 0.0);
    EXPECT_EQ(mefloat_overflow, 1);
    mefloat_overflow = 0;
    MeFloat tiny = {15359, 0x80000000u};   // 2^-1024: below the double's exponent range
    EXPECT_EQ(to(tiny), 0.0);
    EXPECT_EQ(mefloat_overflow, 1);
}

TEST_P(MeFloatSets, MultiplyAndDivideEdges)
{
    MeFloat p = *ops().multiply(from(1.5), from(1.5));
    // 1.5 * 1.5 = 2.25 = 1.125 * 2^1: the exponent word is 16383 + 1, and the mantissa is 1.125 *
    // 2^31 = 9 * 2^28.
    EXPECT_EQ(p.exp, 16384);
    EXPECT_EQ(p.mant, 9u << 28);
    EXPECT_EQ(*ops().multiply(from(7.0), zero), zero);
    EXPECT_EQ(mefloat_overflow, 0);
    EXPECT_EQ(to(*ops().multiply(from(-3.0), from(0.5))), -1.5);

    // A zero dividend is an ordinary result and leaves the flag alone; a zero divisor also yields
    // zero but raises it.
    EXPECT_EQ(*ops().divide(zero, from(3.0)), zero);
    EXPECT_EQ(mefloat_overflow, 0);
    EXPECT_EQ(to(*ops().divide(from(3.0), from(-1.5))), -2.0);
    EXPECT_EQ(to(*ops().divide(from(1.0), from(1.0))), 1.0);
    EXPECT_EQ(*ops().divide(from(3.0), zero), zero);
    EXPECT_EQ(mefloat_overflow, 1);

    mefloat_overflow = 0;
    // The biased exponent of the square would be 2 * 32752 - 16383 = 49121, beyond the 15 bits
    // available, so the result is zero with the flag set.
    MeFloat huge = {0x7FF0, 0x80000000u};
    EXPECT_EQ(*ops().multiply(huge, huge), zero);
    EXPECT_EQ(mefloat_overflow, 1);
}

TEST_P(MeFloatSets, AddAndSubtractEdges)
{
    EXPECT_EQ(*ops().add(from(1.0), from(-1.0)), zero);
    EXPECT_EQ(mefloat_overflow, 0);
    // 1.0 lies 40 binary places below 2^40, past the end of a 32-bit mantissa, so the sum is the
    // larger operand unchanged.
    MeFloat big = from(std::ldexp(1.0, 40));
    EXPECT_EQ(*ops().add(big, from(1.0)), big);
    EXPECT_EQ(to(*ops().add(from(1.5), from(1.5))), 3.0);   // carry out of bit 31
    EXPECT_EQ(to(*ops().subtract(from(1.0), from(0.25))), 0.75);
    EXPECT_EQ(to(*ops().add(from(-2.0), from(0.5))), -1.5);

    // Mantissas differing only in the low half, both values of bit 15 there.
    for (uint32_t low : {0x00001234u, 0x00009234u}) {
        // The high halves cancel and leave only low, which has to be shifted up again: 0x1234 has
        // its top bit at 12 and moves 19 places, 0x9234 has it at 15 and moves exactly 16.
        MeFloat a = {0x3FFF, 0x80010000u | low};
        MeFloat b = {0x3FFF | 0x8000, 0x80010000u};
        MeFloat d = *ops().add(a, b);
        // low * 2^-31 normalised
        double expect = std::ldexp(static_cast<double>(low), -31);
        EXPECT_EQ(to(d), expect) << std::hex << low;
    }

    // Zeros that carry different exponents (as a formula's sums of zeros
    // can) cancel to zero.
    const MeFloat negative_zero = {0x8000, 0};
    EXPECT_EQ(*ops().add(MeFloat{0x8001, 0}, zero), zero);
    EXPECT_EQ(*ops().add(MeFloat{0x0005, 0}, negative_zero), zero);
    EXPECT_EQ(*ops().subtract(MeFloat{0x8001, 0}, negative_zero), zero);
    EXPECT_EQ(mefloat_overflow, 0);
}

TEST_P(MeFloatSets, CompareOrdersSignsAndMagnitudes)
{
    // Between two negative numbers the larger magnitude is the smaller value, so -2 against -3
    // gives 1 while 2 against 3 gives -1.
    struct Case {
        double a, b;
        int16_t r;
    } cases[] = {{-2.0, -3.0, 1}, {-1.0, 0.0, -1}, {0.0, 0.0, 0}, {2.0, 3.0, -1},
                 {3.0, 3.0, 0},   {-3.0, 2.0, -1}, {1.5, 1.25, 1}};
    for (const auto& c : cases) EXPECT_EQ(ops().compare(from(c.a), from(c.b)), c.r) << c.a << " " << c.b;
}

TEST_P(MeFloatSets, AgreesWithDoubleArithmeticOnRandomValues)
{
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> ex(-40, 40);
    for (int i = 0; i < 2000; ++i) {
        double x = std::ldexp(mant(rng), ex(rng)), y = std::ldexp(mant(rng), ex(rng));
        MeFloat a = from(x), b = from(y);
        // The reference uses the converted operands, not x and y, so that truncation in
        // from_double is not counted as an arithmetic error.
        double xa = to(a), yb = to(b);
        double prod = to(*ops().multiply(a, b));
        EXPECT_NEAR(prod, xa * yb, std::fabs(xa * yb) * 1e-9);
        double quot = to(*ops().divide(a, b));
        EXPECT_NEAR(quot, xa / yb, std::fabs(xa / yb) * 1e-9);
        double sum = to(*ops().add(a, b));
        // Operands of opposite sign can nearly cancel, so the tolerance scales with their
        // magnitudes and not with the sum, which may be tiny.
        EXPECT_NEAR(sum, xa + yb, (std::fabs(xa) + std::fabs(yb)) * 1e-9);
    }
    EXPECT_EQ(mefloat_overflow, 0);
}

// Test names may hold only letters, digits and underscores, so the hyphen in "16-bit" rules out
// using the name itself.
INSTANTIATE_TEST_SUITE_P(BothSets, MeFloatSets, ::testing::ValuesIn(sets),
                         [](const auto& info) { return std::string(info.param.name[0] == '1' ? "Set16" : "Set386"); });

TEST(MeFloatSetsAgree, SixteenBitSetMatchesThe386ReferenceBitForBit)
{
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Exponent words run from 16343 to 16422 with a random sign. Setting the top mantissa bit
        // keeps the operands normalised.
        MeFloat a = {static_cast<uint16_t>((rng() & 0x8000) | (16383 + static_cast<int>(rng() % 80) - 40)),
                     static_cast<uint32_t>(rng() | 0x80000000u)};
        MeFloat b = {static_cast<uint16_t>((rng() & 0x8000) | (16383 + static_cast<int>(rng() % 80) - 40)),
                     static_cast<uint32_t>(rng() | 0x80000000u)};
        // Equal exponents are rare by chance. Forcing them exercises addition without an alignment
        // shift and comparisons that the mantissa decides.
        if (i % 7 == 0) b.exp = static_cast<uint16_t>((b.exp & 0x8000) | (a.exp & 0x7FFF));
        // With equal high halves the low 16 bits decide; every 77th pass has equal exponents as
        // well.
        if (i % 11 == 0) b.mant = (a.mant & 0xFFFF0000u) | (rng() & 0xFFFF);
        EXPECT_EQ(*mefloat_multiply16(a, b), *mefloat_multiply386(a, b));
        EXPECT_EQ(*mefloat_divide16(a, b), *mefloat_divide386(a, b));
        EXPECT_EQ(*mefloat_add16(a, b), *mefloat_add386(a, b));
        EXPECT_EQ(*mefloat_subtract16(a, b), *mefloat_subtract386(a, b));
        EXPECT_EQ(mefloat_compare16(a, b), mefloat_compare386(a, b));
        // The varying right shift keeps the sign and spreads the magnitudes, so normalisation
        // meets many different shift counts.
        int32_t v = static_cast<int32_t>(rng()) >> (rng() % 31);
        EXPECT_EQ(*mefloat_from_fixed16(v, 20), *mefloat_from_fixed386(v, 20));
    }
}

TEST(MeFloatDispatch, DispatchersAndTableFollowTheProcessor)
{
    // EXPECT failures do not leave the function, so the restoring lines at the end are still
    // reached.
    int16_t saved = cpu_type;
    MeFloatOps saved_ops = mefloat_ops;
    cpu_type = 286;
    select_mefloat_primitives();
    EXPECT_EQ(mefloat_ops.divide, &mefloat_divide16);
    EXPECT_EQ(mefloat_ops.to_double, &mefloat_to_double16);
    cpu_type = 386;
    select_mefloat_primitives();
    EXPECT_EQ(mefloat_ops.compare, &mefloat_compare386);
    EXPECT_EQ(mefloat_ops.subtract, &mefloat_subtract386);
    // The dispatchers use the same arithmetic on either processor.
    MeFloat three = *mefloat_from_double(3.0);
    // Only cpu_type changes here; the table is not selected again, and the value made under 386 is
    // used under 86.
    cpu_type = 86;
    MeFloat a = *mefloat_subtract(three, *mefloat_from_fixed(1 << 16, 16));
    EXPECT_EQ(*mefloat_to_double(a), 2.0);
    cpu_type = saved;
    mefloat_ops = saved_ops;
}

TEST(MeFloatComplexLayer, PowersAndDivision)
{
    MeFloatOps saved = mefloat_ops;
    select_mefloat_primitives();
    mefloat_overflow = 0;
    auto make = [](double x, double y) { return MeFloatComplex{*mefloat_from_double(x), *mefloat_from_double(y)}; };
    auto re = [](const MeFloatComplex& c) { return *mefloat_to_double(c.x); };
    auto im = [](const MeFloatComplex& c) { return *mefloat_to_double(c.y); };

    MeFloatComplex p0 = *mefloat_complex_int_power(make(0.3, -1.7), 0);
    EXPECT_EQ(p0.x, mefloat_complex_one.x);
    EXPECT_EQ(p0.y, mefloat_complex_one.y);
    uint8_t bytes[6];
    // The byte form is the exponent word followed by the mantissa, both little-endian: 0x3FFF
    // becomes FF 3F.
    mefloat_to_bytes(mefloat_complex_one.x, bytes);
    const uint8_t one_bytes[6] = {0xFF, 0x3F, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(std::memcmp(bytes, one_bytes, 6), 0);

    MeFloatComplex p5 = *mefloat_complex_int_power(make(0.5, 1.25), 5);
    std::complex<double> e = std::pow(std::complex<double>(0.5, 1.25), 5);
    EXPECT_NEAR(re(p5), e.real(), 1e-7);
    EXPECT_NEAR(im(p5), e.imag(), 1e-7);

    MeFloatComplex q = *mefloat_complex_divide(make(1.0, 2.0), make(3.0, -4.0));
    // (1 + 2i) / (3 - 4i) = (1 + 2i)(3 + 4i) / 25 = -0.2 + 0.4i.
    std::complex<double> eq = std::complex<double>(1, 2) / std::complex<double>(3, -4);
    EXPECT_NEAR(re(q), eq.real(), 1e-8);
    EXPECT_NEAR(im(q), eq.imag(), 1e-8);
    EXPECT_EQ(mefloat_overflow, 0);

    MeFloatComplex z = *mefloat_complex_divide(make(1.0, 2.0), MeFloatComplex{zero, zero});
    EXPECT_EQ(z.x.mant, 0u);
    EXPECT_EQ(z.y.mant, 0u);
    EXPECT_EQ(mefloat_overflow, 1);

    EXPECT_EQ(mefloat_complex_compare_modulus(make(3, 4), make(3, 4)), 0);
    // The moduli are 5 and 6, so the first is smaller although its real part is larger.
    EXPECT_EQ(mefloat_complex_compare_modulus(make(3, 4), make(0, 6)), -1);
    mefloat_ops = saved;
}

}  // namespace
