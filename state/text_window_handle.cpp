/*
 * Holds the shared text window handle, starting at 0 for not open.
 */
#include "state/text_window_handle.h"

HWND text_window_handle = 0;
