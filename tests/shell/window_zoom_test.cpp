// The zoom box (drag, drop, move, confirm) and the zoom bar (preview,
// apply, Escape), with corners checked against hand-computed values from
// fixture pixel steps.
#include "window_test_support.h"

#include "formulas/bignum/bignum.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "shell/zoom_big.h"
#include "support/deep_zoom_reference.h"
#include "state/bignum_state.h"
#include "state/iteration_state.h"

#include <cmath>


namespace {

using namespace window_test;

class WindowZoom : public WindowTest {
protected:
    // An image of the given size whose view is (-2, 2) x (-1.5, 1.5) with
    // pixel steps 0.02 in both directions (the set-up's dx and dy).
    void start_image(int16_t width, int16_t height)
    {
        write_ini("[Pelgrave]\nImageWidth=" + std::to_string(width) + "\nImageHeight=" + std::to_string(height) +
                  "\n");
        start();
        ASSERT_EQ(xdots, width);
        ASSERT_EQ(ydots, height);
        view_xmin = -2.0;
        view_xmax = 2.0;
        view_ymin = -1.5;
        view_ymax = 1.5;
        pixel_steps[0] = 0.02L;
        pixel_steps[2] = 0.02L;
        scroll_x = scroll_y = 0;
    }
    void mouse(UINT message, int16_t x, int16_t y, WPARAM keys = 0)
    {
        SendMessage(main_window, message, keys, MAKELPARAM(WORD(x), WORD(y)));
    }
    void drag(int16_t x0, int16_t y0, int16_t x1, int16_t y1)
    {
        mouse(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
        mouse(WM_MOUSEMOVE, x1, y1, MK_LBUTTON);
        mouse(WM_LBUTTONUP, x1, y1);
    }
    std::string title() const
    {
        char text[160];
        GetWindowText(main_window, text, sizeof text);
        return text;
    }
};

struct DragCase {
    int16_t width, height;
    int16_t x0, y0, x1, y1;
    int16_t half_x, half_y;
    bool shown;
};

TEST_F(WindowZoom, DragSizesFollowTheImageAspectByTruncation)
{
    const DragCase cases[] = {
        // b = 5, e = 200 * 5 / 150 = 6 < a = 30: (30, 150 * 30 / 200 = 22)
        {200, 150, 100, 75, 130, 80, 30, 22, true},
        // a = 5 < e = 150 * 30 / 400 = 11: (11, 30)
        {150, 400, 75, 200, 80, 230, 11, 30, true},
        // a = 7, b = 9: e = 150 * 9 / 400 = 3 < 7: (7, 400 * 7 / 150 = 18)
        {150, 400, 75, 200, 68, 191, 7, 18, true},
        // Tiny drags keep the minimum half of 2 and the 4-pixel box is dropped.
        {200, 150, 100, 75, 101, 75, 2, 2, false},
        // 3 x 2 halves: a 6-pixel width but a 4-pixel height, dropped.
        {200, 150, 100, 75, 103, 77, 3, 2, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.x1 << "," << c.y1);
        TearDown();
        SetUp();
        start_image(c.width, c.height);
        mouse(WM_LBUTTONDOWN, c.x0, c.y0, MK_LBUTTON);
        EXPECT_EQ(zoom_dragging, 1);
        EXPECT_EQ(title(), std::string(base_title) + " (zooming in)");
        mouse(WM_MOUSEMOVE, c.x1, c.y1, MK_LBUTTON);
        EXPECT_EQ(zoom_box_half[0], c.half_x);
        EXPECT_EQ(zoom_box_half[1], c.half_y);
        EXPECT_EQ(zoom_box.left, c.x0 - c.half_x);
        EXPECT_EQ(zoom_box.right, c.x0 + c.half_x);
        EXPECT_EQ(zoom_box.top, c.y0 - c.half_y);
        EXPECT_EQ(zoom_box.bottom, c.y0 + c.half_y);
        mouse(WM_LBUTTONUP, c.x1, c.y1);
        EXPECT_EQ(zoom_dragging, 0);
        EXPECT_EQ(zoom_box_shown, c.shown ? 1 : 0);
        if (!c.shown) {
            EXPECT_EQ(title(), std::string(base_title));
        }
    }
}

struct ConfirmCase {
    int16_t kind;
    int16_t scroll_x, scroll_y;
    double xmin, xmax, ymin, ymax;
};

TEST_F(WindowZoom, ConfirmSetsCornersFromThePixelSteps)
{
    // A 60 x 44 box around (100, 75) of a 200 x 150 image: r = 0.3.
    const ConfirmCase cases[] = {
        // Zoom in: centre (-2 + 100 * 0.02, 1.5 - 75 * 0.02) = (0, 0); half
        // sizes 100 * 0.3 * 0.02 = 0.6 and 75 * 0.3 * 0.02 = 0.45.
        {1060, 0, 0, -0.6, 0.6, -0.45, 0.45},
        // Scrolled by (10, 5): centre (0.2, -0.1).
        {1060, 10, 5, -0.4, 0.8, -0.55, 0.35},
        // Zoom out: r = 1 / 0.3, the centre stays (0, 0): half sizes 20/3 and 5.
        {1007, 0, 0, -20.0 / 3, 20.0 / 3, -5.0, 5.0},
        // Zoom out scrolled by (10, 5): nx = 10, ny = 5, centre
        // (0 - 10 * 0.02 / 0.3, 0 + 5 * 0.02 / 0.3) = (-2/3, 1/3).
        {1007, 10, 5, -2.0 / 3 - 20.0 / 3, -2.0 / 3 + 20.0 / 3, 1.0 / 3 - 5.0, 1.0 / 3 + 5.0},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " scroll " << c.scroll_x << "," << c.scroll_y);
        TearDown();
        SetUp();
        start_image(200, 150);
        zoom_kind = c.kind;
        drag(100, 75, 130, 80);
        ASSERT_EQ(zoom_box_shown, 1);
        scroll_x = c.scroll_x;
        scroll_y = c.scroll_y;
        calc_requested = 0;
        cycling_active = 1;
        calc_status = 4;
        mouse(WM_LBUTTONDBLCLK, 110, 70);
        EXPECT_NEAR(view_xmin, c.xmin, 1e-12);
        EXPECT_NEAR(view_xmax, c.xmax, 1e-12);
        EXPECT_NEAR(view_ymin, c.ymin, 1e-12);
        EXPECT_NEAR(view_ymax, c.ymax, 1e-12);
        EXPECT_EQ(calc_requested, 1);
        EXPECT_EQ(cycling_active, 0);
        EXPECT_EQ(calc_status, 0);
        EXPECT_EQ(saved_palette_pending, 1);
        EXPECT_EQ(zoom_box_shown, 0);
    }
}

TEST_F(WindowZoom, MovingTheBoxAndConfirmingWithEnter)
{
    start_image(200, 150);
    drag(100, 75, 130, 80);
    // A press inside moves the box by the mouse movement.
    mouse(WM_LBUTTONDOWN, 110, 80, MK_LBUTTON);
    EXPECT_EQ(zoom_moving, 1);
    mouse(WM_MOUSEMOVE, 120, 70, MK_LBUTTON);
    mouse(WM_LBUTTONUP, 120, 70);
    EXPECT_EQ(zoom_box_center.x, 110);
    EXPECT_EQ(zoom_box_center.y, 65);
    EXPECT_EQ(zoom_box.left, 80);
    // Enter confirms the box at its centre: (-2 + 110 * 0.02, 1.5 - 65 * 0.02).
    SendMessage(main_window, WM_COMMAND, 506, 0);
    EXPECT_NEAR(view_xmin, 0.2 - 0.6, 1e-12);
    EXPECT_NEAR(view_ymax, 0.2 + 0.45, 1e-12);
    EXPECT_EQ(calc_requested, 1);
}

TEST_F(WindowZoom, DoubleClickOutsideTheBoxRemovesItWithoutZooming)
{
    start_image(200, 150);
    drag(100, 75, 130, 80);
    mouse(WM_LBUTTONDBLCLK, 5, 5);
    EXPECT_EQ(zoom_box_shown, 0);
    EXPECT_EQ(view_xmin, -2.0);
    EXPECT_EQ(calc_requested, 0);
    // Escape, scrolling and a deferred command also remove a shown box.
    drag(100, 75, 130, 80);
    SendMessage(main_window, WM_COMMAND, 502, 0);
    EXPECT_EQ(zoom_box_shown, 0);
    drag(100, 75, 130, 80);
    SendMessage(main_window, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(zoom_box_shown, 0);
    EXPECT_EQ(view_xmin, -2.0);
}

TEST_F(WindowZoom, TheOutlineIsDrawnAndErasedOnTheWindow)
{
    start_image(200, 150);
    const Framebuffer* frame = window_framebuffer(main_window);
    ASSERT_NE(frame, nullptr);
    std::vector<uint32_t> before = frame->pixels;
    drag(100, 75, 130, 80);
    EXPECT_NE(window_framebuffer(main_window)->pixels, before) << "the box shows";
    SendMessage(main_window, WM_COMMAND, 502, 0);
    EXPECT_EQ(window_framebuffer(main_window)->pixels, before) << "drawing twice erases";
}

TEST_F(WindowZoom, ScrollingMovesByLinesAndPagesOfAHundredSteps)
{
    start_image(200, 150);
    // A client smaller than the image: 100 x 50.
    SendMessage(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50));
    struct Step {
        int16_t bar;
        WPARAM code;
        int16_t thumb;
        int16_t pos;
        int16_t offset;
    };
    const Step steps[] = {
        {SB_HORZ, SB_LINEDOWN, 0, 1, 1},      {SB_HORZ, SB_PAGEDOWN, 0, 11, 11},
        {SB_HORZ, SB_THUMBPOSITION, 95, 95, 95}, {SB_HORZ, SB_PAGEDOWN, 0, 100, 100},
        {SB_HORZ, SB_LINEDOWN, 0, 100, 100},  {SB_HORZ, SB_PAGEUP, 0, 90, 90},
        {SB_VERT, SB_PAGEDOWN, 0, 10, 10},    {SB_VERT, SB_THUMBTRACK, 50, 50, 50},
        {SB_VERT, SB_LINEUP, 0, 49, 49},      {SB_VERT, SB_ENDSCROLL, 0, 49, 49},
    };
    for (const Step& s : steps) {
        SendMessage(main_window, s.bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, s.code, MAKELPARAM(WORD(s.thumb), 0));
        EXPECT_EQ(GetScrollPos(main_window, s.bar), s.pos);
        // (200 - 100) x pos / 100 and (150 - 50) x pos / 100.
        EXPECT_EQ(s.bar == SB_HORZ ? scroll_x : scroll_y, s.offset);
    }
    // A client as large as the image does not scroll.
    SendMessage(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    EXPECT_EQ(scroll_x, 0);
    EXPECT_EQ(scroll_y, 0);
}

TEST_F(WindowZoom, ZoomBarPreviewsAppliesAndEscapes)
{
    start_image(200, 150);
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    ASSERT_EQ(zoom_bar_open, 1);
    ASSERT_NE(zoom_bar_window, HWND(0));
    EXPECT_TRUE(menu_state(1003) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("ZoomBoxOpen=True"), std::string::npos);
    char text[16];
    GetDlgItemText(zoom_bar_window, 3001, text, sizeof text);
    EXPECT_STREQ(text, "0%");

    struct BarCase {
        int16_t value;
        double half_width;   // (xdots / 2) x f x dx
    };
    // -100: f = 1 - |-100 x 0.0099| = 0.01; +100: 1 / 0.01 = 100; +50: 1 / 0.505.
    const BarCase cases[] = {{-100, 100 * 0.01 * 0.02}, {100, 100 * 100.0 * 0.02}, {50, 100 / 0.505 * 0.02}};
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.value);
        view_xmin = -2.0;
        view_xmax = 2.0;
        view_ymin = -1.5;
        view_ymax = 1.5;
        SendMessage(zoom_bar_window, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(WORD(c.value), 0));
        EXPECT_EQ(zoom_bar_value, c.value);
        GetDlgItemText(zoom_bar_window, 3001, text, sizeof text);
        EXPECT_EQ(std::string(text), std::to_string(c.value) + "%");
        reinit_requested = 0;
        SendMessage(main_window, WM_COMMAND, 506, 0);
        EXPECT_NEAR(view_xmin, -c.half_width, 1e-9 * c.half_width);
        EXPECT_NEAR(view_xmax, c.half_width, 1e-9 * c.half_width);
        EXPECT_EQ(reinit_requested, 1);
        EXPECT_EQ(saved_palette_pending, 1);
    }
    // The preview rectangle uses its own rounding: f = 1 - 0.99 x |0.01 x v|.
    SendMessage(zoom_bar_window, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(WORD(-50), 0));
    EXPECT_EQ(zoom_bar_rect.left, 100 - int(0.505 * 100) - 1);
    EXPECT_EQ(zoom_bar_rect.bottom, 75 + int(0.505 * 75) + 1);
    // Line and page steps stop at the ends.
    SendMessage(zoom_bar_window, WM_VSCROLL, SB_TOP, 0);
    SendMessage(zoom_bar_window, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(zoom_bar_value, -100);
    SendMessage(zoom_bar_window, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(zoom_bar_value, -79);

    // Escape puts the corners of the image back and shows "0%".
    for (int k = 0; k < 6; ++k)
        saved_view_corners[k] = 0.5 + k;
    view_xmin = 9.0;
    SendMessage(zoom_bar_scroll, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(zoom_bar_value, 0);
    EXPECT_EQ(view_xmin, 0.5);
    EXPECT_EQ(view_ymax, 3.5);
    GetDlgItemText(zoom_bar_window, 3001, text, sizeof text);
    EXPECT_STREQ(text, "0%");

    // Choosing the bar again closes it at the next message.
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    EXPECT_EQ(zoom_bar_close_asked, 1);
    close_tool_windows();
    EXPECT_EQ(zoom_bar_open, 0);
    EXPECT_FALSE(IsWindow(zoom_bar_window));
    EXPECT_FALSE(menu_state(1003) & MF_CHECKED);
    EXPECT_TRUE(menu_state(1060) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("ZoomBoxOpen=False"), std::string::npos);
}

// Every message there is now, as the engine's loop takes them.
void pump_messages()
{
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

display::Input key_input(HWND window, uint16_t vk)
{
    display::Input in;
    in.kind = display::InputKind::KeyDown;
    in.window = window;
    in.virtual_key = vk;
    return in;
}

TEST_F(WindowZoom, ScrollInputsFromTheDisplayMoveTheWindowAndTheZoomBar)
{
    start_image(200, 150);
    SendMessage(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50));
    pump_messages();
    struct Step {
        int16_t which;
        uint16_t code;
        int16_t thumb;
        int16_t pos, offset;
    };
    const Step steps[] = {
        {SB_HORZ, SB_PAGEDOWN, 0, 10, 10},
        {SB_HORZ, SB_LINEDOWN, 0, 11, 11},
        {SB_VERT, SB_THUMBTRACK, 40, 40, 40},
        {SB_VERT, SB_ENDSCROLL, 0, 40, 40},
    };
    for (const Step& s : steps) {
        script::post_scroll(main_window, s.which, s.code, s.thumb);
        pump_messages();
        EXPECT_EQ(GetScrollPos(main_window, s.which), s.pos);
        EXPECT_EQ(s.which == SB_HORZ ? scroll_x : scroll_y, s.offset);
    }

    // The zoom bar's control tells the dialog, which previews the zoom.
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    ASSERT_NE(zoom_bar_scroll, HWND(0));
    script::post_scroll(zoom_bar_scroll, SB_CTL, SB_THUMBTRACK, -30);
    pump_messages();
    EXPECT_EQ(zoom_bar_value, -30);
    EXPECT_EQ(GetScrollPos(zoom_bar_scroll, SB_CTL), -30);
    char text[16];
    GetDlgItemText(zoom_bar_window, 3001, text, sizeof text);
    EXPECT_STREQ(text, "-30%");
    script::post_scroll(zoom_bar_scroll, SB_CTL, SB_PAGEDOWN, 0);
    pump_messages();
    EXPECT_EQ(zoom_bar_value, -9);
}

TEST_F(WindowZoom, TheZoomBarIsSubclassedForEnterAndEscape)
{
    start_image(200, 150);
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    ASSERT_NE(zoom_bar_scroll, HWND(0));
    EXPECT_EQ(window_proc_of(GetWindowLong(zoom_bar_scroll, GWL_WNDPROC)), &ZOOMBARPROC);
    ASSERT_NE(window_proc_of(zoom_bar_old_proc), nullptr);
    EXPECT_NE(window_proc_of(zoom_bar_old_proc), &ZOOMBARPROC);
    // The bar's own procedure still gets the messages: a click focuses it.
    SetFocus(main_window);
    SendMessage(zoom_bar_scroll, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(GetFocus(), zoom_bar_scroll);
    // Its arrow and page keys scroll it.
    display::input_queue().push(key_input(zoom_bar_scroll, VK_DOWN));
    display::input_queue().push(key_input(zoom_bar_scroll, VK_NEXT));
    pump_messages();
    EXPECT_EQ(zoom_bar_value, 22);

    for (int k = 0; k < 6; ++k)
        saved_view_corners[k] = 0.5 + k;
    SendMessage(zoom_bar_window, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(WORD(-100), 0));
    // Keys to the dialog itself, while it has the focus (a click on its
    // frame gives it), leave the preview alone.
    SetFocus(zoom_bar_window);
    display::input_queue().push(key_input(zoom_bar_window, VK_ESCAPE));
    pump_messages();
    EXPECT_EQ(zoom_bar_value, -100);
    SetFocus(zoom_bar_scroll);
    // Enter only applies a zoom while its rectangle is being dragged.
    reinit_requested = 0;
    display::input_queue().push(key_input(zoom_bar_scroll, VK_RETURN));
    pump_messages();
    EXPECT_EQ(reinit_requested, 0);
    EXPECT_EQ(view_xmin, -2.0);
    zoom_bar_dragging = 1;
    display::input_queue().push(key_input(zoom_bar_scroll, VK_RETURN));
    pump_messages();
    EXPECT_EQ(reinit_requested, 1);
    EXPECT_NEAR(view_xmin, -100 * 0.01 * 0.02, 1e-12);   // f 0.01
    // Escape on the bar restores the corners and shows "0%".
    display::input_queue().push(key_input(zoom_bar_scroll, VK_ESCAPE));
    pump_messages();
    EXPECT_EQ(zoom_bar_value, 0);
    EXPECT_EQ(zoom_bar_dragging, 0);
    EXPECT_EQ(view_xmin, 0.5);
    EXPECT_EQ(view_ymax, 3.5);
    char text[16];
    GetDlgItemText(zoom_bar_window, 3001, text, sizeof text);
    EXPECT_STREQ(text, "0%");
}

std::vector<uint8_t> corner_bytes()
{
    const uint8_t* p = bignum_bytes(view_corners_big[0], uint32_t(6 * (bflength + 2)));
    return std::vector<uint8_t>(p, p + 6 * (bflength + 2));
}

TEST_F(WindowZoom, DeepZoomBoxAndBarWorkOnTheBigfloatCorners)
{
    start_image(200, 150);
    const std::vector<std::string> view = test_support::deep_zoom_row("corners");
    const std::vector<std::string> box = test_support::deep_zoom_row("zoom_box");
    ASSERT_EQ(box.size(), 10u);
    fractal_type = 4;
    current_type_entry = &fractalspecific[4];
    set_bignum_precision(int16_t(std::stoi(view[1])));
    ASSERT_EQ(bf_math, 1);
    ASSERT_EQ(bflength, std::stoi(view[2]));
    for (int i = 0; i < 6; ++i)
        test_support::put_bigfloat_hex(view_corners_big[i], view[3 + size_t(i)]);
    float_corners_from_big();

    // A box of half width 30 around (100, 75): r = 0.3 about that pixel,
    // with the steps of the Bigfloat corners.
    zoom_kind = 1060;
    drag(100, 75, 130, 80);
    ASSERT_EQ(zoom_box_shown, 1);
    mouse(WM_LBUTTONDBLCLK, 110, 70);
    const uint16_t mark = mark_bignum_stack();
    const BigOffset want = alloc_stack(uint16_t(bf_result_length + 2));
    const BigOffset d = alloc_stack(uint16_t(bf_result_length + 2));
    for (int i = 0; i < 4; ++i) {
        test_support::put_bigfloat_hex(want, box[6 + size_t(i)]);
        bf_sub_safe(d, view_corners_big[i], want);
        // Within a few units of the Bigfloats' last byte (the view is 2e-31
        // wide; a double zoom would be 1e-16 out).
        EXPECT_LT(std::fabs(bf_to_long_double(d)), 1e-49L) << i;
    }
    release_bignum_stack(mark);
    EXPECT_EQ(view_xmin, double(bf_to_long_double(view_corners_big[0])));

    // The zoom bar: the corners taken at the calculation start come back
    // byte for byte on Escape.
    save_corners_big();
    const std::vector<uint8_t> saved = corner_bytes();
    SendMessage(main_window, WM_COMMAND, 1003, 0);
    command_pending = 0;
    run_deferred_command();
    ASSERT_NE(zoom_bar_scroll, HWND(0));
    SendMessage(zoom_bar_window, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(WORD(-100), 0));
    zoom_bar_dragging = 1;
    display::input_queue().push(key_input(zoom_bar_scroll, VK_RETURN));
    pump_messages();
    EXPECT_EQ(reinit_requested, 1);
    EXPECT_NE(corner_bytes(), saved);
    display::input_queue().push(key_input(zoom_bar_scroll, VK_ESCAPE));
    pump_messages();
    EXPECT_EQ(zoom_bar_value, 0);
    EXPECT_EQ(corner_bytes(), saved);
    reset_bignum_precision();
}

TEST_F(WindowZoom, ACalculationWaitsWhileABoxIsShown)
{
    write_ini("[Pelgrave]\nImageWidth=200\nImageHeight=150\n");
    // WinMain registers the classes itself.
    UnregisterClass(MAIN_WINDOW_CLASS, 1);
    UnregisterClass(MATH_TOOLS_CLASS_NAME, 1);
    spine_test::TestCalculation& calc = spine_test::test_calculation();
    calc.on_start = [&calc] {
        if (calc.calls != 1)
            return;
        pixel_steps[0] = pixel_steps[2] = 0.02L;
        // A drag arrives before the first poll; the double click confirms it
        // a few queue reads later.
        script::post_mouse(display::InputKind::MouseDown, main_window, 100, 75, 0);
        script::post_mouse(display::InputKind::MouseMove, main_window, 130, 80, 0, MK_LBUTTON);
        script::post_mouse(display::InputKind::MouseUp, main_window, 130, 80, 0);
        script::post_double_click(main_window, 100, 75);
    };
    calc.on_complete = [&calc] {
        if (calc.calls >= 2)
            spine_test::post_exit();
    };
    EXPECT_EQ(spine_test::run_program({}), 0);
    // The first image stopped at its first poll and a new one started with
    // the zoomed corners.
    EXPECT_EQ(calc.interruptions, 1);
    EXPECT_EQ(calc.resume_row, calc.rows_per_poll);
    EXPECT_GE(calc.calls, 2);
    EXPECT_EQ(zoom_box_shown, 0);
    EXPECT_LT(view_xmax - view_xmin, 4.0);
}

} // namespace
