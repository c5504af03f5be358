// Small drawing helpers shared by the text screens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The lines of a newline-separated text (none for a null or empty text).
std::vector<std::string> split_text_lines(const char* text);
// Sets the attribute of `width` cells from `column` on rows first..last.
void paint_text_rows(int16_t first, int16_t last, int16_t column, int16_t width, uint8_t color);
// The blank screen the full-screen text screens start from: the header, and
// rows 1 to 24 in colour 7.
void blank_text_screen();
