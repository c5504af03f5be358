/*
 * Keeps an 80 x 25 grid of character and attribute bytes, draws it into an overlapped window and
 * turns that window's keyboard messages into raw key words in a ring. text_window_init has to run
 * first, because opening and painting use the font, sizes and caret bitmaps it prepares; after
 * that text_window_state decides whether opening, key input, painting and caret moves do anything.
 * Keys go from text_window_pump through WINTEXT_PROC into text_window_put_key, which a script can
 * also feed directly, and text_window_get_key hands them out. Drawing reads the cell buffers, so a
 * change to them shows only after a paint.
 */
#include "services/text/text_window.h"

#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/windows.h"

int16_t text_window_state = 0;
int16_t text_window_close_request = 0;
HWND text_window_handle = 0;

uint8_t text_cells[TEXT_COLUMNS * TEXT_ROWS];
uint8_t text_attrs[TEXT_COLUMNS * TEXT_ROWS];
int16_t text_cells_ready = 0;

uint16_t text_key_ring[TEXT_KEY_RING_SIZE];
uint16_t text_ring_read = 0, text_ring_write = 0, text_ring_count = 0;
uint8_t text_shift_state = 0;

int16_t text_caret_column = 0, text_caret_row = 0, text_caret_shape = 0;
int16_t text_window_focused = 0;

int16_t text_char_width = 0, text_char_height = 0;
uint16_t text_full_width = 0, text_full_height = 0;

const COLORREF* const text_window_colors = cp437::text_screen_colors;
HBITMAP text_caret_bitmaps[3] = {0, 0, 0};

namespace {

HWND owner_window = 0;
HINSTANCE owner_instance = 0;
HGDIOBJ text_font = 0;
// A copy of the title, so the caller's string may go away after text_window_init; text past 127
// bytes is cut.
char window_title[128] = "";

constexpr uint8_t SHIFT_HELD = 1, CTRL_HELD = 2;

// Monochrome caret shapes, 8 wide: rows of 16 bits.
HBITMAP make_caret_bitmap(int16_t height, int16_t set_from_row)
{
    // CreateBitmap expects monochrome rows padded to 16 bits, so each row takes two bytes and the
    // first holds the 8 pixels. Height 12 with set_from_row 10 sets bytes 20 and 22.
    std::string bits(static_cast<size_t>(height) * 2, '\0');
    for (int16_t r = set_from_row; r < height; ++r)
        bits[static_cast<size_t>(r) * 2] = static_cast<char>(0xFF);
    // CreateBitmap copies the bits, so the local buffer may end here.
    return CreateBitmap(8, height, 1, 1, bits.data());
}

// CreateCaret replaces the caret that exists, so this serves for a new shape as well as a new
// position. The new caret starts hidden, which is why ShowCaret must follow.
void show_caret_at_cell(HWND window)
{
    CreateCaret(window, text_caret_bitmaps[text_caret_shape], text_char_width, text_char_height);
    SetCaretPos(static_cast<int16_t>(text_caret_column * text_char_width),
                static_cast<int16_t>(text_caret_row * text_char_height));
    SetCaretBlinkTime(500);
    ShowCaret(window);
}

}   // namespace

ATOM text_window_init(HINSTANCE instance, HWND owner, const char* title)
{
    owner_window = owner;
    owner_instance = instance;
    std::snprintf(window_title, sizeof window_title, "%s", title ? title : "");

    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = WINTEXT_PROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = 0;
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = TEXT_WINDOW_CLASS;
    ATOM atom = RegisterClass(&wc);

    // A stock object: it is not owned here, and text_window_free does not delete it.
    text_font = GetStockObject(OEM_FIXED_FONT);
    HDC dc = GetDC(owner);
    // The owner's own font is put back before the context is released.
    HGDIOBJ old_font = SelectObject(dc, text_font);
    TEXTMETRIC metrics;
    GetTextMetrics(dc, &metrics);
    SelectObject(dc, old_font);
    ReleaseDC(owner, dc);
    text_char_width = metrics.tmMaxCharWidth;
    text_char_height = metrics.tmHeight;
    // The outer size that just holds the grid: an 8 x 12 font needs 640 x 300 pixels for the
    // cells, and the frame and caption are added to that.
    text_full_width = static_cast<uint16_t>(TEXT_COLUMNS * text_char_width + 2 * GetSystemMetrics(SM_CXFRAME));
    text_full_height = static_cast<uint16_t>(TEXT_ROWS * text_char_height + 2 * GetSystemMetrics(SM_CYFRAME) +
                                             GetSystemMetrics(SM_CYCAPTION) - 1);

    // The index is the caret shape. Clear bits leave the screen as it is and set bits invert it,
    // so shape 0 is a caret that exists but cannot be seen; shape 1 sets the bottom two rows and
    // shape 2 the full cell.
    text_caret_bitmaps[0] = make_caret_bitmap(text_char_height, text_char_height);
    text_caret_bitmaps[1] = make_caret_bitmap(text_char_height, static_cast<int16_t>(text_char_height - 2));
    text_caret_bitmaps[2] = make_caret_bitmap(text_char_height, 0);

    // Script keys enter through the same function as typed ones, so they get the same Shift and
    // Ctrl translation and the same ring limit.
    script::set_raw_key_sink(text_window_put_key);
    script::set_cell_model_dump(text_window_dump);
    text_window_state = 1;
    text_window_close_request = 0;
    return atom;
}

int16_t text_window_open()
{
    if (text_window_state != 1)
        return 0;
    text_ring_read = text_ring_write = text_ring_count = 0;
    text_shift_state = 0;
    text_caret_column = text_caret_row = text_caret_shape = 0;
    text_window_focused = 0;
    text_cells_ready = 0;
    // Messages sent while CreateWindow runs find text_window_handle still 0, so WINTEXT_PROC
    // passes them to DefWindowProc.
    text_window_handle = CreateWindow(TEXT_WINDOW_CLASS, window_title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, static_cast<int16_t>(text_full_width),
                                      static_cast<int16_t>(text_full_height), owner_window, 0, owner_instance,
                                      nullptr);
    // Must precede ShowWindow and UpdateWindow: they send focus and paint messages at once, and
    // text_window_paint draws nothing in another state. That first paint also blanks the cells.
    text_window_state = 2;
    text_window_close_request = 0;
    ShowWindow(text_window_handle, SW_SHOWNORMAL);
    UpdateWindow(text_window_handle);
    InvalidateRect(text_window_handle, nullptr, TRUE);
    return 0;
}

int16_t text_window_close()
{
    text_window_close_request = 0;
    if (text_window_state == 2) {
        // The handle is cleared only after DestroyWindow, so the loss of focus it causes still
        // reaches WINTEXT_PROC, which destroys the caret and resets text_window_focused.
        DestroyWindow(text_window_handle);
        text_window_handle = 0;
        text_window_state = 1;
        // The keys typed next go to the window the text screens belong to.
        if (owner_window != 0)
            SetFocus(owner_window);
    }
    return 0;
}

void text_window_free()
{
    // Brings an open window down to state 1, so the test below covers open and closed alike. In
    // state 0 nothing is left to free, and a second call has no effect.
    text_window_close();
    if (text_window_state == 1) {
        for (HBITMAP& bitmap : text_caret_bitmaps) {
            DeleteObject(bitmap);
            bitmap = 0;
        }
        script::set_raw_key_sink(nullptr);
        text_window_state = 0;
    }
}

LRESULT WINTEXT_PROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window != text_window_handle || window == 0)
        return DefWindowProc(window, message, wparam, lparam);
    switch (message) {
    case WM_SIZE:
        // Sets an enlarged or maximized window back to the full size. The resulting WM_SIZE
        // carries a client area within the limits, so this does not repeat itself.
        if (LOWORD(lparam) > text_full_width || HIWORD(lparam) > text_full_height)
            SetWindowPos(window, 0, 0, 0, static_cast<int16_t>(text_full_width),
                         static_cast<int16_t>(text_full_height), SWP_NOMOVE | SWP_NOZORDER);
        return 0;
    // The system has one caret per message queue, so it is created when the window gains the focus
    // and destroyed when it loses it.
    case WM_SETFOCUS:
        text_window_focused = 1;
        show_caret_at_cell(window);
        return 0;
    case WM_KILLFOCUS:
        text_window_focused = 0;
        DestroyCaret();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint clear the update region; without them WM_PAINT would keep
        // coming. The drawing itself uses text_window_paint's own device context, so the whole
        // grid is redrawn and not just the damaged part.
        BeginPaint(window, &paint);
        ValidateRect(window, nullptr);
        text_window_paint(0, TEXT_COLUMNS - 1, 0, TEXT_ROWS - 1);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE: {
        // The state changes before DefWindowProc destroys the window, so a running
        // text_window_pump ends its loop and text_window_get_key answers 27. The request flag
        // tells this apart from a text_window_close call.
        text_window_state = 1;
        text_window_close_request = 1;
        LRESULT result = DefWindowProc(window, message, wparam, lparam);
        if (!IsWindow(window))
            text_window_handle = 0;
        return result;
    }
    case WM_KEYDOWN: {
        UINT scan = MapVirtualKey(static_cast<UINT>(wparam), 0);
        // Zero means the key has no character. Only such keys are queued here, as scan code 0x3B
        // becoming 0x3B00; the others arrive as WM_CHAR and would otherwise be queued twice.
        UINT character = MapVirtualKey(static_cast<UINT>(wparam), 2);
        if (wparam == VK_SHIFT)
            text_window_put_key(KEY_SHIFT_DOWN);
        else if (wparam == VK_CONTROL)
            text_window_put_key(KEY_CTRL_DOWN);
        else if (character == 0)
            text_window_put_key(static_cast<uint16_t>((scan & 0xFF) << 8));
        return 0;
    }
    case WM_KEYUP:
        if (wparam == VK_SHIFT)
            text_window_put_key(KEY_SHIFT_UP);
        else if (wparam == VK_CONTROL)
            text_window_put_key(KEY_CTRL_UP);
        return 0;
    case WM_CHAR: {
        // The character typed (a UTF-16 unit) goes into the ring as its code
        // page 437 byte.  One the code page lacks is dropped, and so is one
        // whose byte is a control code's symbol (☺ would come as Ctrl+A).
        const uint32_t typed = static_cast<uint32_t>(wparam) & 0xFFFF;
        const int16_t character = typed < 0x80 ? static_cast<int16_t>(typed) : cp437::from_unicode(typed);
        if (typed >= 0x80 && character < 0x80)
            return 0;
        // Bits 16-23 of lparam hold the scan code: 'a' with scan code 0x1E is queued as 0x1E61.
        text_window_put_key(static_cast<uint16_t>(((static_cast<uint32_t>(lparam) >> 16) & 0xFF) << 8 |
                                                  static_cast<uint16_t>(character)));
        return 0;
    }
    case WM_INITMENU:
        return 1;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}

void text_window_put_key(uint16_t raw)
{
    if (text_window_state != 2)
        return;
    // State words act at any fill of the ring, so a release is never lost.
    if (raw >= 0xFE00) {
        switch (raw) {
        case KEY_SHIFT_DOWN: text_shift_state |= SHIFT_HELD; break;
        case KEY_SHIFT_UP: text_shift_state &= static_cast<uint8_t>(~SHIFT_HELD); break;
        case KEY_CTRL_DOWN: text_shift_state |= CTRL_HELD; break;
        case KEY_CTRL_UP: text_shift_state &= static_cast<uint8_t>(~CTRL_HELD); break;
        default: break;
        }
        return;
    }
    if (text_ring_count >= TEXT_KEY_RING_SIZE)
        return;
    const uint16_t scan = raw >> 8, character = raw & 0xFF;
    // Held keys change the word before it is queued, so readers see one finished code. With Shift,
    // 0x3B00 becomes 0x5400; with Ctrl it becomes 0x5E00. Shift wins when both are held, and a
    // word without a match is queued unchanged.
    if (text_shift_state & SHIFT_HELD) {
        if (character == 9)
            raw = 0x0F00;
        else if (character == 0 && scan >= 0x3B && scan <= 0x44)
            raw = static_cast<uint16_t>(raw + 0x1900);
    } else if ((text_shift_state & CTRL_HELD) && character == 0) {
        if (scan >= 0x3B && scan <= 0x44)
            raw = static_cast<uint16_t>(raw + 0x2300);
        else if (scan == 0x51)
            raw = 0x7600;
        else if (scan == 0x4F)
            raw = 0x7500;
        else if (scan == 0x4D)
            raw = 0x7400;
        else if (scan == 0x4B)
            raw = 0x7300;
        else if (scan == 0x49)
            raw = 0x8400;
        else if (scan == 0x47)
            raw = 0x7700;
    }
    text_key_ring[text_ring_write] = raw;
    // Index 79 wraps to 0. Equal read and write indexes can mean empty or full, so text_ring_count
    // tells the two apart.
    text_ring_write = static_cast<uint16_t>((text_ring_write + 1) % TEXT_KEY_RING_SIZE);
    ++text_ring_count;
}

void text_window_pump(int16_t wait)
{
    // Ends as soon as one key is queued, leaving later messages waiting. A message that queues
    // nothing, such as a Shift press, just leads to another round.
    while (text_window_state == 2 && text_ring_count == 0) {
        MSG message;
        // Only looks, so that the case without a message can be handled before GetMessage, which
        // would block.
        if (!PeekMessage(&message, 0, 0, 0, PM_NOREMOVE)) {
            if (wait == 0)
                return;
            if (script::held_inputs() == 0) {
                if (!display::current().input_may_come()) {
                    display::unscripted_wait("the text window's key read", "no key can come");
                    return;
                }
                // Sleeps until the display sends an input: no spinning.
                if (display::input_queue().pending() == 0)
                    display::input_queue().wait_any(60000);
                continue;
            }
            // Inputs held for a later queue read come with GetMessage's reads.
        }
        if (GetMessage(&message, 0, 0, 0)) {
            // Produces the WM_CHAR messages; without it only keys that have no character would
            // reach the ring.
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }
}

uint16_t text_window_get_key(int16_t remove)
{
    if (text_window_state == 2)
        text_window_pump(0);
    // Tested again because the pump may just have dispatched the WM_CLOSE. The 27 is a bare Escape
    // character with no scan code in the high byte.
    if (text_window_state != 2)
        return 27;
    if (text_ring_count == 0)
        return 0;
    uint16_t raw = text_key_ring[text_ring_read];
    if (remove != 0) {
        text_ring_read = static_cast<uint16_t>((text_ring_read + 1) % TEXT_KEY_RING_SIZE);
        --text_ring_count;
    }
    return raw;
}

int16_t text_window_paint(int16_t first_column, int16_t last_column, int16_t first_row, int16_t last_row)
{
    if (text_window_state != 2)
        return 0;
    // Whatever was put in the cells before this first paint is overwritten.
    if (text_cells_ready == 0) {
        text_cells_ready = 1;
        std::memset(text_cells, ' ', sizeof text_cells);
        std::memset(text_attrs, 15, sizeof text_attrs);
    }
    // Ranges are clipped to the grid; one that is empty after clipping draws nothing.
    if (last_column > TEXT_COLUMNS - 1)
        last_column = TEXT_COLUMNS - 1;
    if (first_row < 0)
        first_row = 0;
    if (last_row > TEXT_ROWS - 1)
        last_row = TEXT_ROWS - 1;
    if (first_column < 0)
        first_column = 0;

    HDC dc = GetDC(text_window_handle);
    HGDIOBJ old_font = SelectObject(dc, text_font);
    // Each character also fills its background, so the old one underneath disappears.
    SetBkMode(dc, OPAQUE);
    // Keeps the drawing from mixing with the inverted caret pixels. HideCaret calls add up, so it
    // needs exactly one ShowCaret below, under the same condition.
    if (text_window_focused)
        HideCaret(text_window_handle);
    for (int16_t row = first_row; row <= last_row; ++row) {
        int16_t start = first_column;
        // Joins neighbouring cells of equal attribute into one TextOut. The loop runs one column
        // past the end to draw the last run: attributes 7 7 7 15 15 in columns 0-4 give three
        // characters at column 0, then, at col 5, two at column 3. The column test comes first in
        // the condition below, so cell 2000 is never read.
        for (int16_t col = first_column; col <= last_column + 1; ++col) {
            const int cell = row * TEXT_COLUMNS + col;
            const int first = row * TEXT_COLUMNS + start;
            if (col <= last_column && text_attrs[cell] == text_attrs[first])
                continue;
            if (col > start) {
                const uint8_t attr = text_attrs[first];
                // Attribute 0x1F takes colour 1 as background and 15 as text; each half is 0-15,
                // so any byte stays within the 16 colours.
                SetBkColor(dc, text_window_colors[attr >> 4]);
                SetTextColor(dc, text_window_colors[attr & 0x0F]);
                TextOut(dc, static_cast<int16_t>(start * text_char_width),
                        static_cast<int16_t>(row * text_char_height), reinterpret_cast<const char*>(text_cells + first),
                        static_cast<int16_t>(col - start));
            }
            start = col;
        }
    }
    if (text_window_focused)
        ShowCaret(text_window_handle);
    SelectObject(dc, old_font);
    ReleaseDC(text_window_handle, dc);
    return 0;
}

int16_t text_window_move_caret(int16_t column, int16_t row, int16_t shape)
{
    if (text_window_state == 2) {
        text_caret_column = column;
        text_caret_row = row;
        // The limit of 2 keeps the shape a valid index into text_caret_bitmaps. Without the focus
        // the values are only stored, and the next WM_SETFOCUS shows them.
        if (shape >= 0)
            text_caret_shape = shape;
        if (text_caret_shape > 2)
            text_caret_shape = 2;
        if (text_window_focused)
            show_caret_at_cell(text_window_handle);
    }
    return row;
}

std::string text_window_dump()
{
    return cp437::dump_cells(text_cells, text_attrs, text_caret_column, text_caret_row, text_caret_shape,
                             text_window_state == 2 && text_window_focused != 0);
}
