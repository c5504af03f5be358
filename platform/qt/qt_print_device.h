// The Qt printer behind a printer device context.
//
// Each StretchDIBits is recorded as an indexed image with its RGB table, its
// page rectangle and its band; at the page's end the recorded images are
// painted with QPainter::drawImage on the GUI thread (no page-sized raster
// is built).  The printer counts as a colour device without banding;
// HORZRES and VERTRES are its paint rectangle in device pixels, and (0, 0)
// is that rectangle's top left.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/print_device.h"

class QImage;
class QPrinter;

namespace qt_display {

// Runs a job on the GUI thread and returns when it is done.
using GuiRunner = std::function<void(const std::function<void()>&)>;

// A device that prints on `printer` (a print dialog's choice, or a PDF file).
std::shared_ptr<printer::PrintDevice> make_printer_device(std::shared_ptr<QPrinter> printer, GuiRunner run);
// The same painting on a page image (tests); the page keeps its size.
std::shared_ptr<printer::PrintDevice> make_image_page_device(QImage* page, GuiRunner run);

// The next print dialog is not shown: it is answered with `ok`, printing
// to the PDF file `pdf_path`, or with a page image when `page` is given
// (tests).
void script_print_answer(bool ok, const std::string& pdf_path, QImage* page = nullptr);
// The display takes that answer (false when none is waiting).
bool take_print_answer(bool* ok, std::string* pdf_path, QImage** page);

}   // namespace qt_display
