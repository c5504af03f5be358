/*
 * Cuts the help text's byte stream into tokens and gives each one a size in bytes and a width in
 * columns. help_scan_token looks only at the start of the text it is given, so a caller walks
 * through a text by adding up the sizes. help_find_token wraps it to pass over blocks meant for
 * the other medium, and help_measure_line sums the widths that come back. The whole-text check and
 * the formula filter walk the bytes on their own. Nothing here keeps state between calls.
 */
#include "files/help_core/help_text.h"

namespace {

bool ends_word(uint8_t c)
{
    return c <= HELP_CODE_BLANKS || c == HELP_CODE_NEWLINE || c == ' ';
}

// A word: up to a code byte or a blank, or just after a hyphen that follows
// neither a blank nor another hyphen.  A literal code takes its next byte as
// one character of the word.
int16_t scan_word(const uint8_t* text, int32_t remaining, int32_t* size, int16_t* width)
{
    int32_t k = 0;
    int16_t w = 0;
    // Starting as if after a blank keeps a leading hyphen in its word: "-5" is one token, while
    // "well-known" gives "well-" (5 columns) and then "known".
    uint8_t before = ' ';
    while (k < remaining) {
        const uint8_t c = text[k];
        if (c == HELP_CODE_LITERAL) {
            // The pair is two bytes but one column, and its character may be a blank or a code
            // value without ending the word. A literal code that is the last byte counts alone.
            k += k + 1 < remaining ? 2 : 1;
            ++w;
            before = 'x';
            continue;
        }
        if (ends_word(c))
            break;
        ++k;
        ++w;
        if (c == '-' && before != ' ' && before != '-')
            break;
        before = c;
    }
    *size = k;
    *width = w;
    return HELP_TOK_WORD;
}

}   // namespace

// Every token but the end has a size of at least 1, so a loop that adds sizes always moves on.
// scan_word keeps to this because each byte that would stop it at once has its own case here. A
// zero byte is the end even when bytes remain.
int16_t help_scan_token(const uint8_t* text, int32_t remaining, int32_t* size, int16_t* width)
{
    *size = 0;
    *width = 0;
    if (remaining <= 0)
        return HELP_TOK_END;
    switch (text[0]) {
    case 0:
        return HELP_TOK_END;
    case ' ': {
        int32_t k = 0;
        while (k < remaining && text[k] == ' ')
            ++k;
        *size = k;
        *width = static_cast<int16_t>(k > 32767 ? 32767 : k);
        return HELP_TOK_SPACES;
    }
    case HELP_CODE_BLANKS:
        *size = remaining >= 2 ? 2 : remaining;
        *width = remaining >= 2 ? text[1] : 0;
        return HELP_TOK_SPACES;
    case HELP_CODE_PARAGRAPH:
        *size = remaining >= 3 ? 3 : remaining;
        return HELP_TOK_PARAGRAPH;
    case HELP_CODE_LINK: {
        // The link's text begins after the code byte and three two-byte words: 1 + 6 = 7. A
        // literal pair in it is one column, and its second byte can't close the link.
        int32_t k = 7;
        int16_t w = 0;
        while (k < remaining && text[k] != HELP_CODE_LINK) {
            if (text[k] == HELP_CODE_LITERAL)
                ++k;
            ++k;
            ++w;
        }
        // A link cut short by the end of the text ends there.
        *size = k < remaining ? k + 1 : remaining;
        *width = w;
        return HELP_TOK_LINK;
    }
    case HELP_CODE_PAGE:
        *size = 1;
        return HELP_TOK_PAGE;
    case HELP_CODE_DOC:
        *size = 1;
        return HELP_TOK_DOC_MARK;
    case HELP_CODE_SCREEN:
        *size = 1;
        return HELP_TOK_SCREEN_MARK;
    case HELP_CODE_CENTER:
        *size = 1;
        return HELP_TOK_CENTER;
    case HELP_CODE_NEWLINE:
        *size = 1;
        return HELP_TOK_NEWLINE;
    default:
        return scan_word(text, remaining, size, width);
    }
}

int16_t help_find_token(int16_t mode, const uint8_t* text, int32_t remaining, int32_t* size, int16_t* width)
{
    const int16_t kind = help_scan_token(text, remaining, size, width);
    const int16_t skipped = mode == HELP_MODE_SCREEN ? HELP_TOK_DOC_MARK
                            : mode == HELP_MODE_DOCUMENT ? HELP_TOK_SCREEN_MARK
                                                         : -1;
    if (kind != skipped)
        return kind;
    // The other medium's block, up to and including its closing marker.
    int32_t k = *size;
    while (k < remaining) {
        int32_t s;
        int16_t w;
        // Going token by token keeps a marker value among a link's or paragraph's operands from
        // closing the block. In screen mode the bytes 5, 'a', 'b', 5 give size 1 + 2 + 1 = 4 and
        // width 0.
        const int16_t inner = help_scan_token(text + k, remaining - k, &s, &w);
        if (inner == HELP_TOK_END) {
            k = remaining;
            break;
        }
        k += s;
        if (inner == kind)
            break;
    }
    *size = k;
    *width = 0;
    return kind;
}

// New lines inside a block of the other medium don't end the line, because help_find_token hands
// the block over as one mark of width 0.
int16_t help_measure_line(int16_t mode, const uint8_t* text, int32_t remaining)
{
    int32_t k = 0;
    int32_t total = 0;
    while (k < remaining) {
        int32_t s;
        int16_t w;
        const int16_t kind = help_find_token(mode, text + k, remaining - k, &s, &w);
        if (kind == HELP_TOK_END || kind == HELP_TOK_NEWLINE || kind == HELP_TOK_PARAGRAPH || kind == HELP_TOK_PAGE)
            break;
        if (kind == HELP_TOK_WORD || kind == HELP_TOK_LINK || kind == HELP_TOK_SPACES)
            total += w;
        k += s;
    }
    return static_cast<int16_t>(total > 32767 ? 32767 : total);
}

bool help_text_is_whole(const uint8_t* text, int32_t length)
{
    int32_t k = 0;
    while (k < length) {
        switch (text[k]) {
        case HELP_CODE_LITERAL:
        case HELP_CODE_BLANKS:
            // Steps are taken without a bounds check, so a code cut short leaves k past the length
            // and the final comparison fails: a lone blanks code at 2 in a text of 3 bytes gives k
            // = 4.
            k += 2;
            break;
        case HELP_CODE_PARAGRAPH:
            k += 3;
            break;
        case HELP_CODE_LINK: {
            int32_t end = k + 7;
            while (end < length && text[end] != HELP_CODE_LINK)
                end += text[end] == HELP_CODE_LITERAL ? 2 : 1;
            if (end >= length)
                return false;
            k = end + 1;
            break;
        }
        default:
            ++k;
            break;
        }
    }
    return k == length;
}

std::string help_formula_lines(const uint8_t* text, int32_t length, int max_lines, int* lines_found)
{
    // A character below 16 other than the new line ends the text.
    int32_t usable = 0;
    while (usable < length && (text[usable] >= 16 || text[usable] == '\n'))
        ++usable;
    std::string out;
    int found = 0;
    int32_t k = 0;
    while (k < usable) {
        int32_t end = k;
        while (end < usable && text[end] != '\n')
            ++end;
        const int32_t line_length = end - k;
        int32_t blanks = 0;
        while (blanks < line_length && text[k + blanks] == ' ')
            ++blanks;
        // An empty line, one of no more than four blanks, or one that does
        // not begin with a blank ends the lines.
        if ((blanks == line_length && line_length <= 4) || blanks == 0)
            break;
        ++found;
        // Lines past the limit are still counted but no longer copied.
        if (found <= max_lines) {
            // At most four blanks go, so deeper indents keep their difference: a line with six
            // leading blanks keeps two.
            const int32_t cut = blanks < 4 ? blanks : 4;
            if (found > 1)
                out += '\n';
            out.append(reinterpret_cast<const char*>(text + k + cut), static_cast<size_t>(line_length - cut));
        }
        k = end + 1;
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (lines_found != nullptr)
        *lines_found = found;
    return out;
}
