// The Qt printer back end: print_image through a scripted print dialog to
// a PDF file (rendered back with pdftoppm), and onto a page image that must
// match the headless printer's page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrinter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/qt/qt_display.h"
#include "platform/qt/qt_print_device.h"
#include "qt/qt_application.h"
#include "shell/dialogs/print_image.h"
#include "support/image_test_support.h"
#include "support/scratch_dir.h"

namespace {

using image_test::ImageServicesTest;

// A binary PPM read back (empty image when it cannot be read).
QImage read_ppm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || max != 255) return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    std::string row(size_t(width) * 3, '\0');
    for (int y = 0; y < height && in.read(row.data(), std::streamsize(row.size())); ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(uint8_t(row[3 * x]), uint8_t(row[3 * x + 1]), uint8_t(row[3 * x + 2])));
    return image;
}

// The smallest rectangle that holds every pixel darker than near-white.
QRect inked(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < 250 || qGreen(p) < 250 || qBlue(p) < 250) box |= QRect(x, y, 1, 1);
        }
    return box;
}

class QtPrint : public ImageServicesTest {
protected:
    test_support::ScratchDir dir{"qtprint"};

    void SetUp() override
    {
        qt_test::application();
        ImageServicesTest::SetUp();
        headless::set_print_file_base(dir.file("headless").c_str());
        // Components up to 63 print up to 252, never as the white paper.
        for (int i = 0; i < 256; ++i) {
            color_palette[i][0] = uint8_t((i * 5) % 64);
            color_palette[i][1] = uint8_t((i * 11 + 7) % 64);
            color_palette[i][2] = uint8_t((i * 3 + 20) % 64);
        }
        make_image(64, 48, 256);
        for (int16_t y = 0; y < 48; ++y)
            for (int16_t x = 0; x < 64; ++x)
                dib_put_pixel(x, y, int16_t((x / 4 + (y / 4) * 16) % 256));
    }
    void TearDown() override
    {
        qt_display::detach();
        headless::set_print_file_base(nullptr);
        ImageServicesTest::TearDown();
    }
    QRgb palette_rgb(int c) const { return qRgb(color_palette[c][0] * 4, color_palette[c][1] * 4, color_palette[c][2] * 4); }
};

}  // namespace

TEST_F(QtPrint, APdfHoldsThePageWithTheImageAtTheFit)
{
    const std::string pdf = dir.file("out.pdf");
    qt_display::attach_same_thread();
    qt_display::script_print_answer(true, pdf);
    print_image();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(headless::events_of(headless::EventKind::Box).empty());

    // One page, rendered at 100 dpi.
    const std::string info = dir.file("info.txt");
    ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info + "'").c_str()), 0);
    std::ifstream in(info);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t pages = text.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << text;
    EXPECT_EQ(std::atoi(text.c_str() + pages + 6), 1) << text;
    const int dpi = 100;
    ASSERT_EQ(std::system(("pdftoppm -r " + std::to_string(dpi) + " -singlefile '" + pdf + "' '" + dir.file("page") + "'").c_str()), 0);
    const QImage page = read_ppm(dir.file("page.ppm"));
    ASSERT_FALSE(page.isNull());

    // Where the image must be: the fit of the paint rectangle, at its top left.
    QPrinter reference(QPrinter::HighResolution);
    reference.setOutputFormat(QPrinter::PdfFormat);
    const int resolution = reference.resolution();
    const QRect paint = reference.pageLayout().paintRectPixels(resolution);
    const PrintSize fit = print_fit(paint.width(), paint.height(), 64, 48);
    const double scale = double(dpi) / resolution;
    const QRect box = inked(page);
    ASSERT_FALSE(box.isEmpty());
    // Each edge within a pixel (a partly covered pixel at an edge is inked).
    EXPECT_NEAR(box.left(), paint.left() * scale, 1.0);
    EXPECT_NEAR(box.top(), paint.top() * scale, 1.0);
    EXPECT_NEAR(box.right() + 1, (paint.left() + fit.width) * scale, 1.0);
    EXPECT_NEAR(box.bottom() + 1, (paint.top() + fit.height) * scale, 1.0);
    // The full width of the paint rectangle (a landscape image on a portrait page).
    EXPECT_EQ(fit.width, paint.width());
    // The colours in the middle of four cells.
    const double cell = fit.width * scale / 16.0;
    for (int c : {0, 17, 40, 191}) {
        const int x = int(box.left() + (c % 16 + 0.5) * cell), y = int(box.top() + (c / 16 + 0.5) * cell);
        const QRgb got = page.pixel(x, y), want = palette_rgb(c);
        EXPECT_NEAR(qRed(got), qRed(want), 3) << c;
        EXPECT_NEAR(qGreen(got), qGreen(want), 3) << c;
        EXPECT_NEAR(qBlue(got), qBlue(want), 3) << c;
    }
}

TEST_F(QtPrint, APdfThatCannotBeWrittenSaysSo)
{
    const std::string pdf = dir.file("missing/out.pdf");
    qt_display::attach_same_thread();
    qt_display::script_print_answer(true, pdf);
    // The failure shows in a Qt message box: read it and close it.
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qt_test::shown_box<QMessageBox>()) {
            shown = box->text();
            box->accept();
        }
    });
    closer.start(20);
    print_image();
    closer.stop();
    EXPECT_EQ(shown.toStdString(), "Print job failed: cannot write " + pdf);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(IsWindowEnabled(main_window));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uint16_t(bitmap_header_field16(40 + 2 * i)), i);
}

TEST_F(QtPrint, PaintingOnAPageImageMatchesTheHeadlessPage)
{
    script::answer_print(true);
    print_image();
    ASSERT_EQ(printed_pages().size(), 1u);
    const Framebuffer headless_page = printed_pages()[0];

    QImage page(headless_page.width, headless_page.height, QImage::Format_RGB32);
    page.fill(Qt::white);
    qt_display::attach_same_thread();
    qt_display::script_print_answer(true, "", &page);
    print_image();

    auto headless_at = [&](int x, int y) {
        const uint32_t p = headless_page.pixels[size_t(y) * headless_page.width + x];
        return qRgb(int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF));
    };
    // Each pixel matches the headless page there, or within one pixel of it
    // (where the two scalings round a colour edge differently).
    long far_off = 0, differ = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb got = page.pixel(x, y) | 0xFF000000u;
            if (got == headless_at(x, y)) continue;
            ++differ;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < page.width() && ny < page.height() && headless_at(nx, ny) == got;
                }
            if (!near) ++far_off;
        }
    EXPECT_EQ(far_off, 0) << differ << " pixels differ";
    EXPECT_EQ(page.pixel(10, 10) | 0xFF000000u, palette_rgb(0));
    EXPECT_EQ(page.pixel(10, 1000) | 0xFF000000u, qRgb(255, 255, 255));   // paper below the 956 rows
}
