// The full-screen text screens' programming interface: the screen stack,
// the text cursor and the writers into the 80 x 25 cells, the screen
// header, the key readers (which also serve F1 and Ctrl+F1) and the help
// topic.
#pragma once
#include <cstdint>

// -1: no screen (the text window closed); 0 one screen (the window open,
// nothing saved); 1 to 3 that many saved screens.
extern int16_t screen_stack_depth;
// The saved screens: 4000-byte blocks (the cells, then the attributes); slot
// k for the screen saved by the push that made the depth k + 1.
inline constexpr int SAVED_SCREEN_BYTES = 4000;
extern uint8_t* saved_text_screens[3];

// Where a write with row or column -1 continues.
extern int16_t text_cursor_row, text_cursor_col;
// Offsets added to every row and column written by text_write_at and
// text_paint_cells.
extern int16_t text_origin_row, text_origin_col;

// The help topic of the screen on view (0 none), and 1 while the help viewer
// runs from a key reader.
extern int16_t help_topic;
extern int16_t help_viewer_busy;

// Push: the first opens the text window; later ones save the screen in a
// 4000-byte block and blank it.  A fifth push or a block that cannot be had
// ends the program with status 1.
void stackscreen();
// Pop: the uncovered screen comes back, or the window closes; the cursor
// goes to (-1, -1) and the caret out of view.  Nothing at depth -1.
void restore_stacked_screen();

// Writes text at (row, column) in colour (its low byte); CR and LF go to
// column 0 of the next row, column 80 wraps, the last row is overwritten
// rather than scrolled.
void text_write_at_body(int16_t row, int16_t column, int16_t color, const char* text);
// Writes text centred in a line of `width` blanks (a text longer than the
// width is cut); returns the start, -1 for an empty text.
int16_t text_write_centered(int16_t row, int16_t column, int16_t width, int16_t color, const char* text);
// Sets the attribute of `count` cells from (row, column) onward and paints them.
void text_paint_cells(int16_t row, int16_t column, int16_t color, int16_t count);
// Moves the text cursor and the caret (shape kept); out of range: (1, 1).
void text_place_cursor(int16_t row, int16_t column);
// A blank screen with the program's header on row 0.
void text_screen_header();
// The version text of the header for a version number ("PELGRAVE  Version 20.04").
void format_header_version(int16_t version, char* out, int out_size);

// The key readers: the KeyCode of the next key other than a handled F1 or
// Ctrl+F1.  text_wait_key_at shows the caret at (row, column) while it
// waits (bit 15 of the row asks for the block caret; -2, -2 leaves the caret
// alone); text_poll_key (1) waits and removes, (0) peeks (0 when no key).
// In a batch run a reader that would wait returns 27.
int16_t text_wait_key_at(int16_t row, int16_t column);
int16_t text_poll_key(int16_t remove);
int16_t text_wait_key();
// The KeyCode of a raw key word: the character, or 1000 + the scan code.
int16_t key_code_of(uint16_t raw);

// The help viewer for Ctrl+F1 (and every other way in): 0 at once while it
// runs; otherwise runs help_show with the topic and puts help_topic back.
int16_t run_help_viewer(int16_t topic);
// The engine's help viewer, bound to it at the program's top (the default
// reports that it is not available in this build).
extern int16_t (*help_show)();

// Removes every white-space character in place; returns the text.
char* strip_blanks(char* text);
// Case-insensitive comparison of the first n characters.
int16_t compare_names_n(const char* a, const char* b, int16_t n);

// Empty hooks of the stereogram generator (no command reaches it).
int16_t stereogram_begin_hook();
int16_t stereogram_end_hook();
