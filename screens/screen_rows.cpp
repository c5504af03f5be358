/*
 * Builds the rows of a value form, each a label and a typed value stored at the same index. The
 * row methods fill a fresh PromptValue and pass it to one shared helper, whose returned index the
 * caller keeps to read the answer back after the form has run.
 */
#include "screens/screen_rows.h"

#include <cstdio>

namespace {
int16_t add(FormRows& rows, const char* text, const PromptValue& value)
{
    // A full form drops the new row and returns the last index, 39, so the result still lies
    // within the arrays.
    if (rows.count >= FORM_ROWS_MAX)
        return static_cast<int16_t>(rows.count - 1);
    // Only the pointer is kept, so the label text must outlive the form.
    rows.labels[rows.count] = text;
    rows.values[rows.count] = value;
    return rows.count++;
}
}   // namespace

int16_t FormRows::label(const char* text) { return add(*this, text, PromptValue{}); }

int16_t FormRows::number(uint16_t type, const char* text, double x)
{
    PromptValue v;
    v.type = type;
    v.number = x;
    return add(*this, text, v);
}

int16_t FormRows::integer(const char* text, int16_t n)
{
    PromptValue v;
    v.type = 'i';
    v.integer = n;
    return add(*this, text, v);
}

int16_t FormRows::long_value(const char* text, int32_t n)
{
    PromptValue v;
    v.type = 'L';
    v.long_value = n;
    return add(*this, text, v);
}

int16_t FormRows::yes_no(const char* text, bool yes)
{
    PromptValue v;
    v.type = 'y';
    v.integer = yes ? 1 : 0;
    // yes_at and choice_at read the list position, not the integer, so both start with the same
    // answer.
    v.list.current = yes ? 1 : 0;
    return add(*this, text, v);
}

int16_t FormRows::list(const char* text, const char* const* words, int16_t word_count, int16_t width,
                       int16_t current)
{
    PromptValue v;
    v.type = 'l';
    v.list = ListChoice{current, width, words, word_count};
    return add(*this, text, v);
}

int16_t FormRows::text(const char* text, const char* value)
{
    PromptValue v;
    v.type = 's';
    std::snprintf(v.text, sizeof v.text, "%s", value);
    return add(*this, text, v);
}

int16_t FormRows::name_text(const char* text, char* buffer, int capacity)
{
    PromptValue v;
    v.type = uint16_t(PROMPT_TEXT_ROW + 15);
    v.far_text = buffer;
    v.text_capacity = capacity;
    return add(*this, text, v);
}

bool FormRows::text_edited(int16_t row, const char* original) const
{
    // Cutting the original to the field's size, as text() did, keeps an untouched long value from
    // counting as edited.
    char shown[sizeof values[row].text];
    std::snprintf(shown, sizeof shown, "%s", original);
    return std::strcmp(shown, values[row].text) != 0;
}
