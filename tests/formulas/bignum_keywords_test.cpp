// The view keywords in arbitrary precision: corners and center-mag read
// into the Bigfloat corners (compared with tools/deep_zoom_reference.py),
// the precision raised when the view needs it, the parameters converted,
// the conversions between the two forms, and emit_bf_value.
#include "bignum_support.h"

#include <cmath>

#include "engine/calc_setup.h"
#include "files/corner_conversions.h"
#include "files/keyword_frame.h"
#include "support/deep_zoom_reference.h"

using namespace bignum_test;

namespace {

class BignumKeywords : public BignumTest {
protected:
    void SetUp() override
    {
        BignumTest::SetUp();
        reset_bignum_precision();
        current_type_entry = &fractalspecific[fractal_type];
        debugflag = 0;
        xdots = 640;
        ydots = 480;
    }
    int16_t keyword(const std::string& text)
    {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        return process_keyword(buffer.data(), 0);
    }
};

// a - b as an extended real.
long double difference(BigOffset a, BigOffset b)
{
    const uint16_t mark = mark_bignum_stack();
    const BigOffset d = alloc_stack(uint16_t(bf_result_length + 2));
    bf_sub_safe(d, a, b);
    const long double v = bf_to_long_double(d);
    release_bignum_stack(mark);
    return v;
}

TEST_F(BignumKeywords, CornersAreReadIntoTheBigfloatsAndRaisedWhenTheViewNeedsIt)
{
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        reset_bignum_precision();
        const std::vector<std::string> row = test_support::deep_zoom_row("keyword_corners", which);
        ASSERT_EQ(row.size(), 8u);
        ASSERT_EQ(keyword("corners=" + row[3]) & 1, 1);
        EXPECT_EQ(bf_math, 1);
        EXPECT_EQ(decimals, std::stoi(row[1]));
        ASSERT_EQ(bflength, std::stoi(row[2]));
        // xmin and x3rd from field 1, ymin and y3rd from field 3.
        const int field_of[6] = {0, 1, 2, 3, 0, 2};
        const BigOffset expected = fresh();
        for (int i = 0; i < 6; ++i) {
            const std::string& e = row[4 + size_t(field_of[i])];
            const size_t colon = e.find(':');
            const std::vector<uint8_t> bytes = from_hex(e.substr(0, colon));
            std::memcpy(bignum_bytes(expected, uint32_t(bytes.size())), bytes.data(), bytes.size());
            EXPECT_LE(units_apart(view_corners_big[i], expected), parse_units(e.substr(colon + 1))) << i;
        }
        // No message: nothing is taken in double any more.
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(view_xmin, std::strtod(split(row[3], '/')[0].c_str(), nullptr));
    }
}

// A shallow view given after a deep one: the Bigfloat corners follow the
// doubles, and the set-up then leaves arbitrary precision.
TEST_F(BignumKeywords, ShallowCornersAfterADeepViewReplaceTheBigfloats)
{
    ASSERT_EQ(keyword("corners=-0.7436438870371587047521/-0.7436438870371587047520"
                      "/0.1318259042053119704931/0.1318259042053119704932") & 1, 1);
    ASSERT_EQ(bf_math, 1);
    for (const char* shallow : {"corners=-2/1/-1.5/1.5", "center-mag=-0.5/0/0.6666666666666666"}) {
        SCOPED_TRACE(shallow);
        ASSERT_EQ(keyword(shallow) & 1, 1);
        const double corners[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bf_to_long_double(view_corners_big[i]), corners[i]) << i;
        EXPECT_LT(pixel_step_digits_bf(1), 17);
    }
}

// Long corner texts are read in reals when a real holds every digit they
// give: the real's exact value rounded to as many digits, either way at a
// tie (the real 8.0018768310546875 truncated from a Bigfloat to 16 digits is
// ...687, printed by the C library ...688).  A digit past the real's is
// read in arbitrary precision.
TEST_F(BignumKeywords, LongCornerTextsAreReadInRealsWhenARealHoldsTheirDigits)
{
    const struct {
        const char* xmax;
        int16_t bf;
    } cases[] = {
        {"8.001876831054687", 0},        {"8.001876831054688", 0},      {"8.0018768310546875", 0},
        {"8.0018768310546876", 1},       {"8.001876831054685", 1},      {"0.1000000000000000055511", 0},
        {"0.1000000000000000055512", 1}, {"99999999999999.98", 0},      {"99999999999999.99", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xmax);
        reset_bignum_precision();
        bf_math = 0;
        ASSERT_EQ(keyword(std::string("corners=-2/") + c.xmax + "/-1.5/1.5") & 1, 1);
        EXPECT_EQ(bf_math, c.bf);
        EXPECT_EQ(view_xmax, std::strtod(c.xmax, nullptr));
    }
}

TEST_F(BignumKeywords, CenterMagRoundTripsAndRefusesAMagnificationBeyondTheRange)
{
    ASSERT_EQ(keyword("center-mag=-0.7436438870371587047521915061/0.1318259042053119704931320563/1e35") & 1, 1);
    EXPECT_EQ(bf_math, 1);
    EXPECT_GE(decimals, 39);
    const BigOffset cx = fresh(), cy = fresh(), want = fresh();
    long double mag;
    double xmag, rotation, skew;
    corners_to_center_mag_bf(cx, cy, &mag, &xmag, &rotation, &skew);
    EXPECT_NEAR(double(mag / 1e35L), 1.0, 1e-15);
    EXPECT_NEAR(xmag, 1.0, 1e-15);
    EXPECT_EQ(rotation, 0.0);
    EXPECT_EQ(skew, 0.0);
    bf_from_string(want, "-0.7436438870371587047521915061");
    EXPECT_LE(units_apart(cx, want), 256u * 40);
    bf_from_string(want, "0.1318259042053119704931320563");
    EXPECT_LE(units_apart(cy, want), 256u * 40);
    // The double corners come from the Bigfloats.
    EXPECT_EQ(view_xmin, double(bf_to_long_double(view_corners_big[0])));
    EXPECT_NEAR(double(difference(view_corners_big[3], view_corners_big[2]) * 1e35L), 2.0, 1e-12);
    EXPECT_EQ(center_mag_digits(), 39);

    // A magnification beyond the extended range is refused.
    headless::reset();
    EXPECT_EQ(keyword("center-mag=0/0/1e5000"), -1);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(BignumKeywords, ParamsAreConvertedWhileArbitraryPrecisionIsOn)
{
    ASSERT_EQ(keyword("corners=-0.7436438870371587047521/-0.7436438870371587047520"
                      "/0.1318259042053119704931/0.1318259042053119704932") & 1, 1);
    ASSERT_EQ(bf_math, 1);
    ASSERT_EQ(keyword("params=1/-2/3.5/4/5/6/7/8/9/0.25") & 1, 1);
    const double want[10] = {1, -2, 3.5, 4, 5, 6, 7, 8, 9, 0.25};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(bf_to_long_double(param_values_big[k]), want[k]) << k;
}

TEST_F(BignumKeywords, CornerConversionsOfTheBigfloatView)
{
    set_bignum_precision(40);
    const BigOffset cx = fresh(), cy = fresh();
    struct Case {
        double factor, rotation, skew;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{1.25, 0, 0}, Case{1, 30, 0}, Case{1, 20, 10}}) {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.rotation << " " << c.skew);
        bf_from_string(cx, "-1.2500000000000000000000000000000001");
        bf_from_string(cy, "0.0000000000000000000000000000000002");
        center_mag_to_corners_bf(cx, cy, 1e30L, c.factor, c.rotation, c.skew);
        const BigOffset cx2 = fresh(), cy2 = fresh();
        long double mag;
        double xmag, rotation, skew;
        corners_to_center_mag_bf(cx2, cy2, &mag, &xmag, &rotation, &skew);
        // The centre to 45 digits of the view's size.
        EXPECT_LT(std::fabs(difference(cx2, cx)), 1e-75L);
        EXPECT_LT(std::fabs(difference(cy2, cy)), 1e-75L);
        EXPECT_NEAR(double(mag / 1e30L), 1.0, 1e-12);
        EXPECT_NEAR(xmag, c.factor, 1e-12);
        EXPECT_NEAR(rotation, c.rotation, 1e-9);
        EXPECT_NEAR(skew, c.skew, 1e-9);
    }
    // A third corner a unit of the last place off (xmin, ymin) is no angle;
    // one off by 1e-12 of the view's height is a skew.
    bf_from_string(cx, "-1.25");
    bf_from_string(cy, "0.5");
    center_mag_to_corners_bf(cx, cy, 1e30L, 1, 0, 0);
    uint16_t* corners = view_corners_big;
    const long double unit = std::ldexp(1.25L, 17 - 8 * bflength);
    for (const long double off : {unit, 1e-12L / 1e30L}) {
        SCOPED_TRACE(double(off / unit));
        bf_add_long_double(corners[4], corners[0], off);
        ASSERT_NE(difference(corners[4], corners[0]), 0.0L);
        const BigOffset cx2 = fresh(), cy2 = fresh();
        long double mag;
        double xmag, rotation, skew;
        corners_to_center_mag_bf(cx2, cy2, &mag, &xmag, &rotation, &skew);
        if (off == unit) {
            EXPECT_EQ(rotation, 0.0);
            EXPECT_FALSE(std::signbit(rotation));
            EXPECT_EQ(skew, 0.0);
        } else {
            EXPECT_NE(skew, 0.0);
        }
    }
    // 30 decimal places of the pixel step at 639 columns, and the view's
    // magnification digits (30 + 4).
    bf_from_string(cx, "0");
    bf_from_string(cy, "0");
    center_mag_to_corners_bf(cx, cy, 1e30L, 1, 0, 0);
    EXPECT_EQ(center_mag_digits(), 34);
    EXPECT_EQ(pixel_step_digits_bf(1), 34);
    // emit_bf_value prints with the digits asked and trims the zeros.
    std::string out;
    bf_from_string(cx, "0.5");
    emit_bf_value(out, 1, cx, 20);
    EXPECT_EQ(out, "/0.5");
    out.clear();
    bf_from_string(cx, "-1.25e-40");
    emit_bf_value(out, 0, cx, 10);
    EXPECT_EQ(out, "-1.25e-40");
}

// A view of no width is opened a hair; the third corner of a view without
// rotation or skew follows xmin.
TEST_F(BignumKeywords, AViewOfNoWidthOpensWithItsThirdCornerOnXmin)
{
    set_bignum_precision(40);
    integer_math = 0;
    uint16_t* c = view_corners_big;
    for (int i : {0, 1, 4})
        long_double_to_bf(c[i], 0.25L);
    long_double_to_bf(c[2], -0.5L);
    long_double_to_bf(c[5], -0.5L);
    long_double_to_bf(c[3], 0.5L);
    adjust_corners_bignum(1.0);
    EXPECT_LT(bf_compare(c[0], c[1]), 0);
    EXPECT_EQ(bf_compare(c[4], c[0]), 0);
    EXPECT_EQ(bf_compare(c[5], c[2]), 0);
}

}  // namespace
