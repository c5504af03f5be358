// The built-in operand pair between images and the old-release zero-base
// rule as the image loader's fix-ups set it.
#include "files/image_load.h"
#include "files/keyword_rows_view.h"
#include "formulas/complex_functions.h"
#include "frm_fixture.h"
#include "formula_compiler/formula_loader.h"

namespace {
using namespace frm_test;

class Compat : public FrmTest {
protected:
    int16_t saved_type_ = 0, saved_function_given_ = 0;
    void SetUp() override
    {
        FrmTest::SetUp();
        saved_type_ = fractal_type;
        saved_function_given_ = function_given;
        function_given = 1;   // keep the fixture's functions
    }
    void TearDown() override
    {
        fractal_type = saved_type_;
        function_given = saved_function_given_;
        power_zero_compat = 0;
        FrmTest::TearDown();
    }
};

// The fixed multiply and power pop the pair; operand_next then rests on a
// slot of the pair itself, one below operand_top.
TEST_F(Compat, BuiltInPairKeepsAGuardBelowItsBase)
{
    free_formula_memory();
    ASSERT_EQ(formula_memory_present, 0);
    init_formula_globals();
    EXPECT_EQ(formula_stack, &builtin_operand_pair[1]);
    EXPECT_EQ(operand_top, &builtin_operand_pair[2]);
    EXPECT_EQ(operand_next, operand_top - 1);
    struct Case {
        const char* what;
        void (*op)();
        FixedComplex a, b, result;
    } cases[] = {
        {"multiply", formula_mul_fixed, {2 << 16, 0}, {3 << 16, 1 << 16}, {6 << 16, 2 << 16}},
        {"power", formula_pwr_fixed, {2 << 16, 0}, {2 << 16, 0}, {4 << 16, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        init_formula_globals();
        operand_next->l = c.a;
        operand_top->l = c.b;
        c.op();
        ASSERT_EQ(operand_top, &builtin_operand_pair[1]);
        ASSERT_EQ(operand_next, &builtin_operand_pair[0]);
        EXPECT_NEAR(operand_top->l.x, c.result.x, 2);
        EXPECT_NEAR(operand_top->l.y, c.result.y, 2);
    }
}

// Formula images of releases before 1900, or any formula image with
// debugflag 94, take 0^w through the logarithm of 0 on the slow path.
TEST_F(Compat, OldReleaseFormulaImagesUseTheOldZeroBaseRule)
{
    struct Case {
        int16_t type, release, debugflag;
        int16_t compat;
    } cases[] = {
        {72, 1899, 0, 1}, {73, 1899, 0, 1}, {73, 1900, 0, 0}, {72, 2004, 0, 0},
        {73, 2004, 94, 1}, {0, 1899, 0, 0}, {0, 2004, 94, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " release " + std::to_string(c.release) + " debugflag " +
                     std::to_string(c.debugflag));
        fractal_type = c.type;
        release = c.release;
        debugflag = c.debugflag;
        power_zero_compat = static_cast<int16_t>(1 - c.compat);
        compat_fixups_flags();
        EXPECT_EQ(power_zero_compat, c.compat);
        if (c.type == 0) continue;
        // The slow double "^" on the loaded settings.
        debugflag = 90;
        ASSERT_EQ(load_body("z = 0^(0.5,0)"), 0) << shown;
        run(1);
        EXPECT_EQ(re(VAR_Z), c.compat ? 1.0 : 0.0);
        EXPECT_EQ(overflow_flag, c.compat ? 0 : 1);
    }
}

}  // namespace
