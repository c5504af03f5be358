#include "shell/main_window.h"

#include "engine/engine_state.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "shell/cycling.h"
#include "shell/deferred_commands.h"
#include "shell/dib.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "shell/help_file_path.h"
#include "shell/palette.h"
#include "shell/startup.h"

int16_t zoom_kind = 1060;
int16_t window_sizing = 1;
int16_t hscroll_pos = 0, vscroll_pos = 0;

void remove_zoom_ui()
{
    zoom_dragging = 0;
    zoom_box_shown = 0;
}

namespace {

// The settings a missing INI file gives: a 200 x 150 image, Windows dialogs,
// no pixel-by-pixel updates, window sizing off, the zoom-in box.
void apply_missing_ini_settings()
{
    xdots = 200;
    ydots = 150;
    text_prompts_mode = 0;
    pixel_by_pixel = 0;
    window_sizing = 0;
    zoom_kind = 1060;
}

void defer_command(HWND window, WPARAM command, LPARAM lparam)
{
    remove_zoom_ui();
    cycling_active = 0;
    deferred_command.window = window;
    deferred_command.message = WM_COMMAND;
    deferred_command.wParam = command;
    deferred_command.lParam = lparam;
    command_pending = 1;
}

} // namespace

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE:
        hscroll_pos = vscroll_pos = 0;
        SetScrollRange(window, SB_HORZ, 0, 100, FALSE);
        SetScrollRange(window, SB_VERT, 0, 100, FALSE);
        SetScrollPos(window, SB_HORZ, 0, TRUE);
        SetScrollPos(window, SB_VERT, 0, TRUE);
        apply_missing_ini_settings();
        return 0;
    case WM_COMMAND:
        defer_command(window, wparam, lparam);
        return 0;
    case WM_CLOSE:
        defer_command(window, 105, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        remove_zoom_ui();
        give_back_system_palette();
        if (palette_handle != 0 && logical_palette.palNumEntries != 0) {
            DeleteObject(palette_handle);
            palette_handle = 0;
        }
        quit_requested = 1;
        cycling_active = 0;
        WinHelp(window, help_file_path, HELP_QUIT, 0);
        if (icon_bits != 0) {
            GlobalFree(icon_bits);
            icon_bits = 0;
        }
        PostQuitMessage(0);
        destroyed_window = window;
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}
