// The bignum primitives and the Bigfloat arithmetic against the reference
// tables (both word sizes), with their operand side effects, and the edge
// cases of the formats.
#include <cmath>
#include <limits>

#include "formulas/bignum_support.h"

using namespace bignum_test;

namespace {

// Raw offsets for tests that run without a layout. They are at least 0xF00 bytes apart, so an
// operand or a double-length product written at one does not reach the next.
constexpr BigOffset A = 0x0100, B = 0x1000, R = 0x2000, S = 0x3000;

class BignumArithmetic : public BignumTest {
protected:
    // Lengths for a bignum of `length` bytes, without a layout.
    void lengths(int length, int int_length = 1)
    {
        // The two basic lengths go in first, because set_derived_lengths computes the remaining
        // ones from them.
        intlength = int16_t(int_length);
        bnlength = int16_t(length);
        set_derived_lengths();
    }
};

// Gives the exact bits of an x87 long double. Only 10 of its bytes carry the value and the padding
// is unspecified, so nothing beyond them is copied. Comparing bits also tells -0 from +0, which ==
// does not.
std::string hex_of(long double x)
{
    uint8_t raw[16] = {};
    std::memcpy(raw, &x, 10);
    return to_hex(raw, 10);
}

// A Bigfloat from its mantissa bytes read from the top down and its exponent.
void put_bf(BigOffset at, std::initializer_list<uint8_t> top_down, int16_t e)
{
    // The mantissa is stored lowest byte first, followed by a 16-bit exponent. The top byte is
    // signed and weighs 256^(e + 1), the next one 256^e: {0x00, 0x01} with e = 0 is 1, and {0xFF}
    // with e = -1 is -1. Bytes not listed are zero.
    uint8_t* p = bignum_bytes(at, uint32_t(bflength + 2));
    std::memset(p, 0, size_t(bflength + 2));
    int i = bflength - 1;
    for (uint8_t b : top_down)
        p[i--] = b;
    std::memcpy(p + bflength, &e, 2);
}

}  // namespace

TEST_F(BignumArithmetic, PrimitivesAgreeWithTheReference)
{
    const auto rows = read_table("primitives.txt");
    // A missing or cut-off table would otherwise let the loop pass with little or nothing checked.
    ASSERT_GT(rows.size(), 300u);
    int checked = 0;
    for (const auto& row : rows) {
        const std::string& op = row[0];
        SCOPED_TRACE(::testing::Message() << op << " W " << row[1] << " L " << row[2] << " I " << row[3] << " a "
                                          << row[4] << " b " << row[5] << " n " << row[6]);
        // The word size column selects the processor type: 4 bytes for 386, anything else for 286.
        // Both have to give the same format, so the row's lengths are set afterwards in the same
        // way.
        cpu_type = row[1] == "4" ? 386 : 286;
        lengths(std::stoi(row[2]), std::stoi(row[3]));
        const uint16_t n = uint16_t(std::stoi(row[6]));
        put(A, row[4]);
        if (row[5] != "-")
            put(B, row[5]);
        const std::vector<std::string> want = split(row[7], ':');
        if (op == "add") {
            EXPECT_EQ(get(bn_add(R, A, B), bnlength), want[0]);
            // The in-place form runs second because it overwrites A. Its result is right only if
            // the three-operand form left both operands as they were, so this line checks that
            // too.
            EXPECT_EQ(get(bn_add_to(A, B), bnlength), want[0]);
        } else if (op == "sub") {
            EXPECT_EQ(get(bn_sub(R, A, B), bnlength), want[0]);
            EXPECT_EQ(get(bn_sub_from(A, B), bnlength), want[0]);
        } else if (op == "negate") {
            EXPECT_EQ(get(bn_negate(R, A), bnlength), want[0]);
            EXPECT_EQ(get(bn_negate_in_place(A), bnlength), want[0]);
        } else if (op == "shift_left") {
            EXPECT_EQ(get(bn_shift_left(R, A), bnlength), want[0]);
            EXPECT_EQ(get(bn_shift_left_in_place(A), bnlength), want[0]);
        } else if (op == "shift_right") {
            EXPECT_EQ(get(bn_shift_right(R, A), bnlength), want[0]);
            EXPECT_EQ(get(bn_shift_right_in_place(A), bnlength), want[0]);
        } else if (op == "compare") {
            EXPECT_EQ(bn_compare(A, B), std::stoi(want[0]));
            // Swapping the operands must flip the sign and keep the magnitude, since the result
            // says where the numbers differ as well as which is larger.
            EXPECT_EQ(bn_compare(B, A), -std::stoi(want[0]));
        } else if (op == "multiply_by_int") {
            EXPECT_EQ(get(bn_multiply_by_int(R, A, n), bnlength), want[0]);
            EXPECT_EQ(get(A, bnlength), row[4]);
        } else if (op == "divide_by_int") {
            // The division works on the magnitude and leaves it in A, so A has to be loaded again
            // before the in-place form can be checked.
            EXPECT_EQ(get(bn_divide_by_int(R, A, n), bnlength), want[0]);
            EXPECT_EQ(get(A, bnlength), want[1]);  // left holding its magnitude
            put(A, row[4]);
            EXPECT_EQ(get(bn_divide_by_int_in_place(A, n), bnlength), want[0]);
        } else if (op == "multiply") {
            // A product is compared over bn_result_length bytes, not bnlength. The second and
            // third fields of the row give what the multiplication leaves in A and B; the safe
            // form has to give the same product and keep both operands.
            EXPECT_EQ(get(bn_multiply(R, A, B), bn_result_length), want[0]);
            EXPECT_EQ(get(A, bnlength), want[1]);
            EXPECT_EQ(get(B, bnlength), want[2]);
            put(A, row[4]);
            put(B, row[5]);
            EXPECT_EQ(get(bn_multiply_safe(R, A, B), bn_result_length), want[0]);
            EXPECT_EQ(get(A, bnlength), row[4]);
            EXPECT_EQ(get(B, bnlength), row[5]);
        } else if (op == "square") {
            EXPECT_EQ(get(bn_square(R, A), bn_result_length), want[0]);
            EXPECT_EQ(get(A, bnlength), want[1]);
            put(A, row[4]);
            // Passing one offset for both factors must match the square, even though making the
            // operand positive changes both factors at once.
            EXPECT_EQ(get(bn_multiply(R, A, A), bn_result_length), want[0]);  // the same offset twice
            put(A, row[4]);
            EXPECT_EQ(get(bn_square_safe(R, A), bn_result_length), want[0]);
            EXPECT_EQ(get(A, bnlength), row[4]);
        } else if (op == "to_long_double") {
            EXPECT_EQ(hex_of(bn_to_long_double(A)), want[0]);
        } else {
            ADD_FAILURE() << "unknown row";
        }
        ++checked;
    }
    EXPECT_EQ(size_t(checked), rows.size());
}

TEST_F(BignumArithmetic, BigfloatsAgreeWithTheReference)
{
    const auto rows = read_table("bigfloat.txt");
    ASSERT_GT(rows.size(), 300u);
    bf_safe1 = 0x4000;  // the safe forms' copies, with no layout
    bf_safe2 = 0x5000;
    for (const auto& row : rows) {
        const std::string& op = row[0];
        SCOPED_TRACE(::testing::Message() << op << " W " << row[1] << " L " << row[2] << " a " << row[3] << " b "
                                          << row[4] << " n " << row[5]);
        cpu_type = row[1] == "4" ? 386 : 286;
        // The Bigfloat rows do not list an integer length; they all use 4.
        lengths(std::stoi(row[2]), 4);
        // Kept signed and 32 bits wide for from_int, which takes negative values. The multiply and
        // divide rows narrow it to an unsigned 16-bit factor.
        const int32_t n = std::stoi(row[5]);
        if (row[3] != "-")
            put(A, row[3]);
        if (row[4] != "-")
            put(B, row[4]);
        const std::vector<std::string> want = split(row[6], ':');
        if (op == "add" || op == "sub") {
            const bool add = op == "add";
            // The plain forms shift the smaller operand to the common exponent in place, so A and
            // B are loaded again afterwards. The safe forms keep them, which lets the in-place
            // form follow without another load.
            EXPECT_EQ(get_bf(add ? bf_add(R, A, B) : bf_sub(R, A, B)), want[0]);
            put(A, row[3]);
            put(B, row[4]);
            EXPECT_EQ(get_bf(add ? bf_add_safe(R, A, B) : bf_sub_safe(R, A, B)), want[0]);
            EXPECT_EQ(get_bf(A), row[3]);
            EXPECT_EQ(get_bf(B), row[4]);
            EXPECT_EQ(get_bf(add ? bf_add_to(A, B) : bf_sub_from(A, B)), want[0]);
        } else if (op == "multiply") {
            EXPECT_EQ(get_bf(bf_multiply(R, A, B)), want[0]);
            // What is left in A is compared only when B is not zero; the product itself is checked
            // in either case.
            if (!bf_is_zero(B)) {
                EXPECT_EQ(get_bf(A), want[1]);  // a negative operand holds its magnitude
            }
            put(A, row[3]);
            put(B, row[4]);
            EXPECT_EQ(get_bf(bf_multiply_safe(R, A, B)), want[0]);
            EXPECT_EQ(get_bf(A), row[3]);
            EXPECT_EQ(get_bf(B), row[4]);
        } else if (op == "square") {
            EXPECT_EQ(get_bf(bf_square(R, A)), want[0]);
            put(A, row[3]);
            EXPECT_EQ(get_bf(bf_square_safe(R, A)), want[0]);
            EXPECT_EQ(get_bf(A), row[3]);
        } else if (op == "compare") {
            EXPECT_EQ(bf_compare(A, B), std::stoi(want[0]));
        } else if (op == "multiply_by_int") {
            // The safe form comes first, so that the check of A sees the loaded operand. The plain
            // form may change A, and it is reloaded before the in-place form.
            EXPECT_EQ(get_bf(bf_multiply_by_int_safe(R, A, uint16_t(n))), want[0]);
            EXPECT_EQ(get_bf(A), row[3]);
            EXPECT_EQ(get_bf(bf_multiply_by_int(R, A, uint16_t(n))), want[0]);
            put(A, row[3]);
            EXPECT_EQ(get_bf(bf_multiply_by_int_in_place(A, uint16_t(n))), want[0]);
        } else if (op == "divide_by_int") {
            EXPECT_EQ(get_bf(bf_divide_by_int(R, A, uint16_t(n))), want[0]);
            put(A, row[3]);
            EXPECT_EQ(get_bf(bf_divide_by_int_in_place(A, uint16_t(n))), want[0]);
        } else if (op == "to_long_double") {
            EXPECT_EQ(hex_of(bf_to_long_double(A)), want[0]);
        } else if (op == "from_int") {
            EXPECT_EQ(get_bf(bf_from_int(R, n)), want[0]);
        } else {
            ADD_FAILURE() << "unknown row";
        }
    }
}

TEST_F(BignumArithmetic, BignumEdgeCases)
{
    // Eight bytes with one integer byte: a two's complement fixed-point number with 56 fraction
    // bits, so one unit is 2^-56.
    lengths(8, 1);
    // Writes bytes from the top down and zeroes the rest. With one integer byte, {0xFE, 0x80} is
    // -2 + 0.5 = -1.5.
    auto bn = [](BigOffset at, std::initializer_list<uint8_t> top_down) {
        uint8_t* p = bignum_bytes(at, uint32_t(bnlength));
        std::memset(p, 0, size_t(bnlength));
        int i = bnlength - 1;
        for (uint8_t b : top_down)
            p[i--] = b;
    };
    for (int16_t cpu : {286, 386}) {
        SCOPED_TRACE(cpu);
        cpu_type = cpu;
        bn(A, {0x01});
        bn(B, {0x00, 0x80});
        EXPECT_EQ(bn_compare(A, B), 8);  // 1.0 > 0.5
        bn(A, {0xFF});
        bn(B, {0x01});
        EXPECT_EQ(bn_compare(A, B), -8);  // -1.0 < 1.0
        bn(A, {0x01, 0, 0, 0, 0, 0, 0, 2});
        bn(B, {0x01, 0, 0, 0, 0, 0, 0, 3});
        // The magnitude is the position of the highest differing byte, counted from 1 at the low
        // end. Here only the last byte differs, which gives 1; a difference in the top byte gives
        // 8.
        EXPECT_EQ(bn_compare(A, B), -1);
        EXPECT_EQ(bn_compare(B, A), 1);

        bn(A, {});
        EXPECT_EQ(get(bn_negate(R, A), 8), get(A, 8));  // -0 = 0
        // The top byte 0x80 stands for -128, and +128 does not fit in one signed integer byte, so
        // the negation wraps back to the same bytes.
        bn(A, {0x80});
        EXPECT_EQ(get(bn_negate(R, A), 8), get(A, 8));  // the most negative value stays

        bn(A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9});  // -7 units
        // The magnitude 7 is divided to 3 and then negated. Shifting the negative number right
        // would give -4 units instead. The strings below list the lowest byte first, so -3 begins
        // with fd.
        bn_divide_by_int(R, A, 2);
        EXPECT_EQ(get(R, 8), "fdffffffffffffff");  // -3 units, toward zero
        EXPECT_EQ(get(A, 8), "0700000000000000");  // the operand holds +7 units
        bn(A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9});
        EXPECT_EQ(get(bn_divide_by_int_in_place(A, 2), 8), "fdffffffffffffff");

        bn(A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // -1 unit
        // The right shift carries the sign and rounds down, so -1 unit stays -1 unit, where a
        // division by 2 would give 0.
        EXPECT_EQ(get(bn_shift_right(R, A), 8), "ffffffffffffffff");

        bn(A, {0xFE, 0x80});  // -1.5
        bn_multiply(R, A, A);
        EXPECT_EQ(bn_sign_bit(R + product_offset), 0);  // a square of one offset is not negated

        bn(A, {0xFE, 0x80});
        bn(B, {0xFE, 0x80});
        bn_multiply_safe(R, A, B);
        bn(S, {0x02, 0x40});  // 2.25
        // product_offset skips the low bytes of the long product, so the bnlength bytes from there
        // read as an ordinary bignum: (-1.5)^2 = 2.25.
        EXPECT_EQ(get(R + product_offset, 8), get(S, 8));
        EXPECT_EQ(get(A, 8), "00000000000080fe");
        EXPECT_EQ(get(B, 8), "00000000000080fe");

        bn(A, {0, 0, 0, 0, 0, 0, 0, 0x05});
        EXPECT_EQ(bn_to_long_double(A), 5.0L * std::ldexp(1.0L, -56));  // the lowest byte alone
        bn(A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        EXPECT_EQ(bn_to_long_double(A), -std::ldexp(1.0L, -56));

        bn(A, {0x03, 0xC0});
        EXPECT_EQ(bn_sign(A), 1);
        EXPECT_EQ(bn_sign(bn_negate_in_place(A)), -1);
        // 0x03 0xC0 is 3 + 192/256 = 3.75. A holds -3.75 at this point, and bn_abs writes only to
        // R, so the in-place form on the next line still has a negative number to work on.
        EXPECT_EQ(bn_to_long_double(bn_abs(R, A)), 3.75L);
        EXPECT_EQ(bn_to_long_double(bn_abs_in_place(A)), 3.75L);
        EXPECT_EQ(bn_is_zero(bn_clear(A)), 1);
        EXPECT_EQ(bn_sign(A), 0);
        EXPECT_EQ(get(bn_set_max(A), 8), "ffffffffffffff7f");
    }
    lengths(8, 2);
    bn(A, {0x00, 0x02, 0xC0});  // 2.75
    // With two integer bytes the value is 2 + 192/256, and the fraction is dropped.
    EXPECT_EQ(bn_to_int(A), 2);
    bn(A, {0xFF, 0xFE, 0x80});
    // The two integer bytes FF FE come back as 65534 without sign extension. With four integer
    // bytes, as below, they fill the whole int and FF FF FF FE is -2.
    EXPECT_EQ(bn_to_int(A), 65534);
    lengths(8, 4);
    bn(A, {0xFF, 0xFF, 0xFF, 0xFE});
    EXPECT_EQ(bn_to_int(A), -2);
}

TEST_F(BignumArithmetic, BigfloatEdgeCases)
{
    set_bignum_precision(30);  // bflength 20, with the work slots
    ASSERT_EQ(bflength, 20);
    const int bl = bflength;
    for (int16_t cpu : {286, 386}) {
        SCOPED_TRACE(cpu);
        cpu_type = cpu;
        // These slots come from the bignum stack and are given back at the end of the pass, so
        // both processor types start from the same stack.
        const BigOffset a = fresh(), b = fresh(), r = fresh(), t = fresh();
        bf_from_int(a, 1);
        // Results are compared byte for byte, so the normal form matters and not just the value. 1
        // and 256 share a mantissa and differ in the exponent, while -1 needs only the sign byte
        // and so has exponent -1.
        put_bf(t, {0x00, 0x01}, 0);
        EXPECT_EQ(get_bf(a), get_bf(t));
        bf_from_int(a, -1);
        put_bf(t, {0xFF}, -1);
        EXPECT_EQ(get_bf(a), get_bf(t));
        bf_from_int(a, 256);
        put_bf(t, {0x00, 0x01}, 1);
        EXPECT_EQ(get_bf(a), get_bf(t));

        bf_from_int(a, 1);
        bf_from_int(b, -1);
        bf_add(r, a, b);
        // Zero has one form, with the exponent cleared as well: bflength + 2 zero bytes, at two
        // hex digits each.
        EXPECT_EQ(get_bf(r), std::string(size_t(2 * (bl + 2)), '0'));

        // A value 256^-bflength times smaller is cleared by the alignment.
        bf_from_int(a, 1);
        // This is 256^-20 with a 20-byte mantissa. Aligning it to exponent 0 shifts every byte
        // out, so b itself becomes zero and the sum is exactly 1.
        put_bf(b, {0x00, 0x01}, int16_t(-bl));
        bf_add(r, a, b);
        bf_from_int(t, 1);
        EXPECT_EQ(get_bf(r), get_bf(t));
        EXPECT_EQ(bf_is_zero(b), 1);
        EXPECT_EQ(bf_exponent(b), 0);
        // The smaller operand is shifted to the common exponent in place.
        bf_from_int(a, 1);
        // 1/256 moves down one byte, from exponent -1 to exponent 0, so b keeps its value but is
        // no longer in normal form.
        put_bf(b, {0x00, 0x01}, -1);
        bf_add(r, a, b);
        put_bf(t, {0x00, 0x00, 0x01}, 0);
        EXPECT_EQ(get_bf(b), get_bf(t));
        EXPECT_EQ(bf_align_exponents(a, b), 0);

        // Factors are made positive in place and the sign is applied to the product, which is why
        // a holds +2 after -2 * 3 = -6.
        bf_from_int(a, -2);
        bf_from_int(b, 3);
        bf_multiply(r, a, b);
        bf_from_int(t, -6);
        EXPECT_EQ(get_bf(r), get_bf(t));
        put_bf(t, {0x00, 0x02}, 0);  // +2
        EXPECT_EQ(get_bf(a), get_bf(t));
        bf_from_int(a, -1);
        bf_multiply(r, a, b);
        bf_from_int(t, -3);
        EXPECT_EQ(get_bf(r), get_bf(t));
        put_bf(t, {0x01}, -1);  // +1 as the magnitude of FF 00.., not in normal form
        EXPECT_EQ(get_bf(a), get_bf(t));
        bf_from_int(a, -2);
        bf_multiply_safe(r, a, b);
        bf_from_int(t, -2);
        EXPECT_EQ(get_bf(a), get_bf(t));

        bf_from_int(a, 5);
        // Division by zero does not trap: it gives the largest value, 256^2048 = 2^16384, with the
        // sign of the dividend.
        bf_divide_by_int(r, a, 0);
        put_bf(t, {0x00, 0x01}, 2048);
        EXPECT_EQ(get_bf(r), get_bf(t));
        EXPECT_EQ(get_bf(bf_set_max(b)), get_bf(t));
        bf_from_int(a, -5);
        bf_divide_by_int(r, a, 0);
        bf_negate_in_place(t);
        EXPECT_EQ(get_bf(r), get_bf(t));

        bf_from_int(a, 1);
        bf_from_int(b, 2);
        // 1 and 2 share an exponent and a zero top byte, so they first differ one byte below the
        // top, at position 19 of 20. Different exponents or signs give the full 20.
        EXPECT_EQ(bf_compare(a, b), -(bl - 1));
        bf_from_int(b, 256);
        EXPECT_EQ(bf_compare(a, b), -bl);
        bf_from_int(a, -1);
        bf_from_int(b, 1);
        EXPECT_EQ(bf_compare(a, b), -bl);
        EXPECT_EQ(bf_compare(b, b), 0);

        EXPECT_EQ(bf_sign(bf_from_int(a, -9)), -1);
        EXPECT_EQ(bf_is_negative(a), 1);
        EXPECT_EQ(bf_sign(bf_abs_in_place(a)), 1);
        EXPECT_EQ(bf_to_long_double(a), 9.0L);
        EXPECT_EQ(bf_to_long_double(bf_double_in_place(a)), 18.0L);
        EXPECT_EQ(bf_to_long_double(bf_half(r, a)), 9.0L);
        EXPECT_EQ(bf_to_long_double(bf_half_in_place(bf_from_int(a, -3))), -1.5L);
        EXPECT_EQ(bf_nonzero(bf_clear(a)), 0);
        EXPECT_GT(bf_nonzero(bf_from_int(a, 3)), 0);

        // Bigfloat to bignum: saturated out of range, cut toward minus infinity.
        intlength = 1;
        bf_from_int(a, 300);
        bn_set_max(t);
        EXPECT_EQ(get(bf_to_bn(r, a), bnlength), get(t, bnlength));
        // The lower bound is the negated maximum, not the most negative bit pattern. t still holds
        // the maximum from above.
        bf_from_int(a, -300);
        bn_negate_in_place(t);
        EXPECT_EQ(get(bf_to_bn(r, a), bnlength), get(t, bnlength));
        long_double_to_bf(a, 0.1L);
        bf_to_bn(r, a);
        bn_from_long_double(t, 0.1L);
        EXPECT_EQ(get(t, bnlength), get(r, bnlength));
        EXPECT_LE(bn_to_long_double(t), 0.1L);
        long_double_to_bf(a, -0.1L);
        bf_to_bn(r, a);
        EXPECT_LE(bn_to_long_double(r), -0.1L);  // toward minus infinity
        intlength = 4;
        release_bignum_stack(uint16_t(bignum_stack_bottom));
    }

    // Resizing to a longer mantissa and back keeps every byte.
    const BigOffset a = fresh(), r = fresh(), back = fresh();
    long_double_to_bf(a, -3.14159L);
    // Without this the low bytes would be zero, and a copy that lost them would look correct.
    bignum_bytes(a, 20)[0] = 0x5A;  // a low byte of its own
    // The destination length comes before the source length. The mantissas are lined up at the
    // top, so the 8 extra bytes appear at the low end and are zero. The copy back is compared over
    // 20 mantissa bytes and 2 exponent bytes.
    bf_copy_resized(r, a, 28, 20);
    EXPECT_EQ(get(r, 8), "0000000000000000");
    bf_copy_resized(back, r, 20, 28);
    EXPECT_EQ(get(back, 22), get(a, 22));
}

TEST_F(BignumArithmetic, LongDoubleConversions)
{
    set_bignum_precision(30);
    const BigOffset a = fresh(), t = fresh();
    // 1.0, -1.0 and 0.5 in their exact byte forms.
    put_bf(t, {0x00, 0x01}, 0);
    EXPECT_EQ(bf_to_long_double(t), 1.0L);
    EXPECT_EQ(get_bf(long_double_to_bf(a, 1.0L)), get_bf(t));
    put_bf(t, {0xFF}, -1);
    EXPECT_EQ(bf_to_long_double(t), -1.0L);
    EXPECT_EQ(get_bf(long_double_to_bf(a, -1.0L)), get_bf(t));
    // 0x80 cannot stand in the top byte, since its high bit would make the number negative. It
    // goes one byte lower, under a zero byte.
    put_bf(t, {0x00, 0x80}, -1);
    EXPECT_EQ(get_bf(long_double_to_bf(a, 0.5L)), get_bf(t));

    // The round trip is exact from bflength 10 on, over the whole range.
    const long double values[] = {1.0L, -1.0L, 0.1L, -1e-300L, 3.141592653589793238L, 1e4000L, -1e-4000L,
                                  std::numeric_limits<long double>::max(), std::numeric_limits<long double>::min(),
                                  -123456789.125L, 2.0L / 3.0L, std::ldexp(1.0L, 16383) * 1.5L};
    for (int length = 8; length <= 64; length += 4) {
        bnlength = int16_t(length);
        // The derived lengths, bflength among them, have to follow every change of bnlength.
        set_derived_lengths();
        for (long double x : values) {
            SCOPED_TRACE(::testing::Message() << "bflength " << bflength << " x " << x);
            long_double_to_bf(a, x);
            EXPECT_EQ(hex_of(bf_to_long_double(a)), hex_of(x));
        }
    }

    // Out of range: the saturations.
    bnlength = 16;
    set_derived_lengths();
    // 256^2048 = 2^16384 lies just above the largest long double, so the conversion gives
    // infinity.
    put_bf(t, {0x00, 0x01}, 2048);
    EXPECT_EQ(bf_to_long_double(t), std::numeric_limits<long double>::infinity());
    put_bf(t, {0xFF}, 2048);
    EXPECT_EQ(bf_to_long_double(t), -std::numeric_limits<long double>::infinity());
    put_bf(t, {0x00, 0x01}, -3000);
    // 256^-3000 is far below the smallest denormal. It becomes a zero that keeps its sign, and
    // only the bit comparison can see that.
    EXPECT_EQ(hex_of(bf_to_long_double(t)), hex_of(0.0L));
    put_bf(t, {0xFF, 0x80}, -3000);
    EXPECT_EQ(hex_of(bf_to_long_double(t)), hex_of(-0.0L));
    bf_set_max(t);
    EXPECT_EQ(get_bf(long_double_to_bf(a, std::numeric_limits<long double>::infinity())), get_bf(t));
    bf_negate_in_place(t);
    EXPECT_EQ(get_bf(long_double_to_bf(a, -std::numeric_limits<long double>::infinity())), get_bf(t));
    bf_clear(t);
    // A NaN has no Bigfloat form and becomes zero, as does the smallest denormal on the next line.
    EXPECT_EQ(get_bf(long_double_to_bf(a, std::numeric_limits<long double>::quiet_NaN())), get_bf(t));
    EXPECT_EQ(get_bf(long_double_to_bf(a, std::numeric_limits<long double>::denorm_min())), get_bf(t));
}
