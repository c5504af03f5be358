// The option dialogs' models: what OK stores from the controls, with the
// clamps, the range rules and the values that keep the old setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "files/color_map_files.h"
#include "formulas/type_table.h"
#include "services/palette.h"
#include "shell/cycling.h"
#include "shell/dialogs/info_dialogs.h"
#include "shell/dialogs/option_dialogs.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/starfield_state.h"
#include "../spine_test_support.h"

namespace {

// The dialogs read and write program-wide settings, so each test starts from one known set of
// values and resets the state again afterwards. The values chosen here are the "old" ones that the
// refusal cases expect to find again, such as maxiter 150.
class OptionModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The general reset comes first because the assignments after it replace parts of what it
        // sets up; in the other order they would be lost.
        spine_test::reset_program_state();
        fractal_type = 0;   // mandel
        color_count = 256;
        maxiter = 150;
        inside = 1;
        outside = -1;
        passes = 'g';
        float_requested = 0;
        logmap = 0;
        decomp[0] = 0;
        biomorph = -1;
        // With no entry name kept, the save dialog has to propose one, which a later test expects
        // to be "test".
        par_save_entry_name[0] = '\0';
        color_state = 0;
        potential[0] = potential[1] = potential[2] = 0.0;
    }
    void TearDown() override { spine_test::reset_program_state(); }
};

// One row of the table: before changes the settings, edit changes the opened controls, and expect
// looks at the settings after OK. The members are plain function pointers, so the lambdas can
// capture nothing and must work through the globals or the controls passed in.
struct BasicCase {
    const char* what;
    void (*edit)(BasicOptionsControls&);
    void (*before)();
    bool (*expect)();
};

// The rows show two treatments of a number that does not fit. Some are clamped: inside 300 becomes
// 255 on 256 colours, and 40 becomes 15 on 16 colours. Others leave the setting alone: maxiter
// 4000000000 exceeds the 32-bit maximum of 2147483647, and that maximum itself fits the type but
// is still refused, so 150 stays.
const BasicCase basic_cases[] = {
    {"maxiter 1 becomes 2", [](BasicOptionsControls& c) { c.maxiter = "1"; }, [] {}, [] { return maxiter == 2; }},
    {"a negative maxiter keeps the old", [](BasicOptionsControls& c) { c.maxiter = "-10"; }, [] {},
     [] { return maxiter == 150; }},
    {"a maxiter beyond 32 bits keeps the old", [](BasicOptionsControls& c) { c.maxiter = "4000000000"; }, [] {},
     [] { return maxiter == 150; }},
    {"a maxiter outside the accepted range keeps the old", [](BasicOptionsControls& c) { c.maxiter = "2147483647"; },
     [] {}, [] { return maxiter == 150; }},
    {"&Per is -102", [](BasicOptionsControls& c) { c.inside_button = 353; }, [] {}, [] { return inside == -102; }},
    {"&Atan and &Fmod end the inside kinds", [](BasicOptionsControls& c) { c.inside_button = 354; }, [] {},
     [] { return inside == -104; }},
    {"inside 300 on 256 colours is 255", [](BasicOptionsControls& c) { c.inside = "300"; }, [] {},
     [] { return inside == 255; }},
    {"inside on 16 colours", [](BasicOptionsControls& c) { c.inside = "40"; }, [] { color_count = 16; },
     [] { return inside == 15; }},
    {"decomp 300 is 256", [](BasicOptionsControls& c) { c.decomp = "300"; }, [] {}, [] { return decomp[0] == 256; }},
    {"outside kind &Tdis is -8", [](BasicOptionsControls& c) { c.outside_button = 369; }, [] {},
     [] { return outside == -8; }},
    {"outside below 0 is -1", [](BasicOptionsControls& c) { c.outside = "-5"; }, [] {}, [] { return outside == -1; }},
    {"biomorph above the colours is the top colour", [](BasicOptionsControls& c) { c.biomorph = "999"; }, [] {},
     [] { return biomorph == 255; }},
    {"a logmap beyond 32 bits keeps the old", [](BasicOptionsControls& c) { c.logmap = "-3000000000"; },
     [] { logmap = 7; }, [] { return logmap == 7; }},
    {"a fill colour beyond 16 bits keeps the old", [](BasicOptionsControls& c) { c.fillcolor = "40000"; },
     [] { fillcolor = 3; }, [] { return fillcolor == 3; }},
    {"Orbits on lyapunov is one pass", [](BasicOptionsControls& c) { c.pass_button = 307; },
     [] { fractal_type = 123; }, [] { return passes == '1' && float_requested == 0; }},
    {"Orbits on mandel switches float on", [](BasicOptionsControls& c) { c.pass_button = 307; }, [] {},
     [] { return passes == 'o' && float_requested == 1; }},
    {"Tesseral", [](BasicOptionsControls& c) { c.pass_button = 305; }, [] {}, [] { return passes == 't'; }},
};

// OK returns 1 for each row, including the rows whose typed number is dropped and whose setting
// keeps its old value.
TEST_F(OptionModels, BasicOptionsStoreWithTheirClamps)
{
    for (const BasicCase& row : basic_cases) {
        SCOPED_TRACE(row.what);
        // gtest runs SetUp once per test, not once per row. Without this call a row would inherit
        // what the one before it left, such as color_count 16 from the "inside on 16 colours" row.
        SetUp();
        // This must run before the dialog opens, because opening fills the controls from the
        // settings; changed later, the controls would still carry the earlier values.
        row.before();
        BasicOptionsControls c = basic_options_open();
        row.edit(c);
        EXPECT_EQ(basic_options_ok(c).result, 1);
        EXPECT_TRUE(row.expect());
    }
}

// Opening translates settings into button ids and OK translates them back, so the two mappings
// must stay inverse. For the outside kinds the shown pairs are -3 with 364 and, in the table
// above, -8 with 369: the id is 361 minus the setting.
TEST_F(OptionModels, BasicOptionsOpenShowTheSettings)
{
    inside = -102;
    outside = -3;
    passes = 'b';
    BasicOptionsControls c = basic_options_open();
    EXPECT_EQ(c.inside_button, 353);
    // An inside kind is carried by its button, so the number field shows 0 and not -102.
    EXPECT_EQ(c.inside, "0");
    EXPECT_EQ(c.outside_button, 364);
    EXPECT_EQ(c.pass_button, 304);
    // Unchanged controls store the same settings.
    basic_options_ok(c);
    EXPECT_EQ(inside, -102);
    EXPECT_EQ(outside, -3);
    EXPECT_EQ(passes, 'b');
    EXPECT_EQ(maxiter, 150);
}

// The steps build on each other: the second opening shows the automatic values stored by the first
// OK, and the last one starts from the inversion still being on.
TEST_F(OptionModels, ExtendedOptionsAutoInversionRangeRuleAndResult)
{
    invert[0] = invert[1] = invert[2] = 0.0;
    invert_mode = 0;
    cycle_range_low = 1;
    cycle_range_high = 255;
    ExtendedOptionsControls c = extended_options_open();
    // Inversion values are shown with twelve decimals, even for zero.
    EXPECT_EQ(c.invert[0], "0.000000000000");
    // The word is accepted in either case, and each field is converted by itself; the third one
    // stays a number.
    c.invert[0] = "AUTO";
    c.invert[1] = "auto";
    EXPECT_EQ(extended_options_ok(c).result, 1);
    // Exact comparison is right here, since the marker is stored as this very constant and not
    // calculated.
    EXPECT_EQ(invert[0], -123456.789);
    EXPECT_EQ(invert[1], -123456.789);
    EXPECT_EQ(invert_mode, 3);
    // The auto value shows as "auto" again; a range 200..100 becomes 0..255,
    // and a range change alone asks for no new image.
    c = extended_options_open();
    EXPECT_EQ(c.invert[0], "auto");
    // Low above high is neither swapped nor refused: the pair 200 and 100 is replaced by the whole
    // range.
    c.cycle_low = "200";
    c.cycle_high = "100";
    EXPECT_EQ(extended_options_ok(c).result, 0);
    EXPECT_EQ(cycle_range_low, 0);
    EXPECT_EQ(cycle_range_high, 255);
    c = extended_options_open();
    c.cycle_low = "10";
    c.cycle_high = "20";
    // The result tells the caller whether a new image is needed, so 0 here does not mean that
    // nothing was stored; the checks below find 10 and 20 in place.
    EXPECT_EQ(extended_options_ok(c).result, 0);
    EXPECT_EQ(cycle_range_low, 10);
    EXPECT_EQ(cycle_range_high, 20);
    // Radius 0 switches inversion off; distest beyond 32 bits keeps the old.
    c = extended_options_open();
    c.invert[0] = "0";
    // The setting is changed after the dialog was opened, so the 5 expected below can only be the
    // setting as it stands at OK. The typed 9999999999 is above 2147483647 and is dropped.
    distest = 5;
    c.distest = "9999999999";
    // Switching inversion off changes the image, so the result is 1 although the distest text was
    // refused.
    EXPECT_EQ(extended_options_ok(c).result, 1);
    EXPECT_EQ(invert_mode, 0);
    EXPECT_EQ(distest, 5);
}

// A user who opens the dialog and presses OK must not lose precision. The values have more digits
// than the text fields show, so reading the unchanged text back into the settings would alter
// them.
TEST_F(OptionModels, ExtendedOptionsLeftAsShownChangeNothingAndAskForNoImage)
{
    potential[0] = 255;
    potential[1] = 0.1234567890123456;
    potential[2] = 800;
    invert[0] = 0.3333333333333333;
    invert[1] = -0.7071067811865476;
    // With twelve decimals this would read 0.000000000000, so storing the shown text would turn it
    // into a plain zero.
    invert[2] = 1e-15;
    invert_mode = 3;
    // The originals are copied first because OK writes to the same globals; the comparisons after
    // it are exact, with no tolerance.
    const double pot[3] = {potential[0], potential[1], potential[2]};
    const double inv[3] = {invert[0], invert[1], invert[2]};
    EXPECT_EQ(extended_options_ok(extended_options_open()).result, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(potential[i], pot[i]);
        EXPECT_EQ(invert[i], inv[i]);
    }
    EXPECT_EQ(invert_mode, 3);
}

// Two kinds of bad input are told apart. A number out of range keeps the old value of its own
// field while the others are stored; text that is no number makes the dialog stay and stores
// nothing.
TEST_F(OptionModels, StarfieldKeepsANegativeValueAndRefusesOneThatIsNoNumber)
{
    starfield_values[0] = 30;
    starfield_values[1] = 100;
    starfield_values[2] = 5;
    StarfieldControls c = starfield_open();
    EXPECT_EQ(c.values[0], "30");
    // This is 2 to the power 32, which would wrap to 0 if it were cut to 32 bits; the old 30 must
    // remain.
    c.values[0] = "4294967296";
    c.values[1] = "-4";
    // Blanks around a number are accepted, so this stores 12.
    c.values[2] = " 12 ";
    EXPECT_EQ(starfield_ok(c).result, 1);
    EXPECT_EQ(starfield_values[0], 30.0);
    EXPECT_EQ(starfield_values[1], 100.0);
    EXPECT_EQ(starfield_values[2], 12.0);
    c.values[1] = "abc";
    // A valid value beside the bad one: it must not get through, so the 12 from the previous OK is
    // still there below.
    c.values[2] = "40";
    EXPECT_TRUE(starfield_ok(c).stays());
    EXPECT_EQ(starfield_values[2], 12.0) << "nothing is stored";
}

// Opening reduces loose settings to what the controls can show: direction 7 is shown as 1, and
// random 2 as 1. OK then stores those reduced values, which is why cycle_random ends as 1 though
// the test never edits it.
TEST_F(OptionModels, CycleStoresAllFourAndStartingMarksThePaletteCycled)
{
    cycling_active = 0;
    cycle_direction = 7;   // any value but -1 shows In
    cycle_random = 2;
    color_state = 2;
    CycleControls c = cycle_open();
    EXPECT_EQ(c.direction, 1);
    EXPECT_EQ(c.random, 1);
    // Starting the cycling is what takes color_state from 2 to 1; the save dialog names a map file
    // only while that state is 2.
    c.running = true;
    c.direction = -1;
    c.speed = 2;
    EXPECT_EQ(cycle_ok(c), 1);
    EXPECT_EQ(cycling_active, 1);
    EXPECT_EQ(cycle_direction, -1);
    EXPECT_EQ(cycle_random, 1);
    EXPECT_EQ(cycle_random_speed, 2);
    EXPECT_EQ(color_state, 1);
}

// The typed texts and the size expected after OK, starting from 600 by 400 in each row.
struct SizeCase {
    const char* x;
    const char* y;
    int16_t want_x, want_y;
};

// Width and height are judged separately. In the row 5000 and -3 the width is stored and the
// height stays 400; in the row 70000 and 300 the width does not fit 16 bits and stays 600, while
// the height becomes 300.
TEST_F(OptionModels, ImageSizePresetsAndTheSizesThatKeepTheOld)
{
    xdots = 640;
    ydots = 480;
    // The selected button is derived from the size when the dialog opens: 640 by 480 gives 254,
    // and 600 by 400 gives 257.
    EXPECT_EQ(image_open().size_button, 254);
    xdots = 600;
    ydots = 400;
    EXPECT_EQ(image_open().size_button, 257);
    const SizeCase cases[] = {{"0", "400", 600, 400},     {"99999", "400", 600, 400}, {"20", "20", 20, 20},
                              {"5000", "-3", 5000, 400}, {"70000", "300", 600, 300}};
    for (const SizeCase& row : cases) {
        SCOPED_TRACE(row.x);
        // Each row needs the same old size; otherwise the 20 by 20 stored by the third row would
        // be the old height for the fourth, which expects 400.
        xdots = 600;
        ydots = 400;
        ImageControls c = image_open();
        c.x = row.x;
        c.y = row.y;
        image_ok(c);
        EXPECT_EQ(xdots, row.want_x);
        EXPECT_EQ(ydots, row.want_y);
    }
    ImageControls c = image_open();
    // Pressing a size button only fills the two text fields; the settings change with the OK
    // further down.
    image_press_size(c, 252);
    EXPECT_EQ(c.x, "320");
    EXPECT_EQ(c.y, "200");
    c.color_button = 272;
    image_ok(c);
    EXPECT_EQ(color_count, 16);
}

// The proposal is a count, while colour settings are numbers counted from 0, so inside 40 needs 41
// colours and potential 100 needs 101. A decomp of 64 is already a count and stays 64. The logmap
// -300 counts by its size and stops at 256.
TEST_F(OptionModels, SaveParametersProposesTheColoursTheImageUses)
{
    // A small colour count lets each of the other settings raise the proposal in turn. Each is put
    // back before the next is tried, so that only one is at work.
    color_count = 16;
    inside = 40;
    EXPECT_EQ(save_par_open().color_count, "41");
    inside = 1;
    logmap = -300;
    EXPECT_EQ(save_par_open().color_count, "256");
    logmap = 0;
    decomp[0] = 64;
    EXPECT_EQ(save_par_open().color_count, "64");
    decomp[0] = 0;
    potential[0] = 100;
    EXPECT_EQ(save_par_open().color_count, "101");
    potential[0] = 0;
    EXPECT_EQ(save_par_open().color_count, "16");
}

// The same file name is kept in color_file throughout; color_state alone decides whether the
// dialog offers it.
TEST_F(OptionModels, SaveParametersColoursFromTheMapOnlyWhenThePaletteIsTheMaps)
{
    std::strcpy(color_file, "blues.map");
    color_state = 2;
    SaveParControls c = save_par_open();
    EXPECT_EQ(c.colors_button, 223);
    EXPECT_EQ(c.map_file, "blues.map");
    EXPECT_EQ(c.name, "test");
    color_state = 1;
    c = save_par_open();
    EXPECT_EQ(c.colors_button, 222);
    EXPECT_EQ(c.map_file, "");
}

// Texts that are too long are treated by kind: a file name is refused whole, since a shortened one
// would name a different file, while a comment is cut and stored.
TEST_F(OptionModels, SaveParametersRefusesAFileNameLongerThanItsSettingWhole)
{
    std::strcpy(parmfile, "old.par");
    SaveParControls c = save_par_open();
    c.parmfile = std::string(file_name_limit + 1, 'p');
    DialogOutcome outcome = save_par_ok(c);
    EXPECT_TRUE(outcome.stays());
    EXPECT_NE(outcome.message.find("The file name is too long"), std::string::npos);
    EXPECT_STREQ(parmfile, "old.par");
    c.parmfile = std::string(79, 'q');
    c.name = "mine";
    c.comments[1] = std::string(70, 'c');
    c.color_count = "999";   // more than a palette holds: the proposal
    // The same controls are sent again with the name corrected, as when a user goes on in the
    // dialog that stayed open.
    outcome = save_par_ok(c);
    EXPECT_FALSE(outcome.stays());
    EXPECT_EQ(std::string(parmfile), std::string(79, 'q'));
    EXPECT_STREQ(par_save_entry_name, "mine");
    // 70 characters were typed and the first 56 are kept.
    EXPECT_EQ(std::string(par_comments[1]), std::string(56, 'c'));
    EXPECT_EQ(par_colors_count, proposed_color_count());
    EXPECT_EQ(par_colors_output, 1);
}

// An entry name and comments typed in any script are stored as typed; one
// longer than its field is cut before a character, never in it.
TEST_F(OptionModels, SaveParametersKeepsLettersOfAnyScriptWhole)
{
    SaveParControls c = save_par_open();
    c.parmfile = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xC3\xBC/\xD0\xBF\xD0\xB0\xD1\x80 \xC3\xA9.par";
    // The literal is split because a hex escape takes in all hex digits that follow it: joined,
    // the "e" would become part of the escape after "\xC3".
    c.name = "Entr\xC3\xA9" "e_\xC3\xBC";
    c.comments[0] = "\xD0\x9C\xD0\xB8\xD1\x80 \xE6\x97\xA5\xE6\x9C\xAC ok";
    // The field takes 56 bytes. 55 letters and a three-byte character make 58, and cutting at 56
    // would leave one byte of that character, so it is dropped whole.
    c.comments[1] = std::string(55, 'c') + "\xE6\x97\xA5";
    // 54 letters and a two-byte character make exactly 56 bytes, so this one is kept complete.
    c.comments[2] = std::string(54, 'c') + "\xC3\xA9";
    EXPECT_FALSE(save_par_ok(c).stays());
    EXPECT_EQ(std::string(parmfile), c.parmfile);
    EXPECT_EQ(std::string(par_save_entry_name), c.name);
    EXPECT_EQ(std::string(par_comments[0]), c.comments[0]);
    EXPECT_EQ(std::string(par_comments[1]), std::string(55, 'c'));
    EXPECT_EQ(std::string(par_comments[2]), c.comments[2]);
    // 48 letters and a two-byte character make 50 bytes; the last character goes as a whole and 48
    // letters remain.
    c.name = std::string(48, 'n') + "\xC3\xA9";
    EXPECT_FALSE(save_par_ok(c).stays());
    EXPECT_EQ(std::string(par_save_entry_name), std::string(48, 'n'));
}

// A name that the entry search would end early, or a blank one, keeps the
// dialog open and stores nothing.
TEST_F(OptionModels, SaveParametersRefusesAnEntryNameNoSearchFinds)
{
    // A value that none of the rows uses, so any store by a refused OK would show.
    std::strcpy(par_save_entry_name, "old");
    for (const char* name : {"a b", "a\tb", "a(b", "a;b", "a[b", "a{b", "", "  "}) {
        SCOPED_TRACE(std::string("[") + name + "]");
        SaveParControls c = save_par_open();
        c.name = name;
        const DialogOutcome outcome = save_par_ok(c);
        EXPECT_TRUE(outcome.stays());
        EXPECT_NE(outcome.message.find("Entry name must not be blank"), std::string::npos);
        EXPECT_STREQ(par_save_entry_name, "old");
    }
    SaveParControls c = save_par_open();
    // Not all punctuation is refused: a closing brace, a dot and an exclamation mark are allowed
    // in a name.
    c.name = "a}b.!";
    EXPECT_FALSE(save_par_ok(c).stays());
    EXPECT_STREQ(par_save_entry_name, "a}b.!");
}

TEST_F(OptionModels, AboutAndStatusLines)
{
    const auto about = about_lines();
    EXPECT_EQ(about[0], "Pelgrave version 20.04");
    EXPECT_EQ(about[2], "");
    EXPECT_EQ(about[3], "");
    EXPECT_EQ(about[4], "");
    fractal_type = 0;
    calc_status = 2;
    view_xmin = -2.5;
    const auto status = status_lines();
    EXPECT_EQ(status[0], "Fractal Type: mandel    (interrupted, resumable)");
    // The number is right-aligned in 25 columns: 21 blanks and the four characters of -2.5.
    EXPECT_EQ(status[5], "Xmin:        " + std::string(21, ' ') + "-2.5");
    // Two prompts: two parameter lines and two empty ones.
    int prompted = 0;
    for (int i = 0; i < 4; ++i)
        prompted += fractalspecific[0].param_prompt[i][0] != '\0' ? 1 : 0;
    ASSERT_EQ(prompted, 2);
    for (int i = 1; i <= 2; ++i) {
        // The length is a prompt field of 30, three blanks and a value field of 14, together 47.
        EXPECT_EQ(status[i].size(), 47u) << status[i];
        EXPECT_EQ(status[i].compare(0, std::strlen(fractalspecific[0].param_prompt[i - 1]),
                                    fractalspecific[0].param_prompt[i - 1]), 0);
    }
    EXPECT_EQ(status[3], "");
    EXPECT_EQ(status[4], "");
    calc_status = 4;
    EXPECT_EQ(status_lines()[0], "Fractal Type: mandel    (completed)");
    // A whole number parameter shows without its "+" marker, as an integer.
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (std::strcmp(fractalspecific[t].param_prompt[0], "+Polynomial Degree (>= 2)") == 0)
            fractal_type = t;
    // The search leaves fractal_type at 0 when no type has that prompt, so this stops the test
    // before it checks the wrong type.
    ASSERT_NE(fractal_type, 0);
    param_values[0] = 4.0;
    char want[80];
    // The prompt is padded or cut to 30 columns, and the value is written with %d, so 4.0 must
    // appear as 4.
    std::snprintf(want, sizeof want, "%-30.30s   %14d", "Polynomial Degree (>= 2)", 4);
    EXPECT_EQ(status_lines()[1], want);
}

// The status shows the corners with the digits that keep them apart, as the
// parameter writer prints them, not every digit of the doubles.
TEST_F(OptionModels, StatusCornersShowTheDigitsThatKeepThemApart)
{
    // The expected texts are in the order of the status lines: both x corners, then both y
    // corners.
    struct Case {
        double xmin, xmax, ymin, ymax;
        const char* shown[4];
    } cases[] = {
        // Reset All at 320 x 200: the single-precision defaults' noise.
        {-2.5, 1.5000001999999999, -1.4999998800000001, 1.5, {"-2.5", "1.5", "-1.5", "1.5"}},
        // A deep view needs its digits.
        {-0.74364388703, -0.74364388503, 0.1318259042, 0.1318259062,
         {"-0.74364388703", "-0.74364388503", "0.1318259042", "0.1318259062"}},
    };
    const char* names[4] = {"Xmin", "Xmax", "Ymin", "Ymax"};
    for (const Case& c : cases) {
        // The third point is placed on xmin and ymin, so each row describes a plain upright
        // rectangle.
        view_xmin = view_x3rd = c.xmin;
        view_xmax = c.xmax;
        view_ymin = view_y3rd = c.ymin;
        view_ymax = c.ymax;
        const auto status = status_lines();
        for (int i = 0; i < 4; ++i) {
            char want[80];
            std::snprintf(want, sizeof want, "%s:        %25s", names[i], c.shown[i]);
            // The corners take four lines from the sixth on. In the deep row the x corners lie
            // 2e-9 apart, so eleven decimals have to survive; in the first row the corners are
            // about 4 apart and 1.5000002 is shown as 1.5.
            EXPECT_EQ(status[5 + i], want);
        }
    }
}

} // namespace
