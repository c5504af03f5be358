// Bigfloat arithmetic: normal form, alignment, comparison, sums, products
// and integer scaling, run on the mantissas with the bignum primitives at
// bnlength = bflength.
#include <cstring>

#include "formulas/bignum/bignum.h"

namespace {

// Bytes run from lowest to highest: byte bflength - 1 holds the sign, byte bflength - 2 has the
// weight 256^exponent, and the exponent itself follows in two more bytes. That is why bflength + 2
// bytes are asked for.
uint8_t* mantissa(BigOffset a) { return bignum_bytes(a, uint32_t(bflength + 2)); }

// The bignum primitives on Bigfloat mantissas: bnlength (and the product
// length) set for the scope, put back on every return.
class MantissaLengths {
public:
    MantissaLengths() : bnlength_(bnlength), bn_result_length_(bn_result_length)
    {
        bnlength = bflength;
        bn_result_length = bf_result_length;
    }
    ~MantissaLengths()
    {
        bnlength = bnlength_;
        bn_result_length = bn_result_length_;
    }

private:
    int16_t bnlength_, bn_result_length_;
};

bool top_bit(BigOffset a) { return (mantissa(a)[bflength - 1] & 0x80) != 0; }

// Shifts a's mantissa down by `count` whole bytes, filling with its sign.
void shift_down_bytes(BigOffset a, int count)
{
    uint8_t* p = mantissa(a);
    const uint8_t fill = (p[bflength - 1] & 0x80) ? 0xFF : 0x00;
    // A number shifted out completely becomes a true zero. Filling with the sign would leave a
    // negative one as -1 in the lowest place.
    if (count >= bflength) {
        std::memset(p, 0, size_t(bflength));
        bf_set_exponent(a, 0);
        return;
    }
    std::memmove(p, p + count, size_t(bflength - count));
    std::memset(p + bflength - count, fill, size_t(count));
}

enum class SumKind { add, subtract };

BigOffset sum(BigOffset r, BigOffset a, BigOffset b, SumKind kind)
{
    // Zeros are handled before alignment because their exponent is 0: aligning a number of
    // exponent -5 with zero would shift five of its bytes away for nothing.
    if (bf_is_zero(b))
        return r == a ? r : bf_copy(r, a);
    if (bf_is_zero(a)) {
        if (kind == SumKind::add)
            return r == b ? r : bf_copy(r, b);
        return bf_negate(r, b);
    }
    // Alignment may shift a or b in place, so an operand that is needed afterwards has to go
    // through the safe forms.
    const int16_t e = bf_align_exponents(a, b);
    {
        MantissaLengths scope;
        if (kind == SumKind::add)
            bn_add(r, a, b);
        else
            bn_sub(r, a, b);
    }
    bf_set_exponent(r, e);
    // The sign byte leaves room for a carry: 00 FF plus 00 01 gives 01 00, which bf_normalize
    // turns into 00 01 with the exponent one higher.
    return bf_normalize(r);
}

// The product in r at bf_result_length, brought to normal form with the
// sign, then cut back to bflength bytes.
BigOffset finish_product(BigOffset r, int32_t e, bool same_sign)
{
    {
        BignumLengthScope lengths;
        bflength = bf_result_length;
        // The two top bytes of each factor give four at the top of the product, so its second byte
        // weighs 256^(e + 2). For 1 x 1 the exponent starts at 2 and normalizing brings it back to
        // 0.
        bf_set_exponent(r, int16_t(e + 2));
        bf_normalize_signed(r, same_sign ? 1 : 0);
    }
    uint8_t* p = bignum_bytes(r, uint32_t(bf_result_length + 2));
    // bflength is the short length again here. The move drops the product_guard lowest bytes and
    // carries the exponent down with the mantissa; until then r needs room for bf_result_length +
    // 2 bytes.
    std::memmove(p, p + product_guard, size_t(bflength + 2));
    return r;
}

}  // namespace

int16_t bf_exponent(BigOffset a)
{
    int16_t e;
    std::memcpy(&e, mantissa(a) + bflength, 2);
    return e;
}

void bf_set_exponent(BigOffset a, int16_t e) { std::memcpy(mantissa(a) + bflength, &e, 2); }

BigOffset bf_to_bn(BigOffset r, BigOffset a)
{
    const int e = bf_exponent(a);
    const bool neg = top_bit(a);
    // A number too large for the integer part saturates with its sign, and one below the lowest
    // fraction byte becomes 0.
    if (e >= intlength) {
        bn_set_max(r);
        return neg ? bn_negate_in_place(r) : r;
    }
    if (bnlength - intlength < -e)
        return bn_clear(r);
    // Counts the bytes of r up to the one of weight 256^e. With bnlength 20, intlength 4 and e = 0
    // that is 17, so the units land in byte 16 and the three bytes above are filled with the sign.
    const int len = e + bnlength - intlength + 1;
    const uint8_t* p = mantissa(a);
    uint8_t* q = bignum_bytes(r, uint32_t(bnlength));
    std::memmove(q, p + (bflength - 2) - len + 1, size_t(len));
    std::memset(q + len, p[bflength - 1], size_t(bnlength - len));
    return r;
}

BigOffset bf_from_int(BigOffset r, int32_t n)
{
    bf_clear(r);
    // The integer fills the top four bytes, where exponent 2 gives its lowest byte the weight 1.
    // For n = 1 normalizing moves that byte up two places and leaves exponent 0.
    std::memcpy(mantissa(r) + bflength - 4, &n, 4);
    bf_set_exponent(r, 2);
    return bf_normalize(r);
}

int16_t bf_sign(BigOffset a)
{
    if (top_bit(a))
        return -1;
    return bf_is_zero(a) ? 0 : 1;
}

BigOffset bf_abs(BigOffset r, BigOffset a)
{
    if (top_bit(a))
        return bf_negate(r, a);
    return r == a ? r : bf_copy(r, a);
}

BigOffset bf_abs_in_place(BigOffset a) { return bf_abs(a, a); }

int16_t bf_is_zero(BigOffset a)
{
    const uint8_t* p = mantissa(a);
    for (int i = 0; i < bflength; ++i)
        if (p[i] != 0)
            return 0;
    return 1;
}

int16_t bf_is_negative(BigOffset a) { return top_bit(a) ? 1 : 0; }

// Gives the one-based place of the highest nonzero byte, or 0 for zero; a normalized negative
// number gives bflength, as its sign byte is FF.
int16_t bf_nonzero(BigOffset a)
{
    const uint8_t* p = mantissa(a);
    for (int i = bflength - 1; i >= 0; --i)
        if (p[i] != 0)
            return int16_t(i + 1);
    return 0;
}

int16_t bf_copy_resized(BigOffset r, BigOffset a, int16_t new_length, int16_t old_length)
{
    uint8_t* q = bignum_bytes(r, uint32_t(new_length + 2));
    if (old_length < new_length) {
        // The two numbers may overlap, so the source is saved before the target is cleared.
        // Growing from 10 to 14 bytes adds four zero bytes at the low end, which keeps the value.
        uint8_t kept[BIGNUM_SEGMENT_BYTES / 8];
        std::memcpy(kept, bignum_bytes(a, uint32_t(old_length + 2)), size_t(old_length + 2));
        std::memset(q, 0, size_t(new_length + 2));
        std::memcpy(q + (new_length - old_length), kept, size_t(old_length + 2));
    } else {
        std::memmove(q, bignum_bytes(a + (old_length - new_length), uint32_t(new_length + 2)),
                     size_t(new_length + 2));
    }
    return 0;
}

BigOffset bf_normalize(BigOffset a)
{
    uint8_t* p = mantissa(a);
    const uint8_t top = p[bflength - 1];
    // The top byte holds digits as well as the sign, so everything moves down one byte; the lowest
    // byte is lost.
    if (top != 0x00 && top != 0xFF) {
        std::memmove(p, p + 1, size_t(bflength - 1));
        p[bflength - 1] = (top & 0x80) ? 0xFF : 0x00;
        bf_set_exponent(a, int16_t(bf_exponent(a) + 1));
        return a;
    }
    if (top == 0 && bf_is_zero(a)) {
        // Zero gets a fixed exponent, so that two zeros compare as equal in every byte.
        bf_set_exponent(a, 0);
        return a;
    }
    int s = 0;
    // Counts the bytes below the top that only repeat the sign; shifting them out makes room for
    // more digits in later steps.
    for (int i = bflength - 2; i >= 1 && p[i] == top; --i)
        ++s;
    if (s == 0)
        return a;
    std::memmove(p + s, p, size_t(bflength - 1 - s));
    std::memset(p, 0, size_t(s));
    bf_set_exponent(a, int16_t(bf_exponent(a) - s));
    return a;
}

BigOffset bf_normalize_signed(BigOffset a, int16_t same_sign)
{
    bf_normalize(a);
    // The caller knows the sign, and the top byte may mislead: 00 FF times 200 gives C7 38, which
    // bf_normalize takes for negative.
    mantissa(a)[bflength - 1] = same_sign ? 0x00 : 0xFF;
    return a;
}

int16_t bf_align_exponents(BigOffset a, BigOffset b)
{
    const int ea = bf_exponent(a), eb = bf_exponent(b);
    if (ea == eb)
        return int16_t(ea);
    const BigOffset smaller = ea < eb ? a : b;
    const int top = ea < eb ? eb : ea;
    shift_down_bytes(smaller, top - (ea < eb ? ea : eb));
    // Set after the shift, because shift_down_bytes resets the exponent when it clears the number.
    bf_set_exponent(smaller, int16_t(top));
    return int16_t(top);
}

BigOffset bf_set_max(BigOffset r)
{
    bf_from_int(r, 1);
    // 256^2048 is 2^16384, just above the range of an 80-bit long double.
    bf_set_exponent(r, 2048);
    return r;
}

// The sign of the result gives the order, and its size the one-based place of the highest
// differing byte, or bflength when sign or exponent differ. The convergence tests rely on that
// size. Both numbers must be in normal form.
int16_t bf_compare(BigOffset a, BigOffset b)
{
    const int sa = bf_sign(a), sb = bf_sign(b);
    if (sa != sb)
        return int16_t(sa > sb ? bflength : -bflength);
    const int ea = bf_exponent(a), eb = bf_exponent(b);
    // With equal signs the larger exponent means the larger magnitude, so the order turns round
    // for negative numbers.
    if (ea != eb)
        return int16_t(ea > eb ? sa * bflength : -sa * bflength);
    const uint8_t* pa = mantissa(a);
    const uint8_t* pb = mantissa(b);
    for (int w = bflength / 2 - 1; w >= 0; --w) {
        const unsigned x = unsigned(pa[2 * w]) | unsigned(pa[2 * w + 1]) << 8;
        const unsigned y = unsigned(pb[2 * w]) | unsigned(pb[2 * w + 1]) << 8;
        if (x == y)
            continue;
        const int k = (pa[2 * w + 1] != pb[2 * w + 1]) ? 2 * w + 2 : 2 * w + 1;
        return int16_t(x > y ? k : -k);
    }
    return 0;
}

BigOffset bf_add(BigOffset r, BigOffset a, BigOffset b) { return sum(r, a, b, SumKind::add); }
BigOffset bf_sub(BigOffset r, BigOffset a, BigOffset b) { return sum(r, a, b, SumKind::subtract); }
BigOffset bf_add_to(BigOffset a, BigOffset b) { return sum(a, a, b, SumKind::add); }
BigOffset bf_sub_from(BigOffset a, BigOffset b) { return sum(a, a, b, SumKind::subtract); }

BigOffset bf_negate(BigOffset r, BigOffset a)
{
    bf_set_exponent(r, bf_exponent(a));
    {
        MantissaLengths scope;
        bn_negate(r, a);
    }
    // Negation can change the number of bytes needed: FF 00 becomes 01 00, which has to move down
    // a byte.
    return bf_normalize(r);
}

BigOffset bf_negate_in_place(BigOffset a) { return bf_negate(a, a); }

BigOffset bf_double(BigOffset r, BigOffset a)
{
    bf_set_exponent(r, bf_exponent(a));
    {
        MantissaLengths scope;
        bn_shift_left(r, a);
    }
    return bf_normalize(r);
}

BigOffset bf_double_in_place(BigOffset a) { return bf_double(a, a); }

BigOffset bf_half(BigOffset r, BigOffset a)
{
    bf_set_exponent(r, bf_exponent(a));
    {
        MantissaLengths scope;
        bn_shift_right(r, a);
    }
    return bf_normalize(r);
}

BigOffset bf_half_in_place(BigOffset a) { return bf_half(a, a); }

BigOffset bf_multiply(BigOffset r, BigOffset a, BigOffset b)
{
    // Zero must not reach finish_product, which would write FF into the sign byte when the signs
    // differ.
    if (bf_is_zero(a) || bf_is_zero(b))
        return bf_clear(r);
    // Exponent and signs are read before the product is written, in 32 bits so that the sum cannot
    // wrap.
    const int32_t e = int32_t(bf_exponent(a)) + bf_exponent(b);
    const bool same_sign = top_bit(a) == top_bit(b);
    {
        MantissaLengths scope;
        bn_multiply(r, a, b);
    }
    return finish_product(r, e, same_sign);
}

BigOffset bf_square(BigOffset r, BigOffset a)
{
    if (bf_is_zero(a))
        return bf_clear(r);
    const int32_t e = 2 * int32_t(bf_exponent(a));
    {
        MantissaLengths scope;
        bn_square(r, a);
    }
    return finish_product(r, e, true);
}

BigOffset bf_multiply_by_int(BigOffset r, BigOffset a, uint16_t n)
{
    const bool non_negative = !top_bit(a);
    int16_t e = bf_exponent(a);
    // The sign byte gives room for one extra byte, but a factor from 256 up can add two. The shift
    // is done on a itself without raising its own exponent, so a loses its value unless it is also
    // r.
    if (n >= 256) {
        shift_down_bytes(a, 1);
        ++e;
    }
    {
        MantissaLengths scope;
        bn_multiply_by_int(r, a, n);
    }
    bf_set_exponent(r, e);
    return bf_normalize_signed(r, non_negative ? 1 : 0);
}

BigOffset bf_multiply_by_int_in_place(BigOffset a, uint16_t n) { return bf_multiply_by_int(a, a, n); }

BigOffset bf_divide_by_int(BigOffset r, BigOffset a, uint16_t n)
{
    if (n == 0) {
        // The sign is read first because r may be a, and bf_set_max would overwrite it.
        const bool neg = top_bit(a);
        bf_set_max(r);
        return neg ? bf_negate_in_place(r) : r;
    }
    const int16_t e = bf_exponent(a);
    {
        MantissaLengths scope;
        bn_divide_by_int(r, a, n);
    }
    bf_set_exponent(r, e);
    return bf_normalize(r);
}

BigOffset bf_divide_by_int_in_place(BigOffset a, uint16_t n) { return bf_divide_by_int(a, a, n); }

// ---- Safe forms: the operands are copied into bf_safe1 and bf_safe2 ----

BigOffset bf_add_safe(BigOffset r, BigOffset a, BigOffset b)
{
    // The copies take the shifts of the alignment, so a constant such as bf_pi can be an operand
    // and stays intact. b must not be bf_safe1, since this first copy would replace it.
    bf_copy(bf_safe1, a);
    bf_copy(bf_safe2, b);
    return bf_add(r, bf_safe1, bf_safe2);
}

BigOffset bf_add_to_safe(BigOffset a, BigOffset b)
{
    // Only b needs a copy: a receives the result and is overwritten anyway.
    bf_copy(bf_safe2, b);
    return bf_add_to(a, bf_safe2);
}

BigOffset bf_sub_safe(BigOffset r, BigOffset a, BigOffset b)
{
    bf_copy(bf_safe1, a);
    bf_copy(bf_safe2, b);
    return bf_sub(r, bf_safe1, bf_safe2);
}

BigOffset bf_sub_from_safe(BigOffset a, BigOffset b)
{
    bf_copy(bf_safe2, b);
    return bf_sub_from(a, bf_safe2);
}

BigOffset bf_multiply_safe(BigOffset r, BigOffset a, BigOffset b)
{
    bf_copy(bf_safe1, a);
    bf_copy(bf_safe2, b);
    return bf_multiply(r, bf_safe1, bf_safe2);
}

BigOffset bf_square_safe(BigOffset r, BigOffset a)
{
    bf_copy(bf_safe1, a);
    return bf_square(r, bf_safe1);
}

BigOffset bf_multiply_by_int_safe(BigOffset r, BigOffset a, uint16_t n)
{
    bf_copy(bf_safe1, a);
    return bf_multiply_by_int(r, bf_safe1, n);
}
