// The option commands with text prompts, from the command to the request
// for a new image: the screens run on a stacked text screen, a confirmed
// change recalculates, Escape starts nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formulas/type_table.h"
#include "platform/display.h"
#include "screens/type_screens.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "platform/headless.h"
#include "files/keyword_rows_files.h"
#include "shell/engine_loop.h"
#include "state/action_flags.h"
#include "state/engine_state.h"
#include "state/run_state.h"
#include "screens/screen_test_support.h"
#include "window_test_support.h"

using namespace screen_test;

namespace {

class TextOptionCommands : public window_test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        text_window_init(1, main_window, "Text screens");
        text_prompts_mode = 1;
        steps.clear();
        display::set_unscripted_wait_handler(on_wait);
        calc_requested = 0;
        calc_status = 4;
        resume_requested = 0;
    }
    void TearDown() override
    {
        display::set_unscripted_wait_handler(nullptr);
        text_prompts_mode = 0;
        text_window_free();
        WindowTest::TearDown();
    }
};

}   // namespace

TEST_F(TextOptionCommands, BasicOptionsRecalculateAtTheNewLimit)
{
    maxiter = 150;
    steps = {repeat(DOWN, 2) + typed("500") + key(ENTER)};
    command(517);
    EXPECT_EQ(maxiter, 500);
    EXPECT_EQ(maxiter_setting, 500);
    EXPECT_EQ(calc_requested, 1);
    EXPECT_EQ(calc_status, 0);
    EXPECT_EQ(screen_stack_depth, -1);

    calc_requested = 0;
    calc_status = 4;
    steps = {key(ESC)};
    command(517);
    EXPECT_EQ(calc_requested, 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(resume_requested, 1);
}

TEST_F(TextOptionCommands, TheTypeCommandRecalculatesOnAnAcceptedType)
{
    fractal_type = type_named("mandel");
    current_type_entry = &fractalspecific[fractal_type];
    steps = {key(ESC)};
    command(511);
    EXPECT_EQ(calc_requested, 0);
    EXPECT_EQ(fractal_type, type_named("mandel"));

    steps = {typed("julia") + key(ENTER), key(ENTER)};
    command(511);
    EXPECT_EQ(fractal_type, type_named("julia"));
    EXPECT_EQ(calc_requested, 1);
    EXPECT_EQ(calc_status, 0);
    EXPECT_EQ(screen_stack_depth, -1);
}

TEST_F(TextOptionCommands, TheParameterSetCommandNotesASkewedView)
{
    // Escape in the file chooser: nothing read, but the frame still tells
    // about a skewed view.
    view_xmin = -2.0;
    view_x3rd = -2.5;
    parmfile[0] = '\0';
    steps = {key(ESC)};
    headless::clear_events();
    command(521);
    EXPECT_EQ(calc_requested, 0);
    const auto boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], " This image uses a skewed zoom-box,\n a feature not available in Pelgrave.\n All Skewness has "
                        "been dropped");
}

// Every text screen gives the keyboard back to the main window when it
// closes, the status screen of Tab too: the keys typed next reach the
// window (no display restores the focus for it).
TEST_F(TextOptionCommands, EveryTextScreenGivesTheFocusBackToTheMainWindow)
{
    // Each screen is left with Escape; the main window has the focus then.
    auto leave_and_look = [&](const char* what, auto open_screen) {
        SCOPED_TRACE(what);
        SetFocus(0);
        steps = {key(ESC)};
        open_screen();
        EXPECT_TRUE(steps.empty()) << "the screen took its key";
        EXPECT_EQ(GetFocus(), main_window);
    };
    leave_and_look("Tab, the status screen", [] { SendMessage(main_window, WM_COMMAND, 509, 0); });
    leave_and_look("the basic options", [&] { command(517); });
    leave_and_look("the colour map file chooser", [&] { command(523); });
    leave_and_look("the image file chooser", [&] { command(512); });
}
