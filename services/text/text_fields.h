// The one-line field editors of the text screens: a text or number field,
// and a field whose value is one word of a fixed list.
#pragma once
#include <cstdint>

// Editor modes of text_edit_field.
constexpr int16_t FIELD_NUMERIC = 1, FIELD_INTEGER = 2, FIELD_FULL_CONSTANTS = 4;

// A key the editors do not handle: 0 ignores it, any other value ends the
// editor with that value.
using FieldKeyRoutine = int16_t (*)(int16_t key);

// Edits `text` (room for field_width + 1 bytes) in place at (row, column):
// 0 on Enter, -1 on Escape (the edits stay), or the non-zero value of the key
// routine.  The first character typed empties the field; F5 starts over from
// the starting text.  The text is UTF-8 and shown one cell per character
// (name_cells.h); a text field takes a typed code page 437 letter as its
// UTF-8 bytes, and the caret, Backspace and Delete move over whole
// characters.  The field's width counts characters, its room bytes.
int16_t text_edit_field(int16_t mode, int16_t color, char* text, int16_t field_width, int16_t row, int16_t column,
                        FieldKeyRoutine key_routine);
// The same for a text of up to `capacity` bytes (room for capacity + 1,
// capacity at least field_width) shown in field_width cells: the field
// scrolls so that the caret stays in it (a file name longer than its field).
int16_t text_edit_field_scrolled(int16_t mode, int16_t color, char* text, int capacity, int16_t field_width,
                                 int16_t row, int16_t column, FieldKeyRoutine key_routine);

// One list of words to choose from.
struct ListChoice {
    int16_t current = 0;
    int16_t width = 0;
    const char* const* words = nullptr;
    int16_t count = 0;
};

// Edits a list field: Left and Right step through the words, a letter goes
// to the next word starting with it, F5 goes back to the first word shown.
// 0 on Enter, -1 on Escape, or the key routine's non-zero value; `text`
// (room for the longest word) receives the chosen word on every return and
// list.current its index.
int16_t edit_list_choice(int16_t color, char* text, int16_t width, ListChoice& list, int16_t row, int16_t column,
                         FieldKeyRoutine key_routine);
