/*
 * Runs one-line editors on the text screen, each a loop that draws the field, waits for a key and
 * acts on it until a key ends the edit. The text editor changes the caller's buffer in place as it
 * goes, while the list editor only moves an index and copies the word out at the end. Both draw
 * through show_field, and both offer keys they do not use to the caller's key routine, whose
 * non-zero result ends the loop.
 */
#include "services/text/text_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/utf8.h"
#include "services/text/name_cells.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"

namespace {

void show_field(int16_t row, int16_t column, int16_t color, const char* text, int16_t width)
{
    std::string shown(text);
    // Cutting or padding to exactly the width makes each redraw cover what a longer earlier text
    // left in the field.
    shown.resize(static_cast<size_t>(width > 0 ? width : 0), ' ');
    text_write_at_body(row, column, color, shown.c_str());
}

bool numeric_character_allowed(int16_t mode, int16_t key, size_t position)
{
    if ((mode & FIELD_NUMERIC) == 0)
        return true;
    if (std::isdigit(key) || key == '+' || key == '-')
        return true;
    if ((mode & FIELD_INTEGER) != 0)
        return false;
    // An e past the first position can be an exponent mark; typed as the first character, it is
    // replaced by the constant's digits in the editor, as p is.
    if ((key == 'e' || key == 'E') && position < 18)
        return true;
    if ((key == 'p' || key == 'P') && position == 0)
        return true;
    return key == '.';
}

}   // namespace

int16_t text_edit_field(int16_t mode, int16_t color, char* text, int16_t field_width, int16_t row, int16_t column,
                        FieldKeyRoutine key_routine)
{
    return text_edit_field_scrolled(mode, color, text, field_width, field_width, row, column, key_routine);
}

// Each pass first moves the visible window to the caret, then redraws and reads one key. Typed
// characters are handled before the switch and go straight to the next pass; editing keys go
// through the switch.
int16_t text_edit_field_scrolled(int16_t mode, int16_t color, char* text, int capacity, int16_t field_width,
                                 int16_t row, int16_t column, FieldKeyRoutine key_routine)
{
    if (field_width < 0)
        field_width = 0;
    capacity = std::max<int>(capacity, field_width);
    const size_t room = static_cast<size_t>(capacity);   // bytes
    // The cut comes before the starting text is copied, so what F5 puts back always fits the
    // buffer.
    if (std::strlen(text) > room)
        text[room] = '\0';
    const std::string start = text;
    // The text is UTF-8: the position, the field and its scrolling count
    // characters (cells), the room counts bytes.  A field as wide as its
    // text never scrolls (its caret may stand just past it); a narrower one
    // keeps the caret within its cells.
    const size_t width = static_cast<size_t>(field_width);
    const bool scrolls = room > width;
    size_t position = 0, first_shown = 0;
    bool insert = false, first = true;
    for (;;) {
        // The window moves only as far as the caret needs. With width 10 and the caret at 12,
        // first_shown becomes 3 and the caret stands in the last cell, offset 9.
        if (position < first_shown)
            first_shown = position;
        else if (scrolls && width > 0 && position >= first_shown + width)
            first_shown = position - width + 1;
        const std::string cells = name_cells(text);
        // The window can start beyond the end of the text, since the caret may move there; the
        // field is then drawn blank.
        show_field(row, column, color, first_shown < cells.size() ? cells.c_str() + first_shown : "", field_width);
        const int16_t caret_row = static_cast<int16_t>(insert ? (row | 0x8000) : row);
        const int16_t key = text_wait_key_at(caret_row, static_cast<int16_t>(column + position - first_shown));
        size_t length = std::strlen(text);
        size_t characters = name_width(text);
        if (key == keys::enter || key == keys::keypad_enter)
            return 0;
        if (key == keys::escape)
            return -1;
        if ((key >= 32 && key <= 126) || (key >= 128 && key <= 255 && (mode & FIELD_NUMERIC) == 0)) {
            // A refused character leaves everything as it was, including `first`, so the next
            // accepted one still empties the field.
            if (position >= room || !numeric_character_allowed(mode, key, position))
                continue;
            const std::string typed = typed_character_utf8(key);
            if (first) {
                text[0] = '\0';
                length = characters = 0;
                position = 0;
                first = false;
            }
            // Blanks up to a position beyond the text's end; the character
            // at the position gives way in overtype mode.
            const size_t padding = position > characters ? position - characters : 0;
            const size_t at = name_prefix_bytes(text, position);
            const size_t replaced = !insert && position < characters ? utf8::char_size(text, at) : 0;
            // The check counts bytes: in a full 8-byte text, overtyping a one-byte letter with a
            // two-byte one would need 9, so the key is ignored.
            if (length + padding + typed.size() - replaced > room)
                continue;
            std::string edited(text, at);
            edited.append(padding, ' ');
            edited += typed;
            edited.append(text + at + replaced, length - at - replaced);
            std::memcpy(text, edited.c_str(), edited.size() + 1);
            ++position;
            const char lead = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
            // A leading e or p in a non-integer number field turns into the digits of the constant
            // at once. Without FIELD_FULL_CONSTANTS it is rounded to float first, so e gives
            // 2.71828174591064; a field of width 10 keeps 9 characters, 2.7182817.
            if ((mode & (FIELD_NUMERIC | FIELD_INTEGER)) == FIELD_NUMERIC && (lead == 'e' || lead == 'p')) {
                double value = lead == 'e' ? std::exp(1.0) : 4.0 * std::atan(1.0);
                if ((mode & FIELD_FULL_CONSTANTS) == 0)
                    value = static_cast<float>(value);
                char formatted[32];
                std::snprintf(formatted, sizeof formatted, "%.15g", value);
                const size_t keep = field_width > 1 ? static_cast<size_t>(field_width - 1) : 0;
                if (std::strlen(formatted) > keep)
                    formatted[keep] = '\0';
                std::strcpy(text, formatted);
                position = 0;
            }
            continue;
        }
        // Any key that reaches this point, even one that only moves the caret, keeps the present
        // text from being emptied by the next character.
        first = false;
        switch (key) {
        case keys::backspace:
        case keys::rubout:
            if (position > 0 && position <= characters) {
                const size_t at = name_prefix_bytes(text, position - 1);
                const size_t size = utf8::char_size(text, at);
                // The count takes in the terminating zero, so the text stays closed after the tail
                // moves down.
                std::memmove(text + at, text + at + size, length - at - size + 1);
                --position;
            } else if (position > characters) {
                // Beyond the end of the text there is nothing to delete, so only the caret steps
                // back.
                --position;
            }
            break;
        case keys::del:
            if (position < characters) {
                const size_t at = name_prefix_bytes(text, position);
                const size_t size = utf8::char_size(text, at);
                std::memmove(text + at, text + at + size, length - at - size + 1);
            }
            break;
        case keys::home: position = 0; break;
        case keys::end: position = characters; break;
        case keys::left:
        case keys::ctrl_left:
            if (position > 0) --position;
            break;
        case keys::right:
        case keys::ctrl_right:
            // The caret may go past the text as far as the room; blanks are stored only once a
            // character is typed there.
            if (position < room) ++position;
            break;
        case keys::insert: insert = !insert; break;
        case keys::f5:
            std::strcpy(text, start.c_str());
            position = 0;
            insert = false;
            first = true;
            break;
        default:
            if (key_routine != nullptr) {
                const int16_t result = key_routine(key);
                if (result != 0)
                    return result;
            }
            break;
        }
    }
}

int16_t edit_list_choice(int16_t color, char* text, int16_t width, ListChoice& list, int16_t row, int16_t column,
                         FieldKeyRoutine key_routine)
{
    int16_t current = 0;
    // A text that matches no word exactly, case included, starts the list at its first word.
    for (int16_t k = 0; k < list.count; ++k)
        if (std::strcmp(list.words[k], text) == 0) {
            current = k;
            break;
        }
    const int16_t initial = current;
    int16_t result = 0;
    for (;;) {
        // An empty list ends here as if by Escape, before any word is read, and leaves the text
        // and list.current untouched.
        if (list.count <= 0) {
            result = -1;
            break;
        }
        show_field(row, column, color, list.words[current], width);
        const int16_t key = text_wait_key_at(row, column);
        if (key == keys::enter || key == keys::keypad_enter) {
            result = 0;
            break;
        }
        if (key == keys::escape) {
            result = -1;
            break;
        }
        if (key == keys::left) {
            current = static_cast<int16_t>(current == 0 ? list.count - 1 : current - 1);
        } else if (key == keys::right) {
            current = static_cast<int16_t>(current + 1 >= list.count ? 0 : current + 1);
        } else if (key >= 32 && key <= 127) {
            // The search starts after the current word and wraps round, trying the current word
            // last, so repeating a letter cycles through its words. With 3 words and current 2,
            // the first one tried is (2 + 1) % 3 = 0.
            for (int16_t step = 1; step <= list.count; ++step) {
                const int16_t k = static_cast<int16_t>((current + step) % list.count);
                if (std::tolower(static_cast<unsigned char>(list.words[k][0])) == std::tolower(key)) {
                    current = k;
                    break;
                }
            }
        } else if (key == keys::f5) {
            current = initial;
        } else if (key_routine != nullptr) {
            result = key_routine(key);
            if (result != 0)
                break;
        }
    }
    // This runs for Escape and the key routine's exits too, so a caller that wants the old word
    // back after -1 must keep its own copy.
    if (list.count > 0) {
        std::strcpy(text, list.words[current]);
        list.current = current;
    }
    return result;
}
