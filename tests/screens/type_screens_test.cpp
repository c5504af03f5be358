// The type list, the type choice and the type-parameter form, driven by
// keys on the headless text window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/image_info.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "screens/entry_chooser.h"
#include "files/help_reader.h"
#include "screens/type_screens.h"
#include "state/engine_state.h"
#include "state/formula_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "support/scratch_dir.h"
#include "screen_test_support.h"

using namespace screen_test;

namespace {

// Linear search over the function table; returns -1 when no entry bears the name. Tests compare
// the result with trig_fn_index, so they name functions instead of relying on table positions.
int16_t fn_named(const char* name)
{
    for (int16_t k = 0; k < trig_fn_count; ++k)
        if (std::strcmp(trig_fn_table[k].name, name) == 0) return k;
    return -1;
}

// Two entries at opposite ends of parameter use. "onlyp3" reads p3 alone and calls no fn, so its
// form should be nearly empty; "everything" reads p1 to p5, calls fn1 to fn4 and uses ismand, so
// its form is as long as a formula's can get here.
const char* const formulas_text = "onlyp3 {\n"
                                  "  z = pixel:\n"
                                  "  z = z*z + p3\n"
                                  "  |z| <= 4\n"
                                  "}\n"
                                  "everything {\n"
                                  "  z = pixel + p1 + p2 + p4 + p5 + ismand:\n"
                                  "  z = fn1(z) + fn2(z) + fn3(z) + fn4(z) + p3\n"
                                  "  |z| <= 4\n"
                                  "}\n";

// Written by record_help and read by the F2 test, which zeroes the count first because these
// globals outlive a single test.
int helps_shown = 0;
int16_t help_topic_shown = 0;
// Stands in for help_show. It copies help_topic at the moment of the call, since the chooser puts
// the caller's topic back before it returns and the value could not be read afterwards.
int16_t record_help()
{
    ++helps_shown;
    help_topic_shown = help_topic;
    return 0;
}

class TypeScreens : public ScreenTest {
protected:
    test_support::ScratchDir dir{"types"};
    // Taken when the fixture is constructed, before a test body can replace the hook; TearDown
    // puts it back so that a replaced help_show does not leak into the next test.
    int16_t (*saved_help)() = help_show;

    void SetUp() override
    {
        ScreenTest::SetUp();
        headless::clear_events();
        // The type has to be current before load_type_defaults runs, because that call takes no
        // argument and can only work from the globals that set_type fills.
        set_type("mandel");
        load_type_defaults();
        bailout = 0;
        bailoutest = 0;
        potential[0] = potential[1] = potential[2] = 0;
        biomorph = -1;
        display_3d = overlay_3d = 0;
        bf_math = 0;
        invert_mode = 0;
        invert[0] = invert[1] = invert[2] = 0;
        choosing_julibrot_orbit = 0;
        formulaname[0] = '\0';
        parmfile[0] = '\0';
        // A marker that differs from the topics the screens set, such as 17, 145 and 152. Finding
        // 9 again after a call proves that the screen restored its caller's topic.
        help_topic = 9;
        use_center_mag = 0;
        orbitdrawmode = 'r';
        // All four functions start from one known value, so a changed trig_fn_index or the text "
        // sin " on a form can be attributed to the code under test.
        for (int16_t k = 0; k < 4; ++k) select_trig_function(k, "sin");
    }
    void TearDown() override
    {
        help_show = saved_help;
        entry_list_sorted = 1;
        ScreenTest::TearDown();
    }
    // Keeps fractal_type and current_type_entry in step, which the screens rely on. A failed
    // ASSERT_GE leaves only this helper, not the calling test; current_type_entry then still
    // points at the previous row, and no negative index is used.
    static void set_type(const char* name)
    {
        fractal_type = type_named(name);
        ASSERT_GE(fractal_type, 0) << name;
        current_type_entry = &fractalspecific[fractal_type];
    }
    std::string write(const char* name, const std::string& text) { return write_fixture(dir.file(name), text); }
    // Writes the fixture file and makes the named entry current. An empty name sets the file but
    // leaves no entry chosen, which a test uses to bring up the entry list. Callers that want to
    // start from another type must call set_type again afterwards, since this ends on "formula".
    void use_formula(const char* name)
    {
        std::snprintf(formulafile, sizeof formulafile, "%s", write("test.frm", formulas_text).c_str());
        std::snprintf(formulaname, sizeof formulaname, "%s", name);
        set_type("formula");
    }
    // Every text of the cells of a snapshot stays within the screen's rows:
    // nothing was written past the last one.
    static void expect_fits(const Snapshot& s, std::initializer_list<const char*> texts)
    {
        // Only the first 55 characters of each text are looked for, so a longer prompt may be cut
        // off on the screen without failing the check.
        for (const char* t : texts) EXPECT_TRUE(s.has(std::string(t).substr(0, 55))) << t;
        EXPECT_TRUE(s.has("Press ENTER when finished"));
    }
};

}   // namespace

TEST_F(TypeScreens, TheListShowsItsTitleAndEveryUnstarredRow)
{
    // No keys are queued for this call, and it ends with -1, the same result as leaving the list
    // with Escape.
    EXPECT_EQ(choose_fractal_type(fractal_type), -1);
    EXPECT_EQ(help_topic, 9);
    ASSERT_FALSE(snapshots.empty());
    const Snapshot& s = shot();
    // Topic 17 is in force only while the list is up; the check above has already seen the
    // caller's 9 back in place.
    EXPECT_EQ(s.help_topic, 17);
    EXPECT_TRUE(s.has("Select a Fractal Type"));
    EXPECT_TRUE(s.has("Press F2 for a description of the highlighted type"));
    // Internal types have names starting with a star, such as *mandel. One star anywhere on the
    // screen would mean such a row had been listed.
    EXPECT_FALSE(s.has("*"));
    // Only the julibrot-orbit flag is tested: test and julia_inverse are
    // listed, and the speed keys find them.
    for (const char* name : {"test", "julia_inverse", "formula", "ifs", "lsystem"}) {
        type_steps({typed(name) + key(ENTER)});
        EXPECT_EQ(choose_fractal_type(fractal_type), type_named(name)) << name;
    }

    // The earlier lists are dropped so that the checks below can only see the julibrot one. With
    // the flag set, quatjul is offered and julia_inverse is not, the reverse of what the plain
    // list does for julia_inverse.
    snapshots.clear();
    choosing_julibrot_orbit = 1;
    EXPECT_EQ(choose_fractal_type(julibrot_orbit_type), -1);
    EXPECT_TRUE(shot().has("Select Orbit Algorithm for Julibrot"));
    EXPECT_TRUE(shot().has("quatjul"));
    EXPECT_FALSE(shot().has("julia_inverse"));
    choosing_julibrot_orbit = 0;
}

TEST_F(TypeScreens, TheHighlightFollowsTheCurrentTypeOrItsTwin)
{
    struct Case {
        const char* current;
        const char* highlighted;
    } cases[] = {{"*mandel", "mandel"}, {"*ifs3d", "ifs"}, {"julia", "julia"}, {"*julia_inverse", "julia_inverse"}};
    // Pressing Enter at once returns the highlighted row, so the return value reveals where the
    // highlight started. Starred types have no row of their own and must land on a listed twin.
    // Dropping the star is not always enough: *ifs3d lands on ifs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        type_steps({key(ENTER)});
        EXPECT_EQ(choose_fractal_type(type_named(c.current)), type_named(c.highlighted));
    }
}

TEST_F(TypeScreens, F2ShowsTheHighlightedTypesHelp)
{
    helps_shown = 0;
    help_show = record_help;
    // F2 leaves the list open, so a second step is needed to close it. The recorded topic must be
    // the one of the highlighted type, julia, while the caller's 9 is back at the end.
    type_steps({key(F2), key(ESC)});
    EXPECT_EQ(choose_fractal_type(type_named("julia")), -1);
    EXPECT_EQ(helps_shown, 1);
    EXPECT_EQ(help_topic_shown, fractalspecific[type_named("julia")].type_help_topic);
    EXPECT_EQ(help_topic, 9);
}

TEST_F(TypeScreens, EscapeAtOnceKeepsTheTypeAndAnAbandonedTryStays)
{
    // The results of select_fractal_type differ by how far the user got: -1 when the list is left
    // at once, 1 when a type was chosen but its follow-up was abandoned, and 0 when everything was
    // accepted.
    EXPECT_EQ(select_fractal_type(), -1);
    EXPECT_EQ(fractal_type, type_named("mandel"));

    // formula chosen, its file chooser left, then the list.
    snapshots.clear();
    // The named file does not exist, so choosing formula leads to the file chooser first. Escape
    // there returns to the type list, and the second Escape leaves that: three snapshots in all.
    // The type stays formula although nothing was completed.
    std::snprintf(formulafile, sizeof formulafile, "%s", dir.file("absent.frm").c_str());
    type_steps({typed("formula") + key(ENTER), key(ESC), key(ESC)});
    EXPECT_EQ(select_fractal_type(), 1);
    EXPECT_EQ(fractal_type, type_named("formula"));
    EXPECT_EQ(current_type_entry, &fractalspecific[fractal_type]);
    ASSERT_GE(snapshots.size(), 3u);
    EXPECT_TRUE(snapshots[1].has("Select Formula File"));
    EXPECT_EQ(snapshots[1].help_topic, 145);
    // The absent file is answered with the chooser alone; no message box is raised.
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(TypeScreens, AChosenTypeAndItsFormAccepted)
{
    // Inversion is switched on beforehand so that its reset by the new type can be seen.
    invert_mode = 3;
    invert[0] = 2.0;
    // One step per screen: the first picks julia in the list, the second accepts its parameter
    // form unchanged.
    type_steps({typed("julia") + key(ENTER), key(ENTER)});
    EXPECT_EQ(select_fractal_type(), 0);
    EXPECT_EQ(fractal_type, type_named("julia"));
    EXPECT_EQ(param_values[0], fractalspecific[fractal_type].param_default[0] == 0.3 ? 0.3 : param_values[0]);
    EXPECT_EQ(view_xmin, double(fractalspecific[fractal_type].corner_defaults[0]));
    // A new type switches inversion off.
    EXPECT_EQ(invert_mode, 0);
    EXPECT_EQ(invert[0], 0.0);
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_TRUE(snapshots[1].has("Parameters for fractal type julia"));
    EXPECT_TRUE(snapshots[1].has("(Press F6 for corner parameters)"));
    EXPECT_TRUE(snapshots[1].in_order({"Real Part of Parameter", "Imaginary Part of Parameter",
                                       "Bailout Test (mod, real, imag, or, and, manh, manr)",
                                       "Bailout value (0 means use default)", "(julia default is 4)"}));
    const int test_row = snapshots[1].row_of("Bailout Test");
    ASSERT_GE(test_row, 0);
    // The blanks on both sides matter. The prompt in the same row contains "(mod," and would
    // satisfy a search for the bare word; only the value field gives " mod ".
    EXPECT_NE(snapshots[1].cells[test_row].find(" mod "), std::string::npos);
}

TEST_F(TypeScreens, FunctionDefaultsComeWithTheirPairOnly)
{
    struct Case {
        const char* from;
        const char* to;
        const char* fn1_before;
        const char* fn1_after;
    } cases[] = {
        {"mandel", "bifurcation", "sin", "ident"},
        {"bifurcation", "*bifurcation", "sqr", "sqr"},
        {"mandel", "bif+sinpi", "sqr", "sin"},
        {"mandel", "biflambda", "cosh", "ident"},
    };
    // The function set beforehand differs from the expected one wherever a default should be
    // applied, so the change is visible. Going from bifurcation to *bifurcation keeps sqr: moving
    // between a type and its twin must not overwrite the user's function. The defaults stay in
    // place even though the form is then abandoned, hence the result 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        set_type(c.from);
        select_trig_function(0, c.fn1_before);
        type_steps({key(ESC)});   // the parameter form backs out: abandoned
        EXPECT_EQ(apply_fractal_type_choice(type_named(c.to), type_named(c.from)), 1);
        EXPECT_EQ(trig_fn_index[0], fn_named(c.fn1_after));
        EXPECT_EQ(fractal_type, type_named(c.to));
    }
    set_type("mandel");
    type_steps({key(ESC)});
    // popcorn gives defaults beyond the first function: the second and fourth, at indexes 1 and 3,
    // become tan instead of the sin from SetUp.
    EXPECT_EQ(apply_fractal_type_choice(type_named("popcorn"), type_named("mandel")), 1);
    EXPECT_EQ(trig_fn_index[1], fn_named("tan"));
    EXPECT_EQ(trig_fn_index[3], fn_named("tan"));
}

TEST_F(TypeScreens, BailoutRowsHoldTheirRange)
{
    struct Case {
        const char* typed_text;
        int32_t want;
        int16_t result;
    } cases[] = {{"-5", 10, 0}, {"2100000001", 10, 0}, {"0", 0, 1}, {"2100000000", 2100000000, 1}, {"7", 7, 1}};
    // The accepted range is 0 to 2100000000, both ends included. A value outside it is ignored: -5
    // and 2100000001 leave the old 10 and the form reports 0, nothing changed, while 0, 7 and
    // 2100000000 are stored and it reports 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed_text);
        bailout = 10;
        // For mandel the rows are two parameters, the bailout test and the bailout value, so three
        // steps down reach the value.
        type_steps({repeat(DOWN, 3) + typed(c.typed_text) + key(ENTER)});
        EXPECT_EQ(edit_type_parameters(0), c.result);
        EXPECT_EQ(bailout, c.want);
    }

    // A continuous-potential bailout: the note instead of the row.
    snapshots.clear();
    // Both the first and the third potential value are set here. The bailout is then governed by
    // them, so the form shows a note in place of the editable row and the stored 10 must survive.
    potential[0] = 255;
    potential[2] = 100;
    bailout = 10;
    type_steps({repeat(DOWN, 3) + key(ENTER)});
    EXPECT_EQ(edit_type_parameters(0), 0);
    EXPECT_EQ(bailout, 10);
    EXPECT_TRUE(shot().has("Bailout: continuous potential (Y screen) value in use"));
    EXPECT_FALSE(shot().has("Bailout value (0 means use default)"));

    // The biomorph default.
    snapshots.clear();
    // Clearing potential[0] is enough to bring the default text back, with potential[2] still at
    // 100. Biomorph is off at -1, the value from SetUp, so 2 switches it on and changes the
    // default text.
    potential[0] = 0;
    biomorph = 2;
    EXPECT_EQ(edit_type_parameters(0), -1);
    EXPECT_TRUE(shot().has("(biomorph default is 4)"));
}

TEST_F(TypeScreens, AParameterLeftAloneKeepsEveryBit)
{
    // Values with more digits than a form field is likely to show. If the form converted its text
    // back for rows nobody edited, the low bits would be lost, so an untouched row must leave the
    // stored double alone. The copies are compared by memcmp, which asks for identical bits
    // instead of numeric equality.
    param_values[0] = 0.12345678901234567;
    param_values[1] = -1.0 / 3.0;
    const double a = param_values[0], b = param_values[1];
    // Both rows visited, nothing typed.
    type_steps({repeat(DOWN, 2) + key(ENTER)});
    EXPECT_EQ(edit_type_parameters(0), 0);
    EXPECT_EQ(std::memcmp(&a, &param_values[0], sizeof a), 0);
    EXPECT_EQ(std::memcmp(&b, &param_values[1], sizeof b), 0);

    // Editing the second row must not cause the first to be rewritten: the result is 1, yet the
    // first value keeps its bits.
    type_steps({key(DOWN) + typed("0.5") + key(ENTER)});
    EXPECT_EQ(edit_type_parameters(0), 1);
    EXPECT_EQ(param_values[1], 0.5);
    EXPECT_EQ(std::memcmp(&a, &param_values[0], sizeof a), 0);

    // A changed bailout test is stored.
    type_steps({repeat(DOWN, 2) + typed("r") + key(ENTER)});
    EXPECT_EQ(edit_type_parameters(0), 1);
    EXPECT_EQ(bailoutest, 1);
}

TEST_F(TypeScreens, AFormulaUsingOnlyP3ShowsParametersFiveAndSix)
{
    use_formula("onlyp3");
    // Each p takes two parameters, so p3 is held at indexes 4 and 5. Rows for unused parameters
    // are left out, which makes p3's real part the first row: 1.5 is typed without moving down.
    type_steps({typed("1.5") + key(DOWN) + typed("-2") + key(ENTER)});
    EXPECT_EQ(edit_type_parameters(0), 1);
    EXPECT_EQ(param_values[4], 1.5);
    EXPECT_EQ(param_values[5], -2.0);
    char p5[80], p6[80], p1[80];
    ASSERT_EQ(param_prompt_for_type(fractal_type, 4, p5), 1);
    ASSERT_EQ(param_prompt_for_type(fractal_type, 5, p6), 1);
    // The prompt of the first parameter is read straight from the type table because the form is
    // expected not to show it; the two visible prompts come through param_prompt_for_type, which
    // reports 1 for them.
    std::strcpy(p1, fractalspecific[fractal_type].param_prompt[0]);
    const Snapshot& s = shot();
    EXPECT_TRUE(s.has("Parameters for fractal type formula"));
    EXPECT_TRUE(s.in_order({p5, p6}));
    EXPECT_FALSE(s.has(p1));
    EXPECT_FALSE(s.has("First Function"));
    // The entry's text below the rows.
    EXPECT_TRUE(s.has("z = z*z + p3"));
    EXPECT_EQ(s.help_topic, fractalspecific[fractal_type].type_help_topic);
    EXPECT_EQ(help_topic, 9);
}

TEST_F(TypeScreens, TheLargestFormsFitTheScreen)
{
    use_formula("everything");
    // With p1 to p5 in two parts each and four functions, the form needs ten parameter rows and
    // four function rows before its closing lines. Nothing is typed, so it ends with -1.
    EXPECT_EQ(edit_type_parameters(0), -1);
    expect_fits(shot(), {"Real portion of p1", "Imaginary portion of p5", "First Function", "Second Function",
                         "Third Function", "Fourth Function", "ismand"});
    const int fn_row = shot().row_of("First Function");
    ASSERT_GE(fn_row, 0);
    EXPECT_NE(shot().cells[fn_row].find(" sin "), std::string::npos);

    snapshots.clear();
    set_type("julibrot");
    julibrot_3d_mode = 0;
    // The orbit list comes first, then the form. Escape from the form returns to the orbit list,
    // and Escape there gives up, which accounts for the three snapshots and the result -1.
    type_steps({typed("quatjul") + key(ENTER), key(ESC), key(ESC)});
    EXPECT_EQ(edit_type_parameters(0), -1);
    // The flag is shared with the ordinary type list, so it has to be down again on every way out,
    // or the next list would offer orbits only.
    EXPECT_EQ(choosing_julibrot_orbit, 0);
    ASSERT_GE(snapshots.size(), 3u);
    EXPECT_TRUE(snapshots[0].has("Select Orbit Algorithm for Julibrot"));
    const Snapshot& form = snapshots[1];
    EXPECT_TRUE(form.has("Julibrot Parameters (orbit= quatjul)"));
    expect_fits(form, {"From zj (3rd dim)", "From zk (4th dim)", "To   zj (3rd dim)", "To   zk (4th dim)",
                       "Number of z pixels", "3D Mode", "Distance between eyes", "Location of z origin",
                       "Depth of z", "Screen height", "Screen width", "Distance to Screen"});
    const int mode_row = form.row_of("3D Mode");
    ASSERT_GE(mode_row, 0);
    EXPECT_NE(form.cells[mode_row].find("monocular"), std::string::npos);
    EXPECT_TRUE(snapshots[2].has("Select Orbit Algorithm for Julibrot"));
    // The orbit picked in the first list is kept even though the form was abandoned, and the
    // current entry is julibrot's again, not quatjul's.
    EXPECT_EQ(julibrot_orbit_type, type_named("quatjul"));
    EXPECT_EQ(current_type_entry, &fractalspecific[type_named("julibrot")]);
}

TEST_F(TypeScreens, CornersThroughF6AndThe3DRefusal)
{
    // F6 opens the corner screen, where -3 is entered as the first corner. The form is then left
    // with Escape, yet the result is 1 and not -1, because the corners had already changed.
    type_steps({key(F6), typed("-3") + key(ENTER), key(ESC)});
    EXPECT_EQ(edit_type_parameters(0), 1);
    EXPECT_EQ(view_xmin, -3.0);

    display_3d = 1;
    // Leftover keys are dropped; this call should show a message and return 0 without needing
    // input.
    steps.clear();
    EXPECT_EQ(edit_type_parameters(1), 0);
    auto boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Current type has no type-specific parameters");
    display_3d = 0;

    // Without F6 under arbitrary precision.
    snapshots.clear();
    // With bf_math set the form drops its F6 line, while the rest of it still opens and can be
    // left as usual.
    bf_math = 1;
    EXPECT_EQ(edit_type_parameters(0), -1);
    EXPECT_FALSE(shot().has("(Press F6 for corner parameters)"));
    bf_math = 0;
}

TEST_F(TypeScreens, InverseJuliaRowsAndHelpLabelLines)
{
    set_type("julia_inverse");
    miim_method = 0;
    miim_side = 0;
    // Counts the leading parameter rows, stopping at the first index without a prompt. The two
    // inverse-Julia rows follow directly, so this number of steps down reaches them without fixing
    // the parameter count in the test. Passing a null buffer asks only whether a prompt exists.
    const int16_t downs = [] {
        int16_t n = 0;
        for (int16_t i = 0; i < 10; ++i)
            if (param_prompt_for_type(fractal_type, i, nullptr)) ++n; else break;
        return n;
    }();
    // Two steps right move the method from 0 to 2, Random Walk; after one row down, a single step
    // right moves the side from 0 to 1, Right first.
    type_steps({repeat(DOWN, downs) + key(RIGHT) + key(RIGHT) + key(DOWN) + key(RIGHT) + key(ENTER)});
    EXPECT_EQ(edit_type_parameters(0), 1);
    EXPECT_EQ(miim_method, 2);
    EXPECT_EQ(miim_side, 1);
    EXPECT_TRUE(shot().in_order({"Breadth first, Depth first, Random Walk", "Left first or Right first?"}));

    struct Case {
        const char* help;
        const char* kept;
    } cases[] = {
        {"  first line\n      second\n\n  after the empty line", "first line\n  second"},
        {" one\nnot indented\n two", "one"},
        {" one\n    \n two", "one"},
        {" one\n     five blanks next\n", "one\n five blanks next"},
        {" a\x07 bell\n two", ""},
        {"no blank at all", ""},
    };
    // The kept text ends at an empty line, a line without a leading blank, a line of four blanks
    // or a line with a control character, and that line is dropped whole. Up to four leading
    // blanks are removed: two become none, five leave one, six leave two. A final newline is not
    // kept.
    for (const Case& c : cases) {
        char out[200];
        keep_help_label_lines(c.help, out, sizeof out);
        EXPECT_STREQ(out, c.kept) << c.help;
    }
    std::string many;
    // Twenty lines of six characters are 120 bytes and fit easily into the 400-byte buffer, so the
    // cut at fifteen newlines comes from the limit on lines and not from the buffer size.
    for (int k = 0; k < 20; ++k) many += " line\n";
    char out[400];
    keep_help_label_lines(many.c_str(), out, sizeof out);
    EXPECT_EQ(std::count(out, out + std::strlen(out), '\n'), 15);
}

TEST_F(TypeScreens, AFormulaEntryIsChosenLoadedAndChosenAgainAfterEscape)
{
    use_formula("");
    // use_formula has made formula current; going back to mandel makes the call below a real
    // change of type. The entry name stays empty, so the entry list has to open.
    set_type("mandel");
    // List, entry, parameter form left: the entry list comes back; then left.
    type_steps({typed("onlyp3") + key(ENTER), key(ESC), key(ESC)});
    EXPECT_EQ(apply_fractal_type_choice(type_named("formula"), type_named("mandel")), 1);
    ASSERT_GE(snapshots.size(), 3u);
    EXPECT_TRUE(snapshots[0].has("Formula Selection"));
    EXPECT_EQ(snapshots[0].help_topic, 145);
    EXPECT_TRUE(snapshots[1].has("Parameters for fractal type formula"));
    EXPECT_TRUE(snapshots[2].has("Formula Selection"));
    EXPECT_EQ(help_topic, 9);

    snapshots.clear();
    // The same entry is chosen again and this time its form is accepted, so the result turns from
    // 1 to 0.
    type_steps({typed("onlyp3") + key(ENTER), key(ENTER)});
    EXPECT_EQ(apply_fractal_type_choice(type_named("formula"), type_named("mandel")), 0);
    EXPECT_STREQ(formulaname, "onlyp3");
    EXPECT_EQ(fractal_type, type_named("formula"));
}

TEST_F(TypeScreens, AnIfsEntryPicksTheTwoOrThreeDimensionalType)
{
    // The 2D entry has seven numbers per row and the 3D one, marked (3D) after its name, has
    // thirteen. In both cases the user picks "ifs" from the type list; the entry then decides
    // between ifs and *ifs3d.
    std::snprintf(ifsfile, sizeof ifsfile, "%s",
                  write("test.ifs", "fern {\n"
                                    "  0 0 0 .16 0 0 .01\n"
                                    "  .85 .04 -.04 .85 0 1.6 .99\n"
                                    "}\n"
                                    "cube (3D) {\n"
                                    "  .5 0 0 0 .5 0 0 0 .5 0 0 0 .5\n"
                                    "  .5 0 0 0 .5 0 0 0 .5 .5 0 0 .5\n"
                                    "}\n")
                      .c_str());
    std::snprintf(startup_ifs_file, sizeof startup_ifs_file, "%s", ifsfile);
    struct Case {
        const char* entry;
        const char* type;
    } cases[] = {{"cube", "*ifs3d"}, {"fern", "ifs"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Emptied for each case so that the entry list opens again; otherwise the fern case would
        // start with cube still named.
        ifs_name[0] = '\0';
        snapshots.clear();
        // Three screens in turn: the type list, the entry list and the parameter form, which is
        // accepted as it stands.
        type_steps({typed("ifs") + key(ENTER), typed(c.entry) + key(ENTER), key(ENTER)});
        EXPECT_EQ(select_fractal_type(), 0);
        EXPECT_EQ(fractal_type, type_named(c.type));
        EXPECT_STREQ(ifs_name, c.entry);
        ASSERT_GE(snapshots.size(), 2u);
        EXPECT_TRUE(snapshots[1].has("IFS Selection"));
        EXPECT_EQ(snapshots[1].help_topic, 152);
    }
}

// The help lines under the parameter form come from the help file: the
// mandel row's formula label has text there.
TEST(TypeScreenHelp, TheFormulaLabelsTextComesFromTheHelpFile)
{
    // A negative label would mean that the row has no formula text to read, so the rest of the
    // test depends on this.
    ASSERT_GE(fractalspecific[0].help_formula, 0);
    ASSERT_EQ(help_open(), 0);
    char text[2048];
    const int16_t n = read_help_label_text(fractalspecific[0].help_formula, text, sizeof text);
    // Closed before the checks, so a failed expectation cannot leave the file open, and the last
    // read below runs against the closed file and must return 0.
    help_close();
    EXPECT_GT(n, 0);
    EXPECT_GT(std::strlen(text), 0u);
    char none[8];
    EXPECT_EQ(read_help_label_text(fractalspecific[0].help_formula, none, sizeof none), 0);   // file closed
}
