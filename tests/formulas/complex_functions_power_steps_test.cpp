// The power, tetration and vorks orbit steps and starts of the quadratic
// family, which reach the complex power of the kernels.
#include <complex>

#include "formulas/complex_functions.h"
#include "formulas/later_routines.h"
#include "formulas/quadratic_steps.h"
#include "formulas/type_routines.h"
#include "function_steps_fixture.h"
#include "formulas/pixel_coordinates.h"

namespace {

using namespace step_test;
using C = std::complex<double>;


// The coordinate hooks are plain functions that return pointers, so the chosen pixel lives in
// these variables, where a test can set it before it calls a start routine.
double pixel_x = 0, pixel_y = 0;
double* fake_real() { return &pixel_x; }
double* fake_imag() { return &pixel_y; }

// Replaces the float pixel coordinate hooks, so that the start routines see the point a test
// chooses instead of one derived from a view. The hooks, the type and the third parameter are put
// back before the base fixture's own TearDown.
class PowerSteps : public StepTest {
protected:
    void SetUp() override
    {
        StepTest::SetUp();
        saved_fns_ = pixel_coord_fns;
        saved_type_ = fractal_type;
        saved_p3_ = param_values[2];
        pixel_coord_fns.real_float = fake_real;
        pixel_coord_fns.imag_float = fake_imag;
        invert_mode = 0;
        init_orbit_mode = 0;
        escape_limit = 1e6;
        fpu_type = 387;
    }
    void TearDown() override
    {
        pixel_coord_fns = saved_fns_;
        fractal_type = saved_type_;
        param_values[2] = saved_p3_;
        StepTest::TearDown();
    }
    // The tolerance grows with the size of the expected value: it is nearly absolute around zero
    // and relative for large results. The default suits double arithmetic, and callers widen it
    // for less exact paths.
    void expect_near(DoubleComplex got, C want, double tol = 1e-12)
    {
        EXPECT_NEAR(got.x, want.real(), tol * (1 + std::abs(want)));
        EXPECT_NEAR(got.y, want.imag(), tol * (1 + std::abs(want)));
    }

private:
    PixelCoordFns saved_fns_;
    int16_t saved_type_;
    double saved_p3_;
};

// Checks z^w + c in floating and fixed point, then the two cases that set overflow_flag: a result
// too large for the fixed format and a zero base.
TEST_F(PowerSteps, ComplexExponentPowers)
{
    const C z(0.4, -0.3), w(2.5, 0.5), c(-0.2, 0.1);
    param1_float = {c.real(), c.imag()};
    param2_float = {w.real(), w.imag()};
    for (int16_t fpu : {387, 0}) {
        fpu_type = fpu;
        start_float(z.real(), z.imag());
        zpower_complex_step_float(nullptr, nullptr, nullptr);
        expect_near(z_new_float, std::pow(z, w) + c, 1e-7);
    }
    // Fixed: through doubles; a result beyond the fixed range keeps the old value.
    param1_fixed = fxc(c.real(), c.imag());
    param2_fixed = fxc(w.real(), w.imag());
    // The largest value a signed 16.16 number can hold, just under 32768.
    fixed_float_limit = 2147483647.0 / 65536;
    start_fixed(z.real(), z.imag());
    // The expected value is built from the stored fixed numbers, not from z, w and c, so the
    // rounding of the inputs is on both sides. For example, 0.4 * 65536 is 26214.4 but is stored
    // as a whole number.
    C e = std::pow(C(z_old_fixed.x / 65536.0, z_old_fixed.y / 65536.0), C(param2_fixed.x / 65536.0, param2_fixed.y / 65536.0)) +
          C(param1_fixed.x / 65536.0, param1_fixed.y / 65536.0);
    zpower_complex_step_fixed(nullptr, nullptr, nullptr);
    EXPECT_NEAR(z_new_fixed.x / 65536.0, e.real(), 1e-4);
    EXPECT_NEAR(z_new_fixed.y / 65536.0, e.imag(), 1e-4);
    EXPECT_EQ(overflow_flag, 0);
    // 200^8 is 2.56e18, far above the limit of about 32768.
    param2_fixed = fxc(8, 0);
    start_fixed(200, 0);
    z_new_fixed = {111, 222};
    zpower_complex_step_fixed(nullptr, nullptr, nullptr);
    EXPECT_EQ(overflow_flag, 1);
    // A zero base with an exponent that is not 0 or 1 ends the orbit.
    overflow_flag = 0;
    param2_float = {0.5, 0};
    start_float(0, 0);
    zpower_complex_step_float(nullptr, nullptr, nullptr);
    EXPECT_EQ(overflow_flag, 1);
}

TEST_F(PowerSteps, TetrateAndZzpower)
{
    // The roles are swapped against an ordinary power step: the parameter c is the base and the
    // orbit value z is the exponent.
    const C c(0.5, 0.2), z(1.5, -0.3);
    param1_float = {c.real(), c.imag()};
    start_float(z.real(), z.imag());
    tetrate_step_float(nullptr, nullptr, nullptr);
    expect_near(z_new_float, std::pow(c, z));

    param_values[2] = 3.7;   // n = 3 (truncated)
    start_float(z.real(), z.imag());
    zzpower_step_float(nullptr, nullptr, nullptr);
    expect_near(z_new_float, std::pow(z, 3) + std::pow(z, z) + c);
}

TEST_F(PowerSteps, ComplexVorksStartAndStep)
{
    pixel_x = 0.3;
    pixel_y = -0.4;
    const C c(0.3, -0.4), e(2.5, 0.5);   // exponent parameters 3 + 4i
    // The pixel start reads the exponent already reduced by one, here 1.5 + 0.5i, so the test has
    // to store it before calling the start.
    vorks_exponent_minus_one = {e.real() - 1, e.imag()};
    param1_float = {0, 0};
    // The step adds the current parameter, which for a Mandelbrot-like type is the pixel point
    // itself.
    current_param_float = &pixel_point_float;
    fractal_type = 109;
    complex_vorks_mandel_pixel_start_float();
    const C k = std::pow(c, e - 1.0);
    expect_near(vorks_factor_float, k);
    complex_vorks_step_float(nullptr, nullptr, nullptr);
    // With a zero param1_float the orbit starts at z = c, so one step of z * z * k + c, with k =
    // c^(e - 1), gives this value.
    expect_near(z_new_float, c * c * k + c);
}

TEST_F(PowerSteps, VorksPowerAndQuonsError)
{
    // fn1 = ident: t = z.
    pixel_x = 0.6;
    pixel_y = 0.2;
    param1_float = {0, 0};
    current_param_float = &pixel_point_float;
    fractal_type = 112;
    vorks_power_pixel_start_float();
    const C c(0.6, 0.2);
    // Here the exponent also comes from the pixel: k = c^(c - 1), and the first step from z = c
    // gives k * c + c.
    const C k = std::pow(c, c - 1.0);
    expect_near(orbit_aux_float, k);
    vorks_power_step_float(nullptr, nullptr, nullptr);
    expect_near(z_new_float, k * c + c);

    // quon's_error with k = 1: the conjugate of t, where vorks power gives t.
    orbit_aux_float = {1, 0};
    // With k = 1 and a zero pixel point nothing is scaled or added, so the results can be compared
    // exactly.
    pixel_point_float = {0, 0};
    z_old_float = {0.25, 0.75};
    quon_error_step_float(nullptr, nullptr, nullptr);
    EXPECT_EQ(z_new_float.x, 0.25);
    EXPECT_EQ(z_new_float.y, -0.75);
    // The input is set again so that both steps start from the same z, whatever the first one did
    // to it.
    z_old_float = {0.25, 0.75};
    vorks_power_step_float(nullptr, nullptr, nullptr);
    EXPECT_EQ(z_new_float.y, 0.75);
}

// The start must set the orbit to zero and also derive the magnet constants from the pixel, since
// c differs at every pixel of a Mandelbrot-like image.
TEST_F(PowerSteps, Magnet2MandelbrotStartSetsTheConstantsPerPixel)
{
    pixel_x = 1.2;
    pixel_y = -0.7;
    param1_float = {0, 0};
    fractal_type = 98;   // magnet2m
    mandel_pixel_start_float();
    EXPECT_EQ(z_old_float.x, 0.0);
    EXPECT_EQ(z_old_float.y, 0.0);
    // Copies are needed because the set-up call below writes the same globals. Both routes should
    // do the same arithmetic on the same c, so the comparison is exact.
    const DoubleComplex A = magnet2_a, B = magnet2_b, G = magnet2_c;
    // The same constants as the per-image set-up of magnet2j for that c.
    DoubleComplex c = {1.2, -0.7};
    current_param_float = &c;
    magnet2_constants_setup();
    EXPECT_EQ(magnet2_a.x, A.x);
    EXPECT_EQ(magnet2_a.y, A.y);
    EXPECT_EQ(magnet2_b.x, B.x);
    EXPECT_EQ(magnet2_c.x, G.x);
    EXPECT_EQ(magnet2_c.y, G.y);
}

}  // namespace
