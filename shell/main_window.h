// The main window's procedure (its body is main_window_procedure in
// shell/main_window_proc.h) and the view words it keeps.
#pragma once
#include <cstdint>

#include "platform/win_types.h"
#include "state/display_state.h"   // main_window

constexpr const char* MAIN_WINDOW_CLASS = "KelvaronForWindowsV0010";

extern int16_t zoom_kind;          // 1060 zoom-in box, 1007 zoom-out box
extern int16_t window_sizing;      // the window follows the image size
extern int16_t hscroll_pos, vscroll_pos;

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Removes a previewed zoom bar zoom or a shown zoom box (shell/zoom.h).
void remove_zoom_ui();
