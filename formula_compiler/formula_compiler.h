// The formula compiler: condensed formula text to a list of operations over
// the operand stack, with the variables and constants it reads and writes.
#pragma once
#include <cstdint>
#include <vector>

#include "state/formula_machine_state.h"
#include "formula_compiler/formula_tables.h"

extern int16_t formula_has_jumps;
// From files/: uses_ismand (image_info.h), formula_max_fn (save_names.h).

// The name of a formula variable: into predefined_variable_names or into
// the formula text (constants included); the 1/c records of the fast
// evaluator have none.
struct FormulaVariableName {
    const char* name;
    int16_t length;
};

// Capacities of the formula block.
extern uint16_t Max_Ops;
extern uint16_t Max_Args;
extern int32_t total_formula_mem;
constexpr uint16_t default_max_ops = 2300;
constexpr uint16_t default_max_args = 920;
// The deepest operand-stack slot any compiled formula may reach.
constexpr int formula_stack_slots = 20;

// The formula block: the compiled program, the references, the variables and
// the fast program, each with its capacity from Max_Ops and Max_Args.
struct FormulaBlock {
    std::vector<FormulaOpFn> ops;                  // Max_Ops
    std::vector<FormulaValue*> store_refs;         // (Max_Ops & ~3) / 2
    std::vector<FormulaValue*> load_refs;          // trunc(0.8 x Max_Ops)
    std::vector<FormulaValue> vars;                // Max_Args
    std::vector<FormulaVariableName> var_names;    // Max_Args
};
extern FormulaBlock* formula_memory;
extern FormulaOpFn* formula_ops;
extern FormulaVariableName* formula_var_names;
// The operand stack's own storage (one slot below formula_stack is addressable).
extern FormulaValue formula_stack_area[formula_stack_slots + 2];

// Compile state read by the loader, the jump resolution and the run time.
extern uint16_t vsp;
extern uint16_t posp;
extern int16_t op_end;
extern int16_t init_op_index, init_load_index, init_store_index;
// Each orbit step starts where the pixel's init part ended.
inline void restart_orbit_counters()
{
    Loadptr = init_load_index;
    Storeptr = init_store_index;
    op_index = init_op_index;
    jump_index = init_jump_index;
}
// The loads and stores the last compile made.
extern uint16_t formula_load_count, formula_store_count;
// The deepest stack slot reached by the compiled program.
extern int16_t formula_stack_depth;
// In fixed point: every constant of the last compile and every predefined
// variable it names (maxit, scrnmax, the parameters, ...) starts with a
// value the fixed-point range holds; true after a compile in the other modes.
extern bool formula_fixed_values_fit;

// Markers find_function_op returns for a name that is no call.
void no_function_marker();
void unknown_function_marker();

// 0 compiled, 1 failed (message shown).  final 0 is the sizing pass.
int16_t compile_formula(const char* text, int16_t final_pass);
FormulaValue* find_or_add_variable(const char* text, int16_t length);
FormulaOpFn find_function_op(const char* text, int16_t length);
int16_t jump_keyword_id(const char* text, int16_t length);
int16_t fn_slot_number(const char* text, int16_t length);
int16_t count_white_space(const char* text);

// Jump resolution: 0 resolved, 1 unpaired.
int16_t build_jump_table();
int16_t fill_jump_targets(int16_t last_record, const int16_t (*positions)[3]);
// The jump records against the count of jump operations found (positions
// holds their op, load and store indexes): 0 resolved, 1 unpaired.
int16_t resolve_jump_targets(int16_t count, const int16_t (*positions)[3]);

// The condensed text of the formula being compiled.
extern const char* formula_text;
