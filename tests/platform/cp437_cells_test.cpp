// The CP437 table, TextOut changes and the headless cell layer with its
// script steps.
#include "platform/cp437.h"
#include "platform/gdi.h"
#include "platform/windows.h"
#include "platform_fixture.h"

#include <map>
#include <string>

namespace {

// Gives each test one shown window whose procedure leaves everything to DefWindowProc. The lambda
// captures nothing, which is what lets it convert to the plain function pointer in WNDCLASS.
class TextCells : public PlatformTest {
protected:
    HWND make_window()
    {
        WNDCLASS wc;
        wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return DefWindowProc(w, m, wp, lp); };
        wc.lpszClassName = "CellsTest";
        RegisterClass(&wc);
        HWND w = CreateWindow("CellsTest", "cells", WS_OVERLAPPEDWINDOW, 0, 0, 700, 400, 0, 0, 1, nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        return w;
    }
};

}   // namespace

TEST(Cp437, SymbolsLinesAndRoundTrips)
{
    struct Case { uint8_t byte; char32_t unicode; } cases[] = {
        {0x01, 0x263A}, {0x1F, 0x25BC}, {0x7F, 0x2302}, {'A', 'A'},   {0x80, 0x00C7},
        {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437::to_unicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(cp437::from_unicode(c.unicode), c.byte) << int(c.byte);
    }
    // A round trip for bytes 1 to 255 also proves that no two of them share a code point, since
    // from_unicode could return just one of the pair. Byte 0 is left out.
    for (int b = 1; b < 256; ++b)
        ASSERT_EQ(cp437::from_unicode(cp437::to_unicode(static_cast<uint8_t>(b))), b);
    EXPECT_EQ(cp437::from_unicode(0x20AC), -1);   // the euro sign is not in the code page
    std::string utf8;
    // U+2554 lies above U+07FF and so takes three UTF-8 bytes: E2 95 94.
    cp437::append_utf8(utf8, cp437::to_unicode(0xC9));
    EXPECT_EQ(utf8, "\xE2\x95\x94");
}

TEST_F(TextCells, TextOutReachesTheCellLayerWithItsColours)
{
    HWND w = make_window();
    HDC dc = GetDC(w);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 128));
    SetTextColor(dc, RGB(255, 255, 0));
    const char frame[] = "\xC9\xCD\xBB";
    TextOut(dc, 8 * 2, 12 * 1, frame, 3);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    TextOut(dc, 8 * 5, 12 * 1, "x", 1);   // the background stays
    ReleaseDC(w, dc);

    const std::vector<TextRecord>* records = window_text_records(w);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].background, RGB(0, 0, 128));
    EXPECT_EQ((*records)[0].text_color, RGB(255, 255, 0));
    EXPECT_FALSE((*records)[1].opaque);

    EXPECT_EQ(headless::last_text_window(), w);
    std::string dump = headless::cell_dump(w);
    // Line 1 (after 80 characters and a new line): the frame as UTF-8.
    size_t line1 = dump.find('\n') + 1;
    // The expected length is counted in bytes: 2 blanks, 3 frame characters of 3 bytes each, and
    // the "x".
    EXPECT_EQ(dump.substr(line1, 2 + 9 + 1), "  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97x");
    size_t attrs = 0;
    for (int k = 0; k < 26; ++k) attrs = dump.find('\n', attrs) + 1;   // attribute line 1
    // Each cell has two hex digits, background first and text color second, so column 2 starts at
    // offset 4. 1E is yellow on dark blue. The "x" gives 0C: red, over the 0 that the cell had
    // before the transparent write.
    EXPECT_EQ(dump.substr(attrs + 4, 8), "1E1E1E0C");
    EXPECT_NE(dump.find("caret 0 0 shape 0 shown 0"), std::string::npos);
}

TEST_F(TextCells, TheCaretChangeCarriesItsShape)
{
    HWND w = make_window();
    // Bitmap rows are padded to 16 bits, so the 24 bytes are 12 rows of 2. The FF bytes at index
    // 20 and 22 fill rows 10 and 11, which gives the row mask 0x400 + 0x800 = 0xC00.
    const uint8_t underline[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0};
    HBITMAP shape = CreateBitmap(8, 12, 1, 1, underline);
    EXPECT_EQ(bitmap_rows_set(shape), 0xC00u);
    CreateCaret(w, shape, 8, 12);
    SetCaretPos(8 * 7, 12 * 3);
    ShowCaret(w);
    EXPECT_NE(headless::cell_dump(w).find("caret 7 3 shape 1 shown 1"), std::string::npos);
    // A new caret starts hidden at 0, 0 whatever the old one did, so it has to be shown again.
    CreateCaret(w, 0, 8, 12);   // no bitmap: a block
    ShowCaret(w);
    EXPECT_NE(headless::cell_dump(w).find("caret 0 0 shape 2 shown 1"), std::string::npos);
    EXPECT_EQ(CreateBitmap(8, 12, 1, 8, nullptr), 0);
}

TEST_F(TextCells, ScriptStepsTypeKeysAndDumpWhenTheEngineWaits)
{
    HWND w = make_window();
    SetFocus(w);
    std::vector<uint16_t> raw;
    // The sink lambda captures nothing and reaches the local vector through this static pointer.
    static std::vector<uint16_t>* sink_target = nullptr;
    sink_target = &raw;
    script::set_raw_key_sink([](uint16_t word) { sink_target->push_back(word); });
    const std::string path = scratch() + "/cells.txt";
    ASSERT_TRUE(script::run_script("keydown F3 shift\nkeyup F3\ndumpcells " + path + "\nrawkey 0x3B00\nkey Escape"));
    // The first key comes at once; the rest waits for the dump.
    MSG m;
    // Paint messages may come between the scripted keys. They are dispatched here so that the
    // window gets validated and the loop can move on to the next input.
    auto next_input = [&m] {
        while (GetMessage(&m, 0, 0, 0) && m.message == WM_PAINT) DispatchMessage(&m);
    };
    next_input();
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, VK_F3);
    // Bits 16 to 23 of lParam hold the scan code, 0x3D for F3.
    EXPECT_EQ((m.lParam >> 16) & 0xFF, 0x3D);
    next_input();
    EXPECT_EQ(m.message, WM_KEYUP);
    EXPECT_TRUE(raw.empty());
    // This text is drawn after run_script has returned. Finding it in the file proves that the
    // dump is made when the queue runs dry, not when the script is read.
    HDC dc = GetDC(w);
    TextOut(dc, 0, 0, "dumped", 6);
    ReleaseDC(w, dc);
    // The engine waits: the dump is written, then the raw key and Escape come.
    next_input();
    EXPECT_EQ(m.wParam, VK_ESCAPE);
    EXPECT_EQ(raw, std::vector<uint16_t>{0x3B00});
    EXPECT_EQ(read_file(path).substr(0, 6), "dumped");
    // raw is about to go out of scope, and a sink left installed would write through a dangling
    // pointer in a later test.
    script::set_raw_key_sink(nullptr);
}

// Every printable character TextOut writes keeps its own cell in the layer
// and draws a glyph of its own in the window's pixels (the blank none).
TEST_F(TextCells, EveryPrintableCharacterKeepsItsCellAndDrawsAGlyphOfItsOwn)
{
    HWND w = make_window();
    std::string all;
    for (int c = 32; c <= 126; ++c)
        all += char(c);
    HDC dc = GetDC(w);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    TextOut(dc, 0, FONT_CELL_HEIGHT, all.c_str(), 80);
    TextOut(dc, 0, 2 * FONT_CELL_HEIGHT, all.c_str() + 80, int16_t(all.size() - 80));
    ReleaseDC(w, dc);

    const std::string dump = headless::cell_dump(w);
    const size_t line1 = dump.find('\n') + 1, line2 = dump.find('\n', line1) + 1;
    EXPECT_EQ(dump.substr(line1, 80), all.substr(0, 80));
    EXPECT_EQ(dump.substr(line2, all.size() - 80), all.substr(80));

    const Framebuffer* fb = window_framebuffer(w);
    ASSERT_NE(fb, nullptr);
    std::map<std::string, char> seen;
    for (size_t k = 0; k < all.size(); ++k) {
        const int x0 = int(k % 80) * FONT_CELL_WIDTH, y0 = int(1 + k / 80) * FONT_CELL_HEIGHT;
        std::string bits;
        for (int y = 0; y < FONT_CELL_HEIGHT; ++y)
            for (int x = 0; x < FONT_CELL_WIDTH; ++x)
                bits += resolve_pixel(fb->pixels[size_t(y0 + y) * fb->width + size_t(x0 + x)]) == RGB(0, 0, 0) ? '.' : '#';
        SCOPED_TRACE(std::string("character '") + all[k] + "'");
        if (all[k] == ' ') {
            EXPECT_EQ(bits.find('#'), std::string::npos);
            continue;
        }
        EXPECT_NE(bits.find('#'), std::string::npos) << "nothing drawn";
        // The pixel pattern is the key, so emplace refuses a second character with the same
        // drawing, and at then names the one that had it first.
        const auto [at, added] = seen.emplace(bits, all[k]);
        EXPECT_TRUE(added) << "drawn as '" << at->second << "' is";
    }
}
