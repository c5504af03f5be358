/*
 * Reads facts about numbers back from their printed text, spreads long number texts over screen
 * rows, and holds one waiting key code. For wrapped text, layout_wrapped_text computes the pieces
 * without touching the screen; write_wrapped_text draws them and hands the last row back through
 * its row argument. The pending key is the one piece of state kept between calls.
 */
#include "files/utilities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/keyword_state.h"
#include "platform/files.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/paths.h"

int16_t decimal_exponent(long double x)
{
    // A non-finite value has no exponent in its text ("+inf", "nan").
    if (!std::isfinite(x)) return 0;
    char text[64];
    // Rounding to two digits comes before the exponent is read: 9.96 prints as "+1.0e+01", so the
    // result is 1 and not 0.
    std::snprintf(text, sizeof text, "%+.1Le", x);
    // "+d.de" is five characters; the signed exponent follows.
    return static_cast<int16_t>(std::atoi(text + 5));
}

bool ends_with_backslash(const char* text)
{
    size_t n = std::strlen(text);
    return n > 0 && text[n - 1] == '\\';
}

void trim_to_float_digits(double* x)
{
    char text[64];
    // The text is padded on the right, where strtod stops: 0.123456789 prints as "0.1234568 " and
    // comes back as 0.1234568.
    std::snprintf(text, sizeof text, "%-10.7g", *x);
    *x = std::strtod(text, nullptr);
}

void trim_to_double_digits(double* x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%-1.15lg", *x);
    *x = std::strtod(text, nullptr);
}

void warn_disk_video_slow()
{
    show_engine_message(0,
                        "This type may be slow using a real-disk based 'video' mode, but may not \n"
                        "be too bad if you have enough expanded or extended memory. Press <Esc> to \n"
                        "abort if it appears that your disk drive is working too hard.");
}

namespace {
int16_t pending_key = 0;
}

int16_t push_back_key(int16_t key)
{
    // There is one slot: a second push replaces a code not yet taken, and pushing 0 empties the
    // slot and returns what it held.
    int16_t previous = pending_key;
    pending_key = key;
    return previous;
}

WrappedLayout layout_wrapped_text(int16_t row, int16_t col, int16_t max_col, const char* text,
                                  int16_t row_limit)
{
    WrappedLayout layout{{}, row, 0};
    const int length = static_cast<int>(std::strlen(text));
    const char* point = std::strchr(text, '.');
    const int point_pos = point ? static_cast<int>(point - text) : 0;
    int start = col;
    // In "3.14" the point is at offset 1, so the text starts 2 columns right of col and its point
    // lands at col + 3.
    if (point_pos < 3) start += 3 - point_pos;
    const int continuation = start + point_pos + 1;

    const int first_row = row;
    int current_row = row;
    int column = start;
    int done = 0;
    while (done < length) {
        const int rest = length - done;
        if (column + rest <= max_col) {
            layout.pieces.push_back({static_cast<int16_t>(current_row), static_cast<int16_t>(column),
                                     std::string(text + done, static_cast<size_t>(rest))});
            break;
        }
        // Break the row at max_col; at least one character goes on each row
        // so that a continuation column at or beyond max_col still ends.
        int take = max_col - column;
        // The marker goes in column max_col itself: from column 10 with max_col 20, ten characters
        // fit whole, while eleven give ten and a marker.
        if (take < 1) take = 1;
        const bool last_allowed = current_row - first_row + 1 >= row_limit;
        std::string piece(text + done, static_cast<size_t>(take));
        piece += last_allowed ? '+' : '\\';
        layout.pieces.push_back({static_cast<int16_t>(current_row), static_cast<int16_t>(column), piece});
        done += take;
        if (last_allowed) {
            layout.result = 1;
            break;
        }
        ++current_row;
        column = continuation;
    }
    layout.last_row = static_cast<int16_t>(current_row);
    return layout;
}

int16_t write_wrapped_text(int16_t& row, int16_t col, int16_t max_col, int16_t color, const char* text,
                           int16_t row_limit)
{
    WrappedLayout layout = layout_wrapped_text(row, col, max_col, text, row_limit);
    for (const WrappedPiece& piece : layout.pieces) {
        text_write_at(piece.row, piece.column, color, piece.text.c_str());
    }
    row = layout.last_row;
    return layout.result;
}
