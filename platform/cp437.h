// Code page 437 (the OEM character set of the text window) and Unicode, and
// the 16 colours of a colour text screen.
#pragma once
#include "platform/win_types.h"

#include <cstdint>
#include <string>

namespace cp437 {

// The Unicode character shown for a CP437 byte; 0x01-0x1F and 0x7F are
// their symbols (smileys, card suits, arrows, the house), 0x00 a blank.
char32_t to_unicode(uint8_t byte);
// The CP437 byte of a Unicode character, or -1 when the code page has none.
// Printable ASCII maps to itself.
int16_t from_unicode(char32_t character);
// Appends the UTF-8 form of a character (utf8::encode).
void append_utf8(std::string& out, char32_t character);

// The 16 colours of an attribute nibble (RGB): the dark colours, light
// grey, then black for 8 (not dark grey) and the bright colours.
extern const COLORREF text_screen_colors[16];
// The nibble whose colour is `color`; black gives 0, a colour outside the
// table the nearest entry.
uint8_t nibble_of_color(COLORREF color);

// One dump of an 80 x 25 text screen: 25 lines of the characters as UTF-8,
// 25 lines of 80 attribute bytes in hex (two digits each), then
// "caret COLUMN ROW shape SHAPE shown 0|1".
std::string dump_cells(const uint8_t* cells, const uint8_t* attrs, int16_t caret_column, int16_t caret_row,
                       int16_t caret_shape, bool caret_shown);

}   // namespace cp437
