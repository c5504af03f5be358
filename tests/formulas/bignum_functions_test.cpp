// Reciprocal, division and the transcendental functions against the
// reference values, and the cases whose results are exact.
#include "formulas/bignum_support.h"

using namespace bignum_test;

namespace {

class BignumFunctions : public BignumTest {};

// Halves the stored bf_pi and returns the bytes as text, so the expected value comes from the same
// constant as the results. The slot it takes is still allocated on return.
std::string pi_over_two()
{
    const BigOffset t = alloc_stack(uint16_t(bf_result_length + 2));
    bf_half(t, bf_pi);
    return get_bf(t);
}

}  // namespace

TEST_F(BignumFunctions, AgreeWithTheReference)
{
    const auto rows = read_table("functions.txt");
    ASSERT_GT(rows.size(), 100u);
    int16_t laid_out = 0;
    for (const auto& row : rows) {
        const std::string& name = row[0];
        const int16_t digits = int16_t(std::stoi(row[1]));
        SCOPED_TRACE(::testing::Message() << name << " at " << digits << " digits of " << row[2]);
        // A layout is rebuilt only when the digits change, so neighbouring rows with equal digits
        // share one. The old layout is reset before the new one is made.
        if (digits != laid_out) {
            reset_bignum_precision();
            bigfloat_layout(digits);
            laid_out = digits;
        }
        // Marks the stack before the row's slots are taken, so that all of them can be released
        // together at the end of the row.
        const uint16_t mark = mark_bignum_stack();
        const std::vector<std::string> operands = split(row[2], ':');
        const BigOffset x = fresh(), y = fresh(), r = fresh(), other = fresh(), want = fresh();
        put(x, operands[0]);
        if (operands.size() > 1)
            put(y, operands[1]);
        put(want, row[3]);
        if (name == "reciprocal")
            bf_reciprocal(r, x);
        else if (name == "divide")
            bf_divide_safe(r, x, y);
        else if (name == "exp")
            bf_exp(r, x);
        else if (name == "ln")
            bf_ln_safe(r, x);
        else if (name == "sin")
            bf_sincos_safe(r, other, x);
        else if (name == "cos")
            bf_sincos_safe(other, r, x);
        else if (name == "atan")
            bf_atan(r, x);
        else if (name == "atan2")
            bf_atan2_safe(r, x, y);
        else
            ADD_FAILURE() << "unknown function";
        // These results are rounded, so the distance from the reference is measured in units and
        // each row brings its own tolerance.
        const unsigned __int128 apart = units_apart(r, want);
        const unsigned __int128 tolerance = parse_units(row[4]);
        EXPECT_LE(apart, tolerance)
            << "got " << get_bf(r) << " want " << row[3] << " apart " << (unsigned long long)apart;
        // Only these names go through the safe forms. The other functions may use x as work space,
        // so it is not checked for them.
        if (name == "divide" || name == "ln" || name == "sin" || name == "cos" || name == "atan2") {
            EXPECT_EQ(get_bf(x), operands[0]);  // the safe forms leave their operands alone
            if (operands.size() > 1) {
                EXPECT_EQ(get_bf(y), operands[1]);
            }
        }
        release_bignum_stack(mark);
        EXPECT_EQ(bnlength, int16_t(bflength - 4));  // every length is back
    }
}

TEST_F(BignumFunctions, ExactResultsAndOperandEffects)
{
    for (int16_t cpu : {286, 386}) {
        SCOPED_TRACE(cpu);
        cpu_type = cpu;
        bigfloat_layout(40);
        // The six lengths are shared globals that the functions may shorten while they work. They
        // are compared at the end in this same order.
        const int16_t full[] = {bnlength, bflength, bf_result_length, product_guard, product_offset, bn_result_length};
        const BigOffset a = fresh(), b = fresh(), r = fresh(), s = fresh(), c = fresh(), t = fresh();

        // 1/3: 0x55 in every mantissa byte but the lowest.  The iteration
        // ends on the exact 1: 2 - 3x is formed at 3x's larger exponent,
        // which lifts x's lowest byte until 3x cuts to exactly 1.
        bf_from_int(a, 1);
        bf_from_int(b, 3);
        bf_divide(r, a, b);
        EXPECT_LT(bf_reciprocal_passes, 25);
        // 1/3 starts with 0x55 * 256^-1, which puts 0x55 below a zero top byte at exponent -1. The
        // loop therefore leaves out the top byte, as well as the lowest.
        EXPECT_EQ(bf_exponent(r), -1);
        const uint8_t* p = bignum_bytes(r, uint32_t(bflength));
        for (int i = 1; i < bflength - 1; ++i)
            EXPECT_EQ(p[i], 0x55) << i;
        EXPECT_EQ(p[bflength - 1], 0);
        // The plain division may change its operands, so the 3 is loaded again before the product
        // is formed.
        bf_from_int(b, 3);
        bf_multiply_safe(s, r, b);
        EXPECT_EQ(get_bf(s), get_bf(bf_from_int(t, 1)));

        // 1/-4 = -0.25 exactly, leaving the operand +4 with exponent 0.
        bf_from_int(a, -4);
        bf_reciprocal(r, a);
        long_double_to_bf(t, -0.25L);
        EXPECT_EQ(get_bf(r), get_bf(t));
        EXPECT_LT(bf_reciprocal_passes, 25);
        EXPECT_EQ(bf_to_long_double(a), 4.0L);
        EXPECT_EQ(bf_exponent(a), 0);

        bf_clear(a);
        bf_reciprocal(r, a);
        // The reciprocal of zero is the largest value. t keeps it for the check of 5 / 0, while 0
        // / 5 is an ordinary zero.
        EXPECT_EQ(get_bf(r), get_bf(bf_set_max(t)));
        bf_from_int(b, 5);
        bf_divide(r, b, a);
        EXPECT_EQ(get_bf(r), get_bf(t));
        bf_divide(r, a, b);
        EXPECT_EQ(bf_is_zero(r), 1);

        bf_clear(a);
        bf_exp(r, a);
        EXPECT_EQ(get_bf(r), get_bf(bf_from_int(t, 1)));

        bf_from_int(a, 1);
        bf_ln(r, a);
        EXPECT_EQ(get_bf(r), get_bf(bf_clear(t)));
        // The logarithm of zero or of a negative number gives the negated maximum, and t serves
        // both checks.
        bf_clear(a);
        bf_ln(r, a);
        bf_set_max(t);
        EXPECT_EQ(get_bf(r), get_bf(bf_negate_in_place(t)));
        bf_from_int(a, -2);
        bf_ln(r, a);
        EXPECT_EQ(get_bf(r), get_bf(t));

        // Multiples of pi / 2 end their series at once.
        bf_copy(a, bf_pi);
        // The sine is exactly zero because the angle is reduced with the same stored bf_pi. a is
        // loaded anew before each call, since the plain form may change it.
        bf_sincos(s, c, a);
        EXPECT_EQ(get_bf(s), get_bf(bf_clear(t)));
        bf_from_int(t, -1);
        EXPECT_EQ(get_bf(c), get_bf(t));
        bf_half(a, bf_pi);
        bf_sincos(s, c, a);
        EXPECT_EQ(get_bf(s), get_bf(bf_from_int(t, 1)));
        EXPECT_EQ(get_bf(c), get_bf(bf_clear(t)));
        bf_half(a, bf_pi);
        bf_negate_in_place(a);
        bf_sincos(s, c, a);
        EXPECT_EQ(get_bf(s), get_bf(bf_from_int(t, -1)));
        bf_clear(a);
        bf_sincos(s, c, a);
        EXPECT_EQ(get_bf(s), get_bf(bf_clear(t)));
        EXPECT_EQ(get_bf(c), get_bf(bf_from_int(t, 1)));
        bf_double(a, bf_pi);
        bf_sincos(s, c, a);
        EXPECT_EQ(get_bf(s), get_bf(bf_clear(t)));
        EXPECT_EQ(get_bf(c), get_bf(bf_from_int(t, 1)));

        // The angle of a point on an axis.
        bf_clear(a);
        bf_from_int(b, -1);
        bf_atan2(r, a, b);
        EXPECT_EQ(get_bf(r), get_bf(bf_pi));
        bf_from_int(b, 1);
        bf_atan2(r, a, b);
        EXPECT_EQ(bf_is_zero(r), 1);
        bf_from_int(a, -1);
        bf_clear(b);
        bf_atan2(r, a, b);
        const std::string half_pi = pi_over_two();
        bf_negate_in_place(r);
        EXPECT_EQ(get_bf(r), half_pi);

        const int16_t after[] = {bnlength, bflength, bf_result_length, product_guard, product_offset, bn_result_length};
        // A length not restored by one of the calls above would change the size of all later
        // results.
        EXPECT_TRUE(std::equal(std::begin(full), std::end(full), std::begin(after)));
        reset_bignum_precision();
    }
}

TEST_F(BignumFunctions, LargeArgumentsReturn)
{
    bigfloat_layout(40);
    const BigOffset a = fresh(), r = fresh(), s = fresh(), c = fresh();
    // e^x leaves the exponent range beyond 11357: saturated at once.
    long_double_to_bf(a, 20000.0L);
    // e^20000 is about 256^3607, beyond the largest exponent of 2048. The limit follows from 2048
    // * ln 256, about 11356.5. For -20000 the result falls to zero instead.
    bf_exp(r, a);
    EXPECT_EQ(bf_exponent(r), 2048);
    long_double_to_bf(a, -20000.0L);
    bf_exp(r, a);
    EXPECT_EQ(bf_is_zero(r), 1);
    // A huge angle is reduced by a quotient of 2 pi, not step by step.
    long_double_to_bf(a, 1e300L);
    // Forty digits cannot fix the angle of 1e300 within one turn, which would take some 300. So no
    // particular sine is expected, only that the call returns and that the squares add up to 1.
    bf_sincos(s, c, a);
    const long double sine = bf_to_long_double(s), cosine = bf_to_long_double(c);
    EXPECT_NEAR(double(sine * sine + cosine * cosine), 1.0, 1e-12);
}
