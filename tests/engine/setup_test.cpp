// The calculation set-up: the arithmetic chosen, the corners it stores and
// the coordinate grids.
#include <cstdio>
#include <string>

#include "support/engine_harness.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/iteration_state.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_table.h"

using namespace engine_test;

namespace {
std::string g9(double v)
{
    char t[40];
    std::snprintf(t, sizeof t, "%.9g", v);
    return t;
}
}

TEST_F(EngineTest, DefaultMandelbrotUsesTwentyNineBitsUnlessTheBailoutIsRaised)
{
    struct Case {
        int32_t bailout;
        int16_t shift;
    } cases[] = {{0, 29}, {4, 29}, {10, 24}};
    for (const Case& c : cases) {
        xdots = 640;
        ydots = 480;
        use_type(0);
        bailout = c.bailout;
        calc_status = 0;
        setup_image_math();
        EXPECT_EQ(fixed_shift, c.shift) << "bailout " << c.bailout;
        EXPECT_EQ(fractal_type, 0);
        EXPECT_NE(integer_math, 0);
        EXPECT_EQ(use_grid, 1);
    }
}

TEST_F(EngineTest, FixedPointCornersAreRebuiltFromTheGrids)
{
    struct Case {
        int16_t w, h;
        const char* xmax;
        const char* ymin;
    } cases[] = {{640, 480, "1.49999966", "-1.49999973"}, {200, 150, "1.49999996", "-1.49999988"}};
    for (const Case& c : cases) {
        xdots = c.w;
        ydots = c.h;
        use_type(0);
        calc_status = 0;
        setup_image_math();
        ASSERT_EQ(fixed_shift, 29);
        EXPECT_EQ(g9(view_xmax), c.xmax) << c.w;
        EXPECT_EQ(g9(view_ymin), c.ymin) << c.w;
        EXPECT_EQ(view_xmin, -2.5);
        EXPECT_EQ(view_ymax, 1.5);
        EXPECT_EQ(view_x3rd, view_xmin);
        EXPECT_EQ(view_y3rd, view_ymin);
    }
}

TEST_F(EngineTest, GridDecisionsForLargeImagesStayInsideTheGridArea)
{
    struct Case {
        int16_t w, h;
        int16_t float_in;
        int16_t grid;
        int16_t float_out;
    } cases[] = {
        {3000, 2000, 0, 1, 0},
        {3000, 2000, 1, 0, 1},
        {5000, 4000, 0, 0, 1},
        {4000, 4000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " float " + std::to_string(c.float_in));
        xdots = c.w;
        ydots = c.h;
        use_type(0);
        float_requested = c.float_in;
        calc_status = 0;
        setup_image_math();
        EXPECT_EQ(use_grid, c.grid);
        EXPECT_EQ(float_requested, c.float_out);
        if (use_grid) {
            // Every table, double and fixed, ends inside the area.
            const uint8_t* end = engine_grid_area + GRID_AREA_BYTES;
            EXPECT_LE(reinterpret_cast<const uint8_t*>(coordinate_grids.y_by_col + xdots), end);
            EXPECT_LE(reinterpret_cast<const uint8_t*>(coordinate_grids.y_by_col_fixed + xdots), end);
            // The grid of the image's arithmetic is filled to its last entry.
            pixel_col = int16_t(xdots - 1);
            pixel_row = int16_t(ydots - 1);
            if (integer_math) {
                EXPECT_EQ(pixel_real_fixed_grid(), view_corners_fixed[1]);
                EXPECT_EQ(pixel_imag_fixed_grid(), view_corners_fixed[2]);
            } else {
                EXPECT_NEAR(*pixel_real_float_grid(), view_xmax, 1e-9);
                EXPECT_NEAR(*pixel_imag_float_grid(), view_ymin, 1e-9);
            }
        }
    }
}

TEST_F(EngineTest, ZeroMathToleranceMovesToTheFloatTwin)
{
    xdots = 640;
    ydots = 480;
    use_type(0);
    mathtolerance[0] = 0;
    calc_status = 0;
    setup_image_math();
    EXPECT_EQ(fractal_type, 4);
    EXPECT_EQ(integer_math, 0);
    EXPECT_EQ(float_math, 1);
}

TEST_F(EngineTest, DoubleToFixedRoundsHalfAwayFromZero)
{
    fixed_one = 1 << 16;
    const struct {
        long double x;
        int32_t v;
    } cases[] = {{0.5L / 65536, 1}, {-0.5L / 65536, -1}, {0.49L / 65536, 0}, {1.0L, 65536}, {-2.75L, -180224}};
    for (const auto& c : cases)
        EXPECT_EQ(double_to_fixed(c.x), c.v) << double(c.x);
}

// The set-up makes the corners exact for its steps; the third corner of a
// view without rotation or skew stays exactly on (xmin, ymin), in fixed
// point (whose rebuilt corners are rounded copies, while xmin keeps its own
// digits), in floating point and for a view of no width that is opened a
// hair.  A rotated view's third corner is rebuilt from the grids as before.
TEST_F(EngineTest, AViewWithoutAnglesKeepsItsThirdCornerOnXminYmin)
{
    struct Case {
        const char* name;
        int16_t type;
        double xmin, xmax, ymin, ymax, x3rd, y3rd;
        bool plain;
    };
    // center-mag=-0.7436438/0.1318259/300 as 200 x 150 corners.
    const double w = 1 / 300.0 / 0.75, h = 1 / 300.0;
    const Case cases[] = {
        {"fixed point", 0, -0.7436438 - w, -0.7436438 + w, 0.1318259 - h, 0.1318259 + h, -0.7436438 - w,
         0.1318259 - h, true},
        {"floating point", 4, -0.7436438 - w, -0.7436438 + w, 0.1318259 - h, 0.1318259 + h, -0.7436438 - w,
         0.1318259 - h, true},
        {"fixed point, rotated", 0, -0.75, -0.73, 0.12, 0.14, -0.749, 0.121, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xdots = 200;
        ydots = 150;
        use_type(c.type);
        view_xmin = c.xmin;
        view_xmax = c.xmax;
        view_ymin = c.ymin;
        view_ymax = c.ymax;
        view_x3rd = c.x3rd;
        view_y3rd = c.y3rd;
        calc_status = 0;
        setup_image_math();
        ASSERT_EQ(integer_math != 0, c.type == 0);
        if (c.plain) {
            EXPECT_EQ(view_x3rd, view_xmin);
            EXPECT_EQ(view_y3rd, view_ymin);
        } else {
            // Rounded from the fixed-point grid.
            EXPECT_NE(view_x3rd, view_xmin);
            EXPECT_EQ(view_x3rd, std::stod(g9(view_x3rd)));
        }
    }

    // A view of no width is opened a hair; its third corner follows xmin.
    integer_math = 0;
    view_xmin = view_xmax = view_x3rd = 0.25;
    view_ymin = view_y3rd = -0.5;
    view_ymax = 0.5;
    adjust_corners(1.0);
    EXPECT_LT(view_xmin, view_xmax);
    EXPECT_EQ(view_x3rd, view_xmin);
    EXPECT_EQ(view_y3rd, view_ymin);
}
