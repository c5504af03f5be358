// The full-screen choice list of the text screens: a scrolling list of
// choices in one or more columns with a speed-key search.
#pragma once
#include <cstdint>

// Key codes the text screens act on.
namespace keys {
constexpr int16_t enter = 13, keypad_enter = 1013, escape = 27, backspace = 8, rubout = 127;
constexpr int16_t up = 1072, down = 1080, left = 1075, right = 1077, page_up = 1073, page_down = 1081;
constexpr int16_t home = 1071, end = 1079, insert = 1082, del = 1083;
constexpr int16_t ctrl_up = 1141, ctrl_down = 1145, ctrl_left = 1115, ctrl_right = 1116;
constexpr int16_t ctrl_home = 1119, ctrl_end = 1117, ctrl_page_up = 1132, ctrl_page_down = 1118;
constexpr int16_t f2 = 1060, f3 = 1061, f4 = 1062, f5 = 1063, f6 = 1064, f10 = 1068;
}   // namespace keys

// A choice's attribute: bits 0-1 its colour, 0x100 a heading that cannot be
// highlighted or chosen.
constexpr int16_t CHOICE_HEADING = 0x100;
// The most bytes of a speed text (its buffer holds one more).
constexpr int SPEED_TEXT_MAX = 30;

// The bytes a format routine may write (its buffer's size).
constexpr int CHOICE_TEXT_SIZE = 200;
// Writes the text of choice `index` into buffer (CHOICE_TEXT_SIZE bytes).
using ChoiceFormatRoutine = void (*)(int16_t index, char* buffer);
// Writes a label for the speed-key line and returns its width; `match` is 1
// when the highlighted choice starts with the typed text.
using SpeedPromptRoutine = int16_t (*)(int16_t row, int16_t column, int16_t color, const char* text, int16_t match);
// A key the list does not handle: 0 go on, -1 go on and redraw, any other
// value ends the list with that value.
using ChoiceKeyRoutine = int16_t (*)(int16_t key, int16_t current);

// The list's rows and columns for a call (what the list draws from).
struct ChoiceListLayout {
    int16_t reserved_rows, available_rows;
    int16_t columns, rows;          // a and m
    int16_t gap, pitch;
    int16_t box_width, box_left, list_left;
    int16_t top_row;
    int16_t title_lines, title_width;
};
ChoiceListLayout choice_list_layout(int16_t flags, const char* title, const char* instructions, int16_t count,
                                    int16_t columns, int16_t rows, int16_t width, bool with_speed_text);

// Flags: 2 the bottom line "... or F1 for help" and rows kept between
// redraws, 4 "... ESCAPE to back out, or F1 for help", 8 the two lines also
// with instructions.  choices may be null when `format` is given; width 0
// takes the longest choice.  speed_text: null, or a buffer of at least
// SPEED_TEXT_MAX + 1 bytes whose text on entry picks the first highlight.
// With path_capacity above 0 the speed text may be a path (the file
// chooser's): up to path_capacity bytes in a buffer of one more, blanks and
// capitals kept as typed, its end shown.  The choices, the title, the
// heading and the speed text are UTF-8 and shown one cell per character
// (name_cells.h; widths count characters); a typed code page 437 letter goes
// into the speed text as its UTF-8 bytes.  Returns the chosen
// index on Enter, -1 on Escape or when nothing can be chosen, or the value
// that ended the key routine.
int16_t text_choice_list(int16_t flags, const char* title, const char* heading, const char* instructions,
                         int16_t count, const char* const* choices, const int16_t* attributes, int16_t columns,
                         int16_t rows, int16_t width, int16_t current, ChoiceFormatRoutine format,
                         char* speed_text, SpeedPromptRoutine speed_prompt, ChoiceKeyRoutine key_routine,
                         int path_capacity = 0);
