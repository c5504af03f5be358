/*
 * Checks by hand whether a text is a plain decimal number and builds the message that refuses one.
 * is_number_text moves one index from left to right through the helpers and accepts only if it
 * ends at the end of the text.
 */
#include "services/number_text.h"

#include <cstddef>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_blanks(const std::string& text, size_t i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

// Digits from i on: their count, with i moved past them.
size_t digits_at(const std::string& text, size_t& i)
{
    const size_t start = i;
    while (i < text.size() && is_digit(text[i]))
        ++i;
    return i - start;
}

} // namespace

bool is_number_text(const std::string& text, bool whole)
{
    size_t i = skip_blanks(text, 0);
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    size_t digits = digits_at(text, i);
    if (!whole && i < text.size() && text[i] == '.') {
        ++i;
        // Digits on both sides of the point are added up, so "5." and ".5" pass while "." has none
        // and fails.
        digits += digits_at(text, i);
    }
    if (digits == 0)
        return false;
    if (!whole && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        if (digits_at(text, i) == 0)
            return false;
    }
    // Whatever was not consumed refuses the text: "0,25" stops at the comma, and "1.5" stops at
    // the point when whole is set.
    return skip_blanks(text, i) == text.size();
}

std::string number_field_name(const char* label)
{
    std::string name;
    for (const char* p = label; *p != '\0'; ++p)
        if (*p != '&')
            name += *p;
    // Trimming follows the removal of "&", so a blank behind a leading "&" goes too. A label of
    // blanks alone gives an empty name.
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

std::string number_refusal(const char* label, const std::string& text)
{
    return number_field_name(label) + " takes a number, written with \".\" as its decimal point: \"" + text +
           "\" is not one";
}
