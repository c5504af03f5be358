// The printer job: bands from the printer script step, the abort procedure
// at every band, the page that the empty band ends, clipping to the band;
// and the input a disabled window does not get.
#include "platform_fixture.h"

#include "platform/print_device.h"

#include <filesystem>
#include <vector>

namespace {

// Drives a print job through the escapes and checks the pixels that reach the page. A job runs in
// order: a script step sets the page, PrintDlg gives the device context, STARTDOC opens the job,
// NEXTBAND is asked until it gives an empty band, and ENDDOC closes it. The small bitmap built
// here has a different grey in each quarter, so a misplaced or flipped band shows up as a wrong
// colour. The last test leaves printing aside and checks which input a disabled window receives.
class Printer : public PlatformTest {
protected:
    HDC open_printer(const char* settings)
    {
        if (settings) {
            EXPECT_TRUE(script::run_script(settings));
        }
        // The answer has to be set before PrintDlg runs, since no user is there to press a button.
        script::answer_print(true);
        PRINTDLG pd;
        pd.Flags = PD_RETURNDC;
        EXPECT_TRUE(PrintDlg(&pd));
        EXPECT_EQ(pd.hDevMode, 0);
        EXPECT_EQ(pd.hDevNames, 0);
        return pd.hDC;
    }
    // A 2 x 2 8-bit DIB: values 0 1 over 2 3 (top row first), colours i * 60.
    void make_dib()
    {
        info.bmiHeader.biWidth = 2;
        // A positive height means a bottom-up DIB, so the bytes begin with the lower row, 2 3.
        // Each row of two pixels is padded to four bytes.
        info.bmiHeader.biHeight = 2;
        info.bmiHeader.biBitCount = 8;
        bits = {2, 3, 0, 0, 0, 1, 0, 0};   // bottom row first, rows of 4 bytes
        for (int i = 0; i < 4; ++i)
            info.bmiColors[i] = RGBQUAD{BYTE(i * 60), BYTE(i * 60), BYTE(i * 60), 0};
    }
    // The mask drops the top byte, so that a pixel can be compared with an RGB() value, whose top
    // byte is 0.
    static COLORREF at(const Framebuffer& page, int x, int y) { return page.pixels[size_t(y) * page.width + x] & 0xFFFFFF; }

    BITMAPINFO info;
    std::vector<uint8_t> bits;
};

// Globals, because the abort procedure is a plain function pointer and has no argument for a
// test's own data.
int g_abort_calls = 0;
int g_abort_at = 0;   // the call that answers 0
BOOL counting_abort(HDC, int16_t)
{
    // Counted before the comparison, so calls are numbered from 1. With g_abort_at at 3, calls 1
    // and 2 answer nonzero and call 3 answers 0; a g_abort_at of 0 matches no call.
    ++g_abort_calls;
    return g_abort_calls != g_abort_at;
}

}  // namespace

TEST_F(Printer, TheScriptStepSetsThePageColoursAndBands)
{
    headless::set_print_file_base((scratch() + "/p").c_str());
    HDC dc = open_printer("printer page 200 100 colors 2 bands 30");
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 200);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 100);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING);
    make_dib();
    ASSERT_EQ(Escape(dc, STARTDOC, 4, "test", nullptr), 1);
    std::vector<RECT> bands;
    RECT band;
    // The band must be checked as well as the result: the call after the last band still succeeds
    // but hands back an empty rectangle, which marks the end of the page.
    while (Escape(dc, NEXTBAND, 0, nullptr, &band) > 0 && band.bottom > band.top) {
        bands.push_back(band);
        // The whole page each time; the band clips it.
        StretchDIBits(dc, 0, 0, 200, 100, 0, 0, 2, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    // A page of 100 rows in bands of 30 gives 0-30, 30-60, 60-90 and a short last band, 90-100.
    const std::vector<int16_t> tops = {0, 30, 60, 90};
    ASSERT_EQ(bands.size(), tops.size());
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].top, tops[i]);
        EXPECT_EQ(bands[i].bottom, std::min(tops[i] + 30, 100));
        EXPECT_EQ(bands[i].right, 200);
    }
    EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);   // the page is out already
    ASSERT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
    ASSERT_EQ(printed_pages().size(), 1u);
    const Framebuffer& page = printed_pages()[0];
    // Stretched to 200 x 100, each DIB pixel covers 100 x 50. The point (150, 20) lies in the top
    // right quarter, so it has value 1 and grey 1 * 60 = 60.
    EXPECT_EQ(at(page, 10, 10), RGB(0, 0, 0));          // value 0, top left
    EXPECT_EQ(at(page, 150, 20), RGB(60, 60, 60));      // value 1
    EXPECT_EQ(at(page, 10, 80), RGB(120, 120, 120));    // value 2, bottom left
    EXPECT_EQ(at(page, 199, 99), RGB(180, 180, 180));   // value 3
    DeleteDC(dc);

    // The setting outlasts the script call: open_printer(nullptr) runs no step of its own, and the
    // new device context still reports no banding.
    EXPECT_TRUE(script::run_script("printer bands off"));
    dc = open_printer(nullptr);
    EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING);
    DeleteDC(dc);
    // A page width of 0 and an unknown word are both refused with a false result.
    EXPECT_FALSE(printer::apply_printer_step({"page", "0", "10"}));
    EXPECT_FALSE(printer::apply_printer_step({"sideways"}));
}

TEST_F(Printer, TheAbortProcedureRunsAtEveryBandAndAZeroEndsTheJob)
{
    const std::string base = scratch() + "/job";
    headless::set_print_file_base(base.c_str());
    HDC dc = open_printer("printer page 100 100 bands 25");
    make_dib();
    g_abort_calls = 0;
    // Bands of 25 would divide this page into four; the zero answer at the third request stops the
    // job halfway.
    g_abort_at = 3;
    ASSERT_EQ(Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&counting_abort), nullptr), 1);
    ASSERT_EQ(Escape(dc, STARTDOC, 4, "test", nullptr), 1);
    RECT band;
    EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), 1);
    EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), 1);
    EXPECT_EQ(g_abort_calls, 2);
    EXPECT_EQ(Escape(dc, NEXTBAND, 0, nullptr, &band), SP_APPABORT);
    EXPECT_TRUE(band.bottom <= band.top);
    // Aborted: later escapes fail, nothing is drawn, no page comes out.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 100, 100, 0, 0, 2, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_LT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);
    EXPECT_LT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    EXPECT_LT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(printed_pages().empty());
    EXPECT_FALSE(std::filesystem::exists(base + "-1.ppm"));
    DeleteDC(dc);
}

TEST_F(Printer, ADisabledWindowGetsNoKeysMouseOrMenuChoices)
{
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Disabled";
    RegisterClass(&wc);
    HWND w = CreateWindow("Disabled", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150, 0, 0, 1, nullptr);
    SetActiveWindow(w);
    SetFocus(w);
    // Takes everything off the queue but records only key, left button down and command messages.
    // The others are dispatched unrecorded, so painting and activation cannot disturb the
    // comparison.
    auto taken = [&] {
        std::vector<UINT> messages;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_KEYDOWN || m.message == WM_LBUTTONDOWN || m.message == WM_COMMAND)
                messages.push_back(m.message);
            DispatchMessage(&m);
        }
        return messages;
    };
    auto post_all = [&] {
        script::post_key(VK_F5);
        script::post_mouse(display::InputKind::MouseDown, w, 10, 10);
        script::post_mouse(display::InputKind::MouseUp, w, 10, 10);
        script::post_menu(104, w);
    };
    EnableWindow(w, FALSE);
    post_all();
    EXPECT_TRUE(taken().empty());
    EnableWindow(w, TRUE);
    // Focus is set again after enabling, so that the key has a target even if disabling the window
    // took the focus away.
    SetFocus(w);
    post_all();
    // Four inputs are posted but three are expected, because taken() does not record the button
    // release. The order must be that of posting.
    EXPECT_EQ(taken(), (std::vector<UINT>{WM_KEYDOWN, WM_LBUTTONDOWN, WM_COMMAND}));
}
