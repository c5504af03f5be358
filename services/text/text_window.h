// The text window: an overlapped window that imitates an 80 x 25 character
// screen with a colour attribute per cell.  Every full-screen text screen
// draws into its cell buffer and reads keys from its key ring; the screen
// stack (text_screens.h) opens it on the first push and closes it on the
// last pop.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

inline constexpr int16_t TEXT_COLUMNS = 80;
inline constexpr int16_t TEXT_ROWS = 25;
inline constexpr int16_t TEXT_KEY_RING_SIZE = 80;
inline constexpr const char* TEXT_WINDOW_CLASS = "KelvaronForWindowsV0011";

// Raw key words of the Shift and Ctrl keys (state words; every word from
// 0xFE00 up is one and is never queued).
inline constexpr uint16_t KEY_SHIFT_DOWN = 0xFF10, KEY_SHIFT_UP = 0xFE10;
inline constexpr uint16_t KEY_CTRL_DOWN = 0xFF11, KEY_CTRL_UP = 0xFE11;

// 0 class not registered (or freed), 1 class registered and window closed,
// 2 window open.
extern int16_t text_window_state;
// 1 after the user closed the window through its system menu.
extern int16_t text_window_close_request;
// The text window while it exists (0 otherwise).
extern HWND text_window_handle;

// The cells: code page 437 characters and attributes (foreground bits 0-3,
// background bits 4-7), row-major, 80 a row.
extern uint8_t text_cells[TEXT_COLUMNS * TEXT_ROWS];
extern uint8_t text_attrs[TEXT_COLUMNS * TEXT_ROWS];
// 0: the next paint first blanks every cell (attribute 15).
extern int16_t text_cells_ready;

// The key ring and the held Shift (bit 0) and Ctrl (bit 1).
extern uint16_t text_key_ring[TEXT_KEY_RING_SIZE];
extern uint16_t text_ring_read, text_ring_write, text_ring_count;
extern uint8_t text_shift_state;

// The caret cell and shape (0 hidden, 1 underline, 2 block), and the focus.
extern int16_t text_caret_column, text_caret_row, text_caret_shape;
extern int16_t text_window_focused;

// The font cell and the full window size.
extern int16_t text_char_width, text_char_height;
extern uint16_t text_full_width, text_full_height;

// Registers the class, takes the font, measures it on the owner's device
// context, computes the window size and builds the three caret bitmaps;
// returns the class atom.
ATOM text_window_init(HINSTANCE instance, HWND owner, const char* title);
// Opens the window (state 1 only): an empty ring, no caret, blank cells at
// the first paint.  Returns 0.
int16_t text_window_open();
// Closes the window (state 2 only).  Returns 0.
int16_t text_window_close();
// At program end: closes the window and frees the class's objects.
void text_window_free();

LRESULT WINTEXT_PROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Queues one raw key word (scan code << 8 | character) or acts on a state
// word.  A key arriving at a full ring is lost; state words always act.
void text_window_put_key(uint16_t raw);
// Pumps messages, then: 27 when the window is not open, 0 when the ring is
// empty, else the raw word at the read index (removed when remove != 0).
uint16_t text_window_get_key(int16_t remove);
// The pump of the key reads: takes and dispatches messages (without
// accelerators; a WM_QUIT is dropped) while one is waiting, or, with
// `wait`, until a key is queued or the window closes.  A wait sleeps in the
// display's input queue.  With nothing that could ever bring a key (no
// input may come) the wait gives up.
void text_window_pump(int16_t wait);

// Draws the cells of the given columns and rows.  Returns 0.
int16_t text_window_paint(int16_t first_column, int16_t last_column, int16_t first_row, int16_t last_row);
// Moves the caret (a shape below 0 keeps the shape).  Returns the row.
int16_t text_window_move_caret(int16_t column, int16_t row, int16_t shape);

// The 16 attribute colours.
extern const COLORREF* const text_window_colors;

// The caret bitmaps (shape 0 clear, 1 underline, 2 block) and the font.
extern HBITMAP text_caret_bitmaps[3];

// The cells as a dump: 25 lines of UTF-8, 25 lines of hex attributes, the
// caret cell, shape and whether it shows (the window is focused and open).
#include <string>
std::string text_window_dump();
