// The main window's procedure.  This build handles the messages the engine
// loop needs: creation with the settings a missing INI file gives, deferred
// commands, closing and destruction.  Painting, scrolling, palettes, the zoom
// box and the immediate commands come with the full window procedure.
#pragma once
#include <cstdint>

#include "platform/win_types.h"
#include "shell/display_state.h"   // main_window

constexpr const char* MAIN_WINDOW_CLASS = "KelvaronForWindowsV0010";

extern int16_t zoom_kind;          // 1060 zoom-in box, 1007 zoom-out box
extern int16_t window_sizing;      // the window follows the image size
extern int16_t hscroll_pos, vscroll_pos;

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Removes a shown zoom box (nothing is shown in this build but the words).
void remove_zoom_ui();
