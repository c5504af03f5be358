// The palette editor's building blocks on a fixture screen (a plain array
// behind the pixel hooks): palette transforms against hand values, the
// dotted lines and marker, 8 x 8 text from a fixture font, the pool, the
// cross-hair's hiding and blinking, the placement frame's clamping, and the
// channel editor's keys.
#include "screens/palette_editor_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "services/display_hooks.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text_test_support.h"
#include "state/display_state.h"

namespace editor_fixture {

// Row-major, one byte a pixel, with screen_xdots as the stride. The hooks below index it without a
// bounds check, so the drawing code has to clip before it calls them.
std::vector<uint8_t> screen;
void put(int16_t x, int16_t y, int16_t color) { screen[size_t(y) * size_t(screen_xdots) + size_t(x)] = uint8_t(color); }
int16_t get(int16_t x, int16_t y) { return screen[size_t(y) * size_t(screen_xdots) + size_t(x)]; }
uint8_t& at(int x, int y) { return screen[size_t(y) * size_t(screen_xdots) + size_t(x)]; }

// A font whose glyph c is c in every row: the bits show which column lights.
uint8_t font[256 * 8];
const uint8_t* fixture_font(int16_t) { return font; }
int32_t ticks = 0;
// Time stands still until a test sets ticks, which makes the blinking exact to the tick.
int32_t manual_ticks() { return ticks; }

class EditorParts : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        screen_xdots = 64;
        screen_ydots = 48;
        screen.assign(size_t(screen_xdots) * size_t(screen_ydots), 0);
        // The pattern runs through 20..32, so no background pixel can be mistaken for the colours
        // the tests draw with (0 to 15).
        for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(i % 13 + 20);
        kept_screen = screen;
        write_pixel_hook = put;
        read_pixel_hook = get;
        // Glyph 0xA5, for example, is eight rows of 10100101.
        for (int c = 0; c < 256; ++c) std::memset(font + c * 8, c, 8);
        read_clock_ticks = manual_ticks;
        ticks = 0;
        editor_fg_color = 15;
        editor_bg_color = 14;
        // The gamma is a global that the interpolation test changes, so each test starts again
        // from 1.
        editor_gamma = 1.0f;
        editor_pool_init(pool, sizeof pool);
        // Just one cross-hair can exist at a time; one left over from an earlier test would make
        // cursor_create return null.
        cursor_destroy();
    }
    void TearDown() override
    {
        cursor_destroy();
        reset_display_hooks();
        // Put back after each test, because the character test relies on starting without a font.
        find_rom_font = default_find_rom_font;
        read_clock_ticks = default_read_clock_ticks;
        TextWindowTest::TearDown();
    }
    uint8_t pool[10240];
    std::vector<uint8_t> kept_screen;
};

TEST_F(EditorParts, RotationsOfARange)
{
    struct Case { int16_t steps; uint8_t order[3]; };
    const Case cases[] = {{1, {12, 10, 11}}, {-1, {11, 12, 10}}, {3, {10, 11, 12}}, {0, {10, 11, 12}}};
    for (const Case& c : cases) {
        uint8_t pal[256][3] = {};
        // Red holds the entry's own index, so after a rotation it tells where each colour came
        // from. One step moves 10 to 11 and wraps 12 round to 10; three steps on three entries
        // change nothing.
        for (int i = 0; i < 256; ++i) pal[i][0] = uint8_t(i);
        rotate_palette_range(pal, c.steps, 10, 12);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(pal[10 + k][0], c.order[k]) << c.steps << " " << k;
        EXPECT_EQ(pal[9][0], 9);
        EXPECT_EQ(pal[13][0], 13);
    }
}

TEST_F(EditorParts, NegativeGreyAndSwaps)
{
    uint8_t pal[4][3] = {{0, 63, 10}, {0, 63, 10}, {1, 2, 3}, {1, 2, 3}};
    // The arguments are first entry and count. Each channel becomes 63 minus itself: 10 gives 53.
    make_negative_range(pal, 0, 1);
    EXPECT_EQ(pal[0][0], 63);
    EXPECT_EQ(pal[0][1], 0);
    EXPECT_EQ(pal[0][2], 53);
    make_grey_range(pal, 1, 1);
    // (30 * 0 + 59 * 63 + 11 * 10) / 100 = 38. This also shows that the negative left entry 1
    // alone, since its inverted colours would give 24.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pal[1][c], 38);
    // n + 1 entries: 2 and 3 with n = 1.
    swap_red_blue(pal + 2, 1);
    EXPECT_EQ(pal[2][0], 3);
    EXPECT_EQ(pal[3][2], 1);
    swap_red_green(pal + 2, 0);
    EXPECT_EQ(pal[2][0], 2);
    EXPECT_EQ(pal[3][0], 3);   // beyond n + 1: untouched
}

TEST_F(EditorParts, InterpolationWithGammaOneAndTwo)
{
    // Red 0 -> 60, green 40 -> 0, blue 9 -> 9, over 3 entries.
    const uint8_t start[3] = {0, 40, 9}, end[3] = {60, 0, 9};
    // At gamma 1 the divisor is the count, so the end colour is not reached: red stops at 40 of
    // 60. At gamma 2 the last entry is the end colour itself. Truncation goes towards zero: green
    // at k = 1 is 40 - 13 = 27, not 26.
    struct Case { float gamma; uint8_t red[3]; uint8_t green[3]; };
    // Gamma 1: start + trunc(k (end - start) / 3); gamma 2: start + (end -
    // start) (k / 2)^2, truncated.
    const Case cases[] = {{1.0f, {0, 20, 40}, {40, 27, 14}}, {2.0f, {0, 15, 60}, {40, 30, 0}}};
    for (const Case& c : cases) {
        editor_gamma = c.gamma;
        uint8_t out[3][3] = {};
        interpolate_palette_range(start, end, out, 3, 1);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[k][0], c.red[k]) << c.gamma << " " << k;
            EXPECT_EQ(out[k][1], c.green[k]) << c.gamma << " " << k;
            EXPECT_EQ(out[k][2], 9);
        }
    }
    // A step of 2 fills entries 0 and 2 only.
    editor_gamma = 1.0f;
    // The sevens mark entries that were not written. Entry 2 still gets the value for k = 2, so
    // the step skips entries without changing the slope.
    uint8_t out[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    interpolate_palette_range(start, end, out, 3, 2);
    EXPECT_EQ(out[1][0], 7);
    EXPECT_EQ(out[2][0], 40);
}

TEST_F(EditorParts, DottedLinesMarkerAndClipping)
{
    draw_dotted_hline(0, 0, 8);
    const uint8_t expected[8] = {14, 14, 15, 15, 14, 14, 15, 15};
    // Dots are two pixels wide and start with the background colour 14, then the foreground 15,
    // both set in SetUp.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at(i, 0), expected[i]) << i;
    draw_marker(10, 10, 5);
    const char* shape[5] = {"..#..", ".###.", "#####", ".###.", "..#.."};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(at(10 + c, 10 + r) == 5, shape[r][c] == '#') << r << c;
    // Off the screen nothing is written and reads give 0.
    fill_rect(60, 44, 10, 10, 3);
    EXPECT_EQ(at(63, 47), 3);
    // Unclipped, (64, 0) would land on pixel (0, 1) and (-1, 5) on (63, 4); both hold non-zero
    // pattern values, so a 0 can only come from the clipping.
    EXPECT_EQ(get_pixel_clipped(64, 0), 0);
    EXPECT_EQ(get_pixel_clipped(-1, 5), 0);
}

TEST_F(EditorParts, CharactersFromTheFontOnly)
{
    // Without a font nothing is drawn.
    draw_char(0, 0, 1, 2, 0xA5);
    EXPECT_EQ(screen, kept_screen);
    find_rom_font = fixture_font;
    // Both codes are above 127 and turn negative where char is signed, so the glyph lookup has to
    // treat them as unsigned.
    draw_text(0, 0, 1, 2, "%c%c", 0xA5, 0x81);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Bit 7 is the leftmost column. Clear bits are painted in the background colour 2
            // instead of letting the screen show through.
            EXPECT_EQ(at(c, r), ((0xA5 >> (7 - c)) & 1) != 0 ? 1 : 2) << r << c;
            EXPECT_EQ(at(8 + c, r), (c == 0 || c == 7) ? 1 : 2);
        }
}

TEST_F(EditorParts, PoolHandsOutEvenPiecesAndRefusesTheRest)
{
    uint8_t* a = static_cast<uint8_t*>(editor_pool_alloc(3));
    uint8_t* b = static_cast<uint8_t*>(editor_pool_alloc(10));
    // Three bytes are rounded up to four.
    EXPECT_EQ(b - a, 4);
    // The request equals the whole pool, so it cannot fit after the first two pieces. A refusal
    // takes no space, which is why the 100 bytes below still succeed.
    EXPECT_EQ(editor_pool_alloc(10240), nullptr);
    EXPECT_EQ(editor_pool_failed, 1);
    EXPECT_NE(editor_pool_alloc(100), nullptr);
}

TEST_F(EditorParts, CrossHairHidesAndBlinksAfterFourTicks)
{
    CrossCursor* c = cursor_create();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cursor_create(), nullptr);
    // It starts at the middle of the 64 x 48 screen.
    EXPECT_EQ(c->x, 32);
    EXPECT_EQ(c->y, 24);
    EXPECT_EQ(screen, kept_screen);   // created hidden
    cursor_show();
    EXPECT_EQ(at(32, 18), 0);   // upper arm, dark
    EXPECT_EQ(at(32, 24), kept_screen[24 * 64 + 32]);   // the point stays free
    EXPECT_EQ(at(34, 24), 0);
    ticks = 3;
    cursor_check_blink();
    EXPECT_EQ(at(32, 18), 0);
    // Three ticks after showing the colour is still 0; the fourth turns it to 7.
    ticks = 4;
    cursor_check_blink();
    EXPECT_EQ(at(32, 18), 7);
    // Two hides need two shows.
    cursor_hide();
    cursor_hide();
    EXPECT_EQ(screen, kept_screen);
    cursor_show();
    EXPECT_EQ(screen, kept_screen);
    cursor_show();
    // The bright phase survives hiding, as the clock has not moved on since.
    EXPECT_EQ(at(26, 24), 7);
    // The move is clamped at the left edge, where one arm falls off the screen. Hiding afterwards
    // must still restore the pixels at both the old and the new place.
    cursor_move_by(-100, 0);
    EXPECT_EQ(c->x, 0);
    cursor_hide();
    EXPECT_EQ(screen, kept_screen);
}

TEST_F(EditorParts, FramePushedOffTheScreenComesBack)
{
    screen_xdots = 200;
    screen_ydots = 150;
    screen.assign(200 * 150, 9);
    kept_screen = screen;
    PositionBox box;
    // With a cell size of 4 the frame is 4 * 16 + 3 wide and 4 * 16 + 44 high. At x 150 it already
    // sticks out, since 150 + 67 = 217 exceeds 200.
    ASSERT_TRUE(position_box_init(box, 150, 10, 4));   // 67 x 108
    text_test::put_keys({keys::ctrl_right, keys::ctrl_right, keys::ctrl_right, keys::ctrl_up, keys::ctrl_up,
                         keys::ctrl_up, keys::ctrl_up, keys::enter});
    EXPECT_EQ(position_box_run(box), 1);
    EXPECT_EQ(box.moved, 1);
    EXPECT_EQ(box.x, 200 - 67);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(screen, kept_screen);   // erased on leaving
    // The second run continues from x 133. Escape returns 0 but keeps the new position.
    text_test::put_keys({keys::left, keys::escape});
    EXPECT_EQ(position_box_run(box), 0);
    EXPECT_EQ(box.x, 200 - 68);
    text_test::put_keys({'h'});
    EXPECT_EQ(position_box_run(box), 1);
    EXPECT_EQ(box.hide_requested, 1);
    // The flag was 1 after the first run, so it describes the latest run and does not add up.
    EXPECT_EQ(box.moved, 0);
}

TEST_F(EditorParts, ChannelKeys)
{
    struct Case { std::vector<int> keys; int16_t start; int16_t value; };
    // A digit sets ten times its value, capped at 63: '3' gives 30 and '7' would give 70. The
    // other keys stop at 0 and 63.
    const Case cases[] = {
        {{'7'}, 0, 63}, {{'3'}, 50, 30}, {{'+', '+', '+'}, 10, 13}, {{'-', '-'}, 1, 0},
        {{keys::page_up}, 62, 63}, {{keys::page_up}, 63, 63}, {{keys::page_down}, 3, 0}, {{'+'}, 63, 63},
    };
    for (const Case& c : cases) {
        ChannelEditor ch;
        ch.value = c.start;
        // Static, so that the lambda can count without a capture and still convert to a plain
        // function pointer.
        static int changes;
        changes = 0;
        ch.change_callback = [](void*) { ++changes; };
        for (int k : c.keys) text_test::put_keys({k});
        text_test::put_keys({keys::escape});
        // Escape ends the run and is handed back to the caller; the value edited so far stays.
        EXPECT_EQ(channel_run(ch), keys::escape);
        EXPECT_EQ(ch.value, c.value) << c.keys[0] << " from " << c.start;
        // Pending presses of one key count as one change.
        if (c.keys.size() == 3) {
            EXPECT_EQ(changes, 1);
        }
    }
}

}   // namespace editor_fixture
