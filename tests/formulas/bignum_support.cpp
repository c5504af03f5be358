/*
 * Parses the reference tables, measures the distance between two Bigfloats, and keeps the global
 * settings of the bignum code from leaking between tests. SetUp saves those settings and picks a
 * neutral starting state; a test then calls bigfloat_layout before it takes numbers from the work
 * stack with fresh. Distances are worked out on byte copies in ordinary memory, so the compared
 * numbers are not changed. TearDown drops the layout first and then puts the saved settings back.
 */
#include "formulas/bignum_support.h"

namespace bignum_test {

// Empty fields are kept: "a,,b" gives three strings, and an empty input gives one empty string.
std::vector<std::string> split(const std::string& s, char c)
{
    std::vector<std::string> out;
    std::string cur;
    for (char ch : s) {
        if (ch == c) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

// A missing file records a failure but still returns an empty table, so a caller that loops over
// the rows should check their number first.
std::vector<std::vector<std::string>> read_table(const std::string& name)
{
    std::ifstream in(std::string(PELGRAVE_TEST_DATA) + "/bignum/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        std::string f;
        while (fields >> f)
            row.push_back(f);
        rows.push_back(row);
    }
    return rows;
}

unsigned __int128 units_apart(BigOffset a, BigOffset b)
{
    const unsigned __int128 far = ~(unsigned __int128)0;
    const int ea = bf_exponent(a), eb = bf_exponent(b);
    const bool za = bf_is_zero(a), zb = bf_is_zero(b);
    // Zero has exponent 0 whatever its neighbours: measure it at the other's.
    const int low = za ? eb : zb ? ea : (ea < eb ? ea : eb);
    // Four spare bytes leave room for a shift of up to two bytes and for sign extension above it,
    // so the subtraction below cannot overflow.
    const int n = bflength + 4;
    auto scaled = [&](BigOffset x, int e, bool zero) {
        std::vector<uint8_t> v(size_t(n), 0);
        if (zero)
            return v;
        const uint8_t* p = bignum_bytes(x, uint32_t(bflength));
        const int up = e - low;
        const uint8_t fill = (p[bflength - 1] & 0x80) ? 0xFF : 0x00;
        for (int i = 0; i < n; ++i) {
            const int from = i - up;
            // Moving the mantissa up by `up` bytes multiplies it by 256^up. With up = 1, byte 0
            // becomes 0, byte 1 takes p[0], and the bytes past the mantissa repeat its sign.
            v[size_t(i)] = from < 0 ? 0 : from < bflength ? p[from] : fill;
        }
        return v;
    };
    if ((!za && ea - low > 2) || (!zb && eb - low > 2))
        return far;
    std::vector<uint8_t> x = scaled(a, ea, za), y = scaled(b, eb, zb);
    std::vector<uint8_t> d(static_cast<size_t>(n));
    int borrow = 0;
    for (int i = 0; i < n; ++i) {
        const int v = int(x[size_t(i)]) - int(y[size_t(i)]) - borrow;
        d[size_t(i)] = uint8_t(v & 0xFF);
        borrow = v < 0 ? 1 : 0;
    }
    // A set top bit means a < b. Inverting the bytes and adding one negates the two's complement
    // number, which leaves the absolute difference.
    if (d[size_t(n - 1)] & 0x80) {
        int carry = 1;
        for (int i = 0; i < n; ++i) {
            const int v = int(uint8_t(~d[size_t(i)])) + carry;
            d[size_t(i)] = uint8_t(v & 0xFF);
            carry = v >> 8;
        }
    }
    for (int i = 16; i < n; ++i)
        if (d[size_t(i)] != 0)
            return far;
    unsigned __int128 diff = 0;
    for (int i = 15; i >= 0; --i)
        diff = (diff << 8) | d[size_t(i)];
    // In units of b's lowest byte (b's exponent may be above `low`).
    for (int s = (zb ? low : eb) - low; s > 0; --s)
        diff = (diff + 255) / 256;
    return diff;
}

void BignumTest::SetUp()
{
    cpu_ = cpu_type;
    type_ = fractal_type;
    test_ = bailoutest;
    digits_ = bfdigits;
    float_math_ = float_math;
    bailout_ = bailout;
    headless::reset();
    bfdigits = 0;
    bailout = 0;
    bailoutest = 0;
    fractal_type = 4;  // *mandel: bignum
    cpu_type = 386;
}

void BignumTest::TearDown()
{
    reset_bignum_precision();
    cpu_type = cpu_;
    fractal_type = type_;
    bailoutest = test_;
    bfdigits = digits_;
    float_math = float_math_;
    bailout = bailout_;
    headless::reset();
}

// A failed ASSERT here leaves this helper but not the calling test, which goes on to its next
// statement.
void BignumTest::bigfloat_layout(int16_t digits)
{
    fractal_type = 53;  // *manzpower: Bigfloat, intlength 4
    set_bignum_precision(digits);
    ASSERT_EQ(bf_math, 2);
    ASSERT_EQ(intlength, 4);
    load_pi();
}

// The two extra bytes hold the exponent that follows the mantissa.
BigOffset BignumTest::fresh() { return bf_clear(alloc_stack(uint16_t(bf_result_length + 2))); }

std::vector<std::string> BignumTest::boxes() const
{
    std::vector<std::string> out;
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
        out.push_back(e.text);
    return out;
}

}  // namespace bignum_test
