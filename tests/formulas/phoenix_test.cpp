/*
 * Checks single steps of the phoenix formulas against the same expressions written with
 * std::complex. Each case loads z and the previous value y, calls the double and the fixed-point
 * step, and compares both with one expected result. The steps take their constants, the previous
 * value and the loop count in type_degree from globals, so these have to be set before the call.
 */
#include <complex>

#include "formulas/type_routines.h"
#include "function_steps_fixture.h"

namespace {

using namespace step_test;
using C = std::complex<double>;

// Adds type_degree to the state that is put back, since the cases overwrite it. The base class
// sets up first and tears down last.
class PhoenixSteps : public StepTest {
protected:
    void SetUp() override
    {
        StepTest::SetUp();
        saved_degree_ = type_degree;
    }
    void TearDown() override
    {
        type_degree = saved_degree_;
        StepTest::TearDown();
    }

private:
    int16_t saved_degree_;
};

TEST_F(PhoenixSteps, DegreesZeroTwoAndMinusThreeInBothArithmetics)
{
    // Real rows: p = 0.56667, q = -0.5 from the constant; y the previous z.
    const double p = 0.56667, q = -0.5;
    // In the real rows one complex constant carries two real numbers, p in x and q in y.
    param1_float = {p, q};
    param1_fixed = fxc(p, q);
    const C z(0.3, -0.2), y(0.1, 0.25);
    struct Case {
        const char* name;
        OrbitStepFn f, x;
        // This is the loop count k, not the degree in the name. Positive degrees n use k = n - 1
        // and compute z^k (z + p) + q y; negative degrees -n use k = n - 2 and compute z^k (z^2 +
        // p) + q y. So 4 and -5 both store 3.
        int16_t degree;
        C expect;
    } cases[] = {
        {"degree 0", phoenix_step_float, phoenix_step_fixed, 0, z * z + p + q * y},
        // degree 2: k = 1, the loop runs zero times: z (z + p) + q y
        {"degree 2", phoenix_degree_up_step_float, phoenix_degree_up_step_fixed, 1, z * (z + p) + q * y},
        {"degree 4", phoenix_degree_up_step_float, phoenix_degree_up_step_fixed, 3, z * z * z * (z + p) + q * y},
        // degree -3: k = 1: z (z^2 + p) + q y
        {"degree -3", phoenix_degree_down_step_float, phoenix_degree_down_step_fixed, 1, z * (z * z + p) + q * y},
        {"degree -5", phoenix_degree_down_step_float, phoenix_degree_down_step_fixed, 3,
         z * z * z * (z * z + p) + q * y},
    };
    for (const auto& c : cases) {
        type_degree = c.degree;
        start_float(z.real(), z.imag());
        prev_z_float = {y.real(), y.imag()};
        c.f(nullptr, nullptr, nullptr);
        // For degree 0, z^2 = 0.05 - 0.12i and q y = -0.05 - 0.125i, so the result is 0.56667 -
        // 0.245i.
        EXPECT_NEAR(z_new_float.x, c.expect.real(), 1e-14) << c.name;
        EXPECT_NEAR(z_new_float.y, c.expect.imag(), 1e-14) << c.name;
        EXPECT_EQ(prev_z_float.x, z.real()) << c.name;   // y := the old z
        EXPECT_EQ(prev_z_float.y, z.imag()) << c.name;

        start_fixed(z.real(), z.imag());
        prev_z_fixed = fxc(y.real(), y.imag());
        c.x(nullptr, nullptr, nullptr);
        // The fixed-point values have 16 fraction bits, so 2e-4 allows about 13 units of
        // accumulated rounding.
        EXPECT_NEAR(z_new_fixed.x / 65536.0, c.expect.real(), 2e-4) << c.name;
        EXPECT_NEAR(z_new_fixed.y / 65536.0, c.expect.imag(), 2e-4) << c.name;
        EXPECT_EQ(prev_z_fixed.x, fx(z.real())) << c.name;
    }
}

TEST_F(PhoenixSteps, ComplexRowsUseComplexPAndQ)
{
    const C p(0.2, 0.1), q(-0.4, 0.3), z(0.3, -0.2), y(0.1, 0.25);
    // Here p and q are complex and need a constant each. For degree 0, z^2 + p = 0.25 - 0.02i and
    // q y = -0.115 - 0.07i, together 0.135 - 0.09i.
    param1_float = {p.real(), p.imag()};
    param2_float = {q.real(), q.imag()};
    param1_fixed = fxc(p.real(), p.imag());
    param2_fixed = fxc(q.real(), q.imag());
    struct Case {
        const char* name;
        OrbitStepFn f, x;
        int16_t degree;
        C expect;
    } cases[] = {
        {"degree 0", phoenix_complex_step_float, phoenix_complex_step_fixed, 0, z * z + p + q * y},
        {"degree 2", phoenix_complex_degree_up_step_float, phoenix_complex_degree_up_step_fixed, 1,
         z * (z + p) + q * y},
        {"degree -3", phoenix_complex_degree_down_step_float, phoenix_complex_degree_down_step_fixed, 1,
         z * (z * z + p) + q * y},
    };
    for (const auto& c : cases) {
        type_degree = c.degree;
        start_float(z.real(), z.imag());
        prev_z_float = {y.real(), y.imag()};
        c.f(nullptr, nullptr, nullptr);
        EXPECT_NEAR(z_new_float.x, c.expect.real(), 1e-14) << c.name;
        EXPECT_NEAR(z_new_float.y, c.expect.imag(), 1e-14) << c.name;
        start_fixed(z.real(), z.imag());
        prev_z_fixed = fxc(y.real(), y.imag());
        c.x(nullptr, nullptr, nullptr);
        EXPECT_NEAR(z_new_fixed.x / 65536.0, c.expect.real(), 2e-4) << c.name;
        EXPECT_NEAR(z_new_fixed.y / 65536.0, c.expect.imag(), 2e-4) << c.name;
    }
}

TEST_F(PhoenixSteps, FirstStepWithZeroPreviousValueIsAMandelbrotStep)
{
    // mandphoenix: the constant is the pixel; y = 0 at the first step.
    pixel_point_float = {-0.5, 0.3};
    // The step reads its constant through this pointer, so the pixel takes the place of the fixed
    // parameter.
    current_param_float = &pixel_point_float;
    start_float(0, 0);
    prev_z_float = {0, 0};
    phoenix_step_float(nullptr, nullptr, nullptr);
    EXPECT_EQ(z_new_float.x, -0.5);
    // The pixel's imaginary part acts as q, which multiplies a zero y, so 0.3 does not reach the
    // result.
    EXPECT_EQ(z_new_float.y, 0.0);
}

}  // namespace
