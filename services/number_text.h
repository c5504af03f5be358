// The texts a number field takes and the message that refuses one: the
// Windows dialogs and the text value form read their number fields alike,
// whatever the user's locale.
#pragma once
#include <string>

// Whether the text is blanks, an optional sign, digits with an optional "."
// and fraction (at least one digit) and an optional exponent ("e" or "E",
// an optional sign, digits), then blanks.  A whole number (`whole`) is the
// sign and digits only.  "0,25", "1e", "inf", "nan", "0x1A" and "" are none.
bool is_number_text(const std::string& text, bool whole = false);

// A field's name in a message: its label without "&", blanks trimmed.
std::string number_field_name(const char* label);

// The message that refuses a field's text that is no number: the field's
// name, that it takes a number written with ".", and the text.
std::string number_refusal(const char* label, const std::string& text);
