/*
 * Buffers one page's bitmap stretches and replays them through a QPainter when the page ends,
 * either onto a QPrinter or onto a caller's QImage. A document runs start_doc, then stretch calls
 * closed by end_page for each page, then end_doc or abort_doc. stretch touches only its own
 * records, while the painter is created, used and destroyed inside run_, whose blocking call is
 * what lets the jobs capture locals by reference. Separately, a one-slot, mutex-guarded answer is
 * left by one function and consumed by another.
 */
#include "platform/qt/qt_print_device.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace qt_display {

namespace {

struct Recorded {
    QImage image;   // indexed, its colour table the RGB values
    QRect target;
    QRect clip;
};

// Keeps pixel sizes within the 16-bit capability result: 40000 becomes 32767, and a negative size
// becomes 0.
int16_t clamp16(int v) { return int16_t(std::clamp(v, 0, 32767)); }

class QtPrintDevice : public printer::PrintDevice {
public:
    // Exactly one of `printer` and `page` must be given: without a printer, `page` is dereferenced
    // for the size. The body reads printer_ because the parameter has already been moved from.
    QtPrintDevice(std::shared_ptr<QPrinter> printer, QImage* page, GuiRunner run)
        : printer_(std::move(printer)), page_(page), run_(std::move(run))
    {
        QRect r = printer_ ? printer_->pageLayout().paintRectPixels(printer_->resolution())
                           : QRect(0, 0, page_->width(), page_->height());
        width_ = clamp16(r.width());
        height_ = clamp16(r.height());
    }

    ~QtPrintDevice() override
    {
        // The painter must be destroyed on the GUI thread and while the printer or page it draws
        // on still exists; after end_doc or abort_doc there is none left.
        if (painter_) run_([&] { painter_.reset(); });
    }

    int16_t caps(int16_t index) override
    {
        switch (index) {
        case HORZRES: return width_;
        case VERTRES: return height_;
        case NUMCOLORS: return 256;   // the system converts for grey printers
        case RASTERCAPS: return int16_t(RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB | RC_STRETCHBLT);
        default: return 0;
        }
    }

    int16_t start_doc(const std::string& name) override
    {
        int16_t result = 1;
        run_([&] {
            if (printer_) printer_->setDocName(QString::fromStdString(name));
            painter_ = std::make_unique<QPainter>();
            const bool ok = printer_ ? painter_->begin(printer_.get()) : painter_->begin(page_);
            if (!ok) {
                painter_.reset();
                failure_ = printer_ && !printer_->outputFileName().isEmpty()
                               ? "cannot write " + printer_->outputFileName().toStdString()
                               : "the printer cannot be opened";
                result = SP_ERROR;
            }
        });
        pages_ = 0;
        records_.clear();
        return result;
    }

    void stretch(const printer::DibStretch& s) override
    {
        if (s.dest_width <= 0 || s.dest_height <= 0 || s.src_width <= 0 || s.src_height <= 0 || !s.bits) return;
        QImage image(s.src_width, s.src_height, QImage::Format_Indexed8);
        QList<QRgb> table(256);
        for (int v = 0; v < 256; ++v)
            table[v] = qRgb(int(s.colors[v] & 0xFF), int((s.colors[v] >> 8) & 0xFF), int((s.colors[v] >> 16) & 0xFF));
        image.setColorTable(table);
        for (int r = 0; r < s.src_height; ++r) {
            uchar* out = image.scanLine(r);
            // With src_y 20 and src_height 10, image row 0 reads DIB row 29 and image row 9 reads
            // DIB row 20. Rows and columns outside the DIB get index 0, so they show the table's
            // first colour.
            const int row = s.src_y + s.src_height - 1 - r;   // the DIB counts rows from the bottom
            if (row < 0 || row >= s.dib_height) {
                std::fill(out, out + s.src_width, uchar(0));
                continue;
            }
            const uint8_t* src = s.bits + size_t(row) * s.stride;
            for (int c = 0; c < s.src_width; ++c) {
                const int col = s.src_x + c;
                out[c] = col >= 0 && col < s.dib_width ? uchar(printer::dib_row_value(src, col, s.bit_count)) : uchar(0);
            }
        }
        // The pixels and colours were copied above, so the caller may reuse its buffers before the
        // page is painted.
        records_.push_back(Recorded{image, QRect(s.dest_x, s.dest_y, s.dest_width, s.dest_height),
                                    QRect(s.clip.left, s.clip.top, s.clip.right - s.clip.left, s.clip.bottom - s.clip.top)});
    }

    int16_t end_page() override
    {
        int16_t result = 1;
        run_([&] {
            if (!painter_) {
                result = SP_ERROR;
                return;
            }
            // begin() already opened the first page, so a new one is requested only before the
            // second and later pages; this leaves no blank page at the end.
            if (pages_ > 0 && printer_ && !printer_->newPage()) {
                failure_ = "the printer refused a new page";
                result = SP_ERROR;
                return;
            }
            for (const Recorded& r : records_) {
                // Each clip replaces the previous one, so one band's limits do not narrow the
                // next; later records paint over earlier ones.
                painter_->setClipRect(r.clip);
                painter_->drawImage(r.target, r.image);
            }
        });
        records_.clear();
        ++pages_;
        return result;
    }

    int16_t end_doc() override
    {
        bool ok = true;
        run_([&] {
            if (!painter_) {
                ok = false;
                return;
            }
            // Ending the painter completes the output, so the printer's state is checked only
            // afterwards.
            ok = painter_->end();
            painter_.reset();
            if (printer_ && printer_->printerState() == QPrinter::Error) ok = false;
        });
        if (!ok) {
            failure_ = printer_ && !printer_->outputFileName().isEmpty()
                           ? "cannot write " + printer_->outputFileName().toStdString()
                           : "the printer failed";
            return SP_ERROR;
        }
        return 1;
    }

    void abort_doc() override
    {
        run_([&] {
            if (printer_) printer_->abort();
            if (painter_) painter_->end();
            painter_.reset();
        });
        records_.clear();
    }

    std::string failure() const override { return failure_; }

private:
    std::shared_ptr<QPrinter> printer_;
    QImage* page_ = nullptr;
    GuiRunner run_;
    int16_t width_ = 0, height_ = 0;
    std::unique_ptr<QPainter> painter_;
    std::vector<Recorded> records_;
    int pages_ = 0;
    std::string failure_;
};

std::mutex script_lock;
struct Scripted {
    bool ok = false;
    std::string pdf_path;
    // Not owned: the image must outlive the device that paints on it.
    QImage* page = nullptr;
};
std::optional<Scripted> scripted;

}   // namespace

std::shared_ptr<printer::PrintDevice> make_printer_device(std::shared_ptr<QPrinter> printer, GuiRunner run)
{
    return std::make_shared<QtPrintDevice>(std::move(printer), nullptr, std::move(run));
}

std::shared_ptr<printer::PrintDevice> make_image_page_device(QImage* page, GuiRunner run)
{
    return std::make_shared<QtPrintDevice>(nullptr, page, std::move(run));
}

void script_print_answer(bool ok, const std::string& pdf_path, QImage* page)
{
    std::lock_guard<std::mutex> lock(script_lock);
    // An answer not yet taken is replaced, not queued.
    scripted = Scripted{ok, pdf_path, page};
}

bool take_print_answer(bool* ok, std::string* pdf_path, QImage** page)
{
    std::lock_guard<std::mutex> lock(script_lock);
    if (!scripted) return false;
    *ok = scripted->ok;
    *pdf_path = scripted->pdf_path;
    *page = scripted->page;
    // Each answer serves once; with none waiting, the outputs stay untouched.
    scripted.reset();
    return true;
}

}   // namespace qt_display
