/*
 * Splits text into lines and colours whole rows of the text screen, through the cell writers of
 * the text screens.
 */
#include "services/text/text_drawing.h"

#include "services/text/text_screens.h"
#include "state/keyword_state.h"

std::vector<std::string> split_text_lines(const char* text)
{
    std::vector<std::string> lines;
    if (text == nullptr || *text == '\0')
        return lines;
    std::string line;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    // The piece after the last newline counts even when empty, so "a\n" gives two lines, "a" and
    // "".
    lines.push_back(line);
    return lines;
}

void paint_text_rows(int16_t first, int16_t last, int16_t column, int16_t width, uint8_t color)
{
    for (int16_t row = first; row <= last; ++row)
        text_paint_cells(row, column, color, width);
}

void blank_text_screen()
{
    text_screen_header();
    paint_text_rows(1, 24, 0, 80, text_colors[7]);
}
