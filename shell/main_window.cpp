/*
 * Defines the main window's view state and passes each window message to main_window_procedure.
 */
#include "shell/main_window.h"

#include "shell/main_window_proc.h"

int16_t zoom_kind = 1060;
int16_t window_sizing = 1;
int16_t hscroll_pos = 0, vscroll_pos = 0;

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return main_window_procedure(window, message, wparam, lparam);
}
