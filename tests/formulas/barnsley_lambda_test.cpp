/*
 * Checks steps of several escape-time formulas against values worked out by hand, with
 * std::complex, or by a second form of the same formula, mostly in both double and 16.16 fixed
 * point. A test fills the shared globals that hold parameters and limits, loads a start point, and
 * calls a step with three null pointers. The step leaves its result in z_new or z_old and returns
 * nonzero when the orbit stops, so each new case has to load its start point again. Fixed results
 * are divided by 65536 before they are compared.
 */
#include <cmath>
#include <complex>

#include "engine/calc_setup.h"
#include "engine/symmetry.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "formulas/later_routines.h"
#include "formulas/type_routines.h"
#include "function_steps_fixture.h"

namespace {

using namespace step_test;

class ClassicSteps : public StepTest {};

TEST_F(ClassicSteps, BarnsleyBranchesAtXZero)
{
    param1_float = {0.6, 1.1};
    param1_fixed = fxc(0.6, 1.1);
    struct Case {
        OrbitStepFn step;
        bool fixed;
        double expect_x, expect_y;   // at z = (0, 0.5)
    } cases[] = {
        // barnsley1 at x = 0: (z - 1) c = (-0.55 - 0.6, 0.3 - 1.1)
        {barnsley1_step_float, false, -0.55 - 0.6, 0.3 - 1.1},
        {barnsley1_step_fixed, true, -0.55 - 0.6, 0.3 - 1.1},
        // barnsley3 at x = 0 takes the branch with c (c.x x = 0): (-0.25 - 1, 0)
        {barnsley3_step_float, false, -1.25, 0.0},
        {barnsley3_step_fixed, true, -1.25, 0.0},
    };
    // Both start points are loaded for every row, so one table serves both arithmetics and the
    // fixed flag only selects which result is read. The tolerance of 1e-4 is about 6.5 fixed units
    // of 1/65536, which leaves room for rounding of the parameters and products.
    for (const auto& c : cases) {
        start_float(0, 0.5);
        start_fixed(0, 0.5);
        EXPECT_EQ(c.step(nullptr, nullptr, nullptr), 0);
        double x = c.fixed ? z_new_fixed.x / 65536.0 : z_new_float.x;
        double y = c.fixed ? z_new_fixed.y / 65536.0 : z_new_float.y;
        EXPECT_NEAR(x, c.expect_x, 1e-4);
        EXPECT_NEAR(y, c.expect_y, 1e-4);
    }
    // barnsley2 tests the imaginary part of z c: for z = (-0.5, 0.5), c above,
    // x c.y + y c.x = -0.25 < 0 gives (z + 1) c.
    start_float(-0.5, 0.5);
    // z c = (-0.3 - 0.55, -0.55 + 0.3) = (-0.85, -0.25), and adding c gives (-0.25, 0.85). The
    // expected values below are written as z c plus c for that reason.
    barnsley2_step_float(nullptr, nullptr, nullptr);
    EXPECT_NEAR(z_new_float.x, (-0.5 * 0.6 - 0.5 * 1.1) + 0.6, 1e-12);
    EXPECT_NEAR(z_new_float.y, (0.5 * 0.6 - 0.5 * 1.1) + 1.1, 1e-12);
}

TEST_F(ClassicSteps, SierpinskiSubtractsOnlyAboveOneHalf)
{
    // 1 and 1/2 in 16.16: the amount subtracted and the threshold, which have to be in place
    // before the fixed step runs.
    orbit_aux_fixed = {65536, 32768};
    struct Case {
        double x, y, ex, ey;
    } cases[] = {
        {0.3, 0.5, 0.6, 1.0},    // y exactly 1/2: nothing subtracted
        {0.3, 0.6, 0.6, 0.2},    // y above: y' - 1
        {0.7, 0.2, 0.4, 0.4},    // x above: x' - 1
        {0.7, 0.7, 1.4, 0.4},    // y is tested first
    };
    // At most one coordinate is reduced per step: (0.7, 0.7) doubles to (1.4, 1.4), y passes the
    // test first and becomes 0.4, and x stays at 1.4. One half is exact in both formats, so the
    // first row really does sit on the strict threshold.
    for (const auto& c : cases) {
        start_float(c.x, c.y);
        sierpinski_step_float(nullptr, nullptr, nullptr);
        EXPECT_NEAR(z_new_float.x, c.ex, 1e-15) << c.x << "," << c.y;
        EXPECT_NEAR(z_new_float.y, c.ey, 1e-15) << c.x << "," << c.y;
        start_fixed(c.x, c.y);
        sierpinski_step_fixed(nullptr, nullptr, nullptr);
        EXPECT_NEAR(z_new_fixed.x / 65536.0, c.ex, 1e-4);
        EXPECT_NEAR(z_new_fixed.y / 65536.0, c.ey, 1e-4);
    }
}

TEST_F(ClassicSteps, LambdaLeavesZTimesOneMinusZInTheSquares)
{
    param1_float = {0.85, 0.6};
    param1_fixed = fxc(0.85, 0.6);
    // The squares 0.0625 and 0.25 are exact in double and in 16.16, so only the parameter and the
    // last product can round.
    start_float(0.25, -0.5);
    lambda_step_float(nullptr, nullptr, nullptr);
    // u = z (1 - z) = (0.25 - 0.0625 + 0.25, -0.5 + 0.25) = (0.4375, -0.25)
    double ux = 0.4375, uy = -0.25;
    // The product works out to (0.371875 + 0.15, -0.2125 + 0.2625) = (0.521875, 0.05).
    EXPECT_NEAR(z_new_float.x, 0.85 * ux - 0.6 * uy, 1e-15);
    EXPECT_NEAR(z_new_float.y, 0.85 * uy + 0.6 * ux, 1e-15);
    start_fixed(0.25, -0.5);
    lambda_step_fixed(nullptr, nullptr, nullptr);
    EXPECT_NEAR(z_new_fixed.x / 65536.0, 0.85 * ux - 0.6 * uy, 1e-4);
    EXPECT_NEAR(z_new_fixed.y / 65536.0, 0.85 * uy + 0.6 * ux, 1e-4);
}

TEST_F(ClassicSteps, UnityStopsAboveTwoAndNearOne)
{
    // t is x^2 + y^2. These set the half-width of the band around t = 1 that stops the orbit, and
    // the constants 1 and 2 for the fixed step; the fixed values must describe the same limits as
    // the double ones, since one table checks both.
    delta_min = 0.001;
    delta_min_fixed = fx(0.001);
    unity_one_fixed = 65536;
    unity_two_fixed = 2 * 65536;
    struct Case {
        double x, y;
        int16_t result;
    } cases[] = {
        {1.0, 1.0, 0},            // t = 2 goes on
        {1.0, 0.0, 1},            // t = 1 stops at once
        {1.2, 1.0, 1},            // t > 2
        {0.5, 0.5, 0},
    };
    for (const auto& c : cases) {
        start_float(c.x, c.y);
        EXPECT_EQ(unity_step_float(nullptr, nullptr, nullptr), c.result) << c.x << "," << c.y;
        start_fixed(c.x, c.y);
        EXPECT_EQ(unity_step_fixed(nullptr, nullptr, nullptr), c.result) << c.x << "," << c.y;
    }
    // t = 0.5: y' = 1.5 x, x' = 1.5 y' (the new y), kept in z_old and z_new.
    start_float(0.5, 0.5);
    // The factor is 2 - t = 1.5, so y' = 1.5 * 0.5 = 0.75 and x' = 1.5 * 0.75 = 1.125. Using the
    // old y for x' would give 0.75, so the order of the two assignments is part of the formula.
    unity_step_float(nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(z_old_float.y, 0.75);
    EXPECT_DOUBLE_EQ(z_old_float.x, 1.125);
    EXPECT_EQ(z_new_float.x, z_old_float.x);
    // at t = 2 the factor is 0
    start_float(1.0, 1.0);
    unity_step_float(nullptr, nullptr, nullptr);
    EXPECT_EQ(z_old_float.x, 0.0);
}

TEST_F(ClassicSteps, MagnetZeroDenominatorEscapesWithoutANewValue)
{
    param1_float = {1.5, 0.5};
    // magnet1's denominator 2z + c - 2 is 0 at z = 1 - c/2.
    start_float(1 - 0.75, -0.25);
    // With c = (1.5, 0.5) the start point is (0.25, -0.25), and 2z + c - 2 is exactly (0, 0)
    // because every term is a binary fraction. The marker values show that the step returns before
    // it writes z_new.
    z_new_float = {123, 456};
    EXPECT_EQ(magnet1_step_float(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z_new_float.x, 123);
    EXPECT_EQ(z_new_float.y, 456);
    // elsewhere: ((z^2 + c - 1) / (2z + c - 2))^2
    start_float(0.3, 0.1);
    magnet1_step_float(nullptr, nullptr, nullptr);
    std::complex<double> z(0.3, 0.1), c(1.5, 0.5);
    std::complex<double> q = (z * z + c - 1.0) / (2.0 * z + c - 2.0);
    EXPECT_NEAR(z_new_float.x, (q * q).real(), 1e-14);
    EXPECT_NEAR(z_new_float.y, (q * q).imag(), 1e-14);
}

TEST_F(ClassicSteps, Magnet2ConstantsAndStep)
{
    param1_float = {0.4, -0.3};
    // The three constants are derived from param1_float, so the parameter has to be set first. For
    // c = (0.4, -0.3) they are A = (-1.8, -0.9), B = (-4.8, -0.9) and G = (0.87, 0.66).
    magnet2_constants_setup();
    std::complex<double> c(0.4, -0.3);
    std::complex<double> A = 3.0 * (c - 1.0), B = 3.0 * (c - 2.0), G = (c - 1.0) * (c - 2.0);
    EXPECT_NEAR(magnet2_a.x, A.real(), 1e-15);
    EXPECT_NEAR(magnet2_b.y, B.imag(), 1e-15);
    EXPECT_NEAR(magnet2_c.x, G.real(), 1e-15);
    EXPECT_NEAR(magnet2_c.y, G.imag(), 1e-15);
    start_float(0.2, 0.7);
    magnet2_step_float(nullptr, nullptr, nullptr);
    std::complex<double> z(0.2, 0.7);
    std::complex<double> q = (z * z * z + A * z + G) / (3.0 * z * z + B * z + G + 1.0);
    EXPECT_NEAR(z_new_float.x, (q * q).real(), 1e-13);
    EXPECT_NEAR(z_new_float.y, (q * q).imag(), 1e-13);
}

using CD = std::complex<double>;
// Replaces the top operand with its sine in place, without moving operand_top. A function in
// chosen_fn_float takes no arguments and passes its value this way.
void sin_op() { CD v = std::sin(CD(operand_top->d.x, operand_top->d.y)); operand_top->d = {v.real(), v.imag()}; }
void tan_op() { CD v = std::tan(CD(operand_top->d.x, operand_top->d.y)); operand_top->d = {v.real(), v.imag()}; }

TEST_F(ClassicSteps, GeneralPopcornWithSinAndTanFollowsTheSpecialForm)
{
    chosen_fn_float[0] = sin_op;
    chosen_fn_float[1] = tan_op;
    chosen_fn_float[2] = sin_op;
    chosen_fn_float[3] = tan_op;
    param1_float = {0.05, 0};
    param2_float = {3, 0};
    // The limit and its root must agree: 1e3 squared is 1e6. They are large enough that neither
    // orbit stops within the 20 steps.
    escape_limit = 1e6;
    escape_root = 1e3;
    DoubleComplex general = {0.4, -0.7}, special = general;
    // Both steps work on the one z_old_float, so each orbit is kept in its own variable, loaded
    // before its step and saved after it.
    for (int i = 0; i < 20; ++i) {
        z_old_float = general;
        ASSERT_EQ(popcorn_step_float(nullptr, nullptr, nullptr), 0);
        general = z_old_float;
        z_old_float = special;
        ASSERT_EQ(popcorn_special_step_float(nullptr, nullptr, nullptr), 0);
        special = z_old_float;
        EXPECT_NEAR(general.x, special.x, 1e-12) << i;
        EXPECT_NEAR(general.y, special.y, 1e-12) << i;
    }
}

TEST_F(ClassicSteps, OldPopcornDrawnAsOrbitsStopsByTheLeftOverSquare)
{
    // These globals outlive the test, so they are saved here and put back before it ends.
    PixelWriter saved = plot_hook;
    int16_t saved_colors = color_count;
    int16_t saved_width = screen_xdots;
    plot_hook = plot_nothing;   // drawn as orbits
    color_count = 256;
    screen_xdots = 0;           // nothing lands on the screen here
    param1_float = {0.05, 0};
    escape_limit = 4;
    escape_root = 2;
    struct Case {
        OrbitStepFn step;
        int16_t result;
    } cases[] = {{popcorn_old_step_float, 1}, {popcorn_special_step_float, 0}};
    for (const auto& c : cases) {
        z_old_float = {0.1, 0.2};
        // 50 is above the escape limit of 4, while the real square of x is near 0.01. A result of
        // 1 therefore comes from the stale value and not from the new point.
        square_re = 50;   // left over from before
        EXPECT_EQ(c.step(nullptr, nullptr, nullptr), c.result);
    }
    // Not drawn as orbits, the old form computes both squares.
    plot_hook = saved;
    z_old_float = {0.1, 0.2};
    square_re = 50;
    EXPECT_EQ(popcorn_old_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_LT(square_re, 1);
    color_count = saved_colors;
    screen_xdots = saved_width;
}

TEST_F(ClassicSteps, FixedPopcornForms)
{
    param1_fixed = fxc(0.05, 0);
    param1_float = {0.05, 0};
    // 4 and 2 in 16.16, matching the limit and root used for the double form.
    escape_limit_fixed = 4 << 16;
    escape_root_fixed = 2 << 16;
    z_old_fixed = fxc(0.4, -0.7);
    EXPECT_EQ(popcorn_special_step_fixed(nullptr, nullptr, nullptr), 0);
    z_old_float = {0.4, -0.7};
    popcorn_special_step_float(nullptr, nullptr, nullptr);
    EXPECT_NEAR(z_old_fixed.x / 65536.0, z_old_float.x, 2e-3);
    EXPECT_NEAR(z_old_fixed.y / 65536.0, z_old_float.y, 2e-3);
    // A fixed function that overflows gives (1, 0): with every fn overflowing,
    // t1 = t3 = h (1, 0), so z' = (x - 0 - h, y - h - 0).
    chosen_fn_fixed[0] = chosen_fn_fixed[1] = chosen_fn_fixed[2] = chosen_fn_fixed[3] = [] { overflow_flag = 1; };
    param2_fixed = fxc(3, 0);
    z_old_fixed = fxc(0.4, -0.7);
    popcorn_step_fixed(nullptr, nullptr, nullptr);
    // The step has to clear the flag after handling it, or a later calculation would see an
    // overflow that was already dealt with.
    EXPECT_EQ(overflow_flag, 0);
    EXPECT_NEAR(z_new_fixed.x / 65536.0, 0.4 - 0.05, 1e-4);
    EXPECT_NEAR(z_new_fixed.y / 65536.0, -0.7 - 0.05, 1e-4);
}

}  // namespace
