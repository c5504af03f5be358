/*
 * Renders print jobs into in-memory RGB pages and writes them as numbered PPM files.
 * apply_printer_step edits one shared settings object, and make_headless_printer copies it into
 * the new device, so later edits do not reach a device already made. For a job, start_doc opens a
 * blank page, stretch paints on it, end_page stores it and opens the next, and end_doc publishes
 * the stored pages for printed_pages and writes the files.
 */
#include "platform/print_device.h"

#include "platform/display.h"
#include "platform/headless.h"
#include "platform/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

bool gdi_write_ppm(const Framebuffer& fb, const std::string& path);

namespace {
// Outlives the device: end_doc replaces it whole, so a reference from printed_pages then shows the
// newer document.
std::vector<Framebuffer> g_pages;
std::string g_print_base = "print";
}   // namespace

// The base is a path prefix: "out/job" gives "out/job-1.ppm". Null or empty selects "print".
void gdi_set_print_base(const char* base) { g_print_base = base && *base ? base : "print"; }
const std::vector<Framebuffer>& printed_pages() { return g_pages; }
void reset_headless_printer()
{
    g_pages.clear();
    printer::headless_printer_settings() = printer::HeadlessPrinterSettings{};
}

namespace printer {

// The caller keeps x inside the row; nothing is checked here. With 1 bit the leftmost pixel is the
// top bit: x = 10 reads byte 1 shifted by 5. With 4 bits an even x is the high nibble.
unsigned dib_row_value(const uint8_t* row, int x, int bit_count)
{
    switch (bit_count) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

HeadlessPrinterSettings& headless_printer_settings()
{
    static HeadlessPrinterSettings settings;
    return settings;
}

namespace {

class HeadlessPrinter : public PrintDevice {
public:
    explicit HeadlessPrinter(const HeadlessPrinterSettings& s) : settings_(s) {}

    int16_t caps(int16_t index) override
    {
        switch (index) {
        case HORZRES: return settings_.width;
        case VERTRES: return settings_.height;
        case NUMCOLORS: return settings_.colors;
        case RASTERCAPS:
            return int16_t((settings_.banding ? RC_BANDING : 0) | RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV |
                           RC_STRETCHDIB | RC_STRETCHBLT);
        default: return 0;
        }
    }

    int16_t band_height() override
    {
        return settings_.band_height > 0 ? settings_.band_height : settings_.height;
    }

    int16_t start_doc(const std::string&) override
    {
        pages_.clear();
        new_page();
        return 1;
    }

    // Nearest neighbour: destination pixel (i, j) of the rectangle takes
    // source column src_x + i * src_width / dest_width and source row
    // (from the top of the rectangle) j * src_height / dest_height.
    void stretch(const DibStretch& s) override
    {
        // Positive sizes also keep the divisions below from dividing by zero.
        if (s.dest_width <= 0 || s.dest_height <= 0 || s.src_width <= 0 || s.src_height <= 0 || !s.bits) return;
        // Intersecting the rectangle, the clip and the page keeps writes to out[x] in bounds; x1
        // and y1 are exclusive.
        const int x0 = std::max({s.dest_x, int32_t(s.clip.left), int32_t(0)});
        const int x1 = std::min({s.dest_x + s.dest_width, int32_t(s.clip.right), int32_t(page_.width)});
        const int y0 = std::max({s.dest_y, int32_t(s.clip.top), int32_t(0)});
        const int y1 = std::min({s.dest_y + s.dest_height, int32_t(s.clip.bottom), int32_t(page_.height)});
        for (int y = y0; y < y1; ++y) {
            const int j = y - s.dest_y;
            const int from_top = int((int64_t(j) * s.src_height) / s.dest_height);
            // With src_y 10 and src_height 4, from_top 0 reads stored row 13 and from_top 3 reads
            // row 10.
            const int row = s.src_y + s.src_height - 1 - from_top;   // bottom-up
            // The source rectangle may reach outside the DIB; such pixels leave the page as it
            // was.
            if (row < 0 || row >= s.dib_height) continue;
            const uint8_t* src = s.bits + size_t(row) * s.stride;
            uint32_t* out = page_.pixels.data() + size_t(y) * page_.width;
            for (int x = x0; x < x1; ++x) {
                const int col = s.src_x + int((int64_t(x - s.dest_x) * s.src_width) / s.dest_width);
                if (col < 0 || col >= s.dib_width) continue;
                out[x] = s.colors[dib_row_value(src, col, s.bit_count)] & 0xFFFFFFu;
            }
        }
    }

    int16_t end_page() override
    {
        // Only pages stored here are output; drawing after the last end_page is not.
        pages_.push_back(page_);
        new_page();
        return 1;
    }

    int16_t end_doc() override
    {
        // Published before writing, so printed_pages has the whole document even when a file
        // fails. The first failure ends the loop, and files already written stay.
        g_pages = pages_;
        for (size_t i = 0; i < pages_.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "-%zu.ppm", i + 1);
            const std::string path = g_print_base + name;
            if (!gdi_write_ppm(pages_[i], path)) {
                failure_ = "cannot write " + path;
                return SP_OUTOFDISK;
            }
        }
        display::notify(display::ChangeKind::Log, 0, int32_t(pages_.size()), "print end " + g_print_base);
        return 1;
    }

    void abort_doc() override
    {
        // Pages published by an earlier document go too.
        pages_.clear();
        g_pages.clear();
    }

    std::string failure() const override { return failure_; }

    void band_started(int band) override
    {
        // Bands count from 1 on each page, so this fires on every page that reaches the band.
        if (settings_.cancel_at_band <= 0 || band != settings_.cancel_at_band) return;
        // Climb from the focused control to its first non-child ancestor, the window whose button
        // is wanted.
        HWND focus = GetFocus();
        HWND top = focus;
        while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
        if (!top) top = GetActiveWindow();
        HWND cancel = top ? GetDlgItem(top, 2) : 0;
        if (!cancel) return;
        RECT r;
        GetClientRect(cancel, &r);
        const int16_t x = int16_t((r.left + r.right) / 2), y = int16_t((r.top + r.bottom) / 2);
        script::post_mouse(display::InputKind::MouseDown, cancel, x, y);
        script::post_mouse(display::InputKind::MouseUp, cancel, x, y);
    }

private:
    void new_page()
    {
        page_ = Framebuffer{};
        page_.width = settings_.width;
        page_.height = settings_.height;
        // Clamping negatives to 0 keeps the size_t conversion from wrapping to a huge count.
        page_.pixels.assign(size_t(std::max<int16_t>(page_.width, 0)) * std::max<int16_t>(page_.height, 0),
                            RGB(255, 255, 255));
    }

    HeadlessPrinterSettings settings_;
    Framebuffer page_;
    std::vector<Framebuffer> pages_;
    std::string failure_;
};

// Only ever clears ok, so one flag can gather several calls; the result counts only while ok
// holds.
int16_t number(const std::string& word, bool& ok)
{
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    // "12a" fails because parsing stops at the "a"; an overflowing number is clamped by strtol and
    // fails the upper bound.
    if (word.empty() || *end != 0 || v < 0 || v > 32767) ok = false;
    return int16_t(v);
}

}   // namespace

std::shared_ptr<PrintDevice> make_headless_printer()
{
    return std::make_shared<HeadlessPrinter>(headless_printer_settings());
}

bool apply_printer_step(const std::vector<std::string>& words)
{
    // Work on a copy, so a bad word leaves the shared settings untouched.
    HeadlessPrinterSettings s = headless_printer_settings();
    bool ok = true;
    for (size_t i = 0; i < words.size() && ok; ++i) {
        const std::string& w = words[i];
        // A missing argument reads as empty, which number() rejects.
        auto arg = [&](size_t k) -> std::string { return i + k < words.size() ? words[i + k] : std::string(); };
        if (::strcasecmp(w.c_str(), "page") == 0) {
            s.width = number(arg(1), ok);
            s.height = number(arg(2), ok);
            ok = ok && s.width > 0 && s.height > 0;
            // Skips the arguments; the loop's own increment passes the keyword.
            i += 2;
        } else if (::strcasecmp(w.c_str(), "colors") == 0) {
            s.colors = number(arg(1), ok);
            i += 1;
        } else if (::strcasecmp(w.c_str(), "bands") == 0) {
            const std::string v = arg(1);
            if (::strcasecmp(v.c_str(), "off") == 0) {
                s.banding = false;
            } else if (::strcasecmp(v.c_str(), "on") == 0) {
                s.banding = true;
                s.band_height = 0;
            } else {
                s.banding = true;
                s.band_height = number(v, ok);
                ok = ok && s.band_height > 0;
            }
            i += 1;
        } else if (::strcasecmp(w.c_str(), "cancel") == 0) {
            s.cancel_at_band = number(arg(1), ok);
            i += 1;
        } else {
            ok = false;
        }
    }
    if (ok) headless_printer_settings() = s;
    return ok;
}

}   // namespace printer
