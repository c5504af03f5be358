/*
 * Defines the formula evaluator's shared state, with its pointers starting in small built-in
 * arrays rather than null.
 */
#include "state/formula_state.h"

#include <cstring>


int16_t arith_mode = ARITH_DOUBLE;
FormulaValue builtin_operand_pair[3] = {};
FormulaValue builtin_formula_vars[5] = {};
// Top starts one element above next, so a two-operand operation finds both in place; element 0
// lies below the stack base.
FormulaValue* formula_stack = &builtin_operand_pair[1];
FormulaValue* operand_top = &builtin_operand_pair[2];
FormulaValue* operand_next = &builtin_operand_pair[1];
FormulaValue* formula_vars = builtin_formula_vars;
int16_t formula_uses_p1 = 0, formula_uses_p2 = 0, formula_uses_p3 = 0, formula_uses_p4 = 0, formula_uses_p5 = 0;
double fixed_fudge = 0;
double fixed_float_limit = 0;
int16_t fixed_shift_back = 0, fixed_shift_less16 = 0, fixed_shift_less1 = 0;
int16_t formula_memory_present = 0;
