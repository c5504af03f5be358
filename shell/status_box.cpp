/*
 * Shows a save's progress and records a wish to cancel it. open_status_box clears the old state
 * and creates the dialog, update_status_box sends it counts, and STATUSBOXPROC paints them.
 * Cancelling only sets save_cancel_requested; the box stays open until the saving code reads the
 * flag and closes it.
 */
#include "shell/status_box.h"

#include <cstdio>
#include <cstring>

#include "platform/gdi.h"
#include "platform/windows.h"

int16_t save_cancel_requested = 0;
HWND status_box_window = 0;
char status_box_text[file_name_size + 16] = "";
int16_t status_box_percent = -1;

// status_box_text must be filled first, because the caption is taken from it during creation.
HWND open_status_box(HWND owner, HINSTANCE instance)
{
    save_cancel_requested = 0;
    status_box_percent = -1;
    if (status_box_window != 0 && IsWindow(status_box_window))
        DestroyWindow(status_box_window);
    status_box_window = CreateDialog(instance, "StatusBox", owner, STATUSBOXPROC);
    return status_box_window;
}

void close_status_box()
{
    if (status_box_window != 0)
        DestroyWindow(status_box_window);
    status_box_window = 0;
}

BOOL STATUSBOXPROC(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowText(dialog, status_box_text);
        SetFocus(GetDlgItem(dialog, 102));
        // Returning 0 keeps the focus just given to Cancel.
        return 0;
    case WM_COMMAND:
        if (wparam == 102)
            save_cancel_requested = 1;
        return 1;
    case WM_CHAR:
        // Enter and Escape both cancel.
        if (wparam == 13 || wparam == 27)
            save_cancel_requested = 1;
        return 1;
    case WM_DESTROY:
        // An older box's destruction must not clear a newer box's handle.
        if (status_box_window == dialog)
            status_box_window = 0;
        return 0;
    default:
        if (message == WM_USER) {
            uint16_t total = uint16_t(wparam);
            if (total == 0)
                return 1;
            // 30000 of 40000 gives 75.
            int32_t percent = int32_t(uint32_t(lparam) * 100u / total);
            if (percent > 100)
                return 1;
            HWND area = GetDlgItem(dialog, 3001);
            if (area == 0)
                return 1;
            RECT r;
            GetClientRect(area, &r);
            HDC dc = GetDC(area);
            RECT bar = r;
            bar.right = int16_t(r.left + percent * (r.right - r.left) / 100);
            bar.top = int16_t(r.top + 2);
            bar.bottom = int16_t(r.bottom - 2);
            FillRect(dc, &bar, HBRUSH(GetStockObject(GRAY_BRUSH)));
            char text[16];
            std::snprintf(text, sizeof text, "%d%%", int(percent));
            // Keeps the bar visible behind the digits.
            SetBkMode(dc, TRANSPARENT);
            int16_t width = int16_t(LOWORD(GetTextExtent(dc, text, int16_t(std::strlen(text)))));
            TextOut(dc, int16_t((r.right - r.left - width) / 2), int16_t((r.bottom - r.top - FONT_CELL_HEIGHT) / 2),
                    text, int16_t(std::strlen(text)));
            ReleaseDC(area, dc);
            status_box_percent = int16_t(percent);
            return 1;
        }
        return 0;
    }
}

void update_status_box(int32_t done, int32_t total)
{
    // The total must fit the 16 bits the procedure reads. 500,000 of 1,000,000 becomes 7 of 15,
    // shown as 46%.
    if (total > 65535) {
        done /= 65536;
        total /= 65536;
    }
    if (status_box_window != 0)
        SendMessage(status_box_window, WM_USER, WPARAM(total), LPARAM(done));
}
