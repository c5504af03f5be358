// The page layout of help_text.h (a template: the viewer draws through it,
// the compiler measures through it).
#pragma once

template <typename Place>
HelpLayoutEnd help_layout_page(const uint8_t* text, int32_t length, int16_t margin, int16_t rows, Place&& place)
{
    int16_t row = 0, column = 0, indent = 0;
    bool in_paragraph = false;
    if (margin >= 0) {
        in_paragraph = true;
        column = margin;
        indent = margin;
    }
    int32_t k = 0;
    auto stop = [&](int32_t at) {
        return HelpLayoutEnd{at, static_cast<int16_t>(in_paragraph ? indent : -1), true};
    };
    while (k < length) {
        int32_t size;
        int16_t width;
        const int16_t kind = help_find_token(HELP_MODE_SCREEN, text + k, length - k, &size, &width);
        if (kind == HELP_TOK_END)
            break;
        switch (kind) {
        case HELP_TOK_SPACES:
            if (in_paragraph && column + width > HELP_PAGE_COLUMNS) {
                // A break drops the blanks.
                ++row;
                column = indent;
                if (row >= rows)
                    return stop(k + size);
                break;
            }
            if (row >= rows)
                return stop(k);
            place(HelpPlacement{kind, row, column, width, k, size});
            column = static_cast<int16_t>(column + width);
            break;
        case HELP_TOK_WORD:
        case HELP_TOK_LINK:
            if (in_paragraph && column + width > HELP_PAGE_COLUMNS && column > indent) {
                ++row;
                column = indent;
            }
            if (row >= rows)
                return stop(k);
            place(HelpPlacement{kind, row, column, width, k, size});
            column = static_cast<int16_t>(column + width);
            break;
        case HELP_TOK_PARAGRAPH: {
            if (in_paragraph) {
                if (row + 1 >= rows)
                    return stop(k);
                ++row;
            } else if (row >= rows) {
                return stop(k);
            }
            const int16_t first = size >= 2 ? text[k + 1] : 0;
            indent = size >= 3 ? text[k + 2] : 0;
            column = first;
            in_paragraph = true;
            break;
        }
        case HELP_TOK_NEWLINE:
            in_paragraph = false;
            ++row;
            column = 0;
            break;
        case HELP_TOK_PAGE:
            in_paragraph = false;
            break;
        case HELP_TOK_CENTER: {
            if (row >= rows)
                return stop(k);
            const int16_t rest = help_measure_line(HELP_MODE_SCREEN, text + k + size, length - k - size);
            column = static_cast<int16_t>(rest < HELP_PAGE_COLUMNS ? (HELP_PAGE_COLUMNS - rest) / 2 : 0);
            break;
        }
        default:   // markers take no room
            break;
        }
        k += size;
    }
    return HelpLayoutEnd{length, static_cast<int16_t>(in_paragraph ? indent : -1), false};
}
