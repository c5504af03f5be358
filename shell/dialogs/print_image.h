// Printing the image on one page: the print dialog, the "Printabort" box
// whose Cancel stops the job, and the abort procedure that keeps the
// program's messages flowing while the printer bands.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

extern int16_t print_cancelled;     // 1 once Cancel was pressed in the abort box
extern HWND print_abort_dialog;     // the "Printabort" box while a job runs

// The printed size of an xdots by ydots image on a w by h page: the
// largest that fits and keeps the aspect ratio, in exact integers.
struct PrintSize {
    int32_t width = 0, height = 0;
};
PrintSize print_fit(int32_t page_width, int32_t page_height, int32_t xdots, int32_t ydots);

// Prints the current image (the engine loop's print step).  Returns after
// the job, or at once when the print dialog is cancelled; the bitmap's
// colour table holds palette indexes again afterwards.
void print_image();

BOOL PRINTABORTDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PRINTABORT(HDC printer, int16_t code);

// Moves a window so that its centre is the centre of the main window's
// client area moved by (dx, dy), kept on the screen.
void center_window_on_main(HWND window, int16_t dx, int16_t dy);

// Registers the "Printabort" template (print_image does it on first use).
void register_print_templates();
