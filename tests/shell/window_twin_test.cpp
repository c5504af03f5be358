// The right-button switch between a type and its Julia or Mandelbrot twin.
#include "window_test_support.h"

#include "state/keyword_state.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"

namespace {

using namespace window_test;

// Starts each test on mandel in a 200 x 150 image with a zoomed view and no scroll, then drives
// the switch by sending the button message to the main window. SendMessage returns after the
// window procedure has run, so the globals can be checked straight away.
class WindowTwin : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();   // a 200 x 150 image (no INI)
        fractal_type = 0;   // mandel; its Julia twin is julia (1)
        current_type_entry = &fractalspecific[0];
        // Mandel only switches from zero parameters here; the last test sets 0.5 and expects no
        // switch.
        param_values[0] = param_values[1] = 0.0;
        // A zoomed view.
        view_xmin = view_x3rd = -1.0;
        view_xmax = 0.0;
        view_ymin = view_y3rd = -0.5;
        view_ymax = 0.25;
        biomorph = -1;
        bf_math = 0;
        scroll_x = scroll_y = 0;
    }
    // These globals outlive the fixture, so they are put back for whichever test runs next.
    void TearDown() override
    {
        bf_math = 0;
        biomorph = -1;
        WindowTest::TearDown();
    }
    // Presets the three state globals to the opposite of what a switch leaves (1, 0, 0), so a
    // click that does nothing shows up.
    void right_click(int16_t x, int16_t y)
    {
        calc_requested = 0;
        calc_status = 4;
        cycling_active = 1;
        SendMessage(main_window, WM_RBUTTONUP, 0, MAKELPARAM(WORD(x), WORD(y)));
    }
};

TEST_F(WindowTwin, ToTheJuliaTwinAndBackToTheExactView)
{
    ASSERT_EQ(fractalspecific[0].julia_twin, 1);
    // The scroll offset is added to the click: 40 + 10 = 50 and 25 + 5 = 30.
    scroll_x = 10;
    scroll_y = 5;
    right_click(40, 25);
    EXPECT_EQ(fractal_type, 1);
    // Pixel (50, 30): the steps divide by xdots and ydots.
    EXPECT_DOUBLE_EQ(param_values[0], -1.0 + (0.0 - -1.0) / 200 * 50);
    // Rows count down from the top edge, so y is subtracted from the maximum: 0.25 - 0.005 * 30 =
    // 0.1.
    EXPECT_DOUBLE_EQ(param_values[1], 0.25 - (0.25 - -0.5) / 150 * 30);
    EXPECT_EQ(view_xmin, double(-2.0f));
    EXPECT_EQ(view_xmax, double(2.0f));
    EXPECT_EQ(view_ymin, double(-1.5f));
    EXPECT_EQ(view_ymax, double(1.5f));
    EXPECT_EQ(view_x3rd, view_xmin);
    EXPECT_EQ(julia_view_saved, 1);
    EXPECT_EQ(calc_requested, 1);
    EXPECT_EQ(calc_status, 0);
    EXPECT_EQ(cycling_active, 0);

    // The way back restores the saved corners, so the clicked pixel does not matter.
    right_click(0, 0);
    EXPECT_EQ(fractal_type, 0);
    EXPECT_EQ(view_xmin, -1.0);
    EXPECT_EQ(view_xmax, 0.0);
    EXPECT_EQ(view_ymin, -0.5);
    EXPECT_EQ(view_ymax, 0.25);
    EXPECT_EQ(param_values[0], 0.0);
    EXPECT_EQ(param_values[1], 0.0);
    EXPECT_EQ(julia_view_saved, 0);
    EXPECT_EQ(calc_requested, 1);
}

TEST_F(WindowTwin, ReturnWithoutASavedViewIsCentredOnTheParameter)
{
    // Setting the type directly, without a first click, means no mandel view was saved.
    fractal_type = 1;
    current_type_entry = &fractalspecific[1];
    param_values[0] = 0.3;
    param_values[1] = -0.2;
    right_click(5, 5);
    EXPECT_EQ(fractal_type, 0);
    // mandel's default corners (-2.5, 1.5) x (-1.5, 1.5): half 2.0 and 1.5.
    EXPECT_DOUBLE_EQ(view_xmin, 0.3 - 2.0);
    EXPECT_DOUBLE_EQ(view_xmax, 0.3 + 2.0);
    EXPECT_DOUBLE_EQ(view_ymin, -0.2 - 1.5);
    EXPECT_DOUBLE_EQ(view_ymax, -0.2 + 1.5);
    EXPECT_EQ(view_x3rd, view_xmin);
    EXPECT_EQ(view_y3rd, view_ymin);
}

TEST_F(WindowTwin, BiomorphTriplesTheJuliaCornersUnlessTheShiftIs29)
{
    biomorph = 3;
    // With any shift but 29 the corners triple: -2 * 3 = -6 and 1.5 * 3 = 4.5.
    fixed_shift = 16;
    right_click(50, 30);
    EXPECT_EQ(view_xmin, -6.0);
    EXPECT_EQ(view_ymax, 4.5);
    // The first click left the Julia type and its parameters behind; without this reset the second
    // would switch back to mandel.
    fractal_type = 0;
    current_type_entry = &fractalspecific[0];
    param_values[0] = param_values[1] = 0.0;
    fixed_shift = 29;
    right_click(50, 30);
    EXPECT_EQ(view_xmin, -2.0);
}

TEST_F(WindowTwin, NothingHappensPastTheImageWithArbitraryPrecisionOrWithoutATwin)
{
    struct Case {
        int16_t x, y;
        int16_t bf;
        int16_t type;
        double p1;
    };
    // Pixels run from 0 to 199 and 0 to 149, so 200 and 150 are the first ones outside.
    const Case cases[] = {
        {200, 10, 0, 0, 0.0},   // past the right edge
        {10, 150, 0, 0, 0.0},   // past the bottom
        {10, 10, 1, 0, 0.0},    // arbitrary precision
        {10, 10, 0, 0, 0.5},    // mandel with a parameter and no Mandelbrot twin
        {10, 10, 0, 2, 0.0},    // a type without twins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " bf " << c.bf << " type " << c.type);
        // Type, parameter and precision are set anew for each case, so none leaks into the next.
        fractal_type = c.type;
        current_type_entry = &fractalspecific[c.type];
        param_values[0] = c.p1;
        bf_math = c.bf;
        right_click(c.x, c.y);
        EXPECT_EQ(fractal_type, c.type);
        EXPECT_EQ(view_xmin, -1.0);
        EXPECT_EQ(calc_requested, 0);
    }
    bf_math = 0;
}

} // namespace
