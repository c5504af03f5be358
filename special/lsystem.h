// L-systems: the entry reader and rule table, the rule compiler that turns a
// rule text into a list of turtle commands for one pass, and the turtle that
// expands the axiom recursively and draws the figure (the type's drawing
// routine, l_system_draw, is declared with the type routines).
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Rule table ----
constexpr int L_SYSTEM_SLOTS = 27;          // axiom, 26 rules (the end is an empty slot)
constexpr int L_SYSTEM_MAX_RULES = 26;
constexpr int L_SYSTEM_LINE = 255;          // characters read per line
constexpr int L_SYSTEM_MAX_MESSAGES = 6;    // counted messages shown, plus the one that stops

// Slot 0 the axiom, slots 1.. the rule texts (each starting with its symbol)
// in the order their symbols first appeared; each a global block.  An empty
// (null) slot after the last rule ends the list; slot 27 stays null.
extern char* l_system_rules[L_SYSTEM_SLOTS + 1];
extern int8_t l_system_angle_count;
extern uint8_t l_system_loaded;   // 1 while the table holds the entry lname names

// Reads the entry lname of lfile: 0 valid (l_system_loaded 1), -1 not (the
// table emptied, l_system_loaded 0).
int16_t load_l_system_entry();
// Fills the rule table from the entry; 0 valid, -1 after showing the
// collected messages (or after the entry search's own message).
int16_t read_l_system_file(const char* entry_name);
// Releases every rule text and empties the table.
void free_l_system_rules();

// ---- Turtle state ----
// The 8-bit fields both turtles share.
struct TurtleCounters {
    uint8_t command_count;   // executed commands; events are checked every 256
    uint8_t angle_index;     // 0 .. angle_count - 1
    uint8_t reversed;        // "!" swaps the senses of the turns
    uint8_t memory_short;
    uint8_t angle_count;
    uint8_t angle_mask;      // angle_count - 1
    uint8_t color;
};

struct TurtleState : TurtleCounters {
    int32_t size;          // 19 fraction bits
    int32_t free_angle;    // 2^32 units a turn (wraps)
    int32_t x, y;          // 19 fraction bits
    int32_t min_x, min_y, max_x, max_y;
    int32_t aspect;        // 19 fraction bits
    int32_t argument;
};

// A command's argument in the floating-point passes: kind 10 a real, kind 4
// an integer.
constexpr int16_t TURTLE_ARG_INTEGER = 4, TURTLE_ARG_REAL = 10;

struct TurtleStateFloat : TurtleCounters {
    long double size, free_angle, x, y, min_x, min_y, max_x, max_y, aspect;
    long double argument;        // kind 10
    int32_t integer_argument;    // kind 4
};

using TurtleRoutine = void (*)(TurtleState&);
using TurtleRoutineFloat = void (*)(TurtleStateFloat&);

struct TurtleCommand {
    TurtleRoutine routine;
    int32_t argument;
    uint8_t symbol;
};

struct TurtleCommandFloat {
    TurtleRoutineFloat routine;
    int16_t kind;
    long double real;     // kind 10
    int32_t integer;      // kind 4
    uint8_t symbol;
};

// ---- Compiler ----
// Each compiles one rule text for its pass; null (and memory_short set in the
// state) when memory ran out.  The list ends with an all-zero entry and is
// released with release_turtle_list.
TurtleCommand* compile_rule_measure_fixed(const char* text, TurtleState& ts);
TurtleCommand* compile_rule_render_fixed(const char* text, TurtleState& ts);
TurtleCommandFloat* compile_rule_measure_float(const char* text, TurtleStateFloat& ts);
TurtleCommandFloat* compile_rule_render_float(const char* text, TurtleStateFloat& ts);
void release_turtle_list(void* list);

// The allocator of the compiled lists (a seam for tests; default malloc).
extern void* (*turtle_list_allocate)(size_t bytes);

// Reads the number behind the command character at *pos (prefixes "i"
// reciprocal, "q" square root, then digits and points); leaves *pos on the
// last character used.
long double parse_turtle_argument(const char*& pos);
bool is_power_of_two(int32_t n);

// ---- Turtle commands ----
void turtle_turn_plus(TurtleState& ts);
void turtle_turn_plus_masked(TurtleState& ts);
void turtle_turn_minus(TurtleState& ts);
void turtle_turn_minus_masked(TurtleState& ts);
void turtle_turn_around(TurtleState& ts);
void turtle_turn_around_masked(TurtleState& ts);
void turtle_reverse(TurtleState& ts);
void turtle_add_free_angle(TurtleState& ts);
void turtle_subtract_free_angle(TurtleState& ts);
void turtle_scale_step(TurtleState& ts);
void turtle_set_color(TurtleState& ts);
void turtle_color_up(TurtleState& ts);
void turtle_color_down(TurtleState& ts);
void turtle_measure_step(TurtleState& ts);
void turtle_measure_free(TurtleState& ts);
void turtle_move_step(TurtleState& ts);
void turtle_draw_step(TurtleState& ts);
void turtle_move_free(TurtleState& ts);
void turtle_draw_free(TurtleState& ts);

void turtle_turn_plus_float(TurtleStateFloat& ts);
void turtle_turn_plus_masked_float(TurtleStateFloat& ts);
void turtle_turn_minus_float(TurtleStateFloat& ts);
void turtle_turn_minus_masked_float(TurtleStateFloat& ts);
void turtle_turn_around_float(TurtleStateFloat& ts);
void turtle_turn_around_masked_float(TurtleStateFloat& ts);
void turtle_reverse_float(TurtleStateFloat& ts);
void turtle_add_free_angle_float(TurtleStateFloat& ts);
void turtle_subtract_free_angle_float(TurtleStateFloat& ts);
void turtle_scale_step_float(TurtleStateFloat& ts);
void turtle_set_color_float(TurtleStateFloat& ts);
void turtle_color_up_float(TurtleStateFloat& ts);
void turtle_color_down_float(TurtleStateFloat& ts);
void turtle_measure_step_float(TurtleStateFloat& ts);
void turtle_measure_free_float(TurtleStateFloat& ts);
void turtle_move_step_float(TurtleStateFloat& ts);
void turtle_draw_step_float(TurtleStateFloat& ts);
void turtle_move_free_float(TurtleStateFloat& ts);
void turtle_draw_free_float(TurtleStateFloat& ts);

// ---- Expansion ----
// Deepest recursion of a pass (order levels plus open brackets); deeper sets
// memory_short.  Sized so that the engine thread's stack always suffices.
constexpr int32_t L_SYSTEM_MAX_NESTING = 4096;

extern int32_t l_system_sin_table[50], l_system_cos_table[50];
extern long double l_system_sin_table_float[50], l_system_cos_table_float[50];

// The recursive passes: the position where the walk stopped (the end entry
// or a "]"), or null when it was stopped (event, overflow, nesting).
const TurtleCommand* l_system_measure_fixed(const TurtleCommand* list, TurtleState& ts, TurtleCommand* const* rules,
                                            int32_t depth);
const TurtleCommand* l_system_render_fixed(const TurtleCommand* list, TurtleState& ts, TurtleCommand* const* rules,
                                           int32_t depth);
const TurtleCommandFloat* l_system_measure_float(const TurtleCommandFloat* list, TurtleStateFloat& ts,
                                                 TurtleCommandFloat* const* rules, int32_t depth);
const TurtleCommandFloat* l_system_render_float(const TurtleCommandFloat* list, TurtleStateFloat& ts,
                                                TurtleCommandFloat* const* rules, int32_t depth);
void build_angle_tables_float(TurtleStateFloat& ts);
