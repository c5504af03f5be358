// Basic types of our Win16-style platform layer: sized words, handles,
// message parameters and the plain records that the calls exchange.
//
// Handles are 16-bit numbers (0 = none), as on the 16-bit system.  WPARAM is
// 16 bits; LPARAM and LRESULT are pointer-sized so that a pointer can travel
// in a message (LOWORD/HIWORD take the low 32 bits as the 16-bit system did).
#pragma once
#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using BOOL = int16_t;
using LONG = int32_t;
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;   // 0x00bbggrr, or 0x01000000 | palette index

using HANDLE = uint16_t;
using HWND = uint16_t;
using HINSTANCE = uint16_t;
using HMENU = uint16_t;
using HACCEL = uint16_t;
using HCURSOR = uint16_t;
using HICON = uint16_t;
using HDC = uint16_t;
using HGDIOBJ = uint16_t;
using HPALETTE = uint16_t;
using HBITMAP = uint16_t;
using HBRUSH = uint16_t;
using HPEN = uint16_t;
using HFONT = uint16_t;
using HGLOBAL = uint16_t;
using HLOCAL = uint16_t;
using HFILE = int16_t;
using ATOM = uint16_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
constexpr HFILE HFILE_ERROR = -1;

inline constexpr WORD LOWORD(intptr_t v) { return static_cast<WORD>(static_cast<uint32_t>(v) & 0xFFFF); }
inline constexpr WORD HIWORD(intptr_t v) { return static_cast<WORD>(static_cast<uint32_t>(v) >> 16); }
inline constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
inline constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>(v >> 8); }
inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi)
{
    return static_cast<LPARAM>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}
inline constexpr LONG MAKELONG(WORD lo, WORD hi)
{
    return static_cast<LONG>(static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16));
}
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
inline constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
inline constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }

// A resource named by number instead of text.
inline const char* MAKEINTRESOURCE(WORD id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const char* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

struct POINT {
    int16_t x = 0, y = 0;
};
struct RECT {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// A queued message.  `character` is our own field: the character that the
// display reported with a key press (a Unicode code point), which
// TranslateMessage turns into WM_CHAR, two of them for a character above
// U+FFFF (platform/display.h; 0 when the key carries none).
struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
    uint32_t character = 0;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using FARPROC = DLGPROC;

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int16_t cbClsExtra = 0;
    int16_t cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

// lParam of WM_CREATE points at this record.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = 0;
    HMENU hMenu = 0;
    HWND hwndParent = 0;
    int16_t cy = 0, cx = 0, y = 0, x = 0;
    LONG style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
};

struct PAINTSTRUCT {
    HDC hdc = 0;
    BOOL fErase = 0;
    RECT rcPaint;
};

struct PALETTEENTRY {
    BYTE peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};
// A logical palette of up to 256 entries (palVersion 0x300).
struct LOGPALETTE {
    WORD palVersion = 0x300;
    WORD palNumEntries = 0;
    PALETTEENTRY palPalEntry[256];
};

struct RGBQUAD {
    BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 1;
    WORD biBitCount = 8;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
// The header followed by the colour table: 256 RGBQUADs with DIB_RGB_COLORS,
// or 256 16-bit palette indexes (the first 512 bytes) with DIB_PAL_COLORS.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};
inline const uint16_t* dib_palette_indexes(const BITMAPINFO* bi)
{
    return reinterpret_cast<const uint16_t*>(bi->bmiColors);
}
inline uint16_t* dib_palette_indexes(BITMAPINFO* bi) { return reinterpret_cast<uint16_t*>(bi->bmiColors); }

struct TEXTMETRIC {
    int16_t tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0;
    int16_t tmAveCharWidth = 0, tmMaxCharWidth = 0, tmWeight = 400;
    BYTE tmItalic = 0, tmUnderlined = 0, tmStruckOut = 0;
    BYTE tmFirstChar = 0, tmLastChar = 255, tmDefaultChar = 0, tmBreakChar = 32;
    BYTE tmPitchAndFamily = 0, tmCharSet = 255;
    int16_t tmOverhang = 0, tmDigitizedAspectX = 96, tmDigitizedAspectY = 96;
};

// TimerCount's record: milliseconds since start (the platform's start).
struct TIMERINFO {
    DWORD dwSize = sizeof(DWORD) * 3;
    DWORD dwmsSinceStart = 0;
    DWORD dwmsThisVM = 0;
};
