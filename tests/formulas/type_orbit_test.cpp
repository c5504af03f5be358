// A type made current with its defaults, set up, started at a pixel and
// iterated: the fixed-point and floating-point twins and a plain complex
// iteration agree on when the orbit escapes.
#include <gtest/gtest.h>

#include <complex>

#include "state/formula_state.h"
#include "formulas/type_defaults.h"
#include "type_state_fixture.h"
#include "formula_compiler/formula_loader.h"

namespace {
// Runs one plane point through the set-up and orbit functions of a type's table row and compares
// the escape step with a direct std::complex iteration. run_pixel loads the type's defaults, fills
// the view and parameter globals in both floating and fixed form, then calls image_setup,
// pixel_start and orbit_step through current_type_entry. plain_count supplies the reference, which
// both twins must match exactly. A second test checks the values init_formula_globals derives from
// the shift.
class TypeOrbit : public TypeStateTest {
protected:
    // One pixel at plane point c of a 1 x 1 view.
    int run_pixel(int16_t type, double cx, double cy, int limit, double exponent)
    {
        fractal_type = type;
        load_type_defaults();
        if (type == 51 || type == 53)
            param_values[2] = exponent;
        make_current(type);
        view_xmin = cx;
        view_ymax = cy;
        for (auto& s : pixel_steps)
            s = 0;
        // fx scales by the fixed_one written here, so the shift is set before the conversions
        // below; at shift 24, 0.5 becomes 8388608.
        set_shift(24);
        view_corners_fixed[0] = fx(cx);
        view_corners_fixed[3] = fx(cy);
        for (auto& s : pixel_steps_fixed)
            s = 0;
        param1_float = {param_values[0], param_values[1]};
        param2_float = {param_values[2], param_values[3]};
        param1_fixed = {fx(param_values[0]), fx(param_values[1])};
        param2_fixed = {fx(param_values[2]), fx(param_values[3])};
        init_formula_globals();
        pixel_col = pixel_row = 0;
        pixel_point_float.y = cy;
        pixel_point_fixed.y = fx(cy);
        EXPECT_EQ(current_type_entry->image_setup(), 1);
        // Cleared after the set-up, so only an overflow raised by pixel_start or the orbit itself
        // counts as an escape.
        overflow_flag = 0;
        current_type_entry->pixel_start();
        for (int n = 0; n < limit; ++n)
            if (current_type_entry->orbit_step(nullptr, nullptr, nullptr) || overflow_flag)
                return n;
        return limit;
    }
};

int plain_count(std::complex<double> c, int power, int limit)
{
    // Starting at c rather than 0 makes step 0 test c^power + c. For c = 0.5 + 0.5i and power 2
    // the squared magnitudes are 1.25, 2.3125, about 2.91 and then above 4, so the count is 3.
    std::complex<double> z = c;
    for (int n = 0; n < limit; ++n) {
        std::complex<double> w = z;
        for (int k = 1; k < power; ++k)
            w *= z;
        z = w + c;
        if (std::norm(z) >= 4.0)
            return n;
    }
    return limit;
}
}

TEST_F(TypeOrbit, TwinsAgreeWithAPlainIteration)
{
    struct Case {
        int16_t fixed_row, float_row;
        int power;
        double cx, cy;
    };
    const Case cases[] = {
        {0, 4, 2, 0.5, 0.5},   {0, 4, 2, -0.75, 0.25}, {0, 4, 2, 0.3, -0.6},
        {24, 155, 4, -0.9, 0.2}, {24, 155, 4, -0.8, 0.1},
        {51, 53, 3, -0.55, 0.35}, {21, 157, 2, 0.4, 0.4},   // vorks with exponent 1 is the Mandelbrot set
    };
    for (const Case& c : cases) {
        const int reference = plain_count({c.cx, c.cy}, c.power, 200);
        // A point that never escapes would return 200 from all three iterations and agree without
        // testing anything.
        ASSERT_LT(reference, 200) << "choose points that escape";
        const int fixed = run_pixel(c.fixed_row, c.cx, c.cy, 200, c.power);
        const int floating = run_pixel(c.float_row, c.cx, c.cy, 200, c.power);
        EXPECT_EQ(floating, reference) << fractalspecific[c.float_row].name << " at " << c.cx << "," << c.cy;
        EXPECT_EQ(fixed, reference) << fractalspecific[c.fixed_row].name << " at " << c.cx << "," << c.cy;
    }
}

TEST_F(TypeOrbit, FormulaGlobalsForTheImage)
{
    set_shift(24);
    // This flag and operand_top get values that differ from the expected ones, so the checks show
    // that init_formula_globals resets them.
    formula_uses_p2 = 1;
    operand_top = nullptr;
    init_formula_globals();
    EXPECT_EQ(fixed_fudge, 16777216.0);
    EXPECT_EQ(fixed_float_limit, 2147483647.0 / 16777216.0);
    EXPECT_EQ(fixed_shift_back, 8);
    EXPECT_EQ(fixed_shift_less16, 8);
    EXPECT_EQ(fixed_shift_less1, 23);
    EXPECT_EQ(formula_uses_p2, 0);
    EXPECT_EQ(operand_top, &builtin_operand_pair[2]);
    EXPECT_EQ(operand_next, operand_top - 1);
    EXPECT_EQ(formula_vars, builtin_formula_vars);
    EXPECT_EQ(offsetof(FormulaValue, d.y), 8u);
    EXPECT_EQ(offsetof(FormulaValue, l.y), 4u);
}
