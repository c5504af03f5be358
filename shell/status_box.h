// The modeless progress box that file saves show: a percentage bar and a
// Cancel button.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include "platform/win_types.h"

extern int16_t save_cancel_requested;   // the user asked to cancel the save
extern HWND status_box_window;          // 0 when closed
extern char status_box_text[file_name_size + 16];   // the box's caption ("Saving:  <file>")
extern int16_t status_box_percent;      // the last percentage drawn (-1 none)

HWND open_status_box(HWND owner, HINSTANCE instance);
void close_status_box();
BOOL STATUSBOXPROC(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Sends the progress message (counts above 16 bits are divided by 65536).
void update_status_box(int32_t done, int32_t total);
