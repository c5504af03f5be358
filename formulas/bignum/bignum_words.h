// The word loops under the bignum primitives and the fused orbit step: a
// number of n words (16 or 32 bits, little-endian) and the truncated
// products, whose window of partial products depends on the word size.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace bignum_words {

template <class Word>
Word load(const uint8_t* p, int i)
{
    Word w;
    std::memcpy(&w, p + i * int(sizeof(Word)), sizeof(Word));
    return w;
}

template <class Word>
void store(uint8_t* p, int i, Word w)
{
    std::memcpy(p + i * int(sizeof(Word)), &w, sizeof(Word));
}

template <class Word> struct Double;
template <> struct Double<uint16_t> { using type = uint32_t; };
template <> struct Double<uint32_t> { using type = uint64_t; };

// Column sums of the partial products wide enough for any length: 64-bit
// products of 32-bit words summed in 128 bits, 32-bit products of 16-bit
// words in 64 bits.
template <class Word>
using ColumnSum = std::conditional_t<sizeof(Word) == 4, unsigned __int128, uint64_t>;
constexpr int MAX_WORDS = 2048;

// out[0..rn) := the window of a product of n-word magnitudes: the partial
// products a_i x b_j with i + j >= k0 = 2n - rn placed at word i + j - k0,
// carries beyond the top lost.  Summed column by column (word k of the full
// product is the sum of the a_i b_j with i + j = k plus the carry from
// below), which is the same sum.
template <class Word>
void window_product(Word* out, const Word* a, const Word* b, int n, int rn)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word);
    const int k0 = 2 * n - rn;
    ColumnSum<Word> acc = 0;
    for (int k = k0; k < k0 + rn; ++k) {
        const int lo = k - (n - 1) > 0 ? k - (n - 1) : 0, hi = k < n - 1 ? k : n - 1;
        for (int i = lo; i <= hi; ++i)
            acc += D(a[i]) * b[k - i];
        out[k - k0] = Word(acc);
        acc >>= bits;
    }
}

// out[0..rn) := the window of a^2: the cross products of each column once,
// doubled, and the square at word 2i (the same sum as window_product(a, a)).
template <class Word>
void window_square(Word* out, const Word* a, int n, int rn)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word);
    const int k0 = 2 * n - rn;
    ColumnSum<Word> acc = 0;
    for (int k = k0; k < k0 + rn; ++k) {
        const int lo = k - (n - 1) > 0 ? k - (n - 1) : 0;
        ColumnSum<Word> cross = 0;
        for (int i = lo; 2 * i < k; ++i)
            cross += D(a[i]) * a[k - i];
        acc += cross << 1;
        if ((k & 1) == 0 && k / 2 < n)
            acc += D(a[k / 2]) * a[k / 2];
        out[k - k0] = Word(acc);
        acc >>= bits;
    }
}

// f(0), f(1) .. f(N - 1) as N calls written out, each with its index as a
// constant (std::integral_constant<int, i>).
template <int N, class F>
inline void unrolled(F&& f)
{
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (f(std::integral_constant<int, I>{}), ...);
    }(std::make_integer_sequence<int, N>{});
}

// f(i) for i = 0 .. n - 1: written out when the count N is fixed (N > 0),
// a loop over n otherwise.
template <int N, class F>
inline void each_word(int n, F&& f)
{
    if constexpr (N > 0)
        unrolled<N>([&](auto i) { f(int(i)); });
    else
        for (int i = 0; i < n; ++i)
            f(i);
}

// window_product and window_square with the lengths fixed (N words, RN
// result words), every column written out; N = 0 takes n and rn.
template <class Word, int N, int RN>
[[gnu::always_inline]] inline void window_product_of(Word* out, const Word* a, const Word* b, int n, int rn)
{
    if constexpr (N == 0) {
        window_product(out, a, b, n, rn);
    } else {
        using D = typename Double<Word>::type;
        constexpr int bits = 8 * sizeof(Word), k0 = 2 * N - RN;
        ColumnSum<Word> acc = 0;
        unrolled<RN>([&](auto column) {
            constexpr int k = k0 + column, lo = k - (N - 1) > 0 ? k - (N - 1) : 0, hi = k < N - 1 ? k : N - 1;
            if constexpr (hi >= lo)
                unrolled<hi - lo + 1>([&](auto j) { acc += D(a[lo + j]) * b[k - lo - j]; });
            out[column] = Word(acc);
            acc >>= bits;
        });
    }
}

template <class Word, int N, int RN>
[[gnu::always_inline]] inline void window_square_of(Word* out, const Word* a, int n, int rn)
{
    if constexpr (N == 0) {
        window_square(out, a, n, rn);
    } else {
        using D = typename Double<Word>::type;
        constexpr int bits = 8 * sizeof(Word), k0 = 2 * N - RN;
        ColumnSum<Word> acc = 0;
        unrolled<RN>([&](auto column) {
            constexpr int k = k0 + column, lo = k - (N - 1) > 0 ? k - (N - 1) : 0, end = (k + 1) / 2;
            if constexpr (end > lo) {
                ColumnSum<Word> cross = 0;
                unrolled<end - lo>([&](auto j) { cross += D(a[lo + j]) * a[k - lo - j]; });
                acc += cross << 1;
            }
            if constexpr (k % 2 == 0 && k / 2 < N)
                acc += D(a[k / 2]) * a[k / 2];
            out[column] = Word(acc);
            acc >>= bits;
        });
    }
}

// w[0..n) := the magnitude of the two's-complement number of n words at p
// (the most negative one stays as it is, which is its magnitude unsigned);
// returns whether the number was negative.  N > 0 fixes n at N.
template <class Word, int N = 0>
[[gnu::always_inline]] inline bool load_magnitude(Word* w, const uint8_t* p, int n)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word);
    if constexpr (N > 0)
        n = N;
    const bool negative = (p[n * int(sizeof(Word)) - 1] & 0x80) != 0;
    if (!negative) {
        std::memcpy(w, p, size_t(n) * sizeof(Word));
        return false;
    }
    D carry = 1;
    each_word<N>(n, [&](int i) {
        const D v = D(Word(~load<Word>(p, i))) + carry;
        w[i] = Word(v);
        carry = v >> bits;
    });
    return true;
}

// w[0..n) := -w[0..n) in two's complement.
template <class Word, int N = 0>
[[gnu::always_inline]] inline void negate_in_place(Word* w, int n)
{
    using D = typename Double<Word>::type;
    constexpr int bits = 8 * sizeof(Word);
    D carry = 1;
    each_word<N>(n, [&](int i) {
        const D v = D(Word(~w[i])) + carry;
        w[i] = Word(v);
        carry = v >> bits;
    });
}

}  // namespace bignum_words
