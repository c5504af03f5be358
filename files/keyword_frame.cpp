/*
 * Turns one "name=value" argument into a parsed record, looks up the keyword's row and hands the
 * record to that row's handler, whose change mask goes back to the caller. The split cuts the
 * caller's buffer in place, and the value and the texts of written fields point into it, so the
 * buffer must stay alive and unchanged while the record is used. Each field is classed once, as
 * integer, real, unset real or text; the range helpers at the end read those results and counts
 * and do not parse again.
 */
#include "files/keyword_frame.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "state/keyword_state.h"
#include "files/keyword_table.h"
#include "files/keyword_words.h"
#include "files/quoted_names.h"
#include "formulas/bignum/bignum.h"
#include "files/startup_args.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal integer that fills text[0..len); false when the
// text is not all digits or does not fit 63 bits.
bool read_decimal(const char* text, size_t len, int64_t& out)
{
    // Without this an empty field would pass the loop untouched and count as the integer 0.
    if (len == 0)
        return false;
    uint64_t v = 0;
    for (size_t k = 0; k < len; ++k) {
        if (!is_digit(text[k]))
            return false;
        const uint64_t digit = uint64_t(text[k] - '0');
        // Tested before multiplying, so v never overflows. At v = 922337203685477580 the digit 7
        // gives a limit of 922337203685477580 and passes, reaching INT64_MAX; the digit 8 lowers
        // the limit by one and is refused.
        if (v > (uint64_t(INT64_MAX) - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    out = int64_t(v);
    return true;
}

// True when text[0..len) is a decimal real: sign, digits with an optional
// fraction (at least one digit), optional exponent.
bool is_decimal_real(const char* text, size_t len)
{
    size_t k = 0;
    if (k < len && (text[k] == '+' || text[k] == '-'))
        ++k;
    size_t digits = 0;
    while (k < len && is_digit(text[k])) {
        ++k;
        ++digits;
    }
    if (k < len && text[k] == '.') {
        ++k;
        while (k < len && is_digit(text[k])) {
            ++k;
            ++digits;
        }
    }
    // Digits on either side of the point will do: "5." and ".5" pass, while "." and "-" stop here.
    if (digits == 0)
        return false;
    if (k < len && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < len && (text[k] == '+' || text[k] == '-'))
            ++k;
        size_t exp_digits = 0;
        while (k < len && is_digit(text[k])) {
            ++k;
            ++exp_digits;
        }
        // An exponent letter must be followed by digits, so "1e" and "1e+" are texts and not
        // numbers.
        if (exp_digits == 0)
            return false;
    }
    // Anything left over, such as the "x" of "1.5x", makes the field a text.
    return k == len;
}

double real_of(const char* text, size_t len)
{
    // The field ends at a "/" or at len, not at a null, so strtod gets a terminated copy.
    std::string s(text, len);
    return std::strtod(s.c_str(), nullptr);
}

// Stands in as the text of an empty field read as 0. It has static storage, so the pointer kept in
// real_texts stays valid after parsing.
const char zero_text[] = "0";

// The code of the yes/no word text[0..len) (lower-cased already), else -1.
int16_t yes_no_word(const char* text, size_t len)
{
    const std::string word(text, len);
    for (const KeywordWord& w : keyword_words::yes_no)
        if (word == w.word)
            return w.code;
    return -1;
}

} // namespace

int16_t value_text_length(const char* text)
{
    int16_t n = 0;
    while (text[n] != '\0' && text[n] != '/')
        ++n;
    return n;
}

int16_t parse_bf_number(uint16_t target, const char* text)
{
    // Only the text before the next "/" is converted, so a pointer into the middle of a longer
    // value can be passed.
    bf_from_string(target, std::string(text, size_t(value_text_length(text))));
    return 0;
}

int16_t longest_value_text(const char* const* texts, int16_t n)
{
    int16_t best = 0;
    for (int16_t k = 0; k < n; ++k) {
        int16_t len = value_text_length(texts[k]);
        if (len > best)
            best = len;
    }
    return best;
}

bool is_number_text(const char* text)
{
    int signs_together = 0;
    int points = 0;
    int exponents = 0;
    for (const char* p = text; *p != '\0' && *p != '/' && *p != ' '; ++p) {
        char c = *p;
        if (is_digit(c)) {
            signs_together = 0;
        } else if (c == '-' || c == '+') {
            // The count runs over adjacent signs only; a digit, point or exponent letter resets
            // it. "1e--5" passes, "--+5" does not.
            if (++signs_together > 2)
                return false;
        } else if (c == '.') {
            signs_together = 0;
            if (++points > 1)
                return false;
        } else if (c == 'e' || c == 'E' || c == 'g' || c == 'G') {
            signs_together = 0;
            if (++exponents > 1)
                return false;
        } else {
            return false;
        }
    }
    // This tests characters, not grammar: an empty text also ends up here and gives true.
    return true;
}

bool parse_keyword_argument(char* argument, KeywordArgument& a)
{
    a = KeywordArgument{};
    for (int k = 0; k < KEYWORD_REALS; ++k) {
        a.first_chars[k] = ' ';
        a.yes_no[k] = -1;
    }

    // A quoted file name is the name without its quotes.
    take_out_name_quotes(argument);

    // Lower-casing; the values of colors and comment keep their case, and so
    // do values that name a file or directory (names on Linux are
    // case-sensitive).
    for (char* p = argument; *p != '\0'; ++p) {
        // A "=" in first position belongs to the name, as in the split below. The name has been
        // lower-cased by the time its "=" is reached, so the comparisons see lower case; each
        // break leaves the value as written.
        if (*p == '=' && p != argument) {
            if (std::strncmp(argument, "colors=", 7) == 0 || strncasecmp(argument, "comment", 7) == 0)
                break;
            std::string name(argument, size_t(p - argument));
            if (name.size() >= 2 && name.back() == ':')
                name.pop_back();
            if (keyword_value_names_file(name.c_str()))
                break;
        }
        if (*p >= 'A' && *p <= 'Z')
            *p = char(*p - 'A' + 'a');
    }
    // The copy is taken before the "=" is overwritten, so reports can show the whole argument.
    a.argument = argument;

    // Name and value: the first "=" after the first character ends the name.
    char* eq = argument[0] != '\0' ? std::strchr(argument + 1, '=') : nullptr;
    if (eq != nullptr) {
        *eq = '\0';
        a.value = eq + 1;
    } else {
        a.value = argument + std::strlen(argument);
    }
    size_t name_len = std::strlen(argument);
    // One colon before the "=" is dropped, so "name:=value" finds the same keyword as
    // "name=value". A name that is only ":" stays.
    if (name_len >= 2 && argument[name_len - 1] == ':')
        argument[--name_len] = '\0';
    // Must come before the copy, since the name array holds KEYWORD_NAME_MAX characters and a
    // null. The argument text is already set, so the caller can still report it.
    if (name_len > size_t(KEYWORD_NAME_MAX))
        return false;
    std::memcpy(a.name, argument, name_len + 1);

    const char* value = a.value;
    const size_t vlen = std::strlen(value);
    // An empty value skips the loop, leaving first_integer 0 and field_count 0; the -32767 mark is
    // set only once a first field exists.
    a.first_integer = 0;

    size_t pos = 0;
    int i = 0;
    while (pos < vlen) {
        size_t end = pos;
        while (end < vlen && value[end] != '/')
            ++end;
        const char* field = value + pos;
        const size_t flen = end - pos;

        if (i < KEYWORD_REALS) {
            a.first_chars[i] = field[0] == '\0' ? '/' : field[0];
            a.yes_no[i] = yes_no_word(field, flen);
        }
        if (i == 0)
            a.first_integer = -32767;

        bool is_integer = false;
        bool is_numeric = false;
        int64_t wide = 0;
        double real = 0.0;
        const char* text = field;

        // Character after this field's "/"; at the very end of the value the
        // character that ended the previous field counts.
        char after_slash = end + 1 < vlen ? value[end + 1] : (i > 0 ? '/' : '\0');
        // An empty field is 0 when another "/" follows it, and otherwise an unset real. In "1///2"
        // the second field is 0 and the third unset; in "1//" the second field ends the value and
        // is 0; a lone "/" is one unset field.
        if (flen == 0 && after_slash == '/') {
            is_integer = true;
            text = zero_text;
        } else if (flen >= 2 && field[0] == '-' && read_decimal(field + 1, flen - 1, wide)) {
            // Only a minus is taken off here. "+5" fails both integer tests and is read as a real,
            // so it does not count as an integer.
            is_integer = true;
            real = -real_of(field + 1, flen - 1);
            wide = -wide;
        } else if (read_decimal(field, flen, wide)) {
            is_integer = true;
            real = real_of(field, flen);
        } else if (is_decimal_real(field, flen) && std::isfinite(real = real_of(field, flen))) {
            // The test also assigns real. A well-formed number too large for a double, such as
            // "1e999", fails it and becomes unset in the next branch.
            is_numeric = true;
        } else if (flen == 0 || is_decimal_real(field, flen)) {
            // An empty field, or a number no real holds (its text stays for
            // the arbitrary-precision readers): an unset real.  A text that
            // is no number is never one, however long.
            is_numeric = true;
            real = UNSET_REAL;
        }

        // The counts go on past the array sizes, while every store is guarded by its own limit.
        // Readers must therefore check an index against both.
        ++a.field_count;
        if (is_integer) {
            ++a.integer_count;
            ++a.numeric_count;
            // Keeps the low 16 bits: 40000 becomes -25536 and 65536 becomes 0. Range checks use
            // wide_integers, where the written number survives.
            int16_t low16 = int16_t(uint16_t(uint64_t(wide) & 0xFFFFu));
            if (i < KEYWORD_INTEGERS) {
                a.integer_values[i] = low16;
                a.wide_integers[i] = wide;
                a.integer_fields[i] = true;
            }
            if (i == 0) {
                a.first_integer = low16;
                a.first_is_integer = true;
            }
        } else if (is_numeric) {
            ++a.numeric_count;
        } else {
            real = 0.0;
        }
        // A text field leaves its real_texts slot null, which is how field_is_number tells it from
        // a number.
        if ((is_integer || is_numeric) && i < KEYWORD_REALS) {
            a.real_values[i] = real;
            a.real_texts[i] = text;
        }

        ++i;
        if (end >= vlen)
            break;
        pos = end + 1;   // a "/" at the very end adds no empty field
    }
    // The yes/no of the value: one field that is a yes/no word.
    if (a.field_count != 1)
        a.yes_no[0] = -1;
    return true;
}

int16_t refuse_argument(const KeywordArgument& arg)
{
    report_bad_argument(arg.argument.c_str());
    return CHANGE_REFUSED;
}

int16_t refuse_file_argument(const KeywordArgument& arg, const std::string& why)
{
    report_bad_argument_because(arg.argument.c_str(), why.c_str(), true);
    return CHANGE_REFUSED;
}

bool file_name_value_taken(const KeywordArgument& arg)
{
    // An empty fault string means the name is accepted. On false the report has already been made,
    // so a caller has only to return CHANGE_REFUSED.
    const std::string fault = file_name_fault(arg.value);
    if (fault.empty())
        return true;
    refuse_file_argument(arg, fault);
    return false;
}

int16_t refuse_merged_file_name(const KeywordArgument& arg)
{
    return refuse_file_argument(arg, "with the directory it is merged into, " + file_name_too_long());
}

int16_t process_keyword(char* argument, int16_t mode)
{
    KeywordArgument arg;
    if (!parse_keyword_argument(argument, arg))
        return refuse_argument(arg);

    KeywordRow* row = find_keyword_row(arg.name);
    if (row == nullptr)
        return refuse_argument(arg);
    // A parameter entry holds a picture's settings, never a job of the run
    // (batch, makedoc, makepar, ...), however it is read: the command line
    // and its command files give those.
    if (row->startup_only && (mode == MODE_PAR_ENTRY || mode == MODE_STARTUP_ENTRY) && debugflag != 110) {
        // With no entry name to quote, the plain report is used. Debugflag 110 lets start-up
        // keywords through in both entry modes.
        const std::string entry = parameter_entry_being_read();
        if (entry.empty())
            return refuse_argument(arg);
        const std::string why =
            std::string(arg.name) + " is a start-up keyword, refused in the parameter entry " + entry;
        report_bad_argument_because(arg.argument.c_str(), why.c_str());
        return CHANGE_REFUSED;
    }
    // The keyword is known but has no handler, so this is a refusal with its own message instead
    // of the bad-argument report.
    if (row->handler == nullptr) {
        std::fprintf(stderr, "not available in this build: %s=\n", arg.name);
        return CHANGE_REFUSED;
    }
    return row->handler(arg, mode);
}

bool field_is_number(const KeywordArgument& arg, int i)
{
    return i >= 0 && i < arg.field_count && i < KEYWORD_REALS && arg.real_texts[i] != nullptr;
}

// Compares counts, so fields beyond the sixteen stored reals are covered too.
bool all_fields_numbers(const KeywordArgument& arg) { return arg.numeric_count == arg.field_count; }

bool field_integer_within(const KeywordArgument& arg, int i, const SettingRange& range)
{
    return i >= 0 && i < arg.field_count && i < KEYWORD_INTEGERS && arg.integer_fields[i] &&
           range.holds(arg.wide_integers[i]);
}

bool all_integers_within(const KeywordArgument& arg, const SettingRange& range)
{
    // Only KEYWORD_INTEGERS values are stored, so a longer list is refused whole because its tail
    // could not be checked.
    if (arg.field_count == 0 || arg.integer_count != arg.field_count || arg.field_count > KEYWORD_INTEGERS)
        return false;
    for (int k = 0; k < arg.field_count; ++k)
        if (!range.holds(arg.wide_integers[k]))
            return false;
    return true;
}

bool field_real_within(const KeywordArgument& arg, int i, const SettingRange& range)
{
    // The exact comparison works because the parser stores the UNSET_REAL constant itself in an
    // unset field.
    return field_is_number(arg, i) && arg.real_values[i] != UNSET_REAL && range.holds_real(arg.real_values[i]);
}

bool all_reals_within(const KeywordArgument& arg, const SettingRange& range)
{
    // A value with more than KEYWORD_REALS fields fails, since field_is_number is false from index
    // 16 on.
    for (int k = 0; k < arg.field_count; ++k)
        if (!field_real_within(arg, k, range))
            return false;
    return true;
}

bool single_integer(const KeywordArgument& arg, const SettingRange& range)
{
    return arg.field_count == 1 && field_integer_within(arg, 0, range);
}

bool single_real(const KeywordArgument& arg, const SettingRange& range)
{
    return arg.field_count == 1 && field_real_within(arg, 0, range);
}

std::string field_text(const KeywordArgument& arg, int i)
{
    // Steps over i slashes from the start of the value, so it also reaches fields beyond the
    // stored arrays. For "a/b", field 1 is "b" and field 2 is empty.
    const char* p = arg.value;
    for (int k = 0; k < i; ++k) {
        p = std::strchr(p, '/');
        if (p == nullptr)
            return "";
        ++p;
    }
    return std::string(p, size_t(value_text_length(p)));
}
