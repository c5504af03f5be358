/*
 * Drives the orbit steps and image setups of several special types through global state and checks
 * the results against formulas written out in the test. A test stores parameters, constants and a
 * start value in the globals, calls a setup or a step with three null arguments, then reads
 * z_old_float, z_new_float or pixel_iterations back. A nonzero return from a step ends the orbit,
 * and the fixture's run helper builds on that. Globals carry over between calls within a test, so
 * the order of assignments matters, as where a second setup must keep what the first one stored.
 */
#include "formulas/special_types.h"

#include <cmath>
#include <complex>

#include "formulas/complex_functions.h"
#include "formulas/newton.h"
#include "formulas/type_routines.h"
#include "function_steps_fixture.h"

namespace {

using namespace step_test;
using C = std::complex<double>;

void sqr_float()
{
    DoubleComplex v = operand_top->d;
    operand_top->d = {v.x * v.x - v.y * v.y, 2 * v.x * v.y};
}

class SpecialTypes : public StepTest {
protected:
    void SetUp() override
    {
        StepTest::SetUp();
        for (int i = 0; i < 4; ++i) saved_params_[i] = param_values[i];
        saved_maxiter_ = maxiter;
        saved_degree_ = cnewton_degree;
        saved_root_ = cnewton_root;
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i) param_values[i] = saved_params_[i];
        maxiter = saved_maxiter_;
        cnewton_degree = saved_degree_;
        cnewton_root = saved_root_;
        StepTest::TearDown();
    }
    // Returns the 1-based number of the first step that ends the orbit, or 0 when none of the
    // limit steps does, so 0 reads as "stayed".
    static int run(OrbitStepFn step, int limit)
    {
        for (int i = 1; i <= limit; ++i)
            if (step(nullptr, nullptr, nullptr)) return i;
        return 0;
    }

private:
    double saved_params_[4];
    int32_t saved_maxiter_;
    DoubleComplex saved_degree_, saved_root_;
};

TEST_F(SpecialTypes, QuaternionAtZeroStaysToMaxiter)
{
    DoubleComplex zt = {0, 0};
    // The third and fourth components live in zt, which the step reads and rewrites through this
    // pointer.
    current_param_float = &zt;
    quat_c1 = quat_c2 = quat_c3 = quat_c4 = 0;
    z_old_float = {0, 0};
    EXPECT_EQ(run(quaternion_step_float, 1000), 0);
    EXPECT_EQ(z_old_float.x, 0.0);
    EXPECT_EQ(zt.x, 0.0);

    // q = 1 + j with c = (0.1, 0, 0, 0.2): x' = 1 - 1 + 0.1, z' = 2, t' = 0.2.
    zt = {1, 0};
    quat_c1 = 0.1;
    quat_c4 = 0.2;
    z_old_float = {1, 0};
    EXPECT_EQ(quaternion_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(z_old_float.x, 0.1, 1e-15);
    EXPECT_EQ(zt.x, 2.0);
    EXPECT_NEAR(zt.y, 0.2, 1e-15);
    // The modulus belongs to the value going in, 1 + 1 = 2; the new value would give 0.01 + 4 +
    // 0.04 = 4.05.
    EXPECT_EQ(modulus_sq, 2.0);
}

TEST_F(SpecialTypes, HypercomplexWithSqrIsTheHypercomplexSquare)
{
    chosen_fn_float[0] = sqr_float;
    const double x = 0.3, y = -0.2, z = 0.5, t = 0.1;
    DoubleComplex zt = {z, t};
    current_param_float = &zt;
    quat_c1 = quat_c2 = quat_c3 = quat_c4 = 0;
    z_old_float = {x, y};
    EXPECT_EQ(hypercomplex_step_float(nullptr, nullptr, nullptr), 0);
    // The sign of t * t tells this product from the quaternion one: 0.09 - 0.04 - 0.25 + 0.01 =
    // -0.19, where a quaternion square would give -0.21.
    EXPECT_NEAR(z_old_float.x, x * x - y * y - z * z + t * t, 1e-15);
    EXPECT_NEAR(z_old_float.y, 2 * (x * y - z * t), 1e-15);
    EXPECT_NEAR(zt.x, 2 * (x * z - y * t), 1e-15);
    EXPECT_NEAR(zt.y, 2 * (x * t + y * z), 1e-15);
}

TEST_F(SpecialTypes, DividebrotWithZeroParameters)
{
    param_values[0] = 0;
    param_values[1] = 0;
    dividebrot5_image_setup();
    EXPECT_EQ(int_power, 2);
    EXPECT_EQ(dividebrot5_offset, 1e-20);
    // Both settings of fpu_type must produce the same values.
    for (int16_t fpu : {387, 0}) {
        fpu_type = fpu;
        // The first step from 0: log 0 = 0, so E = 1 and z' = 0 / (1 + 1e-20) + c.
        pixel_point_float = {-0.4, 0.3};
        square_re = square_im = 0;
        z_old_float = {0, 0};
        EXPECT_EQ(dividebrot5_step_float(nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(z_new_float.x, -0.4);
        EXPECT_EQ(z_new_float.y, 0.3);
        // Then z' = z^2 / (z^2 + 1e-20) + c.
        start_float(-0.4, 0.3);
        dividebrot5_step_float(nullptr, nullptr, nullptr);
        C zc(-0.4, 0.3);
        // The offset is tiny beside z^2 = 0.07 - 0.24i, so the quotient is almost 1 and the result
        // is close to (0.6, 0.3).
        C e = zc * zc / (zc * zc + 1e-20) + C(-0.4, 0.3);
        EXPECT_NEAR(z_new_float.x, e.real(), 1e-12);
        EXPECT_NEAR(z_new_float.y, e.imag(), 1e-12);
    }
}

TEST_F(SpecialTypes, EscherJuliaColoursANonEscapingInnerOrbit)
{
    param_values[0] = 0;
    param_values[1] = 0;
    maxiter = 100;
    // z = 0.1: z^2 = 0.01, u = 0.15 stays under c = 0.
    start_float(0.1, 0);
    pixel_iterations = 200;
    EXPECT_EQ(escher_julia_step_float(nullptr, nullptr, nullptr), 1);
    // Integer division: 600 / 255 gives 2, so the count becomes 3.
    EXPECT_EQ(pixel_iterations, 200 * 3 / 255 + 1);
    // z = 0.5: u = 3.75 escapes: the ordinary escape test decides (0.0625: goes on).
    start_float(0.5, 0);
    pixel_iterations = 200;
    EXPECT_EQ(escher_julia_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(pixel_iterations, 200);
    EXPECT_EQ(z_old_float.x, 0.25);
}

TEST_F(SpecialTypes, ComplexNewtonKeepsTheRootWhenAllParametersAreZero)
{
    param_values[0] = 4;
    param_values[1] = 0;
    param_values[2] = 2;
    param_values[3] = 0;
    complexnewton_image_setup();
    EXPECT_EQ(cnewton_degree.x, 4);
    EXPECT_EQ(cnewton_root.x, 2);
    // With four zeros the second setup must leave the 4 and 2 stored by the first, so the two
    // calls cannot be swapped.
    for (int i = 0; i < 4; ++i) param_values[i] = 0;
    periodicity_check = 1;
    complexnewton_image_setup();
    EXPECT_EQ(cnewton_degree.x, 4);
    EXPECT_EQ(cnewton_root.x, 2);
    EXPECT_EQ(newton_threshold, 0.001);
    EXPECT_EQ(periodicity_check, 0);
    // z^4 = 2 from 1.5: converges to 2^(1/4).
    z_old_float = {1.5, 0.1};
    ASSERT_GT(run(complexnewton_step_float, 100), 0);
    // Only the modulus is compared, about 1.1892, so any of the four roots passes.
    EXPECT_NEAR(std::abs(C(z_old_float.x, z_old_float.y)), std::pow(2.0, 0.25), 1e-3);
}

TEST_F(SpecialTypes, ComplexBasinCountsByRoot)
{
    cnewton_degree = {3, 0};
    cnewton_root = {1, 0};
    newton_threshold = 0.001;
    struct Case {
        double angle;
        // The counts fit q + 2, where q is the root's signed position in steps of 120 degrees: 0,
        // 1 and -1 give 2, 3 and 1.
        int32_t count;
    } cases[] = {{0, 2}, {2 * M_PI / 3, 3}, {-2 * M_PI / 3, 1}};
    for (const auto& c : cases) {
        // Starting 0.0001 outside a root lets a single step end the orbit.
        z_old_float = {std::cos(c.angle) * 1.0001, std::sin(c.angle) * 1.0001};
        EXPECT_EQ(complexbasin_step_float(nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(pixel_iterations, c.count) << c.angle;
    }
    // a = 9: the root at -120 degrees gives q = -3, count -1 + 128.
    cnewton_degree = {9, 0};
    z_old_float = {std::cos(-2 * M_PI / 3), std::sin(-2 * M_PI / 3)};
    EXPECT_EQ(complexbasin_step_float(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pixel_iterations, 127);
}

TEST_F(SpecialTypes, VolterraLotkaImprovedEuler)
{
    param_values[0] = 0.1;
    param_values[1] = 0.05;
    escape_limit = 1e6;
    z_old_float = {1.5, 0.5};
    volterra_lotka_step_float(nullptr, nullptr, nullptr);
    double x = 1.5, y = 0.5, f = x - x * y, g = x * y - y;
    // The predictor: f = 0.75 and g = 0.25 give X = 1.5375 and Y = 0.5125, and the expected values
    // below add the slopes at both points.
    double X = x + 0.05 * f, Y = y + 0.05 * g;
    EXPECT_NEAR(z_new_float.x, x + 0.05 * (f + X - X * Y), 1e-15);
    EXPECT_NEAR(z_new_float.y, y + 0.05 * (g + X * Y - Y), 1e-15);
}

}  // namespace
