// The keyword parser frame: one argument of the keyword language
// ("name=field/field/...") is split, every field is read as an integer, a
// real, a yes/no letter and a text at once, and the keyword's handler applies
// it and answers with a change mask.
#pragma once
#include <cstdint>
#include <string>

#include "files/setting_ranges.h"

// Change masks returned by process_keyword and by every handler.
constexpr int16_t CHANGE_REFUSED = -1;   // refused, already reported
constexpr int16_t CHANGE_NOTHING = 0;    // nothing an image depends on
constexpr int16_t CHANGE_FRACTAL = 1;    // fractal settings (bit 0)
constexpr int16_t CHANGE_3D = 2;         // 3D settings (bit 1)
constexpr int16_t CHANGE_OPTIONS = 3;    // the option class (bits 0 and 1)
constexpr int16_t CHANGE_3D_ON = 6;      // 3D switched on (bits 1 and 2)
constexpr int16_t CHANGE_RESET = 9;      // reset (bits 0 and 3)

// Modes of every reading of keyword settings.
constexpr int16_t MODE_COMMAND_LINE = 0;  // command line and command files
constexpr int16_t MODE_SETUP_INI = 1;     // kvsetup.ini
constexpr int16_t MODE_PAR_ENTRY = 2;     // entry read at run time, command string, formula settings
constexpr int16_t MODE_STARTUP_ENTRY = 3; // entry named on the command line

// A parameter that is still to take its type's default (largest f32).
constexpr double UNSET_REAL = 3.4028234663852886e38;

constexpr int KEYWORD_NAME_MAX = 20;
constexpr int KEYWORD_REALS = 16;
constexpr int KEYWORD_INTEGERS = 64;

// The parsed form of one argument; lives only while process_keyword runs.
struct KeywordArgument {
    std::string argument;             // the whole argument, lower-cased (for reports)
    char name[KEYWORD_NAME_MAX + 1] = {};
    char* value = nullptr;            // text after the first "=" ("" when none)
    int16_t field_count = 0;
    int16_t numeric_count = 0;
    int16_t integer_count = 0;
    int16_t first_integer = 0;        // -32767 when the first field is no integer
    bool first_is_integer = false;    // the first field was read as an integer
    double real_values[KEYWORD_REALS] = {};
    const char* real_texts[KEYWORD_REALS] = {};  // start of each numeric field's text
    int16_t integer_values[KEYWORD_INTEGERS] = {};
    // Integers as read in 64 bits, before the cut to 16 bits.
    int64_t wide_integers[KEYWORD_INTEGERS] = {};
    bool integer_fields[KEYWORD_INTEGERS] = {};   // the field was read as an integer
    char first_chars[KEYWORD_REALS] = {};
    // 1 for a field that is a yes word of keyword_words::yes_no, 0 for a no
    // word, -1 for any other; slot 0 is -1 unless the value is that one field.
    int16_t yes_no[KEYWORD_REALS] = {};
};

// A keyword's handler: applies the parsed value, returns a change mask or
// CHANGE_REFUSED (after refuse_argument).
using KeywordHandler = int16_t (*)(KeywordArgument& arg, int16_t mode);

// Parses one argument (modified in place: lower-cased and cut) and runs its
// keyword's handler.  Returns the change mask, -1 when refused.
int16_t process_keyword(char* argument, int16_t mode);

// Splits and reads an argument into `out` without running a handler.
// Returns false when the name is longer than 20 characters.  `argument` is
// modified as by process_keyword.
bool parse_keyword_argument(char* argument, KeywordArgument& out);

// Reports the argument with the "Oops" text and returns CHANGE_REFUSED.
int16_t refuse_argument(const KeywordArgument& arg);
// Refuses an argument that names a file, shown whole with the reason.
int16_t refuse_file_argument(const KeywordArgument& arg, const std::string& why);
// False, with the argument refused and the reason said, when the value is
// longer than a file name may be (platform/files.h).
bool file_name_value_taken(const KeywordArgument& arg);
// Refuses a file name whose merge into the setting did not fit (the path
// combination's -2): with the directory it joins it is too long.
int16_t refuse_merged_file_name(const KeywordArgument& arg);

// Length of a field's text up to its "/" (or the end of the value).
int16_t value_text_length(const char* text);
// Reads one field's text, up to its "/", into the Bigfloat at target.
// Returns 0.
int16_t parse_bf_number(uint16_t target, const char* text);
// Greatest value_text_length of the first n texts; 0 for n = 0.
int16_t longest_value_text(const char* const* texts, int16_t n);
// True when the text up to the next "/", blank or end is made of digits,
// signs (at most two together), one '.', and one exponent letter (e E g G).
bool is_number_text(const char* text);

// The value rules the handlers share.  A number is a field read as an
// integer or a real, or an unset real (an empty field, or a number no real
// holds); a text is never a number.
//
// Field i (below 16) is a number.
bool field_is_number(const KeywordArgument& arg, int i);
// Every field is a number (true for an empty value).
bool all_fields_numbers(const KeywordArgument& arg);
// Field i (below 64) is an integer that the range holds, as written (before
// the cut to 16 bits).
bool field_integer_within(const KeywordArgument& arg, int i, const SettingRange& range);
// Every field is an integer that the range holds (false for an empty value).
bool all_integers_within(const KeywordArgument& arg, const SettingRange& range);
// Field i (below 16) is a number, not an unset real, that the range holds
// (an integer setting takes it truncated).
bool field_real_within(const KeywordArgument& arg, int i, const SettingRange& range);
// Every field is a real (not an unset one) that the range holds (true for
// an empty value).
bool all_reals_within(const KeywordArgument& arg, const SettingRange& range);
// The value is one field, an integer the range holds.
bool single_integer(const KeywordArgument& arg, const SettingRange& range);
// The value is one field, a real (not an unset one) the range holds.
bool single_real(const KeywordArgument& arg, const SettingRange& range);
// The text of field i (empty when the value has no such field).
std::string field_text(const KeywordArgument& arg, int i);
