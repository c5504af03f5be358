// The formula machine's value slot, operand stack, variables and the globals
// that the built-in types' orbit steps share with it.  The loader and the
// compiler themselves come with the formula compiler.
#pragma once
#include <cstdint>

#include "formulas/iteration_state.h"

// One 16-byte slot: double mode a DoubleComplex (x at 0, y at 8); mantissa-
// exponent mode two 6-byte MeFloats (x at 0, y at 6); fixed mode a
// FixedComplex (x at 0, y at 4).
union FormulaValue {
    DoubleComplex d;
    FixedComplex l;
    uint8_t m[12];
    uint8_t raw[16];
};
static_assert(sizeof(FormulaValue) == 16, "a formula slot is 16 bytes");

// 0 double, 1 mantissa-exponent, 2 fixed point.
enum ArithmeticMode : int16_t { ARITH_DOUBLE = 0, ARITH_MEFLOAT = 1, ARITH_FIXED = 2 };
extern int16_t arith_mode;

// The operand stack: operand_top points at the top slot, operand_next is
// always one slot below it.
extern FormulaValue* formula_stack;
extern FormulaValue* operand_top;
extern FormulaValue* operand_next;

// Formula variables; 3 is z, 4 LastSqr, 7 rand.
extern FormulaValue* formula_vars;
constexpr int formula_var_z = 3;
constexpr int formula_var_last_sqr = 4;
constexpr int formula_var_rand = 7;

// Set by the compiler when the formula refers to p1..p5.
extern int16_t formula_uses_p1, formula_uses_p2, formula_uses_p3, formula_uses_p4, formula_uses_p5;

// Values init_formula_globals sets for every image.
extern double fixed_fudge;          // 2^fixed_shift
extern double fixed_float_limit;    // 2147483647 / fixed_fudge
extern int16_t fixed_shift_back;    // 32 - fixed_shift
extern int16_t fixed_shift_less16;  // fixed_shift - 16
extern int16_t fixed_shift_less1;   // fixed_shift - 1 (2xy in fixed steps)

// Non-zero while a compiled formula owns the stack and variables.
extern int16_t formula_memory_present;

// The static operand pair and five zeroed variables the built-in types use
// when no formula memory exists: [0] is a guard slot below the stack base,
// formula_stack is [1] (operand_next) and operand_top is [2], so a pop of
// the pair (the fixed multiply or power) leaves operand_next on the guard.
extern FormulaValue builtin_operand_pair[3];
extern FormulaValue builtin_formula_vars[5];

// Before every image: the values above, the use flags cleared, and without
// formula memory the built-in stack and variables installed.
void init_formula_globals();

// A value already scaled by fixed_fudge as a fixed-point number: truncated,
// and the processor's integer indefinite (INT32_MIN) when it lies outside
// the 32-bit range or is not a number, as the conversion instruction gives.
int32_t fixed_from_scaled(double scaled);

// ---- Formula compiler services (formula_compiler/formula_loader.h) ----
// 0 when the entry was found, parsed and compiled; report 1 from the entry
// chooser (the bracketed settings are applied).
int16_t load_formula_entry(const char* name, int16_t report);
// 0 compiled; final 0 is the sizing pass (formula_compiler/formula_compiler.h).
int16_t compile_formula(const char* text, int16_t final_pass);
// Frees the formula block and rebuilds the pixel-coordinate grids.
void free_formula_memory();
