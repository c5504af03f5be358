// The help text's byte stream: its codes, the token scanner, the line
// measure, the page layout that the viewer draws with and the compiler
// paginates with, and the filter that turns a formula label's text into the
// lines the type form shows.  Standard library only: the help compiler is
// built from this folder too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Codes of the topic text.
inline constexpr uint8_t HELP_CODE_LITERAL = 1;     // next byte is a character
inline constexpr uint8_t HELP_CODE_PARAGRAPH = 2;   // + first-line column, indent
inline constexpr uint8_t HELP_CODE_LINK = 3;        // + topic, offset, page (u16 each), text, 3
inline constexpr uint8_t HELP_CODE_PAGE = 4;        // page break
inline constexpr uint8_t HELP_CODE_DOC = 5;         // document-only block start / end
inline constexpr uint8_t HELP_CODE_SCREEN = 6;      // screen-only block start / end
inline constexpr uint8_t HELP_CODE_CENTER = 7;      // centre the rest of the line
inline constexpr uint8_t HELP_CODE_BLANKS = 8;      // + count: that many blanks
inline constexpr uint8_t HELP_CODE_NEWLINE = 10;

// Special link targets.
inline constexpr int16_t HELP_TARGET_PRINT = -100;
inline constexpr int16_t HELP_TARGET_NOTHING = -101;

// Token kinds.
enum HelpToken : int16_t {
    HELP_TOK_END = 0,
    HELP_TOK_SPACES = 1,
    HELP_TOK_LINK = 2,
    HELP_TOK_PARAGRAPH = 3,
    HELP_TOK_NEWLINE = 4,
    HELP_TOK_PAGE = 5,
    HELP_TOK_WORD = 6,
    HELP_TOK_DOC_MARK = 7,
    HELP_TOK_SCREEN_MARK = 8,
    HELP_TOK_CENTER = 9,
};

// Modes of help_find_token and help_measure_line.
inline constexpr int16_t HELP_MODE_SCREEN = 1;
inline constexpr int16_t HELP_MODE_DOCUMENT = 2;

int16_t help_scan_token(const uint8_t* text, int32_t remaining, int32_t* size, int16_t* width);
int16_t help_find_token(int16_t mode, const uint8_t* text, int32_t remaining, int32_t* size, int16_t* width);
int16_t help_measure_line(int16_t mode, const uint8_t* text, int32_t remaining);

// True when every code of the text has its operand bytes inside it and
// every link its three words and closing code: a text cut short inside a
// token, or a link that runs to the end, is not whole.
bool help_text_is_whole(const uint8_t* text, int32_t length);

// The u16 fields of a link token (at its code byte).
inline uint16_t help_link_word(const uint8_t* link, int k)
{
    return static_cast<uint16_t>(link[1 + 2 * k] | (link[2 + 2 * k] << 8));
}

// ---- Page layout (screen mode) ----
inline constexpr int16_t HELP_PAGE_ROWS = 22;
inline constexpr int16_t HELP_PAGE_COLUMNS = 78;
inline constexpr int32_t HELP_PAGE_MAX_BYTES = 2000;

// One visible piece placed by the layout: a word, a link or the blanks of a
// spaces token.  `offset` is its position in the text given to the layout.
struct HelpPlacement {
    int16_t kind;     // HELP_TOK_WORD, HELP_TOK_LINK or HELP_TOK_SPACES
    int16_t row, column, width;
    int32_t offset, size;
};

struct HelpLayoutEnd {
    int32_t end;          // bytes of the text that belong to the page
    int16_t next_margin;  // the margin of the page that follows
    bool full;            // true when the rows ran out before the text
};

// Lays out text from its start: a margin of 0 or more starts inside a
// paragraph at that column.  Stops before the first piece that would fall on
// row `rows` or below; `place` (may be null) is called for every piece.
template <typename Place>
HelpLayoutEnd help_layout_page(const uint8_t* text, int32_t length, int16_t margin, int16_t rows, Place&& place);

// ---- The type form's formula lines ----
// The lines that a formula label's text gives: at most `max_lines`, each
// without up to four leading blanks, joined by new lines.  `lines_found`
// gets the count of lines the rules would take with no limit.
std::string help_formula_lines(const uint8_t* text, int32_t length, int max_lines, int* lines_found);

#include "files/help_core/help_layout.inl"
