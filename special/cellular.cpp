/*
 * Draws one generation of cells per image row, each new cell looked up in a rule table by the sum
 * of its neighbourhood in the generation before. The drawing checks the parameters, seeds the
 * generator, takes or draws the rule, fills the first row, then alternates next_generation and
 * write_row down the image. The rows, the rule table and the state count are file-wide variables
 * that the drawing must set before next_generation uses them. The parameter checks and rule
 * queries leave these alone and put the generator back, so they do not disturb a drawing.
 */
#include "special/cellular.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formulas/fixed_point.h"
#include "engine/resume.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "services/dib.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/timing.h"
#include "special/resume_words.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

std::vector<uint8_t> current_row, next_row;
// Indexed by neighbourhood sum. Sixteen entries are enough because the longest rule of the known
// types has 16 digits (27, 42 and 61).
uint8_t rule_table[16];
int16_t states = 2, radius = 1, rule_length = 4;
bool random_first_row = false;

constexpr uint8_t cell_palette[6][3] = {{0, 0, 0}, {42, 0, 0}, {10, 35, 10}, {13, 12, 29}, {60, 58, 18}, {42, 21, 0}};

void forget_rows()
{
    current_row.clear();
    current_row.shrink_to_fit();
    next_row.clear();
    next_row.shrink_to_fit();
}

bool known_type(int32_t type)
{
    static const int32_t types[] = {21, 22, 23, 24, 25, 26, 27, 31, 32, 33, 41, 42, 51, 61};
    for (int32_t t : types)
        if (t == type)
            return true;
    return false;
}

// The automaton of a known type (parameter 3).
struct Automaton {
    int16_t states, radius, rule_length;
};
// The tens digit is the number of states k, the units digit the radius r. A neighbourhood has 2r +
// 1 cells of at most k - 1, so its sums run from 0 to (2r + 1)(k - 1), and the rule needs one
// digit for each: type 32 gives 5 x 2 + 1 = 11.
Automaton automaton_of(int32_t type)
{
    const int16_t k = int16_t(type / 10), r = int16_t(type % 10);
    return {k, r, int16_t((2 * r + 1) * (k - 1) + 1)};
}

// A start string (parameter 1, neither 0 nor -1) placed in the 16-cell
// field; 3 or 4 when it is no string of digits 0..k-1 of at most 16.
int16_t start_string_fault(double p, int16_t k, uint8_t field[16])
{
    // The digits are read from the printed number, so a sign, a point or an exponent is refused as
    // a non-digit: 101.5 gives 4 for its point, and so does 1e16, which prints as 1e+16.
    char text[40];
    std::snprintf(text, sizeof text, "%.16g", p);
    const size_t length = std::strlen(text);
    if (length == 0 || length > 16)
        return 3;
    for (size_t i = 0; i < length; ++i)
        if (unsigned(text[i] - '0') > unsigned(k - 1))
            return 4;
    // Centres the string: three digits get (16 - 3) / 2 = 6 zeros before them and 7 after.
    const size_t before = (16 - length) / 2;
    for (size_t i = 0; i < length; ++i)
        field[before + i] = uint8_t(text[i] - '0');
    return 0;
}

// The rule's digits into the table; 7 or 5 when it has too many or one
// above k - 1.
int16_t rule_fault(double rule, const Automaton& a, uint8_t table[16])
{
    char text[400];
    // With rule_length as the precision, a longer number comes out in exponent form: for type 21,
    // 12345 prints as nine characters against the four allowed, hence 7. Where a long rule_length
    // leaves room for such text, its letter is refused as a digit instead.
    std::snprintf(text, sizeof text, "%.*g", int(a.rule_length), rule);
    const int length = int(std::strlen(text));
    if (length > a.rule_length)
        return 7;
    std::memset(table, 0, 16);
    for (int i = 0; i < length; ++i) {
        // Read from the right, so the last digit is the result for sum 0: rule 1010 sets entries 1
        // and 3. A short rule is valid, since the sums it does not reach keep the 0 of the memset.
        const unsigned d = unsigned(text[length - 1 - i] - '0');
        if (d > unsigned(a.states - 1))
            return 5;
        table[i] = uint8_t(d);
    }
    return 0;
}

// A starting row (parameter 4) that a 32-bit generation count holds.
bool start_row_held(double p)
{
    // A NaN fails both comparisons and is refused too.
    const double t = std::trunc(p);
    return t >= double(INT32_MIN) && t <= double(INT32_MAX);
}

bool start_string_given(int32_t start_string) { return start_string != 0 && start_string != -1; }

// A rule drawn at random with the generator as it stands.
double random_rule(const Automaton& a)
{
    // The first number drawn becomes the digit of the largest sum. Sixteen digits of at most 5
    // stay below 2^53, so the double holds every such rule exactly.
    double rule = rand() % a.states;
    for (int i = 1; i < a.rule_length; ++i)
        rule = 10 * rule + rand() % a.states;
    return rule;
}

// The rule drawn at random from `seed`, as the drawing seeds the generator;
// the generator is left as it was.
double random_rule_of_seed(const Automaton& a, unsigned seed)
{
    const uint32_t held = rand_state();
    srand(seed);
    const double rule = random_rule(a);
    set_rand_state(held);
    return rule;
}

// The rule a drawing of these parameters draws at random when parameter 2
// is 0 (the seed it draws it from: rseed, one less for a first row reused),
// or parameter 2 itself.
double cellular_rule_drawn(const double params[4])
{
    const int32_t type = trunc_to_s32(params[2]);
    if (params[1] != 0 || !known_type(type))
        return params[1];
    // Must follow the seed handling of cellular_draw, which lowers rseed by one in the same case;
    // otherwise the rule reported would differ from the rule drawn.
    return random_rule_of_seed(automaton_of(type),
                               unsigned(rseed) - (rseed_given == 0 && trunc_to_s32(params[0]) == -1 ? 1u : 0u));
}

// The next generation of current_row into next_row, then the swap.  Cells
// beyond the row read as 0 and are not written.  False on a sum that is
// not a state sum (error 1 shown).
bool next_generation()
{
    const int w = int(current_row.size());
    auto put = [&](int x, uint8_t v) {
        if (x >= 0 && x < w)
            next_row[size_t(x)] = v;
    };
    auto cell = [&](int x) -> int { return x >= 0 && x < w ? current_row[size_t(x)] : 0; };
    // The edges get random cells or zeros instead of a rule result; the one at column radius is
    // overwritten by the first lookup below. The numbers are drawn even where put discards them,
    // so each generation uses the same count of them at any width.
    for (int j = 0; j <= radius; ++j) {
        put(j, random_first_row ? uint8_t(rand() % states) : uint8_t(0));
        put(w - 1 - j, random_first_row ? uint8_t(rand() % states) : uint8_t(0));
    }
    int32_t s = 0;
    for (int x = 0; x <= 2 * radius; ++x)
        s += cell(x);
    auto lookup = [&](int x) {
        // Cells of 0 to states - 1 cannot leave this range, but a resumed row is read from the
        // image and may hold other colours. The abort empties both rows, so a caller must stop at
        // once on false.
        if (s < 0 || s >= rule_length) {
            cellular_abort(1, s);
            return false;
        }
        put(x, rule_table[s]);
        return true;
    };
    if (!lookup(radius))
        return false;
    // The sum slides along the row: with radius 1, moving to x = 2 adds cell 3 and drops cell 0.
    for (int x = radius + 1; x <= w - 2 - radius; ++x) {
        s += cell(x + radius) - cell(x - radius - 1);
        if (!lookup(x))
            return false;
    }
    current_row.swap(next_row);
    return true;
}

void write_row(int16_t row)
{
    dib_put_row(row, 0, int16_t(xdots - 1), current_row.data());
}

// The resumed row from resume data of exactly one row number; -1 otherwise.
int16_t resumed_row()
{
    int16_t row = -1;
    if (!read_resume_words(&row, 1))
        return -1;
    return row >= 0 && row < ydots ? row : int16_t(-1);
}

int16_t fail(int16_t code, int32_t value)
{
    cellular_abort(code, value);
    calc_status = 3;   // not complete, not resumable
    return -1;
}

}  // namespace

void cellular_abort(int16_t code, int32_t value)
{
    char text[80] = "";
    // Relies on states belonging to the type being drawn; cellular_draw sets it before the checks
    // that give 4 or 5.
    const char digit = char('0' + states - 1);
    switch (code) {
    case 1:
        std::snprintf(text, sizeof text, "Bad t=%d, aborting\n", int(value));
        break;
    case 3:
        std::snprintf(text, sizeof text, "%s", "String can be a maximum of 16 digits");
        break;
    case 4:
        std::snprintf(text, sizeof text, "Make string of 0's through %c's", digit);
        break;
    case 5:
        std::snprintf(text, sizeof text, "Make Rule with 0's through %c's", digit);
        break;
    case 6:
        std::snprintf(text, sizeof text, "%s", "Type must be 21, 31, 41, 51, 61, 22, 32, 42, 23, 33, 24, 25, 26, 27");
        break;
    case 7:
        std::snprintf(text, sizeof text, "Rule must be%c%c  digits long", value >= 10 ? char('0' + value / 10 % 10) : ' ',
                      char('0' + value % 10));
        break;
    case 8:
        std::snprintf(text, sizeof text, "%s", "Interrupted, can't resume");
        break;
    case 9:
        std::snprintf(text, sizeof text, "%s", "Starting Row Number must be from -2147483648 to 2147483647");
        break;
    default:
        break;
    }
    if (text[0] != '\0')
        show_engine_message(0, text);
    forget_rows();
}

int16_t cellular_parameters_fault(const double params[4])
{
    const int32_t type = trunc_to_s32(params[2]);
    if (!known_type(type))
        return 6;
    const Automaton a = automaton_of(type);
    if (!start_row_held(params[3]))
        return 9;
    uint8_t field[16] = {}, table[16];
    if (start_string_given(trunc_to_s32(params[0])))
        if (const int16_t fault = start_string_fault(params[0], a.states, field))
            return fault;
    if (params[1] != 0)
        return rule_fault(params[1], a, table);
    return 0;
}

bool cellular_draws_random_row(const double params[4])
{
    return rseed_given != 0 || !start_string_given(trunc_to_s32(params[0]));
}

double cellular_rule_written(const double params[4], std::optional<int16_t> seed_taken)
{
    const int32_t type = trunc_to_s32(params[2]);
    if (!known_type(type))
        return params[1];
    if (cellular_draws_random_row(params) && seed_taken) {
        if (params[1] == 0)
            return 0;
        // The drawing stores a rule it drew in its parameter, so a non-zero rule may still be a
        // random one. Drawing again from the seed taken and comparing recognises it.
        if (random_rule_of_seed(automaton_of(type), unsigned(*seed_taken)) == params[1])
            return 0;
    }
    return cellular_rule_drawn(params);
}

int16_t cellular_setup()
{
    time_operation(TIMED_CALCULATION, cellular_draw);
    return 0;
}

int16_t cellular_draw()
{
    if (colours_named == 0)
        std::memcpy(color_palette, cell_palette, sizeof cell_palette);
    apply_palette(0, 1);

    const int32_t start_string = trunc_to_s32(param_values[0]);
    const int32_t type = trunc_to_s32(param_values[2]);
    if (!known_type(type))
        return fail(6, 0);
    const Automaton a = automaton_of(type);
    states = a.states;
    radius = a.radius;
    rule_length = a.rule_length;
    // A count of generations to skip that no 32-bit count holds would run
    // on without end (or wrap into another one).
    if (!start_row_held(param_values[3]))
        return fail(9, 0);
    const int32_t start_generation = int32_t(std::trunc(param_values[3]));

    // With rseed at 100, a drawing seeds with 100 and leaves 101. A start of -1 then steps back to
    // 100, repeats the same numbers and leaves 101 again.
    if (rseed_given == 0 && start_string == -1)
        --rseed;
    uint8_t field[16] = {};
    const bool has_string = start_string_given(start_string);
    if (has_string)
        if (const int16_t fault = start_string_fault(param_values[0], states, field))
            return fail(fault, 0);

    srand(unsigned(rseed));
    if (rseed_given == 0)
        ++rseed;

    // The rule must be drawn before the first row, because both take their numbers from the same
    // sequence. cellular_rule_drawn relies on the rule coming first.
    if (param_values[1] == 0)
        param_values[1] = random_rule(a);
    if (const int16_t fault = rule_fault(param_values[1], a, rule_table))
        return fail(fault, fault == 7 ? rule_length : 0);

    random_first_row = cellular_draws_random_row(param_values);
    current_row.assign(size_t(xdots), 0);
    next_row.assign(size_t(xdots), 0);
    int16_t row = resuming ? resumed_row() : int16_t(-1);
    if (row >= 0) {
        dib_get_row(row, 0, int16_t(xdots - 1), current_row.data());
    } else {
        if (!random_first_row) {
            // With 320 columns the field covers columns 151 to 166. On an image narrower than the
            // field, the cells that fall outside are dropped.
            const int first = (xdots - 1 - 16) / 2;
            for (int i = 0; i < 16; ++i)
                if (first + i >= 0 && first + i < xdots)
                    current_row[size_t(first + i)] = field[i];
        } else {
            for (uint8_t& c : current_row)
                c = uint8_t(rand() % states);
        }
        row = 0;
        write_row(0);
        if (start_generation != 0) {
            // The first row counts as generation 1, so a starting row of 100 takes 99 steps, and
            // one of 1 or below takes none. The generation reached then replaces the first row at
            // the top of the image.
            for (int32_t generation = 1; generation < start_generation; ++generation) {
                // next_generation has already shown its error, so the silent code 10 only sets the
                // status.
                if (!next_generation())
                    return fail(10, 0);
                set_wait_cursor(1, "Cellular thinking (higher start row takes longer)");
                if (poll_events() != 0) {
                    set_wait_cursor(0, "");
                    return fail(8, 0);
                }
            }
            set_wait_cursor(0, "");
            write_row(0);
        }
    }

    for (++row; row < ydots; ++row) {
        if (!next_generation()) {
            calc_status = 3;
            return -1;
        }
        write_row(row);
        if (poll_events() != 0) {
            // The row number is all that is saved: the row itself is already in the image, is read
            // back from there, and the drawing goes on with the row after it.
            if (resume_alloc(10, 1) == 0)
                resume_put(2, &row, 0);
            return -1;
        }
    }
    forget_rows();
    calc_status = 4;
    return 1;
}
