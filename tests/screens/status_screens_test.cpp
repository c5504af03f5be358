// The status screens on the headless text window: the report's rows for
// states of the image, the inside area, the developer screen and its keys,
// and the calculation time kept clear of the time spent on the screens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/drawing.h"
#include "engine/work_list.h"
#include "files/corner_conversions.h"
#include "files/keyword_rows_files.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "platform/timers.h"
#include "formulas/bignum/bignum.h"
#include "screens/status_screens.h"
#include "state/bignum_state.h"
#include "services/dib.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "services/timing.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "services/text_test_support.h"

namespace {

constexpr uint16_t RAW_ESCAPE = 0x011B, RAW_F6 = 0x4000, RAW_F7 = 0x4100, RAW_BACKSPACE = 0x0E08;

int16_t type_named(const char* name)
{
    for (int16_t k = 0; k < num_fractal_types; ++k)
        if (std::strcmp(fractalspecific[k].name, name) == 0) return k;
    return -1;
}

class StatusScreens : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        fractal_type = type_named("mandel");
        current_type_entry = &fractalspecific[fractal_type];
        calc_status = 4;
        batch = 0;
        bf_math = 0;
        status_progress_kind = 0;
        view_xmin = view_x3rd = -2.5;
        view_xmax = 1.5;
        view_ymin = view_y3rd = -1.5;
        view_ymax = 1.5;
        formulaname[0] = formulafile[0] = '\0';
        invert_mode = 0;
        inside = 1;
        outside = -1;
        maxiter = 150;
    }

    // The report as it stands when it waits for its key.
    std::string screen()
    {
        stackscreen();
        draw_status_screen();
        std::string all;
        for (int r = 0; r < TEXT_ROWS; ++r) all += row_text(r) + "\n";
        restore_stacked_screen();
        return all;
    }
    static bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
    // The row of the cells that holds `part`, -1 for none.
    static int row_of(const std::string& s, const std::string& part)
    {
        const size_t at = s.find(part);
        return at == std::string::npos ? -1 : int(at / (TEXT_COLUMNS + 1));
    }
};

TEST(ElapsedTime, TextOfHundredths)
{
    const struct {
        int32_t hundredths;
        const char* text;
    } cases[] = {{99, "  0:00:00.99"}, {360000, "  1:00:00.00"}, {-1, "A long time! (> 24.855 days)"},
                 {8999999, " 24:59:59.99"}};
    for (const auto& c : cases) {
        char text[32];
        format_elapsed_time(text, c.hundredths);
        EXPECT_STREQ(text, c.text) << c.hundredths;
    }
}

TEST_F(StatusScreens, CalcStatusTextsAndBatchMode)
{
    const char* texts[] = {"Parms chgd since generated", "Still being generated", "Interrupted, resumable",
                           "Interrupted, non-resumable", "Image completed"};
    for (int16_t status = 0; status <= 4; ++status) {
        for (int16_t in_batch = 0; in_batch <= 1; ++in_batch) {
            SCOPED_TRACE(testing::Message() << "calc_status " << status << " batch " << in_batch);
            calc_status = status;
            batch = in_batch;
            const std::string s = screen();
            EXPECT_EQ(row_of(s, texts[status]), 2);
            EXPECT_EQ(has(s, " (Batch mode)"), in_batch == 1 && status != 0);
        }
    }
    batch = 0;
    // No image: nothing is pushed or drawn.
    calc_status = -1;
    EXPECT_EQ(show_status_screen(), 0);
    EXPECT_EQ(screen_stack_depth, -1);
}

TEST_F(StatusScreens, ItemRowsViewAndParameters)
{
    // A formula type names its entry and file; a long file moves down a row.
    fractal_type = type_named("*formula");
    current_type_entry = &fractalspecific[fractal_type];
    std::strcpy(formulaname, "myentry");
    std::strcpy(formulafile, "short.frm");
    std::string s = screen();
    EXPECT_EQ(row_of(s, "Item name:"), 3);
    EXPECT_EQ(row_of(s, "myentry"), 3);
    EXPECT_EQ(row_of(s, "Item file:"), 4);
    EXPECT_EQ(row_of(s, "Fractal type:"), 2);
    EXPECT_EQ(row_of(s, " formula "), 2);   // without the "*"
    std::strcpy(formulafile, "a-formula-file-of-29-chars.frm");
    ASSERT_EQ(std::strlen(formulafile), 30u);
    s = screen();
    EXPECT_EQ(row_of(s, "Item file:"), 5);

    // An unrotated view shows two corners, a rotated one the third too.
    fractal_type = type_named("mandel");
    current_type_entry = &fractalspecific[fractal_type];
    s = screen();
    EXPECT_TRUE(has(s, "Top-l") && has(s, "Bot-r") && has(s, "Ctr"));
    EXPECT_FALSE(has(s, "Bot-l"));
    view_x3rd = -2.0;
    s = screen();
    EXPECT_TRUE(has(s, "Bot-l"));
    // Each corner with the digits that keep it apart from the others.
    EXPECT_TRUE(has(s, std::string(18, ' ') + "-2  ")) << s;

    // "+" prompts print integers.
    const int16_t integer_type = [] {
        for (int16_t k = 0; k < num_fractal_types; ++k)
            if (fractalspecific[k].param_prompt[0][0] == '+' &&
                !(fractalspecific[k].fractal_flags & FT_NO_CORNERS))
                return k;
        return int16_t(-1);
    }();
    ASSERT_GE(integer_type, 0);
    fractal_type = integer_type;
    current_type_entry = &fractalspecific[fractal_type];
    param_values[0] = 7;
    s = screen();
    EXPECT_TRUE(has(s, "  1: 7           ")) << s;
}

// An angled view shows its third corner; an angle that rounds to zero at the
// row's three decimals shows as 0.000, whatever its sign; the centre shows to
// the place of the corners' last digit.
TEST_F(StatusScreens, AnAngledViewShowsItsAnglesAndCentreToTheCornersDigits)
{
    integer_math = 0;
    struct Case {
        double rotation, skew;
        const char* angles;
    };
    const Case cases[] = {
        {30, -1e-5, "Rotation    30.000    Skew     0.000"},
        {-1e-5, 10, "Rotation     0.000    Skew    10.000"},
        {-20, 5, "Rotation   -20.000    Skew     5.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angles);
        center_mag_to_corners(-0.5, 0.0, 0.6667L, 1.0, c.rotation, c.skew);
        const std::string s = screen();
        EXPECT_TRUE(has(s, "Bot-l")) << s;
        EXPECT_TRUE(has(s, c.angles)) << s;
        EXPECT_FALSE(has(s, "-0.000")) << s;
        EXPECT_TRUE(has(s, "   Ctr                   -0.5                    0   Mag")) << s;
    }
}

TEST_F(StatusScreens, AnInterruptedGuessingImageShowsWhereItIs)
{
    calc_status = 2;
    status_progress_kind = 1;
    passes = 'g';
    total_passes = 2;
    current_pass = 1;
    xxstart = 0;
    xxstop = 99;
    yystart = 10;
    yystop = 59;
    status_row = 12;
    status_col = 34;
    const std::string s = screen();
    EXPECT_TRUE(has(s, "Solid Guessing"));
    EXPECT_TRUE(has(s, "Working on block (y,x) [10,0]...[59,99], pass 1 of 2, at row 12 col 34")) << s;
    calc_status = 4;
    EXPECT_FALSE(has(screen(), "Working on block"));
}

TEST_F(StatusScreens, InsideArea)
{
    // 4 x 2 image, three pixels of colour 5.
    xdots = 4;
    ydots = 2;
    color_count = 256;
    ASSERT_EQ(setup_image_buffer(0), 1);
    for (int16_t x = 0; x < 4; ++x)
        for (int16_t y = 0; y < 2; ++y) dib_put_pixel(x, y, 0);
    dib_put_pixel(0, 0, 5);
    dib_put_pixel(3, 1, 5);
    dib_put_pixel(2, 0, 5);
    view_xmin = 0;
    view_xmax = 2;
    view_ymin = 0;
    view_ymax = 1;
    inside = 5;
    outside = -1;
    maxiter = 100;
    EXPECT_EQ(inside_area_text(), "Warning: inside may not be unique\n3 inside pixels of 8.  Total area 0.750000");
    outside = 0;
    EXPECT_EQ(inside_area_text(), "3 inside pixels of 8.  Total area 0.750000");

    headless::clear_events();
    inside = -1;
    count_inside_area();
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Need solid inside to compute area");
}

TEST_F(StatusScreens, DeveloperScreenKeysAndSettings)
{
    const int unscripted_waits_before = text_test::unscripted_waits;
    tempdir[0] = '\0';
    std::strcpy(formulafile, "my.frm");
    stackscreen();
    draw_developer_screen();
    std::string all;
    for (int r = 0; r < TEXT_ROWS; ++r) all += row_text(r) + "\n";
    EXPECT_EQ(row_of(all, "Top Secret Developer's Screen"), 1);
    EXPECT_TRUE(has(all, "formulafile=my.frm"));
    EXPECT_FALSE(has(all, "tempdir="));

    // Other keys are echoed; Backspace asks for the first screen again.
    text_window_put_key(0x1E61);   // 'a'
    text_window_put_key(RAW_BACKSPACE);
    EXPECT_EQ(show_developer_screen(), 1);
    bool echoed = false;
    for (int r = 0; r < TEXT_ROWS; ++r) echoed = echoed || row_text(r).rfind("  97      ", 0) == 0;
    EXPECT_TRUE(echoed);
    text_window_put_key(RAW_ESCAPE);
    EXPECT_EQ(show_developer_screen(), 0);
    restore_stacked_screen();

    // From the report (over an open text screen, which keeps the keys
    // queued): F7, 'a' echoed there, Backspace back to the report, then
    // Escape leaves.
    stackscreen();
    text_window_put_key(RAW_F7);
    text_window_put_key(0x1E61);
    text_window_put_key(RAW_BACKSPACE);
    text_window_put_key(RAW_ESCAPE);
    EXPECT_EQ(show_status_screen(), 0);
    EXPECT_EQ(screen_stack_depth, 0);
    EXPECT_EQ(text_window_get_key(0), 0);   // every key was taken
    EXPECT_EQ(unscripted_waits_before, text_test::unscripted_waits);
    restore_stacked_screen();
}

TEST_F(StatusScreens, F6ShowsTheAreaAndComesBack)
{
    inside = -1;
    stackscreen();
    headless::clear_events();
    text_window_put_key(RAW_F6);
    text_window_put_key(RAW_ESCAPE);
    EXPECT_EQ(show_status_screen(), 0);
    EXPECT_EQ(text_window_get_key(0), 0);   // Escape was read after the area
    restore_stacked_screen();
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Need solid inside to compute area");
}

TEST_F(StatusScreens, TimeOnTheScreenIsNoCalculationTime)
{
    text_test::LiveDisplay live;
    display::set_current(&live);
    manual_clock_on();
    calc_status = 1;
    calc_time = 100;
    calc_timer_base = processor_clock_ms() - 5000;   // five seconds calculated since the base
    std::atomic<bool> started{false};
    std::thread user([&] {
        while (!started.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        manual_clock_advance_ms(60000);   // a minute on the screen
        display::Input key;
        key.kind = display::InputKind::KeyDown;
        key.virtual_key = VK_ESCAPE;
        display::input_queue().push(key);
    });
    started = true;
    show_status_screen();
    user.join();
    display::set_current(nullptr);
    // The five seconds count; the minute does not: the base is the clock
    // at the screen's end.
    EXPECT_EQ(calc_time, 100 + 500);
    EXPECT_EQ(calc_timer_base, processor_clock_ms());
}

}  // namespace

namespace {

// A deep view in arbitrary precision shows its precision, its centre in
// decimals and its magnification, and no double corners.
TEST_F(StatusScreens, ADeepViewShowsItsArbitraryPrecisionCentre)
{
    set_bignum_precision(40);
    // A view 1e-25 wide round (-0.75, 0.125): xmin, xmax, ymin, ymax, x3rd, y3rd.
    const char* c[6] = {"-0.75", "-0.7499999999999999999999999", "0.125", "0.1250000000000000000000000075",
                        "-0.75", "0.125"};
    for (int i = 0; i < 6; ++i)
        bf_from_string(view_corners_big[i], c[i]);
    bf_math = 1;
    const std::string s = screen();
    bf_math = 0;
    reset_bignum_precision();
    EXPECT_TRUE(has(s, "Arbitrary precision (40 decimals)")) << s;
    EXPECT_EQ(row_of(s, "Ctr"), row_of(s, "-0.749999999999999999999999"));
    EXPECT_TRUE(has(s, "0.12500000000000000000000000"));
    EXPECT_TRUE(has(s, "Mag"));
    EXPECT_TRUE(has(s, "2.66666667e+26")) << s;   // 2 over the 7.5e-27 height
    EXPECT_FALSE(has(s, "Top-l"));
    EXPECT_FALSE(has(s, "Video:"));
}

}  // namespace
