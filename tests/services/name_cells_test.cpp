// Names as the text screens show them: one code page 437 cell per UTF-8
// character, the glyph where the code page has the letter, the stand-in
// where it has none and for every byte that is no valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "services/text/name_cells.h"

namespace {

const std::string S(1, char(NAME_STAND_IN));

}   // namespace

TEST(NameCells, EachCharacterTakesOneCellItsGlyphOrTheStandIn)
{
    struct Case {
        const char* what;
        std::string name;
        std::string cells;
    } cases[] = {
        {"plain ASCII, blanks and controls as they are", "my file.gif\n\x11", "my file.gif\n\x11"},
        {"German letters", "Stra\xC3\x9F" "e \xC3\x84rger \xC3\xBC \xC3\xA9", "Stra\xE1" "e \x8Erger \x81 \x82"},
        {"Spanish letters and the no-break space", "\xC3\xB1" "and\xC3\xBA\xC2\xA0!", "\xA4" "and\xA3\xFF!"},
        {"Greek letters the code page holds, and one it lacks", "\xCE\xB1\xCF\x80\xCE\xA3\xCE\xB2",
         "\xE0\xE3\xE4" + S},
        {"a symbol of a control code shows as itself", "\xE2\x98\xBA", "\x01"},
        {"the symbols of the line breaks do not break the line", "a\xE2\x97\x99" "b\xE2\x99\xAA", "a" + S + "b" + S},
        {"Cyrillic", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.gif", S + S + S + S + ".gif"},
        {"CJK, three bytes a character", "\xE6\x97\xA5\xE6\x9C\xAC", S + S},
        {"four bytes a character", "\xF0\x9F\x98\x80x", S + "x"},
        {"a Latin-1 byte", "Stra\xDF" "e", "Stra" + S + "e"},
        {"a lone continuation byte", "a\x80z", "a" + S + "z"},
        {"a sequence cut by the end", "ab\xE6\x97", "ab" + S + S},
        {"a sequence cut by ASCII", "\xC3z", S + "z"},
        {"an overlong form", "\xC0\xAF", S + S},
        {"a surrogate", "\xED\xA0\x80", S + S + S},
        {"past U+10FFFF", "\xF4\x90\x80\x80", S + S + S + S},
        {"bytes that never start a character", "\xFE\xFF", S + S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(name_cells(c.name), c.cells);
        EXPECT_EQ(name_width(c.name), c.cells.size());
        // Whole characters: the first k characters' bytes give the first k
        // cells, and all of them the whole name.
        for (size_t k = 0; k <= c.cells.size(); ++k)
            EXPECT_EQ(name_cells(c.name.substr(0, name_prefix_bytes(c.name, k))), c.cells.substr(0, k)) << k;
        EXPECT_EQ(name_prefix_bytes(c.name, c.cells.size() + 3), c.name.size());
    }
}

TEST(NameCells, ATypedCodePageLetterBecomesItsUtf8Bytes)
{
    struct Case {
        int16_t key;
        std::string bytes;
    } cases[] = {
        {'a', "a"},          {' ', " "},          {'~', "~"},          {0xE1, "\xC3\x9F"},
        {0x8E, "\xC3\x84"},  {0xA4, "\xC3\xB1"},  {0xE3, "\xCF\x80"},  {0xFF, "\xC2\xA0"},
        {0xB1, "\xE2\x96\x92"}, {8, ""},         {13, ""},            {127, ""},
        {1072, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(typed_character_utf8(c.key), c.bytes);
        if (c.key >= 128 && c.key <= 255) {
            EXPECT_EQ(name_cells(c.bytes), std::string(1, char(c.key)));
        }
    }
}
