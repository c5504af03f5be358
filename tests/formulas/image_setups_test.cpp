// Image set-ups: the fast-loop choice, step variants, symmetry rules,
// parameter clamps, finite attractors and the loud failure of later routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "files/keyword_rows_files.h"
#include "state/formula_state.h"
#include "formulas/fast_float_loop.h"
#include "formulas/later_routines.h"
#include "formulas/quadratic_steps.h"
#include "formulas/type_routines.h"
#include "type_state_fixture.h"
#include "formula_compiler/formula_loader.h"

namespace {
// Tests set the globals first, since the set-up reads them during the call, and then compare the
// globals and the current row's routine pointers that it leaves behind.
class Setups : public TypeStateTest {
protected:
    int16_t run_setup(int16_t type)
    {
        // The row has to be selected first, because the next line calls through
        // current_type_entry.
        make_current(type);
        // The result is 1 when the set-up accepts the image and 0 when it refuses it, as for a
        // formula row whose entry cannot be loaded.
        return current_type_entry->image_setup();
    }
};

// One departure from the baseline state. breaks[k] is true when that change must send row k to the
// standard escape_time_pixel instead of its fast loop.
struct FastCase {
    const char* name;
    std::function<void()> change;
    bool breaks[4];   // mandel, julia, *mandel, *julia
};
}

// Tries the 20 changes on each of the four rows, 80 set-ups in all, because a setting may matter
// to one arithmetic or one row only. An escape limit of 10 takes just the fixed rows off the fast
// loop, sound 2 just the floating ones, and finattract just the two Julia rows.
TEST_F(Setups, FastLoopConditions)
{
    const FastCase cases[] = {
        {"defaults", [] {}, {false, false, false, false}},
        {"debugflag 90", [] { debugflag = 90; }, {true, true, true, true}},
        {"inversion", [] { invert_mode = 3; }, {true, true, false, false}},
        {"decomposition", [] { decomp[0] = 256; }, {true, true, true, true}},
        {"escape limit", [] { escape_limit = 10; }, {true, true, false, false}},
        {"shift 24", [] { set_shift(24); }, {true, true, false, false}},
        {"potential", [] { potential_on = 1; }, {true, true, false, false}},
        {"distance estimator", [] { distest_value = 1; }, {false, false, true, true}},
        {"biomorph", [] { biomorph_in_effect = 0; }, {true, true, true, true}},
        {"inside zmag", [] { inside = -59; }, {true, true, true, true}},
        {"inside -2", [] { inside = -2; }, {false, false, true, true}},
        {"outside real", [] { outside = -2; }, {true, true, false, false}},
        {"outside -7", [] { outside = -7; }, {true, true, true, true}},
        {"initorbit value", [] { init_orbit_mode = 1; }, {true, false, true, true}},
        {"initorbit pixel", [] { init_orbit_mode = 2; }, {false, false, false, false}},
        {"finattract", [] { finattract = 1; }, {false, true, false, true}},
        {"sound", [] { sound = 2; }, {false, false, true, true}},
        {"explorer", [] { explorer_active = 1; }, {true, true, true, true}},
        {"bailoutest real", [] { bailoutest = 1; }, {true, true, true, true}},
        {"orbitsave sound", [] { orbitsave = 2; }, {true, true, true, true}},
    };
    // The order matches the columns of breaks. Rows 0 and 1 are the fixed-point pair and 4 and 6
    // the floating pair, so k < 2 below picks which fast loop to expect.
    const int16_t types[4] = {0, 1, 4, 6};
    for (const FastCase& c : cases) {
        for (int k = 0; k < 4; ++k) {
            // The framework calls SetUp once per test, not once per case. Calling the pair by hand
            // rebuilds the state, so a change such as debugflag 90 cannot leak into the next case.
            // TearDown comes first to close the SetUp already made, and the framework's own
            // TearDown closes the last one.
            TearDown();
            SetUp();
            // The baseline must be in place before c.change(), or the shift 24 case would be
            // overwritten here. That same case shows that the fixed rows lose the fast loop at 24.
            set_shift(29);
            periodicity_tolerance_fixed = 1;
            c.change();
            // Cleared so that a set-up which chooses nothing fails, rather than passing on the
            // routine left by the previous case.
            pixel_routine = nullptr;
            EXPECT_EQ(run_setup(types[k]), 1);
            const auto fast = k < 2 ? escape_time_pixel_fast_fixed : escape_time_pixel_fast_float;
            EXPECT_EQ(pixel_routine, c.breaks[k] ? escape_time_pixel : fast) << c.name << " on row " << types[k];
        }
    }
}

TEST_F(Setups, FastLoopConstantsAndFpuLoop)
{
    set_shift(24);   // standard routine: mandel takes the pixel as its constant
    current_param_fixed = nullptr;
    run_setup(0);
    EXPECT_EQ(current_param_fixed, &pixel_point_fixed);
    run_setup(1);
    EXPECT_EQ(current_param_fixed, &param1_fixed);
    set_shift(29);
    // The run of row 1 left &param1_fixed here. Clearing it again lets the check below tell "not
    // assigned" from "assigned earlier".
    current_param_fixed = nullptr;
    run_setup(0);
    EXPECT_EQ(current_param_fixed, nullptr);   // the fast loop needs no constant
    // The loop follows the processor pair: 286 with 87 gives the 87 loop, and 386 with 387 gives
    // the 387 loop. Row 4 is set up again after the change because the choice is made during
    // set-up.
    cpu_type = 286;
    fpu_type = 87;
    run_setup(4);
    EXPECT_EQ(fpu_mandel_loop, mandel_fpu87_iterate);
    cpu_type = 386;
    fpu_type = 387;
    run_setup(4);
    EXPECT_EQ(fpu_mandel_loop, mandel_fpu387_iterate);
    EXPECT_EQ(current_param_float, &pixel_point_float);
}

// A whole exponent with a zero imaginary part takes the plain power step, anything else the
// complex one. So 3 + 0i is plain, while 2.5 + 0i and 2 + 0.5i are complex.
TEST_F(Setups, PowerStepChoiceAndSymmetry)
{
    struct Case {
        int16_t type;
        double p3, p4;
        OrbitStepFn step;
        int16_t symmetry;
    };
    // Parity decides the symmetry of the plain step. On rows 51 and 53 exponent 3 gives
    // XYAXIS_NOPARM, and 2 on row 53 keeps XAXIS_NOIMAG. On row 54 exponent 2 gives ORIGIN and 3
    // gives NOSYM.
    const Case cases[] = {
        {51, 2.5, 0, zpower_complex_step_fixed, NOSYM},
        {53, 2.5, 0, zpower_complex_step_float, XAXIS_NOIMAG},   // the row's symmetry stays
        {51, 3, 0, zpower_step_fixed, XYAXIS_NOPARM},
        {53, 3, 0, zpower_step_float, XYAXIS_NOPARM},
        {53, 2, 0, zpower_step_float, XAXIS_NOIMAG},
        {53, 2, 0.5, zpower_complex_step_float, NOSYM},
        {54, 3, 0, zpower_step_float, NOSYM},
        {54, 2, 0, zpower_step_float, ORIGIN},
        {52, 2, 0, zpower_step_fixed, ORIGIN},
        {52, 2.5, 0, zpower_complex_step_fixed, NOSYM},
    };
    // The cases share one state, so both parts of the exponent are written each time. Otherwise
    // the 0.5 of one case would make the next one complex.
    for (const Case& c : cases) {
        param_values[2] = c.p3;
        param_values[3] = c.p4;
        run_setup(c.type);
        EXPECT_EQ(current_type_entry->orbit_step, c.step) << c.type << " " << c.p3;
        EXPECT_EQ(current_symmetry, c.symmetry) << c.type << " " << c.p3;
    }
    // Exponent 2 + 0i took the plain step on this row above. With debugflag 6000 the same input
    // must take the complex one.
    debugflag = 6000;
    param_values[2] = 2;
    param_values[3] = 0;
    run_setup(53);
    EXPECT_EQ(current_type_entry->orbit_step, zpower_complex_step_float);
}

// The two functions and the second factor pick the step together. For sin with sqr, a factor of 1,
// -1 or 0.5 gives the b, c or a step. Without sqr, 1 and -1 give special1 and special2, and 2
// stays with the general step.
TEST_F(Setups, FnPlusFnForms)
{
    struct Case {
        uint8_t fn1, fn2;
        double p3;
        TypeRoutineFn start;
        OrbitStepFn step;
        int16_t symmetry;
    };
    // A pair containing FN_SQR also changes the pixel start to the squares version, so start and
    // step have to be switched together.
    const Case cases[] = {
        {FN_SIN, FN_SQR, 1, julia_pixel_start_squares_fixed, trig_special_b_step_fixed, XAXIS},
        {FN_SIN, FN_SQR, -1, julia_pixel_start_squares_fixed, trig_special_c_step_fixed, XAXIS},
        {FN_SIN, FN_SQR, 0.5, julia_pixel_start_squares_fixed, trig_special_a_step_fixed, XAXIS},
        {FN_SIN, FN_SIN, 1, julia_pixel_start_fixed, fn_plus_fn_special1_step_fixed, PI_SYM},
        {FN_SINH, FN_SIN, -1, julia_pixel_start_fixed, fn_plus_fn_special2_step_fixed, XYAXIS},
        {FN_COS, FN_FLIP, 2, julia_pixel_start_fixed, fn_plus_fn_step_fixed, NOSYM},
    };
    for (const Case& c : cases) {
        trig_fn_index[0] = c.fn1;
        trig_fn_index[1] = c.fn2;
        // The first factor is held at 1 + 0i and the second has no imaginary part, which leaves
        // the functions and p3 as the only things that vary.
        param_values[0] = 1;
        param_values[1] = 0;
        param_values[2] = c.p3;
        param_values[3] = 0;
        run_setup(19);
        EXPECT_EQ(current_type_entry->pixel_start, c.start) << int(c.fn1) << "/" << int(c.fn2) << " " << c.p3;
        EXPECT_EQ(current_type_entry->orbit_step, c.step) << int(c.fn1) << "/" << int(c.fn2) << " " << c.p3;
        EXPECT_EQ(current_symmetry, c.symmetry) << int(c.fn1) << "/" << int(c.fn2);
    }
    // The loop ended with cos and flip, so the pair is set again. Row 33 must then choose the
    // floating counterparts of the first case.
    trig_fn_index[0] = FN_SIN;
    trig_fn_index[1] = FN_SQR;
    param_values[2] = 1;
    run_setup(33);
    EXPECT_EQ(current_type_entry->pixel_start, julia_pixel_start_squares_float);
    EXPECT_EQ(current_type_entry->orbit_step, trig_special_b_step_float);
}

TEST_F(Setups, FunctionTypeSymmetries)
{
    trig_fn_index[0] = FN_COS;
    // The cosine also uses the sine step here, so the step alone does not tell which function was
    // chosen.
    run_setup(44);   // lambdafn
    EXPECT_EQ(current_symmetry, PI_SYM);
    EXPECT_EQ(current_type_entry->orbit_step, lambda_sin_step_fixed);
    run_setup(50);   // mandelfn keeps the general step for cos
    EXPECT_EQ(current_symmetry, XYAXIS_NOPARM);
    EXPECT_EQ(current_type_entry->orbit_step, lambda_fn_step_fixed);
    trig_fn_index[0] = FN_EXP;
    run_setup(49);
    EXPECT_EQ(current_type_entry->orbit_step, lambda_exp_step_float);
    EXPECT_EQ(current_symmetry, NOSYM);

    trig_fn_index[0] = FN_COS;
    trig_fn_index[1] = FN_SIN;
    run_setup(34);   // fn*fn beyond the table: cos with sin
    EXPECT_EQ(current_symmetry, PI_SYM);
    trig_fn_index[0] = FN_LOG;
    trig_fn_index[1] = FN_SQR;
    run_setup(35);
    // The expected value is read from the table itself, so this pins which cell the set-up uses,
    // not what the cell holds.
    EXPECT_EQ(current_symmetry, fn_product_symmetry[5][6]);

    trig_fn_index[0] = FN_FLIP;
    param_values[1] = 0;
    param_values[3] = 0;
    run_setup(38);   // fn*z+z
    EXPECT_EQ(current_symmetry, YAXIS);
    // Elements 1 and 3 are still zero from above, so the factors are exactly 1 and -1, the pair
    // for which the special2 step is expected.
    param_values[0] = 1;
    param_values[2] = -1;
    trig_fn_index[0] = FN_COSH;
    run_setup(39);
    EXPECT_EQ(current_symmetry, XYAXIS);
    EXPECT_EQ(current_type_entry->orbit_step, fn_z_plus_z_special2_step_float);
}

// These set-ups write corrected values back into the globals they read, so each check looks at the
// parameter after the run.
TEST_F(Setups, ParameterClampsAndRewrites)
{
    // An exponent below 1 is raised to 1. The odd result 1 gives XAXIS_NOPARM here, while the even
    // 4 on row 157 gives XYAXIS_NOPARM.
    param_values[2] = 0.5;
    run_setup(21);   // vorksmandel
    EXPECT_EQ(param_values[2], 1.0);
    EXPECT_EQ(int_power, 1);
    EXPECT_EQ(current_symmetry, XAXIS_NOPARM);
    param_values[2] = 0.5;
    run_setup(157);
    EXPECT_EQ(param_values[2], 1.0);
    param_values[2] = 4;
    run_setup(157);
    EXPECT_EQ(current_symmetry, XYAXIS_NOPARM);

    // Both parameters are held to the range 0 to 1, so -1 becomes 0 and 2 becomes 1.
    param_values[0] = -1;
    param_values[1] = 2;
    run_setup(169);   // volterra-lotka
    EXPECT_EQ(param_values[0], 0.0);
    EXPECT_EQ(param_values[1], 1.0);
    EXPECT_EQ(current_param_float, &param1_float);
    // NaN compares false with every number, so a plain pair of "below 0" and "above 1" tests would
    // let it through. It must come out as 0.
    param_values[0] = std::nan("");
    run_setup(169);
    EXPECT_EQ(param_values[0], 0.0);

    struct Phoenix {
        int16_t type;
        double degree;
        bool floating;
        OrbitStepFn step;
        double rewritten;
        int16_t type_degree;
    };
    // The degree is cut to a whole number: 3.5 becomes 3. Upward steps store one less in
    // type_degree (3 gives 2, 5 gives 4), and the downward one takes two from the size (-3 gives
    // 1). Results between -2 and 1 become 0 and use the plain step.
    const Phoenix cases[] = {
        {147, 1.7, false, phoenix_step_fixed, 0, -1},
        {147, -2, false, phoenix_step_fixed, 0, -1},
        {147, 3.5, false, phoenix_degree_up_step_fixed, 3, 2},
        {148, -3, true, phoenix_degree_down_step_float, -3, 1},
        {161, 5, false, phoenix_complex_degree_up_step_fixed, 5, 4},
        {164, 0, true, phoenix_complex_step_float, 0, -1},
    };
    for (const Phoenix& c : cases) {
        // The complex rows 161 and 164 keep the degree in element 4, and rows 147 and 148 keep it
        // in element 2.
        const int index = c.type >= 161 ? 4 : 2;
        param_values[index] = c.degree;
        float_requested = c.floating;
        // Preset to -1 so that a degree left by the case before, such as 2, cannot pass as this
        // case's result.
        type_degree = -1;
        run_setup(c.type);
        EXPECT_EQ(current_type_entry->orbit_step, c.step) << c.type << " " << c.degree;
        EXPECT_EQ(param_values[index], c.rewritten);
        EXPECT_EQ(type_degree, c.type_degree);
    }

    inside = -101;
    run_setup(121);   // circle: startrail becomes 0
    EXPECT_EQ(inside, 0);

    periodicity_check = 1;
    run_setup(93);   // *spider
    EXPECT_EQ(periodicity_check, 4);
}

// Release 1960 selects the old step. At release 2004 the special step is expected with debugflag
// 96, and the general one once the flag is back at 0.
TEST_F(Setups, PopcornStepByRelease)
{
    trig_fn_index[0] = FN_SIN;
    trig_fn_index[1] = FN_TAN;
    trig_fn_index[2] = FN_SIN;
    trig_fn_index[3] = FN_TAN;
    param_values[0] = 0.05;
    param_values[2] = 3;
    release = 1960;
    run_setup(61);
    EXPECT_EQ(current_type_entry->orbit_step, popcorn_old_step_float);
    release = 2004;
    debugflag = 96;
    run_setup(106);
    EXPECT_EQ(current_type_entry->orbit_step, popcorn_special_step_fixed);
    EXPECT_EQ(current_symmetry, ORIGIN);
    debugflag = 0;
    run_setup(105);
    EXPECT_EQ(current_type_entry->orbit_step, popcorn_step_float);
}

TEST_F(Setups, VorksJuliaFactorAndSimpleSetups)
{
    param1_float = {1, 1};
    // The factor is param1 to the power of the exponent less one, here 3: (1 + i)^2 = 2i, and 2i(1
    // + i) = -2 + 2i.
    param_values[2] = 4;
    run_setup(158);
    EXPECT_EQ(vorks_factor_float.x, -2);   // (1 + i)^3
    EXPECT_EQ(vorks_factor_float.y, 2);
    EXPECT_EQ(z_old_float.x, 1);

    // Set to 1 first so that the 0 afterwards proves the set-up turned the check off.
    periodicity_check = 1;
    run_setup(12);
    EXPECT_EQ(periodicity_check, 0);
    EXPECT_EQ(orbit_aux_fixed.x, fixed_one);
    EXPECT_EQ(orbit_aux_fixed.y, fixed_one / 2);
    run_setup(23);
    EXPECT_EQ(unity_two_fixed, 2 * fixed_one);
}

// ---- Finite attractors ----

TEST_F(Setups, JuliaAtTheOriginFindsItsFixedPoint)
{
    // With c = 0 the orbit of 0 under z^2 + c never moves, so the search must record the origin
    // with period 1. Finding it also turns the periodicity check off.
    set_shift(24);
    finattract = 1;
    periodicity_check = 1;
    periodicity_tolerance_fixed = fx(1e-6);
    param1_fixed = {0, 0};
    run_setup(1);
    ASSERT_EQ(attractor_count, 1);
    EXPECT_EQ(attractor_list_fixed[0].x, 0);
    EXPECT_EQ(attractor_list_fixed[0].y, 0);
    EXPECT_EQ(attractor_periods[0], 1);
    EXPECT_EQ(periodicity_check, 0);
    EXPECT_EQ(maxiter, 150);
}

TEST_F(Setups, EscapingStartRecordsNothing)
{
    finattract = 1;
    periodicity_check = 1;
    periodicity_tolerance = 1e-6;
    // From 0 the orbit goes to 2 + 2i and then 2 + 10i, and keeps growing. With no attractor
    // recorded, periodicity_check has to keep its value.
    param1_float = {2, 2};
    debugflag = 90;   // standard routine, so the attractor search runs
    run_setup(6);
    EXPECT_EQ(attractor_count, 0);
    EXPECT_EQ(periodicity_check, 1);
}

TEST_F(Setups, AttractorSearchLimits)
{
    make_current(6);
    periodicity_tolerance = 1e-6;
    param1_float = {0, 0};
    // find_attractors is called directly here, so the test sets the constant's pointer that a full
    // set-up would have set.
    current_param_float = &param1_float;
    finattract = 0;
    find_attractors(0, 0);
    EXPECT_EQ(attractor_count, 0);   // nothing known and finattract off
    // With eight attractors already recorded, the call must leave the count alone.
    attractor_count = 8;
    find_attractors(0, 0);
    EXPECT_EQ(attractor_count, 8);
    attractor_count = 0;
    finattract = 1;
    param1_float = {-1, 0};   // the period-2 cycle 0, -1
    find_attractors(0, 0);
    ASSERT_EQ(attractor_count, 1);
    EXPECT_EQ(attractor_periods[0], 2);
}

// ---- Loud failure of routines built later ----

TEST_F(Setups, FormulaRowWithoutALoadableFormulaDrawsNothing)
{
    // No formula file holds the entry: the set-up refuses the image.
    char kept[sizeof formulaname];
    // formulaname is shared by the whole program, so it is kept and put back at the end. The
    // checks use EXPECT, not ASSERT, so a failure still reaches the restore.
    std::snprintf(kept, sizeof kept, "%s", formulaname);
    std::snprintf(formulaname, sizeof formulaname, "%s", "no-such-entry-here");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_setup(73), 0);
    EXPECT_NE(load_formula_entry("no-such-entry-here", 0), 0);
    testing::internal::GetCapturedStderr();
    std::snprintf(formulaname, sizeof formulaname, "%s", kept);
}

TEST_F(Setups, FixedSearchStartsFromTheIntegerParts)
{
    // From 1.2 the double orbit of z^2 escapes; the fixed search starts at the
    // integer parts 1 and 1 (for x and x^2) and finds the fixed point 1.
    finattract = 1;
    periodicity_tolerance = 1e-6;
    periodicity_tolerance_fixed = 1;
    make_current(1);   // julia, fixed point
    // The shift is set before param1_fixed and the search, so the expected fixed_one is in the
    // same scale as the orbit.
    set_shift(24);
    param1_fixed = {0, 0};
    current_param_fixed = &param1_fixed;
    // The point 1 repels, since the slope of z^2 there is 2 and an error would double each step.
    // It is found only because the integer start is exact: 1 squared is 1 again.
    find_attractors(1.2, 0);
    ASSERT_EQ(attractor_count, 1);
    EXPECT_EQ(attractor_list_fixed[0].x, fixed_one);
    EXPECT_EQ(attractor_list_fixed[0].y, 0);

    // Cleared so that the point just found is not counted for the floating row, whose orbit 1.2,
    // 1.44, 2.07, 4.3 escapes.
    attractor_count = 0;
    make_current(6);   // *julia
    param1_float = {0, 0};
    current_param_float = &param1_float;
    find_attractors(1.2, 0);
    EXPECT_EQ(attractor_count, 0);
}
