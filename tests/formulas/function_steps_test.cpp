#include <cmath>

#include "formulas/type_routines.h"
#include "function_steps_fixture.h"

namespace {

using namespace step_test;

class FunctionSteps : public StepTest {};

TEST_F(FunctionSteps, LambdaExpLimitsDependOnTheRelease)
{
    param1_float = {0.5, 0};
    escape_limit = 1e10;   // keep the cos test out of the way
    // The limit is 8 from release 2003 and 640 before, and reaching it already escapes. y = 1000
    // escapes in 2003 but not in 2002, so the older rule looks at x alone.
    struct Case {
        int16_t release;
        double x, y;
        int16_t result;
    } cases[] = {
        {2002, 100, 0.1, 0},   // limit 640 accepts x = 100
        {2003, 100, 0.1, 1},   // limit 8
        {2003, 7.9, 0.1, 0},
        {2003, 1, 1000, 1},
        {2002, 1, 1000, 0},
        {2002, 639, 0, 0},
        {2002, 640, 0, 1},
    };
    for (const auto& c : cases) {
        release = c.release;
        // Needed for each case, because a step that goes on overwrites z_old_float.
        start_float(c.x, c.y);
        EXPECT_EQ(lambda_exp_step_float(nullptr, nullptr, nullptr), c.result) << c.release << " " << c.x;
    }
}

// The squares of the old z are compared with the limit, but passing it counts as an escape only if
// cos y is not negative. For (5, 2.5) the sum is 31.25, well above 4, and the orbit still goes on.
TEST_F(FunctionSteps, LambdaExpEscapeByCosine)
{
    param1_float = {0.5, 0};
    escape_limit = 4;
    start_float(5, 2.5);   // cos 2.5 < 0: goes on
    EXPECT_EQ(lambda_exp_step_float(nullptr, nullptr, nullptr), 0);
    // This step leaves its result in z_old_float, not in z_new_float.
    EXPECT_NEAR(z_old_float.x, 0.5 * std::exp(5.0) * std::cos(2.5), 1e-9);
    start_float(5, 0.0);   // cos 0 = 1 >= 0: escapes
    EXPECT_EQ(lambda_exp_step_float(nullptr, nullptr, nullptr), 1);
    start_float(5, M_PI / 2 + 1e-3);
    EXPECT_EQ(lambda_exp_step_float(nullptr, nullptr, nullptr), 0);

    param1_fixed = fxc(0.5, 0);
    escape_limit_fixed = 4 << 16;
    start_fixed(5, 0.0);
    EXPECT_EQ(lambda_exp_step_fixed(nullptr, nullptr, nullptr), 1);
    // cos 0.5 is positive, but 1 + 0.25 is below the limit of 4, so the orbit goes on.
    start_fixed(1, 0.5);
    EXPECT_EQ(lambda_exp_step_fixed(nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(z_old_fixed.x / 65536.0, 0.5 * std::exp(1.0) * std::cos(0.5), 1e-3);
    EXPECT_NEAR(z_old_fixed.y / 65536.0, 0.5 * std::exp(1.0) * std::sin(0.5), 1e-3);
}

TEST_F(FunctionSteps, SqrOfReciprocalAtZero)
{
    chosen_fn_float[0] = zero_float;
    chosen_fn_fixed[0] = zero_fixed;
    start_float(0.3, 0.2);
    // continues from (1e10, 1e10): its square escapes at the test
    EXPECT_EQ(sqr_recip_fn_step_float(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z_new_float.x, 0.0);
    // (1e10 + 1e10i) squared has real part 0 and imaginary part 2 * 1e20.
    EXPECT_EQ(z_new_float.y, 2e20);
    start_fixed(0.3, 0.2);
    sqr_recip_fn_step_fixed(nullptr, nullptr, nullptr);
    // 16.16 has no room for 1e10, so the fixed step reports the zero divisor through the overflow
    // flag.
    EXPECT_EQ(overflow_flag, 1);

    chosen_fn_float[0] = ident_float;
    start_float(0.5, 0.0);   // 1 / 0.5 = 2, squared 4: escapes
    EXPECT_EQ(sqr_recip_fn_step_float(nullptr, nullptr, nullptr), 1);
    EXPECT_DOUBLE_EQ(z_new_float.x, 4.0);
}

// With ident in the slot the result is z squared on either route, so the call counters are what
// tell the routes apart.
TEST_F(FunctionSteps, FnOfZSquaredFixedTakesTheDoubleRouteAboveFour)
{
    struct Case {
        double x;
        int expect_fixed_calls, expect_float_calls;
    } cases[] = {
        {2.0, 1, 0},           // x2 - y2 exactly 4: stays fixed
        {2.0001, 0, 1},        // just above: the double route
    };
    for (const auto& c : cases) {
        float_calls = fixed_calls = 0;
        overflow_flag = 0;
        start_fixed(c.x, 0);
        fn_of_zsqr_step_fixed(nullptr, nullptr, nullptr);
        EXPECT_EQ(fixed_calls, c.expect_fixed_calls) << c.x;
        EXPECT_EQ(float_calls, c.expect_float_calls) << c.x;
        EXPECT_EQ(overflow_flag, 0);
        EXPECT_NEAR(z_new_fixed.x / 65536.0, c.x * c.x, 1e-3);
    }
    // Releases 1900 and older call the fixed function whatever the size.
    release = 1900;
    // 2.5 squared is 6.25, above 4, and would take the double route in a later release.
    float_calls = fixed_calls = 0;
    start_fixed(2.5, 0);
    fn_of_zsqr_step_fixed(nullptr, nullptr, nullptr);
    EXPECT_EQ(fixed_calls, 1);
    EXPECT_EQ(float_calls, 0);
}

TEST_F(FunctionSteps, FnTimesFnFixedRecomputesAnOverflowInDouble)
{
    // 200 * 200 overflows 16.16; release 1899 and older divide instead of
    // multiplying when converting back.
    chosen_fn_fixed[1] = double_fixed;
    chosen_fn_float[1] = double_float;
    struct Case {
        // In 2004, 80000 * 65536 = 5242880000 does not fit and wraps to 947912704. In 1899, 80000
        // / 65536 = 1.22 truncates to 1.
        int16_t release;
        double expect_x;
    } cases[] = {{2004, 2 * 200.0 * 200.0 * 65536.0}, {1899, 2 * 200.0 * 200.0 / 65536.0}};
    for (const auto& c : cases) {
        release = c.release;
        overflow_flag = 0;
        float_calls = 0;
        // Set directly, because start_fixed would square 200, overflow and raise the flag before
        // the step has run.
        z_old_fixed = fxc(200, 0);
        fn_times_fn_step_fixed(nullptr, nullptr, nullptr);
        // Only fn1 counts its calls, so one call means the product was recomputed once in double.
        EXPECT_EQ(float_calls, 1);
        EXPECT_DOUBLE_EQ(z_new_float.x, 80000.0);
        EXPECT_EQ(z_new_fixed.x, trunc_to_s32(c.expect_x)) << c.release;
    }
}

// The shift value is compared with the square of z, not with z: 0.5 squared is exactly 0.25 and
// takes fn2, 0.4999 squared falls just short and takes fn1.
TEST_F(FunctionSteps, FnOrFnUsesFn2FromTheShiftValueOn)
{
    chosen_fn_float[1] = double_float;
    chosen_fn_fixed[1] = double_fixed;
    param1_float = {0, 0};
    param1_fixed = {0, 0};
    param2_float = {0.25, 0};   // parameter 3: the shift value
    param2_fixed = fxc(0.25, 0);
    struct Case {
        double x;
        double factor;   // 2: fn2, 1: fn1
    } cases[] = {{0.5, 2}, {0.4999, 1}, {0.6, 2}};
    for (const auto& c : cases) {
        start_float(c.x, 0);
        julia_fn_or_fn_step_float(nullptr, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(z_new_float.x, c.factor * c.x) << c.x;
        start_fixed(c.x, 0);
        julia_fn_or_fn_step_fixed(nullptr, nullptr, nullptr);
        EXPECT_EQ(z_new_fixed.x, static_cast<int32_t>(c.factor) * fx(c.x)) << c.x;
    }
    param1_float = {0.5, 0.5};
    start_float(0.5, 0);
    lambda_fn_or_fn_step_float(nullptr, nullptr, nullptr);
    // fn2 doubles 0.5 to 1, and multiplying by (0.5, 0.5) gives the parameter back; fn1 would give
    // half of it.
    EXPECT_DOUBLE_EQ(z_new_float.x, 0.5);
    EXPECT_DOUBLE_EQ(z_new_float.y, 0.5);
}

TEST_F(FunctionSteps, FnPlusExpLimits)
{
    // Beyond the limit the step returns 1 before computing a new value.
    param1_float = {0, 0};
    param1_fixed = {0, 0};
    // The double limit of 640 is refused when reached, with either sign. The fixed limit of 8 is
    // still accepted and refused one unit beyond, for x and for y.
    struct FloatCase {
        double x;
        bool computed;
    } float_cases[] = {{639.9, true}, {640, false}, {-640, false}};
    for (const auto& c : float_cases) {
        start_float(c.x, 0);
        // A marker the computed cases do not produce: if it is still there, the step left before
        // storing a value.
        z_new_float = {-1, -1};
        int16_t r = fn_plus_exp_step_float(nullptr, nullptr, nullptr);
        EXPECT_EQ(z_new_float.x != -1, c.computed) << c.x;
        if (!c.computed) {
            EXPECT_EQ(r, 1);
        }
    }
    // Leaves the exponential as the whole result. At the limit e^8 is about 2981, which fits
    // 16.16.
    chosen_fn_fixed[0] = zero_fixed;
    struct FixedCase {
        int32_t x, y;
        bool computed;
    } fixed_cases[] = {{8 << 16, 0, true}, {(8 << 16) + 1, 0, false}, {0, -(8 << 16) - 1, false}, {-(8 << 16), 0, true}};
    for (const auto& c : fixed_cases) {
        overflow_flag = 0;
        z_old_fixed = {c.x, c.y};
        z_new_fixed = {-1, -1};
        int16_t r = fn_plus_exp_step_fixed(nullptr, nullptr, nullptr);
        EXPECT_EQ(z_new_fixed.x != -1, c.computed) << c.x;
        if (!c.computed) {
            EXPECT_EQ(r, 1);
        }
    }
}

TEST_F(FunctionSteps, FormulasAgreeAcrossArithmetics)
{
    // fn1 = ident, fn2 = 2z: each step against its formula, double and fixed.
    chosen_fn_float[1] = double_float;
    chosen_fn_fixed[1] = double_fixed;
    param1_float = {0.5, -0.25};
    param2_float = {-0.75, 0.5};
    param1_fixed = fxc(0.5, -0.25);
    param2_fixed = fxc(-0.75, 0.5);
    using C = std::complex<double>;
    // c equals p1 because the fixture points the current parameter at param1. z is small, so
    // nothing overflows in fixed point and fn(z*z) stays on its fixed route.
    C p1(0.5, -0.25), p2(-0.75, 0.5), z(0.3, -0.4), c = p1, z2 = z * z;
    // Expected values follow from fn1(z) = z and fn2(z) = 2z: fn+fn special 1 is z + 2z = 3z and
    // special 2 is z - 2z = -z.
    struct Case {
        const char* name;
        OrbitStepFn f, x;
        C expect;
    } cases[] = {
        {"fn+zsqrd", fn_plus_zsqrd_step_float, fn_plus_zsqrd_step_fixed, z + z2 + c},
        {"fn*z+z", fn_z_plus_z_step_float, fn_z_plus_z_step_fixed, p1 * z * z + p2 * z},
        {"fn*z+z 1", fn_z_plus_z_special1_step_float, fn_z_plus_z_special1_step_fixed, z * z + z},
        {"fn*z+z 2", fn_z_plus_z_special2_step_float, fn_z_plus_z_special2_step_fixed, z * z - z},
        {"sqr(fn)", sqr_fn_step_float, sqr_fn_step_fixed, z * z},
        {"fn+fn", fn_plus_fn_step_float, fn_plus_fn_step_fixed, p1 * z + p2 * 2.0 * z},
        {"fn+fn 1", fn_plus_fn_special1_step_float, fn_plus_fn_special1_step_fixed, 3.0 * z},
        {"fn+fn 2", fn_plus_fn_special2_step_float, fn_plus_fn_special2_step_fixed, -z},
        {"trig a", trig_special_a_step_float, trig_special_a_step_fixed, p1 * z + p2 * z2},
        {"trig b", trig_special_b_step_float, trig_special_b_step_fixed, z + z2},
        {"trig c", trig_special_c_step_float, trig_special_c_step_fixed, z - z2},
        {"fn*fn", fn_times_fn_step_float, fn_times_fn_step_fixed, z * 2.0 * z},
        {"fn(z*z)", fn_of_zsqr_step_float, fn_of_zsqr_step_fixed, z2},
        {"lambdafn", lambda_fn_step_float, lambda_fn_step_fixed, c * z},
    };
    for (const auto& k : cases) {
        start_float(z.real(), z.imag());
        k.f(nullptr, nullptr, nullptr);
        EXPECT_NEAR(z_new_float.x, k.expect.real(), 1e-14) << k.name;
        EXPECT_NEAR(z_new_float.y, k.expect.imag(), 1e-14) << k.name;
        start_fixed(z.real(), z.imag());
        k.x(nullptr, nullptr, nullptr);
        // 2e-4 is about 13 units of 1/65536, room for the bits lost in converting the inputs and
        // in each fixed product.
        EXPECT_NEAR(z_new_fixed.x / 65536.0, k.expect.real(), 2e-4) << k.name;
        EXPECT_NEAR(z_new_fixed.y / 65536.0, k.expect.imag(), 2e-4) << k.name;
    }
}

}  // namespace
