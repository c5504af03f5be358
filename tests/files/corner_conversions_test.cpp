// Corners and centre-magnification both ways; digits of written numbers.
#include "files/corner_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/view_corners.h"

namespace {

using test_support::set_view;
using test_support::View;
// Compares the six global corner values with v, each within an absolute tolerance; a tolerance of
// 0.0 demands equal values.
void expect_view(const View& v, double tolerance)
{
    EXPECT_NEAR(view_xmin, v.xmin, tolerance);
    EXPECT_NEAR(view_xmax, v.xmax, tolerance);
    EXPECT_NEAR(view_ymin, v.ymin, tolerance);
    EXPECT_NEAR(view_ymax, v.ymax, tolerance);
    EXPECT_NEAR(view_x3rd, v.x3rd, tolerance);
    EXPECT_NEAR(view_y3rd, v.y3rd, tolerance);
}

// Holds one result of corners_to_center_mag. mag is a long double, so the checks cast it to double
// before comparing.
struct CenterMag {
    double cx, cy;
    long double mag;
    double factor, rotation, skew;
};
// The corners are not passed in: the conversion reads the global view, so a test must call
// set_view or center_mag_to_corners first.
CenterMag to_center_mag()
{
    CenterMag c{};
    corners_to_center_mag(&c.cx, &c.cy, &c.mag, &c.factor, &c.rotation, &c.skew);
    return c;
}

class Conversions : public ::testing::Test {
protected:
    // debugflag is global and changes the conversions, so a value such as 4010 must not reach the
    // next test.
    void TearDown() override { debugflag = 0; }
};

TEST_F(Conversions, DefaultViewAndBack)
{
    // The third corner equals (xmin, ymin), which means no rotation or skew. The height of 3 gives
    // magnification 2/3, and the factor is 3 / (0.75 * 4) = 1.
    const View v{-2.5, 1.5, -1.5, 1.5, -2.5, -1.5};
    set_view(v);
    CenterMag c = to_center_mag();
    EXPECT_EQ(c.cx, -0.5);
    EXPECT_EQ(c.cy, 0.0);
    EXPECT_DOUBLE_EQ(double(c.mag), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(c.factor, 1.0);
    EXPECT_EQ(c.rotation, 0.0);
    EXPECT_EQ(c.skew, 0.0);
    // Zeroes the corners, so that the comparison below cannot pass on values left from the first
    // set_view.
    set_view({});
    center_mag_to_corners(c.cx, c.cy, c.mag, c.factor, c.rotation, c.skew);
    expect_view(v, 1e-15);
}

TEST_F(Conversions, UpsideDownViewTurnsBy180)
{
    // ymin lies above ymax, a height of -3. The magnification must still come out positive, 2/3,
    // with the turn carried by the rotation.
    set_view({-2.5, 1.5, 1.5, -1.5, -2.5, 1.5});
    CenterMag c = to_center_mag();
    EXPECT_GT(c.mag, 0);
    EXPECT_DOUBLE_EQ(double(c.mag), 2.0 / 3.0);
    EXPECT_EQ(c.rotation, 180.0);
}

TEST_F(Conversions, ThirtyDegreeViewRoundTrips)
{
    center_mag_to_corners(-0.25, 0.5, 0.8L, 1.0, 30.0, 0.0);
    const View rotated{view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    // A rotated view has its third corner away from xmin; without this check the round trip could
    // pass on an upright view.
    EXPECT_NE(view_xmin, view_x3rd);
    CenterMag c = to_center_mag();
    EXPECT_NEAR(c.rotation, 30.0, 1e-12);
    EXPECT_NEAR(c.skew, 0.0, 1e-12);
    EXPECT_NEAR(double(c.mag), 0.8, 1e-12);
    EXPECT_NEAR(c.factor, 1.0, 1e-12);
    EXPECT_NEAR(c.cx, -0.25, 1e-12);
    set_view({});
    center_mag_to_corners(c.cx, c.cy, c.mag, c.factor, c.rotation, c.skew);
    expect_view(rotated, 1e-12);
}

TEST_F(Conversions, MirroredViewSignsAndDebugflag4010)
{
    // The x axis runs right to left, with a little skew.
    const View mirrored{1.0, -1.0, -1.0, 1.0, 1.1, -1.0};
    // xmax - xmin is -2 and the third corner is 0.1 off xmin. By default the mirroring shows as a
    // negative factor with rotation 0.
    set_view(mirrored);
    CenterMag c = to_center_mag();
    EXPECT_GT(c.mag, 0);
    EXPECT_LT(c.factor, 0);
    EXPECT_NEAR(c.rotation, 0.0, 1e-12);

    // With this flag the same corners give a positive factor, and the mirroring moves into a
    // rotation of -180.
    debugflag = 4010;
    c = to_center_mag();
    EXPECT_GT(c.mag, 0);
    EXPECT_GT(c.factor, 0);
    EXPECT_NEAR(c.rotation, -180.0, 1e-12);
}

TEST_F(Conversions, FactorZeroCountsAsOne)
{
    center_mag_to_corners(0, 0, 1.0L, 0.0, 0, 0);
    const View with_zero{view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    center_mag_to_corners(0, 0, 1.0L, 1.0, 0, 0);
    expect_view(with_zero, 0.0);
    // Magnification 1 means a half height of 1, so at factor 1 the half width is 1 / 0.75.
    EXPECT_DOUBLE_EQ(view_xmax, 1.0 / 0.75);
}

// A third corner a unit or two of the last place off (xmin, ymin) is the
// rounding of a view without rotation or skew: no angle, and the plain
// view's magnification and factor; one further off is an angle.
TEST_F(Conversions, AThirdCornerOffByRoundingIsNoAngle)
{
    // The height is 0.0075 and the width 0.01, so the factor is about 1 and the magnification
    // about 266.7.
    const double xmin = -0.75, xmax = -0.74, ymin = 0.1, ymax = 0.1075;
    struct Case {
        const char* name;
        double x3rd, y3rd;
        bool plain;
    };
    // One unit of the last place at 0.75 is about 1.1e-16. The last case is 7.5e-15 off, some 68
    // units, and so must count as a real skew.
    const Case cases[] = {
        {"on it", xmin, ymin, true},
        {"one unit of x", std::nextafter(xmin, 0.0), ymin, true},
        {"one unit of y", xmin, std::nextafter(ymin, 1.0), true},
        {"two units of both", std::nextafter(std::nextafter(xmin, -1.0), -1.0), std::nextafter(std::nextafter(ymin, 0.0), 0.0), true},
        {"a skew of 1e-12 of the height", xmin + 0.0075e-12, ymin, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_view({xmin, xmax, ymin, ymax, c.x3rd, c.y3rd});
        const CenterMag m = to_center_mag();
        if (c.plain) {
            EXPECT_EQ(m.rotation, 0.0);
            // EXPECT_EQ takes -0.0 for 0.0, so the sign needs its own check.
            EXPECT_FALSE(std::signbit(m.rotation));
            EXPECT_EQ(m.skew, 0.0);
            // Compared without tolerance: the stray third corner must not change even the last bit
            // of the plain view's results.
            EXPECT_EQ(double(m.mag), 2.0 / (ymax - ymin));
            EXPECT_EQ(m.factor, (ymax - ymin) / (0.75 * (xmax - xmin)));
        } else {
            EXPECT_NE(m.skew, 0.0);
        }
    }
}

// A centre is shown to the place of the corners' last digit.
TEST_F(Conversions, CentreTextStopsAtTheCornersLastPlace)
{
    struct Case {
        double value, a, b, c;
        int16_t digits;
        const char* text;
    };
    // The digits count from the corners' leading digit: 0.46308711 at 8 digits ends at 1e-8, so
    // the centre becomes -0.01006705. At 7 digits 2.298923 ends at 1e-6, where 2.5e-08 rounds to 0
    // and 6e-07 to 1e-06.
    const Case cases[] = {
        {-0.5, -2.5, 1.5, -2.5, 7, "-0.5"},
        {-0.7436437692222222, -0.7480882444444444, -0.739199294, -0.7480882444444444, 10, "-0.7436437692"},
        {-0.0100670459328859, -0.46308711, 0.44295302, -0.46308711, 8, "-0.01006705"},
        // Below the last place: 0, never -0, or one unit of that place.
        {2.47593e-08, -2.298923, 2.298923, -2.298923, 7, "0"},
        {-2.47593e-08, -2.298923, 2.298923, -2.298923, 7, "0"},
        {-0.0, -1, 1, -1, 7, "0"},
        {6e-07, -2.3, 2.3, -2.3, 7, "1e-06"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centre_coordinate_text(c.value, c.a, c.b, c.c, c.digits), c.text) << c.value;
}

TEST_F(Conversions, CoordinateDigits)
{
    struct Case {
        double a, b, c;
        int16_t flag;
        int16_t digits;
    };
    // Closer values need more digits: a gap of 4 gives 7 and one of 0.05 gives 9, while 1e-10 and
    // 1e-30 both give 17. Three equal values have no usable gap and give 7.
    const Case cases[] = {
        {-2.5, 1.5, -2.5, 0, 7},          // the zero difference counts as 1e20
        {0.1, 0.1 + 1e-10, 5, 0, 17},
        {0.0, 1e-30, 5, 0, 17},
        {0.0, 0.05, 5, 0, 9},
        {0.0, 0.05, 5, 705, 7},          // debugflag 700..719 starts lower
        {0.0, 0.5, 5, 719, 19},
        {3.0, 3.0, 3.0, 0, 7},
    };
    for (const Case& c : cases) {
        debugflag = c.flag;
        EXPECT_EQ(coordinate_digits(c.a, c.b, c.c), c.digits) << c.a << " " << c.b << " flag " << c.flag;
    }
}

TEST_F(Conversions, PixelStepDigits)
{
    xdots = 640;
    ydots = 480;
    set_view({-2.5, 1.5, -1.5, 1.5, -2.5, -1.5});
    // The step is about 0.00195, first nonzero in the third decimal place, and the result is one
    // more than that place. The 6.3e-12 step below follows the same pattern, 12 and then 13.
    EXPECT_EQ(pixel_step_digits(0), 4);    // 4/2047 per step
    set_view({-2e-9, 2e-9, -1e-9, 1e-9, -2e-9, -1e-9});
    EXPECT_EQ(pixel_step_digits(1), 13);   // 4e-9/639 = 6.3e-12
    // A view without extent has no step to measure, which is reported as -1.
    set_view({1, 1, 1, 1, 1, 1});
    EXPECT_EQ(pixel_step_digits(0), -1);
    set_view({0, 4000, 0, 3000, 0, 0});
    EXPECT_EQ(pixel_step_digits(2), 3);    // at least 3
}

TEST_F(Conversions, TrimAndEmit)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Zeros go from the end of the mantissa, before any exponent, but one stays after the point:
    // "2.000" becomes "2.0". Text without a point keeps its zeros, and "E" becomes "e".
    const Case cases[] = {{"1.2500e-05", "1.25e-05"}, {"2.50", "2.5"},   {"3.0", "3.0"},
                          {"100", "100"},             {"1.5E+10", "1.5e+10"}, {"2.000", "2.0"},
                          {"4.0e+00", "4.0e+00"},     {"-0.12340", "-0.1234"}};
    for (const Case& c : cases) {
        // The trimming works in place, so each literal is copied into a writable buffer.
        char text[40];
        std::strcpy(text, c.in);
        trim_float_zeros(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    std::string out = "corners=1";
    // Each call appends to out, and a first argument of 1 puts a slash before the value. The
    // second call passes 0, so its digits follow 0.5 directly.
    emit_float_value(out, 1, 0.5, 4);
    emit_float_value(out, 0, 1.0 / 3.0, 15);
    emit_float_value(out, 1, 0.1, 17);   // extended precision from 16 digits on
    EXPECT_EQ(out, "corners=1/0.50.333333333333333/0.10000000000000001");
}

} // namespace
