/*
 * Puts the platform's global state into a known condition before a test, opens the main window on
 * it, and clears it all again afterwards; the reset has to come before the window is opened, since
 * it also resets the window manager.
 */
#include "support/headless_window.h"

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "services/global_blocks.h"
#include "services/memory_manager.h"
#include "services/palette.h"

namespace test_support {

LRESULT plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProc(window, message, wparam, lparam);
}

void reset_headless_display()
{
    // The image pointer and block are forgotten before the memory reset, so neither refers to
    // storage from an earlier test.
    image_bits = nullptr;
    image_block = 0;
    headless::reset();
    script::reset();
    reset_window_manager();
    reset_memory();
    reset_file_faults();
    global_blocks_ready = 0;
    clear_handle_table();
    set_display_colors(256);
    palette_device = 1;
    device_colors = 256;
    color_count = 256;
}

void open_main_window(const char* class_name, const char* title)
{
    WNDCLASS wc;
    wc.lpfnWndProc = plain_window_proc;
    wc.lpszClassName = class_name;
    RegisterClass(&wc);
    main_window = CreateWindow(class_name, title, WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
    RECT client;
    // The client size is read back from the window, so these globals agree with what the window
    // manager reports.
    GetClientRect(main_window, &client);
    client_width = int16_t(client.right);
    client_height = int16_t(client.bottom);
}

void close_headless_display()
{
    image_bits = nullptr;
    image_block = 0;
    clear_handle_table();
    // The handle is cleared along with the window manager that issued it.
    main_window = 0;
    reset_window_manager();
    reset_memory();
    reset_file_faults();
    script::reset();
    headless::reset();
    debugflag = 0;
}

}  // namespace test_support
