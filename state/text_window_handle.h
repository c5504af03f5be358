// The text window's handle while it is open (0 otherwise).  Declared here
// until the text window takes it over.
#pragma once
#include "platform/win_types.h"

extern HWND text_window_handle;
