#include "shell/clipboard_copy.h"

#include <cstring>
#include <new>

#include "state/engine_state.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "services/palette.h"

static_assert(sizeof(LOGPALETTE) <= 1032, "the clipboard palette block holds a LOGPALETTE");

namespace {

// The clipboard's LOGPALETTE block (1032 bytes), made and locked on the first copy.
HGLOBAL clipboard_palette_block = 0;
LOGPALETTE* clipboard_palette = nullptr;
constexpr DWORD clipboard_palette_bytes = 1032;

void report_no_memory()
{
    MessageBox(main_window, clipboard_memory_text, "Kelvaron For Windows", MB_OK | MB_ICONERROR);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void copy_to_clipboard()
{
    // 1: one block for the header, the colour table and the bits.
    const int32_t table_bytes = int32_t(bitmap_colors) * 4;
    const DWORD total = DWORD(image_bytes + table_bytes + 40);
    const HGLOBAL dib_block = GlobalAlloc(GMEM_FIXED, total);
    uint8_t* dib = dib_block != 0 ? static_cast<uint8_t*>(GlobalLock(dib_block)) : nullptr;
    if (dib == nullptr) {
        if (dib_block != 0)
            GlobalFree(dib_block);
        report_no_memory();
        return;
    }

    // 2: header with the image's own width (the row stride is the same),
    // the colours as RGBQUADs, then the bits.
    fill_dib_rgb_table();
    std::memcpy(dib, bitmap_header, 40);
    put32(dib + 4, uint32_t(int32_t(xdots)));
    std::memcpy(dib + 40, bitmap_color_table(), size_t(table_bytes));
    if (image_bits != nullptr)
        std::memcpy(dib + 40 + table_bytes, image_bits, size_t(image_bytes));
    else
        std::memset(dib + 40 + table_bytes, 0, size_t(image_bytes));

    // 3: the palette that goes with it.
    // (A block that memory no longer knows counts as not made.)
    if (clipboard_palette_block != 0 && (GlobalSize(clipboard_palette_block) < clipboard_palette_bytes ||
                                         GlobalHandle(clipboard_palette) != clipboard_palette_block)) {
        clipboard_palette_block = 0;
        clipboard_palette = nullptr;
    }
    if (clipboard_palette_block == 0) {
        clipboard_palette_block = GlobalAlloc(GMEM_FIXED, clipboard_palette_bytes);
        void* block = clipboard_palette_block != 0 ? GlobalLock(clipboard_palette_block) : nullptr;
        if (block != nullptr)
            clipboard_palette = new (block) LOGPALETTE;
        if (clipboard_palette_block == 0 || clipboard_palette == nullptr) {
            if (clipboard_palette_block != 0)
                GlobalFree(clipboard_palette_block);
            clipboard_palette_block = 0;
            GlobalUnlock(dib_block);
            GlobalFree(dib_block);
            fill_dib_index_table();
            report_no_memory();
            return;
        }
    }
    clipboard_palette->palVersion = 0x300;
    clipboard_palette->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        clipboard_palette->palPalEntry[i] = PALETTEENTRY{BYTE(color_palette[i][0] * 4), BYTE(color_palette[i][1] * 4),
                                                   BYTE(color_palette[i][2] * 4), 0};
    }
    const HPALETTE palette = CreatePalette(clipboard_palette);

    // 4: a device-dependent bitmap from the same header and bits.
    BITMAPINFO info;
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = xdots;
    info.bmiHeader.biHeight = image_rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(8 / pixels_per_byte);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = DWORD(int32_t(image_rows) * row_bytes);
    std::memcpy(info.bmiColors, bitmap_color_table(), 1024);
    const HDC dc = GetDC(main_window);
    const HBITMAP bitmap =
        CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, dib + 40 + table_bytes, &info, DIB_RGB_COLORS);
    ReleaseDC(main_window, dc);
    GlobalUnlock(dib_block);

    // 5: onto the clipboard.
    OpenClipboard(main_window);
    EmptyClipboard();
    SetClipboardData(CF_PALETTE, palette);
    SetClipboardData(CF_DIB, dib_block);
    if (bitmap != 0)
        SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();

    // 6: the bitmap is shown with palette indexes again.
    fill_dib_index_table();
}
