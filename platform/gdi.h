// Drawing on the emulated display: device contexts, the 256-colour system
// palette with logical palettes, device-independent bitmaps, blits, pens,
// brushes, rectangles, raster operations, text in one fixed cell font, the
// system colours and a print-to-file printer.
//
// Each window has a framebuffer of its client area.  A framebuffer pixel is
// either a system-palette index (shown through the device palette, so that
// RealizePalette or AnimatePalette changes the picture with no repaint) or
// an RGB value (true-colour displays, RGB blits on a non-palette display).
#pragma once
#include "platform/win_types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// GetDeviceCaps indexes.
constexpr int16_t DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10,
                  BITSPIXEL = 12, PLANES = 14, NUMBRUSHES = 16, NUMPENS = 18, NUMMARKERS = 20, NUMFONTS = 22,
                  NUMCOLORS = 24, PDEVICESIZE = 26, CURVECAPS = 28, LINECAPS = 30, POLYGONALCAPS = 32,
                  TEXTCAPS = 34, CLIPCAPS = 36, RASTERCAPS = 38, ASPECTX = 40, ASPECTY = 42, ASPECTXY = 44,
                  LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106, COLORRES = 108;
constexpr int16_t DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2;
constexpr int16_t RC_BITBLT = 0x0001, RC_BANDING = 0x0002, RC_SCALING = 0x0004, RC_BITMAP64 = 0x0008,
                  RC_GDI20_OUTPUT = 0x0010, RC_DI_BITMAP = 0x0080, RC_PALETTE = 0x0100,
                  RC_DIBTODEV = 0x0200, RC_BIGFONT = 0x0400, RC_STRETCHBLT = 0x0800, RC_FLOODFILL = 0x1000,
                  RC_STRETCHDIB = 0x2000;

// Palettes.
constexpr BYTE PC_RESERVED = 0x01, PC_EXPLICIT = 0x02, PC_NOCOLLAPSE = 0x04;
constexpr UINT SYSPAL_STATIC = 1, SYSPAL_NOSTATIC = 2;
// DIB colour-table kinds and compression.
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2;
constexpr DWORD CBM_INIT = 0x04;

// Raster operations of BitBlt / StretchDIBits.
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
                PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                WHITENESS = 0x00FF0062;
// Binary raster operations of pens (SetROP2).
constexpr int16_t R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
                  R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
                  R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;

// Stock objects.
constexpr int16_t WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
                  NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
                  OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
                  DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16;
constexpr int16_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
                  PS_INSIDEFRAME = 6;
constexpr int16_t TRANSPARENT = 1, OPAQUE = 2;
constexpr int16_t MM_TEXT = 1;

// System colour elements.
constexpr int16_t COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
                  COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
                  COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10,
                  COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
                  COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
                  COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
                  COLOR_ENDCOLORS = 20;

// Printer escapes and their errors.
constexpr int16_t NEWFRAME = 1, ABORTDOC = 2, NEXTBAND = 3, SETCOLORTABLE = 4, GETCOLORTABLE = 5,
                  FLUSHOUTPUT = 6, DRAFTMODE = 7, QUERYESCSUPPORT = 8, SETABORTPROC = 9, STARTDOC = 10,
                  ENDDOC = 11, GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13, GETSCALINGFACTOR = 14,
                  BANDINFO = 24;
constexpr int16_t SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3, SP_OUTOFDISK = -4, SP_OUTOFMEMORY = -5;
// Abort procedure of SETABORTPROC: (printer dc, code) → continue (non-zero).
using ABORTPROC = BOOL (*)(HDC, int16_t);

// ---- Device contexts ----
HDC GetDC(HWND window);   // window 0: the screen
int16_t ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HDC CreateDC(const char* driver, const char* device, const char* output, const void* init);
int16_t GetDeviceCaps(HDC dc, int16_t index);
int16_t SetMapMode(HDC dc, int16_t mode);
HWND WindowFromDC(HDC dc);

// ---- Objects ----
HGDIOBJ GetStockObject(int16_t object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);   // returns the previous object of that kind
BOOL DeleteObject(HGDIOBJ object);
HPEN CreatePen(int16_t style, int16_t width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);

// ---- Palettes ----
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);   // previous palette
UINT RealizePalette(HDC dc);   // entries of the system palette that changed
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
// Changes PC_RESERVED entries of a realised palette in the system palette at once.
void AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT SetSystemPaletteUse(HDC dc, UINT use);   // previous use
UINT GetSystemPaletteUse(HDC dc);
int16_t UpdateColors(HDC dc);
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
COLORREF GetSysColor(int16_t element);
void SetSysColors(int16_t count, const int16_t* elements, const COLORREF* colors);

// ---- Bitmaps and blits ----
// Bottom-up DIBs of 1, 4 or 8 bits; the source rectangle is in DIB
// coordinates with y from the top of the image as Windows counts it for
// SetDIBitsToDevice (y_src from the bottom row, rows start_scan.. of the bits).
int16_t SetDIBitsToDevice(HDC dc, int16_t x_dest, int16_t y_dest, int16_t width, int16_t height,
                          int16_t x_src, int16_t y_src, UINT start_scan, UINT scan_lines, const void* bits,
                          const BITMAPINFO* info, UINT color_use);
int16_t StretchDIBits(HDC dc, int16_t x_dest, int16_t y_dest, int16_t dest_width, int16_t dest_height,
                      int16_t x_src, int16_t y_src, int16_t src_width, int16_t src_height, const void* bits,
                      const BITMAPINFO* info, UINT color_use, DWORD rop);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT color_use);
HBITMAP CreateCompatibleBitmap(HDC dc, int16_t width, int16_t height);
// A monochrome bitmap (1 plane, 1 bit a pixel) from rows of 16-bit words,
// top row first; other formats are refused (0).
HBITMAP CreateBitmap(int16_t width, int16_t height, UINT planes, UINT bits_per_pixel, const void* bits);
// Bit r set when row r (r < 32) of a monochrome bitmap has a set pixel.
uint32_t bitmap_rows_set(HBITMAP bitmap);
BOOL BitBlt(HDC dest, int16_t x, int16_t y, int16_t width, int16_t height, HDC src, int16_t x_src,
            int16_t y_src, DWORD rop);
BOOL PatBlt(HDC dc, int16_t x, int16_t y, int16_t width, int16_t height, DWORD rop);
COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color);
COLORREF GetPixel(HDC dc, int16_t x, int16_t y);

// ---- Lines, rectangles, raster operation ----
int16_t SetROP2(HDC dc, int16_t mode);   // previous mode
int16_t GetROP2(HDC dc);
DWORD MoveTo(HDC dc, int16_t x, int16_t y);   // previous position, MAKELONG(x, y)
BOOL LineTo(HDC dc, int16_t x, int16_t y);
BOOL Rectangle(HDC dc, int16_t left, int16_t top, int16_t right, int16_t bottom);
int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int16_t FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
void InvertRect(HDC dc, const RECT* rect);

// ---- Text (code page 437 bytes, one fixed cell font) ----
// Each TextOut on a window also reaches the display as a Text change.
constexpr int16_t FONT_CELL_WIDTH = 8, FONT_CELL_HEIGHT = 12;
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int16_t SetBkMode(HDC dc, int16_t mode);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
DWORD GetTextExtent(HDC dc, const char* text, int16_t count);   // MAKELONG(width, height)

// ---- Printing ----
// A printer context (from PrintDlg or CreateDC) prints through a device
// (platform/print_device.h): by default the headless print-to-file device,
// whose ENDDOC writes the pages as PPM files named after the print file
// (see headless.h).  The abort procedure runs at every NEXTBAND and
// NEWFRAME; once it returns 0 the job is aborted, later escapes fail and no
// page comes out.  A NEWFRAME right after the empty band that ended a page
// adds no page.  StretchDIBits on a printer scales by nearest neighbour and
// is clipped to the current band.  The layer logs the escapes with their
// results, the bands and each StretchDIBits ("print ..." notes).
int16_t Escape(HDC dc, int16_t escape, int16_t in_count, const void* in_data, void* out_data);
int16_t StartDoc(HDC dc, const char* doc_name);
int16_t EndDoc(HDC dc);
int16_t StartPage(HDC dc);
int16_t EndPage(HDC dc);
int16_t AbortDoc(HDC dc);
namespace printer { class PrintDevice; }
// A printer context that prints through `device` (0 for none).
HDC create_printer_dc(std::shared_ptr<printer::PrintDevice> device);
// Why the last escape of a printer context failed (empty when none did).
std::string printer_failure(HDC dc);
// Device to logical coordinates: the identity in MM_TEXT, the only mode.
BOOL DPtoLP(HDC dc, POINT* points, int16_t count);

// ---- The emulated display (test and display controls) ----
// Display kinds: 2, 16 or 256 palette colours, or 0 for true colour.
void set_display_colors(int16_t colors);
int16_t display_colors();
// The system palette as it stands (256 entries) and its static-use state.
void get_system_palette(PALETTEENTRY out[256]);
// A framebuffer pixel: bit 24 set = a device colour index in the low 9 bits
// (0..255 the system palette, 256 on the display's own entries for the
// logical colours that found no free system entry), else 0x00bbggrr.
constexpr uint32_t FB_INDEX_FLAG = 0x01000000u;
struct Framebuffer {
    int16_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // row-major, top row first
};
// The client framebuffer of a window (null when none).
const Framebuffer* window_framebuffer(HWND window);
// A display that reads framebuffers or the system palette from its own
// thread holds this lock while it reads; every drawing and palette call of
// the layer takes it.
std::recursive_mutex& framebuffer_mutex();
// The RGB colour a framebuffer pixel shows now.
COLORREF resolve_pixel(uint32_t pixel);
// The pages of the headless printer's last document (RGB framebuffers).
const std::vector<Framebuffer>& printed_pages();
// Text written with TextOut on a window: position and bytes, in order.
struct TextRecord {
    int16_t x = 0, y = 0;
    std::string text;
    COLORREF text_color = 0;         // the RGB colours shown
    COLORREF background = 0;
    bool opaque = true;              // the background was drawn
};
const std::vector<TextRecord>* window_text_records(HWND window);
// Resets palette, system colours and objects (reset_window_manager calls it).
void reset_gdi();
