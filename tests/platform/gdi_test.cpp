// Drawing on the emulated display: DIB blits of every depth, the palette
// path to the picture, raster operations and the device capabilities.
#include "platform_fixture.h"

#include <cstring>
#include <vector>

namespace {
LRESULT plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// Fixture for the drawing tests below. They draw through a device context and then read the result
// back from the window's framebuffer.
class Gdi : public PlatformTest {
protected:
    // The window sits at 0,0 and has no border, so drawing coordinates are also framebuffer
    // coordinates. Callers can pass the same x and y to at().
    HWND make_window(int16_t w, int16_t h)
    {
        WNDCLASS wc;
        wc.lpfnWndProc = plain_proc;
        wc.lpszClassName = "Canvas";
        RegisterClass(&wc);
        // A pop-up without frame: the client is the whole window.
        return CreateWindow("Canvas", "", WS_POPUP | WS_VISIBLE, 0, 0, w, h, 0, 0, 1, nullptr);
    }
    // Reads one pixel as a colour. The stored value goes through resolve_pixel at the time of the
    // call, so a palette change after drawing can show up here. There is no range check: x and y
    // must lie inside the window.
    static COLORREF at(HWND w, int x, int y)
    {
        const Framebuffer* fb = window_framebuffer(w);
        return resolve_pixel(fb->pixels[static_cast<size_t>(y) * fb->width + x]);
    }
};

// A bottom-up DIB with the pixel values v(x, y) (y counted from the top).
struct Dib {
    BITMAPINFO info;
    std::vector<uint8_t> bits;
};

// Builds the test image. value must return something that fits the depth: a 4-bit value above 15
// would spill into the neighbouring pixel, an 8-bit one is cut to a byte, and for 1 bit any
// nonzero value sets the pixel. Any depth other than 8 or 4 is packed as 1-bit.
Dib make_dib(int width, int height, int bit_count, int (*value)(int, int))
{
    Dib d;
    d.info.bmiHeader.biWidth = width;
    d.info.bmiHeader.biHeight = height;
    d.info.bmiHeader.biBitCount = static_cast<WORD>(bit_count);
    // DIB rows are padded to a multiple of 4 bytes. For 13 pixels of 4 bits, (52 + 31) / 32 = 2
    // units, so 8 bytes, of which 6.5 hold pixels.
    size_t stride = ((static_cast<size_t>(width) * bit_count + 31) / 32) * 4;
    d.bits.assign(stride * height, 0xA5);   // padding bytes hold junk on purpose
    for (int y = 0; y < height; ++y) {
        // Bottom-up order: with height 3, the top row y = 0 is stored last, at row index 2.
        uint8_t* row = &d.bits[static_cast<size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            unsigned v = static_cast<unsigned>(value(x, y));
            if (bit_count == 8) row[x] = static_cast<uint8_t>(v);
            else if (bit_count == 4) {
                // The even x takes the high nibble and the odd x the low one. Each write keeps the
                // other half, so an odd width leaves junk in the last low nibble.
                uint8_t& b = row[x / 2];
                b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
            } else {
                uint8_t& b = row[x / 8];
                // The leftmost pixel is the highest bit: x = 9 lands in byte 1 under mask 0x40.
                // Zeros must be cleared explicitly because the buffer starts out as junk.
                uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
                b = v ? (b | bit) : (b & ~bit);
            }
        }
    }
    // Green is 255 - i, so no two entries share a colour, and none is black, which keeps blitted
    // pixels distinct from an untouched background. Red and blue wrap: entry 40 is (27, 215, 8).
    int n = 1 << bit_count;
    for (int i = 0; i < n; ++i) {
        d.info.bmiColors[i].rgbRed = static_cast<BYTE>(i * 7 + 3);
        d.info.bmiColors[i].rgbGreen = static_cast<BYTE>(255 - i);
        d.info.bmiColors[i].rgbBlue = static_cast<BYTE>((i * 13) & 0xFF);
    }
    return d;
}

// The colour expected for pixel value v when the blit uses DIB_RGB_COLORS. v must be below 2 to
// the power of the bit count, since make_dib fills no entries beyond that.
COLORREF table_color(const Dib& d, unsigned v)
{
    const RGBQUAD& q = d.info.bmiColors[v];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
}   // namespace

TEST_F(Gdi, OddWidthBlitsOfEightFourAndOneBitDibs)
{
    set_display_colors(0);   // true colour: the framebuffer keeps the exact table colours
    // Neither 7 nor 13 fills a whole number of 4-byte units at any of these depths, so each case
    // has row padding that a wrong stride would draw. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    struct Case {
        int bits;
        int width;
        int (*value)(int, int);
    } cases[] = {
        {8, 7, [](int x, int y) { return (x * 31 + y * 17) & 0xFF; }},
        {8, 13, [](int x, int y) { return (x + 40 * y) & 0xFF; }},
        {4, 7, [](int x, int y) { return (x * 3 + y * 5) & 0x0F; }},
        {4, 13, [](int x, int y) { return (x + y) & 0x0F; }},
        {1, 7, [](int x, int y) { return (x + y) & 1; }},
        {1, 13, [](int x, int y) { return (x * y + x) & 1; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh window manager, because make_window registers the same
        // class name again. The colour mode is then selected again rather than assumed to survive
        // the reset.
        reset_window_manager();
        set_display_colors(0);
        HWND w = make_window(20, 8);
        const int height = 3;
        Dib d = make_dib(c.width, height, c.bits, c.value);
        HDC dc = GetDC(w);
        // The image goes to 2,1 rather than the origin so that a shifted blit is noticed. The
        // return value is the number of scan lines set.
        EXPECT_EQ(SetDIBitsToDevice(dc, 2, 1, static_cast<int16_t>(c.width), height, 0, 0, 0, height, d.bits.data(), &d.info,
                                    DIB_RGB_COLORS),
                  height);
        ReleaseDC(w, dc);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 20; ++x) {
                // The whole window is compared, not just the image, so a blit that writes one
                // column or row too many fails too.
                bool inside = x >= 2 && x < 2 + c.width && y >= 1 && y < 1 + height;
                COLORREF want = inside ? table_color(d, static_cast<unsigned>(c.value(x - 2, y - 1))) : RGB(0, 0, 0);
                ASSERT_EQ(at(w, x, y), want) << c.bits << "-bit width " << c.width << " at " << x << "," << y;
            }
    }
}

TEST_F(Gdi, BandsOfScanLinesAndStretchedBlits)
{
    set_display_colors(0);
    HWND w = make_window(16, 8);
    // The tens digit of the value is the image row and the units digit the column, so 23 is row 2,
    // column 3.
    Dib d = make_dib(4, 4, 8, [](int x, int y) { return 10 * y + x; });
    HDC dc = GetDC(w);
    // Only scan line 1 (the second from the bottom = image row 2) is in the buffer.
    size_t stride = 4;
    SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 1, 1, d.bits.data() + stride, &d.info, DIB_RGB_COLORS);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(at(w, x, 2), table_color(d, static_cast<unsigned>(20 + x)));
        EXPECT_EQ(at(w, x, 1), RGB(0, 0, 0));
        EXPECT_EQ(at(w, x, 3), RGB(0, 0, 0));
    }
    // Twice the size: each source pixel covers 2 x 2.
    StretchDIBits(dc, 8, 0, 8, 8, 0, 0, 4, 4, d.bits.data(), &d.info, DIB_RGB_COLORS, SRCCOPY);
    // Window pixel 13,5 is pixel 5,5 of the stretched image, which halves to 2,2 and so takes the
    // colour of value 22.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(at(w, 8 + x, y), table_color(d, static_cast<unsigned>(10 * (y / 2) + x / 2)));
    // BLACKNESS clears a rectangle.
    BitBlt(dc, 8, 0, 8, 8, 0, 0, 0, BLACKNESS);
    // This pixel showed value 22 just before, so black here proves that the fill reached it.
    EXPECT_EQ(at(w, 12, 4), RGB(0, 0, 0));
    ReleaseDC(w, dc);
}

TEST_F(Gdi, AnimatePaletteChangesTheDumpWithoutARepaint)
{
    HWND w = make_window(8, 4);
    LOGPALETTE lp;
    lp.palNumEntries = 256;
    // Entry i is the red shade i, so a colour read back names its entry. PC_RESERVED is what
    // permits AnimatePalette to change it.
    for (int i = 0; i < 256; ++i) lp.palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 0, 0, PC_RESERVED};
    HPALETTE pal = CreatePalette(&lp);
    HDC dc = GetDC(w);
    SelectPalette(dc, pal, TRUE);
    UINT changed = RealizePalette(dc);
    // The 256 entries outnumber the free slots and some may match colours already there, hence a
    // lower bound instead of an exact count.
    EXPECT_GT(changed, 200u);   // the free slots took the new colours
    EXPECT_EQ(RealizePalette(dc), 0u);   // nothing new the second time
    Dib d = make_dib(8, 4, 8, [](int x, int) { return 50 + (x & 1); });
    // With DIB_PAL_COLORS the colour table holds 16-bit indexes into the selected palette instead
    // of colours. The identity mapping makes pixel value v mean palette entry v.
    for (int i = 0; i < 256; ++i) dib_palette_indexes(&d.info)[i] = static_cast<uint16_t>(i);
    SetDIBitsToDevice(dc, 0, 0, 8, 4, 0, 0, 0, 4, d.bits.data(), &d.info, DIB_PAL_COLORS);
    ReleaseDC(w, dc);
    std::string dir = scratch();
    ASSERT_TRUE(headless::dump_ppm(w, (dir + "/before.ppm").c_str()));
    std::vector<uint8_t> before = headless::ppm_bytes(w);
    EXPECT_EQ(at(w, 0, 0), RGB(50, 0, 0));
    PALETTEENTRY green{0, 255, 0, PC_RESERVED};
    // Only entry 50 changes, which is used by the even columns; the odd columns use 51 and must
    // keep their red. The device context is already released, so the pixels follow the palette
    // without it.
    AnimatePalette(pal, 50, 1, &green);
    std::vector<uint8_t> after = headless::ppm_bytes(w);
    EXPECT_NE(before, after);
    EXPECT_EQ(at(w, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(at(w, 1, 0), RGB(51, 0, 0));
    // The dump on disk must match the bytes taken before the animation.
    EXPECT_EQ(read_file(dir + "/before.ppm"), std::string(before.begin(), before.end()));
    // An entry without PC_RESERVED does not animate.
    LOGPALETTE fixed;
    fixed.palNumEntries = 1;
    fixed.palPalEntry[0] = PALETTEENTRY{9, 9, 9, 0};
    HPALETTE still = CreatePalette(&fixed);
    PALETTEENTRY red{255, 0, 0, 0};
    AnimatePalette(still, 0, 1, &red);
    PALETTEENTRY e;
    GetPaletteEntries(still, 0, 1, &e);
    EXPECT_EQ(e.peRed, 9);
}

// A full palette has more colours than the 236 free system entries: every
// one still shows as it is, animates, and keeps its colour through raster
// operations done twice.
TEST_F(Gdi, EveryEntryOfAFullPaletteShowsItsOwnColour)
{
    HWND w = make_window(256, 2);
    LOGPALETTE lp;
    lp.palNumEntries = 256;
    // The product i * 3 wraps in a byte: entry 249 has blue 747 - 512 = 235. Green alone already
    // makes each entry unique.
    auto colour = [](int i) { return PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i * 3), PC_RESERVED}; };
    for (int i = 0; i < 256; ++i) lp.palPalEntry[i] = colour(i);
    HPALETTE pal = CreatePalette(&lp);
    HDC dc = GetDC(w);
    SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    Dib d = make_dib(256, 2, 8, [](int x, int) { return x; });
    for (int i = 0; i < 256; ++i) dib_palette_indexes(&d.info)[i] = static_cast<uint16_t>(i);
    SetDIBitsToDevice(dc, 0, 0, 256, 2, 0, 0, 0, 2, d.bits.data(), &d.info, DIB_PAL_COLORS);
    // Two entries sharing one slot would show the same colour, so checking all 256 columns proves
    // that none were merged.
    for (int x = 0; x < 256; ++x) {
        const PALETTEENTRY e = colour(x);
        ASSERT_EQ(at(w, x, 0), RGB(e.peRed, e.peGreen, e.peBlue)) << x;
    }
    PALETTEENTRY green{0, 255, 0, PC_RESERVED};
    AnimatePalette(pal, 250, 1, &green);
    EXPECT_EQ(at(w, 250, 1), RGB(0, 255, 0));
    EXPECT_EQ(at(w, 249, 1), RGB(249, 6, BYTE(249 * 3)));
    // The program still sees a system palette of 256 entries, 20 reserved.
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 300, std::vector<PALETTEENTRY>(300).data()), 256u);
    EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), 20);

    // Taken after the animation, since the comparisons below need the picture as it stands now.
    std::vector<uint8_t> before = headless::ppm_bytes(w);
    // Without a brush, Rectangle draws only its outline, so the pen's raster operation is all that
    // touches the pixels.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    SelectObject(dc, CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    // Each of these modes undoes itself: inverting twice, or combining twice with the same pen by
    // XOR or its complement, gives back the old value.
    for (int16_t rop : {R2_XORPEN, R2_NOT, R2_NOTXORPEN}) {
        SetROP2(dc, rop);
        // The right and bottom edges are exclusive, so this covers columns 230 to 255. At two rows
        // high, the outline is the whole area, including the high entries.
        Rectangle(dc, 230, 0, 256, 2);
        EXPECT_TRUE(headless::ppm_bytes(w) != before) << rop;
        Rectangle(dc, 230, 0, 256, 2);
        EXPECT_TRUE(headless::ppm_bytes(w) == before) << rop;
    }
    ReleaseDC(w, dc);
}

TEST_F(Gdi, ExplicitPaletteEntriesShowSystemSlotsDirectly)
{
    HWND w = make_window(4, 1);
    LOGPALETTE lp;
    lp.palNumEntries = 256;
    // With PC_EXPLICIT the entry is not a colour: its low word names a system palette slot, so
    // peRed holds the slot number here.
    for (int i = 0; i < 256; ++i) lp.palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 0, 0, PC_EXPLICIT};
    HPALETTE pal = CreatePalette(&lp);
    HDC dc = GetDC(w);
    SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    // Slots 249 and 255 separate the two readings: taken as colours, the entries would show (249,
    // 0, 0) and (255, 0, 0) instead of pure red and white.
    Dib d = make_dib(4, 1, 8, [](int x, int) { return x == 0 ? 0 : x == 1 ? 249 : 255; });
    for (int i = 0; i < 256; ++i) dib_palette_indexes(&d.info)[i] = static_cast<uint16_t>(i);
    SetDIBitsToDevice(dc, 0, 0, 4, 1, 0, 0, 0, 1, d.bits.data(), &d.info, DIB_PAL_COLORS);
    ReleaseDC(w, dc);
    EXPECT_EQ(at(w, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(at(w, 1, 0), RGB(255, 0, 0));     // static slot 249 is red
    EXPECT_EQ(at(w, 2, 0), RGB(255, 255, 255));
}

TEST_F(Gdi, NotXorTwiceRestoresEveryByte)
{
    HWND w = make_window(32, 24);
    HDC dc = GetDC(w);
    // A varied picture, so that the restore is tested on many different pixel values. The largest
    // products are 248, 230 and 248, so no component overflows.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) SetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), RGB(x * 8, y * 10, (x ^ y) * 8));
    std::vector<uint8_t> before = headless::ppm_bytes(w);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // SetROP2 returns the previous mode, which on a new device context is R2_COPYPEN.
    EXPECT_EQ(SetROP2(dc, R2_NOTXORPEN), R2_COPYPEN);
    Rectangle(dc, 3, 4, 20, 15);
    MoveTo(dc, 0, 0);
    LineTo(dc, 31, 23);
    std::vector<uint8_t> once = headless::ppm_bytes(w);
    EXPECT_NE(once, before);
    Rectangle(dc, 3, 4, 20, 15);
    // LineTo leaves the current position at its end point, so the start must be set again for the
    // second line to cover the same pixels.
    MoveTo(dc, 0, 0);
    LineTo(dc, 31, 23);
    EXPECT_EQ(headless::ppm_bytes(w), before);
    // XOR on the index as well.
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 1, 1, 9, 9);
    Rectangle(dc, 1, 1, 9, 9);
    EXPECT_EQ(headless::ppm_bytes(w), before);
    ReleaseDC(w, dc);
}

TEST_F(Gdi, DeviceCapsFollowTheDisplayKind)
{
    // NUMCOLORS is -1 for true colour, where no colour count applies. SIZEPALETTE is nonzero only
    // for the 256-colour display, the one kind that reports RC_PALETTE.
    struct Case {
        int16_t colors;
        int16_t numcolors, sizepalette, bits;
        bool palette;
    } cases[] = {{256, 20, 256, 8, true}, {16, 16, 0, 1, false}, {2, 2, 0, 1, false}, {0, -1, 0, 24, false}};
    for (const Case& c : cases) {
        set_display_colors(c.colors);
        // Window 0 asks for the screen's context. It is fetched after the mode change in each
        // round, so its answers belong to that mode.
        HDC dc = GetDC(0);
        EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.numcolors) << c.colors;
        EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.sizepalette) << c.colors;
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits) << c.colors;
        EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, c.palette) << c.colors;
        ReleaseDC(0, dc);
    }
}

TEST_F(Gdi, SixteenColourDisplayShowsTheNearestFixedColour)
{
    set_display_colors(16);
    HWND w = make_window(2, 1);
    HDC dc = GetDC(w);
    SetPixel(dc, 0, 0, RGB(250, 10, 5));
    // Grey 128 is off by 28 in each component, while black is off by 100.
    SetPixel(dc, 1, 0, RGB(100, 100, 100));
    ReleaseDC(w, dc);
    EXPECT_EQ(at(w, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(at(w, 1, 0), RGB(128, 128, 128));
}

TEST_F(Gdi, TextOutDrawsCellsAndRecordsTheBytes)
{
    HWND w = make_window(64, 16);
    HDC dc = GetDC(w);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 128));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmAveCharWidth, FONT_CELL_WIDTH);
    EXPECT_EQ(tm.tmHeight, FONT_CELL_HEIGHT);
    // The length 3 passed to TextOut counts bytes without the terminating zero. The space in the
    // middle gives a cell with background only.
    const char text[] = "A \xDB";   // code page 437 full block
    TextOut(dc, 8, 0, text, 3);
    ReleaseDC(w, dc);
    const std::vector<TextRecord>* t = window_text_records(w);
    ASSERT_EQ(t->size(), 1u);
    // The record must hold the raw byte 0xDB, not a converted character.
    EXPECT_EQ((*t)[0].text, std::string(text, 3));
    EXPECT_EQ((*t)[0].x, 8);
    // The blank cell is all background; the others have foreground pixels.
    int fg_a = 0, fg_space = 0;
    // The letter starts at column 8 and the space at 16, which counts on cells 8 pixels wide. A
    // change to FONT_CELL_WIDTH has to move the second offset.
    for (int y = 0; y < FONT_CELL_HEIGHT; ++y)
        for (int x = 0; x < FONT_CELL_WIDTH; ++x) {
            fg_a += at(w, 8 + x, y) == RGB(255, 255, 255);
            fg_space += at(w, 16 + x, y) == RGB(255, 255, 255);
            EXPECT_TRUE(at(w, 16 + x, y) == RGB(0, 0, 128));
        }
    EXPECT_GT(fg_a, 0);
    EXPECT_EQ(fg_space, 0);
    EXPECT_EQ(at(w, 0, 0), RGB(0, 0, 0));   // left of the text untouched
}

TEST_F(Gdi, PrintingGoesToPageFilesThroughTheEscapes)
{
    std::string base = scratch() + "/printout";
    headless::set_print_file_base(base.c_str());
    // The answer is set up before PrintDlg is called, as nobody is there to press a button.
    script::answer_print(true);
    PRINTDLG pd;
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
    ASSERT_TRUE(PrintDlg(&pd));
    HDC dc = pd.hDC;
    // QUERYESCSUPPORT takes the number of the escape in question through a pointer, so it needs a
    // variable.
    int16_t esc = NEXTBAND;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof(esc), &esc, nullptr), 1);
    ASSERT_GT(Escape(dc, STARTDOC, 8, "Pelgrave", nullptr), 0);
    Dib d = make_dib(3, 2, 4, [](int x, int y) { return x + 3 * y; });
    int16_t width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    RECT band;
    int bands = 0;
    // NEXTBAND fills the band before its width is tested. An empty rectangle ends the page, so a
    // page delivered as one band runs the body once.
    while (Escape(dc, NEXTBAND, 0, nullptr, &band) > 0 && band.right > band.left) {
        ++bands;
        StretchDIBits(dc, 0, 0, 300, 200, 0, 0, 3, 2, d.bits.data(), &d.info, DIB_RGB_COLORS, SRCCOPY);
    }
    EXPECT_EQ(bands, 1);
    ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    ASSERT_EQ(printed_pages().size(), 1u);
    const Framebuffer& page = printed_pages()[0];
    EXPECT_EQ(page.width, width);
    EXPECT_EQ(page.height, height);
    EXPECT_EQ(resolve_pixel(page.pixels[0]), table_color(d, 0));
    // Each source pixel covers 100 x 100 on the page, so 250,150 falls in column 2, row 1, which
    // has value 2 + 3 = 5. The point 500,500 lies outside the 300 x 200 image and stays white
    // paper.
    EXPECT_EQ(resolve_pixel(page.pixels[150 * page.width + 250]), table_color(d, 5));
    EXPECT_EQ(resolve_pixel(page.pixels[500 * page.width + 500]), RGB(255, 255, 255));
    std::string file = read_file(base + "-1.ppm");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(file.rfind("P6\n1275 1650\n255\n", 0), 0u);
    // A page file that cannot be written ends the document with an error.
    ASSERT_GT(Escape(dc, STARTDOC, 8, "Pelgrave", nullptr), 0);
    Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    // The failure is armed after NEWFRAME, and the error is expected from ENDDOC. The name also
    // shows that page numbers start again at 1 for a new document.
    fail_next_file_op(FileOp::Write, "printout-1.ppm");
    EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_OUTOFDISK);
    DeleteDC(dc);
    // A cancelled print dialog gives no printer.
    script::answer_print(false);
    PRINTDLG cancelled;
    cancelled.Flags = PD_RETURNDC;
    EXPECT_FALSE(PrintDlg(&cancelled));
    EXPECT_EQ(cancelled.hDC, 0);
}

namespace {
// Pairs of receiving window and the message's wParam. It is global because a window procedure is a
// plain function and cannot capture a test's local variables.
std::vector<std::pair<HWND, WPARAM>> g_palette_changed;
LRESULT palette_listener(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // The wParam of WM_PALETTECHANGED is the window that realised its palette, which can differ
    // from the receiver w.
    if (m == WM_PALETTECHANGED) g_palette_changed.emplace_back(w, wp);
    return DefWindowProc(w, m, wp, lp);
}
}   // namespace

TEST_F(Gdi, RealisingNewColoursTellsEveryTopLevelWindowWho)
{
    // The list outlives a single test run, so old entries would spoil the count.
    g_palette_changed.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = palette_listener;
    wc.lpszClassName = "Listener";
    RegisterClass(&wc);
    HWND a = CreateWindow("Listener", "a", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, 1, nullptr);
    HWND b = CreateWindow("Listener", "b", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, 1, nullptr);
    LOGPALETTE lp;
    lp.palNumEntries = 2;
    lp.palPalEntry[0] = PALETTEENTRY{1, 2, 3, 0};
    lp.palPalEntry[1] = PALETTEENTRY{4, 5, 6, 0};
    HPALETTE pal = CreatePalette(&lp);
    HDC dc = GetDC(a);
    SelectPalette(dc, pal, FALSE);
    EXPECT_EQ(RealizePalette(dc), 2u);
    // No message loop runs in between, so both messages must have arrived before RealizePalette
    // returned. Window a is told as well, although it caused the change.
    ASSERT_EQ(g_palette_changed.size(), 2u);
    for (const auto& [window, by] : g_palette_changed) EXPECT_EQ(by, a) << window;
    g_palette_changed.clear();
    // Both colours already have their slots, so nothing changes and no window may be notified.
    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_TRUE(g_palette_changed.empty());
    ReleaseDC(a, dc);
    (void)b;
}
