#include "services/text/name_cells.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

std::string name_cells(std::string_view name)
{
    std::string cells;
    cells.reserve(name.size());
    for (size_t at = 0; at < name.size(); at = utf8::next(name, at)) {
        // A byte of no valid character is U+FFFD here: the stand-in.
        const char32_t c = utf8::code_point_at(name, at, 0xFFFD);
        if (c < 0x80) {
            cells += static_cast<char>(c);
        } else {
            const int16_t glyph = c == 0xFFFD ? -1 : cp437::from_unicode(c);
            // The symbols of the line-break codes (◙, ♪) would break the
            // line in the writers: the stand-in shows instead.
            const bool shown = glyph > 0 && glyph != '\n' && glyph != '\r';
            cells += static_cast<char>(shown ? glyph : NAME_STAND_IN);
        }
    }
    return cells;
}

size_t name_width(std::string_view name) { return utf8::count(name); }

size_t name_prefix_bytes(std::string_view name, size_t characters)
{
    size_t at = 0;
    for (size_t k = 0; k < characters && at < name.size(); ++k)
        at = utf8::next(name, at);
    return at;
}

std::string typed_character_utf8(int16_t key)
{
    std::string out;
    if (key >= 32 && key <= 126)
        out += static_cast<char>(key);
    else if (key >= 128 && key <= 255)
        cp437::append_utf8(out, cp437::to_unicode(static_cast<uint8_t>(key)));
    return out;
}
