// The dialogs as the commands run them through DialogBox on the headless
// display: each template opens from its command, scripted values and OK
// give the settings, Cancel changes nothing, and the steps around the
// dialogs (the entry list of a parameter file, the image set-up and its
// memory failure, the parameter-entry writer).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "../window_test_support.h"
#include "files/color_map_files.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/palette.h"
#include "shell/cycling.h"
#include "shell/deferred_executor.h"
#include "shell/dialogs/dialog_commands.h"
#include "shell/dialogs/option_dialogs.h"
#include "shell/dialogs/type_dialogs.h"
#include "state/keyword_state.h"
#include "state/run_state.h"
#include "state/starfield_state.h"
#include "files/keyword_rows_files.h"

namespace {

using namespace window_test;
using Action = script::DialogAction;

// One step of a dialog script, built from a kind, a control id, a text and a number, with the
// parts a kind does not need left empty or 0. A test queues its list of steps with
// script::answer_dialog before it runs the command, because the dialog opens and closes inside
// that command, and then compares the program's globals.
Action click(int16_t id) { return Action{Action::Click, id, {}, 0}; }
Action set(int16_t id, const std::string& text) { return Action{Action::Set, id, text, 0}; }
Action select(int16_t id, int16_t index) { return Action{Action::Select, id, {}, index}; }
// A double click both selects the row and closes the dialog as OK does, so a script that ends with
// it has no click(IDOK).
Action dblclick(int16_t id, int16_t index) { return Action{Action::DoubleClick, id, {}, index}; }

// The settings the dialogs edit.
struct Settings {
    int16_t type, xd, yd, colors, inside_, outside_, bio, fill, finatt, width, inv_mode, low, high, cyc, dir, rnd,
        speed, test, pot16, dec, flt, cstate;
    char pass;
    int32_t iterations, lmap, dist, bail;
    double params[10], corners[4], pot[3], inv[3], stars[3];
    int16_t requests[6];
    char par[80], l[80], comments[4][57];
    // Compares raw bytes, padding included, so both sides must have been cleared before they were
    // filled, as snapshot() does. For the doubles this is stricter than ==: 0.0 and -0.0 count as
    // different.
    bool operator==(const Settings& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// A setting takes part in the "nothing changed" checks only if it is copied here, so a new setting
// of a dialog needs a member in Settings and a line in this function.
Settings snapshot()
{
    Settings s;
    // Clears the padding and the ends of the char arrays. The strcpy calls below write only up to
    // the terminator, and stray bytes behind it would make equal settings compare as different.
    std::memset(&s, 0, sizeof s);
    s.type = fractal_type;
    s.xd = xdots;
    s.yd = ydots;
    s.colors = color_count;
    s.inside_ = inside;
    s.outside_ = outside;
    s.bio = biomorph;
    s.fill = fillcolor;
    s.finatt = finattract;
    s.width = distest_width;
    s.inv_mode = invert_mode;
    s.low = cycle_range_low;
    s.high = cycle_range_high;
    s.cyc = cycling_active;
    s.dir = cycle_direction;
    s.rnd = cycle_random;
    s.speed = cycle_random_speed;
    s.test = bailoutest;
    s.pot16 = potential_16bit;
    // Only the first element of decomp is compared.
    s.dec = decomp[0];
    s.flt = float_requested;
    s.cstate = color_state;
    s.pass = passes;
    s.iterations = maxiter;
    s.lmap = logmap;
    s.dist = distest;
    s.bail = bailout;
    // The sizes come from the members of Settings, so each global copied this way must be at least
    // as large, here ten doubles.
    std::memcpy(s.params, param_values, sizeof s.params);
    const double corners[4] = {view_xmin, view_xmax, view_ymin, view_ymax};
    std::memcpy(s.corners, corners, sizeof s.corners);
    std::memcpy(s.pot, potential, sizeof s.pot);
    std::memcpy(s.inv, invert, sizeof s.inv);
    std::memcpy(s.stars, starfield_values, sizeof s.stars);
    // The request flags count as settings too: a cancelled dialog must not leave a calculation, a
    // load or a save asked for.
    const int16_t requests[6] = {calc_requested, reinit_requested, resume_requested,
                                 load_requested, save_requested, starfield_requested};
    std::memcpy(s.requests, requests, sizeof s.requests);
    // Each of the two path members holds 80 bytes, so a test's path may have at most 79
    // characters.
    std::strcpy(s.par, parmfile);
    std::strcpy(s.l, lfile);
    // Copies the full 4 times 57 bytes, so unlike the two paths a change behind a comment's
    // terminator is noticed as well.
    std::memcpy(s.comments, par_comments, sizeof s.comments);
    return s;
}

// The row of a type in the type list (after build_selectable_types), or -1.
int16_t selectable_index(const char* name)
{
    // Two numberings meet here. The row i is what select() and dblclick() need, while
    // selectable_types[i] is the index into fractalspecific that fractal_type holds. The name must
    // match exactly, case included.
    for (int16_t i = 0; i < selectable_type_count; ++i)
        if (std::strcmp(fractalspecific[selectable_types[i]].name, name) == 0)
            return i;
    return -1;
}

// Starts the program on the headless display for each test and undoes the two process-wide changes
// that tests make, the replaced entry writer and the allocation cap. GoogleTest runs TearDown even
// after a failed ASSERT, so a test that stops early does not disturb the next one.
class DialogCommands : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        // These globals are set after start(), so the tests do not depend on what start() leaves
        // in them.
        palette_device = 1;
        device_colors = 256;
        text_prompts_mode = 0;
        // Cleared so that a 1 found in one of these flags after a command was set by that command.
        calc_requested = reinit_requested = resume_requested = 0;
    }
    void TearDown() override
    {
        write_parameter_entry_routine = saved_writer;
        // Takes back the caps of 3000000 and 16 bytes that the image memory test sets.
        script::cap_global_alloc(-1);
        WindowTest::TearDown();
    }
    // Read when the fixture object is built, which is before the test body can put its own writer
    // in place.
    int16_t (*saved_writer)() = write_parameter_entry_routine;
};

struct OpenRow {
    int command;
    const char* dialog;
    bool file;   // a file dialog comes first
};

TEST_F(DialogCommands, EveryTemplateOpensFromItsCommandAndCancelChangesNothing)
{
    spine_test::TempDir dir;
    const std::string par = dir.write("p.par", "one {\n maxiter=3\n}\n");
    const std::string new_par = dir.path() + "/new.par";
    // A dialog that two commands reach has a row for each of them, such as 172 and 511 for
    // SelectFractal. Commands 118, 521 and 119 ask for a file first, and 118 and 521 then show its
    // entries in the SelectFractal list.
    const OpenRow rows[] = {
        {172, "SelectFractal", false},    {511, "SelectFractal", false}, {176, "SelectFracParams", false},
        {519, "SelectFracParams", false}, {173, "SelectImage", false},   {510, "SelectImage", false},
        {174, "SelectDoodads", false},    {517, "SelectDoodads", false}, {175, "SelectExtended", false},
        {518, "SelectExtended", false},   {177, "SelectCycle", false},   {520, "SelectCycle", false},
        {179, "Starfield", false},        {528, "Starfield", false},     {118, "SelectFractal", true},
        {521, "SelectFractal", true},     {119, "SelectSavePar", true},  {340, "ShowStatus", false},
        {509, "ShowStatus", false},       {106, "AboutBox", false},
    };
    for (const OpenRow& row : rows) {
        SCOPED_TRACE(row.command);
        // Drops the events of the row before, since dialogs_opened() is compared with a list of
        // exactly one name.
        headless::clear_events();
        const std::string& file = row.command == 119 ? new_par : par;
        if (row.file)
            script::answer_file(file);
        // Every button of the dialog pressed, then Cancel.
        std::vector<Action> actions;
        // One list of ids serves all templates, so a script also names controls that belong to
        // other dialogs: 252 is a button of SelectImage, for example, and 305 one of
        // SelectDoodads.
        for (int16_t id : {252, 272, 305, 347, 362, 310, 313, 331, 333, 335, 338, 221, 223, 236})
            actions.push_back(click(id));
        for (int16_t id : {320, 345, 360, 390, 330, 340, 381, 300, 310, 311, 320, 321, 350, 351, 220, 221, 201, 210, 211})
            actions.push_back(set(id, "7"));
        // 171 is the list in SelectFractal. Moving its selection must have no effect either once
        // Cancel is pressed.
        actions.push_back(select(171, 1));
        actions.push_back(click(IDCANCEL));
        script::answer_dialog(row.dialog, actions);
        // Taken before the command runs, so for the file rows it still holds the old paths, which
        // are corrected further down.
        Settings before = snapshot();
        command(row.command);
        EXPECT_EQ(dialogs_opened(), std::vector<std::string>{row.dialog});
        // The streamed text is evaluated only when the expectation fails, that is when there is at
        // least one box, so [0] is not read from an empty list.
        EXPECT_TRUE(box_texts().empty()) << box_texts()[0];
        if (row.file) {
            // The chosen file becomes the parameter and L-system file.
            EXPECT_EQ(std::string(parmfile), file);
            EXPECT_EQ(std::string(lfile), file);
            // Cancel in the dialog does not take back the file chosen before it, so the new paths
            // are put into the expected snapshot. The memset is needed because strcpy would leave
            // the end of a longer old path behind the new one, and the comparison looks at those
            // bytes.
            std::memset(before.par, 0, sizeof before.par);
            std::memset(before.l, 0, sizeof before.l);
            std::strcpy(before.par, parmfile);
            std::strcpy(before.l, lfile);
        }
        EXPECT_TRUE(snapshot() == before);
        // No answer left over means that the dialog, and for the file rows the file question too,
        // really came up.
        EXPECT_EQ(script::unused_answers(), 0u);
    }
}

// The blocks run one after another on the same program state, so each starts from what the earlier
// ones stored. For that reason calc_requested is cleared before a block that checks it again.
TEST_F(DialogCommands, ScriptedValuesAndOkGiveTheSettings)
{
    // "x": Basic Options.
    script::answer_dialog("SelectDoodads", {click(305), set(320, "500"), click(IDOK)});
    command(517);
    EXPECT_EQ(passes, 't');
    EXPECT_EQ(maxiter, 500);
    EXPECT_EQ(maxiter_setting, 500) << "the next calculation starts with it";
    EXPECT_EQ(calc_requested, 1);
    EXPECT_EQ(saved_palette_pending, 1);
    // The edit is read to its ten characters: the eleventh digit is cut.
    script::answer_dialog("SelectDoodads", {set(320, "12345678901"), click(IDOK)});
    command(174);
    // Ten digits still fit: 1234567890 is below the int32_t limit of 2147483647, while the uncut
    // 12345678901 would be above it.
    EXPECT_EQ(maxiter, 1234567890);
    // "y": Extended Options.
    calc_requested = 0;
    script::answer_dialog("SelectExtended", {set(330, "AUTO"), click(IDOK)});
    command(518);
    // The word AUTO is accepted in this field and stored as the marker value -123456.789, which is
    // compared exactly.
    EXPECT_EQ(invert[0], -123456.789);
    EXPECT_EQ(invert_mode, 3);
    EXPECT_EQ(calc_requested, 1);
    // A change of the cycling range alone asks for nothing.
    calc_requested = 0;
    script::answer_dialog("SelectExtended", {set(340, "5"), set(341, "9"), click(IDOK)});
    command(175);
    EXPECT_EQ(cycle_range_low, 5);
    EXPECT_EQ(calc_requested, 0);
    // "z": the type's parameters.
    script::answer_dialog("SelectFracParams", {set(220, "5000"), click(233), click(IDOK)});
    command(519);
    EXPECT_EQ(bailout, 5000);
    EXPECT_EQ(bailoutest, 2);
    // A change of the type's parameters sets reinit_requested, where the option dialogs above set
    // calc_requested.
    EXPECT_EQ(reinit_requested, 1);
    // Cycling.
    script::answer_dialog("SelectCycle", {click(331), click(333), click(335), click(338), click(IDOK)});
    // Starts at 2 so that the 1 expected below has to come from switching cycling on.
    color_state = 2;
    command(177);
    EXPECT_EQ(cycling_active, 1);
    EXPECT_EQ(cycle_direction, 1);
    EXPECT_EQ(cycle_random, 1);
    EXPECT_EQ(cycle_random_speed, 2);
    EXPECT_EQ(color_state, 1);
    // Starfield: a negative value keeps the old one.
    script::answer_dialog("Starfield", {set(350, "-7"), set(351, "50"), click(IDOK)});
    command(179);
    // Only the negative entry is dropped. The 50 given in the same OK is stored, and the starfield
    // is still asked for.
    EXPECT_EQ(starfield_values[0], 30.0);
    EXPECT_EQ(starfield_values[1], 50.0);
    EXPECT_EQ(starfield_requested, 1);
    // About and Status close with OK, at once from the window procedure.
    headless::clear_events();
    script::answer_dialog("AboutBox", {click(IDOK)});
    script::answer_dialog("ShowStatus", {click(IDOK)});
    // Sent straight to the window procedure instead of through command(). That command_pending is
    // still 0 afterwards shows that both dialogs ran inside SendMessage and were not put off as a
    // deferred command.
    SendMessage(main_window, WM_COMMAND, 106, 0);
    SendMessage(main_window, WM_COMMAND, 340, 0);
    EXPECT_EQ(command_pending, 0);
    EXPECT_EQ(dialogs_opened(), (std::vector<std::string>{"AboutBox", "ShowStatus"}));
    EXPECT_EQ(script::unused_answers(), 0u);
}

TEST_F(DialogCommands, ChoosingATypeRunsItsParameterBoxAndCancelPutsEverythingBack)
{
    // Fills the table that selectable_index() searches, so it has to come before the first lookup.
    build_selectable_types();
    const int16_t index = selectable_index("julia");
    ASSERT_GE(index, 0);
    const int16_t julia = selectable_types[index];
    fractal_type = 0;
    // Set by hand so that the snapshot holds values of the user's own, which Cancel must bring
    // back instead of a type's defaults.
    param_values[0] = 0.0625;
    view_xmin = -2.25;
    Settings before = snapshot();
    script::answer_dialog("SelectFractal", {select(171, index), click(IDOK)});
    // Cancel comes in the second dialog, after OK in the first, so it has to undo the choice of
    // the type as well as its own edit.
    script::answer_dialog("SelectFracParams", {set(201, "0.5"), click(IDCANCEL)});
    command(172);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(dialogs_opened(), (std::vector<std::string>{"SelectFractal", "SelectFracParams"}));
    script::answer_dialog("SelectFractal", {dblclick(171, index)});
    script::answer_dialog("SelectFracParams", {set(201, "0.5"), click(IDOK)});
    command(172);
    EXPECT_EQ(fractal_type, julia);
    EXPECT_EQ(param_values[0], 0.5);
    // The view goes to the new type's corner, so the -2.25 set above is gone after OK.
    EXPECT_EQ(view_xmin, fractalspecific[julia].corner_defaults[0]) << "the type's own corners";
    EXPECT_EQ(reinit_requested, 1);
}

// The functions a chosen type draws with: the bifurcation family's first
// function, the popcorn types' and latoocarfian's four when they come from
// another type; a type of no group keeps the functions.
TEST_F(DialogCommands, ChoosingATypeGivesItsGroupsFunctions)
{
    build_selectable_types();
    // The four slots are joined with "/". Before each choice they read sin/sqr/sinh/cosh, so the
    // expected text shows which slots changed: bifurcation replaces the first one only, popcorn
    // changes the last three and keeps its sin, latoocarfian sets all four to sin, and julia
    // changes none.
    const struct {
        const char* type;
        const char* functions;
    } cases[] = {
        {"bifurcation", "ident/sqr/sinh/cosh"}, {"bif=sinpi", "sin/sqr/sinh/cosh"},
        {"popcorn", "sin/tan/sin/tan"},         {"popcornjul", "sin/tan/sin/tan"},
        {"latoocarfian", "sin/sin/sin/sin"},    {"julia", "sin/sqr/sinh/cosh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Each case starts again from type 0, with current_type_entry set to match. Otherwise
        // popcornjul would be chosen while popcorn is the current type, and a group's functions
        // are given only to a choice that comes from another type.
        fractal_type = 0;
        current_type_entry = &fractalspecific[0];
        // The length of 4 is given because the first byte is zero, so a string copy would stop
        // before copying any index.
        std::memcpy(trig_fn_index, "\x00\x06\x02\x03", 4);   // sin, sqr, sinh, cosh
        apply_trig_function(-1);
        const int16_t index = selectable_index(c.type);
        ASSERT_GE(index, 0);
        script::answer_dialog("SelectFractal", {dblclick(171, index)});
        script::answer_dialog("SelectFracParams", {click(IDOK)});
        command(172);
        // Stops here if another type was chosen, since the functions compared below would then say
        // nothing about this case.
        ASSERT_STREQ(fractalspecific[fractal_type].name, c.type);
        std::string names;
        for (int k = 0; k < 4; ++k)
            names += std::string(k ? "/" : "") + trig_fn_table[trig_fn_index[k]].name;
        EXPECT_EQ(names, c.functions);
    }
    // The dialog gives a bifurcation type its first function even when the
    // type was of the family already (here the same type chosen again).
    {
        SCOPED_TRACE("biflambda chosen again");
        const int16_t index = selectable_index("biflambda");
        ASSERT_GE(index, 0);
        // The type is made current without the dialog, so choosing it below changes neither the
        // type nor the family. The first slot starts as sin, so the ident expected at the end
        // comes from the choice.
        fractal_type = selectable_types[index];
        current_type_entry = &fractalspecific[fractal_type];
        std::memcpy(trig_fn_index, "\x00\x06\x02\x03", 4);   // sin, sqr, sinh, cosh
        apply_trig_function(-1);
        script::answer_dialog("SelectFractal", {dblclick(171, index)});
        script::answer_dialog("SelectFracParams", {click(IDOK)});
        command(172);
        ASSERT_STREQ(fractalspecific[fractal_type].name, "biflambda");
        EXPECT_STREQ(trig_fn_table[trig_fn_index[0]].name, "ident");
    }
    // Cancel in the parameter box puts back every function the group's
    // defaults changed, not only the first.
    for (const char* type : {"popcorn", "latoocarfian", "bifurcation"}) {
        SCOPED_TRACE(std::string("cancelled ") + type);
        fractal_type = 0;
        current_type_entry = &fractalspecific[0];
        std::memcpy(trig_fn_index, "\x00\x06\x02\x03", 4);   // sin, sqr, sinh, cosh
        apply_trig_function(-1);
        const int16_t index = selectable_index(type);
        ASSERT_GE(index, 0);
        script::answer_dialog("SelectFractal", {dblclick(171, index)});
        script::answer_dialog("SelectFracParams", {click(IDCANCEL)});
        command(172);
        EXPECT_EQ(fractal_type, 0);
        // Both strings are built with a length of 4. As plain C strings they would end at the
        // leading zero byte and compare equal whatever the other three indices were.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(trig_fn_index), 4), std::string("\x00\x06\x02\x03", 4));
    }
}

TEST_F(DialogCommands, ListWithoutASelectionWarnsAndStaysDoubleClickTakesAndCancelGivesMinusOne)
{
    // Deliberately not in alphabetical order: row 2 is "mid" here, while a sorted list would show
    // "zeta" there.
    const char* items[3] = {"zeta", "alpha", "mid"};
    list_dialog_items = items;
    list_dialog_count = 3;
    std::strcpy(list_dialog_title, "Pick");
    // OK with nothing selected: the warning, and the dialog stays until Escape.
    list_dialog_choice = -1;
    script::answer_dialog("SelectFractal", {click(IDOK)});
    // Queued before the dialog opens because run_dialog() returns only when the dialog closes. The
    // refused OK leaves it open, and this key is what ends it.
    script::post_key(VK_ESCAPE, 27);
    EXPECT_EQ(run_dialog("SelectFractal", SELECTFRACTAL), 0);
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No Choice selected");
    EXPECT_EQ(boxes[0].caption, "Select From a List");
    EXPECT_EQ(list_dialog_choice, -1);
    // A double click is OK; the list keeps the caller's order.
    script::answer_dialog("SelectFractal", {dblclick(171, 2)});
    EXPECT_EQ(run_dialog("SelectFractal", SELECTFRACTAL), 1);
    EXPECT_EQ(list_dialog_choice, 2);
    // The preselection is taken by OK; Cancel gives -1.
    list_dialog_choice = 1;
    script::answer_dialog("SelectFractal", {click(IDOK)});
    EXPECT_EQ(run_dialog("SelectFractal", SELECTFRACTAL), 1);
    EXPECT_EQ(list_dialog_choice, 1);
    script::answer_dialog("SelectFractal", {select(171, 0), click(IDCANCEL)});
    EXPECT_EQ(run_dialog("SelectFractal", SELECTFRACTAL), 0);
    EXPECT_EQ(list_dialog_choice, -1);
}

TEST_F(DialogCommands, ReadingAParameterFileLoadsTheChosenEntry)
{
    spine_test::TempDir dir;
    // The file has beta before alpha, so the order of the rows matters: row 1 of the sorted list
    // is beta with 444, while in file order it would be alpha with 333. The text after each ";"
    // must not be taken for an entry.
    const std::string par =
        dir.write("two.par", "; two entries\nbeta {\n maxiter=444\n}\nalpha { ; the first\n maxiter=333\n}\n");
    // An old name, so that the check of lfile below shows that reading the parameter file replaced
    // it.
    std::strcpy(lfile, "old.l");
    script::answer_file(par);
    // Sorted: alpha, beta.
    script::answer_dialog("SelectFractal", {dblclick(171, 1)});
    command(118);
    EXPECT_EQ(std::string(lfile), par);
    EXPECT_EQ(std::string(parmfile), par);
    EXPECT_EQ(maxiter, 444);
    EXPECT_EQ(maxiter_setting, 444);
    EXPECT_EQ(calc_requested, 1);
    script::answer_file(par);
    script::answer_dialog("SelectFractal", {dblclick(171, 0)});
    command(521);
    EXPECT_EQ(maxiter, 333);
}

TEST_F(DialogCommands, ImageSizeSetsUpTheBufferAndKeepsThePaletteForTheNextImage)
{
    for (int i = 0; i < 256; ++i)
        color_palette[i][0] = uint8_t(i % 64);
    uint8_t map[256][3];
    // Copied before the command, so saved_palette is compared with the old image's colours
    // whatever the command does to color_palette. The pattern repeats every 64 entries: entry 70
    // holds 6.
    std::memcpy(map, color_palette, sizeof map);
    headless::clear_events();
    script::answer_dialog("SelectImage", {click(252), click(IDOK)});
    command(173);
    EXPECT_EQ(xdots, 320);
    EXPECT_EQ(ydots, 200);
    EXPECT_NE(image_bits, nullptr);
    EXPECT_EQ(calc_requested, 1);
    // The bounds are inclusive, so a width of 320 ends at column 319 and a height of 200 at row
    // 199.
    EXPECT_EQ(calc_window_right, 319);
    EXPECT_EQ(calc_window_bottom, 199);
    EXPECT_EQ(saved_palette_pending, 1);
    EXPECT_EQ(std::memcmp(saved_palette, map, sizeof map), 0);
    std::vector<std::string> writes;
    for (const auto& e : headless::events_of(headless::EventKind::IniWrite))
        writes.push_back(e.text);
    // Each setting is searched for by itself, so neither the order of the writes nor other writes
    // between them matter.
    EXPECT_NE(std::find(writes.begin(), writes.end(), "Pelgrave|ImageWidth|320"), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), "Pelgrave|ImageHeight|200"), writes.end());
    // A batch run reads that size back: the pieces of a grid save use it.
    EXPECT_EQ(setup_image_width, 320);
    EXPECT_EQ(setup_image_height, 200);
}

TEST_F(DialogCommands, ImageMemoryRefusedTriesTheOldSizeOnce)
{
    // Kept before the dialog runs, because OK tries the new size first and xdots and ydots must
    // come back to these values.
    const int16_t old_x = xdots, old_y = ydots;
    // The new size fails, the old one fits.
    script::cap_global_alloc(3000000);
    // 2000 by 2000 pixels need 4000000 bytes even at one byte a pixel, which is over the cap of
    // 3000000.
    script::answer_dialog("SelectImage", {set(259, "2000"), set(260, "2000"), click(IDOK)});
    command(173);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Not Enough Memory for that sized Image"});
    EXPECT_EQ(xdots, old_x);
    EXPECT_EQ(ydots, old_y);
    EXPECT_NE(image_bits, nullptr);
    EXPECT_EQ(calc_requested, 1);
    // Neither fits: two boxes, and the dialog comes back without a bitmap.
    calc_requested = 0;
    headless::clear_events();
    script::cap_global_alloc(16);
    // With only 16 bytes allowed, both the new size and the return to the old one fail, and each
    // failure shows its own box.
    script::answer_dialog("SelectImage", {set(259, "2000"), set(260, "2000"), click(IDOK)});
    command(173);
    EXPECT_EQ(box_texts().size(), 2u);
    EXPECT_EQ(image_bits, nullptr);
    // Reading a pixel must give 0 while image_bits is null, since the window may have no bitmap
    // after such a failure.
    EXPECT_EQ(dib_get_pixel(0, 0), 0);
    EXPECT_EQ(calc_requested, 0) << "nothing to calculate into";
}

TEST_F(DialogCommands, SavingAnEntryWritesThroughTheWriterOnlyAfterOk)
{
    // Static because the writer is a plain function pointer: only a lambda without captures
    // converts to one, and such a lambda can still reach a static. It is cleared because it keeps
    // its value when the test is run again in the same process.
    static std::string written_to;
    written_to.clear();
    write_parameter_entry_routine = [] {
        FILE* f = std::fopen(parmfile, "w");
        if (f == nullptr)
            return int16_t(0);
        // Uses the globals parmfile and par_save_entry_name, so the checks below also show that OK
        // stored the file and the entry name before it called the writer.
        std::fprintf(f, "%s {\n}\n", par_save_entry_name);
        std::fclose(f);
        written_to = parmfile;
        return int16_t(1);
    };
    spine_test::TempDir dir;
    std::string sixty = dir.path() + "/";
    // Fills the path up to exactly 60 characters: a directory of 25 characters with its slash
    // takes 60 - 25 - 4 = 31 letters n before ".par". The subtraction is unsigned, so directory
    // and slash together may have at most 56 characters.
    sixty += std::string(60 - sixty.size() - 4, 'n') + ".par";
    ASSERT_EQ(sixty.size(), 60u);
    script::answer_file(sixty);
    script::answer_dialog("SelectSavePar", {set(211, "mine"), click(IDOK)});
    command(119);
    EXPECT_EQ(written_to, sixty);
    EXPECT_EQ(read_file(sixty), "mine {\n}\n");
    EXPECT_EQ(resume_requested, 1);
    // A name longer than a file name may be: the message, the dialog stays,
    // and Escape leaves without writing.
    written_to.clear();
    std::string too_long = dir.path() + "/";
    // Each "./" makes the path longer without leaving the directory. The name still means w.par in
    // the temporary directory, so the check for that file below would find it if anything had been
    // written.
    while (too_long.size() <= size_t(file_name_limit))
        too_long += "./";
    too_long += "w.par";
    headless::clear_events();
    script::answer_file(dir.path() + "/short.par");
    // The file question gets a short name and the long one is typed into field 210, so it is the
    // dialog's own OK that has to refuse it.
    script::answer_dialog("SelectSavePar", {set(210, too_long), click(IDOK)});
    script::post_key(VK_ESCAPE, 27);
    command(119);
    ASSERT_EQ(box_texts().size(), 1u);
    // rfind with position 0 tests only how the message begins, which leaves the rest of its text
    // free to change.
    EXPECT_EQ(box_texts()[0].rfind("The file name is too long", 0), 0u);
    EXPECT_TRUE(written_to.empty());
    EXPECT_FALSE(std::ifstream(dir.path() + "/w.par").good());
    // The dialog's writer is the parameter-entry writer: the entry is
    // written under the dialog's name.
    write_parameter_entry_routine = saved_writer;
    headless::clear_events();
    script::answer_file(dir.path() + "/other.par");
    script::answer_dialog("SelectSavePar", {click(IDOK)});
    command(119);
    EXPECT_TRUE(box_texts().empty());
    std::ifstream written(dir.path() + "/other.par");
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // This script types no name, so the entry is looked up under the one the dialog proposed, as
    // par_save_entry_name holds it. The blank after it keeps a longer name with the same beginning
    // from matching.
    EXPECT_NE(text.find(std::string(par_save_entry_name) + " "), std::string::npos) << text;
    EXPECT_NE(text.find("type=mandel"), std::string::npos) << text;
}

TEST_F(DialogCommands, StartingCyclingMakesTheSaveProposeTheColoursThemselves)
{
    color_state = 2;
    std::strcpy(color_file, "blues.map");
    script::answer_dialog("SelectSavePar", {click(IDCANCEL)});
    // save_par_open() works out the dialog's controls from the globals, so the proposed button can
    // be read without a window. It is 223 while color_state is 2 and becomes 222 once starting the
    // cycling has set color_state to 1.
    EXPECT_EQ(save_par_open().colors_button, 223);
    SendMessage(main_window, WM_COMMAND, 503, 0);   // start cycling
    EXPECT_EQ(cycling_active, 1);
    EXPECT_EQ(color_state, 1);
    EXPECT_EQ(save_par_open().colors_button, 222);
    // Switched off by hand so that cycling does not go on into the tear-down.
    cycling_active = 0;
    script::reset();
}

} // namespace

namespace {

TEST_F(DialogCommands, LSystemAndJulibrotStepsOfTheTypeChoice)
{
    build_selectable_types();
    spine_test::TempDir dir;
    const std::string lsys = dir.write("plants.l", "tree {\n axiom F\n F=F[+F]F\n angle 8\n}\n");
    // An L-system entry chosen from its file is read and becomes the type.
    const int16_t lsystem = selectable_index("lsystem");
    ASSERT_GE(lsystem, 0);
    std::strcpy(lfile, lsys.c_str());
    reinit_requested = 0;
    // The answers follow the order of the questions: the type list, the file, the list of its
    // entries and the parameter box. Both lists use the SelectFractal template, so the two answers
    // with that name must be queued in this order.
    script::answer_dialog("SelectFractal", {dblclick(171, lsystem)});
    script::answer_file(lsys);
    script::answer_dialog("SelectFractal", {dblclick(171, 0)});
    script::answer_dialog("SelectFracParams", {click(IDOK)});
    command(172);
    EXPECT_STREQ(fractalspecific[fractal_type].name, "lsystem");
    EXPECT_STREQ(lname, "tree");
    EXPECT_EQ(reinit_requested, 1);
    EXPECT_EQ(script::unused_answers(), 0u);

    // Julibrot's parameters come from the text form; leaving it with Escape
    // (no key comes in this test) changes nothing.
    const int16_t julibrot = selectable_index("julibrot");
    ASSERT_GE(julibrot, 0);
    const Settings before = snapshot();
    // The L-system part above left reinit_requested at 1, so the flags are cleared before the 0
    // expected below can mean anything.
    reinit_requested = calc_requested = 0;
    script::answer_dialog("SelectFractal", {dblclick(171, julibrot)});
    command(172);
    const Settings after = snapshot();
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(std::memcmp(after.params, before.params, sizeof before.params), 0);
    EXPECT_EQ(std::memcmp(after.corners, before.corners, sizeof before.corners), 0);
    EXPECT_EQ(reinit_requested, 0);
    EXPECT_EQ(calc_requested, 0);
}

} // namespace

namespace {

TEST_F(DialogCommands, TheKeysXYAndZOpenBasicExtendedAndTheParameterBox)
{
    HACCEL keys = LoadAccelerators(1, "PelgraveAcc");
    ASSERT_NE(keys, HACCEL(0));
    const struct {
        char key;
        const char* dialog;
    } rows[] = {{'x', "SelectDoodads"}, {'y', "SelectExtended"}, {'z', "SelectFracParams"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        headless::clear_events();
        script::answer_dialog(row.dialog, {click(IDCANCEL)});
        // The virtual key code of a letter is its capital, while the character is the letter as
        // typed, so 'x' is posted as 'X' with the character 'x'.
        script::post_key(uint16_t(std::toupper(row.key)), uint16_t(row.key));
        MSG msg;
        // PeekMessage ends the loop when the queue is empty, where GetMessage would wait for
        // another message.
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            // A key that matches an accelerator has already been turned into its command here.
            // Passing it on as well would handle the same key twice.
            if (!TranslateAccelerator(main_window, keys, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        // The key only marks a command as pending and opens nothing yet. The test then clears the
        // mark and runs the deferred command itself, and that opens the dialog.
        ASSERT_EQ(command_pending, 1);
        command_pending = 0;
        run_deferred_command();
        EXPECT_EQ(dialogs_opened(), std::vector<std::string>{row.dialog});
    }
}

} // namespace

namespace {

TEST_F(DialogCommands, AFormulaTypeAsksForItsFileAndEntryBeforeItsParameters)
{
    build_selectable_types();
    const int16_t index = selectable_index("formula");
    ASSERT_GE(index, 0);
    spine_test::TempDir dir;
    const std::string frm = dir.write("mine.frm", "Zeta {\n z = pixel:\n z = z*z + pixel,\n |z| <= 4\n}\n"
                                                  "Alpha {\n z = 0:\n z = z*z*z + pixel,\n |z| <= 4\n}\n");
    script::answer_dialog("SelectFractal", {dblclick(171, index)});
    script::answer_file(frm);
    // The entries sorted: Alpha, Zeta.
    script::answer_dialog("SelectFractal", {dblclick(171, 1)});
    script::answer_dialog("SelectFracParams", {click(IDOK)});
    command(172);
    // The entry list uses the same template as the type list, so SelectFractal appears twice
    // before the parameter box.
    EXPECT_EQ(dialogs_opened(), (std::vector<std::string>{"SelectFractal", "SelectFractal", "SelectFracParams"}));
    EXPECT_STREQ(formulaname, "Zeta");
    EXPECT_EQ(std::string(formulafile), frm);
    EXPECT_EQ(fractal_type, selectable_types[index]);
    EXPECT_EQ(reinit_requested, 1);
    EXPECT_TRUE(box_texts().empty()) << box_texts()[0];
}

} // namespace

// ---- The list dialog's rows: clicks after scrolling and keys ----
namespace {

Action scroll_list(int16_t id, int16_t top) { return Action{Action::Scroll, id, {}, top}; }
// The row is counted from the top of the visible part, not from the start of the list: with row 12
// scrolled to the top, a shown row of 2 is row 14.
Action click_row(int16_t id, int16_t shown) { return Action{Action::Row, id, {}, shown}; }
// The key code travels in the number and the character in the text. A key without a character,
// such as VK_HOME, leaves the text empty.
Action press(int16_t id, uint16_t key, char character = 0)
{
    return Action{Action::Key, id, character ? std::string(1, character) : std::string(), int16_t(key)};
}

// The rows the list dialog shows at a time.
int16_t shown_list_rows()
{
    // An empty list without a choice is enough to measure with, and it keeps the dialog from
    // reading items of an earlier list.
    list_dialog_count = 0;
    list_dialog_choice = -1;
    HWND dialog = CreateDialog(instance_handle, "SelectFractal", main_window, SELECTFRACTAL);
    HWND list = GetDlgItem(dialog, 171);
    RECT client;
    GetClientRect(list, &client);
    // The integer division drops a row that is only partly visible: a height of 100 with rows of
    // 13 gives 7.
    const auto rows = int16_t(client.bottom / SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    DestroyWindow(dialog);
    // Removes the traces of the measuring dialog, so that a later check of the opened dialogs does
    // not count it.
    headless::clear_events();
    return rows;
}

TEST_F(DialogCommands, TheTypeListTakesTheRowClickedAfterScrollingOrReachedByKeys)
{
    build_selectable_types();
    spine_test::TempDir dir;
    const std::string frm = dir.write("one.frm", "Only {\n z = pixel:\n z = z*z + pixel,\n |z| <= 4\n}\n");
    for (const char* name : {"julia", "newton", "lorenz", "formula"}) {
        const int16_t index = selectable_index(name);
        // The click below scrolls to index - 2, which must not be negative.
        ASSERT_GE(index, 2) << name;
        const char letter = char(std::toupper(name[0]));
        // From the first row, the type's first letter once for each row
        // down to it that begins with that letter.
        std::vector<Action> by_keys{press(171, VK_HOME)};
        // Each press moves to the next row that begins with the letter, so the presses needed are
        // the matching rows from 1 to the target. Row 0 is left out because VK_HOME already stands
        // on it. With matches at rows 10 and 11 and the target at 11, that makes two presses.
        for (int16_t i = 1; i <= index; ++i)
            if (std::toupper(fractalspecific[selectable_types[i]].name[0]) == letter)
                by_keys.push_back(press(171, uint16_t(letter), name[0]));
        by_keys.push_back(press(171, VK_RETURN, 13));
        // Puts the target third from the top: for row 30 the list scrolls to 28, and shown row 2
        // is 28 + 2 = 30. This holds only while enough rows follow the target for the list to
        // scroll that far.
        std::vector<Action> by_click{scroll_list(171, int16_t(index - 2)), click_row(171, 2), click(IDOK)};
        for (const std::vector<Action>* actions : {&by_click, &by_keys}) {
            SCOPED_TRACE(std::string(name) + (actions == &by_click ? " by a click" : " by keys"));
            fractal_type = 0;
            headless::clear_events();
            script::answer_dialog("SelectFractal", *actions);
            // A formula type asks for its file and entry before its parameters, so it needs two
            // more answers. For the other types they would stay unused and fail the last check.
            if (std::strcmp(name, "formula") == 0) {
                script::answer_file(frm);
                script::answer_dialog("SelectFractal", {dblclick(171, 0)});
            }
            script::answer_dialog("SelectFracParams", {click(IDOK)});
            command(172);
            EXPECT_STREQ(fractalspecific[fractal_type].name, name);
            EXPECT_EQ(script::unused_answers(), 0u);
        }
    }
}

TEST_F(DialogCommands, TheLastEntryOfATwentyEntryFileIsChosenAtTheEndOfItsList)
{
    spine_test::TempDir dir;
    std::string text;
    for (int k = 1; k <= 20; ++k) {
        char entry[64];
        // The number has two digits so that sorting by name is also sorting by number. Written as
        // e2 and e20, the last row would be e9.
        std::snprintf(entry, sizeof entry, "e%02d {\n maxiter=%d\n}\n", k, 1000 + k);
        text += entry;
    }
    const std::string par = dir.write("twenty.par", text);
    const int16_t rows = shown_list_rows();
    ASSERT_LT(rows, 20) << "the list scrolls";
    // PageDown often enough from the first row, whatever the page.
    std::vector<Action> by_pages(19, press(171, VK_NEXT));
    by_pages.push_back(click(IDOK));
    // 99 is beyond the end, so the list stops with its last entry in the lowest shown row. With 8
    // rows shown, the top stops at 12 and shown row 7 is row 19, the entry e20.
    const std::vector<std::vector<Action>> ways{
        {scroll_list(171, 99), click_row(171, int16_t(rows - 1)), click(IDOK)},
        {press(171, VK_END), press(171, VK_RETURN, 13)},
        by_pages,
    };
    for (size_t way = 0; way < ways.size(); ++way) {
        SCOPED_TRACE(way);
        // Set back each time, so a way that loads nothing cannot pass on the 1020 left by the way
        // before it.
        maxiter = 150;
        script::answer_file(par);
        script::answer_dialog("SelectFractal", ways[way]);
        command(118);
        EXPECT_EQ(maxiter, 1020) << "the entry e20";
        EXPECT_EQ(script::unused_answers(), 0u);
    }
}

} // namespace
