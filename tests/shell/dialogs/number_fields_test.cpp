// The number fields of every dialog: a text that is no number ("0,25" as a
// decimal-comma locale writes it, "1e", a word, nothing) is refused by OK
// with a message that names the field, the field is the one selected again
// and nothing is stored; a number written with "." is taken, an exponent
// too, and a whole-number field takes the whole part of a number with a
// fraction.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "formulas/type_table.h"
#include "shell/dialogs/option_dialogs.h"
#include "shell/dialogs/threed_dialogs.h"
#include "shell/dialogs/type_dialogs.h"
#include "files/keyword_rows_3d.h"
#include "special/threed_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/starfield_state.h"
#include "../spine_test_support.h"

namespace {

// Gives the index in the full type table, which is what fractal_type holds, and not a row of a
// dialog's list. An unknown name gives -1, which the first test checks for before it uses the
// rows.
int16_t type_index(const char* name)
{
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (std::strcmp(fractalspecific[t].name, name) == 0)
            return t;
    return -1;
}

// Gives the dialogs a state in which their other fields can be read, so that the one text a test
// puts in decides whether OK accepts. The tests call SetUp() again between cases, so it must
// restore whatever an earlier OK stored.
class NumberFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        spine_test::reset_program_state();
        fractal_type = chosen_type = type_index("julia");
        // Must follow fractal_type, because the parameter dialog works on the current type and the
        // two have to name the same one.
        current_type_entry = &fractalspecific[fractal_type];
        // The values from here on differ from those the field rows store as their good change: 0
        // against 0.5 for a parameter, 150 against 500 for maxiter, 200 against 320 for xdots.
        // Each other_stored() is therefore false until an OK really stores something.
        param_values[0] = param_values[1] = 0.0;
        color_count = 256;
        maxiter = 150;
        bailout = 0;
        xdots = 200;
        ydots = 150;
        finattract = 0;
        std::strcpy(parmfile, "p.par");
        par_save_entry_name[0] = '\0';
        // Cleared first and then given its defaults, so no 3D value of an earlier case is left.
        threed_settings = ThreeDSettings{};
        reset_3d_defaults();
        threed_preview = 0;
        glasses_bright[0] = glasses_bright[1] = 100;
        starfield_values[0] = 30;
    }
    void TearDown() override { spine_test::reset_program_state(); }
};

// One number field of a dialog: OK with `text` in it (and a good change
// of another field beside it), and whether that other change was stored.
struct FieldRow {
    const char* dialog;
    int16_t id;
    const char* name;
    // Opens the controls from the present globals, changes two texts in that copy and hands it to
    // the dialog's OK step. No window is needed, and the globals change only if OK accepts.
    std::function<DialogOutcome(const std::string&)> ok;
    // Looks at the globals, not at the controls, so it tells whether OK stored the good change
    // beside the tested field.
    std::function<bool()> other_stored;
};

std::vector<FieldRow> field_rows()
{
    return {
        {"Fractal Parameters, a parameter", 201, "Real Part of Parameter",
         [](const std::string& t) {
             FracParamsControls c = frac_params_open();
             c.edits[0] = t;
             c.edits[1] = "0.5";
             return frac_params_ok(c);
         },
         [] { return param_values[1] == 0.5; }},
        {"Fractal Parameters, the bailout", 220, "Bailout Value",
         [](const std::string& t) {
             FracParamsControls c = frac_params_open();
             c.bailout = t;
             c.edits[0] = "0.5";
             return frac_params_ok(c);
         },
         [] { return param_values[0] == 0.5; }},
        {"Fractal Parameters, a corner", 224, "Ymax",
         [](const std::string& t) {
             FracParamsControls c = frac_params_open();
             c.corners[3] = t;
             c.bailout = "77";
             return frac_params_ok(c);
         },
         [] { return bailout == 77; }},
        {"Image", 260, "Y",
         [](const std::string& t) {
             // X is good and stands before the bad Y. An OK that stored each field as it read it
             // would leave xdots at 320, so the fields must all be checked before the first one is
             // stored.
             ImageControls c = image_open();
             c.x = "320";
             c.y = t;
             return image_ok(c);
         },
         [] { return xdots == 320; }},
        {"Basic Options", 340, "Decomp Option",
         [](const std::string& t) {
             BasicOptionsControls c = basic_options_open();
             c.maxiter = "500";
             c.decomp = t;
             return basic_options_ok(c);
         },
         [] { return maxiter == 500; }},
        {"Extended Options, the slope", 311, "Potential Slope",
         [](const std::string& t) {
             // finattract serves as the good change for both Extended Options rows, since it has
             // nothing to do with the slope or the inversion under test.
             ExtendedOptionsControls c = extended_options_open();
             c.finattract = "1";
             c.potential_slope = t;
             return extended_options_ok(c);
         },
         [] { return finattract == 1; }},
        {"Extended Options, the inversion", 332, "Inversion Center Y",
         [](const std::string& t) {
             ExtendedOptionsControls c = extended_options_open();
             c.finattract = "1";
             c.invert[2] = t;
             return extended_options_ok(c);
         },
         [] { return finattract == 1; }},
        {"Starfield", 351, "Percentage of Clumpiness",
         [](const std::string& t) {
             StarfieldControls c = starfield_open();
             c.values[0] = "77";
             c.values[1] = t;
             return starfield_ok(c);
         },
         [] { return starfield_values[0] == 77; }},
        {"Save Current Parameters", 232, "Number of Colors",
         [](const std::string& t) {
             SaveParControls c = save_par_open();
             c.name = "other";
             c.color_count = t;
             return save_par_ok(c);
         },
         [] { return std::strcmp(par_save_entry_name, "other") == 0; }},
        {"3D mode", 204, "Preview Factor",
         [](const std::string& t) {
             Select3DControls c = select3d_open();
             c.preview = true;
             c.coarse = t;
             return select3d_ok(c, false);
         },
         [] { return threed_preview == 1; }},
        {"Planar 3D Parameters", 209, "X Shift with Perspective",
         [](const std::string& t) {
             SurfaceControls c = surface_open();
             c.values[0] = "33";
             c.values[8] = t;
             return surface_ok(c);
         },
         [] { return threed_settings.x_rot == 33; }},
        {"Light Source Parameters", 204, "Light Source Smoothing Factor",
         [](const std::string& t) {
             LightControls c = light_open();
             c.values[0] = "33";
             c.values[3] = t;
             return light_ok(c);
         },
         [] { return threed_settings.light_x == 33; }},
        {"3D Parameters", 206, "Y-shift with perspective",
         [](const std::string& t) {
             Ifs3DControls c = ifs3d_open();
             c.values[0] = "33";
             c.values[5] = t;
             return ifs3d_ok(c);
         },
         [] { return threed_settings.x_rot == 33; }},
        {"Funny Glasses", 207, "Red brightness factor (%)",
         [](const std::string& t) {
             GlassesControls c = glasses_open();
             // Here the good value stands behind the tested one: values[7] ends in
             // glasses_bright[1], while the id 207 and the name in the message belong to
             // values[6].
             c.values[7] = "33";
             c.values[6] = t;
             return glasses_ok(c);
         },
         [] { return glasses_bright[1] == 33; }},
    };
}

TEST_F(NumberFields, ATextThatIsNoNumberIsRefusedByNameWithItsFieldSelectedAndNothingStored)
{
    ASSERT_GE(fractal_type, 0);
    for (const FieldRow& row : field_rows()) {
        // "1e", "1.2.3" and "0.5x" begin with a valid number, so reading only the front of the
        // text is not enough. "1e999" is written correctly but lies beyond the range of a double,
        // about 1.8e308, and is refused too.
        for (const char* text : {"0,25", "1e", "xyz", "", "1.2.3", "--1", "0.5x", "1e999"}) {
            SCOPED_TRACE(std::string(row.dialog) + " [" + text + "]");
            // Starts each text from the same state, since the accepted number at the end of the
            // row before has stored its values.
            SetUp();
            const DialogOutcome outcome = row.ok(text);
            EXPECT_TRUE(outcome.stays());
            EXPECT_EQ(outcome.field, row.id);
            // The text is quoted exactly as typed, so an empty field shows as a pair of quotes
            // with nothing between them.
            EXPECT_EQ(outcome.message, std::string(row.name) +
                                           " takes a number, written with \".\" as its decimal point: \"" + text +
                                           "\" is not one");
            EXPECT_FALSE(row.other_stored()) << "nothing is stored";
        }
        SCOPED_TRACE(std::string(row.dialog) + " with a number");
        SetUp();
        // The same row with a good number must close the dialog and store the neighbour. This
        // shows that other_stored() can become true, so the false results above come from the
        // refusal.
        EXPECT_FALSE(row.ok("12").stays());
        EXPECT_TRUE(row.other_stored());
    }
}

TEST_F(NumberFields, NumbersWithAPointOrAnExponentAreTaken)
{
    // The whole number is the real one with its fraction cut off and then raised to at least 2:
    // 12.9 gives 12 and not 13, while 0.25 and -0.25 both give 2. 2e-400 is too small for a double
    // and is taken as 0.0, whereas a number that is too large is refused. Blanks around a number
    // do no harm.
    const struct {
        const char* text;
        double real;       // as the first parameter of julia
        int32_t whole;     // as maximum iterations
    } cases[] = {
        {"0.25", 0.25, 2},  {" -2.5e-1 ", -0.25, 2}, {"1E3", 1000.0, 1000}, {"+7", 7.0, 7},
        {"12.9", 12.9, 12},   {".5", 0.5, 2},            {"1500.", 1500.0, 1500}, {"2e-400", 0.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        FracParamsControls params = frac_params_open();
        params.edits[0] = c.text;
        EXPECT_FALSE(frac_params_ok(params).stays());
        // Compared exactly, so the text must be read to the same double as the constant in the
        // table, also for 12.9, which has no exact binary form.
        EXPECT_EQ(param_values[0], c.real);
        BasicOptionsControls basic = basic_options_open();
        basic.maxiter = c.text;
        EXPECT_FALSE(basic_options_ok(basic).stays());
        EXPECT_EQ(maxiter, c.whole);
    }
}

} // namespace
