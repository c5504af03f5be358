#include "services/text/name_cells.h"

#include "platform/cp437.h"

namespace {

bool continuation(std::string_view text, size_t at)
{
    return at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80;
}

}   // namespace

size_t utf8_character_length(std::string_view text, size_t at, char32_t* character)
{
    const uint8_t lead = static_cast<uint8_t>(text[at]);
    char32_t c = 0xFFFD;
    size_t length = 1;
    // The second byte's range excludes overlong forms, surrogates and
    // characters past U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    size_t needed = 0;
    if (lead < 0x80) {
        c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (lead >= 0x80) {
        bool valid = needed > 0 && at + 1 < text.size() && static_cast<uint8_t>(text[at + 1]) >= low &&
                     static_cast<uint8_t>(text[at + 1]) <= high;
        for (size_t k = 2; valid && k <= needed; ++k)
            valid = continuation(text, at + k);
        if (valid) {
            for (size_t k = 1; k <= needed; ++k)
                c = (c << 6) | (static_cast<uint8_t>(text[at + k]) & 0x3F);
            length = needed + 1;
        } else {
            c = 0xFFFD;
        }
    }
    if (character != nullptr)
        *character = c;
    return length;
}

std::string name_cells(std::string_view name)
{
    std::string cells;
    cells.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        char32_t c = 0;
        const size_t length = utf8_character_length(name, at, &c);
        if (c < 0x80 && length == 1) {
            cells += static_cast<char>(c);
        } else {
            const int16_t glyph = c == 0xFFFD ? -1 : cp437::from_unicode(c);
            // The symbols of the line-break codes (◙, ♪) would break the
            // line in the writers: the stand-in shows instead.
            const bool shown = glyph > 0 && glyph != '\n' && glyph != '\r';
            cells += static_cast<char>(shown ? glyph : NAME_STAND_IN);
        }
        at += length;
    }
    return cells;
}

size_t name_width(std::string_view name)
{
    size_t count = 0;
    for (size_t at = 0; at < name.size(); at += utf8_character_length(name, at))
        ++count;
    return count;
}

size_t name_prefix_bytes(std::string_view name, size_t characters)
{
    size_t at = 0;
    for (size_t k = 0; k < characters && at < name.size(); ++k)
        at += utf8_character_length(name, at);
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
