/*
 * Turns mouse and scroll-bar input into new view corners and asks for a recalculation. The zoom
 * box passes from dragging to shown, may then be moved, and is confirmed or dropped by
 * zoom_box_confirm; the three flags zoom_dragging, zoom_moving and zoom_box_shown hold that state.
 * The zoom bar previews a factor as a rectangle that can be dragged by its edge, and apply_zoom
 * makes it the view. Both outlines are drawn by inverting pixels, so each change must first redraw
 * the old rectangle to erase it. When bf_math is set, the zoom_big routines take the place of the
 * corner arithmetic in doubles.
 */
#include "shell/zoom.h"
#include "shell/zoom_big.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "platform/gdi.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "shell/ini_settings.h"
#include "services/later_routines.h"
#include "shell/main_window.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "shell/startup.h"
#include "shell/title_state.h"

int16_t zoom_moving = 0;
int16_t zoom_box_style = 3;
RECT zoom_box;
POINT zoom_box_center;
int16_t zoom_box_half[2] = {0, 0};
POINT zoom_click_point;

int16_t zoom_bar_value = 0;
int16_t zoom_bar_dragging = 0;
int16_t zoom_bar_center[2] = {0, 0};
RECT zoom_bar_rect;
int16_t zoom_bar_open = 0, zoom_bar_close_asked = 0;
HWND zoom_bar_window = 0, zoom_bar_scroll = 0;

namespace {

// The pointer position at the previous drag step; the rectangle moves by the difference from it.
POINT zoom_bar_last_point;
constexpr int16_t ZOOM_BAR_SCROLL_ID = 3002;

long double step_x() { return pixel_steps[0]; }
long double step_y() { return pixel_steps[2]; }

// Left and top edges count as inside, right and bottom edges do not.
bool point_in(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A half size of 2, the least that track_zoom_box sets, gives a side of 4 and is refused; 3 gives
// 6 and passes.
bool box_too_small(const RECT& r) { return r.right - r.left <= 5 || r.bottom - r.top <= 5; }

// The centre and half sizes are the source of the box during tracking; zoom_box is rebuilt from
// them after each change.
void set_box_from_centre()
{
    zoom_box.left = int16_t(zoom_box_center.x - zoom_box_half[0]);
    zoom_box.right = int16_t(zoom_box_center.x + zoom_box_half[0]);
    zoom_box.top = int16_t(zoom_box_center.y - zoom_box_half[1]);
    zoom_box.bottom = int16_t(zoom_box_center.y + zoom_box_half[1]);
}

// Ends all box states at once but draws nothing, so a caller must erase the outline itself.
void clear_box_flags()
{
    zoom_dragging = 0;
    zoom_moving = 0;
    zoom_box_shown = 0;
}

// The box's outline is drawn with NOT-XOR: drawing it twice erases it.
void outline(HWND window, const RECT& box, int16_t rop)
{
    HDC dc = GetDC(window);
    int16_t old_rop = SetROP2(dc, rop);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // A white pen with XOR and a black pen with NOT-XOR both invert the pixels beneath. The null
    // brush keeps the inside untouched.
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(rop == R2_XORPEN ? WHITE_PEN : BLACK_PEN));
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    // The old objects go back in before the device context is released, so it is not handed back
    // with changed selections.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    SetROP2(dc, old_rop);
    ReleaseDC(window, dc);
}

// Despite its name this only saves the current palette and marks it as pending; the callers set
// the calculation flags themselves.
void keep_palette_and_calculate()
{
    std::memcpy(saved_palette, color_palette, sizeof saved_palette);
    saved_palette_pending = 1;
}

} // namespace

// ---- Zoom box ----

void draw_zoom_box(HWND window, const RECT* box, int16_t) { outline(window, *box, R2_NOTXORPEN); }

void begin_zoom_box(HWND window, POINT point, RECT* box, int16_t)
{
    box->right = point.x;
    box->bottom = point.y;
    // With Shift held, the earlier centre and top left corner stay, so the new drag resizes around
    // the old centre.
    if ((GetKeyState(VK_SHIFT) & 0x8000) == 0) {
        box->left = point.x;
        box->top = point.y;
        zoom_box_center = point;
    }
    // Capture keeps mouse messages coming when the pointer leaves the window; end_zoom_box_capture
    // releases it.
    SetCapture(window);
}

void track_zoom_box(HWND window, POINT point, RECT* box, int16_t style)
{
    // Erases the outline of the previous step before the box changes.
    if (zoom_box_shown != 0 || zoom_dragging != 0 || zoom_moving != 0)
        draw_zoom_box(window, box, style);
    if (zoom_dragging != 0) {
        int32_t a = std::abs(int32_t(zoom_box_center.x) - point.x);
        int32_t b = std::abs(int32_t(zoom_box_center.y) - point.y);
        // e is the half width that matches b at the image's aspect. The larger of a and e wins, so
        // the box always reaches the pointer. At 640 x 480, a = 100 and b = 90 give e = 120 and
        // halves 120 x 90; a = 100 and b = 30 give e = 40 and halves 100 x 75.
        int32_t e = int32_t(xdots) * b / ydots;
        int32_t half_x, half_y;
        if (a < e || a >= 32768) {
            half_x = e;
            half_y = b;
        } else {
            half_x = a;
            half_y = int32_t(ydots) * a / xdots;
        }
        // The minimum of 2 keeps the box from collapsing to nothing while the pointer is still
        // near the centre.
        zoom_box_half[0] = int16_t(half_x < 2 ? 2 : half_x);
        zoom_box_half[1] = int16_t(half_y < 2 ? 2 : half_y);
    } else if (zoom_moving != 0) {
        // Moves the centre by the distance since the last step; zoom_click_point then advances,
        // otherwise the same distance would be added again.
        zoom_box_center.x = int16_t(zoom_box_center.x + point.x - zoom_click_point.x);
        zoom_box_center.y = int16_t(zoom_box_center.y + point.y - zoom_click_point.y);
        zoom_click_point = point;
    }
    set_box_from_centre();
    *box = zoom_box;
    draw_zoom_box(window, box, style);
}

void end_zoom_box_capture(RECT*, POINT) { ReleaseCapture(); }

// A shown box gets the click first, then a previewed bar, and only with neither of them can a new
// box start. A press outside the shown box changes nothing on screen.
void zoom_button_down(HWND window, POINT point, WPARAM)
{
    if (zoom_box_shown != 0) {
        zoom_click_point = point;
        zoom_moving = point_in(zoom_box, point) ? 1 : 0;
        if (zoom_moving != 0)
            SetCapture(window);
        return;
    }
    if (zoom_bar_value != 0) {
        if (zoom_bar_hit_test(point) != 0) {
            zoom_bar_dragging = 1;
            zoom_bar_last_point = point;
        }
        return;
    }
    // A new box needs one of the two zoom modes: 1007 zooms out, 1060 zooms in.
    if (zoom_kind != 1060 && zoom_kind != 1007)
        return;
    set_title_state_body(3);
    zoom_dragging = 1;
    zoom_moving = 0;
    zoom_box_shown = 0;
    // Left and top survive the reset because begin_zoom_box leaves them alone when Shift is held.
    RECT previous = zoom_box;
    zoom_box = RECT{};
    zoom_box.left = previous.left;
    zoom_box.top = previous.top;
    begin_zoom_box(window, point, &zoom_box, zoom_box_style);
}

void zoom_mouse_move(HWND window, POINT point)
{
    if (zoom_dragging != 0 || zoom_moving != 0) {
        track_zoom_box(window, point, &zoom_box, zoom_box_style);
    } else if (zoom_bar_dragging != 0) {
        drag_zoom_bar_rect(point);
    }
}

void zoom_button_up(HWND window, POINT point)
{
    if (zoom_dragging != 0) {
        zoom_dragging = 0;
        zoom_box_shown = 1;
        end_zoom_box_capture(&zoom_box, point);
        // A plain click ends here: its tiny box is erased and all box state dropped, so nothing is
        // left to confirm.
        if (box_too_small(zoom_box)) {
            draw_zoom_box(window, &zoom_box, zoom_box_style);
            restore_base_title();
            clear_box_flags();
        }
    } else if (zoom_moving != 0) {
        zoom_moving = 0;
        end_zoom_box_capture(&zoom_box, point);
    } else if (zoom_bar_dragging != 0) {
        end_zoom_bar_drag(point);
    }
}

void zoom_double_click(HWND window, POINT point)
{
    // A previewed bar zoom is applied wherever the double click falls; a box is confirmed only by
    // a point inside it.
    if (zoom_bar_value != 0) {
        keep_palette_and_calculate();
        apply_zoom();
    }
    if (zoom_box_shown != 0)
        zoom_box_confirm(window, point);
}

// Removes the outline and, for a point inside the box, computes the new view and requests the
// calculation. A point outside cancels the box and leaves the view as it was.
void zoom_box_confirm(HWND window, POINT point)
{
    zoom_click_point = point;
    ReleaseCapture();
    draw_zoom_box(window, &zoom_box, zoom_box_style);
    restore_base_title();
    if (!point_in(zoom_box, point)) {
        clear_box_flags();
        return;
    }
    if (!box_too_small(zoom_box)) {
        const long double dx = step_x(), dy = step_y();
        const int16_t half_x = int16_t(xdots / 2), half_y = int16_t(ydots / 2);
        // The box's share of the image width: a half width of 80 in a 640 pixel image gives r =
        // 0.25.
        long double r = 2.0L * zoom_box_half[0] / xdots;
        long double cx, cy;
        if (zoom_kind == 1007) {
            // Zooming out inverts the share, so 0.25 becomes 4 and the new view spans four times
            // the old one.
            r = 1.0L / r;
            long double nx = static_cast<long double>(zoom_box_center.x + scroll_x - half_x);
            long double ny = static_cast<long double>(zoom_box_center.y + scroll_y - half_y);
            // The centre shifts the opposite way so that the old view lands inside the box. A box
            // 80 pixels right of the middle with r = 4 moves the centre 320 old pixels to the
            // left, which is 80 pixels at the new scale.
            cx = (static_cast<long double>(view_xmin) + view_xmax) * 0.5L - nx * r * dx;
            cy = (static_cast<long double>(view_ymin) + view_ymax) * 0.5L + ny * r * dy;
            if (bf_math != 0)
                zoom_big_out(nx, ny, r);
        } else {
            // Zooming in simply makes the point under the box's centre the new middle.
            cx = view_xmin + (zoom_box_center.x + scroll_x) * dx;
            cy = view_ymax - (zoom_box_center.y + scroll_y) * dy;
            if (bf_math != 0)
                zoom_big_in(zoom_box_center.x + scroll_x, zoom_box_center.y + scroll_y, r);
        }
        if (bf_math == 0) {
            // The half extents are the image's half size scaled by r: 320 x 0.25 = 80 old pixels
            // each side, the same as the box.
            view_xmin = double(cx - half_x * r * dx);
            view_xmax = double(cx + half_x * r * dx);
            view_ymin = double(cy - half_y * r * dy);
            view_ymax = double(cy + half_y * r * dy);
        }
    }
    keep_palette_and_calculate();
    calc_requested = 1;
    cycling_active = 0;
    calc_status = 0;
    clear_box_flags();
}

// ---- Zoom bar ----

void center_zoom_bar()
{
    zoom_bar_center[0] = int16_t(xdots / 2);
    zoom_bar_center[1] = int16_t(ydots / 2);
}

// The rectangle shrinks with the size of the value, whatever its sign. At 50 the factor is 0.505:
// for 640 pixels the half width is 161, and a centre at 320 gives left 158 and right 482. At 100
// the factor is still 0.01, not 0.
void compute_zoom_bar_rect()
{
    double f = 1.0 - 0.99 * std::fabs(0.01 * zoom_bar_value);
    int16_t half_x = int16_t(f * (xdots / 2));
    int16_t half_y = int16_t(f * (ydots / 2));
    zoom_bar_rect.left = int16_t(zoom_bar_center[0] - half_x - 1);
    zoom_bar_rect.right = int16_t(zoom_bar_center[0] + half_x + 1);
    zoom_bar_rect.top = int16_t(zoom_bar_center[1] - half_y - 1);
    zoom_bar_rect.bottom = int16_t(zoom_bar_center[1] + half_y + 1);
}

void draw_zoom_bar_rect()
{
    if (main_window != 0)
        outline(main_window, zoom_bar_rect, R2_XORPEN);
}

void show_zoom_bar_value()
{
    if (zoom_bar_window == 0)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", zoom_bar_value);
    SetDlgItemText(zoom_bar_window, 3001, text);
}

int16_t zoom_bar_hit_test(POINT point)
{
    // The rectangle's border touches the 3 x 3 square around the point.
    const RECT& r = zoom_bar_rect;
    // These keep a point beyond the rectangle's corners from matching the extended line of an
    // edge. With left at 158, x from 157 to 159 is a hit.
    bool near_x = point.x + 1 >= r.left && point.x - 1 <= r.right;
    bool near_y = point.y + 1 >= r.top && point.y - 1 <= r.bottom;
    bool on_vertical = (std::abs(point.x - r.left) <= 1 || std::abs(point.x - r.right) <= 1) && near_y;
    bool on_horizontal = (std::abs(point.y - r.top) <= 1 || std::abs(point.y - r.bottom) <= 1) && near_x;
    return (on_vertical || on_horizontal) ? 1 : 0;
}

// The order matters: erase at the old place, move the centre, recompute, then draw.
// zoom_bar_last_point must be set by zoom_button_down before the first call.
void drag_zoom_bar_rect(POINT point)
{
    draw_zoom_bar_rect();
    zoom_bar_center[0] = int16_t(zoom_bar_center[0] + point.x - zoom_bar_last_point.x);
    zoom_bar_center[1] = int16_t(zoom_bar_center[1] + point.y - zoom_bar_last_point.y);
    zoom_bar_last_point = point;
    compute_zoom_bar_rect();
    draw_zoom_bar_rect();
}

void end_zoom_bar_drag(POINT point)
{
    // The release point counts as a last drag step, so the rectangle ends exactly under the
    // pointer.
    drag_zoom_bar_rect(point);
    zoom_bar_dragging = 0;
}

void restore_saved_corners()
{
    // The saved array is ordered x min, x max, y min, y max, then the third corner.
    view_xmin = saved_view_corners[0];
    view_xmax = saved_view_corners[1];
    view_ymin = saved_view_corners[2];
    view_ymax = saved_view_corners[3];
    view_x3rd = saved_view_corners[4];
    view_y3rd = saved_view_corners[5];
    if (bf_math != 0)
        restore_corners_big();
}

void cancel_pending_zoom()
{
    pending_zoom_factor = 0.0;
    draw_zoom_outline(0);
    restore_saved_corners();
}

void reset_zoom_bar()
{
    cancel_pending_zoom();
    // Must run while the value is still nonzero, since that is the sign that an outline is on the
    // screen.
    if (zoom_bar_value != 0)
        draw_zoom_bar_rect();
    center_zoom_bar();
    zoom_bar_value = 0;
    zoom_bar_dragging = 0;
    if (zoom_bar_scroll != 0)
        SetScrollPos(zoom_bar_scroll, SB_CTL, 0, TRUE);
    show_zoom_bar_value();
}

// Negative values zoom in and positive ones zoom out: -50 gives f = 0.505, about half the width,
// and 50 gives 1 / 0.505 = 1.98. The range of -100 to 100 keeps the divisor at 0.01 or more.
void apply_zoom()
{
    double f = 1.0 - std::fabs(zoom_bar_value * 0.0099);
    if (zoom_bar_value >= 1)
        f = 1.0 / f;
    if (bf_math != 0) {
        zoom_big_in(zoom_bar_center[0] + scroll_x, zoom_bar_center[1] + scroll_y, f);
    } else {
        const long double dx = step_x(), dy = step_y();
        // The rectangle's centre becomes the middle of the new view, after the scroll offset turns
        // it into an image pixel.
        long double cx = view_xmin + (zoom_bar_center[0] + scroll_x) * dx;
        long double cy = view_ymax - (zoom_bar_center[1] + scroll_y) * dy;
        long double wx = (xdots / 2) * f * dx, wy = (ydots / 2) * f * dy;
        view_xmin = double(cx - wx);
        view_xmax = double(cx + wx);
        view_ymin = double(cy - wy);
        view_ymax = double(cy + wy);
    }
    reinit_requested = 1;
    cycling_active = 0;
    calc_status = 0;
}

void open_zoom_bar(HWND owner)
{
    // An open bar is only asked to close; close_tool_windows erases its outline and destroys it.
    if (zoom_bar_open != 0) {
        zoom_bar_close_asked = 1;
        return;
    }
    HWND dialog = CreateDialog(instance_handle, "ZoomBar", owner, ZOOMBARDLG);
    if (dialog == 0) {
        MessageBox(owner, "Error Opening Zoom Bar", nullptr, MB_ICONEXCLAMATION | MB_OK);
        return;
    }
    zoom_bar_window = dialog;
    // Returns the keyboard focus to the owner, since creating the dialog may have taken it.
    SetFocus(owner);
}

BOOL ZOOMBARDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave");
        // Set here already because show_zoom_bar_value needs the handle before CreateDialog has
        // returned.
        zoom_bar_window = dialog;
        zoom_bar_open = 1;
        ini_write_bool("ZoomBoxOpen", 1);
        center_zoom_bar();
        if (main_window != 0 && GetMenu(main_window) != 0)
            CheckMenuItem(GetMenu(main_window), 1003, MF_BYCOMMAND | MF_CHECKED);
        ini_read_window_position(dialog, "ZoomBoxPosition");
        zoom_bar_scroll = CreateWindow("scrollbar", "", WS_CHILD | WS_TABSTOP | SBS_VERT, 38, 28, 18, 248, dialog,
                                       HMENU(ZOOM_BAR_SCROLL_ID), instance_handle, nullptr);
        if (zoom_bar_scroll == 0)
            return 0;
        SetScrollRange(zoom_bar_scroll, SB_CTL, zoom_bar_min, zoom_bar_max, FALSE);
        SetScrollPos(zoom_bar_scroll, SB_CTL, 0, FALSE);
        ShowWindow(zoom_bar_scroll, SW_SHOW);
        zoom_bar_value = 0;
        // Puts ZOOMBARPROC in front of the scroll bar and keeps the former procedure, to which it
        // passes each message on.
        zoom_bar_old_proc = SetWindowLong(zoom_bar_scroll, GWL_WNDPROC, window_proc_value(ZOOMBARPROC));
        show_zoom_bar_value();
        return 1;
    }
    case WM_VSCROLL: {
        // Erases the old outline before the value changes; value 0 has none, so drawing there
        // would leave a stray one.
        if (zoom_bar_value != 0)
            draw_zoom_bar_rect();
        int16_t value = zoom_bar_value;
        switch (wparam) {
        case SB_LINEUP: value = int16_t(value - 1); break;
        case SB_LINEDOWN: value = int16_t(value + 1); break;
        case SB_PAGEUP: value = int16_t(value - 21); break;
        case SB_PAGEDOWN: value = int16_t(value + 21); break;
        case SB_TOP: value = zoom_bar_min; break;
        case SB_BOTTOM: value = zoom_bar_max; break;
        case SB_THUMBPOSITION:
        // The cast restores the sign of the 16-bit position: 65486 becomes -50.
        case SB_THUMBTRACK: value = int16_t(LOWORD(lparam)); break;
        default: break;
        }
        // Line and page steps can overshoot, for example -90 - 21 = -111, so the result is limited
        // before it is stored.
        if (value < zoom_bar_min)
            value = zoom_bar_min;
        if (value > zoom_bar_max)
            value = zoom_bar_max;
        zoom_bar_value = value;
        if (zoom_bar_scroll != 0)
            SetScrollPos(zoom_bar_scroll, SB_CTL, value, TRUE);
        show_zoom_bar_value();
        if (zoom_bar_value != 0) {
            compute_zoom_bar_rect();
            draw_zoom_bar_rect();
        }
        return 1;
    }
    case WM_MOVE:
        ini_write_window_position(dialog, "ZoomBoxPosition");
        return 1;
    case WM_CLOSE:
        zoom_bar_close_asked = 1;
        std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave");
        return 1;
    case WM_DESTROY:
        zoom_bar_open = 0;
        zoom_bar_window = 0;
        zoom_bar_scroll = 0;
        return 1;
    default:
        return 0;
    }
}

// The bar's own procedure, replaced by ZOOMBARPROC while the dialog lives.
LONG zoom_bar_old_proc = 0;

// The scroll bar's keys: Enter applies a zoom being dragged, Escape cancels
// the preview; every message then goes on to the scroll bar's own procedure.
LRESULT ZOOMBARPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_KEYDOWN && wparam == VK_RETURN && zoom_bar_dragging != 0)
        apply_zoom();
    if (message == WM_KEYDOWN && wparam == VK_ESCAPE)
        reset_zoom_bar();
    return CallWindowProc(zoom_bar_old_proc, window, message, wparam, lparam);
}

// The bar is checked first and its reset also restores the saved corners. A box has not changed
// the view yet, so erasing its outline and clearing its flags is enough.
void remove_zoom_ui()
{
    if (zoom_bar_value != 0) {
        reset_zoom_bar();
    } else if (zoom_box_shown != 0 || zoom_dragging != 0 || zoom_moving != 0) {
        ReleaseCapture();
        if (main_window != 0)
            draw_zoom_box(main_window, &zoom_box, zoom_box_style);
        clear_box_flags();
        restore_base_title();
    }
}
