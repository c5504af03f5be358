// The program's texts are UTF-8 bytes: what a user types, the names of the
// file system, the texts of windows and controls.  A character is a
// well-formed UTF-8 sequence of 1 to 4 bytes; any other byte (a Latin-1
// letter of an older file, a sequence cut short) is a character of one byte
// of its own, so that every text has characters, none is changed by being
// walked, and a name that is not UTF-8 keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The bytes of the well-formed UTF-8 sequence that starts at `at` (1 to 4);
// 0 when the bytes there are none (at the end too).
inline size_t sequence_at(std::string_view s, size_t at)
{
    if (at >= s.size())
        return 0;
    const auto byte = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(at);
    if (b < 0x80)
        return 1;
    size_t size = 0;
    unsigned char low = 0x80, high = 0xBF;   // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        size = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        size = 3;
        if (b == 0xE0) low = 0xA0;           // no overlong form
        if (b == 0xED) high = 0x9F;          // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        size = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;          // at most U+10FFFF
    } else {
        return 0;
    }
    if (at + size > s.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t k = 2; k < size; ++k)
        if (!is_continuation(byte(at + k)))
            return 0;
    return size;
}

// The bytes of the character at `at` (0 at the end).
inline size_t char_size(std::string_view s, size_t at)
{
    if (at >= s.size())
        return 0;
    const size_t n = sequence_at(s, at);
    return n == 0 ? 1 : n;
}

// The character boundary at or before `at`: `at` itself unless it falls
// inside a character, whose start it then is.
inline size_t floor(std::string_view s, size_t at)
{
    if (at >= s.size())
        return s.size();
    for (size_t back = 1; back <= 3 && back <= at; ++back)
        if (sequence_at(s, at - back) > back)
            return at - back;
    return at;
}

// The boundary after the character at the boundary `at` (the text's size at
// its end).
inline size_t next(std::string_view s, size_t at)
{
    return at >= s.size() ? s.size() : at + char_size(s, at);
}

// The boundary before the boundary `at` (0 at the start).
inline size_t previous(std::string_view s, size_t at)
{
    if (at == 0)
        return 0;
    if (at > s.size())
        return s.size();
    for (size_t back = 2; back <= 4 && back <= at; ++back)
        if (sequence_at(s, at - back) == back)
            return at - back;
    return at - 1;
}

// The characters of a text.
inline size_t count(std::string_view s)
{
    size_t characters = 0;
    for (size_t at = 0; at < s.size(); at = next(s, at))
        ++characters;
    return characters;
}

// The code point of the character at `at`; a byte that is no part of a
// well-formed sequence gives `stray` (its own value when `stray` is 0: the
// Latin-1 letter an older text meant).
inline char32_t code_point_at(std::string_view s, size_t at, char32_t stray = 0)
{
    const size_t n = sequence_at(s, at);
    if (n == 0)
        return at < s.size() && stray == 0 ? char32_t(static_cast<unsigned char>(s[at])) : stray;
    const auto byte = [&s, at](size_t k) { return char32_t(static_cast<unsigned char>(s[at + k])); };
    switch (n) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

// The UTF-8 bytes of a code point (empty for a surrogate or one above
// U+10FFFF, which no text holds).
inline std::string encode(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return out;
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The first `size` bytes of a text, less the part of a character they would
// cut: a text cut so never holds half a character.
inline size_t cut(std::string_view s, size_t size) { return size >= s.size() ? s.size() : floor(s, size); }

}   // namespace utf8
