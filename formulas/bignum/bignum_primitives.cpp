// The bignum primitives and the long-double conversions, and the small
// bignum utilities above them.  Every routine works on bnlength bytes, in
// 32-bit words on a 386 or better and in 16-bit words otherwise (chosen on
// every call); only the truncated products differ between the two.
#include <cstring>
#include <type_traits>

#include "formulas/bignum/bignum.h"
#include "formulas/bignum/bignum_words.h"
#include "services/machine.h"

namespace {

using namespace bignum_words;

// Implements fixed-point arithmetic on two's complement numbers stored lowest byte first, plus
// conversions between them, Bigfloats and the 80-bit long double. Public routines turn offsets
// into byte pointers and run a word template picked by processor type. The plain multiply, square
// and divide work on magnitudes and may leave a negative operand negated in place; the restoring
// forms undo that, and the safe forms work on copies when the numbers lie apart. Long doubles pass
// through a 9-byte window that is normalised by shifting, and the route from long double to bignum
// uses bf_tmp1 as scratch.
bool wide_words() { return cpu_type >= 386; }

// Runs fn with a word of the size this processor works in (fn(uint32_t{}) on
// a 386 or better, fn(uint16_t{}) otherwise).
template <class Fn>
void with_words(Fn fn)
{
    // The argument carries only a type: the callers' lambdas take decltype of it to choose the
    // template instance.
    if (wide_words())
        fn(uint32_t{});
    else
        fn(uint16_t{});
}

uint8_t* bytes(BigOffset at, int length) { return bignum_bytes(at, uint32_t(length)); }

// r := a + b (subtract: a - b) over `length` bytes; r may be a or b.
template <class Word>
void add_words(uint8_t* r, const uint8_t* a, const uint8_t* b, int length, bool subtract)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word);
    const int n = length / int(sizeof(Word));
    D carry = 0;
    for (int i = 0; i < n; ++i) {
        const D x = load<Word>(a, i), y = load<Word>(b, i);
        D s;
        if (subtract) {
            s = x - y - carry;
            // A negative difference wraps around in the double-width type, so the bit just above
            // the word is the borrow. In 16-bit words, 0 - 1 stores 0xFFFF and borrows 1.
            carry = (s >> bits) & 1;
        } else {
            s = x + y + carry;
            carry = s >> bits;
        }
        store<Word>(r, i, Word(s));
    }
}

template <class Word>
void negate_words(uint8_t* r, const uint8_t* a, int length)
{
    const int n = length / int(sizeof(Word));
    int i = 0;
    // Negation is inversion plus one. The one carries through the low zero words, which stay zero,
    // is used up in the first nonzero word, and leaves plain inversion above it. In 16-bit words
    // 0, 1 becomes 0, 0xFFFF. The most negative number maps to itself.
    for (; i < n && load<Word>(a, i) == 0; ++i)
        store<Word>(r, i, Word(0));
    if (i < n) {
        store<Word>(r, i, Word(-load<Word>(a, i)));
        for (++i; i < n; ++i)
            store<Word>(r, i, Word(~load<Word>(a, i)));
    }
}

template <class Word>
void shift_left_words(uint8_t* r, const uint8_t* a, int length)
{
    constexpr int bits = 8 * sizeof(Word);
    const int n = length / int(sizeof(Word));
    Word in = 0;
    for (int i = 0; i < n; ++i) {
        // The word is read before the store, so r may be a. The bit shifted out of the top word is
        // dropped.
        const Word w = load<Word>(a, i);
        store<Word>(r, i, Word((w << 1) | in));
        in = Word(w >> (bits - 1));
    }
}

template <class Word>
void shift_right_words(uint8_t* r, const uint8_t* a, int length)
{
    constexpr int bits = 8 * sizeof(Word);
    const int n = length / int(sizeof(Word));
    const Word top = load<Word>(a, n - 1);
    // Works from the top down, with the sign bit fed in first. The result rounds towards minus
    // infinity: -7 units become -4, and -1 stays -1.
    Word in = Word(top & (Word(1) << (bits - 1)));  // the sign is kept
    for (int i = n - 1; i >= 0; --i) {
        const Word w = load<Word>(a, i);
        store<Word>(r, i, Word((w >> 1) | in));
        in = Word(w << (bits - 1));
    }
}

template <class Word>
void multiply_int_words(uint8_t* r, const uint8_t* a, int length, uint16_t m)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word);
    const int n = length / int(sizeof(Word));
    D carry = 0;
    for (int i = 0; i < n; ++i) {
        // Works for negative numbers too, because the low bytes of a two's complement product do
        // not depend on the sign: in one 16-bit word 0xFFFF * 3 stores 0xFFFD, which is -3. A
        // carry out of the top word is lost.
        const D p = D(load<Word>(a, i)) * m + carry;
        store<Word>(r, i, Word(p));
        carry = p >> bits;
    }
}

// Unsigned division of a magnitude by m, from the top word down.
template <class Word>
void divide_int_words(uint8_t* r, const uint8_t* a, int length, uint16_t m)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word);
    const int n = length / int(sizeof(Word));
    D rem = 0;
    for (int i = n - 1; i >= 0; --i) {
        // The remainder is below m, so the quotient fits in one word. m must not be zero.
        const D cur = (rem << bits) | load<Word>(a, i);
        store<Word>(r, i, Word(cur / m));
        rem = cur % m;
    }
}

// The window of a product of the numbers at a and b (length bytes each):
// r (result_length bytes).
template <class Word>
void multiply_window(uint8_t* r, const uint8_t* a, const uint8_t* b, int length, int result_length)
{
    const int n = length / int(sizeof(Word));
    const int rn = result_length / int(sizeof(Word));
    // The operands are copied to local arrays and the product is written last, so r may overlap
    // them; it then overwrites them. Inputs are limited to MAX_WORDS words.
    Word aw[MAX_WORDS], bw[MAX_WORDS], out[2 * MAX_WORDS];
    std::memcpy(aw, a, size_t(n) * sizeof(Word));
    std::memcpy(bw, b, size_t(n) * sizeof(Word));
    window_product(out, aw, bw, n, rn);
    std::memcpy(r, out, size_t(rn) * sizeof(Word));
}

template <class Word>
void square_window(uint8_t* r, const uint8_t* a, int length, int result_length)
{
    const int n = length / int(sizeof(Word));
    const int rn = result_length / int(sizeof(Word));
    Word aw[MAX_WORDS], out[2 * MAX_WORDS];
    std::memcpy(aw, a, size_t(n) * sizeof(Word));
    window_square(out, aw, n, rn);
    std::memcpy(r, out, size_t(rn) * sizeof(Word));
}

// r (result_length bytes) := the signed window product of a and b (b null:
// the square of a), the operands left as they are: the magnitudes are taken
// as the words are read and the sign put on as the product is written,
// which gives the bytes of negating the operands in place, multiplying and
// negating the product.
template <class Word>
void signed_window(uint8_t* r, const uint8_t* a, const uint8_t* b, int length, int result_length)
{
    const int n = length / int(sizeof(Word));
    const int rn = result_length / int(sizeof(Word));
    if (n <= 0) {  // no words: no partial products
        std::memset(r, 0, size_t(rn) * sizeof(Word));
        return;
    }
    Word aw[MAX_WORDS], bw[MAX_WORDS], out[2 * MAX_WORDS];
    const bool neg_a = load_magnitude(aw, a, n);
    // A square needs no sign step, so the sign of a is ignored in this branch.
    if (b == nullptr) {
        window_square(out, aw, n, rn);
    } else {
        const bool neg_b = load_magnitude(bw, b, n);
        window_product(out, aw, bw, n, rn);
        if (neg_a != neg_b)
            negate_in_place(out, rn);
    }
    std::memcpy(r, out, size_t(rn) * sizeof(Word));
}

void add_or_sub(BigOffset r, BigOffset a, BigOffset b, bool subtract)
{
    uint8_t* pr = bytes(r, bnlength);
    const uint8_t* pa = bytes(a, bnlength);
    const uint8_t* pb = bytes(b, bnlength);
    with_words([&](auto w) { add_words<decltype(w)>(pr, pa, pb, bnlength, subtract); });
}

void negate_bytes(uint8_t* r, const uint8_t* a, int length)
{
    with_words([&](auto w) { negate_words<decltype(w)>(r, a, length); });
}

// The sign is the top bit of the last byte, as the highest byte is stored last.
bool negative(BigOffset a, int length) { return (bytes(a, length)[length - 1] & 0x80) != 0; }

// A negative operand is made its magnitude in place; returns whether it was negative.
bool make_magnitude(BigOffset a)
{
    if (!negative(a, bnlength))
        return false;
    bn_negate_in_place(a);
    return true;
}

// Takes the 9-byte window (top at [8]) to the 80-bit layout: normalised bit
// by bit, then the top 8 bytes are the significand.
struct Window {
    // Bytes 1 to 8 become the significand; b[0] is a spare low byte that holds rounding bits or
    // takes bits shifted down.
    uint8_t b[9] = {};
    bool top_zero() const { return b[8] == 0; }
    void shift_left()
    {
        for (int i = 8; i > 0; --i)
            b[i] = uint8_t((b[i] << 1) | (b[i - 1] >> 7));
        b[0] = uint8_t(b[0] << 1);
    }
    void shift_right()
    {
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t((b[i] >> 1) | (b[i + 1] << 7));
        b[8] = uint8_t(b[8] >> 1);
    }
    // Two's complement; true when it carried out (the window was 0).
    bool negate()
    {
        unsigned carry = 1;
        for (int i = 0; i < 9; ++i) {
            const unsigned v = unsigned(uint8_t(~b[i])) + carry;
            b[i] = uint8_t(v);
            carry = v >> 8;
        }
        return carry != 0;
    }
    uint64_t significand() const
    {
        uint64_t s = 0;
        for (int i = 8; i >= 1; --i)
            s = (s << 8) | b[i];
        return s;
    }
};

// Builds the x87 format directly: 8 significand bytes, then the 15-bit exponent with the sign on
// top. Exponents too large give infinity, and those of 0 or less give a signed zero, so no
// denormals are produced. The significand must already have its top bit set.
long double make_long_double(uint64_t significand, int32_t biased, bool negative_sign)
{
    if (biased >= 0x7FFF)
        return negative_sign ? -__builtin_huge_vall() : __builtin_huge_vall();
    if (biased <= 0)
        return negative_sign ? -0.0L : 0.0L;
    uint8_t raw[16] = {};
    std::memcpy(raw, &significand, 8);
    const uint16_t top = uint16_t(biased | (negative_sign ? 0x8000 : 0));
    std::memcpy(raw + 8, &top, 2);
    long double x;
    std::memcpy(&x, raw, sizeof x);
    return x;
}

// The count of mantissa bytes below the sign byte that the long-double
// conversions read and write.
int window_bytes() { return bflength < 10 ? bflength - 1 : 9; }

}  // namespace

BigOffset bn_clear(BigOffset r)
{
    std::memset(bytes(r, bnlength), 0, size_t(bnlength));
    return r;
}

BigOffset bn_set_max(BigOffset r)
{
    uint8_t* p = bytes(r, bnlength);
    std::memset(p, 0xFF, size_t(bnlength));
    // The top byte keeps its sign bit clear, which makes this the largest positive number.
    p[bnlength - 1] = 0x7F;
    return r;
}

BigOffset bn_copy(BigOffset r, BigOffset a)
{
    std::memmove(bytes(r, bnlength), bytes(a, bnlength), size_t(bnlength));
    return r;
}

// Returns more than a sign: the 1-based position of the highest differing byte, negative if a is
// smaller. A first difference at index 2 gives 3 or -3, and equal numbers give 0. Only the top
// byte is compared as signed.
int16_t bn_compare(BigOffset a, BigOffset b)
{
    const uint8_t* pa = bytes(a, bnlength);
    const uint8_t* pb = bytes(b, bnlength);
    for (int i = bnlength - 1; i >= 0; --i) {
        if (pa[i] == pb[i])
            continue;
        const int x = i == bnlength - 1 ? int(int8_t(pa[i])) : int(pa[i]);
        const int y = i == bnlength - 1 ? int(int8_t(pb[i])) : int(pb[i]);
        return int16_t(x > y ? i + 1 : -(i + 1));
    }
    return 0;
}

int16_t bn_sign_bit(BigOffset a) { return negative(a, bnlength) ? 1 : 0; }

// Returns the 1-based position of the highest nonzero byte, or 0 for zero, so it serves both as a
// test and as a measure of size.
int16_t bn_nonzero(BigOffset a)
{
    const uint8_t* p = bytes(a, bnlength);
    for (int i = bnlength - 1; i >= 0; --i)
        if (p[i] != 0)
            return int16_t(i + 1);
    return 0;
}

BigOffset bn_add(BigOffset r, BigOffset a, BigOffset b)
{
    add_or_sub(r, a, b, false);
    return r;
}

BigOffset bn_sub(BigOffset r, BigOffset a, BigOffset b)
{
    add_or_sub(r, a, b, true);
    return r;
}

BigOffset bn_add_to(BigOffset a, BigOffset b) { return bn_add(a, a, b); }
BigOffset bn_sub_from(BigOffset a, BigOffset b) { return bn_sub(a, a, b); }

BigOffset bn_negate(BigOffset r, BigOffset a)
{
    negate_bytes(bytes(r, bnlength), bytes(a, bnlength), bnlength);
    return r;
}

BigOffset bn_negate_in_place(BigOffset a) { return bn_negate(a, a); }

BigOffset bn_shift_left(BigOffset r, BigOffset a)
{
    with_words([&](auto w) { shift_left_words<decltype(w)>(bytes(r, bnlength), bytes(a, bnlength), bnlength); });
    return r;
}

BigOffset bn_shift_left_in_place(BigOffset a) { return bn_shift_left(a, a); }

BigOffset bn_shift_right(BigOffset r, BigOffset a)
{
    with_words([&](auto w) { shift_right_words<decltype(w)>(bytes(r, bnlength), bytes(a, bnlength), bnlength); });
    return r;
}

BigOffset bn_shift_right_in_place(BigOffset a) { return bn_shift_right(a, a); }

// Writes bn_result_length bytes to r, with the product as a number starting at product_offset.
// Negative operands are left as their magnitudes; a caller that still needs their signs uses the
// restoring or safe form.
BigOffset bn_multiply(BigOffset r, BigOffset a, BigOffset b)
{
    const bool neg_a = make_magnitude(a);
    // When both operands are the same number it is negated once only, and the product needs no
    // sign.
    const bool neg_b = b != a && make_magnitude(b);
    uint8_t* pr = bytes(r, bn_result_length);
    with_words([&](auto w) { multiply_window<decltype(w)>(pr, bytes(a, bnlength), bytes(b, bnlength), bnlength, bn_result_length); });
    if (b != a && neg_a != neg_b)
        negate_bytes(pr, pr, bn_result_length);
    return r;
}

BigOffset bn_square_full(BigOffset r, BigOffset a)
{
    make_magnitude(a);
    uint8_t* pr = bytes(r, 2 * bnlength);
    with_words([&](auto w) { square_window<decltype(w)>(pr, bytes(a, bnlength), bnlength, 2 * bnlength); });
    return r;
}

BigOffset bn_square(BigOffset r, BigOffset a)
{
    // With lengths 4 and 8 the guard equals the length, so the window is already the whole
    // double-length square.
    if (bn_result_length == 2 * bnlength)
        return bn_square_full(r, a);
    make_magnitude(a);
    uint8_t* pr = bytes(r, bn_result_length);
    with_words([&](auto w) { square_window<decltype(w)>(pr, bytes(a, bnlength), bnlength, bn_result_length); });
    return r;
}

BigOffset bn_multiply_by_int(BigOffset r, BigOffset a, uint16_t n)
{
    with_words([&](auto w) { multiply_int_words<decltype(w)>(bytes(r, bnlength), bytes(a, bnlength), bnlength, n); });
    return r;
}

BigOffset bn_multiply_by_int_in_place(BigOffset a, uint16_t n) { return bn_multiply_by_int(a, a, n); }

// Divides the magnitude and then puts the sign back, so it rounds towards zero: -7 units by 2
// gives -3, where bn_shift_right gives -4. If r is not a, a negative a is left as its magnitude.
BigOffset bn_divide_by_int(BigOffset r, BigOffset a, uint16_t n)
{
    const bool neg = make_magnitude(a);
    uint8_t* pr = bytes(r, bnlength);
    with_words([&](auto w) { divide_int_words<decltype(w)>(pr, bytes(a, bnlength), bnlength, n); });
    if (neg)
        negate_bytes(pr, pr, bnlength);
    return r;
}

BigOffset bn_divide_by_int_in_place(BigOffset a, uint16_t n) { return bn_divide_by_int(a, a, n); }

BigOffset bf_clear(BigOffset r)
{
    std::memset(bytes(r, bflength + 2), 0, size_t(bflength + 2));
    return r;
}

BigOffset bf_copy(BigOffset r, BigOffset a)
{
    std::memmove(bytes(r, bflength + 2), bytes(a, bflength + 2), size_t(bflength + 2));
    return r;
}

long double bf_to_long_double(BigOffset a)
{
    const uint8_t* p = bytes(a, bflength + 2);
    const int c = window_bytes();
    Window w;
    // Starts at the units byte, just below the sign byte. With a short mantissa the low window
    // bytes stay zero.
    for (int i = 0; i < c; ++i)
        w.b[8 - i] = p[bflength - 2 - i];
    const int32_t e = bf_exponent(a);
    const bool neg = (p[bflength - 1] & 0x80) != 0;
    int32_t extra = 0;
    // The window was zero below a negative sign byte, so the magnitude is one bit wider than the
    // window: 0x80 with the exponent raised by one stands for 0x100.
    if (neg && w.negate()) {
        w.b[8] = 0x80;
        extra = 1;
    }
    // Zero is recognised by the top mantissa byte alone, which relies on the mantissa being
    // normalised.
    if (w.top_zero())
        return 0.0L;
    int32_t k = 0;
    while ((w.b[8] & 0x80) == 0) {
        w.shift_left();
        ++k;
    }
    uint64_t s = w.significand();
    // Rounds to nearest by the spare byte, halves away from zero. If the increment wraps to 0 the
    // significand becomes 2^63 and the exponent goes up by one.
    if (w.b[0] >= 0x80) {
        ++s;
        if (s == 0) {
            s = uint64_t(1) << 63;
            ++extra;
        }
    }
    // The Bigfloat exponent counts bytes, hence the factor 8. For 1.0 the units byte is 1 and e is
    // 0; seven shifts give 0x4006 - 7 = 0x3FFF, the bias of the format.
    return make_long_double(s, 8 * e - k + 0x4006 + extra, neg);
}

BigOffset long_double_to_bf(BigOffset r, long double x)
{
    bf_clear(r);
    uint8_t raw[16] = {};
    std::memcpy(raw, &x, 10);
    uint64_t s;
    uint16_t top;
    std::memcpy(&s, raw, 8);
    std::memcpy(&top, raw + 8, 2);
    const bool neg = (top & 0x8000) != 0;
    const int32_t biased = top & 0x7FFF;
    if (biased == 0x7FFF) {
        // Infinity saturates to the largest value; NaN gives 0.
        if ((s << 1) == 0) {
            bf_set_max(r);
            if (neg)
                bf_negate_in_place(r);
        }
        return r;
    }
    if ((s >> 56) == 0)
        return r;
    Window w;
    for (int i = 0; i < 8; ++i)
        w.b[1 + i] = uint8_t(s >> (8 * i));
    // Brings the binary exponent to a multiple of 8 by shifting right at most 7 times, and the
    // spare byte catches those bits. For 1.0, d is -7, so seven shifts turn the top byte 0x80 into
    // 1 and the exponent becomes 0.
    int32_t d = biased - 0x4006;
    while (d % 8 != 0) {
        ++d;
        w.shift_right();
    }
    uint8_t* p = bytes(r, bflength + 2);
    const int c = window_bytes();
    // Mantissas shorter than the window cut off the low bytes without rounding.
    for (int i = 0; i < c; ++i)
        p[bflength - 2 - i] = w.b[8 - i];
    bf_set_exponent(r, int16_t(d / 8));
    if (neg)
        bf_negate_in_place(r);
    return r;
}

long double bn_to_long_double(BigOffset a)
{
    const uint8_t* p = bytes(a, bnlength);
    const uint8_t top = p[bnlength - 1];
    const bool neg = (top & 0x80) != 0;
    int n = bnlength;  // 1-based index of the highest byte that differs from the sign byte
    if (top == 0x00 || top == 0xFF) {
        // Skips bytes that merely repeat the sign, so that small numbers keep their full precision
        // in the window.
        while (n > 0 && p[n - 1] == top)
            --n;
        if (n == 0) {
            if (top == 0)
                return 0.0L;
            // With every byte 0xFF the number is -1 in the last place, that is -2^(-8 * fraction
            // bytes).
            return make_long_double(uint64_t(1) << 63, 0x3FFF - 8 * (bnlength - intlength), true);
        }
    }
    Window w;
    for (int i = 0; i < 9 && n - 1 - i >= 0; ++i)
        w.b[8 - i] = p[n - 1 - i];
    int32_t carry = 0;
    if (neg && w.negate()) {
        w.b[8] = 0x80;
        carry = 1;
    }
    int32_t k = 0;
    // This ends because the top window byte is nonzero: it differed from the sign byte, or the
    // sign byte itself is neither 0 nor 0xFF.
    while ((w.b[8] & 0x80) == 0) {
        w.shift_left();
        ++k;
    }
    // The ninth byte is dropped here, not rounded. For 1.0 with one integer byte n equals bnlength
    // and k is 7, so the exponent is 8 - 7 + 0x3FFE = 0x3FFF.
    return make_long_double(w.significand(), 8 * (n - bnlength + intlength) + carry - k + 0x3FFE, neg);
}

// ---- Conversions and utilities ----

BigOffset bn_from_long_double(BigOffset r, long double x)
{
    // Overwrites bf_tmp1, which must not hold a value still needed.
    long_double_to_bf(bf_tmp1, x);
    return bf_to_bn(r, bf_tmp1);
}

int32_t bn_to_int(BigOffset a)
{
    // Skips the fraction bytes and reads the integer part. One or two integer bytes are read as
    // unsigned, four as signed; bytes 5, 1 give 5 + 256 = 261.
    const uint8_t* p = bytes(a, bnlength) + (bnlength - intlength);
    if (intlength == 1)
        return p[0];
    if (intlength == 2)
        return int32_t(p[0] | (p[1] << 8));
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}

int16_t bn_sign(BigOffset a)
{
    if (bn_sign_bit(a))
        return -1;
    return bn_nonzero(a) ? 1 : 0;
}

BigOffset bn_abs(BigOffset r, BigOffset a)
{
    if (bn_sign_bit(a))
        return bn_negate(r, a);
    return bn_copy(r, a);
}

BigOffset bn_abs_in_place(BigOffset a) { return bn_abs(a, a); }

int16_t bn_is_zero(BigOffset a) { return bn_nonzero(a) == 0 ? 1 : 0; }

namespace {

bool overlap(BigOffset x, int x_length, BigOffset y, int y_length)
{
    // Both ranges exclude their end, so numbers that only touch count as apart: 28 bytes at 100
    // and a number at 128 do not overlap.
    return uint32_t(x) < uint32_t(y) + uint32_t(y_length) && uint32_t(y) < uint32_t(x) + uint32_t(x_length);
}

// r := the signed product of a and b (b == a: the square), both left as they
// are, when the product's bytes overlap neither operand and the operands are
// one number or apart; false (nothing done) otherwise.
bool signed_product_apart(BigOffset r, BigOffset a, BigOffset b)
{
    if (overlap(r, bn_result_length, a, bnlength) || overlap(r, bn_result_length, b, bnlength)
        || (a != b && overlap(a, bnlength, b, bnlength)))
        return false;
    uint8_t* pr = bytes(r, bn_result_length);
    const uint8_t* pa = bytes(a, bnlength);
    const uint8_t* pb = a == b ? nullptr : bytes(b, bnlength);
    // A null second operand selects squaring in signed_window.
    with_words([&](auto w) { signed_window<decltype(w)>(pr, pa, pb, bnlength, bn_result_length); });
    return true;
}

}  // namespace

BigOffset bn_multiply_restoring(BigOffset r, BigOffset a, BigOffset b)
{
    // The signs must be read before the product, because bn_multiply leaves only magnitudes
    // behind.
    const bool neg_a = bn_sign_bit(a) != 0;
    const bool neg_b = b != a && bn_sign_bit(b) != 0;
    bn_multiply(r, a, b);
    if (neg_a)
        bn_negate_in_place(a);
    if (neg_b)
        bn_negate_in_place(b);
    return r;
}

BigOffset bn_square_restoring(BigOffset r, BigOffset a)
{
    const bool neg = bn_sign_bit(a) != 0;
    bn_square(r, a);
    if (neg)
        bn_negate_in_place(a);
    return r;
}

// Takes the path that never writes to the operands when the layout of the numbers allows it, and
// otherwise negates in place and back.
BigOffset bn_multiply_safe(BigOffset r, BigOffset a, BigOffset b)
{
    return signed_product_apart(r, a, b) ? r : bn_multiply_restoring(r, a, b);
}

BigOffset bn_square_safe(BigOffset r, BigOffset a)
{
    return signed_product_apart(r, a, a) ? r : bn_square_restoring(r, a);
}
