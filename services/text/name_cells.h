// Names on the text screens.  File, folder and entry names and the comments
// a user writes are UTF-8 text; a cell of the text window holds one code page
// 437 byte.  A name takes one cell per character: the code page's glyph where
// it has the letter (é, ü, ß, Ä, ñ, ...), else NAME_STAND_IN.  A byte that is
// not part of a valid UTF-8 character (a name in another encoding) is one
// character of its own and shows as the stand-in too.  Bytes 0-127 are their
// own cells, so program texts, line breaks and the cut marker pass unchanged.
// The name's bytes themselves are never changed: only what is shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The cell of a character that code page 437 lacks: the medium shade,
// which is no letter, no wildcard and no frame.
inline constexpr uint8_t NAME_STAND_IN = 0xB1;

// The cells that show a name, one byte per character.
std::string name_cells(std::string_view name);
// The cells the name takes (its characters).
size_t name_width(std::string_view name);
// The bytes of the name's first `characters` characters (all of it when it
// has fewer).
size_t name_prefix_bytes(std::string_view name, size_t characters);
// The UTF-8 bytes of a character typed on the text window (a KeyCode):
// printable ASCII as itself, a code page 437 character (128..255) as its
// letter's UTF-8 form; empty for any other key.
std::string typed_character_utf8(int16_t key);
