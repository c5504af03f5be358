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
#include "window_test_support.h"

namespace {

// Keys typed whenever the text screen waits on an empty key ring.
std::vector<std::vector<int>> key_steps;
void type_next_step(const char*, const char*)
{
    if (key_steps.empty()) return;
    for (int code : key_steps.front())
        text_window_put_key(static_cast<uint16_t>(code >= 1000 ? (code - 1000) << 8 : code));
    key_steps.erase(key_steps.begin());
}
std::vector<int> text(const char* s)
{
    std::vector<int> codes;
    for (; *s; ++s) codes.push_back(static_cast<unsigned char>(*s));
    return codes;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
constexpr int ENTER = 13, ESC = 27, DOWN = 1080;

int16_t type_named(const char* name)
{
    for (int16_t k = 0; k < num_fractal_types; ++k)
        if (std::strcmp(fractalspecific[k].name, name) == 0) return k;
    return -1;
}

class TextOptionCommands : public window_test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        text_window_init(1, main_window, "Text screens");
        text_prompts_mode = 1;
        key_steps.clear();
        display::set_unscripted_wait_handler(type_next_step);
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
    key_steps = {std::vector<int>{DOWN, DOWN} + text("500") + std::vector<int>{ENTER}};
    command(517);
    EXPECT_EQ(maxiter, 500);
    EXPECT_EQ(maxiter_setting, 500);
    EXPECT_EQ(calc_requested, 1);
    EXPECT_EQ(calc_status, 0);
    EXPECT_EQ(screen_stack_depth, -1);

    calc_requested = 0;
    calc_status = 4;
    key_steps = {{ESC}};
    command(517);
    EXPECT_EQ(calc_requested, 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(resume_requested, 1);
}

TEST_F(TextOptionCommands, TheTypeCommandRecalculatesOnAnAcceptedType)
{
    fractal_type = type_named("mandel");
    current_type_entry = &fractalspecific[fractal_type];
    key_steps = {{ESC}};
    command(511);
    EXPECT_EQ(calc_requested, 0);
    EXPECT_EQ(fractal_type, type_named("mandel"));

    key_steps = {text("julia") + std::vector<int>{ENTER}, {ENTER}};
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
    key_steps = {{ESC}};
    headless::clear_events();
    command(521);
    EXPECT_EQ(calc_requested, 0);
    const auto boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], " This image uses a skewed zoom-box,\n a feature not available in Pelgrave.\n All Skewness has "
                        "been dropped");
}
