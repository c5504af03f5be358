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
void expect_view(const View& v, double tolerance)
{
    EXPECT_NEAR(view_xmin, v.xmin, tolerance);
    EXPECT_NEAR(view_xmax, v.xmax, tolerance);
    EXPECT_NEAR(view_ymin, v.ymin, tolerance);
    EXPECT_NEAR(view_ymax, v.ymax, tolerance);
    EXPECT_NEAR(view_x3rd, v.x3rd, tolerance);
    EXPECT_NEAR(view_y3rd, v.y3rd, tolerance);
}

struct CenterMag {
    double cx, cy;
    long double mag;
    double factor, rotation, skew;
};
CenterMag to_center_mag()
{
    CenterMag c{};
    corners_to_center_mag(&c.cx, &c.cy, &c.mag, &c.factor, &c.rotation, &c.skew);
    return c;
}

class Conversions : public ::testing::Test {
protected:
    void TearDown() override { debugflag = 0; }
};

TEST_F(Conversions, DefaultViewAndBack)
{
    const View v{-2.5, 1.5, -1.5, 1.5, -2.5, -1.5};
    set_view(v);
    CenterMag c = to_center_mag();
    EXPECT_EQ(c.cx, -0.5);
    EXPECT_EQ(c.cy, 0.0);
    EXPECT_DOUBLE_EQ(double(c.mag), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(c.factor, 1.0);
    EXPECT_EQ(c.rotation, 0.0);
    EXPECT_EQ(c.skew, 0.0);
    set_view({});
    center_mag_to_corners(c.cx, c.cy, c.mag, c.factor, c.rotation, c.skew);
    expect_view(v, 1e-15);
}

TEST_F(Conversions, UpsideDownViewTurnsBy180)
{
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
    set_view(mirrored);
    CenterMag c = to_center_mag();
    EXPECT_GT(c.mag, 0);
    EXPECT_LT(c.factor, 0);
    EXPECT_NEAR(c.rotation, 0.0, 1e-12);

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
    EXPECT_DOUBLE_EQ(view_xmax, 1.0 / 0.75);
}

TEST_F(Conversions, CoordinateDigits)
{
    struct Case {
        double a, b, c;
        int16_t flag;
        int16_t digits;
    };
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
    EXPECT_EQ(pixel_step_digits(0), 4);    // 4/2047 per step
    set_view({-2e-9, 2e-9, -1e-9, 1e-9, -2e-9, -1e-9});
    EXPECT_EQ(pixel_step_digits(1), 13);   // 4e-9/639 = 6.3e-12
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
    const Case cases[] = {{"1.2500e-05", "1.25e-05"}, {"2.50", "2.5"},   {"3.0", "3.0"},
                          {"100", "100"},             {"1.5E+10", "1.5e+10"}, {"2.000", "2.0"},
                          {"4.0e+00", "4.0e+00"},     {"-0.12340", "-0.1234"}};
    for (const Case& c : cases) {
        char text[40];
        std::strcpy(text, c.in);
        trim_float_zeros(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    std::string out = "corners=1";
    emit_float_value(out, 1, 0.5, 4);
    emit_float_value(out, 0, 1.0 / 3.0, 15);
    emit_float_value(out, 1, 0.1, 17);   // extended precision from 16 digits on
    EXPECT_EQ(out, "corners=1/0.50.333333333333333/0.10000000000000001");
}

} // namespace
