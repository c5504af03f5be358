/*
 * Checks printing from the fit calculation to the finished page, using a headless printer that
 * keeps its pages in memory and also writes them as PPM files. A test fills an image with a
 * computable colour pattern, sets up the printer, scripts the print dialog's answer and runs the
 * job, then compares page pixels and the logged printer calls. The jobs share the bitmap header,
 * whose colour table is switched for printing, so the tests also check that the table, the main
 * window and the abort dialog's handle are back in order afterwards. Success, cancellation and a
 * failed write are each followed to that end state.
 */
#include "shell/dialogs/print_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/print_device.h"
#include "shell/clipboard_copy.h"
#include "support/image_test_support.h"
#include "support/scratch_dir.h"

using image_test::ImageServicesTest;

namespace {

// Page pixels that the image does not cover keep this colour; the fixture's palette stays below
// it, so paper and image cannot be confused.
constexpr COLORREF kPaper = RGB(255, 255, 255);

std::vector<UINT> g_commands;
// The window's previous procedure, kept so that messages can be passed on and the window put back
// at the end of the test.
LONG g_old_proc = 0;
LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Notes the command and still forwards it, so the window behaves as it would without the
    // recorder.
    if (message == WM_COMMAND) g_commands.push_back(UINT(wparam));
    return CallWindowProc(g_old_proc, window, message, wparam, lparam);
}

class Print : public ImageServicesTest {
protected:
    test_support::ScratchDir dir{"print"};

    void SetUp() override
    {
        // The base fixture comes first, and the palette is written after it so that these colours
        // are the ones in force.
        ImageServicesTest::SetUp();
        base = dir.file("page");
        headless::set_print_file_base(base.c_str());
        // Components of at most 63 print as at most 252: never the paper's 255.
        for (int i = 0; i < 256; ++i) {
            // The first component holds the low six bits of the index and the third the upper six,
            // so all 256 entries differ: 5 and 69 share a first component of 5, but their third
            // ones are 1 and 17.
            color_palette[i][0] = uint8_t(i % 64);
            color_palette[i][1] = uint8_t((i * 7 + 3) % 64);
            color_palette[i][2] = uint8_t((i / 4) % 64);
        }
        g_commands.clear();
    }
    void TearDown() override
    {
        headless::set_print_file_base(nullptr);
        ImageServicesTest::TearDown();
    }

    // A fresh image whose pixel (x, y) has colour f(x, y).
    template <typename F>
    void image(int16_t width, int16_t height, int16_t colors, F f)
    {
        make_image(width, height, colors);
        for (int16_t y = 0; y < height; ++y)
            for (int16_t x = 0; x < width; ++x)
                dib_put_pixel(x, y, int16_t(f(x, y)));
    }

    // Prints through the headless printer with these settings; the page
    // (empty when none came out).
    Framebuffer print(const printer::HeadlessPrinterSettings& settings)
    {
        printer::headless_printer_settings() = settings;
        // The answer is queued before print_image runs, because the job asks through its dialog at
        // once.
        script::answer_print(true);
        print_image();
        // A default Framebuffer has width 0, which is how callers recognise that no page came out.
        return printed_pages().empty() ? Framebuffer{} : printed_pages().front();
    }

    // Pixels are stored row by row; the mask drops the top byte so that the value compares with an
    // RGB() colour.
    static COLORREF at(const Framebuffer& page, int x, int y) { return page.pixels[size_t(y) * page.width + x] & 0xFFFFFF; }
    COLORREF palette_rgb(int c) const
    {
        // Palette components are six bits wide, so the factor 4 brings 63 to 252.
        return RGB(color_palette[c][0] * 4, color_palette[c][1] * 4, color_palette[c][2] * 4);
    }
    static std::vector<std::string> notes(const char* prefix)
    {
        std::vector<std::string> out;
        // Keeps the order of the event log, which lets tests check the sequence of calls and not
        // just their number.
        for (const auto& e : headless::events_of(headless::EventKind::Note))
            if (e.text.rfind(prefix, 0) == 0) out.push_back(e.text);
        return out;
    }
    static std::string read(const std::string& path)
    {
        // Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string base;
};

printer::HeadlessPrinterSettings page_of(int16_t width, int16_t height)
{
    printer::HeadlessPrinterSettings s;
    s.width = width;
    s.height = height;
    return s;
}

}  // namespace

TEST(PrintFit, TheLargestSizeThatKeepsTheAspect)
{
    // Paper size first, then image size, then the expected print. 640x480 on 2400x3200 is limited
    // by width: 2400 * 480 / 640 = 1800. 400x800 on 3200x2400 is limited by height: 2400 * 400 /
    // 800 = 1200. Fractions are dropped.
    struct Case { int32_t w, h, x, y, pw, ph; };
    const Case cases[] = {
        {2400, 3200, 640, 480, 2400, 1800},
        {3200, 2400, 400, 800, 1200, 2400},
        {1000, 1000, 500, 500, 1000, 1000},
        {2400, 3200, 641, 479, 2400, 1793},   // 2400 * 479 / 641 = 1793.4
        {2400, 3200, 3, 1000, 9, 3200},       // 3200 * 3 / 1000 = 9.6
        {1275, 1650, 1700, 2200, 1275, 1650}, // the same shape exactly
        {2400, 1800, 640, 480, 2400, 1800},   // a float ratio can lose a row here
    };
    for (const Case& c : cases) {
        const PrintSize s = print_fit(c.w, c.h, c.x, c.y);
        EXPECT_EQ(s.width, c.pw) << c.x << "x" << c.y << " on " << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.ph) << c.x << "x" << c.y << " on " << c.w << "x" << c.h;
    }
}

TEST_F(Print, ThePageHoldsTheImageAtTheFitAndWhitePaperAround)
{
    // The image is x by y, the paper w by h, and the printed part pw by ph.
    struct Case { int16_t x, y, w, h; int pw, ph; };
    const Case cases[] = {
        {640, 480, 2400, 3200, 2400, 1800},
        {400, 800, 3200, 2400, 1200, 2400},
        {64, 64, 900, 900, 900, 900},
        {641, 479, 2400, 3200, 2400, 1793},
        {3, 1000, 2400, 3200, 9, 3200},
    };
    for (const Case& c : cases) {
        // Colour is x + y modulo 256, so each corner can be computed: the last pixel of 641x479
        // has colour 1118 % 256 = 94.
        image(c.x, c.y, 256, [](int x, int y) { return (x + y) % 256; });
        const Framebuffer page = print(page_of(c.w, c.h));
        ASSERT_EQ(page.width, c.w);
        ASSERT_EQ(page.height, c.h);
        // The printed rectangle is (0, 0)-(pw, ph): its corners carry the
        // image's corner colours, everything else is paper.
        EXPECT_EQ(at(page, 0, 0), palette_rgb(0)) << c.x;
        // pw - 1 is the last printed column; a stretch one pixel short would leave paper here.
        EXPECT_EQ(at(page, c.pw - 1, 0), palette_rgb((c.x - 1) % 256)) << c.x;
        EXPECT_EQ(at(page, 0, c.ph - 1), palette_rgb((c.y - 1) % 256)) << c.x;
        EXPECT_EQ(at(page, c.pw - 1, c.ph - 1), palette_rgb((c.x + c.y - 2) % 256)) << c.x;
        long stray = 0;
        // Goes over the whole page, so one coloured pixel to the right of or below the image is
        // enough to fail.
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if ((x >= c.pw || y >= c.ph) && at(page, x, y) != kPaper) ++stray;
        EXPECT_EQ(stray, 0) << c.x << "x" << c.y;
        // The page file is written too.
        const std::string file = read(base + "-1.ppm");
        // rfind from position 0 is a starts-with test, here for the PPM header with the page's
        // size.
        EXPECT_EQ(file.rfind("P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n255\n", 0), 0u);
    }
}

TEST_F(Print, ColoursArePaletteTimesFourAndTheIndexTableComesBack)
{
    struct Case { int16_t colors, side; };
    for (const Case& c : {Case{256, 16}, Case{16, 4}}) {
        // Every pixel gets its own colour: 256 on a 16x16 image, 16 on a 4x4 one.
        image(c.side, c.side, c.colors, [&](int x, int y) { return y * c.side + x; });
        const std::vector<uint8_t> screen = headless::ppm_bytes(main_window);
        // 40 bytes of header and 256 two-byte palette indexes, saved to compare after the job.
        const std::vector<uint8_t> header(bitmap_header, bitmap_header + 40 + 512);
        const Framebuffer page = print(page_of(1600, 1600));
        ASSERT_EQ(page.width, 1600);
        // One image pixel covers 100 or 400 page pixels a side. Sampling the middle avoids the
        // edges: colour 131 is at column 3, row 8, so it is read at (350, 850).
        const int cell = 1600 / c.side;
        for (int colour : {0, 1, 5, c.colors - 1, c.colors / 2 + 3}) {
            const int x = colour % c.side, y = colour / c.side;
            EXPECT_EQ(at(page, x * cell + cell / 2, y * cell + cell / 2), palette_rgb(colour)) << c.colors << " " << colour;
        }
        // The header and the 256 16-bit indexes as they were.
        EXPECT_EQ(std::vector<uint8_t>(bitmap_header, bitmap_header + 40 + 512), header) << c.colors;
        // Drawing again uses the table left by the job, so an unchanged window shows that the
        // table works as well as matches.
        repaint_image();
        UpdateWindow(main_window);
        EXPECT_EQ(headless::ppm_bytes(main_window), screen) << c.colors;
    }
}

TEST_F(Print, ATwoColourPrinterPrintsEvenColoursBlackAndOddOnesWhite)
{
    image(16, 16, 256, [](int x, int y) { return y * 16 + x; });
    // Printing thus starts from a table that is not the index table, and must still end with the
    // indexes 0 to 255 checked below.
    copy_to_clipboard();   // leaves an RGB table behind
    printer::HeadlessPrinterSettings s = page_of(1600, 1600);
    s.colors = 2;
    const Framebuffer page = print(s);
    ASSERT_EQ(page.width, 1600);
    for (int colour : {0, 1, 2, 127, 128, 130, 131, 254, 255}) {
        const int x = colour % 16, y = colour / 16;
        EXPECT_EQ(at(page, x * 100 + 50, y * 100 + 50), colour % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0)) << colour;
    }
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uint16_t(bitmap_header_field16(40 + 2 * i)), i);
}

TEST_F(Print, FourBandsGiveThePageOfNone)
{
    // Unequal steps in x and y make a shifted or repeated band show up as different pixels.
    image(64, 48, 256, [](int x, int y) { return (x * 3 + y * 5) % 256; });
    printer::HeadlessPrinterSettings whole;
    whole.banding = false;
    const Framebuffer unbanded = print(whole);
    ASSERT_EQ(unbanded.width, 1275);
    // Drops the first job's log so that the counts below belong to the banded job alone.
    headless::clear_events();
    printer::HeadlessPrinterSettings banded;
    // The bands start at rows 0, 413, 826 and 1239, and the last one has 411 rows.
    banded.band_height = 413;   // 4 bands of the 1650 rows
    const Framebuffer four = print(banded);
    EXPECT_TRUE(four.pixels == unbanded.pixels);
    EXPECT_EQ(notes("print band ").size(), 5u);   // four and the empty one
    EXPECT_EQ(notes("print StretchDIBits").size(), 4u);
    // Each band gets the whole image at its full printed size, 1275 * 48 / 64 = 956 rows, and the
    // band's rectangle limits what lands on it. The call is made even for this last band, which
    // starts below the image.
    EXPECT_EQ(notes("print StretchDIBits").back(), "print StretchDIBits 0 0 1275 956 from 0 0 64 48 band 0 1239 1275 1650");
    EXPECT_EQ(printed_pages().size(), 1u);   // the NEWFRAME after the last band adds none
}

TEST_F(Print, CancelInTheAbortBoxStopsAtTheNextBand)
{
    image(64, 48, 256, [](int x, int y) { return (x + y) % 256; });
    printer::HeadlessPrinterSettings s;
    s.band_height = 413;
    s.cancel_at_band = 2;
    const Framebuffer page = print(s);
    EXPECT_EQ(page.width, 0);   // no page came out
    EXPECT_FALSE(std::filesystem::exists(base + "-1.ppm"));
    // The cancel is noticed between bands: two bands were drawn and the other two were not.
    EXPECT_EQ(notes("print StretchDIBits").size(), 2u);
    const std::vector<std::string> escapes = notes("print escape");
    ASSERT_GE(escapes.size(), 2u);
    // A cancelled job still closes its page and its document, in this order.
    EXPECT_EQ(escapes[escapes.size() - 2].rfind("print escape NEWFRAME", 0), 0u);
    EXPECT_EQ(escapes.back().rfind("print escape ENDDOC", 0), 0u);
    EXPECT_EQ(print_cancelled, 1);
    // Cancelling is the user's own choice, so no failure message may appear.
    EXPECT_TRUE(headless::events_of(headless::EventKind::Box).empty());
    EXPECT_TRUE(IsWindowEnabled(main_window));
    EXPECT_EQ(print_abort_dialog, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uint16_t(bitmap_header_field16(40 + 2 * i)), i);
}

TEST_F(Print, TheJobsFlow)
{
    image(32, 24, 256, [](int x, int) { return x; });
    // Cancel in the print dialog: no escapes, the table as it was.
    copy_to_clipboard();
    // Copies the header with the RGB table left by the clipboard, to show that a refused dialog
    // changes none of it.
    const std::vector<uint8_t> rgb_table(bitmap_header, bitmap_header + bitmap_header_size);
    script::answer_print(false);
    print_image();
    EXPECT_TRUE(notes("print ").empty());
    EXPECT_EQ(std::vector<uint8_t>(bitmap_header, bitmap_header + bitmap_header_size), rgb_table);
    const auto dialogs = headless::events_of(headless::EventKind::PrintDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].flags, 332u);

    // A menu choice that comes while the job runs is not delivered.
    g_old_proc = SetWindowLong(main_window, GWL_WNDPROC, window_proc_value(recording_proc));
    script::post_menu(105, main_window, 1);
    headless::clear_events();
    ASSERT_EQ(print(printer::HeadlessPrinterSettings{}).width, 1275);
    // Nothing is held back any more, so the choice did come up during the job and is not merely
    // still waiting.
    EXPECT_EQ(script::held_inputs(), 0u);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    EXPECT_TRUE(g_commands.empty());
    const std::vector<std::string> escapes = notes("print escape");
    // Without banding there are still two NEXTBAND calls: one returns the page, and the other,
    // empty, ends the loop.
    const std::vector<std::string> expected = {"print escape SETABORTPROC 1", "print escape STARTDOC 1",
                                               "print escape NEXTBAND 1",     "print escape NEXTBAND 1",
                                               "print escape NEWFRAME 1",     "print escape ENDDOC 1"};
    EXPECT_EQ(escapes, expected);
    EXPECT_EQ(notes("print start ").at(0), "print start Pelgrave Printout");
    // Once the job is over the window takes commands again.
    script::post_menu(105, main_window);
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    // Exactly one entry: the later choice arrives, and the one made during the job does not turn
    // up late.
    EXPECT_EQ(g_commands, std::vector<UINT>{105});
    // Put back before the test ends, as the recorder should not outlive it on the window.
    SetWindowLong(main_window, GWL_WNDPROC, g_old_proc);
}

TEST_F(Print, AFailedPageWriteSaysSoAndTheProgramGoesOn)
{
    image(32, 24, 256, [](int x, int y) { return x ^ y; });
    // Matches the fixture's "page" base with the "-1.ppm" of the first page, so the job itself
    // runs and only its file fails.
    script::fail_file("write", "page-1.ppm");
    print(printer::HeadlessPrinterSettings{});
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Print job failed: cannot write " + base + "-1.ppm");
    // The mask keeps the icon bits of the message box flags, so the choice of buttons does not
    // matter here.
    EXPECT_EQ(boxes[0].flags & 0xF0u, unsigned(MB_ICONEXCLAMATION));
    EXPECT_TRUE(IsWindowEnabled(main_window));
    EXPECT_EQ(print_abort_dialog, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(uint16_t(bitmap_header_field16(40 + 2 * i)), i);
    // The next print works.
    headless::clear_events();
    // The scripted failure is used up by the first job, and nothing it left behind may stop the
    // second.
    EXPECT_EQ(print(printer::HeadlessPrinterSettings{}).width, 1275);
    EXPECT_TRUE(headless::events_of(headless::EventKind::Box).empty());
    EXPECT_TRUE(std::filesystem::exists(base + "-1.ppm"));
}

TEST_F(Print, TheAbortBoxIsCentredOverTheMainWindowAndKeptOnTheScreen)
{
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "CentreProbe";
    RegisterClass(&wc);
    // A popup without a frame, so its window rectangle is exactly 100 by 60 and its position is in
    // screen coordinates.
    HWND probe = CreateWindow("CentreProbe", "", WS_POPUP, 0, 0, 100, 60, main_window, 0, 1, nullptr);
    ASSERT_NE(probe, HWND(0));
    RECT client;
    GetClientRect(main_window, &client);
    // The middle of the client area, turned into screen coordinates to match what GetWindowRect
    // returns.
    POINT centre{int16_t(client.right / 2), int16_t(client.bottom / 2)};
    ClientToScreen(main_window, &centre);
    const int screen_width = GetSystemMetrics(SM_CXSCREEN), screen_height = GetSystemMetrics(SM_CYSCREEN);
    struct Case { int16_t dx, dy; };
    // No offset, a small one that must be followed, and far ones that would leave the screen at
    // different corners.
    for (const Case& c : {Case{0, 0}, Case{7, -5}, Case{5000, 5000}, Case{-5000, -5000}, Case{5000, -5000}}) {
        center_window_on_main(probe, c.dx, c.dy);
        RECT r;
        GetWindowRect(probe, &r);
        EXPECT_EQ(r.right - r.left, 100);
        EXPECT_EQ(r.bottom - r.top, 60);
        // Keeping the centre half a width from each edge keeps the whole box visible: an offset of
        // -5000 gives a centre of 50 and so a left edge of 0.
        const int want_x = std::clamp(centre.x + c.dx, 50, screen_width - 50);
        const int want_y = std::clamp(centre.y + c.dy, 30, screen_height - 30);
        EXPECT_EQ((r.left + r.right) / 2, want_x) << c.dx;
        EXPECT_EQ((r.top + r.bottom) / 2, want_y) << c.dy;
    }
    DestroyWindow(probe);
}
