// Small routines used across the program: the decimal exponent of a number,
// finding a file along the search path, rounding reals through their text,
// long number texts on text screens, a warning box and a pending-key slot.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/paths.h"

// The exponent of x written with one digit after the point ("%+.1Le"):
// 1234.5 gives 3, 0.00012 gives -4, 9.96 gives 1.  An infinite or
// not-a-number x gives 0.
int16_t decimal_exponent(long double x);

// find_file_on_path lives with the path routines.

// True when text is not empty and its last character is a backslash.
bool ends_with_backslash(const char* text);

// Replace x by the value of its "%-10.7g" (seven digits) or "%-1.15lg"
// (fifteen digits) text.
void trim_to_float_digits(double* x);
void trim_to_double_digits(double* x);

// Shows the warning about slow disk-based video with the engine's box.
void warn_disk_video_slow();

// Stores a key code as the key to handle next; returns the code stored
// before (initially 0).
int16_t push_back_key(int16_t key);

// ---- Long number texts on a text screen ----
// One piece of a wrapped text: written at (row, column).
struct WrappedPiece {
    int16_t row;
    int16_t column;
    std::string text;   // the characters of the piece and its row-end marker
};

struct WrappedLayout {
    std::vector<WrappedPiece> pieces;
    int16_t last_row;   // the row counter after writing
    int16_t result;     // 0 written whole, 1 cut at the row limit
};

// Lays out text from (row, col): texts with fewer than 3 characters before
// their first "." (0 without one) start that many columns further right so
// that points line up; continuation rows start one column after the point.
// A row that cannot take the rest ends at max_col with "\", or with "+" on the
// last row the limit allows, which ends the text.
WrappedLayout layout_wrapped_text(int16_t row, int16_t col, int16_t max_col, const char* text,
                                  int16_t row_limit);

// Writes the layout with `text_write_at`; row ends at the last row written.
// Returns 0 when the whole text was written, 1 when it was cut.
int16_t write_wrapped_text(int16_t& row, int16_t col, int16_t max_col, int16_t color, const char* text,
                           int16_t row_limit);
