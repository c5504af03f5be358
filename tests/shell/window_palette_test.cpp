// The main window's palette messages: a new foreground palette repaints the
// window only when an image is there and the realised colours changed, and
// only another window's palette change makes it realise its colours again.
#include "window_test_support.h"

#include "platform/gdi.h"
#include "services/dib.h"
#include "services/palette.h"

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

}   // namespace
