// The caret as the display sees it, and device-dependent bitmaps made from
// packed DIBs.
#include "platform_fixture.h"

#include <vector>

namespace {

LRESULT plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

HWND make_window(const char* class_name)
{
    WNDCLASS wc;
    wc.lpfnWndProc = plain;
    wc.lpszClassName = class_name;
    RegisterClass(&wc);
    return CreateWindow(class_name, "w", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, 0, 0, 0, nullptr);
}

// A display that keeps the caret changes it is sent.
class CaretRecorder : public display::Display {
public:
    struct Seen { HWND window; int16_t left, top, right, bottom; int32_t shown; };
    std::vector<Seen> seen;
    void change(const display::Change& c) override
    {
        if (c.kind == display::ChangeKind::Caret)
            seen.push_back(Seen{c.window, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.value});
    }
    display::Answer request(const display::Request&) override { return {}; }
    bool input_may_come() override { return false; }
};

class CaretAndBitmaps : public PlatformTest {
protected:
    void TearDown() override
    {
        display::set_current(nullptr);
        PlatformTest::TearDown();
    }
};

}  // namespace

TEST_F(CaretAndBitmaps, CaretStartsHiddenShowsOnceAndNestsItsHides)
{
    HWND w = make_window("CaretTest");
    ASSERT_NE(w, 0);
    CaretRecorder rec;
    display::set_current(&rec);

    CreateCaret(w, 0, 0, 0);          // width 1, one cell high, hidden
    ASSERT_FALSE(rec.seen.empty());
    EXPECT_EQ(rec.seen.back().shown, 0);
    EXPECT_EQ(rec.seen.back().bottom - rec.seen.back().top, FONT_CELL_HEIGHT);
    EXPECT_EQ(rec.seen.back().right - rec.seen.back().left, 1);

    ShowCaret(w);
    EXPECT_EQ(rec.seen.back().shown, 1);
    SetCaretPos(16, 24);
    EXPECT_EQ(rec.seen.back().left, 16);
    EXPECT_EQ(rec.seen.back().top, 24);
    EXPECT_EQ(rec.seen.back().window, w);
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 24);

    // Two hides need two shows; a show for another window changes nothing.
    HideCaret(w);
    HideCaret(w);
    EXPECT_EQ(rec.seen.back().shown, 0);
    ShowCaret(w);
    const size_t after_one_show = rec.seen.size();
    ShowCaret(w + 1);
    EXPECT_EQ(rec.seen.size(), after_one_show);
    ShowCaret(w);
    EXPECT_EQ(rec.seen.back().shown, 1);

    // The caret goes with its window.
    DestroyWindow(w);
    EXPECT_EQ(rec.seen.back().shown, 0);
    const size_t after_destroy = rec.seen.size();
    ShowCaret(0);
    SetCaretPos(1, 1);
    EXPECT_EQ(rec.seen.size(), after_destroy);
}

TEST_F(CaretAndBitmaps, DeviceBitmapFromAPackedDibHoldsItsColours)
{
    set_display_colors(0);   // true colour: the bitmap keeps the table colours
    HWND w = make_window("DibitmapTest");
    ASSERT_NE(w, 0);
    // A 3 x 2 image at 4 bits: rows of 4 bytes (padded), stored bottom-up.
    BITMAPINFO info;
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 4;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = 8;
    for (int i = 0; i < 16; ++i)
        info.bmiColors[i] = RGBQUAD{BYTE(10 * i), BYTE(20 + i), BYTE(200 - i), 0};   // blue, green, red
    const uint8_t bits[8] = {0x12, 0x30, 0, 0,    // bottom row: 1, 2, 3
                             0x45, 0x60, 0, 0};   // top row: 4, 5, 6
    HDC dc = GetDC(w);
    HBITMAP bitmap = CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS);
    ASSERT_NE(bitmap, 0);
    HDC mem = CreateCompatibleDC(dc);
    SelectObject(mem, bitmap);
    const int top[3] = {4, 5, 6}, bottom[3] = {1, 2, 3};
    for (int16_t x = 0; x < 3; ++x) {
        const int t = top[x], b = bottom[x];
        EXPECT_EQ(GetPixel(mem, x, 0), RGB(BYTE(200 - t), BYTE(20 + t), BYTE(10 * t))) << x;
        EXPECT_EQ(GetPixel(mem, x, 1), RGB(BYTE(200 - b), BYTE(20 + b), BYTE(10 * b))) << x;
    }
    DeleteDC(mem);
    ReleaseDC(w, dc);
    DeleteObject(bitmap);

    // Without CBM_INIT the bitmap is black.
    dc = GetDC(w);
    bitmap = CreateDIBitmap(dc, &info.bmiHeader, 0, bits, &info, DIB_RGB_COLORS);
    mem = CreateCompatibleDC(dc);
    SelectObject(mem, bitmap);
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 0, 0));
    DeleteDC(mem);
    ReleaseDC(w, dc);
    DeleteObject(bitmap);
}
