// Pixel coordinates (computed and from the grids) and circle inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "type_state_fixture.h"
#include "formulas/pixel_coordinates.h"

namespace {
// Sets up a small skewed view of 9 by 7 pixels, with corners and steps in double and fixed form,
// and the lookup tables that go with it. A coordinate can then be taken from the steps directly or
// from the tables, and the tests can compare the two.
class Coordinates : public TypeStateTest {
protected:
    void SetUp() override
    {
        TypeStateTest::SetUp();
        xdots = 9;
        ydots = 7;
        view_xmin = -2;
        view_xmax = 2;
        view_ymin = -1.5;
        view_ymax = 1.5;
        // Nine columns have eight gaps, so the step is 4 / 8 = 0.5 and the last column falls
        // exactly on view_xmax.
        pixel_steps[0] = (view_xmax - view_xmin) / (xdots - 1);   // x per column
        pixel_steps[1] = 0.125;                                 // x per row (a skewed view)
        pixel_steps[2] = (view_ymax - view_ymin) / (ydots - 1);   // y per row
        pixel_steps[3] = -0.0625;                               // y per column
        set_shift(24);
        view_corners_fixed[0] = fx(view_xmin);
        view_corners_fixed[3] = fx(view_ymax);
        for (int i = 0; i < 4; ++i)
            pixel_steps_fixed[i] = fx(static_cast<double>(pixel_steps[i]));
        // Tables filled as the calculation set-up fills them.
        xc.resize(xdots);
        yc.resize(xdots);
        yr.resize(ydots);
        xr.resize(ydots);
        xcf.resize(xdots);
        ycf.resize(xdots);
        yrf.resize(ydots);
        xrf.resize(ydots);
        for (int j = 0; j < xdots; ++j) {
            xc[j] = static_cast<double>(view_xmin + j * pixel_steps[0]);
            // Rows and columns are subtracted from ymax, so the negative step of -0.0625 raises y
            // by 0.0625 per column.
            yc[j] = static_cast<double>(-j * pixel_steps[3]);
            // The fixed tables are running sums, while the computed form multiplies the step by
            // the column. Both wrap modulo 2^32, so they agree to the last bit.
            xcf[j] = j == 0 ? view_corners_fixed[0] : wrap_add(xcf[j - 1], pixel_steps_fixed[0]);
            ycf[j] = j == 0 ? 0 : wrap_sub(ycf[j - 1], pixel_steps_fixed[3]);
        }
        for (int j = 0; j < ydots; ++j) {
            yr[j] = static_cast<double>(view_ymax - j * pixel_steps[2]);
            xr[j] = static_cast<double>(j * pixel_steps[1]);
            yrf[j] = j == 0 ? view_corners_fixed[3] : wrap_sub(yrf[j - 1], pixel_steps_fixed[2]);
            xrf[j] = j == 0 ? 0 : wrap_add(xrf[j - 1], pixel_steps_fixed[1]);
        }
        // The grids hold pointers into these vectors, so the vectors must not be resized after
        // this line.
        coordinate_grids = {xc.data(), yr.data(), xr.data(), yc.data(), xcf.data(), yrf.data(), xrf.data(), ycf.data()};
    }

    void TearDown() override
    {
        // The computed functions are selected again before the grid pointers are cleared, so that
        // no later caller reads through the tables of this fixture.
        use_grid = 0;
        select_pixel_coord_fns();
        coordinate_grids = {};
        TypeStateTest::TearDown();
    }

    std::vector<double> xc, yc, yr, xr;
    std::vector<int32_t> xcf, ycf, yrf, xrf;
};
}

// Visits every pixel and compares the computed coordinates with those from the grids, plain and
// inverted. The closed formula at the end guards against both being wrong in the same way.
TEST_F(Coordinates, GridAndComputedAgree)
{
    for (int16_t row = 0; row < ydots; ++row) {
        for (int16_t col = 0; col < xdots; ++col) {
            pixel_col = col;
            pixel_row = row;
            use_grid = 0;
            // A change of use_grid takes effect through this call, which fills in the function
            // pointers, so it follows each switch.
            select_pixel_coord_fns();
            // The values are copied because the float functions return pointers, and the originals
            // are still needed after the switch to the grids.
            const double x = *pixel_coord_fns.real_float(), y = *pixel_coord_fns.imag_float();
            const int32_t xf = pixel_coord_fns.real_fixed(), yf = pixel_coord_fns.imag_fixed();
            DoubleComplex inv_computed;
            invert_mode = 3;
            inversion_radius = 2;
            // The pixels lie on multiples of 1/8 in x, so none of them coincides with this centre
            // and the distance is never zero.
            inversion_center_x = 0.3;
            inversion_center_y = -0.2;
            invert_pixel_coordinate(&inv_computed);
            use_grid = 1;
            select_pixel_coord_fns();
            EXPECT_DOUBLE_EQ(*pixel_coord_fns.real_float(), x);
            EXPECT_DOUBLE_EQ(*pixel_coord_fns.imag_float(), y);
            EXPECT_EQ(pixel_coord_fns.real_fixed(), xf);
            EXPECT_EQ(pixel_coord_fns.imag_fixed(), yf);
            DoubleComplex inv_grid;
            invert_pixel_coordinate(&inv_grid);
            EXPECT_NEAR(inv_grid.x, inv_computed.x, 1e-12 * (1 + std::fabs(inv_computed.x)));
            EXPECT_NEAR(inv_grid.y, inv_computed.y, 1e-12 * (1 + std::fabs(inv_computed.y)));
            // The plane point itself: xmin + row dx2 + col dx, ymax - row dy - col dy2.
            EXPECT_DOUBLE_EQ(x, -2 + row * 0.125 + col * 0.5);
            EXPECT_DOUBLE_EQ(y, 1.5 - row * 0.5 + col * 0.0625);
        }
    }
}

// A point p goes to centre + (p - centre) * radius / d^2, where d is its distance from the centre.
// The radius enters unsquared, so the point at distance 2 stays in place for a radius of 4.
TEST_F(Coordinates, InversionUsesRadiusOverSquaredDistance)
{
    invert_mode = 3;
    inversion_center_x = 0;
    inversion_center_y = 0.5;   // the centre pixel of the skew-free view below
    // The tables still hold the skewed steps, so the points below are right for the computed
    // coordinates.
    pixel_steps[1] = 0;
    pixel_steps[3] = 0;
    inversion_radius = 4;
    pixel_col = 4;   // x = 0
    pixel_row = 2;   // y = 0.5
    DoubleComplex w;
    invert_pixel_coordinate(&w);
    EXPECT_EQ(w.x, 0.0);   // the centre itself, without a division
    EXPECT_EQ(w.y, 0.5);
    pixel_col = 8;   // x = 2, distance 2: factor 4 / 4 = 1
    invert_pixel_coordinate(&w);
    EXPECT_DOUBLE_EQ(w.x, 2.0);
    EXPECT_DOUBLE_EQ(w.y, 0.5);
    pixel_col = 6;   // x = 1, distance 1: factor 4
    invert_pixel_coordinate(&w);
    EXPECT_DOUBLE_EQ(w.x, 4.0);
}

TEST_F(Coordinates, FixedCoordinateWraps)
{
    // One step of 0x100 takes 0x7fffff00 to 0x80000000, which is the most negative 32-bit value.
    view_corners_fixed[0] = 0x7fffff00;
    pixel_steps_fixed[0] = 0x100;
    pixel_steps_fixed[1] = 0;
    pixel_row = 0;
    pixel_col = 1;
    EXPECT_EQ(pixel_real_fixed_computed(), static_cast<int32_t>(0x80000000u));
    // The 32 x 16-bit product keeps its low 32 bits.
    view_corners_fixed[0] = 0;
    pixel_steps_fixed[0] = 0x40000000;
    // 6 * 0x40000000 is 0x180000000, and its low 32 bits are 0x80000000.
    pixel_col = 6;
    EXPECT_EQ(pixel_real_fixed_computed(), static_cast<int32_t>(0x80000000u));
    view_corners_fixed[3] = 0;
    pixel_steps_fixed[2] = 0x40000000;
    pixel_steps_fixed[3] = 0;
    // The row product is subtracted: 0 - 2 * 0x40000000 is -0x80000000, which has the same 32-bit
    // pattern.
    pixel_row = 2;
    EXPECT_EQ(pixel_imag_fixed_computed(), static_cast<int32_t>(0x80000000u));
}
