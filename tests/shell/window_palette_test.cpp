// The main window's palette messages: a new foreground palette repaints the
// window only when an image is there and the realised colours changed, and
// only another window's palette change makes it realise its colours again.
#include "window_test_support.h"

#include "platform/gdi.h"
#include "platform/headless.h"
#include "services/dib.h"
#include "services/palette.h"
#include "shell/cycling.h"

namespace {

using namespace window_test;

class WindowPalette : public WindowTest {
protected:
    // Our palette gets a colour the system palette does not hold yet.
    void change_our_colours()
    {
        ++shade;
        PALETTEENTRY e{uint8_t(shade), 2, 3, 0};
        ASSERT_EQ(SetPaletteEntries(palette_handle, 20, 1, &e), 1u);
    }
    bool system_holds_our_colour() const
    {
        PALETTEENTRY system[256];
        get_system_palette(system);
        for (const PALETTEENTRY& e : system)
            if (e.peRed == shade && e.peGreen == 2 && e.peBlue == 3)
                return true;
        return false;
    }
    bool has_update() const
    {
        RECT r;
        return GetUpdateRect(main_window, &r, FALSE) != 0;
    }
    int shade = 200;
};

TEST_F(WindowPalette, ANewForegroundPaletteRepaintsOnlyWhenColoursChanged)
{
    start();
    ASSERT_NE(palette_handle, HPALETTE(0));
    struct Case {
        int16_t last_row;
        bool changed;
        LRESULT result;
        bool repaint;
    };
    const Case cases[] = {
        {-1, true, 0, false},   // nothing drawn yet: nothing realised
        {0, false, 0, false},   // the colours stand: no repaint
        {0, true, 1, true},     // new colours: realised and repainted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.last_row << " " << c.changed);
        last_row_written = 0;
        SendMessage(main_window, WM_QUERYNEWPALETTE, 0, 0);
        last_row_written = c.last_row;
        if (c.changed)
            change_our_colours();
        ValidateRect(main_window, nullptr);
        EXPECT_EQ(SendMessage(main_window, WM_QUERYNEWPALETTE, 0, 0), c.result);
        EXPECT_EQ(has_update(), c.repaint);
        EXPECT_EQ(system_holds_our_colour(), c.last_row >= 0);
    }
}

TEST_F(WindowPalette, OnlyAnotherWindowsPaletteChangeRealisesOurs)
{
    start();
    last_row_written = 0;
    SendMessage(main_window, WM_QUERYNEWPALETTE, 0, 0);
    change_our_colours();
    SendMessage(main_window, WM_PALETTECHANGED, WPARAM(main_window), 0);
    EXPECT_FALSE(system_holds_our_colour()) << "our own change is not answered";
    SendMessage(main_window, WM_PALETTECHANGED, WPARAM(main_window + 1), 0);
    EXPECT_TRUE(system_holds_our_colour());
    // Before any image nothing is realised.
    change_our_colours();
    last_row_written = -1;
    SendMessage(main_window, WM_PALETTECHANGED, WPARAM(main_window + 1), 0);
    EXPECT_FALSE(system_holds_our_colour());
}

// An image whose column x has colour x, painted by the window; the
// indexes whose shown colour is not the logical palette's (none, as the
// saved file shows them).
class EveryIndex : public window_test::WindowTest {
protected:
    void paint_every_index()
    {
        xdots = 256;
        ydots = 4;
        color_count = 256;
        ASSERT_EQ(setup_image_buffer(0), 1);
        for (int16_t y = 0; y < ydots; ++y)
            for (int16_t x = 0; x < 256; ++x)
                dib_put_pixel(x, y, x);
        fit_window_to_image(main_window);
        last_row_written = ydots - 1;
        blank_on_paint = 0;
        InvalidateRect(main_window, nullptr, FALSE);
        UpdateWindow(main_window);
    }
    std::vector<int> wrong_indexes() const
    {
        std::vector<int> wrong;
        const Framebuffer* fb = window_framebuffer(main_window);
        if (fb == nullptr || fb->width < 256)
            return {-1};
        for (int x = 0; x < 256; ++x) {
            const COLORREF want = RGB(BYTE(color_palette[x][0] * 4), BYTE(color_palette[x][1] * 4),
                                      BYTE(color_palette[x][2] * 4));
            if (resolve_pixel(fb->pixels[size_t(x)]) != want)
                wrong.push_back(x);
        }
        return wrong;
    }
};

TEST_F(EveryIndex, TheLastTwentyIndexesShowTheirColoursAfterAMapLoadCyclingAndAReset)
{
    start();
    // Start-up colours that are not the map's.
    for (int i = 0; i < 256; ++i) {
        default_palette[i][0] = uint8_t(i % 64);
        default_palette[i][1] = uint8_t(63 - i % 64);
        default_palette[i][2] = uint8_t(i / 4);
    }
    restore_default_palette();
    paint_every_index();
    EXPECT_EQ(wrong_indexes(), std::vector<int>{}) << "at the start";

    // File/Load Color-Map: a map of 256 colours none of which is the old one.
    std::string map;
    for (int i = 0; i < 256; ++i)
        map += std::to_string((i * 4) % 256) + " " + std::to_string(252 - (i * 8) % 256) + " " +
               std::to_string((i * 36) % 256) + "\n";
    script::answer_file(config.write("every.map", map));
    command(115);
    ASSERT_EQ(color_palette[240][2], uint8_t(((240 * 36) % 256) / 4)) << "the map was loaded";
    EXPECT_EQ(wrong_indexes(), std::vector<int>{}) << "after the map load";

    // Cycling animates the palette; a Space stops it after a few steps.
    palette_device = 1;
    device_colors = 256;
    cycle_random = 1;
    cycle_delay = 0;
    cycling_active = 1;
    script::post_key(VK_SPACE, ' ', 0, 12);
    cycle_colors();
    EXPECT_EQ(cycling_active, 0);
    EXPECT_EQ(wrong_indexes(), std::vector<int>{}) << "after cycling";
    cycle_random = 0;

    restore_default_palette();
    EXPECT_EQ(wrong_indexes(), std::vector<int>{}) << "after a palette reset";
    EXPECT_EQ(color_palette[250][0], default_palette[250][0]);
}

}   // namespace
