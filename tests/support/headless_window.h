// A clean headless platform with a 256-colour palette display and a visible
// 640x480 main window, for tests that draw images.
#pragma once
#include "platform/windows.h"

namespace test_support {

// Resets the headless display, script, window manager, memory, file faults
// and handle table; no image buffer; a 256-colour palette device.
void reset_headless_display();

// Registers a plain window class of the name and makes the main window of it
// (client_width and client_height set).
void open_main_window(const char* class_name, const char* title);

// Undoes both: no image, no main window, everything reset, debugflag 0.
void close_headless_display();

// The window procedure that does nothing of its own.
LRESULT plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace test_support
