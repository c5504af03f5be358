// Printer devices behind a printer device context.
//
// The layer keeps the job (the escapes, the bands, the abort procedure) and
// hands a device what reaches the page: the start of a document, each
// StretchDIBits with its colours resolved and clipped to the current band,
// the end of a page and of the document.  The headless print-to-file device
// renders into an RGB page (white paper) and writes each page as a PPM file
// at the document's end; a display may answer the print dialog with a
// device of its own (the Qt display's QPrinter).
#pragma once
#include "platform/gdi.h"
#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace printer {

// One StretchDIBits onto the page.  The source rectangle is in DIB
// coordinates with y counted from the bottom row, as the layer's blits
// take it; the destination is in page pixels (width and height positive).
struct DibStretch {
    int32_t dest_x = 0, dest_y = 0, dest_width = 0, dest_height = 0;
    int32_t src_x = 0, src_y = 0, src_width = 0, src_height = 0;
    int32_t dib_width = 0, dib_height = 0;   // rows stored bottom-up
    int bit_count = 8;                       // 1, 4 or 8
    const uint8_t* bits = nullptr;
    size_t stride = 0;                       // bytes per stored row
    uint32_t colors[256] = {};               // the RGB colour (0x00bbggrr) of each pixel value
    RECT clip;                               // the band (the whole page without banding)
};

// The pixel value of column x of a stored DIB row.
unsigned dib_row_value(const uint8_t* row, int x, int bit_count);

class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // HORZRES, VERTRES, NUMCOLORS and RASTERCAPS; other indexes 0 (the
    // layer answers them).
    virtual int16_t caps(int16_t index) = 0;
    // Rows per band when RASTERCAPS has RC_BANDING.
    virtual int16_t band_height() { return caps(VERTRES); }
    // Results are 1, or an SP_ error with failure() telling why.
    virtual int16_t start_doc(const std::string& name) = 0;
    virtual void stretch(const DibStretch& stretch) = 0;
    virtual int16_t end_page() = 0;
    virtual int16_t end_doc() = 0;
    // Drops the document: no page comes out.
    virtual void abort_doc() = 0;
    virtual std::string failure() const = 0;
    // Band `band` (1 the first of a page) has been handed out.
    virtual void band_started(int /*band*/) {}
};

// ---- The headless print-to-file device ----
struct HeadlessPrinterSettings {
    int16_t width = 1275, height = 1650;   // the page in device pixels
    int16_t colors = 256;                  // NUMCOLORS
    bool banding = true;                   // RC_BANDING
    int16_t band_height = 0;               // rows per band; 0 the whole page
    // When band N of a page starts, a click on button 2 (Cancel) of the
    // window that has the focus is posted (0 never): a user's cancel in the
    // middle of a job.
    int16_t cancel_at_band = 0;
};
// The settings the next headless printer takes (tests and the script
// step "printer").
HeadlessPrinterSettings& headless_printer_settings();
// A fresh headless device with the current settings.
std::shared_ptr<PrintDevice> make_headless_printer();
// "printer" script step words (after the step name): page W H, colors N,
// bands off | on | HEIGHT, cancel N; false on a word it does not know.
bool apply_printer_step(const std::vector<std::string>& words);

}   // namespace printer

// Back to the default settings and no pages (reset_gdi calls it).
void reset_headless_printer();
