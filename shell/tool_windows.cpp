/*
 * Runs the coordinate box and the math-tools window, and closes the coordinate box and the zoom
 * bar on request. The box turns a mouse point into two texts according to coord_mode and
 * angle_unit, which its own menu changes. Closing the box or the bar takes two steps: a handler
 * sets a close_asked flag, and close_tool_windows later destroys the window and clears its state.
 * The math-tools window has no such flag and is destroyed directly.
 */
#include "shell/tool_windows.h"

#include <cmath>
#include <cstdio>

#include "state/engine_state.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "shell/ini_settings.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/zoom.h"

int16_t coord_box_open = 0, coord_box_close_asked = 0;
HWND coord_box_window = 0;
int16_t coord_mode = 2002;
int16_t angle_unit = 2005;
int16_t math_tools_open = 0;
HWND math_tools_window = 0;

namespace {

void pelgrave_section() { std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave"); }

// Does nothing while the main window or its menu is missing, so dialogs may call it at any time.
void tick_main(UINT id, bool on)
{
    if (main_window != 0 && GetMenu(main_window) != 0)
        CheckMenuItem(GetMenu(main_window), id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void show_mode(HWND dialog)
{
    HMENU menu = GetMenu(dialog);
    if (menu != 0) {
        // The six entries form two radio groups, 2001-2003 and 2004-2006. All are cleared first,
        // then the current one of each group is ticked.
        for (UINT id = 2001; id <= 2006; ++id)
            CheckMenuItem(menu, id, MF_BYCOMMAND | MF_UNCHECKED);
        CheckMenuItem(menu, UINT(coord_mode), MF_BYCOMMAND | MF_CHECKED);
        CheckMenuItem(menu, UINT(angle_unit), MF_BYCOMMAND | MF_CHECKED);
        // An angle unit matters only for polar output, so these entries are greyed in the other
        // two modes.
        for (UINT id = 2004; id <= 2006; ++id)
            EnableMenuItem(menu, id, MF_BYCOMMAND | (coord_mode == 2001 ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    }
    if (coord_mode == 2001) {
        SetDlgItemText(dialog, 1009, "|z|");
        SetDlgItemText(dialog, 1010, "\xD8");
    } else {
        SetDlgItemText(dialog, 1009, "x");
        SetDlgItemText(dialog, 1010, "y");
    }
}

} // namespace

// Works as a toggle: with the box open it only asks for the close, which close_tool_windows
// carries out.
void open_coordinate_box(HWND owner)
{
    if (coord_box_open != 0) {
        coord_box_close_asked = 1;
    } else {
        HWND box = CreateDialog(instance_handle, "CoordBox", owner, COORDBOXDLG);
        if (box == 0)
            MessageBox(owner, "Error Opening Coordinate Box", nullptr, MB_ICONEXCLAMATION | MB_OK);
    }
    pelgrave_section();
}

BOOL COORDBOXDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        pelgrave_section();
        // A menu is loaded only when the dialog template did not supply one.
        if (GetMenu(dialog) == 0)
            SetMenu(dialog, LoadMenu(instance_handle, "CoordBoxMenu"));
        coord_box_open = 1;
        ini_write_bool("CoordinateBoxOpen", 1);
        tick_main(1002, true);
        coord_box_window = dialog;
        ini_read_window_position(dialog, "CoordBoxPosition");
        show_mode(dialog);
        return 1;
    case WM_COMMAND: {
        WPARAM id = wparam;
        if (id >= 2001 && id <= 2003)
            coord_mode = int16_t(id);
        else if (id >= 2004 && id <= 2006)
            angle_unit = int16_t(id);
        // Any command refreshes the ticks and labels; ids outside 2001-2006 change neither
        // setting.
        show_mode(dialog);
        return 1;
    }
    case WM_MOVE:
        ini_write_window_position(dialog, "CoordBoxPosition");
        return 1;
    case WM_CLOSE:
        // The dialog is not destroyed here; the flag leaves that to close_tool_windows, which also
        // stores the closed state and clears the menu tick.
        coord_box_close_asked = 1;
        pelgrave_section();
        return 1;
    case WM_DESTROY:
        coord_box_open = 0;
        coord_box_window = 0;
        return 1;
    default:
        return 0;
    }
}

void coord_box_texts(POINT point, char* first, char* second, int size)
{
    // The scroll offset turns a client point into an image pixel.
    int32_t px = int32_t(point.x) + scroll_x, py = int32_t(point.y) + scroll_y;
    if (coord_mode == 2003) {
        std::snprintf(first, size_t(size), "%d", px);
        std::snprintf(second, size_t(size), "%d", py);
        return;
    }
    // Rows grow downwards while the imaginary part grows upwards, hence the subtraction. With
    // view_xmin -2, view_ymax 1.5 and steps of 0.01, pixel (100, 50) gives -1 and +1.
    double re = double(view_xmin + px * pixel_steps[0]);
    double im = double(view_ymax - py * pixel_steps[2]);
    if (coord_mode == 2001) {
        double m = re * re + im * im;
        double modulus = 0.0, angle = 0.0;
        // At or next to the origin the angle has no useful value, so both results stay 0.
        if (m > 1e-20) {
            modulus = std::pow(m, 0.5);
            angle = std::atan2(im, re);
            // atan2 gives radians, which unit 2004 keeps. For 3 + 4i the modulus is 5 and the
            // angle 0.9273 radians, 53.13 degrees or 59.03 grad.
            if (angle_unit == 2005)
                angle = angle * 180.0 / M_PI;
            else if (angle_unit == 2006)
                angle = angle * 200.0 / M_PI;
        }
        re = modulus;
        im = angle;
    }
    std::snprintf(first, size_t(size), "%+.8g", re);
    std::snprintf(second, size_t(size), "%+.8g", im);
}

void update_coord_box(POINT point)
{
    if (coord_box_open == 0 || coord_box_window == 0)
        return;
    char first[40], second[40];
    coord_box_texts(point, first, second, sizeof first);
    SetDlgItemText(coord_box_window, 1007, first);
    SetDlgItemText(coord_box_window, 1008, second);
}

int16_t create_math_tools_window(HWND owner)
{
    HWND window = CreateWindow(MATH_TOOLS_CLASS_NAME, "Math Tools", WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL,
                               CW_USEDEFAULT, CW_USEDEFAULT, xdots, ydots, owner, 0, instance_handle, nullptr);
    if (window == 0)
        return 0;
    math_tools_window = window;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return 1;
}

void open_math_tools(HWND owner)
{
    // A second call closes the window; WM_DESTROY then clears the flag and the handle.
    if (math_tools_open != 0 && math_tools_window != 0) {
        DestroyWindow(math_tools_window);
        return;
    }
    if (create_math_tools_window(owner) == 0)
        MessageBox(owner, "Error Opening Math Tools Window", nullptr, MB_ICONEXCLAMATION | MB_OK);
}

LRESULT MTWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    // This arrives while CreateWindow is still running, so the handle is already set before
    // create_math_tools_window stores it again.
    case WM_CREATE:
        tick_main(1001, true);
        math_tools_open = 1;
        math_tools_window = window;
        return 0;
    case WM_DESTROY:
        tick_main(1001, false);
        math_tools_open = 0;
        math_tools_window = 0;
        return 0;
    case WM_COMMAND:
        if (wparam == 105)
            DestroyWindow(window);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}

// Does nothing until a close has been asked for. Each flag is cleared before its window is
// destroyed, so one request is handled once.
void close_tool_windows()
{
    if (coord_box_close_asked != 0) {
        coord_box_close_asked = 0;
        pelgrave_section();
        ini_write_bool("CoordinateBoxOpen", 0);
        tick_main(1002, false);
        if (coord_box_window != 0)
            DestroyWindow(coord_box_window);
        coord_box_open = 0;
        coord_box_window = 0;
    }
    if (zoom_bar_close_asked != 0) {
        // The outline is inverted pixels, so it has to be drawn once more, with zoom_bar_rect
        // unchanged, before the value is zeroed.
        if (zoom_bar_value != 0)
            draw_zoom_bar_rect();
        zoom_bar_value = 0;
        zoom_bar_close_asked = 0;
        pelgrave_section();
        ini_write_bool("ZoomBoxOpen", 0);
        tick_main(1003, false);
        if (zoom_bar_window != 0)
            DestroyWindow(zoom_bar_window);
        zoom_bar_open = 0;
        zoom_bar_window = 0;
        zoom_bar_scroll = 0;
        // zoom_kind doubles as the menu id of the current zoom direction, whose tick is set again
        // once the bar is gone.
        tick_main(UINT(zoom_kind), true);
    }
}
