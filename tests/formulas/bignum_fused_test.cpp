// The signed products that leave their operands alone and the fused
// *mandel/*julia step, against the ways they replace: the operands negated
// in place and put back (bn_multiply_restoring, bn_square_restoring), and
// the step run primitive by primitive.  Random operands of both signs, of
// every length up to past the written-out steps, with whole words of zeros
// and ones for the carries, in both word sizes.
#include <random>

#include "formulas/bignum_support.h"
#include "formulas/escape_tests.h"
#include "formulas/type_routines.h"

using namespace bignum_test;

namespace {

constexpr BigOffset A = 0x0100, B = 0x1000, R = 0x2000, S = 0x3000;

// A word that is random, or one that makes long carries and borrows, or
// one at the sign.
uint32_t carry_word(std::mt19937_64& rng)
{
    switch (rng() % 6) {
    case 0: return 0;
    case 1: return 0xFFFFFFFF;
    case 2: return 0x80000000;
    case 3: return 0x7FFFFFFF;
    default: return uint32_t(rng());
    }
}

void fill(BigOffset at, int length, std::mt19937_64& rng)
{
    for (int i = 0; i < length; i += 4) {
        const uint32_t w = carry_word(rng);
        std::memcpy(bignum_bytes(uint32_t(at + i), 4), &w, 4);
    }
}

// The whole numbers whose magnitudes are special: 0, -1 and the most
// negative (its own negation), by case; any other case is random.
void operand(BigOffset at, int which, std::mt19937_64& rng)
{
    uint8_t* p = bignum_bytes(at, uint32_t(bnlength));
    switch (which) {
    case 0: std::memset(p, 0, size_t(bnlength)); break;
    case 1: std::memset(p, 0xFF, size_t(bnlength)); break;
    case 2: std::memset(p, 0, size_t(bnlength)); p[bnlength - 1] = 0x80; break;
    default: fill(at, bnlength, rng); break;
    }
}

class BignumFused : public BignumTest {
protected:
    void lengths(int length, int int_length)
    {
        intlength = int16_t(int_length);
        bnlength = int16_t(length);
        set_derived_lengths();
    }
};

}  // namespace

TEST_F(BignumFused, SignedProductsMatchNegatingTheOperandsInPlace)
{
    std::mt19937_64 rng(50);
    for (int16_t cpu : {int16_t(386), int16_t(286)}) {
        for (int length = 4; length <= 96; length += 4) {
            for (int int_length : {1, 2, 4}) {
                for (int trial = 0; trial < 10; ++trial) {
                    SCOPED_TRACE(::testing::Message() << "cpu " << cpu << " length " << length << " intlength "
                                                      << int_length << " trial " << trial);
                    cpu_type = cpu;
                    lengths(length, int_length);
                    operand(A, trial < 3 ? trial : 3, rng);
                    operand(B, trial >= 3 && trial < 6 ? trial - 3 : 3, rng);
                    const std::string a = get(A, bnlength), b = get(B, bnlength);
                    const std::string product = get(bn_multiply_restoring(R, A, B), bn_result_length);
                    ASSERT_EQ(get(A, bnlength), a);
                    EXPECT_EQ(get(bn_multiply_safe(S, A, B), bn_result_length), product);
                    EXPECT_EQ(get(A, bnlength), a);
                    EXPECT_EQ(get(B, bnlength), b);
                    const std::string square = get(bn_square_restoring(R, A), bn_result_length);
                    EXPECT_EQ(get(bn_square_safe(S, A), bn_result_length), square);
                    EXPECT_EQ(get(A, bnlength), a);
                    EXPECT_EQ(get(bn_multiply_safe(S, A, A), bn_result_length), square);  // one operand twice
                    EXPECT_EQ(get(A, bnlength), a);
                    // A product written over its own operand keeps the old
                    // order of work, the operand negated back over it.
                    const std::string over = get(bn_multiply_restoring(A, A, B), bn_result_length);
                    put(A, a);
                    put(B, b);
                    EXPECT_EQ(get(bn_multiply_safe(A, A, B), bn_result_length), over);
                    EXPECT_EQ(get(B, bnlength), b);
                }
            }
        }
    }
}

namespace {

int16_t modulus_test_through_the_pointer() { return escape_test_bignum_mod(); }

// Keeps the escape test and its limit the tests change.
class BignumFusedStep : public BignumFused {
protected:
    void SetUp() override
    {
        BignumFused::SetUp();
        test_ = escape_test_bignum_ptr;
        limit_ = escape_limit;
    }
    void TearDown() override
    {
        escape_test_bignum_ptr = test_;
        escape_limit = limit_;
        BignumFused::TearDown();
    }

private:
    EscapeTestFn test_;
    double limit_;
};

}  // namespace

TEST_F(BignumFusedStep, LeavesTheBytesAndTheAnswerOfThePrimitiveStep)
{
    std::mt19937_64 rng(5050);
    int escaped = 0, went_on = 0;
    const std::vector<uint8_t> untouched(bignum_segment, bignum_segment + BIGNUM_SEGMENT_BYTES);
    for (int16_t cpu : {int16_t(386), int16_t(286)}) {
        // The intlength the layout chooses: 1 for the plain test, 2 for the
        // single-part tests, 4 for a bailout above 10.
        for (const auto& [test, bailout_value] : {std::pair<int16_t, int32_t>{0, 0}, {1, 0}, {0, 20}}) {
            for (int length = 4; length <= 100; length += 4) {
                cpu_type = cpu;
                bailoutest = test;
                bailout = bailout_value;
                set_bignum_length(int16_t(length));
                ASSERT_EQ(bf_math, 1);
                ASSERT_EQ(bnlength, length);
                for (int trial = 0; trial < 8; ++trial) {
                    SCOPED_TRACE(::testing::Message() << "cpu " << cpu << " length " << bnlength << " intlength "
                                                      << intlength << " trial " << trial);
                    for (BigOffset at : {bn_z_old[0], bn_z_old[1], bn_z_new[0], bn_z_new[1], bn_param[0],
                                         bn_param[1]})
                        fill(at, bnlength, rng);
                    for (BigOffset at : {bn_square_x, bn_square_y, bn_modulus})
                        fill(at, bn_result_length, rng);
                    const double limits[] = {4.0, 0.0, 100.0, 1e9};
                    escape_limit = limits[trial % 4];
                    const std::vector<uint8_t> before(bignum_segment, bignum_segment + BIGNUM_SEGMENT_BYTES);

                    escape_test_bignum_ptr = modulus_test_through_the_pointer;
                    const int16_t want = julia_step_bignum(nullptr, nullptr, nullptr);
                    const std::vector<uint8_t> primitive(bignum_segment, bignum_segment + BIGNUM_SEGMENT_BYTES);
                    ASSERT_NE(primitive, before);

                    std::memcpy(bignum_segment, before.data(), before.size());
                    escape_test_bignum_ptr = escape_test_bignum_mod;
                    EXPECT_EQ(julia_step_bignum(nullptr, nullptr, nullptr), want);
                    size_t at = 0;
                    while (at < primitive.size() && bignum_segment[at] == primitive[at])
                        ++at;
                    EXPECT_EQ(at, primitive.size()) << "first byte that differs at offset " << at;
                    (want ? escaped : went_on) += 1;
                }
            }
        }
    }
    std::memcpy(bignum_segment, untouched.data(), untouched.size());
    EXPECT_GT(escaped, 100);
    EXPECT_GT(went_on, 100);
}
