/*
 * Prints the current image on one page through the Windows printer escapes, with a modeless box
 * that can stop the job while it runs. print_image drives the sequence: print dialog, colour
 * table, printed size, abort box and procedure, drawing, cleanup. The box, the abort procedure and
 * the drawing loop share print_cancelled and print_abort_dialog, so the flag is cleared before the
 * box is created. The bitmap's colour table is rewritten for the printer and turned back into
 * indexes before the function ends.
 */
#include "shell/dialogs/print_image.h"

#include <cstdio>
#include <string>

#include "platform/commdlg.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "services/messages.h"
#include "shell/startup.h"
#include "state/display_state.h"
#include "state/engine_state.h"

int16_t print_cancelled = 0;
HWND print_abort_dialog = 0;

namespace {

constexpr char kDocumentName[] = "Pelgrave Printout";

// 64-bit products: h * xdots against w * ydots decides which side fills.
PrintSize fit(int64_t w, int64_t h, int64_t x, int64_t y)
{
    PrintSize s{int32_t(w), int32_t(h)};
    // An empty image gets the whole page, which also keeps the divisions below from dividing by
    // zero.
    if (x <= 0 || y <= 0) return s;
    // An 800 by 600 image on a 2400 by 3000 page compares 2,400,000 with 1,440,000, so the width
    // stays 2400 and the height becomes 1,440,000 / 800 = 1800. Equal products mean the same
    // shape, and the page size stands.
    if (h * x > w * y) s.height = int32_t(w * y / x);        // full width
    else if (h * x < w * y) s.width = int32_t(h * x / y);    // full height
    return s;
}

void show_failure(const std::string& reason)
{
    char text[256];
    std::snprintf(text, sizeof text, "Print job failed: %s", reason.empty() ? "the printer refused" : reason.c_str());
    MessageBox(main_window, text, engine_message_caption, MB_OK | MB_ICONEXCLAMATION);
}

}   // namespace

PrintSize print_fit(int32_t page_width, int32_t page_height, int32_t image_width, int32_t image_height)
{
    return fit(page_width, page_height, image_width, image_height);
}

void register_print_templates()
{
    static bool done = false;
    if (done) return;
    done = true;
    DialogTemplate abort_box;
    abort_box.caption = engine_message_caption;
    abort_box.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    abort_box.cx = 90;
    abort_box.cy = 52;
    abort_box.items = {{"STATIC", "Printing Image", -1, SS_CENTER, 6, 6, 78, 12},
                       {"BUTTON", "Cancel", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 26, 50, 16}};
    register_dialog_template("Printabort", abort_box);
}

void center_window_on_main(HWND window, int16_t dx, int16_t dy)
{
    RECT client, own;
    GetClientRect(main_window, &client);
    POINT centre{int16_t((client.left + client.right) / 2), int16_t((client.top + client.bottom) / 2)};
    ClientToScreen(main_window, &centre);
    GetWindowRect(window, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    // The offsets are in screen coordinates, because ClientToScreen has already moved the centre
    // there.
    int left = centre.x + dx - width / 2, top = centre.y + dy - height / 2;
    const int screen_width = GetSystemMetrics(SM_CXSCREEN), screen_height = GetSystemMetrics(SM_CYSCREEN);
    if (left + width > screen_width) left = screen_width - width;
    if (top + height > screen_height) top = screen_height - height;
    // The left and top limits come last, so a window larger than the screen keeps its top left
    // corner visible: 700 wide on a 640 screen gives -60, then 0.
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    MoveWindow(window, int16_t(left), int16_t(top), int16_t(width), int16_t(height), TRUE);
}

BOOL PRINTABORTDLG(HWND dialog, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        center_window_on_main(dialog, 0, 0);
        SetFocus(dialog);
        return TRUE;
    // Any command counts as Cancel. Clearing the handle keeps PRINTABORT and the cleanup in
    // print_image from using a destroyed window.
    case WM_COMMAND:
        print_cancelled = 1;
        DestroyWindow(dialog);
        print_abort_dialog = 0;
        return TRUE;
    default: return FALSE;
    }
}

BOOL PRINTABORT(HDC, int16_t)
{
    MSG m;
    // Takes what is queued and returns once the queue is empty, never waiting. The zero result
    // after a Cancel tells GDI to end the job.
    while (!print_cancelled && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (print_abort_dialog == 0 || !IsDialogMessage(print_abort_dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    return !print_cancelled;
}

void print_image()
{
    register_print_templates();

    // 1: the printer.
    PRINTDLG pd;
    pd.Flags = PD_RETURNDC | PD_PRINTSETUP | PD_NOPAGENUMS | PD_NOSELECTION;
    if (PrintDlg(&pd) != 1) return;
    print_cancelled = 0;
    HDC printer = pd.hDC;

    // 2-3: banding and the colours.
    const bool banding = (GetDeviceCaps(printer, RASTERCAPS) & RC_BANDING) != 0;
    if (GetDeviceCaps(printer, NUMCOLORS) > 2) fill_dib_rgb_table();
    else fill_dib_two_color_table();

    // 4: the printed size.
    const PrintSize size = print_fit(GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES), xdots, ydots);

    // 5: the image's own rows, after any the buffer holds beyond ydots.
    const uint8_t* bits =
        image_bits != nullptr ? image_bits + int32_t(image_rows - ydots) * row_bytes : nullptr;

    // 6: the abort box and procedure; the main window rests.
    const ABORTPROC abort_proc = PRINTABORT;
    const DLGPROC dialog_proc = MakeProcInstance(PRINTABORTDLG, instance_handle);
    print_abort_dialog = CreateDialog(instance_handle, "Printabort", main_window, dialog_proc);
    if (print_abort_dialog != 0) {
        ShowWindow(print_abort_dialog, SW_SHOW);
        UpdateWindow(print_abort_dialog);
    }
    // PRINTABORT dispatches messages during the job, so without this the user could work in the
    // main window while its image is being printed.
    EnableWindow(main_window, FALSE);

    std::string failure;
    // The abort procedure has to be set before the document starts.
    Escape(printer, SETABORTPROC, 0, reinterpret_cast<const void*>(abort_proc), nullptr);
    const bool started = Escape(printer, STARTDOC, int16_t(sizeof kDocumentName - 1), kDocumentName, nullptr) > 0;
    if (!started) failure = printer_failure(printer);

    // 7: the bands (one pass without banding).
    if (started) {
        RECT band{};
        if (banding) Escape(printer, NEXTBAND, 0, nullptr, &band);
        for (;;) {
            if (print_cancelled) break;
            if (banding) {
                // An empty rectangle from NEXTBAND means that no bands are left.
                if (band.right <= band.left || band.bottom <= band.top) break;
                DPtoLP(printer, reinterpret_cast<POINT*>(&band), 2);
            }
            // Each band gets the whole image at the same place; the printer context keeps only the
            // part inside the band.
            StretchDIBits(printer, 0, 0, int16_t(size.width), int16_t(size.height), 0, 0, xdots, ydots, bits,
                          bitmap_header_info(), DIB_RGB_COLORS, SRCCOPY);
            if (!banding) break;
            Escape(printer, NEXTBAND, 0, nullptr, &band);
        }

        // 8: the page and the document.
        const int16_t frame = Escape(printer, NEWFRAME, 0, nullptr, nullptr);
        // Only the first failure is kept, and errors that follow a Cancel are not reported.
        if (frame < 0 && !print_cancelled && failure.empty()) failure = printer_failure(printer);
        const int16_t end = Escape(printer, ENDDOC, 0, nullptr, nullptr);
        if (end < 0 && !print_cancelled && failure.empty()) failure = printer_failure(printer);
    }

    // The main window is enabled before the box goes, otherwise Windows could activate another
    // program's window.
    EnableWindow(main_window, TRUE);
    if (print_abort_dialog != 0) DestroyWindow(print_abort_dialog);
    print_abort_dialog = 0;
    FreeProcInstance(dialog_proc);
    fill_dib_index_table();
    DeleteDC(printer);
    if (pd.hDevMode != 0) GlobalFree(pd.hDevMode);
    if (pd.hDevNames != 0) GlobalFree(pd.hDevNames);

    // A user's Cancel is no failure.
    if (!print_cancelled && (!started || !failure.empty())) show_failure(failure);
}
