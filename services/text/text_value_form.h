// The value form of the text screens: a titled column of labelled values to
// edit, with optional function keys and a box of extra text (for formula,
// L-system and IFS types the text of the current entry, which can scroll);
// and the one-field string prompt.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "services/text/text_fields.h"

// Row types: 'd' double, 'D' double shown and typed as an integer, 'f'
// single-precision double, 'i' 16-bit integer, 'L' 32-bit integer, 's' text
// of at most 15 characters, 'l' list, 'y' yes/no (an 'l' row over "no",
// "yes" after the form), '*' comment; PROMPT_TEXT_ROW + n a text of width n
// in the caller's buffer (`far_text`, room for n + 1 characters, or for
// text_capacity + 1 when that is larger: a file name longer than its row,
// which scrolls while it is edited).
constexpr uint16_t PROMPT_TEXT_ROW = 256;

struct PromptValue {
    uint16_t type = '*';
    double number = 0;         // 'd', 'D', 'f'
    int16_t integer = 0;       // 'i', and 'y' (0 no, 1 yes)
    int32_t long_value = 0;    // 'L'
    char text[16] = {};        // 's'
    ListChoice list;           // 'l'
    char* far_text = nullptr;  // text rows
    int text_capacity = 0;     // text rows: the longest text, when more than the width
    // An edited number outside [low, high] keeps the previous value.
    bool ranged = false;
    double low = 0, high = 0;
};

// The function-key mask of the running form: bit n (2..10) enables Fn.
extern int16_t value_form_fkey_mask;
// The first line and column of the entry text shown in the scrolling box,
// kept between forms.
extern int16_t entry_scroll_row, entry_scroll_col;

// The lines of the entry at which the stream stands, up to and including
// the one with its first "}" outside a ";" comment; -1 when the file (or a
// Ctrl-Z) ends first.
int16_t measure_entry_lines(FILE* stream);

// The text of a value shown as a whole number (a 'D' row, a type parameter
// whose prompt begins with "+", wherever it is shown): its whole part,
// truncated toward zero as the drawing reads it, "%lld"; a value beyond that
// range "%.0f".
std::string whole_number_text(double value);

// The row's display text into out (at least 81 bytes); returns its width.
int16_t format_prompt_value(char* out, const PromptValue& value);

// The key routines the form gives the field editors.
int16_t value_form_key_filter(int16_t key);
int16_t value_form_scroll_filter(int16_t key);

// Shows the form: 13 on Enter, -1 on Escape, or 1060..1068 for an enabled
// F2..F10; values hold what was edited.  The title is not changed.
int16_t text_value_form(const char* title, int16_t count, const char* const* labels, PromptValue* values,
                        int16_t fkey_mask, const char* extra_text);

// A titled box with one text field (mode as text_edit_field): what the
// editor returns.  instructions may be null.
int16_t text_string_prompt(int16_t mode, const char* title, const char* instructions, char* text,
                           int16_t field_width, FieldKeyRoutine key_routine);
// The same for a text of up to `capacity` characters (room for capacity +
// 1) in a field of field_width cells, which scrolls.
int16_t text_string_prompt_scrolled(int16_t mode, const char* title, const char* instructions, char* text,
                                    int capacity, int16_t field_width, FieldKeyRoutine key_routine);
