// The L-system entry reader and the rule compiler.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/entry_search.h"
#include "files/keyword_rows_files.h"
#include "files/startup_args.h"
#include "services/global_blocks.h"
#include "services/messages.h"
#include "special/lsystem.h"
#include "state/keyword_state.h"

char* l_system_rules[L_SYSTEM_SLOTS + 1] = {};
int8_t l_system_angle_count = 0;
uint8_t l_system_loaded = 0;

// Lists are released with std::free, so a replacement must return blocks that std::free accepts.
void* (*turtle_list_allocate)(size_t bytes) = std::malloc;

// Can be called on an empty or partly filled table, since null slots are skipped and freed ones
// are nulled.
void free_l_system_rules()
{
    for (char*& slot : l_system_rules) {
        if (slot != nullptr)
            free_global_block(slot);
        slot = nullptr;
    }
}

namespace {

// strtok without its hidden state: skips leading delimiters, takes the token
// and consumes the delimiter that ends it.  Null when the text holds no more.
char* next_token(char*& pos, const char* delimiters)
{
    // The end test comes first because strchr also finds the terminating zero of its string, so a
    // '\0' would count as a delimiter and the scan would run past the text.
    while (*pos != '\0' && std::strchr(delimiters, *pos) != nullptr)
        ++pos;
    if (*pos == '\0')
        return nullptr;
    char* start = pos;
    while (*pos != '\0' && std::strchr(delimiters, *pos) == nullptr)
        ++pos;
    // Ends the token in place, so the line is altered. At the end of the text pos stays on the
    // terminator and the next call returns null.
    if (*pos != '\0')
        *pos++ = '\0';
    return start;
}

// With "=" as a delimiter, "f=ff" splits into "f" and "ff". TEXT_DELIMITERS leaves it out, so an
// axiom's text may contain one.
constexpr const char* FIRST_DELIMITERS = " =\t\n";
constexpr const char* TEXT_DELIMITERS = " \t\n";
// Characters with a fixed meaning that may not name a rule. The step letters d, f, g and m are
// absent, so they can have rules as well.
constexpr const char* RESERVED_SYMBOLS = "+-/\\@|!c<>][";

char* copy_to_block(const std::string& text)
{
    char* block = static_cast<char*>(alloc_global_block(int32_t(text.size() + 1)));
    if (block != nullptr)
        std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// Leading digits as a number; none give 0.  Saturates, so that a long digit
// run still tests as out of range.
long long leading_number(const char* text)
{
    long long n = 0;
    // Growth stops once n passes 10^9, so it stays near 10^10 at most and cannot overflow, however
    // many digits follow.
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        n = n > 1000000000LL ? n : n * 10 + (*text - '0');
    return n;
}

enum class RuleResult { stored, out_of_memory, table_full };

RuleResult store_rule(char symbol, const char* replacement)
{
    // Slots fill without gaps, so the first empty one proves that the symbol has no rule yet.
    for (int slot = 1; slot <= L_SYSTEM_MAX_RULES; ++slot) {
        char* old = l_system_rules[slot];
        if (old != nullptr && old[0] != symbol)
            continue;
        // A repeated symbol extends its rule: "f=ff" stores "fff" (symbol, then text), and a later
        // "f=g" makes it "fffg". The old block is freed only once the new one exists, so a failed
        // allocation leaves the earlier rule intact.
        std::string text = old != nullptr ? std::string(old) : std::string(1, symbol);
        text += replacement;
        char* block = copy_to_block(text);
        if (block == nullptr)
            return RuleResult::out_of_memory;
        if (old != nullptr)
            free_global_block(old);
        l_system_rules[slot] = block;
        return RuleResult::stored;
    }
    return RuleResult::table_full;
}

} // namespace

int16_t read_l_system_file(const char* entry_name)
{
    std::string file = lfile;
    FILE* f = nullptr;
    if (find_file_entry(file, entry_name, &f, ENTRY_LSYSTEM) != 0 || f == nullptr)
        return -1;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '{') {
    }
    if (c == EOF) {
        std::fclose(f);
        return -1;
    }

    free_l_system_rules();
    long long angle = 0;
    int line_number = 0, message_count = 0;
    std::string messages;
    auto counted = [&](const std::string& text) {
        messages += text;
        ++message_count;
    };
    // The 16 spare characters cover the digits of any int and the terminator; the resize then cuts
    // the string to the length written.
    auto format = [](const char* pattern, int number, const char* token) {
        std::string out(std::strlen(pattern) + std::strlen(token) + 16, '\0');
        const int n = std::snprintf(out.data(), out.size(), pattern, number, token);
        out.resize(size_t(n));
        return out;
    };

    char line[L_SYSTEM_LINE + 1];
    while (read_text_line(line, L_SYSTEM_LINE, f) >= 0) {
        ++line_number;
        // Text after ";" is dropped, and the rest is lowered so that symbols and keywords match in
        // either case.
        if (char* semi = std::strchr(line, ';'))
            *semi = '\0';
        for (char* p = line; *p != '\0'; ++p)
            *p = char(std::tolower(static_cast<unsigned char>(*p)));
        // Skips lines made only of the characters in FIRST_DELIMITERS. This guarantees that
        // next_token below returns a word, which strcmp needs.
        if (std::strspn(line, " \t=\n") == std::strlen(line))
            continue;
        char* pos = line;
        const char* word = next_token(pos, FIRST_DELIMITERS);
        bool command = false, stop = false;
        if (std::strcmp(word, "axiom") == 0) {
            const char* text = next_token(pos, TEXT_DELIMITERS);
            // An axiom without text is stored as an empty string, which still passes the final
            // test for a missing axiom. A later axiom line replaces the earlier one.
            char* block = copy_to_block(text != nullptr ? text : "");
            if (block == nullptr) {
                counted("Error:  out of memory\n");
                stop = true;
            } else {
                free_global_block(l_system_rules[0]);
                l_system_rules[0] = block;
                command = true;
            }
        } else if (std::strcmp(word, "angle") == 0) {
            const char* text = next_token(pos, TEXT_DELIMITERS);
            angle = text != nullptr ? leading_number(text) : 0;
            command = true;
        } else if (std::strcmp(word, "}") == 0) {
            break;
        } else if (std::strlen(word) > 1) {
            // Past the limit further errors of this kind go unreported, but reading continues and
            // the entry still fails because message_count is no longer 0. Errors that set stop are
            // added without this test.
            if (message_count < L_SYSTEM_MAX_MESSAGES)
                counted(format("Syntax error line %d: %s\n", line_number, word));
        } else if (std::strchr(RESERVED_SYMBOLS, word[0]) != nullptr) {
            counted(format("Syntax error line %d: Redefined reserved symbol %s\n", line_number, word));
            stop = true;
        } else {
            // A rule without replacement text is still stored, as its symbol alone.
            const char* text = next_token(pos, FIRST_DELIMITERS);
            switch (store_rule(word[0], text != nullptr ? text : "")) {
            case RuleResult::stored:
                command = true;
                break;
            case RuleResult::out_of_memory:
                counted("Error:  out of memory\n");
                stop = true;
                break;
            case RuleResult::table_full:
                counted("Error:  too many rules\n");
                stop = true;
                break;
            }
        }
        if (stop)
            break;
        if (command) {
            const char* extra = next_token(pos, TEXT_DELIMITERS);
            // Leftover words count as an error, so "axiom f g" rejects the whole entry.
            if (extra != nullptr && message_count < L_SYSTEM_MAX_MESSAGES)
                counted(format("Extra text after command line %d: %s\n", line_number, extra));
        }
    }
    std::fclose(f);

    if (l_system_rules[0] == nullptr && message_count < L_SYSTEM_MAX_MESSAGES)
        counted("Error:  no axiom\n");
    if ((angle < 3 || angle > 50) && message_count < L_SYSTEM_MAX_MESSAGES)
        counted("Error:  illegal or missing angle\n");
    // A result of 0 guarantees an angle count of 3..50, which fits int8_t and the 50-entry sine
    // and cosine tables. A value outside that range may be cut here, but message_count is then
    // non-zero and the entry is refused.
    l_system_angle_count = int8_t(angle);
    if (message_count == 0)
        return 0;
    // Drops the newline that ends the last message; there is at least one message at this point.
    messages.pop_back();
    show_engine_message(0, messages.c_str());
    free_l_system_rules();
    return -1;
}

int16_t load_l_system_entry()
{
    if (read_l_system_file(lname) == 0) {
        l_system_loaded = 1;
        return 0;
    }
    // Needed although the reader frees after its own errors: when the entry or its "{" is not
    // found, it returns with the previous table still in place.
    free_l_system_rules();
    l_system_loaded = 0;
    return -1;
}

// ---- Compiler ----

bool is_power_of_two(int32_t n) { return n == (n & -n); }

// Looks one character ahead and stops on the last one used, so the compiler's own ++pos lands on
// the next command. Up to two prefixes are taken in either order: "@iq2" and "@qi2" both give 1 /
// sqrt(2), about 0.7071.
long double parse_turtle_argument(const char*& pos)
{
    bool reciprocal = false, root = false;
    for (int k = 0; k < 2 && (pos[1] == 'i' || pos[1] == 'q'); ++k) {
        ++pos;
        (*pos == 'i' ? reciprocal : root) = true;
    }
    std::string digits;
    while (std::isdigit(static_cast<unsigned char>(pos[1])) || pos[1] == '.')
        digits += *++pos;
    long double value = digits.empty() ? 0.0L : std::strtold(digits.c_str(), nullptr);
    // Catches zero and a missing number before the reciprocal, which would otherwise divide by
    // zero.
    if (!(value > 0.0L))
        return 0.0L;
    if (root)
        value = std::sqrt(value);
    if (reciprocal)
        value = 1.0L / value;
    return value;
}

namespace {

// Truncated toward zero, the low 32 bits (out-of-range values wrap; a value
// with no integer part, or none at all, gives 0).
int32_t low_bits_truncated(long double v)
{
    if (!std::isfinite(v))
        return 0;
    // Converting an out-of-range value directly would be undefined, so it is reduced modulo 2^32
    // first: 4294967301 gives 5, and -1.5 becomes -1, then 4294967295, which reads as -1 again.
    long double r = std::fmod(std::trunc(v), 4294967296.0L);
    if (r < 0)
        r += 4294967296.0L;
    return int32_t(uint32_t(r));
}

enum class Pass { measure, render };

struct FixedChoice {
    using Command = TurtleCommand;
    using State = TurtleState;
    // fixed_routines fills these by position, and they share one type, so a changed order would
    // compile and silently swap commands. FloatChoice has the same rule.
    TurtleRoutine plus, minus, around, reverse, add_angle, subtract_angle, scale, set_color, color_up, color_down,
        measure_step, measure_free, move_step, draw_step, move_free, draw_free;
    static void set_number(Command& c, long double v, bool angle, bool integer)
    {
        if (integer)
            c.argument = low_bits_truncated(v);
        else
            c.argument = low_bits_truncated(angle ? v * 11930465.0L : v * 524288.0L);
    }
};

struct FloatChoice {
    using Command = TurtleCommandFloat;
    using State = TurtleStateFloat;
    TurtleRoutineFloat plus, minus, around, reverse, add_angle, subtract_angle, scale, set_color, color_up,
        color_down, measure_step, measure_free, move_step, draw_step, move_free, draw_free;
    static void set_number(Command& c, long double v, bool angle, bool integer)
    {
        // kind records which of the two argument fields was filled. Angles are stored in radians,
        // unlike the wrapping units of the fixed form.
        if (integer) {
            c.kind = TURTLE_ARG_INTEGER;
            c.integer = low_bits_truncated(v);
        } else {
            c.kind = TURTLE_ARG_REAL;
            c.real = angle ? v * 3.14159265358979323846264338327950288L / 180.0L : v;
        }
    }
};

FixedChoice fixed_routines(bool masked)
{
    // The masked forms suit only an angle count that is a power of two: 8 gives the mask 7, which
    // covers 0..7, while 6 would give 5, whose bits skip 2 and 3.
    return {masked ? turtle_turn_plus_masked : turtle_turn_plus,
            masked ? turtle_turn_minus_masked : turtle_turn_minus,
            masked ? turtle_turn_around_masked : turtle_turn_around,
            turtle_reverse, turtle_add_free_angle, turtle_subtract_free_angle, turtle_scale_step,
            turtle_set_color, turtle_color_up, turtle_color_down, turtle_measure_step, turtle_measure_free,
            turtle_move_step, turtle_draw_step, turtle_move_free, turtle_draw_free};
}

FloatChoice float_routines(bool masked)
{
    return {masked ? turtle_turn_plus_masked_float : turtle_turn_plus_float,
            masked ? turtle_turn_minus_masked_float : turtle_turn_minus_float,
            masked ? turtle_turn_around_masked_float : turtle_turn_around_float,
            turtle_reverse_float, turtle_add_free_angle_float, turtle_subtract_free_angle_float,
            turtle_scale_step_float, turtle_set_color_float, turtle_color_up_float, turtle_color_down_float,
            turtle_measure_step_float, turtle_measure_free_float, turtle_move_step_float, turtle_draw_step_float,
            turtle_move_free_float, turtle_draw_free_float};
}

// The compiler of every pass.  The fixed-point step moves and "/", "\" and
// "@" need no forms of their own on a 386: fixed_multiply already takes the
// 64-bit path there.
template <class Choice>
typename Choice::Command* compile_rule(const char* text, typename Choice::State& ts, const Choice& r, Pass pass)
{
    using Command = typename Choice::Command;
    size_t capacity = 10, count = 0;
    auto* list = static_cast<Command*>(turtle_list_allocate(capacity * sizeof(Command)));
    if (list == nullptr) {
        ts.memory_short = 1;
        return nullptr;
    }
    // Frees the old list whether or not the larger one could be had, so after a failure the caller
    // has nothing left to release and just returns null.
    auto grow = [&](size_t wanted) {
        auto* bigger = static_cast<Command*>(turtle_list_allocate(wanted * sizeof(Command)));
        if (bigger != nullptr)
            std::memcpy(static_cast<void*>(bigger), list, count * sizeof(Command));
        std::free(list);
        list = bigger;
        capacity = wanted;
        if (list == nullptr)
            ts.memory_short = 1;
        return list != nullptr;
    };
    const bool render = pass == Pass::render;
    for (const char* pos = text; *pos != '\0'; ++pos) {
        Command c{};
        // Stored before an argument is parsed, because parsing moves pos off the command
        // character.
        c.symbol = uint8_t(*pos);
        switch (*pos) {
        case '+': c.routine = r.plus; break;
        case '-': c.routine = r.minus; break;
        case '|': c.routine = r.around; break;
        case '!': c.routine = r.reverse; break;
        case '/': c.routine = r.add_angle; Choice::set_number(c, parse_turtle_argument(pos), true, false); break;
        case '\\': c.routine = r.subtract_angle; Choice::set_number(c, parse_turtle_argument(pos), true, false); break;
        case '@': c.routine = r.scale; Choice::set_number(c, parse_turtle_argument(pos), false, false); break;
        case 'c':
        case '<':
        case '>':
            // Colour has no bearing on the figure's extent, so in the measuring pass these entries
            // keep a null routine.
            if (render) {
                c.routine = *pos == 'c' ? r.set_color : *pos == '<' ? r.color_up : r.color_down;
                Choice::set_number(c, parse_turtle_argument(pos), false, true);
            }
            break;
        // Drawing and moving cover the same distance, so d and m share one measuring routine, as
        // do f and g below.
        case 'd': c.routine = render ? r.draw_free : r.measure_free; break;
        case 'm': c.routine = render ? r.move_free : r.measure_free; break;
        case 'f': c.routine = render ? r.draw_step : r.measure_step; break;
        case 'g': c.routine = render ? r.move_step : r.measure_step; break;
        // Brackets, rule symbols and other characters keep a null routine and are carried by their
        // symbol alone.
        default: break;
        }
        if (count == capacity && !grow(capacity * 2))
            return nullptr;
        list[count++] = c;
    }
    // Makes room for the end entry when the commands filled the list exactly, as 10 commands do at
    // the first capacity. No command has symbol 0, since the loop stops at the text's terminator.
    if (count == capacity && !grow(capacity * 2))
        return nullptr;
    list[count++] = Command{};
    // Trims the list to its true length: 3 commands leave a block of 4 entries, not 10. The
    // working list is freed in either case, and a failed copy returns null.
    auto* exact = static_cast<Command*>(turtle_list_allocate(count * sizeof(Command)));
    if (exact != nullptr)
        std::memcpy(static_cast<void*>(exact), list, count * sizeof(Command));
    else
        ts.memory_short = 1;
    std::free(list);
    return exact;
}

} // namespace

void release_turtle_list(void* list) { std::free(list); }

TurtleCommand* compile_rule_measure_fixed(const char* text, TurtleState& ts)
{
    // The angle count in ts chooses between masked and plain turns here, so it must be set before
    // any rule is compiled, and lists must be compiled anew if it changes to a value of the other
    // sort.
    return compile_rule(text, ts, fixed_routines(is_power_of_two(ts.angle_count)), Pass::measure);
}

TurtleCommand* compile_rule_render_fixed(const char* text, TurtleState& ts)
{
    return compile_rule(text, ts, fixed_routines(is_power_of_two(ts.angle_count)), Pass::render);
}

TurtleCommandFloat* compile_rule_measure_float(const char* text, TurtleStateFloat& ts)
{
    return compile_rule(text, ts, float_routines(is_power_of_two(ts.angle_count)), Pass::measure);
}

TurtleCommandFloat* compile_rule_render_float(const char* text, TurtleStateFloat& ts)
{
    return compile_rule(text, ts, float_routines(is_power_of_two(ts.angle_count)), Pass::render);
}
