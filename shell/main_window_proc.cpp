/*
 * Handles the main window's messages: painting, scrolling, palette changes, menu commands, and the
 * right-click switch between a Mandelbrot-style type and its Julia twin. Short commands run at
 * once inside run_command, while the longer ones are put in deferred_command and flagged by
 * command_pending for code outside the window procedure to pick up. Most handlers work by setting
 * shared flags such as calc_requested, cycling_active or quit_requested rather than doing the work
 * themselves. Scroll positions are percentages, which update_scroll_offsets turns into the pixel
 * offsets that painting and right clicks use.
 */
#include "shell/main_window_proc.h"
#include "shell/text_file_commands.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "shell/cycling.h"
#include "shell/deferred_commands.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "files/help_core/help_labels.h"
#include "formulas/type_defaults.h"
#include "services/help_file_path.h"
#include "services/text/text_screens.h"
#include "shell/ini_settings.h"
#include "shell/main_window.h"
#include "services/messages.h"
#include "services/palette.h"
#include "shell/startup.h"
#include "shell/status_box.h"
#include "services/timing.h"
#include "shell/title_state.h"
#include "shell/tool_windows.h"
#include "shell/zoom.h"
#include "screens/status_screens.h"
#include "shell/dialogs/dialog_commands.h"
#include "files/color_map_files.h"

// Holds xmin, xmax, ymin, ymax, x3rd, y3rd in that order. The values count only while
// julia_view_saved is nonzero.
double saved_mandel_view[6] = {};

namespace {

constexpr int16_t SCROLL_MAX = 100;

void start_cycling()
{
    cycling_active = 1;
    // A cycled palette is no longer the map's.
    color_state = 1;
}

// Takes one of three paths: a one-time blanking before any row is written, a shrunken image while
// minimized, or the normal copy of the update area. Each path pairs BeginPaint with EndPaint.
void paint_window(HWND window)
{
    // The flag is cleared at once, so blanking happens for a single paint. A last_row_written of
    // -2 skips the blackening for this one paint and moves on to -1.
    if (blank_on_paint != 0 && last_row_written < 0) {
        blank_on_paint = 0;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (last_row_written == -2)
            last_row_written = -1;
        else
            BitBlt(dc, 0, 0, xdots, ydots, 0, 0, 0, BLACKNESS);
        ValidateRect(window, nullptr);
        EndPaint(window, &paint);
        return;
    }
    if (IsIconic(window)) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        uint8_t* icon = icon_bits != 0 ? static_cast<uint8_t*>(GlobalLock(icon_bits)) : nullptr;
        if (icon != nullptr && image_bits != nullptr && xdots > 0 && ydots > 0) {
            const int16_t width = GetSystemMetrics(SM_CXICON), height = GetSystemMetrics(SM_CYICON);
            // Steps are fixed-point with 8 fraction bits: 640 dots onto a 32-pixel icon gives 640
            // * 256 / 32 = 5120, so column 31 reads image column 31 * 5120 >> 8 = 620.
            const int32_t step_x = (int32_t(xdots) * 256) / width, step_y = (int32_t(ydots) * 256) / height;
            const int32_t icon_row_bytes = (int32_t(width) >> pixel_shift);
            for (int16_t r = 0; r < height; ++r) {
                for (int16_t c = 0; c < width; ++c) {
                    int16_t color = dib_get_pixel(int16_t((c * step_x) >> 8), int16_t((r * step_y) >> 8));
                    // The icon's rows are stored bottom up, so row 0 on screen goes to the last
                    // row in memory.
                    int32_t offset = int32_t(height - 1 - r) * icon_row_bytes + (c >> pixel_shift);
                    int16_t index = int16_t(c & pixel_index_mask);
                    // Several pixels can share a byte: the keep mask preserves the neighbours'
                    // bits while the shift and read mask place the new colour in its own.
                    icon[offset] = uint8_t((icon[offset] & pixel_keep_mask[index]) |
                                           ((color << pixel_bit_shift[index]) & pixel_read_mask[index]));
                }
            }
            // The icon borrows the image's own bitmap header. Width, height and image size are
            // kept here and put back after drawing, because the normal paint path describes the
            // full image with the same header.
            const int32_t keep_width = bitmap_header_field32(4), keep_height = bitmap_header_field32(8),
                          keep_size = bitmap_header_field32(20);
            // Stores the value low byte first, as the bitmap header requires, whatever the
            // alignment of the offset.
            auto put32 = [](int offset, int32_t v) {
                for (int i = 0; i < 4; ++i)
                    bitmap_header[offset + i] = uint8_t(uint32_t(v) >> (8 * i));
            };
            put32(4, width);
            put32(8, height);
            put32(20, icon_row_bytes * height);
            SetDIBitsToDevice(dc, 2, 2, width, height, 0, 0, 0, UINT(height), icon, bitmap_header_info(),
                              DIB_PAL_COLORS);
            put32(4, keep_width);
            put32(8, keep_height);
            put32(20, keep_size);
        }
        if (icon != nullptr)
            GlobalUnlock(icon_bits);
        EndPaint(window, &paint);
        return;
    }
    blank_on_paint = 0;
    RECT update;
    // The update area must be fetched before BeginPaint, which clears it. When there is none, the
    // whole client area is repainted.
    if (!GetUpdateRect(window, &update, FALSE))
        GetClientRect(window, &update);
    // The zoom bar rectangle and the zoom box are drawn before the image is copied and again after
    // it, in the reverse order. The conditions must stay the same in both places so that the calls
    // remain paired.
    if (zoom_bar_value != 0)
        draw_zoom_bar_rect();
    if (zoom_box_shown != 0 || zoom_dragging != 0 || zoom_moving != 0)
        draw_zoom_box(window, &zoom_box, zoom_box_style);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (last_row_written >= 0 && image_bits != nullptr) {
        // Clips the update area to the image. The right edge is treated as inclusive and the
        // bottom as exclusive: for 200 dots, a right edge of 200 becomes 199, and the copy is 199
        // - 0 + 1 = 200 wide.
        RECT r = update;
        if (r.right > xdots - 1)
            r.right = int16_t(xdots - 1);
        if (r.left > xdots)
            r.left = xdots;
        if (r.top > ydots)
            r.top = ydots;
        if (r.bottom > ydots)
            r.bottom = ydots;
        SelectPalette(dc, palette_handle, FALSE);
        RealizePalette(dc);
        SetMapMode(dc, MM_TEXT);
        // The source row is counted from the bottom of the bitmap: with 150 rows, an update from 0
        // to 100 and no scrolling, the copy starts at source row 150 - 100 = 50.
        if (r.right >= r.left && r.bottom > r.top)
            SetDIBitsToDevice(dc, r.left, r.top, int16_t(r.right - r.left + 1), int16_t(r.bottom - r.top),
                              int16_t(r.left + scroll_x), int16_t(image_rows - r.bottom - scroll_y), 0, UINT(ydots),
                              image_bits, bitmap_header_info(), DIB_PAL_COLORS);
    }
    ValidateRect(window, nullptr);
    EndPaint(window, &paint);
    if (zoom_box_shown != 0 || zoom_dragging != 0 || zoom_moving != 0)
        draw_zoom_box(window, &zoom_box, zoom_box_style);
    if (zoom_bar_value != 0)
        draw_zoom_bar_rect();
    last_refresh_time = int32_t(std::time(nullptr));
}

// Returns 1 and asks for a repaint if realizing the palette changed any system entries. Returns 0
// when nothing changed, or when there is no image row or palette yet.
LRESULT query_new_palette(HWND window)
{
    if (last_row_written < 0 || palette_handle == 0)
        return 0;
    HDC dc = GetDC(window);
    SelectPalette(dc, palette_handle, FALSE);
    UINT changed = RealizePalette(dc);
    ReleaseDC(window, dc);
    if (changed != 0) {
        InvalidateRect(window, nullptr, TRUE);
        return 1;
    }
    return 0;
}

// Moves a bar within 0..SCROLL_MAX, by 1 for a line and 10 for a page. The thumb position arrives
// in the low word of lparam.
void scroll(HWND window, int16_t bar, WPARAM code, LPARAM lparam)
{
    remove_zoom_ui();
    int16_t old_pos = GetScrollPos(window, bar);
    int16_t pos = old_pos;
    switch (code) {
    case SB_LINEUP: pos = int16_t(pos - 1); break;
    case SB_LINEDOWN: pos = int16_t(pos + 1); break;
    case SB_PAGEUP: pos = int16_t(pos - 10); break;
    case SB_PAGEDOWN: pos = int16_t(pos + 10); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = int16_t(LOWORD(lparam)); break;
    default: break;
    }
    if (pos < 0)
        pos = 0;
    if (pos > SCROLL_MAX)
        pos = SCROLL_MAX;
    // The comparison follows the clamping, so pushing against either end causes no repaint.
    if (pos != old_pos) {
        SetScrollPos(window, bar, pos, TRUE);
        if (bar == SB_HORZ)
            hscroll_pos = pos;
        else
            vscroll_pos = pos;
        InvalidateRect(window, nullptr, TRUE);
        // Must come after the new position is stored, because the offsets are computed from
        // hscroll_pos and vscroll_pos.
        update_scroll_offsets();
    }
}

// Brings the menu into line with the current state each time it is about to open. A null menu
// falls back to the window's own.
void init_menu(HWND window, HMENU menu)
{
    if (menu == 0)
        menu = GetMenu(window);
    if (menu != 0) {
        // Colour cycling changes palette entries, so its menu item is enabled only on a palette
        // device with at least 16 colours.
        bool cycling_possible = palette_device != 0 && device_colors >= 16;
        EnableMenuItem(menu, 177, MF_BYCOMMAND | (cycling_possible ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
        if (text_prompts_mode == 1) {
            CheckMenuItem(menu, 599, MF_BYCOMMAND | MF_CHECKED);
            CheckMenuItem(menu, 598, MF_BYCOMMAND | MF_UNCHECKED);
        } else {
            CheckMenuItem(menu, 598, MF_BYCOMMAND | MF_CHECKED);
            CheckMenuItem(menu, 599, MF_BYCOMMAND | MF_UNCHECKED);
        }
        if (pixel_by_pixel != 0)
            CheckMenuItem(menu, 180, MF_BYCOMMAND | MF_CHECKED);
    }
    destroyed_window = window;
}

// Items 598 and 599 act as a pair of which one is ticked. The section name is set before writing
// because ini_write_bool uses the shared ini_section.
void set_prompt_mode(HWND window, int16_t mode)
{
    text_prompts_mode = mode;
    HMENU menu = GetMenu(window);
    if (menu != 0) {
        CheckMenuItem(menu, mode == 1 ? 599 : 598, MF_BYCOMMAND | MF_CHECKED);
        CheckMenuItem(menu, mode == 1 ? 598 : 599, MF_BYCOMMAND | MF_UNCHECKED);
    }
    std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave");
    ini_write_bool("KelvaronMenus", mode);
}

void destroy_window_state(HWND window)
{
    remove_zoom_ui();
    // The system colours are given back only when cycling took them over.
    if (system_colors_replaced != 0)
        give_back_system_palette();
    write_zoom_out_setting();
    // Clearing the handle after deletion matters: query_new_palette and the WM_PALETTECHANGED case
    // test it before selecting the palette.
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
}

// Handles the immediate commands in the switch, then queues the ids in the deferred list. Any id
// handled in the switch must also be listed in is_immediate_command.
void run_command(HWND window, WPARAM command, LPARAM lparam)
{
    switch (command) {
    case 106:
        about_command();
        return;
    case 107:
    case 500:
        run_windows_help(window, help_file_path, HELP_INDEX, nullptr);
        return;
    case 108:
        run_windows_help(window, help_file_path, HELP_KEY, "keys");
        return;
    case 109:
        // Help on help: the viewer's own topic.
        run_help_viewer(HS_USING_HELP);
        return;
    case 181:
        if (pixel_by_pixel != 0)
            orbit_requested = 1;
        return;
    case 201:
    case 501:
        open_help_viewer();
        return;
    case 340:
        status_command();
        return;
    case 502:
        remove_zoom_ui();
        return;
    case 503:
        remove_zoom_ui();
        // Works as a toggle: running cycling stops and a resume is requested, otherwise cycling
        // starts if it is allowed.
        if (cycling_active == 1) {
            cycling_active = 0;
            resume_requested = 1;
        } else if (cycling_allowed() != 0) {
            start_cycling();
        }
        return;
    case 504:
    case 505:
        remove_zoom_ui();
        if (cycling_allowed() != 0) {
            cycle_direction = command == 504 ? -1 : 1;
            start_cycling();
        }
        return;
    case 506:
        // One command with three meanings, tried in order: apply the zoom bar's zoom, confirm the
        // shown zoom box, or start random cycling. The zoom display is removed up front only in
        // the last case, since the first two still need it.
        if (zoom_bar_value != 0) {
            keep_palette_for_next_image();
            apply_zoom();
        } else if (zoom_box_shown != 0) {
            zoom_box_confirm(window, zoom_box_center);
        } else if (cycling_allowed() != 0) {
            remove_zoom_ui();
            cycle_random = 2;
            start_cycling();
        }
        return;
    case 507:
        remove_zoom_ui();
        // The delay moves in steps of 5 and only while cycling: from 5 it drops to 0, and at 4 or
        // less it stays. The next command raises it in the same way while it is below 100.
        if (cycling_active != 0 && cycle_delay > 4)
            cycle_delay = int16_t(cycle_delay - 5);
        return;
    case 508:
        remove_zoom_ui();
        if (cycling_active != 0 && cycle_delay < 100)
            cycle_delay = int16_t(cycle_delay + 5);
        return;
    case 509:
        if (text_prompts_mode == 1)
            show_status_screen();
        else
            status_command();
        return;
    case 525:
    case 526:
        remove_zoom_ui();
        // Shifts the palette once in the chosen direction and leaves cycling stopped, unlike 504
        // and 505, which start it running.
        if (cycling_allowed() != 0) {
            cycling_active = 0;
            cycle_direction = command == 525 ? 1 : -1;
            apply_palette(command == 525 ? 1 : -1, 1);
        }
        return;
    case 598:
    case 599:
        set_prompt_mode(window, command == 599 ? 1 : 0);
        return;
    default:
        break;
    }
    // The switch has already returned for every id listed there. An id added to
    // is_immediate_command without a case above would be dropped here instead of being deferred.
    if (is_immediate_command(command))
        return;
    // Commands the table does not know do nothing.
    static constexpr int deferred[] = {100, 101, 102, 103, 104, 105, 113, 114, 115, 116, 117, 118, 119, 172,
                                       173, 174, 175, 176, 177, 178, 179, 180, 182, 183, 401, 510, 511, 512,
                                       513, 514, 515, 516, 517, 518, 519, 520, 521, 522, 523, 524, 527, 528,
                                       529, 530, 534, 535, 536, 1001, 1002, 1003, 1004, 1007, 1060};
    for (int d : deferred) {
        if (WPARAM(d) == command) {
            defer_command(window, command, lparam);
            return;
        }
    }
}

} // namespace

// Must list the same ids as the cases in run_command's switch.
bool is_immediate_command(WPARAM command)
{
    switch (command) {
    case 106: case 107: case 108: case 109: case 181: case 201: case 340: case 500: case 501: case 502:
    case 503: case 504: case 505: case 506: case 507: case 508: case 509: case 525: case 526: case 598:
    case 599:
        return true;
    default:
        return false;
    }
}

void run_windows_help(HWND, const char*, UINT, const char*)
{
    // There is no Windows help file: the index and the "keys" topic open
    // the engine's own viewer at its index.
    open_help_viewer();
}

// Stores the command as a WM_COMMAND message in a single slot, so a second command replaces one
// not yet picked up. The zoom display and cycling are stopped first.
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

// The image pixel at the client's edge along one axis: pos percent of the
// part of the image that does not fit, 0 when all of it fits.
static int16_t scroll_offset(int16_t dots, int16_t client, int16_t pos)
{
    if (client >= dots)
        return 0;
    // For 800 dots in a 600-pixel client at position 50, the hidden part is 200 and the offset 200
    // * 50 / 100 = 100. The 32-bit arithmetic keeps the product from overflowing.
    int32_t offset = (int32_t(dots) - client) * pos / 100;
    if (offset + client > dots)
        offset = dots - client;
    return int16_t(offset < 0 ? 0 : offset);
}

// With window sizing off, a bar shows only while the image is larger than
// the client area across it (the area the other bar leaves when it shows).
void show_needed_scroll_bars(HWND window)
{
    // Showing or hiding a bar changes the client area and can send WM_SIZE, whose handler comes
    // back here through update_scroll_offsets. The flag ends that recursion.
    static bool busy = false;
    if (busy || window == 0 || window_sizing != 0)
        return;
    busy = true;
    RECT client;
    GetClientRect(window, &client);
    const int bar_w = GetSystemMetrics(SM_CXVSCROLL), bar_h = GetSystemMetrics(SM_CYHSCROLL);
    // Adds back the room taken by bars already showing, so the decision does not depend on their
    // present state and cannot flip back and forth.
    const int width = client.right + (window_scroll_bar_shown(window, SB_VERT) ? bar_w : 0);
    const int height = client.bottom + (window_scroll_bar_shown(window, SB_HORZ) ? bar_h : 0);
    // One bar can make the other necessary. With a 200 by 150 area, 16-pixel bars and a 210 by 145
    // image, the width needs a bar, which leaves 134 rows for 145, so both are shown.
    bool across = xdots > width, down = ydots > height;
    if (across && !down)
        down = ydots > height - bar_h;
    if (down && !across)
        across = xdots > width - bar_w;
    ShowScrollBar(window, SB_HORZ, across ? TRUE : FALSE);
    ShowScrollBar(window, SB_VERT, down ? TRUE : FALSE);
    busy = false;
}

void update_scroll_offsets()
{
    // Comes first because a change of bars can alter client_width and client_height through
    // WM_SIZE, and the offsets below depend on both.
    show_needed_scroll_bars(main_window);
    scroll_y = scroll_offset(ydots, client_height, vscroll_pos);
    scroll_x = scroll_offset(xdots, client_width, hscroll_pos);
}

// Switches to the Julia twin for the clicked point, or back to the Mandelbrot-style twin, and
// requests a new calculation. A click outside the image, or a nonzero bf_math, only removes the
// zoom display.
void switch_to_twin(HWND, POINT point)
{
    remove_zoom_ui();
    const int32_t px = int32_t(point.x) + scroll_x, py = int32_t(point.y) + scroll_y;
    if (px >= xdots || py >= ydots || bf_math != 0)
        return;
    const FractalTypeEntry& row = fractalspecific[fractal_type];
    // The first two parameters must both be zero to go to the Julia twin; otherwise the way back
    // is tried.
    if (row.julia_twin != -1 && param_values[0] == 0.0 && param_values[1] == 0.0) {
        // The clicked pixel becomes the Julia parameter. With x from -2 to 2 over 200 dots, pixel
        // 50 gives -2 + 4 / 200 * 50 = -1. Rows count downward, so y is subtracted from the top.
        param_values[0] = view_xmin + (view_xmax - view_xmin) / xdots * px;
        param_values[1] = view_ymax - (view_ymax - view_ymin) / ydots * py;
        // The view has to be saved before use_type_default_corners replaces it, so that switching
        // back can restore it.
        saved_mandel_view[0] = view_xmin;
        saved_mandel_view[1] = view_xmax;
        saved_mandel_view[2] = view_ymin;
        saved_mandel_view[3] = view_ymax;
        saved_mandel_view[4] = view_x3rd;
        saved_mandel_view[5] = view_y3rd;
        julia_view_saved = 1;
        fractal_type = row.julia_twin;
        current_type_entry = &fractalspecific[fractal_type];
        use_type_default_corners();
        // Widens the default view threefold about the origin: -2..2 becomes -6..6.
        if (biomorph != -1 && fixed_shift != 29) {
            view_xmin *= 3.0;
            view_xmax *= 3.0;
            view_ymin *= 3.0;
            view_ymax *= 3.0;
            view_x3rd *= 3.0;
            view_y3rd *= 3.0;
        }
    } else if (row.mandel_twin != -1) {
        fractal_type = row.mandel_twin;
        current_type_entry = &fractalspecific[fractal_type];
        if (julia_view_saved != 0) {
            view_xmin = saved_mandel_view[0];
            view_xmax = saved_mandel_view[1];
            view_ymin = saved_mandel_view[2];
            view_ymax = saved_mandel_view[3];
            view_x3rd = saved_mandel_view[4];
            view_y3rd = saved_mandel_view[5];
        } else {
            // With no saved view, the twin's default size is centred on the current parameter: a
            // default x range of -2..2 and a parameter of 0.5 give -1.5..2.5. The third corner is
            // set to the lower left, so the view is not rotated.
            const double half_w = (double(current_type_entry->corner_defaults[1]) -
                                   double(current_type_entry->corner_defaults[0])) * 0.5;
            const double half_h = (double(current_type_entry->corner_defaults[3]) -
                                   double(current_type_entry->corner_defaults[2])) * 0.5;
            view_xmin = view_x3rd = param_values[0] - half_w;
            view_xmax = param_values[0] + half_w;
            view_ymin = view_y3rd = param_values[1] - half_h;
            view_ymax = param_values[1] + half_h;
        }
        // The saved view is used once. Zeroing the parameters lets the next right click take the
        // Julia branch again.
        julia_view_saved = 0;
        param_values[0] = 0.0;
        param_values[1] = 0.0;
    } else {
        // Neither switch applies, so type, view and calculation stay as they were.
        sound_alert(2);
        return;
    }
    // Reached only after a switch of type: the old image no longer matches, so a new calculation
    // is requested and cycling stops.
    reset_calc_window();
    calc_requested = 1;
    cycling_active = 0;
    calc_status = 0;
}

LRESULT main_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The casts to int16_t keep the sign, so a drag past the left or top edge gives negative
    // coordinates. For messages without a mouse position the value is simply not used.
    const POINT point{int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam))};
    switch (message) {
    case WM_CREATE:
        // The tool windows that the settings open tick this window's menu.
        main_window = window;
        hscroll_pos = vscroll_pos = 0;
        SetScrollRange(window, SB_HORZ, 0, SCROLL_MAX, FALSE);
        SetScrollRange(window, SB_VERT, 0, SCROLL_MAX, FALSE);
        SetScrollPos(window, SB_HORZ, 0, TRUE);
        SetScrollPos(window, SB_VERT, 0, TRUE);
        read_window_settings(window);
        return 0;
    case WM_DESTROY:
        destroy_window_state(window);
        return 0;
    case WM_MOVE:
        // The write needs the section set first. Moves made while read_window_settings restores
        // the position are not written back, because writes are suspended then.
        std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave");
        ini_write_window_position(window, "PelgravePosition");
        return 0;
    case WM_SIZE:
        remove_zoom_ui();
        client_width = int16_t(LOWORD(lparam));
        client_height = int16_t(HIWORD(lparam));
        update_scroll_offsets();
        // resizing_window is set while fit_window_to_image changes the size, so the WM_SIZE that
        // this causes does not start another fit. A minimized window is left alone.
        if (resizing_window == 0 && wparam != SIZE_MINIMIZED)
            fit_window_to_image_show(window);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE)
            return query_new_palette(window);
        if (system_colors_replaced != 0)
            give_back_system_palette();
        return 0;
    case WM_PAINT:
        paint_window(window);
        return 0;
    case WM_CLOSE:
        // Closing is queued as command 105 and not passed to DefWindowProc, which would destroy
        // the window at once.
        defer_command(window, 105, 0);
        return 0;
    case WM_HSCROLL:
        scroll(window, SB_HORZ, wparam, lparam);
        return 0;
    case WM_VSCROLL:
        scroll(window, SB_VERT, wparam, lparam);
        return 0;
    case WM_INITMENU:
        init_menu(window, HMENU(wparam));
        return 1;
    case WM_LBUTTONDOWN:
        zoom_button_down(window, point, wparam);
        return 0;
    case WM_MOUSEMOVE:
        zoom_mouse_move(window, point);
        if (coord_box_open != 0)
            update_coord_box(point);
        return 0;
    case WM_LBUTTONUP:
        zoom_button_up(window, point);
        return 0;
    case WM_LBUTTONDBLCLK:
        zoom_double_click(window, point);
        return 0;
    case WM_RBUTTONUP:
        switch_to_twin(window, point);
        return 0;
    case WM_QUERYNEWPALETTE:
        return query_new_palette(window);
    case WM_PALETTECHANGED:
        // The window's own palette change is ignored; reacting to it would realize the palette
        // again and could loop without end.
        if (HWND(wparam) != window && last_row_written >= 0 && palette_handle != 0) {
            HDC dc = GetDC(window);
            SelectPalette(dc, palette_handle, FALSE);
            // If entries were remapped, the pixels on screen are adjusted in place; otherwise the
            // window is repainted.
            if (RealizePalette(dc) != 0)
                UpdateColors(dc);
            else
                InvalidateRect(window, nullptr, TRUE);
            ReleaseDC(window, dc);
        }
        return 0;
    case WM_COMMAND:
        run_command(window, wparam, lparam);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}

// Puts the window, zoom, tool window and settings state back to its starting values. Window
// handles are only zeroed, not closed, so the windows must already be gone.
void reset_main_window_state()
{
    zoom_kind = 1060;
    window_sizing = 1;
    hscroll_pos = vscroll_pos = 0;
    zoom_dragging = zoom_box_shown = zoom_moving = 0;
    zoom_box = RECT{};
    zoom_box_center = POINT{};
    zoom_box_half[0] = zoom_box_half[1] = 0;
    zoom_bar_value = zoom_bar_dragging = 0;
    zoom_bar_open = zoom_bar_close_asked = 0;
    zoom_bar_window = zoom_bar_scroll = 0;
    coord_box_open = coord_box_close_asked = 0;
    coord_box_window = 0;
    coord_mode = 2002;
    angle_unit = 2005;
    math_tools_open = 0;
    math_tools_window = 0;
    ini_writes_suspended = 0;
    ini_write_failure_said = 0;
    ini_lock_wait_said = 0;
    resizing_window = 0;
    // An empty path makes the next settings access search for the file again.
    ini_path[0] = '\0';
    title_suffix[0] = '\0';
    julia_view_saved = 0;
    save_cancel_requested = 0;
    status_box_window = 0;
}
