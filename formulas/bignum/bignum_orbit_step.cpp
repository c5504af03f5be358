// The orbit step of *mandel and *julia in bignum (z := z^2 + c) fused with
// the modulus escape test.  It leaves every byte of the orbit slots as the
// primitives do when run one after another (see bignum.h), but works on the
// words in local arrays: each number is read and written once, and the
// magnitudes and signs of the products are taken as the words go by instead
// of negating the numbers in place and back.
#include <array>

#include "formulas/bignum/bignum.h"
#include "formulas/bignum/bignum_words.h"
#include "services/machine.h"

namespace {

using namespace bignum_words;

// N > 0: a number of N words and a product window of N + 2, every loop
// written out; N = 0: the lengths as set.
template <class Word, int N>
int16_t quadratic_step(int32_t limit)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word), RN = N > 0 ? N + 2 : 0;
    constexpr int W = int(sizeof(Word));
    const int length = N > 0 ? N * W : bnlength, result_length = N > 0 ? RN * W : bn_result_length;
    const int offset = product_offset, n = length / W, rn = result_length / W;
    uint8_t* square_x = bignum_bytes(bn_square_x, uint32_t(result_length));
    uint8_t* square_y = bignum_bytes(bn_square_y, uint32_t(result_length));
    uint8_t* modulus = bignum_bytes(bn_modulus, uint32_t(result_length));
    uint8_t* old_x = bignum_bytes(bn_z_old[0], uint32_t(length));
    uint8_t* old_y = bignum_bytes(bn_z_old[1], uint32_t(length));
    uint8_t* new_x = bignum_bytes(bn_z_new[0], uint32_t(length));
    uint8_t* new_y = bignum_bytes(bn_z_new[1], uint32_t(length));
    const uint8_t* c_x = bignum_bytes(bn_param[0], uint32_t(length));
    const uint8_t* c_y = bignum_bytes(bn_param[1], uint32_t(length));

    // new x := (x^2 - y^2) + c_x from the squares the last test left.
    D borrow = 0, carry = 0;
    each_word<N>(n, [&](int i) {
        const D d = D(load<Word>(square_x + offset, i)) - load<Word>(square_y + offset, i) - borrow;
        borrow = (d >> bits) & 1;
        const D s = D(Word(d)) + load<Word>(c_x, i) + carry;
        carry = s >> bits;
        store<Word>(new_x, i, Word(s));
    });

    // The product x y in the modulus slot; then its number at the product
    // offset doubled, and new y := 2 x y + c_y.
    Word a[N > 0 ? N : MAX_WORDS], b[N > 0 ? N : MAX_WORDS], product[N > 0 ? RN : 2 * MAX_WORDS];
    const bool negative_x = load_magnitude<Word, N>(a, old_x, n);
    const bool negative_y = load_magnitude<Word, N>(b, old_y, n);
    window_product_of<Word, N, RN>(product, a, b, n, rn);
    if (negative_x != negative_y)
        negate_in_place<Word, RN>(product, rn);
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(product);
    Word in = 0;
    carry = 0;
    each_word<N>(n, [&](int i) {
        const Word w = load<Word>(bytes + offset, i);
        const Word doubled = Word((w << 1) | in);
        in = Word(w >> (bits - 1));
        store<Word>(bytes + offset, i, doubled);
        const D s = D(doubled) + load<Word>(c_y, i) + carry;
        carry = s >> bits;
        store<Word>(new_y, i, Word(s));
    });

    // The escape test: the squares of the new z, and their sum in the low
    // bytes of the modulus slot.
    Word square[N > 0 ? RN : 2 * MAX_WORDS];
    load_magnitude<Word, N>(a, new_x, n);
    window_square_of<Word, N, RN>(square, a, n, rn);
    std::memcpy(square_x, square, size_t(result_length));
    load_magnitude<Word, N>(b, new_y, n);
    window_square_of<Word, N, RN>(square, b, n, rn);
    std::memcpy(square_y, square, size_t(result_length));
    carry = 0;
    each_word<N>(n, [&](int i) {
        const D s = D(load<Word>(square_x + offset, i)) + load<Word>(square_y + offset, i) + carry;
        carry = s >> bits;
        store<Word>(bytes, i, Word(s));
    });
    std::memcpy(modulus, bytes, size_t(result_length));
    if (bn_to_int(bn_modulus) >= limit)
        return 1;
    std::memcpy(old_x, new_x, size_t(length));
    std::memcpy(old_y, new_y, size_t(length));
    return 0;
}

// The 32-bit steps written out for 1 to 16 words (up to about 150 digits)
// with a product guard of 8 bytes (a window of n + 2 words), by n.
using Step = int16_t (*)(int32_t);
constexpr int FIXED_WORDS = 16;
template <int... N>
constexpr std::array<Step, sizeof...(N)> fixed_steps(std::integer_sequence<int, N...>)
{
    return {quadratic_step<uint32_t, N>...};
}
constexpr std::array<Step, FIXED_WORDS + 1> fixed = fixed_steps(std::make_integer_sequence<int, FIXED_WORDS + 1>{});

}  // namespace

int16_t bn_quadratic_step_mod(int32_t limit)
{
    if (cpu_type < 386)
        return quadratic_step<uint16_t, 0>(limit);
    const int n = bnlength / 4;
    if (n >= 1 && n <= FIXED_WORDS && bnlength % 4 == 0 && bn_result_length == bnlength + 8)
        return fixed[size_t(n)](limit);
    return quadratic_step<uint32_t, 0>(limit);
}
