#include "shell/cycling.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/image_test_support.h"
#include "services/timing.h"

using image_test::ImageServicesTest;

namespace {

int stop_at_poll = 1;
void stop_cycling_at_nth(int poll_number)
{
    if (poll_number >= stop_at_poll)
        cycling_active = 0;
}

class Cycling : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        // Calendar seconds 1,000,000: the generator is seeded with their low
        // 16 bits, 16960.
        manual_clock_on(1000000);
        delay_calibration = 0;
        std::memset(color_palette, 0, sizeof color_palette);
        std::memcpy(default_palette, color_palette, sizeof color_palette);
        cycle_direction = 1;
        cycle_random = 1;
        cycle_random_speed = 0;
        cycle_delay = 15;
        cycle_range_low = 1;
        cycle_range_high = 255;
        system_colors_replaced = 0;
        image_test::on_poll = stop_cycling_at_nth;
        stop_at_poll = 1;
        cycling_active = 1;
    }
    void TearDown() override
    {
        if (system_colors_replaced)
            give_back_system_palette();
        cycle_random = 0;
        cycle_direction = -1;
        ImageServicesTest::TearDown();
    }
};

}  // namespace

TEST_F(Cycling, FirstBlendOfRandomColoursWorkedByHand)
{
    // Reference colour 255 (cycling inwards) starts the first blend.
    color_palette[255][0] = 10;
    color_palette[255][1] = 20;
    color_palette[255][2] = 60;
    cycle_colors();

    // Seed 16960 draws 22654, 12307, 24658, 23566: the blend is
    // ((22654 >> 8) x 54 >> 6) + 1 = (88 x 54 >> 6) + 1 = 75 entries long,
    // towards (12307 >> 9, 24658 >> 9, 23566 >> 9) = (24, 48, 46).  Entry c
    // (index c) is start + c x (target - start) / 75, truncated towards 0:
    //   c = 2:  (10 + 28/75, 20 + 56/75, 60 - 28/75)    = (10, 20, 60)
    //   c = 6:  (10 + 84/75, 20 + 168/75, 60 - 84/75)   = (11, 22, 59)
    //   c = 38: (10 + 532/75, 20 + 1064/75, 60 - 532/75) = (17, 34, 53)
    //   c = 74: (10 + 1036/75, 20 + 2072/75, 60 - 1036/75) = (23, 47, 47)
    //   c = 75: the target (24, 48, 46)
    // After the fill the range 1..255 rotated one step up, so entry c is at c + 1.
    struct Entry { int c; uint8_t r, g, b; };
    const Entry expected[] = {{2, 10, 20, 60}, {6, 11, 22, 59}, {38, 17, 34, 53}, {74, 23, 47, 47}, {75, 24, 48, 46}};
    for (const Entry& e : expected) {
        SCOPED_TRACE(e.c);
        EXPECT_EQ(color_palette[e.c + 1][0], e.r);
        EXPECT_EQ(color_palette[e.c + 1][1], e.g);
        EXPECT_EQ(color_palette[e.c + 1][2], e.b);
    }
    EXPECT_EQ(cycling_in_progress, 0);
    EXPECT_EQ(image_test::title_states, (std::vector<int16_t>{2, 0}));
}

TEST_F(Cycling, AnEventAtTheNthPollStopsIt)
{
    cycle_random = 0;
    cycle_delay = 0;
    for (int i = 0; i < 256; ++i)
        color_palette[i][0] = uint8_t(i / 4);
    uint8_t before[256][3];
    std::memcpy(before, color_palette, sizeof before);
    stop_at_poll = 7;
    cycle_colors();
    // A round is one step, the wait (one poll without a delay) and the poll
    // after the animation: the seventh poll is the wait of the fourth round,
    // which still ends with its own poll.
    EXPECT_EQ(image_test::poll_calls, 8);
    for (int i = 1; i <= 251; ++i)
        ASSERT_EQ(color_palette[i + 4][0], before[i][0]) << i;
    EXPECT_EQ(color_palette[0][0], before[0][0]);
    EXPECT_EQ(cycling_in_progress, 0);
}

TEST_F(Cycling, EachStepWaitsTheDelayWhilePolling)
{
    cycle_random = 0;
    cycle_delay = 15;
    const uint32_t start_ms = timer_count_ms();
    cycle_colors();
    const uint32_t waited = timer_count_ms() - start_ms;
    EXPECT_GE(waited, 15u);
    EXPECT_LT(waited, 20u);
    EXPECT_GE(image_test::poll_calls, 2);
}

TEST_F(Cycling, AFullPaletteDisplayKeepsItsSystemColours)
{
    COLORREF before[19];
    for (int16_t i = 0; i < 19; ++i)
        before[i] = GetSysColor(i);
    const HDC dc = GetDC(0);
    const UINT use_before = GetSystemPaletteUse(dc);
    cycle_colors();
    for (int16_t i = 0; i < 19; ++i)
        EXPECT_EQ(GetSysColor(i), before[i]) << i;
    EXPECT_EQ(GetSystemPaletteUse(dc), use_before);
    ReleaseDC(0, dc);
    EXPECT_EQ(system_colors_replaced, 0);
}

TEST_F(Cycling, SixteenColoursTakeTheSystemColoursAndGiveThemBack)
{
    set_display_colors(16);
    device_colors = 16;
    COLORREF before[19];
    for (int16_t i = 0; i < 19; ++i)
        before[i] = GetSysColor(i);
    cycle_colors();
    EXPECT_EQ(system_colors_replaced, 1);
    for (int16_t i = 0; i < 18; ++i) {
        const bool cyan = i == 3 || i == 6 || i == 7 || i == 8 || i == 9 || i == 11 || i == 14 || i == 17;
        EXPECT_EQ(GetSysColor(i), cyan ? COLORREF(-256) : COLORREF(0)) << i;
    }
    const HDC dc = GetDC(0);
    EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_NOSTATIC);

    // A second cycling run does not save the replaced colours again.
    cycling_active = 1;
    image_test::poll_calls = 0;
    cycle_colors();

    give_back_system_palette();
    for (int16_t i = 0; i < 19; ++i)
        EXPECT_EQ(GetSysColor(i), before[i]) << i;
    EXPECT_EQ(GetSystemPaletteUse(dc), SYSPAL_STATIC);
    ReleaseDC(0, dc);
    EXPECT_EQ(system_colors_replaced, 0);
    EXPECT_EQ(cycling_active, 0);
    EXPECT_EQ(0, std::memcmp(color_palette, default_palette, sizeof color_palette));
}

TEST_F(Cycling, GivingBackWithoutATakeoverLeavesSystemColoursAlone)
{
    // The window procedure gives the palette back on every WM_DESTROY, also
    // when no cycling ever replaced the system colours.
    COLORREF before[19];
    for (int16_t i = 0; i < 19; ++i)
        before[i] = GetSysColor(i);
    give_back_system_palette();
    for (int16_t i = 0; i < 19; ++i)
        EXPECT_EQ(GetSysColor(i), before[i]) << i;

    // After one takeover and its give-back, the colours saved then are not
    // put back again over a colour the user changed since.
    set_display_colors(16);
    device_colors = 16;
    cycle_colors();
    ASSERT_EQ(system_colors_replaced, 1);
    give_back_system_palette();
    ASSERT_EQ(GetSysColor(COLOR_WINDOW), before[COLOR_WINDOW]);
    const int16_t element = COLOR_WINDOW;
    const COLORREF changed = RGB(1, 2, 3);
    SetSysColors(1, &element, &changed);
    give_back_system_palette();
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), changed);
    SetSysColors(1, &element, &before[COLOR_WINDOW]);
}

namespace {
uint8_t after_first_round[256][3];
void snapshot_then_stop(int poll_number)
{
    // Without a delay a round polls twice: in the wait and after the animation.
    if (poll_number == 2)
        std::memcpy(after_first_round, color_palette, sizeof after_first_round);
    if (poll_number >= 4)
        cycling_active = 0;
}
}  // namespace

TEST_F(Cycling, RefillModeFillsTheWholeRangeOnceMoreThenFlowsOneEntryAStep)
{
    struct Case { int16_t mode; bool refilled; };
    const Case cases[] = {{1, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::memset(color_palette, 0, sizeof color_palette);
        cycle_random = c.mode;
        cycle_delay = 0;
        cycling_active = 1;
        image_test::poll_calls = 0;
        image_test::on_poll = snapshot_then_stop;
        cycle_colors();
        EXPECT_EQ(cycle_random, 1);
        // The second round either put one new colour at index 1 and moved the
        // range up one step, or gave every entry a new colour first.
        int moved_unchanged = 0;
        for (int i = 3; i <= 255; ++i)
            if (std::memcmp(color_palette[i], after_first_round[i - 1], 3) == 0)
                ++moved_unchanged;
        if (c.refilled)
            EXPECT_LT(moved_unchanged, 200);
        else
            EXPECT_EQ(moved_unchanged, 253);
    }
}
