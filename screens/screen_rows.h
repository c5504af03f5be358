// The rows of the option screens' value forms: a column of labels and
// values built one row at a time, and the small rules the screens share.
#pragma once
#include <cstdint>
#include <cstring>

#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_value_form.h"

constexpr int FORM_ROWS_MAX = 40;

struct FormRows {
    const char* labels[FORM_ROWS_MAX] = {};
    PromptValue values[FORM_ROWS_MAX];
    int16_t count = 0;

    // Each adds a row and returns its index.
    int16_t label(const char* text);
    int16_t number(uint16_t type, const char* text, double x);   // 'd', 'D', 'f'
    int16_t integer(const char* text, int16_t n);                 // 'i'
    int16_t long_value(const char* text, int32_t n);              // 'L'
    int16_t yes_no(const char* text, bool yes);                   // 'y'
    int16_t list(const char* text, const char* const* words, int16_t count, int16_t width, int16_t current);
    int16_t text(const char* text, const char* value);            // 's' (15 characters)
    // A file name in the caller's buffer (room for capacity + 1), shown in
    // 15 characters and scrolled while it is edited.
    int16_t name_text(const char* text, char* buffer, int capacity);

    // What a row holds after the form: the number, integer, the chosen
    // list word or yes/no answer, the text.
    double number_at(int16_t row) const { return values[row].number; }
    int16_t integer_at(int16_t row) const { return values[row].integer; }
    int32_t long_at(int16_t row) const { return values[row].long_value; }
    int16_t choice_at(int16_t row) const { return values[row].list.current; }
    bool yes_at(int16_t row) const { return values[row].list.current != 0; }
    const char* text_at(int16_t row) const { return values[row].text; }
    // True when an 's' row's text differs from the text it showed (a value
    // longer than the field shows cut; an untouched row keeps the value).
    bool text_edited(int16_t row, const char* original) const;

    int16_t show(const char* title, int16_t fkey_mask, const char* extra_text)
    {
        return text_value_form(title, count, labels, values, fkey_mask, extra_text);
    }
};

// Sets help_topic for the life of the object and puts the former one back.
class HelpTopicScope {
public:
    explicit HelpTopicScope(int16_t topic) : saved_(help_topic) { help_topic = topic; }
    ~HelpTopicScope() { help_topic = saved_; }
    HelpTopicScope(const HelpTopicScope&) = delete;
    HelpTopicScope& operator=(const HelpTopicScope&) = delete;

private:
    int16_t saved_;
};

// The function-key bit of the value form for Fn.
constexpr int16_t fkey_bit(int n) { return static_cast<int16_t>(1 << n); }
