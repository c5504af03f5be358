// The L-system turtle: the recursive expansion of the compiled lists, the
// turtle commands in fixed and in extended-precision floating point, and the
// type's drawing routine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "files/keyword_rows_files.h"
#include "formulas/fixed_point.h"
#include "formulas/kernels.h"
#include "formulas/type_routines.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "special/lsystem.h"
#include "special/threed_plot.h"
#include "state/display_state.h"
#include "state/engine_state.h"

// Draws an L-system figure in two walks over compiled command lists: a size pass with unit steps
// that records the bounding box, then a draw pass with the scale and start point that fit the box
// into the image. One recursive template does the expansion for both number formats and both
// passes; what a walk does depends on the routine pointers compiled into its lists. Fixed point is
// tried first unless floating point is requested, and an overflow in it leads to a second attempt
// in floating point. The overflow flag, the interrupt flag and the angle tables are shared
// globals, so they must be set before a walk starts.
int32_t l_system_sin_table[50], l_system_cos_table[50];
// These hold plain values, while the integer tables hold values x 2^29. Both cosine tables already
// include the screen stretch, so table moves need no aspect factor.
long double l_system_sin_table_float[50], l_system_cos_table_float[50];

namespace {

constexpr long double TWO_PI = 6.28318530717958647692528676655900577L;
constexpr const char* THINKING = "L-System thinking (higher orders take longer)";

// Set when an event stopped a pass: the image stays as it was drawn.
bool pass_interrupted = false;

// At least 1, because the result is used as a divisor in residue().
int16_t colors() { return color_count > 0 ? color_count : 1; }

// A residue from 0 up.
int32_t residue(int64_t v, int32_t n)
{
    // C++ remainders take the sign of the dividend: -3 % 16 is -3, which becomes 13 here.
    int64_t r = v % n;
    return int32_t(r < 0 ? r + n : r);
}

// A size-pass sum that must stay in the signed 32-bit range.
int32_t checked_add(int32_t a, int32_t b)
{
    // The 64-bit sum cannot overflow itself. With 19 fraction bits the limit is a coordinate of
    // about 4096 units; beyond it the wrapped value is returned and the flag makes the walk stop.
    const int64_t s = int64_t(a) + int64_t(b);
    if (s > INT32_MAX || s < INT32_MIN)
        overflow_flag = 1;
    return int32_t(uint32_t(uint64_t(s)));
}

// Stored x 2^19 through a 64-bit integer of which the low 32 bits are kept;
// a value out of the 64-bit range gives the integer indefinite (low bits 0).
int32_t fixed19_through_64(long double v)
{
    const long double scaled = v * 524288.0L;
    // The negated comparison also catches NaN. A scale of 1e37, used for a figure without extent,
    // ends here and becomes a step size of 0.
    if (!(std::fabs(scaled) < 9223372036854775808.0L))
        return 0;
    // A value inside the 64-bit range but outside 32 bits wraps: 5000.0 comes out as -3192.0.
    return int32_t(uint32_t(uint64_t(int64_t(scaled))));
}

// The shift rounds down, so 3.75 gives pixel 3 and -0.25 gives pixel -1, unlike the rounding to
// nearest in the floating-point version.
int16_t pixel_of_fixed(int32_t v) { return int16_t(v >> 19); }

// Rounded to the nearest integer, halves to even: adding 1.5 x 2^63 leaves
// no fraction bits in the 64-bit significand (faster than nearbyint, which
// saves and restores the floating-point environment).
int16_t pixel_of_float(long double v)
{
    // Written as a negation so that NaN also lands on -32768. The two early exits keep huge values
    // away from the rounding trick, and the clamp below handles what lies between 32767 and 40000.
    if (!(v > -40000.0L))
        return -32768;
    if (v > 40000.0L)
        return 32767;
    // The trick needs the 80-bit long double and exact evaluation order; a narrower type or
    // reassociating optimisation would break it. For example 2.5 gives 2 and 3.5 gives 4.
    constexpr long double magic = 0x1.8p63L;
    const long double r = (v + magic) - magic;
    return int16_t(std::clamp(r, -32768.0L, 32767.0L));
}

// Plus lowers the index and a reversed turtle raises it. The wrap is explicit, so this works for
// an angle count that is not a power of two: with 6 angles, index 0 goes to 5.
template <class State>
void turn_plus(State& ts)
{
    if (!ts.reversed)
        ts.angle_index = ts.angle_index == 0 ? uint8_t(ts.angle_count - 1) : uint8_t(ts.angle_index - 1);
    else
        ts.angle_index = ts.angle_index + 1 >= ts.angle_count ? 0 : uint8_t(ts.angle_index + 1);
}

// Flips the direction flag around turn_plus, so the wrap rules live in one place; the second flip
// restores the turtle's own flag.
template <class State>
void turn_minus(State& ts)
{
    ts.reversed ^= 1;
    turn_plus(ts);
    ts.reversed ^= 1;
}

// Valid only when the angle count is a power of two, since the mask is count - 1. With 8 angles,
// index 0 gives -1 & 7 = 7.
template <class State>
void turn_plus_masked(State& ts)
{
    ts.angle_index = uint8_t((ts.reversed ? ts.angle_index + 1 : ts.angle_index - 1) & ts.angle_mask);
}

template <class State>
void turn_minus_masked(State& ts)
{
    ts.angle_index = uint8_t((ts.reversed ? ts.angle_index - 1 : ts.angle_index + 1) & ts.angle_mask);
}

// Adds half the directions: with 6 angles, index 4 becomes (4 + 3) % 6 = 1.
template <class State>
void turn_around(State& ts)
{
    ts.angle_index = uint8_t((ts.angle_index + ts.angle_count / 2) % ts.angle_count);
}

template <class State>
void turn_around_masked(State& ts)
{
    ts.angle_index = uint8_t((ts.angle_index + ts.angle_count / 2) & ts.angle_mask);
}

template <class State>
void set_color(State& ts, int32_t argument)
{
    ts.color = uint8_t(residue(argument, colors()));
}

// Skips colour 0 when it wraps: with 16 colours, 15 plus 1 gives residue 0 and is turned into 1.
template <class State>
void color_up(State& ts, int32_t argument)
{
    const int32_t c = residue(int64_t(ts.color) + argument, colors());
    ts.color = uint8_t(c == 0 ? 1 : c);
}

// The counterpart of color_up: with 16 colours, 1 minus 1 gives residue 0 and is turned into 15.
template <class State>
void color_down(State& ts, int32_t argument)
{
    const int32_t c = residue(int64_t(ts.color) - argument, colors());
    ts.color = uint8_t(c == 0 ? colors() - 1 : c);
}

// Compares only the position reached. The starting point is inside the box because both size
// passes begin with position and bounds at zero.
template <class State>
void widen_bounds(State& ts)
{
    ts.max_x = std::max(ts.max_x, ts.x);
    ts.max_y = std::max(ts.max_y, ts.y);
    ts.min_x = std::min(ts.min_x, ts.x);
    ts.min_y = std::min(ts.min_y, ts.y);
}

// ---- Fixed-point moves ----
void step_move(TurtleState& ts, bool measured)
{
    // The size has 19 fraction bits and the table 29, so shifting the product by 29 leaves a
    // distance with 19 bits, ready to add to the position.
    const int32_t dx = fixed_multiply(ts.size, l_system_cos_table[ts.angle_index], 29);
    const int32_t dy = fixed_multiply(ts.size, l_system_sin_table[ts.angle_index], 29);
    // Only the size pass needs overflow reported, as that is what triggers the floating-point
    // attempt; the draw pass just wraps.
    ts.x = measured ? checked_add(ts.x, dx) : wrap_add(ts.x, dx);
    ts.y = measured ? checked_add(ts.y, dy) : wrap_add(ts.y, dy);
}

void free_move(TurtleState& ts, bool measured)
{
    // The factor is 2 pi / 2^32: a full circle fills the 32-bit angle, so integer wrap-around is a
    // whole turn and 2^30 is a quarter turn.
    double angle = double(ts.free_angle) * 1.4629180792671596e-09;
    double sn, cs;
    fpu_sin_cos(&angle, &sn, &cs);
    // The sine and cosine come straight from the angle here, so the aspect must be applied to x by
    // hand; the step tables have it built in.
    const int32_t dx = fixed_multiply(fixed_multiply(ts.size, ts.aspect, 19), int32_t(std::trunc(536870912.0 * cs)), 29);
    const int32_t dy = fixed_multiply(ts.size, int32_t(std::trunc(536870912.0 * sn)), 29);
    ts.x = measured ? checked_add(ts.x, dx) : wrap_add(ts.x, dx);
    ts.y = measured ? checked_add(ts.y, dy) : wrap_add(ts.y, dy);
}

void line_from(const TurtleState& ts, int32_t old_x, int32_t old_y)
{
    plot_line_segment(pixel_of_fixed(old_x), pixel_of_fixed(old_y), pixel_of_fixed(ts.x), pixel_of_fixed(ts.y),
                      ts.color);
}

// ---- Floating-point moves ----
void step_move(TurtleStateFloat& ts)
{
    ts.x += ts.size * l_system_cos_table_float[ts.angle_index];
    ts.y += ts.size * l_system_sin_table_float[ts.angle_index];
}

// The angle is in radians and the coordinates are plain numbers, so this needs neither scaling nor
// an overflow test.
void free_move(TurtleStateFloat& ts)
{
    ts.x += ts.size * ts.aspect * std::cos(ts.free_angle);
    ts.y += ts.size * std::sin(ts.free_angle);
}

void line_from(const TurtleStateFloat& ts, long double old_x, long double old_y)
{
    plot_line_segment(pixel_of_float(old_x), pixel_of_float(old_y), pixel_of_float(ts.x), pixel_of_float(ts.y),
                      ts.color);
}

} // namespace

// ---- Fixed-point commands ----
void turtle_turn_plus(TurtleState& ts) { turn_plus(ts); }
void turtle_turn_plus_masked(TurtleState& ts) { turn_plus_masked(ts); }
void turtle_turn_minus(TurtleState& ts) { turn_minus(ts); }
void turtle_turn_minus_masked(TurtleState& ts) { turn_minus_masked(ts); }
void turtle_turn_around(TurtleState& ts) { turn_around(ts); }
void turtle_turn_around_masked(TurtleState& ts) { turn_around_masked(ts); }
void turtle_reverse(TurtleState& ts) { ts.reversed ^= 1; }
// The sum is done unsigned because it is meant to wrap at a full circle, and signed overflow is
// undefined in C++.
void turtle_add_free_angle(TurtleState& ts)
{
    ts.free_angle = int32_t(ts.reversed ? uint32_t(ts.free_angle) - uint32_t(ts.argument)
                                        : uint32_t(ts.free_angle) + uint32_t(ts.argument));
}
void turtle_subtract_free_angle(TurtleState& ts)
{
    ts.free_angle = int32_t(ts.reversed ? uint32_t(ts.free_angle) + uint32_t(ts.argument)
                                        : uint32_t(ts.free_angle) - uint32_t(ts.argument));
}
// The argument is a factor with 19 fraction bits, so 262144 halves the step. The new size lasts
// until a closing bracket restores the old one.
void turtle_scale_step(TurtleState& ts) { ts.size = fixed_multiply(ts.size, ts.argument, 19); }
void turtle_set_color(TurtleState& ts) { set_color(ts, ts.argument); }
void turtle_color_up(TurtleState& ts) { color_up(ts, ts.argument); }
void turtle_color_down(TurtleState& ts) { color_down(ts, ts.argument); }
// The move comes first, so the box takes in the end of the step. Moves that draw nothing can use
// this too, because it only looks at positions.
void turtle_measure_step(TurtleState& ts)
{
    step_move(ts, true);
    widen_bounds(ts);
}
void turtle_measure_free(TurtleState& ts)
{
    free_move(ts, true);
    widen_bounds(ts);
}
void turtle_move_step(TurtleState& ts) { step_move(ts, false); }
// The old position must be copied before the move overwrites it, as it is the line's other end.
void turtle_draw_step(TurtleState& ts)
{
    const int32_t x = ts.x, y = ts.y;
    step_move(ts, false);
    line_from(ts, x, y);
}
void turtle_move_free(TurtleState& ts) { free_move(ts, false); }
void turtle_draw_free(TurtleState& ts)
{
    const int32_t x = ts.x, y = ts.y;
    free_move(ts, false);
    line_from(ts, x, y);
}

// ---- Floating-point commands ----
void turtle_turn_plus_float(TurtleStateFloat& ts) { turn_plus(ts); }
void turtle_turn_plus_masked_float(TurtleStateFloat& ts) { turn_plus_masked(ts); }
void turtle_turn_minus_float(TurtleStateFloat& ts) { turn_minus(ts); }
void turtle_turn_minus_masked_float(TurtleStateFloat& ts) { turn_minus_masked(ts); }
void turtle_turn_around_float(TurtleStateFloat& ts) { turn_around(ts); }
void turtle_turn_around_masked_float(TurtleStateFloat& ts) { turn_around_masked(ts); }
void turtle_reverse_float(TurtleStateFloat& ts) { ts.reversed ^= 1; }
void turtle_add_free_angle_float(TurtleStateFloat& ts)
{
    ts.free_angle += ts.reversed ? -ts.argument : ts.argument;
}
void turtle_subtract_free_angle_float(TurtleStateFloat& ts)
{
    ts.free_angle -= ts.reversed ? -ts.argument : ts.argument;
}
void turtle_scale_step_float(TurtleStateFloat& ts) { ts.size *= ts.argument; }
void turtle_set_color_float(TurtleStateFloat& ts) { set_color(ts, ts.integer_argument); }
void turtle_color_up_float(TurtleStateFloat& ts) { color_up(ts, ts.integer_argument); }
void turtle_color_down_float(TurtleStateFloat& ts) { color_down(ts, ts.integer_argument); }
void turtle_measure_step_float(TurtleStateFloat& ts)
{
    step_move(ts);
    widen_bounds(ts);
}
void turtle_measure_free_float(TurtleStateFloat& ts)
{
    free_move(ts);
    widen_bounds(ts);
}
void turtle_move_step_float(TurtleStateFloat& ts) { step_move(ts); }
void turtle_draw_step_float(TurtleStateFloat& ts)
{
    const long double x = ts.x, y = ts.y;
    step_move(ts);
    line_from(ts, x, y);
}
void turtle_move_free_float(TurtleStateFloat& ts) { free_move(ts); }
void turtle_draw_free_float(TurtleStateFloat& ts)
{
    const long double x = ts.x, y = ts.y;
    free_move(ts);
    line_from(ts, x, y);
}

// ---- Recursive passes ----
namespace {

void load_argument(TurtleState& ts, const TurtleCommand& c) { ts.argument = c.argument; }
// The two kinds of argument go to separate fields: colour commands read the integer one, angle and
// size commands the real one. The field not chosen keeps its earlier value.
void load_argument(TurtleStateFloat& ts, const TurtleCommandFloat& c)
{
    if (c.kind == TURTLE_ARG_INTEGER)
        ts.integer_argument = c.integer;
    else
        ts.argument = c.real;
}

// Walks a compiled list, replacing symbols by their rules while depth remains and running command
// routines otherwise. The turtle state is held by reference, so nested calls move the same turtle.
template <class Command, class State>
struct Walk {
    State& ts;
    Command* const* rules;
    // Chooses between event polling and the wait message, and whether a bracket restores the
    // colour. It does not decide whether lines are drawn; the compiled routines do.
    bool render;

    // The fields a bracket keeps (the draw pass also the colour).
    struct Saved {
        uint8_t angle_index, reversed, color;
        decltype(State::size) size, x, y;
        decltype(State::free_angle) free_angle;
    };

    // Returns the entry that ended the list, a 0 or a ']', or null when the whole walk must stop.
    // The depth falls with each rule expansion, while nesting also grows with brackets and so
    // bounds the recursion.
    const Command* run(const Command* c, int32_t depth, int32_t nesting)
    {
        if (overflow_flag != 0)
            return nullptr;
        if (nesting >= L_SYSTEM_MAX_NESTING) {
            // Tells the caller that this null means too deep a nesting, not an overflow or an
            // event.
            ts.memory_short = 1;
            return nullptr;
        }
        for (; c->symbol != 0 && c->symbol != ']'; ++c) {
            // Events are looked at only when the counter stands at zero, which keeps the cost per
            // command low. On an event the counter is put back to zero, so the next walk with this
            // state asks again at once.
            if (ts.command_count++ == 0) {
                const int16_t event = render ? poll_events() : set_wait_cursor(1, THINKING);
                if (event != 0) {
                    --ts.command_count;
                    pass_interrupted = true;
                    return nullptr;
                }
            }
            bool expanded = false;
            if (depth > 0)
                for (Command* const* rule = rules; *rule != nullptr; ++rule)
                    if ((*rule)[0].symbol == c->symbol) {
                        // The search goes on after a match, so several rules for one symbol run in
                        // turn. Entry 0 of a rule is the symbol it replaces, hence the start at
                        // entry 1. With the rule F to F+F, order 2 turns one F into four.
                        expanded = true;
                        if (run(*rule + 1, depth - 1, nesting + 1) == nullptr)
                            return nullptr;
                    }
            // An expanded symbol is replaced by its rules, so its own routine must not run as
            // well. At depth 0 nothing expands and the routine runs.
            if (expanded)
                continue;
            if (c->routine != nullptr) {
                load_argument(ts, *c);
                c->routine(ts);
                if (overflow_flag != 0)
                    return nullptr;
            } else if (c->symbol == '[') {
                const Saved saved{ts.angle_index, ts.reversed, ts.color, ts.size, ts.x, ts.y, ts.free_angle};
                // A bracket does not use up an order, so the depth is passed on unchanged. The
                // nested call returns at the matching ']', since inner brackets are consumed by
                // their own calls.
                const Command* end = run(c + 1, depth, nesting + 1);
                if (end == nullptr)
                    return nullptr;
                ts.angle_index = saved.angle_index;
                ts.reversed = saved.reversed;
                if (render)
                    ts.color = saved.color;
                ts.size = saved.size;
                ts.x = saved.x;
                ts.y = saved.y;
                ts.free_angle = saved.free_angle;
                // Continues from the closing bracket, which the loop's increment then steps over.
                c = end;
                // An unclosed bracket ended at the list's 0 entry; returning here keeps the
                // increment from running past the end.
                if (c->symbol == 0)
                    return c;
            }
        }
        return c;
    }
};

template <class Command, class State>
const Command* walk(const Command* list, State& ts, Command* const* rules, int32_t depth, bool render)
{
    Walk<Command, State> w{ts, rules, render};
    return w.run(list, depth, 0);
}

} // namespace

// Needs a list compiled with the measuring routines and built angle tables. Null means the walk
// stopped early, and the bounds are then incomplete.
const TurtleCommand* l_system_measure_fixed(const TurtleCommand* list, TurtleState& ts, TurtleCommand* const* rules,
                                            int32_t depth)
{
    return walk(list, ts, rules, depth, false);
}

const TurtleCommand* l_system_render_fixed(const TurtleCommand* list, TurtleState& ts, TurtleCommand* const* rules,
                                           int32_t depth)
{
    return walk(list, ts, rules, depth, true);
}

const TurtleCommandFloat* l_system_measure_float(const TurtleCommandFloat* list, TurtleStateFloat& ts,
                                                 TurtleCommandFloat* const* rules, int32_t depth)
{
    return walk(list, ts, rules, depth, false);
}

const TurtleCommandFloat* l_system_render_float(const TurtleCommandFloat* list, TurtleStateFloat& ts,
                                                TurtleCommandFloat* const* rules, int32_t depth)
{
    return walk(list, ts, rules, depth, true);
}

// ---- Drawing ----
namespace {

// Gives 1.0 at 640 x 480 and 1.2 at 320 x 200, so horizontal distances keep their proportion on a
// 4:3 screen.
double screen_stretch() { return double(xdots) / double(ydots) * 0.75; }

// The count n must not exceed the 50 table entries, and must be the count the turtle wraps at,
// since entries from n on are not filled.
void build_angle_tables_fixed(int n)
{
    const double a = screen_stretch();
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * 3.14159265358979323846 * i / n;
        l_system_sin_table[i] = int32_t(std::trunc(536870912.0 * std::sin(t)));
        l_system_cos_table[i] = int32_t(std::trunc(536870912.0 * a * std::cos(t)));
    }
}

// The compiled lists of one pass, slot for slot; [0] the axiom's, the rule
// lists from [1] on, ended by a null.
template <class Command>
struct CompiledLists {
    // The extra slot stays null, so the loop over the rules finds its end even when the other
    // slots are full.
    Command* lists[L_SYSTEM_SLOTS + 1] = {};
    ~CompiledLists() { release(); }
    // Clears each pointer after releasing it, so that a later compile() or the destructor does not
    // release it twice. The object owns its lists and must be passed by reference, as a copy would
    // release them again.
    void release()
    {
        for (Command*& l : lists) {
            release_turtle_list(l);
            l = nullptr;
        }
    }
    // Drops the previous pass's lists first, so pointers into them are dead after this call. On
    // failure the lists already built stay owned and are released later.
    template <class State>
    bool compile(Command* (*compiler)(const char*, State&), State& ts)
    {
        release();
        for (int slot = 0; slot < L_SYSTEM_SLOTS && l_system_rules[slot] != nullptr; ++slot) {
            lists[slot] = compiler(l_system_rules[slot], ts);
            if (lists[slot] == nullptr)
                return false;
        }
        return true;
    }
    Command* const* rules() const { return lists + 1; }
};

// The scale is in pixels per unit step; the start is the pixel position of the turtle's origin,
// not the box's corner.
struct Placement {
    float scale;
    long double start_x, start_y;
};

// The figure's box centred in the image with at least 5 pixels left and
// right and 3 above and below.
Placement place_figure(long double min_x, long double max_x, long double min_y, long double max_y)
{
    // A box without width would divide by zero; the huge value lets the other axis decide the
    // scale.
    const float xs = max_x - min_x == 0 ? 1e37f : float((xdots - 10) / (max_x - min_x));
    const float ys = max_y - min_y == 0 ? 1e37f : float((ydots - 6) / (max_y - min_y));
    const float scale = std::min(xs, ys);
    // Puts the box's middle on the image's middle. For 640 columns and x from -9 to 54, a scale of
    // 630 / 63 = 10 gives a start of (640 - 450) / 2 = 95, so the figure spans 5 to 635.
    return {scale, (xdots - (min_x + max_x) * scale) / 2, (ydots - (min_y + max_y) * scale) / 2};
}

uint8_t start_color() { return uint8_t(color_count < 15 ? color_count - 1 : 15); }

// The fixed-point passes; false when memory ran short (lists or nesting).  A
// size pass that stopped draws nothing.
bool draw_fixed(int32_t order)
{
    // The zeroed state puts position and bounds at the origin, which the size pass relies on.
    TurtleState ts{};
    ts.angle_count = uint8_t(l_system_angle_count);
    ts.angle_mask = uint8_t(ts.angle_count - 1);
    CompiledLists<TurtleCommand> lists;
    if (!lists.compile(compile_rule_measure_fixed, ts))
        return false;
    build_angle_tables_fixed(ts.angle_count);
    ts.aspect = int32_t(std::trunc(screen_stretch() * 524288.0));
    // This is 1.0 with 19 fraction bits, so the bounds come out in unit steps and can be scaled
    // directly.
    ts.size = 524288;
    const TurtleCommand* end = l_system_measure_fixed(lists.lists[0], ts, lists.rules(), order);
    set_wait_cursor(0, "");
    // An overflow or an event also gives null but counts as success here; the caller reads the
    // overflow flag to decide on the floating-point passes.
    if (end == nullptr)
        return ts.memory_short == 0;
    const Placement p = place_figure(ts.min_x / 524288.0L, ts.max_x / 524288.0L, ts.min_y / 524288.0L,
                                     ts.max_y / 524288.0L);
    ts.x = fixed19_through_64(p.start_x);
    ts.y = fixed19_through_64(p.start_y);
    ts.size = fixed19_through_64(p.scale);
    // The size pass left the turtle turned, so the heading is reset or the drawing would come out
    // rotated against the measured box.
    ts.reversed = ts.angle_index = 0;
    ts.free_angle = 0;
    // The same rules are compiled again, now with routines that draw instead of measure.
    if (!lists.compile(compile_rule_render_fixed, ts))
        return false;
    ts.color = start_color();
    l_system_render_fixed(lists.lists[0], ts, lists.rules(), order);
    return ts.memory_short == 0;
}

} // namespace

void build_angle_tables_float(TurtleStateFloat& ts)
{
    const long double a = screen_stretch();
    for (int i = 0; i < ts.angle_count; ++i) {
        const long double t = TWO_PI * i / ts.angle_count;
        l_system_sin_table_float[i] = std::sin(t);
        l_system_cos_table_float[i] = a * std::cos(t);
    }
}

namespace {

// Resets the whole walk state, measures with unit steps, and on success returns 1 with position
// and size ready for drawing. It returns 0 when the walk stopped early.
int16_t l_system_size_float(TurtleStateFloat& ts, const CompiledLists<TurtleCommandFloat>& lists, int32_t order)
{
    ts.command_count = ts.reversed = ts.angle_index = 0;
    ts.free_angle = ts.x = ts.y = ts.min_x = ts.min_y = ts.max_x = ts.max_y = 0;
    ts.size = 1;
    ts.aspect = screen_stretch();
    const TurtleCommandFloat* end = l_system_measure_float(lists.lists[0], ts, lists.rules(), order);
    set_wait_cursor(0, "");
    if (end == nullptr)
        return 0;
    const Placement p = place_figure(ts.min_x, ts.max_x, ts.min_y, ts.max_y);
    ts.x = p.start_x;
    ts.y = p.start_y;
    ts.size = p.scale;
    return 1;
}

// The floating-point passes; memory_short when the lists or the nesting ran
// short.
bool draw_float(int32_t order)
{
    // A fixed-point overflow may have led here, and a flag still set would end the walk at its
    // first test.
    overflow_flag = 0;
    TurtleStateFloat ts{};
    ts.angle_count = uint8_t(l_system_angle_count);
    ts.angle_mask = uint8_t(ts.angle_count - 1);
    CompiledLists<TurtleCommandFloat> lists;
    bool short_of_memory = !lists.compile(compile_rule_measure_float, ts);
    if (!short_of_memory) {
        build_angle_tables_float(ts);
        if (l_system_size_float(ts, lists, order) != 0) {
            ts.reversed = ts.angle_index = 0;
            ts.free_angle = 0;
            if (lists.compile(compile_rule_render_float, ts)) {
                ts.color = start_color();
                l_system_render_float(lists.lists[0], ts, lists.rules(), order);
            }
        }
    }
    overflow_flag = 0;
    return ts.memory_short == 0;
}

// NaN, negative values and fractions below 1 give order 0; 3.7 gives 3. The upper clamp avoids an
// undefined conversion.
int32_t order_of(double p)
{
    if (!(p >= 1.0))
        return 0;
    return p >= 2147483647.0 ? 2147483647 : int32_t(p);
}

} // namespace

int16_t l_system_draw()
{
    if (l_system_loaded == 0) {
        if (read_l_system_file(lname) != 0) {
            free_l_system_rules();
            calc_status = -1;
            return -1;
        }
        l_system_loaded = 1;
    }
    overflow_flag = 0;
    pass_interrupted = false;
    const int32_t order = order_of(param_values[0]);
    bool memory_short = false;
    bool floating = float_requested != 0;
    if (!floating) {
        memory_short = !draw_fixed(order);
        // Running short of memory takes precedence; only an overflow moves on to floating point.
        floating = !memory_short && overflow_flag != 0;
    }
    if (floating)
        memory_short = !draw_float(order);
    if (memory_short)
        show_engine_message(0, "insufficient memory, try a lower order");
    free_l_system_rules();
    // The rules were just freed, so the flag is cleared to make the next draw read the file again.
    l_system_loaded = 0;
    // An interrupted draw leaves the status as it was, so it is not marked as finished.
    if (memory_short)
        calc_status = -1;
    else if (!pass_interrupted)
        calc_status = 4;
    return 0;
}
