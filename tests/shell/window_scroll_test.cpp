// Scrolling an image larger than the window from the first start on: with
// window sizing off (no WindowSizing key) a bar shows where the image is
// larger than the client area and the offsets follow the window's real
// client area, so the bars reach the image's last pixel; an image that fits
// shows no bar; window sizing on fits the client to the image.
#include "window_test_support.h"

namespace {

using namespace window_test;

class WindowScroll : public WindowTest {
protected:
    RECT client() const
    {
        RECT r;
        GetClientRect(main_window, &r);
        return r;
    }
    void scroll_to(UINT message, int16_t position)
    {
        SendMessage(main_window, message, SB_THUMBPOSITION, MAKELPARAM(WORD(position), 0));
    }
};

TEST_F(WindowScroll, ALargeImageScrollsToItsLastPixelFromTheFirstStart)
{
    struct Case {
        const char* ini;
        int16_t width, height;
        bool across, down;   // the bars shown
    };
    const Case cases[] = {
        {"[Pelgrave]\nImageWidth=640\nImageHeight=480\n", 640, 480, true, true},
        // The image fits across but not down: only the vertical bar and offset.
        {"[Pelgrave]\nImageWidth=300\nImageHeight=400\n", 300, 400, false, true},
        // The first start's 200 x 150 image fits: no bar.
        {"[Pelgrave]\n", 200, 150, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TearDown();
        SetUp();
        write_ini(c.ini);
        start();
        ASSERT_EQ(xdots, c.width);
        ASSERT_EQ(ydots, c.height);
        EXPECT_EQ(setup_image_width, c.width);
        EXPECT_EQ(setup_image_height, c.height);
        EXPECT_EQ(window_sizing, 0);
        EXPECT_EQ(window_scroll_bar_shown(main_window, SB_HORZ), c.across);
        EXPECT_EQ(window_scroll_bar_shown(main_window, SB_VERT), c.down);
        const RECT r = client();
        // The window procedure knows the client area the bars leave.
        EXPECT_EQ(client_width, r.right);
        EXPECT_EQ(client_height, r.bottom);
        scroll_to(WM_HSCROLL, 100);
        scroll_to(WM_VSCROLL, 100);
        EXPECT_EQ(scroll_x, std::max(0, c.width - r.right));
        EXPECT_EQ(scroll_y, std::max(0, c.height - r.bottom));
        // The last client pixel shows the image's last pixel.
        if (c.width > r.right) {
            EXPECT_EQ(scroll_x + r.right, c.width);
        }
        if (c.height > r.bottom) {
            EXPECT_EQ(scroll_y + r.bottom, c.height);
        }
        scroll_to(WM_HSCROLL, 50);
        EXPECT_EQ(scroll_x, std::max(0, (c.width - r.right) * 50 / 100));
    }
}

TEST_F(WindowScroll, WindowSizingOnFitsTheClientToTheImageAndOffShowsTheBars)
{
    write_ini("[Pelgrave]\nImageWidth=640\nImageHeight=480\n");
    start();
    scroll_to(WM_HSCROLL, 100);
    command(1004);
    ASSERT_EQ(window_sizing, 1);
    RECT r = client();
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_FALSE(window_scroll_bar_shown(main_window, SB_HORZ));
    EXPECT_FALSE(window_scroll_bar_shown(main_window, SB_VERT));
    EXPECT_EQ(scroll_x, 0) << "the whole image fits";
    command(1004);
    ASSERT_EQ(window_sizing, 0);
    // The window still holds the whole image: no bar.
    EXPECT_FALSE(window_scroll_bar_shown(main_window, SB_HORZ));
    EXPECT_FALSE(window_scroll_bar_shown(main_window, SB_VERT));
    EXPECT_EQ(scroll_x, 0);
    // Made smaller than the image, the window shows both bars, the
    // horizontal one at the position it kept.
    RECT w;
    GetWindowRect(main_window, &w);
    SetWindowPos(main_window, 0, 0, 0, int16_t(w.right - w.left - 100), int16_t(w.bottom - w.top - 100),
                 SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(window_scroll_bar_shown(main_window, SB_HORZ));
    EXPECT_TRUE(window_scroll_bar_shown(main_window, SB_VERT));
    r = client();
    EXPECT_EQ(r.right, 540 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(r.bottom, 380 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(client_width, r.right);
    EXPECT_EQ(scroll_x, 640 - r.right) << "the bar kept its position";
}

} // namespace
