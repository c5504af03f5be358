// The user functions fn1..fn4: their indexes into the function table and
// the operations currently chosen for them in each arithmetic.  Each
// operation replaces the FormulaValue at operand_top by the function of it.
#pragma once
#include <cstdint>

// Row of the function table for fn1..fn4 (saved images store these bytes).
extern uint8_t trig_fn_index[4];

// Indexes of the function table rows that set-ups test.
constexpr uint8_t FN_SIN = 0;
constexpr uint8_t FN_COSXX = 1;
constexpr uint8_t FN_SINH = 2;
constexpr uint8_t FN_COSH = 3;
constexpr uint8_t FN_EXP = 4;
constexpr uint8_t FN_LOG = 5;
constexpr uint8_t FN_SQR = 6;
constexpr uint8_t FN_COS = 9;
constexpr uint8_t FN_TAN = 10;
constexpr uint8_t FN_TANH = 11;
constexpr uint8_t FN_FLIP = 14;

using FormulaOpFn = void (*)();
// The chosen operations of fn1..fn4 (defined with the function table).
extern FormulaOpFn chosen_fn_float[4];
extern FormulaOpFn chosen_fn_mefloat[4];
extern FormulaOpFn chosen_fn_fixed[4];
