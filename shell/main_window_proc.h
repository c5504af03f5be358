// The main window's procedure: painting, scrolling, palette messages, the
// zoom box and zoom bar, the right-button twin switch, the immediate
// commands, and the deferring of every other command to the engine loop.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// The view of the Mandelbrot-type image kept by a switch to its Julia twin.
extern double saved_mandel_view[6];

LRESULT main_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// With window sizing off, shows each scroll bar the image needs and hides
// the other.
void show_needed_scroll_bars(HWND window);
// scroll offsets from the scroll positions (32-bit arithmetic), limited to the image.
void update_scroll_offsets();
// The right-button switch between a type and its twin at a client point.
void switch_to_twin(HWND window, POINT point);
// Stores the command in deferred_command after removing the zoom UI.
void defer_command(HWND window, WPARAM command, LPARAM lparam);
// 1 for the commands the window procedure runs at once.
bool is_immediate_command(WPARAM command);
// The Windows help calls of commands 107, 108, 109 and 500.
void run_windows_help(HWND window, const char* file, UINT command, const char* key);

// Puts the window procedure's, zoom, tool-window, INI and progress-box
// words back to their start values (tests and a restarted program).
void reset_main_window_state();
