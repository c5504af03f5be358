// Bigfloat decimal text: the reference texts, reading decimal numbers, round
// trips, and digit counts that the record must hold.
#include <algorithm>

#include "formulas/bignum_support.h"

using namespace bignum_test;

namespace {

class BignumText : public BignumTest {};

}  // namespace

TEST_F(BignumText, AgreesWithTheReference)
{
    const auto rows = read_table("text.txt");
    ASSERT_GT(rows.size(), 50u);
    int16_t laid_out = 0;
    for (const auto& row : rows) {
        const int16_t digits = int16_t(std::stoi(row[1]));
        SCOPED_TRACE(::testing::Message() << row[0] << " at " << digits << " digits, n " << row[2] << ": " << row[3]);
        if (digits != laid_out) {
            reset_bignum_precision();
            bigfloat_layout(digits);
            laid_out = digits;
        }
        const uint16_t mark = mark_bignum_stack();
        const BigOffset a = fresh(), want = fresh();
        if (row[0] == "to_string") {
            put(a, row[3]);
            EXPECT_EQ(bf_to_string_safe(int16_t(std::stoi(row[2])), a), row[4]);
            EXPECT_EQ(get_bf(a), row[3]);
        } else {
            put(want, row[4]);
            bf_from_string(a, row[3]);
            const unsigned __int128 apart = units_apart(a, want);
            EXPECT_LE(apart, parse_units(row[5]))
                << "got " << get_bf(a) << " want " << row[4] << " apart " << (unsigned long long)apart;
        }
        release_bignum_stack(mark);
    }
}

TEST_F(BignumText, ExactReadingsAndTheTruncatedInteger)
{
    bigfloat_layout(30);
    const BigOffset a = fresh(), t = fresh();
    auto top_down = [&](std::initializer_list<uint8_t> bytes, int16_t e) {
        uint8_t* p = bignum_bytes(t, uint32_t(bflength + 2));
        std::memset(p, 0, size_t(bflength + 2));
        int i = bflength - 1;
        for (uint8_t b : bytes)
            p[i--] = b;
        std::memcpy(p + bflength, &e, 2);
        return get_bf(t);
    };
    EXPECT_EQ(get_bf(bf_from_string(a, "1.5e2")), top_down({0x00, 150}, 0));
    EXPECT_EQ(get_bf(bf_from_string(a, "-.25")), top_down({0xFF, 0xC0}, -1));
    EXPECT_EQ(get_bf(bf_from_string(a, "+0.5")), top_down({0x00, 0x80}, -1));
    // "12" is read as 1.2 x 10: the 2/10 is truncated before the multiply.
    bf_from_string(a, "12");
    top_down({0x00, 12}, 0);
    const unsigned __int128 apart = units_apart(a, t);
    EXPECT_GT(apart, (unsigned __int128)0);
    EXPECT_LE(apart, (unsigned __int128)10);
    // Exponents beyond any Bigfloat end at once.
    bf_from_string(a, "1e999999999999");
    EXPECT_EQ(bf_exponent(a), 2048);
    bf_from_string(a, "-7e-999999999999");
    EXPECT_EQ(bf_is_zero(a), 1);
}

TEST_F(BignumText, PartCasesOfTheTextForms)
{
    bigfloat_layout(30);
    const BigOffset a = fresh();
    struct Case {
        const char* text;
        int16_t n;
        const char* shown;
    };
    const Case cases[] = {
        {"0", 10, "0.0"},
        {"1", 10, "1.0"},
        {"0.001", 10, "0.001"},
        {"0.0001", 10, "1.0e-4"},
        {"234567", 10, "234567.0"},
        {"2345678", 10, "2.345678e6"},
        // Fewer digits than the plain form's integer part: zeros, never the
        // bytes after the record.
        {"234567", 2, "230000.0"},
        {"234567", -4, "200000.0"},
        {"0.99999999999", 5, "1.0"},
        // decimals 30 at E = -20: 31 - 20 = 11 digits.
        {"1.23456789012345678901234567890123e-20", 0, "1.2345678901e-20"},
        // Never fewer than 8 digits, cut (the rounding is at digit n).
        {"1.23456789012345678901234567890123e-28", 0, "1.2345678e-28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bf_from_string(a, c.text);
        EXPECT_EQ(bf_to_string(c.n, a), c.shown);
    }
}

TEST_F(BignumText, RoundTrips)
{
    for (int16_t digits : {30, 120}) {
        SCOPED_TRACE(digits);
        bigfloat_layout(digits);
        const BigOffset a = fresh(), b = fresh();
        const std::string texts[] = {
            "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899862803482534211706798",
            "-2.7182818284590452353602874713526624977572470936999595749669676277240766303535475945713821785251664274",
            "1.4142135623730950488016887242096980785696718753769480731766797379907324784621070388503875343276415727e-7",
            "6.0221407600000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000e23",
            "123.456",
        };
        for (const std::string& full : texts) {
            // The text cut to `digits` significant digits.
            const size_t e = full.find('e');
            const std::string mantissa = full.substr(0, e);
            const std::string exponent = e == std::string::npos ? "" : full.substr(e);
            const int scale = exponent.empty() ? 0 : std::abs(std::stoi(exponent.substr(1)));
            const size_t keep = size_t(digits) + (mantissa[0] == '-' ? 2 : 1);
            std::string text = mantissa.substr(0, std::min(keep, mantissa.size()));
            while (text.size() > 1 && text.back() == '0')
                text.pop_back();
            text += exponent;
            SCOPED_TRACE(text);
            bf_from_string(a, text);
            const std::string shown = bf_to_string_safe(int16_t(digits), a);
            bf_from_string(b, shown);
            // Reading and writing both truncate, and each power of ten that
            // the reading scales by costs a unit: a text without a large
            // exponent reads back to itself.
            if (scale <= 7) {
                EXPECT_EQ(bf_to_string_safe(int16_t(digits), b), shown);
            }
            // The value survives at all of its own digits, within the
            // truncations of the reading (one unit of the running value per
            // digit and per power of ten).
            const std::string all = bf_to_string_safe(bf_decimals, a);
            bf_from_string(b, all);
            EXPECT_LE(units_apart(b, a), (unsigned __int128)(256 * (4 + bf_decimals + scale)));
        }
    }
}

TEST_F(BignumText, DigitCountsStayInsideTheRecord)
{
    bigfloat_layout(30);
    // The bytes after the record: the stack begins there, with a canary.
    const uint32_t end = uint32_t(bf_digits) + uint32_t(bf_decimals) + 4;
    const BigOffset pad = alloc_stack(64);
    const uint32_t canary = uint32_t(pad) + 64 - end;
    std::memset(bignum_bytes(end, canary), 0xA5, canary);
    const BigOffset a = fresh();
    bf_from_int(a, 1);
    bf_divide_by_int_in_place(a, 3);
    const std::string many = bf_to_string_safe(5000, a);
    EXPECT_EQ(std::count(many.begin(), many.end(), '3'), bf_decimals);
    for (uint32_t i = 0; i < canary; ++i)
        ASSERT_EQ(bignum_segment[end + i], 0xA5) << i;
    EXPECT_EQ(bf_text_digit_count(5000), bf_decimals);
    EXPECT_EQ(bf_text_digit_count(-3), 1);
    // n = 0 means `decimals` digits.
    const std::string usual = bf_to_string_safe(0, a);
    EXPECT_EQ(std::count(usual.begin(), usual.end(), '3'), decimals);
    EXPECT_EQ(bf_text_digit_count(0), decimals);
    bf_to_decimal_digits(bf_digits, 5000, a);
    for (uint32_t i = 0; i < canary; ++i)
        ASSERT_EQ(bignum_segment[end + i], 0xA5) << i;
}
