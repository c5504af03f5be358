/*
 * Checks the far string and memory routines against small tables of inputs and exact results,
 * mostly at the edges: counts of zero or below, sizes that don't fit 16 bits, bytes above 0x7F and
 * copies that run out before the terminator. String lengths and counts are int16_t, so the
 * expected values include wrapped lengths. The uncounted comparisons give a sign, while the
 * counted ones give the difference of the first unequal characters. The tests share no state and
 * can run in any order.
 */
#include "services/far_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(FarStrings, LengthIsSixteenBitSigned)
{
    struct Case { size_t chars; int16_t expected; };
    // Lengths past 32767 wrap by 65536: 32768 becomes 32768 - 65536 = -32768, and 40000 becomes
    // -25536. A caller therefore sees a negative length for such a text.
    const Case cases[] = {{0, 0}, {5, 5}, {32767, 32767}, {32768, -32768}, {40000, -25536}};
    for (const Case& c : cases) {
        std::string s(c.chars, 'x');
        EXPECT_EQ(fstr_length(s.c_str()), c.expected) << c.chars;
    }
}

TEST(FarStrings, CompareResultsAreSignsOfUnsignedCharacters)
{
    struct Case { const char* a; const char* b; int16_t ordinary; int16_t nocase; };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1},
        {"abd", "abc", 1, 1},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"ABC", "abc", -1, 0},
        {"\xe9", "a", 1, 1},        // 0xE9 counts above 'a'
        {"Zeta", "alpha", -1, 1},   // folded: "zeta" after "alpha"
        {"_", "A", 1, -1},          // '_' lies between the upper and the lower letters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fstr_compare(c.a, c.b), c.ordinary) << c.a << " / " << c.b;
        EXPECT_EQ(fstr_compare_nocase(c.a, c.b), c.nocase) << c.a << " / " << c.b;
    }
}

TEST(FarStrings, NCompareNocaseFoldsToUpperAndReturnsTheDifference)
{
    struct Case { const char* a; const char* b; int16_t n; int16_t expected; };
    // Folding happens before the subtraction, so "hello" against "HELP" with n = 4 gives 76 - 80 =
    // -4, and a text that ends first counts as 0: 0 - 67 = -67.
    const Case cases[] = {
        {"hello", "HELLO", 5, 0},
        {"hello", "HELP", 3, 0},                 // only the first 3 count
        {"hello", "HELP", 4, 'L' - 'P'},
        {"ab", "ab", 10, 0},                     // both end: equal, stops
        {"ab", "abc", 10, 0 - 'C'},              // the shorter text ends first
        {"[", "a", 1, '[' - 'A'},                // folded to upper: '[' above 'A'
        {"\xe0", "a", 1, 0xE0 - 'A'},            // unsigned characters
        {"x", "y", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fstr_ncompare_nocase(c.a, c.b, c.n), c.expected) << c.a << " / " << c.b << " n=" << c.n;
    }
}

TEST(FarStrings, NCopyAddsNoTerminatorWhenTheCountRunsOut)
{
    struct Case { const char* src; int16_t n; const char* expected; };   // '#' = untouched
    const Case cases[] = {
        {"abc", 3, "abc#####"},     // n equal to the length: no terminator
        {"abc", 2, "ab######"},
        {"abc", 4, "abc\0####"},    // the terminator is copied, then it stops
        {"abc", 7, "abc\0####"},    // nothing written past the terminator
        {"abc", 0, "########"},
        {"abc", -1, "########"},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // The fill is renewed for each case and all 8 bytes are compared afterwards, so a
        // terminator too many or padding past it shows up as a changed '#'.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(fstr_ncopy(buffer, c.src, c.n), buffer);
        EXPECT_EQ(std::memcmp(buffer, c.expected, sizeof buffer), 0) << c.src << " n=" << c.n;
    }
}

TEST(FarStrings, CopyAppendAndFind)
{
    char buffer[32];
    EXPECT_EQ(fstr_copy(buffer, "pel"), 0);
    EXPECT_EQ(fstr_append(buffer, "grave"), 0);
    EXPECT_STREQ(buffer, "pelgrave");
    EXPECT_EQ(fstr_find_char(buffer, 'e'), buffer + 1);
    EXPECT_EQ(fstr_find_last_char(buffer, 'e'), buffer + 7);
    EXPECT_EQ(fstr_find_char(buffer, 'z'), nullptr);
    EXPECT_EQ(fstr_find_last_char(buffer, 'z'), nullptr);
}

TEST(FarMemory, CopyFillAndCompareIgnoreCountsBelowOne)
{
    for (int16_t n : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
        unsigned char dst[4] = {1, 2, 3, 4};
        const unsigned char src[4] = {9, 9, 9, 9};
        EXPECT_EQ(fmem_copy(dst, src, n), dst);
        fmem_fill(dst, 7, n);
        EXPECT_EQ(dst[0], 1);
        EXPECT_EQ(dst[3], 4);
        // The two buffers differ in their first byte, so 0 here means that nothing was compared.
        EXPECT_EQ(fmem_compare(dst, src, n), 0);
    }
    // Odd counts copy the last byte too.
    unsigned char dst[6] = {0, 0, 0, 0, 0, 0};
    const unsigned char src[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(fmem_copy(dst, src, 5), dst);
    EXPECT_EQ(std::memcmp(dst, "\1\2\3\4\5\0", 6), 0);
    fmem_fill(dst, 0xAB, 3);
    EXPECT_EQ(std::memcmp(dst, "\xab\xab\xab\4\5\0", 6), 0);
}

TEST(FarMemory, CompareReturnsTheUnsignedDifference)
{
    EXPECT_EQ(fmem_compare("abcd", "abcd", 4), 0);
    EXPECT_EQ(fmem_compare("abxd", "abcd", 4), 'x' - 'c');
    EXPECT_EQ(fmem_compare("\x01", "\xff", 1), 1 - 255);
    EXPECT_EQ(fmem_compare("abxd", "abcd", 2), 0);
}

TEST(FarMemory, HugeCopyTakesThirtyTwoBitCounts)
{
    std::vector<unsigned char> src(70000), dst(70000, 0);
    // The pattern is zero in just one byte of 256. A count cut to 16 bits would copy 70000 - 65536
    // = 4464 bytes and leave the rest of dst at zero, which the comparison would catch.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 7);
    huge_copy(dst.data(), src.data(), 70000);
    EXPECT_EQ(dst, src);
    std::vector<unsigned char> untouched(4, 5);
    huge_copy(untouched.data(), src.data(), 0);
    huge_copy(untouched.data(), src.data(), -70000);
    EXPECT_EQ(untouched, std::vector<unsigned char>(4, 5));
}
