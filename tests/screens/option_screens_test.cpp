// The option screens of the image settings, driven by keys on the headless
// text window: their rows as shown, and what each stores and counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/drawing.h"
#include "files/corner_conversions.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "files/save_names.h"
#include "formulas/type_table.h"
#include "screens/option_screens.h"
#include "services/palette.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "screen_test_support.h"

using namespace screen_test;

namespace {

// Each test starts from one fixed set of globals, because the forms work on the engine's settings
// and return just a result. The tests then compare those globals, the result and the snapshots of
// the text window. Inside a test the state carries over from one form to the next unless the test
// sets it again.
class OptionScreens : public ScreenTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so that the values below are the last ones written.
        ScreenTest::SetUp();
        fractal_type = type_named("mandel");
        // The pointer has to follow the index just set, so that both name the same type.
        current_type_entry = &fractalspecific[fractal_type];
        color_count = 256;
        maxiter = 150;
        inside = 1;
        outside = -1;
        passes = 'g';
        guess_stop_pass = 0;
        float_requested = 0;
        std::snprintf(savename, sizeof savename, "fract001");
        overwrite = 0;
        sound = 1;
        ranges_count = 0;
        logmap = 0;
        biomorph = -1;
        decomp[0] = 0;
        fillcolor = -1;
        proximity = 0.01;
        finattract = 0;
        potential[0] = potential[1] = potential[2] = 0;
        potential_16bit = 0;
        distest = 0;
        distest_width = 71;
        invert[0] = invert[1] = invert[2] = 0;
        invert_mode = 0;
        cycle_range_low = 1;
        cycle_range_high = 255;
        periodicity = 1;
        orbitdelay = 0;
        orbitinterval = 1;
        screencoords = 0;
        orbit_corners_set = 0;
        orbitdrawmode = 'r';
        use_center_mag = 0;
        bf_math = 0;
        // None of the forms checked below shows topic 7 (theirs are 32, 33, 23, 14, 26 and 13), so
        // finding 7 afterwards proves that a form put it back.
        help_topic = 7;
        set_view(-2.5, 1.5, -1.5, 1.5, -2.5, -1.5);
    }
    // The last pair is the third corner, the bottom-left one. When it equals xmin and ymin, as in
    // SetUp with -2.5 and -1.5, the view is neither rotated nor skewed.
    static void set_view(double xmin, double xmax, double ymin, double ymax, double x3, double y3)
    {
        view_xmin = xmin;
        view_xmax = xmax;
        view_ymin = ymin;
        view_ymax = ymax;
        view_x3rd = x3;
        view_y3rd = y3;
    }
};

}   // namespace

// Titles, labels in order, list words and help topics, as the screens are
// specified; Escape puts the former help topic back.
TEST_F(OptionScreens, ScreensShowTheirTitlesLabelsAndHelpTopics)
{
    // No keys are scripted for the forms in this test, and each ends with -1, the result that
    // Escape gives.
    EXPECT_EQ(edit_basic_options(), -1);
    EXPECT_EQ(help_topic, 7);
    ASSERT_FALSE(snapshots.empty());
    // The snapshot holds the topic in force while the form was waiting; the global read just above
    // is already the restored one.
    EXPECT_EQ(shot().help_topic, 32);
    EXPECT_TRUE(shot().in_order({"Basic Options", "(not all combinations make sense)",
                                 "Passes (1,2,3, g[uess], b[ound], t[ess], d[iffu], o[rbit])",
                                 "Floating Point Algorithm", "Maximum Iterations (2 to 2,147,483,647)",
                                 "Inside Color (0-# of colors, if Inside=numb)",
                                 "Inside (numb,maxit,zmag,bof60,bof61,epscr,star,per,atan,fmod)",
                                 "Outside Color (0-# of colors, if Outside=numb)",
                                 "Outside (numb,iter,real,imag,mult,summ,atan,fmod,tdis)", "Savename (.GIF implied)",
                                 "File Overwrite ('overwrite=')", "Sound (off, beep, x, y, z)",
                                 "Log Palette (0=no,1=yes,-1=old,+n=cmprsd,-n=sqrt, 2=auto)",
                                 "Biomorph Color (-1 means OFF)", "Decomp Option (2,4,8,..,256, 0=OFF)",
                                 "Fill Color (normal,#) (works with passes=t, b and d)",
                                 "Proximity value for inside=epscross and fmod"}));
    // The list rows show their current words.
    for (const auto& [label, word] : {std::pair{"Outside (numb", " iter "}, std::pair{"Sound (off", " beep "},
                                      std::pair{"Fill Color", " normal "}, std::pair{"Passes (1,2,3", "g "}}) {
        // The row is checked before it is used as an index into the cells, so a missing label ends
        // the test instead of reading outside them.
        const int row = shot().row_of(label);
        ASSERT_GE(row, 0) << label;
        // The blanks around the words matter: the label itself holds "numb,iter,real" and "beep,",
        // so a bare "iter" or "beep" would be found even if the list showed another word.
        EXPECT_NE(shot().cells[row].find(word), std::string::npos) << shot().cells[row];
    }

    snapshots.clear();
    // Any ranges in effect take the place of the log palette, and the row then carries a notice
    // instead of its usual label.
    ranges_count = 2;
    EXPECT_EQ(edit_basic_options(), -1);
    EXPECT_TRUE(shot().has("Log Palette (n/a, ranges= parameter is in effect)"));

    snapshots.clear();
    EXPECT_EQ(edit_extended_options(), -1);
    EXPECT_EQ(help_topic, 7);
    EXPECT_EQ(shot().help_topic, 33);
    EXPECT_TRUE(shot().in_order({"Extended Options", "(not all combinations make sense)",
                                 "Look for finite attractor (0=no,>0=yes,<0=phase)",
                                 "Potential Max Color (0 means off)", "          Slope", "          Bailout",
                                 "          16 bit values", "Distance Estimator (0=off, <0=edge, >0=on):",
                                 "          width factor:", "Inversion radius or \"auto\" (0 means off)",
                                 "          center X coordinate or \"auto\"",
                                 "          center Y coordinate or \"auto\"",
                                 "  (use fixed radius & center when zooming)", "Color cycling from color (0 ... 254)",
                                 "              to   color (1 ... 255)"}));

    snapshots.clear();
    // The draw mode also decides the layout of the image coordinates form further down: with 'l'
    // it asks for two end points, with 'r' for the corners.
    orbitdrawmode = 'l';
    EXPECT_EQ(edit_passes_options(), -1);
    EXPECT_EQ(help_topic, 7);
    EXPECT_EQ(shot().help_topic, 23);
    EXPECT_TRUE(shot().in_order({"Passes Options", "(not all combinations make sense)",
                                 "(Press F2 for corner parameters)", "(Press F6 for calculation parameters)",
                                 "Periodicity (0=off, <0=show, >0=on, -255..+255)", "Orbit delay (0 = none)",
                                 "Orbit interval (1 ... 255)", "Maintain screen coordinates",
                                 "Orbit pass shape (rect,line)"}));
    EXPECT_NE(shot().cells[shot().row_of("Orbit pass shape")].find("line"), std::string::npos);

    snapshots.clear();
    EXPECT_EQ(edit_image_coordinates(), -1);
    EXPECT_EQ(shot().help_topic, 14);
    EXPECT_TRUE(shot().in_order({"Image Coordinates", "Left End Point", "X", "Y", "Right End Point", "X", "Y",
                                 "Press F4 to reset to type default values"}));
    snapshots.clear();
    orbitdrawmode = 'r';
    EXPECT_EQ(edit_image_coordinates(), -1);
    EXPECT_TRUE(shot().in_order({"Image Coordinates", "Top-Left Corner", "Bottom-Right Corner",
                                 "Bottom-left (zeros for top-left X, bottom-right Y)",
                                 "Press F7 to switch to \"center-mag\" mode",
                                 "Press F4 to reset to type default values"}));
    snapshots.clear();
    // The centre form is tried on the screen coordinates here. Its F7 line names the mode the key
    // would switch to, so it now reads "corners".
    use_center_mag = 1;
    EXPECT_EQ(edit_screen_coordinates(), -1);
    EXPECT_EQ(shot().help_topic, 26);
    EXPECT_TRUE(shot().in_order({"Screen Coordinates", "Center X", "Center Y", "Magnification",
                                 "X Magnification Factor", "Rotation Angle (degrees)", "Skew Angle (degrees)",
                                 "Press F7 to switch to \"corners\" mode",
                                 "Press F4 to reset to type default values"}));
    EXPECT_EQ(help_topic, 7);

    snapshots.clear();
    EXPECT_EQ(ask_command_string(), -1);
    EXPECT_EQ(shot().help_topic, 13);
    EXPECT_TRUE(shot().has("Enter command string to use."));
    EXPECT_EQ(help_topic, 7);
}

TEST_F(OptionScreens, BasicOptionsStoreAndCountTheirRows)
{
    // A case moves down from the Passes row, which is row 0: row 2 is the iteration limit, row 3
    // the inside colour and row 4 the inside mode.
    struct Case {
        const char* what;
        int downs;
        std::vector<int> keys;
        int16_t colors;
        int32_t want_maxiter;
        int16_t want_inside;
        // The form returns how many of its changes count, so a rejected entry gives 0 even though
        // something was typed.
        int16_t want_count;
    } cases[] = {
        {"an iteration limit of 1 becomes 2", 2, typed("1"), 256, 2, 1, 1},
        {"a negative limit keeps the old one", 2, typed("-5"), 256, 150, 1, 0},
        {"an inside colour at 256 colours folds", 3, typed("300"), 256, 150, 45, 1},
        {"a negative inside colour is taken whole", 3, typed("-7"), 256, 150, 7, 1},
        {"an inside mode replaces the colour", 4, typed("z"), 256, 150, -59, 1},
        {"nothing typed", 0, {}, 256, 150, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case has stored its result in these globals, so they go back to the values
        // that the table's expectations assume. For 300 at 256 colours the stored colour is 45,
        // where a plain remainder by 256 would give 44.
        maxiter = 150;
        inside = 1;
        color_count = c.colors;
        type_steps({repeat(DOWN, c.downs) + c.keys + key(ENTER)});
        EXPECT_EQ(edit_basic_options(), c.want_count);
        EXPECT_EQ(maxiter, c.want_maxiter);
        EXPECT_EQ(inside, c.want_inside);
        EXPECT_EQ(passes, 'g');
    }
}

// The low three bits of the sound setting are the list position: off, beep, x, y, z as 0 to 4. A
// change counts when the old or the new position is above beep, so 0 to 1 gives 0 while 2 to 1
// gives 1.
TEST_F(OptionScreens, SoundCountsOnlyBeyondBeepAndFillColourReadsNormal)
{
    struct Case {
        int16_t sound_before;
        int rights;
        int16_t want_low;
        // Moving right past the last word wraps round: four steps from 1 reach 5, which is off
        // again, and four from 2 reach 6, which is beep.
        int16_t want_count;
    } cases[] = {{0, 1, 1, 0}, {1, 1, 2, 1}, {1, 4, 0, 0}, {2, 4, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound_before);
        // Bits 0x18 belong to other parts of the setting and must survive the form. A start at
        // beep is 0x19, and one step right has to give 0x1A.
        sound = static_cast<int16_t>(0x18 | c.sound_before);
        type_steps({repeat(DOWN, 9) + repeat(RIGHT, c.rights) + key(ENTER)});
        EXPECT_EQ(edit_basic_options(), c.want_count);
        EXPECT_EQ(sound & 7, c.want_low);
        EXPECT_EQ(sound & ~7, 0x18);
    }
    // The word is accepted in any mix of capitals and stored as -1. The 300 typed afterwards folds
    // to 45, as the inside colour does.
    fillcolor = 5;
    type_steps({repeat(DOWN, 13) + typed("Normal") + key(ENTER)});
    EXPECT_EQ(edit_basic_options(), 1);
    EXPECT_EQ(fillcolor, -1);
    type_steps({repeat(DOWN, 13) + typed("300") + key(ENTER)});
    EXPECT_EQ(edit_basic_options(), 1);
    EXPECT_EQ(fillcolor, 45);
}

TEST_F(OptionScreens, OrbitPassesKeepTheModeForLyapunovOnly)
{
    type_steps({typed("o") + key(ENTER)});
    // The count is 2 because choosing orbit passes also switches floating point on, and both rows
    // have then changed.
    EXPECT_EQ(edit_basic_options(), 2);
    EXPECT_EQ(passes, 'o');
    EXPECT_EQ(float_requested, 1);

    // The first half changed both settings, so they are put back before lyapunov is tried;
    // otherwise a refused "o" could not be told from an accepted one.
    passes = 'g';
    float_requested = 0;
    fractal_type = type_named("lyapunov");
    ASSERT_GE(fractal_type, 0);
    type_steps({typed("o") + key(ENTER)});
    EXPECT_EQ(edit_basic_options(), 0);
    EXPECT_EQ(passes, 'g');
    EXPECT_EQ(float_requested, 0);

    // Three steps right from plain "g" stay within the guessing modes: the letter is kept and the
    // stop pass goes from 0 to 3, which counts as one change.
    type_steps({repeat(RIGHT, 3) + key(ENTER)});
    EXPECT_EQ(edit_basic_options(), 1);
    EXPECT_EQ(passes, 'g');
    EXPECT_EQ(guess_stop_pass, 3);
}

// A text longer than its field comes back cut from an untouched row; the
// setting must not change.
TEST_F(OptionScreens, LongTextsSurviveAnUntouchedEnter)
{
    std::snprintf(savename, sizeof savename, "/images/abcdefghijklmnopqrstuvwxyz0123");
    // Eight steps down pass over the save name in row 7 without typing in it, so the full name has
    // to remain.
    type_steps({repeat(DOWN, 8) + key(ENTER)});
    EXPECT_EQ(edit_basic_options(), 0);
    EXPECT_STREQ(savename, "/images/abcdefghijklmnopqrstuvwxyz0123");

    savename_hold = 1;
    // A typed name replaces the part after the last slash and keeps the directory. It also
    // releases the hold on the name, and it counts 0 because the image stays the same.
    type_steps({repeat(DOWN, 7) + typed("short") + key(ENTER)});
    EXPECT_EQ(edit_basic_options(), 0);
    EXPECT_STREQ(savename, "/images/short");
    EXPECT_EQ(savename_hold, 0);

    invert[0] = 1.5;
    invert[1] = -1.23456789012345e-100;
    invert[2] = 0.1234567890123456789;
    invert_mode = 3;
    // The literals have more digits than a double keeps, so the comparison uses the doubles as
    // stored, and it is exact.
    const double x = invert[1], y = invert[2];
    // Ten steps down visit the radius and both centre rows, 7 to 9, and leave them as they are.
    type_steps({repeat(DOWN, 10) + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 0);
    EXPECT_EQ(invert[1], x);
    EXPECT_EQ(invert[2], y);
    EXPECT_EQ(invert_mode, 3);
}

TEST_F(OptionScreens, ExtendedOptionsInversionPotentialAndCyclingRange)
{
    // The label says "auto" in small letters, but capitals work too. A radius other than 0 sets
    // the mode to 3, and the 0 typed next sets it back to 0.
    type_steps({repeat(DOWN, 7) + typed("AUTO") + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 1);
    EXPECT_EQ(invert[0], AUTO_INVERSION);
    EXPECT_EQ(invert_mode, 3);

    type_steps({repeat(DOWN, 7) + typed("0") + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 1);
    EXPECT_EQ(invert_mode, 0);

    // A centre change without a radius needs no new image.
    type_steps({repeat(DOWN, 8) + typed("2") + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 0);
    EXPECT_EQ(invert[1], 2.0);

    // The slope counts only with a maximum colour.
    type_steps({repeat(DOWN, 2) + typed("3") + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 0);
    EXPECT_EQ(potential[1], 3.0);
    // With a maximum colour set, the slope row that gave 0 just above now gives 1.
    potential[0] = 200;
    type_steps({repeat(DOWN, 2) + typed("4") + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 1);

    // The note about the fixed radius is no stop for the cursor, so ten steps reach the "from"
    // colour. A range of 200 to 100 runs backwards, so both ends keep their old values; 20 to 100
    // is taken. Neither entry counts as a change to the image.
    type_steps({repeat(DOWN, 10) + typed("200") + key(DOWN) + typed("100") + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 0);
    EXPECT_EQ(cycle_range_low, 1);
    EXPECT_EQ(cycle_range_high, 255);
    type_steps({repeat(DOWN, 10) + typed("20") + key(DOWN) + typed("100") + key(ENTER)});
    EXPECT_EQ(edit_extended_options(), 0);
    EXPECT_EQ(cycle_range_low, 20);
    EXPECT_EQ(cycle_range_high, 100);
}

// Row 0 is the periodicity, held within -255 to 255, and row 2 the orbit interval, held within 1
// to 255.
TEST_F(OptionScreens, PassesOptionsHoldTheirRanges)
{
    struct Case {
        int downs;
        const char* text;
        int16_t want_periodicity;
        int32_t want_interval;
    } cases[] = {{0, "300", 255, 1}, {0, "-300", -255, 1}, {2, "-3", 1, 1}, {2, "400", 1, 255}, {2, "7", 1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        periodicity = 1;
        orbitinterval = 1;
        type_steps({repeat(DOWN, c.downs) + typed(c.text) + key(ENTER)});
        const int16_t result = edit_passes_options();
        EXPECT_EQ(periodicity, c.want_periodicity);
        EXPECT_EQ(orbitinterval, c.want_interval);
        // The result follows the value after clamping, not the typed text: an interval of -3 ends
        // at the old 1 and gives 0, while 400 ends at 255 and gives 1.
        EXPECT_EQ(result, (periodicity != 1 || orbitinterval != 1) ? 1 : 0);
    }

    screencoords = 1;
    orbit_corners_set = 1;
    // Switching the screen coordinates off also drops the mark that orbit corners were set.
    type_steps({repeat(DOWN, 3) + key(LEFT) + key(ENTER)});
    EXPECT_EQ(edit_passes_options(), 1);
    EXPECT_EQ(screencoords, 0);
    EXPECT_EQ(orbit_corners_set, 0);

    // F2 into the screen form, nothing changed there or here.
    type_steps({key(F2), key(ENTER), key(ENTER)});
    EXPECT_EQ(edit_passes_options(), 0);
    EXPECT_GE(snapshots.size(), 2u);

    // The function mode survives an Enter that leaves the row alone.
    orbitdrawmode = 'f';
    type_steps({repeat(DOWN, 4) + key(ENTER)});
    EXPECT_EQ(edit_passes_options(), 0);
    EXPECT_EQ(orbitdrawmode, 'f');
    // The row offers just rect and line, so once it is moved the function mode is lost and one of
    // those two is stored, here rect.
    type_steps({repeat(DOWN, 4) + key(RIGHT) + key(ENTER)});
    EXPECT_EQ(edit_passes_options(), 1);
    EXPECT_EQ(orbitdrawmode, 'r');
}

TEST_F(OptionScreens, CommandStringRunsOneKeyword)
{
    // The text of the last command is kept between calls, as the check after maxiter=777 shows, so
    // it is emptied first to make Enter a command without content.
    command_string_text[0] = '\0';
    type_steps({key(ENTER)});
    EXPECT_EQ(ask_command_string(), 0);

    maxiter = 150;
    type_steps({typed("maxiter=777") + key(ENTER)});
    EXPECT_GT(ask_command_string(), 0);
    EXPECT_EQ(maxiter, 777);
    EXPECT_STREQ(command_string_text, "maxiter=777");

    batch = 0;
    // Batch mode can't be switched on from this box: the result is not positive and the setting
    // stays 0.
    type_steps({typed("batch=yes") + key(ENTER)});
    EXPECT_LE(ask_command_string(), 0);
    EXPECT_EQ(batch, 0);
}

// An edit is a difference in the double itself. Sixteen threes read back as the same double as 1/3
// and count as untouched, while a last digit of 6 lies several steps away. At 1.0 the next double
// up, 2.2e-16 away, is an edit, but adding 1.0e-16 rounds back to 1.0.
TEST_F(OptionScreens, ValueWasEditedIgnoresTheShownRounding)
{
    const double third = 1.0 / 3.0;
    EXPECT_EQ(value_was_edited(third, 0.3333333333333333), 0);
    EXPECT_EQ(value_was_edited(third, third), 0);
    EXPECT_EQ(value_was_edited(third, 0.3333333333333336), 1);
    EXPECT_EQ(value_was_edited(1.0, 1.0 + 2.220446049250313e-16), 1);
    EXPECT_EQ(value_was_edited(1.0, 1.0 + 1.0e-16), 0);
}

TEST_F(OptionScreens, AnUntouchedCoordinateFormGivesTheCornersBackExactly)
{
    // Both layouts are tried. A conversion to centre and magnification and back could alter the
    // last bits, and the byte comparison below allows no such drift.
    for (uint8_t center_mag : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(center_mag));
        use_center_mag = center_mag;
        set_view(-2.123456789012345678, 1.10000000000000009, -1.3333333333333333, 1.2999999999999998,
                 -2.123456789012345678, -1.3333333333333333);
        const double before[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
        snapshots.clear();
        // Every row visited, then Enter.
        type_steps({repeat(DOWN, 9) + key(ENTER)});
        EXPECT_EQ(edit_image_coordinates(), 0);
        const double after[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(std::memcmp(&before[k], &after[k], sizeof(double)), 0) << k;
        if (center_mag == 0) {
            const Snapshot& s = shot();
            const int row = s.row_of("Bottom-left");
            ASSERT_GE(row, 0);
            // The third corner equals the top-left X and the bottom-right Y here, which the form
            // shows as a zero in each of the two rows under the heading.
            EXPECT_NE(s.cells[row + 1].find(" 0 "), std::string::npos) << s.cells[row + 1];
            EXPECT_NE(s.cells[row + 2].find(" 0 "), std::string::npos) << s.cells[row + 2];
        }
    }
}

TEST_F(OptionScreens, CentreMagnificationRowsConvertBack)
{
    use_center_mag = 1;
    set_view(-2.0, 2.0, -1.0, 1.0, -2.0, -1.0);
    double cx, cy, xmf, rot, skew;
    long double mag;
    // The factor, rotation and skew are not typed below, so their present values are needed to
    // work out the corners expected.
    corners_to_center_mag(&cx, &cy, &mag, &xmf, &rot, &skew);

    // A typed centre and magnification.
    type_steps({typed("0.25") + key(DOWN) + typed("-0.5") + key(DOWN) + typed("4") + key(ENTER)});
    EXPECT_EQ(edit_image_coordinates(), 1);
    // The form's result is copied first, because center_mag_to_corners writes the expected corners
    // into the same view globals.
    const double got[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    center_mag_to_corners(0.25, -0.5, 4.0L, xmf, rot, skew);
    EXPECT_DOUBLE_EQ(got[0], view_xmin);
    EXPECT_DOUBLE_EQ(got[1], view_xmax);
    EXPECT_DOUBLE_EQ(got[2], view_ymin);
    EXPECT_DOUBLE_EQ(got[3], view_ymax);

    // A factor of 0 is taken as 1.
    set_view(-2.0, 2.0, -0.5, 0.5, -2.0, -0.5);
    corners_to_center_mag(&cx, &cy, &mag, &xmf, &rot, &skew);
    // The factor must differ from 1 beforehand; otherwise taking 0 as 1 would change nothing and
    // the result could not be 1.
    ASSERT_NE(xmf, 1.0);
    type_steps({repeat(DOWN, 3) + typed("0") + key(ENTER)});
    EXPECT_EQ(edit_image_coordinates(), 1);
    const double one[4] = {view_xmin, view_xmax, view_ymin, view_ymax};
    center_mag_to_corners(cx, cy, mag, 1.0, rot, skew);
    EXPECT_DOUBLE_EQ(one[0], view_xmin);
    EXPECT_DOUBLE_EQ(one[2], view_ymin);
}

TEST_F(OptionScreens, EndPointsDefaultsAndEscape)
{
    orbitdrawmode = 'l';
    // In the line layout F7 ends the form and stores the typed -3 instead of switching modes. The
    // third corner has no row there and keeps its -2.5.
    type_steps({typed("-3") + key(F7)});
    EXPECT_EQ(edit_image_coordinates(), 1);
    EXPECT_EQ(view_xmin, -3.0);
    EXPECT_EQ(view_x3rd, -2.5);

    orbitdrawmode = 'r';
    // This window differs from mandel's default corners, so the effect of F4 can be seen.
    set_view(-0.5, 0.5, -0.25, 0.25, -0.5, -0.25);
    snapshots.clear();
    // F4 puts the defaults into the form alone: the second snapshot shows them, but Escape still
    // leaves the view as it was.
    type_steps({key(F4), key(ESC)});
    EXPECT_EQ(edit_image_coordinates(), -1);
    EXPECT_EQ(view_xmin, -0.5);
    EXPECT_EQ(view_ymax, 0.25);
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_TRUE(snapshots[1].has("-2.5"));   // mandel's default corner after F4

    // F4 then Enter takes the type's corners.
    type_steps({key(F4), key(ENTER)});
    EXPECT_EQ(edit_image_coordinates(), 1);
    EXPECT_EQ(view_xmin, double(fractalspecific[fractal_type].corner_defaults[0]));
    // The defaults bring an upright window, so the third corner's X is the left edge again.
    EXPECT_EQ(view_x3rd, view_xmin);
}

TEST_F(OptionScreens, ScreenFormWorksOnTheOrbitWindow)
{
    // A fresh image: the form opens on the image's corners.
    orbit_corners_set = 0;
    screencoords = 0;
    // 99 is a marker: if the form opened on the orbit corners, it would appear on the screen, and
    // if an untouched Enter stored anything, it would be gone from the array.
    for (double& c : orbit_corners) c = 99.0;
    set_view(-1.75, 1.5, -1.5, 1.5, -1.75, -1.5);
    type_steps({key(ENTER)});
    EXPECT_EQ(edit_screen_coordinates(), 0);
    EXPECT_TRUE(shot().has("-1.75"));
    EXPECT_FALSE(shot().has("99"));
    EXPECT_EQ(orbit_corners[0], 99.0);
    EXPECT_EQ(orbit_corners_set, 0);

    // A changed corner goes into the orbit window and switches on both the mark for set corners
    // and the screen coordinates, which the untouched Enter before left alone.
    type_steps({typed("-4") + key(ENTER)});
    EXPECT_EQ(edit_screen_coordinates(), 1);
    EXPECT_EQ(orbit_corners[0], -4.0);
    EXPECT_EQ(orbit_corners_set, 1);
    EXPECT_EQ(screencoords, 1);
    EXPECT_EQ(view_xmin, -1.75);   // the view is put back
}
