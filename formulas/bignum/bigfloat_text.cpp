// Bigfloat decimal text: the digit record, its two text forms, and reading
// a decimal number.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "formulas/bignum/bignum.h"

namespace {

// A record for n digits takes n + 4 bytes: sign at 0, digits at 1 to n, guard at n + 1, exponent
// at n + 2. It does not hold n itself, so a record must be read back with the count it was written
// with.
uint8_t* record_bytes(BigOffset record, int16_t count) { return bignum_bytes(record, uint32_t(count + 4)); }

int16_t record_exponent(const uint8_t* p, int16_t n)
{
    int16_t e;
    std::memcpy(&e, p + n + 2, 2);
    return e;
}

void set_record_exponent(uint8_t* p, int16_t n, int16_t e) { std::memcpy(p + n + 2, &e, 2); }

// Digit i (1-based) of a record of n digits and its guard; beyond them 0.
int digit_at(const uint8_t* p, int16_t n, int i) { return i >= 1 && i <= n + 1 ? p[i] : 0; }

// Multiplies or divides the count digits from p[1] on by b, keeping their
// exponent in e.
void scale_digits(uint8_t* p, int count, int b, bool multiply, int16_t& e)
{
    // A first digit of 0 marks the whole record as zero, so clearing p[1] is enough; the digits
    // after it and the exponent are left as they are.
    if (p[1] == 0 || b == 0) {
        p[1] = 0;
        return;
    }
    if (multiply) {
        // Works from the last digit up. 5 0 0 times 256 leaves 0 0 0 with carry 128; the carry
        // then enters digit by digit from the front, giving 1 2 8 with e raised by 3.
        unsigned carry = 0;
        for (int i = count; i >= 1; --i) {
            const unsigned v = p[i] * unsigned(b) + carry;
            p[i] = uint8_t(v % 10);
            carry = v / 10;
        }
        while (carry != 0) {
            // Making room in front pushes the last digit out, so the product is cut off, not
            // rounded.
            std::memmove(p + 2, p + 1, size_t(count - 1));
            p[1] = uint8_t(carry % 10);
            carry /= 10;
            ++e;
        }
        return;
    }
    // Long division in place: out never passes i, so no digit is overwritten before it is read. 1
    // 0 0 divided by 4 drops one leading 0 and gives 2 5 0 with e lowered by 1.
    unsigned value = 0;
    int out = 1;
    for (int i = 1; i <= count; ++i) {
        value = value * 10 + p[i];
        p[out] = uint8_t(value / unsigned(b));
        value %= unsigned(b);
        if (out == 1 && p[1] == 0)
            --e;  // a leading 0 is dropped
        else
            ++out;
    }
    // Dropped leading zeros leave places free at the end; carrying the remainder on fills them
    // with real digits.
    while (out <= count) {
        value *= 10;
        p[out] = uint8_t(value / unsigned(b));
        value %= unsigned(b);
        if (out == 1 && p[1] == 0)
            --e;
        else
            ++out;
    }
}

// The text must already hold a decimal point, or the zeros of a whole number would go too. "1.500"
// becomes "1.5" and "2.000" becomes "2.0".
void strip_zeros(std::string& text)
{
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.push_back('0');
}

// The digits shown: n + 1, fewer for small numbers (each decimal place
// below 1 costs one), never fewer than 8.
int shown_digits(int16_t n, int16_t e)
{
    int m = n + 1;
    // With n = 15, e = -3 shows 13 digits and e = -10 shows 8. A count of 8 or less is not
    // reduced.
    if (e < 0 && m > 8) {
        m += e;
        if (m < 8)
            m = 8;
    }
    return m;
}

}  // namespace

int16_t bf_text_digit_count(int16_t n)
{
    if (n == 0)
        n = decimals;
    if (n < 1)
        n = 1;
    if (n > bf_decimals)
        n = bf_decimals;
    return n;
}

// Here count includes the guard digit, so it is one more than the n of the text routines; hence
// count - 1 locates the exponent.
void digits_multiply(BigOffset record, int16_t count, int16_t b)
{
    uint8_t* p = bignum_bytes(record, uint32_t(count + 3));
    int16_t e = record_exponent(p, int16_t(count - 1));
    scale_digits(p, count, b, true, e);
    set_record_exponent(p, int16_t(count - 1), e);
}

void digits_divide(BigOffset record, int16_t count, int16_t b)
{
    uint8_t* p = bignum_bytes(record, uint32_t(count + 3));
    int16_t e = record_exponent(p, int16_t(count - 1));
    scale_digits(p, count, b, false, e);
    set_record_exponent(p, int16_t(count - 1), e);
}

// Uses up a: its sign is dropped and its mantissa is consumed digit by digit. Callers that still
// need the number must pass a copy.
BigOffset bf_to_decimal_digits(BigOffset record, int16_t n, BigOffset a)
{
    n = bf_text_digit_count(n);
    uint8_t* p = record_bytes(record, n);
    if (bf_is_zero(a)) {
        std::memset(p, 0, size_t(n + 4));
        return record;
    }
    p[0] = 0;
    if (bf_is_negative(a)) {
        bf_negate_in_place(a);
        p[0] = 1;
    }
    int16_t e = -1;
    {
        BignumLengthScope lengths;
        // The mantissa is treated as a plain bignum, so bnlength has to match it; the scope
        // restores the old length.
        bnlength = bflength;
        uint8_t* m = bignum_bytes(a, uint32_t(bflength + 2));
        int stored = 0;
        while (stored < n + 1) {
            // Times 10 moves the next decimal digit into the top byte, which is then cleared to
            // leave the fraction. Leading zeros lower e instead of being stored; a zero mantissa
            // would never end this loop, which is why zero returned earlier.
            bn_multiply_by_int_in_place(a, 10);
            const uint8_t digit = m[bflength - 1];
            m[bflength - 1] = 0;
            if (stored == 0 && digit == 0) {
                --e;
                continue;
            }
            p[1 + stored++] = digit;
        }
    }
    // The loop read the units byte as the first fraction byte, which is one factor of 256 too
    // small. For the value 1 it yields 3.90625 with e = -3, and one scaling by 256 restores 1 with
    // e = 0.
    const int scale = bf_exponent(a) + 1;
    const int count = n + 1;
    for (int i = 0; i < scale; ++i)
        scale_digits(p, count, 256, true, e);
    for (int i = 0; i < -scale; ++i)
        scale_digits(p, count, 256, false, e);
    // Rounds half up on the guard digit. With n = 3, 9 9 9 6 runs the carry off the front and
    // becomes 1 0 0 with e one higher.
    if (p[n + 1] >= 5) {
        int i = n;
        for (; i >= 1; --i) {
            if (p[i] < 9) {
                ++p[i];
                break;
            }
            p[i] = 0;
        }
        if (i == 0) {
            p[1] = 1;
            ++e;
        }
    }
    p[n + 1] = 0;
    set_record_exponent(p, n, e);
    return record;
}

namespace {

// The text of a digit record: exponent form (d.ddd e E) or plain.
std::string record_text(int16_t n, BigOffset record, bool exponent_form)
{
    n = bf_text_digit_count(n);
    const uint8_t* p = record_bytes(record, n);
    if (p[1] == 0)
        return "0.0";
    const int16_t e = record_exponent(p, n);
    const int m = shown_digits(n, e);
    std::string text = p[0] ? "-" : "";
    auto digits = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            text += char('0' + digit_at(p, n, i));
    };
    if (exponent_form) {
        digits(1, 1);
        text += '.';
        digits(2, m);
        strip_zeros(text);
        return text + "e" + std::to_string(e);
    }
    if (e < 0) {
        text += "0.";
        text.append(size_t(-e - 1), '0');
        digits(1, m);
    } else {
        // Positions past the record read as 0, so digits 1 2 3 with e = 5 print as "123000." and
        // strip_zeros completes it to "123000.0".
        digits(1, e + 1);
        text += '.';
        digits(e + 2, m);
    }
    strip_zeros(text);
    return text;
}

}  // namespace

std::string bf_digits_to_e_format(int16_t n, BigOffset record) { return record_text(n, record, true); }

std::string bf_digits_to_f_format(int16_t n, BigOffset record) { return record_text(n, record, false); }

std::string bf_to_string(int16_t n, BigOffset a)
{
    if (bf_to_long_double(a) == 0.0L)
        return "0.0";
    n = bf_text_digit_count(n);
    // The conversion destroys its operand, so it works on a copy in bf_tmp1. The record stays in
    // bf_digits until the next call.
    bf_copy(bf_tmp1, a);
    bf_to_decimal_digits(bf_digits, n, bf_tmp1);
    const int16_t e = record_exponent(record_bytes(bf_digits, n), n);
    // Plain form runs from 0.001 up to six integer digits; 1234567 has e = 6 and prints as
    // "1.234567e6".
    if (e >= -3 && e <= 5)
        return bf_digits_to_f_format(n, bf_digits);
    return bf_digits_to_e_format(n, bf_digits);
}

std::string bf_to_string_safe(int16_t n, BigOffset a)
{
    bf_copy(bf_safe1, a);
    return bf_to_string(n, bf_safe1);
}

// Uses bf_tmp1 for each digit, so r must be another slot.
BigOffset bf_from_string(BigOffset r, const std::string& text)
{
    bf_clear(r);
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    size_t end = text.size();
    long q = 0;
    size_t letter = text.find('e', at);
    if (letter == std::string::npos)
        letter = text.find('E', at);
    if (letter != std::string::npos) {
        errno = 0;
        // An exponent letter with no number after it gives 0, so "5e" reads as 5.
        q = std::strtol(text.c_str() + letter + 1, nullptr, 10);
        end = letter;
    }
    // Past these powers of ten the value leaves the range of a Bigfloat's
    // largest value; the scaling loop would otherwise run for ever.
    constexpr long q_limit = 5000;
    const size_t point = text.find('.', at);
    size_t integer_end = end;
    if (point != std::string::npos && point < end) {
        integer_end = point;
        // Goes from the last digit back to the point: for .25, 5 becomes 0.5, then 2.5, then 0.25.
        for (size_t i = end; i > point + 1; --i) {
            const char c = text[i - 1];
            if (!std::isdigit(static_cast<unsigned char>(c)))
                break;
            bf_from_int(bf_tmp1, c - '0');
            bf_add_to(r, bf_tmp1);
            bf_divide_by_int_in_place(r, 10);
        }
    }
    for (size_t i = integer_end; i > at; --i) {
        const char c = text[i - 1];
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        bf_from_int(bf_tmp1, c - '0');
        bf_add_to(r, bf_tmp1);
        // Keeps r below 10 and counts the divisions in q: 125 becomes 1.25 with q = 2. The limit
        // test also stops ++q from overflowing when strtol returned its largest value.
        if (i - 1 > at && std::isdigit(static_cast<unsigned char>(text[i - 2]))) {
            bf_divide_by_int_in_place(r, 10);
            if (q < q_limit)
                ++q;
        }
    }
    if (q > q_limit) {
        if (!bf_is_zero(r))
            bf_set_max(r);
    } else if (q < -q_limit) {
        bf_clear(r);
    } else {
        for (long i = 0; i < q; ++i)
            bf_multiply_by_int_in_place(r, 10);
        for (long i = 0; i < -q; ++i)
            bf_divide_by_int_in_place(r, 10);
    }
    // Done last, so that a value set to the maximum takes the sign as well.
    if (negative)
        bf_negate_in_place(r);
    return r;
}
