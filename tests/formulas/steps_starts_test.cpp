// Orbit steps of the quadratic, power and vorks types and the pixel starts.
#include <gtest/gtest.h>

#include "formulas/quadratic_steps.h"
#include "formulas/type_routines.h"
#include "type_state_fixture.h"

namespace {
// Supplies orbit state for single-step tests. Some tests replace function slot 0 in both
// arithmetics, so both pointers are saved after the base setup and put back before the base
// teardown.
class Steps : public TypeStateTest {
protected:
    void SetUp() override
    {
        TypeStateTest::SetUp();
        saved_fn_float_ = chosen_fn_float[0];
        saved_fn_fixed_ = chosen_fn_fixed[0];
    }
    void TearDown() override
    {
        chosen_fn_float[0] = saved_fn_float_;
        chosen_fn_fixed[0] = saved_fn_fixed_;
        TypeStateTest::TearDown();
    }
    // Starts a double orbit at z (with its squares) and constant c.
    void start_float(DoubleComplex z, DoubleComplex c)
    {
        z_old_float = z;
        square_re = z.x * z.x;
        square_im = z.y * z.y;
        param1_float = c;
        current_param_float = &param1_float;
    }
    void start_fixed(DoubleComplex z, DoubleComplex c)
    {
        z_old_fixed = {fx(z.x), fx(z.y)};
        square_re_fixed = fixed_multiply(z_old_fixed.x, z_old_fixed.x, fixed_shift);
        square_im_fixed = fixed_multiply(z_old_fixed.y, z_old_fixed.y, fixed_shift);
        param1_fixed = {fx(c.x), fx(c.y)};
        current_param_fixed = &param1_fixed;
    }
    FormulaOpFn saved_fn_float_, saved_fn_fixed_;
};

// An empty body leaves the operand as it is, so a step that applies its chosen function sees the
// identity and the expected values reduce to plain arithmetic.
void identity_fn() {}
}

TEST_F(Steps, ComplexIntPowerFloat)
{
    struct Case {
        DoubleComplex z;
        int16_t n;
        DoubleComplex r;
    };
    // Covers the exponents with special handling and both parities. Power 0 gives 1, and a
    // negative power inverts the positive one: (1 + i)^2 = 2i, hence -0.5i. Zero to a negative
    // power has no inverse and yields 1e10 in both parts. For odd powers, (1 + i)^3 = 2i(1 + i) =
    // -2 + 2i.
    const Case cases[] = {
        {{0.3, -0.7}, 0, {1, 0}},
        {{0.3, -0.7}, 1, {0.3, -0.7}},
        {{0, 0}, -2, {1e10, 1e10}},
        {{1, 1}, 3, {-2, 2}},
        {{1, 1}, 4, {-4, 0}},
        {{1, 1}, -2, {0, -0.5}},   // 1 / 2i
        {{2, 0}, 10, {1024, 0}},
        {{0, 1}, 7, {0, -1}},
    };
    for (const Case& c : cases) {
        DoubleComplex r;
        complex_int_power_float(&c.z, c.n, &r);
        EXPECT_DOUBLE_EQ(r.x, c.r.x) << c.n;
        EXPECT_DOUBLE_EQ(r.y, c.r.y) << c.n;
    }
}

TEST_F(Steps, ComplexIntPowerFixed)
{
    // With 24 fraction bits a signed 32-bit value covers -128 up to just under 128, and all the
    // operands and results in the table are exact, which allows comparison without a tolerance.
    set_shift(24);
    struct Case {
        DoubleComplex z;
        int16_t n;
        DoubleComplex r;
        int16_t overflow;
    };
    const Case cases[] = {
        {{0, 0}, 3, {0, 0}, 1},       // a zero result ends the orbit
        {{1, 1}, 3, {-2, 2}, 0},
        {{0.5, 0}, 0, {1, 0}, 0},
        {{2, 0}, -1, {0.5, 0}, 0},
        {{1, 1}, -2, {0, -0.5}, 0},
    };
    for (const Case& c : cases) {
        const FixedComplex z{fx(c.z.x), fx(c.z.y)};
        // The result starts at raw -1, a value no case expects, so an untouched result shows up as
        // a mismatch.
        FixedComplex r{-1, -1};
        // Cleared for each case, since the first one leaves the flag at 1 and the next expects 0.
        overflow_flag = 0;
        EXPECT_EQ(complex_int_power_fixed(&z, c.n, &r, fixed_shift), c.overflow) << c.n;
        EXPECT_EQ(overflow_flag, c.overflow);
        EXPECT_EQ(r.x, fx(c.r.x)) << c.n;
        EXPECT_EQ(r.y, fx(c.r.y)) << c.n;
    }
    // A square that overflows returns at once, leaving the result alone.
    const FixedComplex big{fx(16), 0};
    FixedComplex r{-1, -1};
    EXPECT_EQ(complex_int_power_fixed(&big, 2, &r, fixed_shift), 1);
    EXPECT_EQ(r.x, -1);
}

TEST_F(Steps, JuliaStepBothArithmetics)
{
    start_float({0.5, 0.25}, {0.1, -0.2});
    EXPECT_EQ(julia_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(z_old_float.x, 0.25 - 0.0625 + 0.1);
    EXPECT_DOUBLE_EQ(z_old_float.y, 2 * 0.5 * 0.25 - 0.2);
    set_shift(24);
    // The constant changes from (0.1, -0.2) to (0.125, -0.25) because the latter are exact in
    // binary, so the fixed result can be compared bit for bit: 0.3125 and 0.
    start_fixed({0.5, 0.25}, {0.125, -0.25});
    EXPECT_EQ(julia_step_fixed(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(z_old_fixed.x, fx(0.25 - 0.0625 + 0.125));
    EXPECT_EQ(z_old_fixed.y, fx(0.25 - 0.25));
}

TEST_F(Steps, Mandel4EscapesHalfWay)
{
    // The step squares twice and tests in between: 1.5 becomes 2.25, whose squared modulus 5.0625
    // already ends the orbit. The second squaring and the constant are then skipped, so z_new
    // holds 2.25 and z_old still holds the start value.
    start_float({1.5, 0}, {0, 0});
    EXPECT_EQ(mandel4_step_float(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z_new_float.x, 2.25);   // the intermediate square escaped
    EXPECT_EQ(z_old_float.x, 1.5);
    start_float({0.5, 0.5}, {0.1, 0.2});
    EXPECT_EQ(mandel4_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(z_old_float.x, -0.25 + 0.1);   // (0 + 0.5i)^2 + c
    EXPECT_DOUBLE_EQ(z_old_float.y, 0.2);
    set_shift(24);
    start_fixed({1.5, 0}, {0, 0});
    EXPECT_EQ(mandel4_step_fixed(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z_new_fixed.x, fx(2.25));
    start_fixed({0.5, 0.5}, {0.125, 0.25});
    EXPECT_EQ(mandel4_step_fixed(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(z_old_fixed.x, fx(-0.25 + 0.125));
    EXPECT_EQ(z_old_fixed.y, fx(0.25));
}

TEST_F(Steps, ManowarAndSpiderCompanionOrder)
{
    // Manowar adds the companion and the constant to z^2, giving 0.5375 and -0.15, and then keeps
    // the z from before the step as the next companion.
    start_float({0.5, 0.25}, {0.1, 0.1});
    orbit_aux_float = {0.25, -0.5};
    EXPECT_EQ(manowar_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(z_old_float.x, 0.25 - 0.0625 + 0.25 + 0.1);
    EXPECT_DOUBLE_EQ(z_old_float.y, 0.25 - 0.5 + 0.1);
    EXPECT_EQ(orbit_aux_float.x, 0.5);   // the value before the step
    EXPECT_EQ(orbit_aux_float.y, 0.25);

    // Spider uses the companion in place of the constant and updates it afterwards to half its old
    // value plus the new z. Here z becomes 0.4375 - 0.25i, so the companion becomes 0.5625 - 0.5i.
    // Updating it before z is complete would give other numbers.
    start_float({0.5, 0.25}, {0, 0});
    orbit_aux_float = {0.25, -0.5};
    EXPECT_EQ(spider_step_float(nullptr, nullptr, nullptr), 0);
    const DoubleComplex z = z_old_float;
    EXPECT_DOUBLE_EQ(z.x, 0.25 - 0.0625 + 0.25);
    EXPECT_DOUBLE_EQ(orbit_aux_float.x, 0.125 + z.x);   // averaged with the new value
    EXPECT_DOUBLE_EQ(orbit_aux_float.y, -0.25 + z.y);

    set_shift(24);
    start_fixed({0.5, 0.25}, {0, 0});
    // The raw value -3 is chosen because halving it by arithmetic shift gives -2, while integer
    // division would round toward zero to -1.
    orbit_aux_fixed = {-3, fx(0.25)};
    EXPECT_EQ(spider_step_fixed(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(orbit_aux_fixed.x, -2 + z_old_fixed.x);   // arithmetic shift of -3
}

TEST_F(Steps, ZpowerFixedOverflowLandsOnEight)
{
    set_shift(24);
    int_power = 2;
    // 16 squared does not fit at this shift, so the power is replaced by 8 in both parts; the
    // constant is still added, which makes the real part 8.5.
    start_fixed({16, 0}, {0.5, 0});
    escape_limit_fixed = fx(127);
    EXPECT_EQ(zpower_step_fixed(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z_new_fixed.x, fx(8.5));
    EXPECT_EQ(z_new_fixed.y, fx(8));
}

TEST_F(Steps, CircleStep)
{
    // The colour is the squared modulus times this parameter, modulo 256: 0.001 gives 200, and
    // 0.002 gives 400, which wraps to 144. The step returns 1 at once, so a pixel takes one
    // iteration.
    param_values[0] = 200000;
    square_re = 0.001;
    square_im = 0;
    EXPECT_EQ(circle_step_float(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pixel_iterations, 200);
    square_re = 0.0015;
    square_im = 0.0005;
    circle_step_float(nullptr, nullptr, nullptr);
    EXPECT_EQ(pixel_iterations, 400 % 256);
}

TEST_F(Steps, QuonErrorUsesTheNewRealPart)
{
    chosen_fn_float[0] = identity_fn;
    start_float({0.5, 0.25}, {0, 0});
    // With k = 1 the product leaves the real part alone, and the imaginary part is 0 * 0.5 - 1 *
    // 0.25, which is why the result is the conjugate.
    orbit_aux_float = {1, 0};
    EXPECT_EQ(quon_error_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(z_old_float.x, 0.5);
    EXPECT_EQ(z_old_float.y, -0.25);   // the conjugate
    start_float({0.5, 0.25}, {0, 0});
    EXPECT_EQ(vorks_power_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(z_old_float.y, 0.25);   // vorks power keeps t
    // k = 2 + i: re = 2*0.5 - 0.25 = 0.75, im = 1*0.75 - 2*0.25 = 0.25
    start_float({0.5, 0.25}, {0, 0});
    // This k tells the two readings apart: with the old real part 0.5 the imaginary part would be
    // 1 * 0.5 - 0.5 = 0, not 0.25. The fixed step below must show the same dependence on order.
    orbit_aux_float = {2, 1};
    quon_error_step_float(nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(z_old_float.x, 0.75);
    EXPECT_DOUBLE_EQ(z_old_float.y, 0.25);

    chosen_fn_fixed[0] = identity_fn;
    set_shift(24);
    start_fixed({0.5, 0.25}, {0, 0});
    orbit_aux_fixed = {fx(2), fx(1)};
    EXPECT_EQ(quon_error_step_fixed(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(z_old_fixed.x, fx(0.75));
    EXPECT_EQ(z_old_fixed.y, fx(0.25));
}

TEST_F(Steps, VorksStepMultipliesTheSquare)
{
    start_float({0.5, 0.25}, {0.1, 0});
    // z^2 is 0.1875 + 0.25i, and multiplying by i turns it into -0.25 + 0.1875i; the constant is
    // added after the product.
    vorks_factor_float = {0, 1};   // times i
    EXPECT_EQ(vorks_step_float(nullptr, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(z_old_float.x, -0.25 + 0.1);
    EXPECT_DOUBLE_EQ(z_old_float.y, 0.1875);
    set_shift(24);
    start_fixed({0.5, 0.25}, {0.125, 0});
    vorks_factor_fixed = {0, fx(1)};
    EXPECT_EQ(vorks_step_fixed(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(z_old_fixed.x, fx(-0.25 + 0.125));
    EXPECT_EQ(z_old_fixed.y, fx(0.1875));
}

// ---- Pixel starts ----

namespace {
// Gives the pixel starts a small view whose coordinates can be worked out by hand. Column 3 gives
// -2 + 3 * 1 = 1 and row 1 gives 2 - 1 * 1 = 1. The double and fixed globals describe the same
// view and must be changed together, or the two arithmetics would start from different points.
class Starts : public TypeStateTest {
protected:
    void SetUp() override
    {
        TypeStateTest::SetUp();
        // A 5 x 5 view of [-2, 2] x [-2, 2]; pixel (3, 1) is (1, 1).
        view_xmin = -2;
        view_ymax = 2;
        pixel_steps[0] = 1;
        // Elements 1 and 3 are zero in both step arrays, so the view has no skew and each
        // coordinate depends on the column or the row alone.
        pixel_steps[1] = 0;
        pixel_steps[2] = 1;
        pixel_steps[3] = 0;
        set_shift(24);
        view_corners_fixed[0] = fx(-2);
        view_corners_fixed[3] = fx(2);
        pixel_steps_fixed[0] = fx(1);
        pixel_steps_fixed[1] = 0;
        pixel_steps_fixed[2] = fx(1);
        pixel_steps_fixed[3] = 0;
        pixel_col = 3;
        pixel_row = 1;
        param1_float = {0.25, -0.5};
        param1_fixed = {fx(0.25), fx(-0.5)};
    }
};
}

TEST_F(Starts, MandelStartPerturbationAndBof)
{
    // Parameters 1-2 act as a perturbation here: the start is the pixel (1, 1) plus (0.25, -0.5),
    // with the squares formed from that sum, while the companion receives the bare pixel.
    make_current(4);
    EXPECT_EQ(mandel_pixel_start_float(), 1);
    EXPECT_EQ(pixel_point_float.x, 1);
    EXPECT_EQ(pixel_point_float.y, 1);
    EXPECT_EQ(z_old_float.x, 1.25);
    EXPECT_EQ(z_old_float.y, 0.5);
    EXPECT_EQ(square_re, 1.5625);
    EXPECT_EQ(orbit_aux_float.x, 1);

    // With this inside value the pixel is left out of the start, and the count becomes -1. The 7
    // is a marker that shows whether the count was written.
    inside = -60;
    pixel_iterations = 7;
    mandel_pixel_start_float();
    EXPECT_EQ(z_old_float.x, 0.25);   // exactly parameters 1-2
    EXPECT_EQ(z_old_float.y, -0.5);
    EXPECT_EQ(pixel_iterations, -1);
    // A nonzero nobof switches the special start off: the perturbed pixel returns and the marker 7
    // survives.
    nobof = 1;
    pixel_iterations = 7;
    mandel_pixel_start_float();
    EXPECT_EQ(z_old_float.x, 1.25);
    EXPECT_EQ(pixel_iterations, 7);

    make_current(0);
    nobof = 0;
    inside = -61;
    mandel_pixel_start_fixed();
    EXPECT_EQ(z_old_fixed.x, fx(0.25));
    EXPECT_EQ(pixel_iterations, -1);
}

TEST_F(Starts, MandellambdaAndInitorbit)
{
    // A zero perturbation exposes the start value itself, 0.5 for this type, before the
    // init_orbit_mode settings replace it.
    param1_float = {0, 0};
    param1_fixed = {0, 0};
    make_current(82);
    mandel_pixel_start_float();
    EXPECT_EQ(z_old_float.x, 0.5);
    init_orbit_mode = 2;   // the pixel
    mandel_pixel_start_float();
    EXPECT_EQ(z_old_float.x, 1);
    init_orbit_mode = 1;
    init_orbit_value = {-0.75, 0.125};
    mandel_pixel_start_float();
    EXPECT_EQ(z_old_float.x, -0.75);
    EXPECT_EQ(z_old_float.y, 0.125);

    make_current(20);
    // Set by hand because the fixed start takes its value from this global; it has to be in place
    // before the call.
    fixed_half = fixed_one / 2;
    init_orbit_mode = 0;
    mandel_pixel_start_fixed();
    EXPECT_EQ(z_old_fixed.x, fixed_half);
    EXPECT_EQ(z_old_fixed.y, 0);
}

TEST_F(Starts, FarInvertedPixelIsClamped)
{
    invert_mode = 3;
    inversion_radius = 1;
    // The offset from the centre is -0.001, and inversion at radius 1 divides it by 0.000001,
    // giving 1.001 - 1000 = -998.999 for x while y stays 1. The clamp stores the same positive
    // value in both parts, whatever the sign or size of each.
    inversion_center_x = 1.001;   // just beside pixel (3, 1)
    inversion_center_y = 1;
    julia_pixel_start_fixed();   // clamp A
    EXPECT_EQ(z_old_fixed.x, fx(8));
    EXPECT_EQ(z_old_fixed.y, fx(8));
    julia_pixel_start_squares_fixed();   // clamp B at shift 24 is clamp A
    EXPECT_EQ(z_old_fixed.x, fx(8));
    // At this shift the two starts part: the one that also forms squares clamps to 2, the other
    // still to 8.
    set_shift(28);
    julia_pixel_start_squares_fixed();
    EXPECT_EQ(z_old_fixed.x, fx(2));
    EXPECT_EQ(z_old_fixed.y, fx(2));
    julia_pixel_start_fixed();
    EXPECT_EQ(z_old_fixed.x, fx(8));
    // The double start keeps the inverted point.
    julia_pixel_start_float();
    EXPECT_NEAR(z_old_float.x, 1.001 - 1000, 1e-6);
}

TEST_F(Starts, ReleaseRuleForTheImaginaryPart)
{
    make_current(4);
    param1_float = {0, 0};
    // Up to this setting the start uses the imaginary part already in pixel_point_float, so the
    // planted 123 reaches z; at 2004 it is computed again from the row and becomes 1. The fixed
    // start keeps its planted raw 77 in the same way.
    release = 2003;
    pixel_point_float.y = 123;
    mandel_pixel_start_float();
    EXPECT_EQ(pixel_point_float.y, 123);
    EXPECT_EQ(z_old_float.y, 123);
    release = 2004;
    mandel_pixel_start_float();
    EXPECT_EQ(pixel_point_float.y, 1);
    make_current(0);
    release = 2003;
    pixel_point_fixed.y = 77;
    param1_fixed = {0, 0};
    mandel_pixel_start_fixed();
    EXPECT_EQ(pixel_point_fixed.y, 77);
}

TEST_F(Starts, VorksFactorByExponent)
{
    param1_float = {0, 0};
    struct Case {
        int16_t power;
        DoubleComplex k;
    };
    // The constant is the pixel 1 + i, so exponent 1 gives a factor of 1 and the loop never has a
    // zero base. All factors are whole numbers, hence exact in fixed point too.
    const Case cases[] = {{1, {1, 0}}, {2, {1, 1}}, {3, {0, 2}}, {4, {-2, 2}}};   // (1 + i)^(n-1)
    for (const Case& c : cases) {
        int_power = c.power;
        vorks_mandel_pixel_start_float();
        EXPECT_DOUBLE_EQ(vorks_factor_float.x, c.k.x) << c.power;
        EXPECT_DOUBLE_EQ(vorks_factor_float.y, c.k.y) << c.power;
        param1_fixed = {0, 0};
        vorks_mandel_pixel_start_fixed();
        EXPECT_EQ(vorks_factor_fixed.x, fx(c.k.x)) << c.power;
        EXPECT_EQ(vorks_factor_fixed.y, fx(c.k.y)) << c.power;
    }
}

TEST_F(Starts, JuliaStartsAndTheirExtras)
{
    EXPECT_EQ(julia_pixel_start_squares_float(), 0);
    EXPECT_EQ(z_old_float.x, 1);
    EXPECT_EQ(square_im, 1);
    EXPECT_EQ(orbit_aux_float.y, 1);
    // Nonzero leftovers from an earlier pixel, which the phoenix start has to clear.
    prev_z_float = {3, 3};
    EXPECT_EQ(phoenix_pixel_start_float(), 0);
    EXPECT_EQ(prev_z_float.x, 0);
    make_current(141);
    param_values[4] = 0.5;
    param_values[5] = -0.5;
    param_values[0] = 7;
    // The third and fourth components are written through this pointer, so they can be read back
    // from orbit_aux_float.
    current_param_float = &orbit_aux_float;
    EXPECT_EQ(quaternion_julia_pixel_start_float(), 0);
    EXPECT_EQ(orbit_aux_float.x, 0.5);
    EXPECT_EQ(quat_c1, 7);
    // The Mandelbrot form swaps the roles: the constant comes from the pixel, replacing the 7
    // taken from parameter 0, and the orbit begins at 0.
    EXPECT_EQ(quaternion_mandel_pixel_start_float(), 0);
    EXPECT_EQ(quat_c1, 1);
    EXPECT_EQ(quat_c2, 1);
    EXPECT_EQ(z_old_float.x, 0);
}
