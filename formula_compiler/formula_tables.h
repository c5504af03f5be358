// The formula machine's operation slots, the names a formula may call and
// the operator and predefined-variable tables the tokenizer and the
// compiler share.
#pragma once
#include <cstdint>

#include "formulas/fn_slots.h"

// The 57 operation slots, in this order.
enum FormulaSlot : int16_t {
    SLOT_SRAND, SLOT_ABS, SLOT_SQR, SLOT_ADD, SLOT_SUB, SLOT_CONJ, SLOT_FLOOR, SLOT_CEIL, SLOT_TRUNC,
    SLOT_ROUND, SLOT_ZERO, SLOT_ONE, SLOT_REAL, SLOT_IMAG, SLOT_NEG, SLOT_MUL, SLOT_DIV, SLOT_MOD,
    SLOT_STORE, SLOT_LOAD, SLOT_CLEAR, SLOT_FLIP, SLOT_SIN, SLOT_TAN, SLOT_TANH, SLOT_COTAN, SLOT_COTANH,
    SLOT_SINH, SLOT_COS, SLOT_COSXX, SLOT_COSH, SLOT_ASIN, SLOT_ASINH, SLOT_ACOS, SLOT_ACOSH, SLOT_ATAN,
    SLOT_ATANH, SLOT_SQRT, SLOT_CABS, SLOT_LT, SLOT_GT, SLOT_LTE, SLOT_GTE, SLOT_EQ, SLOT_NE, SLOT_OR,
    SLOT_AND, SLOT_LOG, SLOT_EXP, SLOT_PWR, SLOT_END_INIT, SLOT_JUMP_IF_FALSE, SLOT_JUMP_IF_TRUE,
    SLOT_FN1, SLOT_FN2, SLOT_FN3, SLOT_FN4,
    formula_slot_count
};
static_assert(formula_slot_count == 57, "57 operation slots");

extern FormulaOpFn formula_op_slots[formula_slot_count];

// Fills every slot with the operation of arithmetic mode (0 double, 1
// mantissa-exponent, 2 fixed); the old fixed "|" at release 1826 or less.
void fill_formula_op_slots(int16_t mode);

struct FunctionNameEntry {
    const char* name;
    int16_t slot;
};
constexpr int16_t function_name_count = 34;
extern const FunctionNameEntry function_name_table[function_name_count];

struct OperatorEntry {
    const char* text;
    int16_t slot;
};
constexpr int16_t operator_count = 17;
extern const OperatorEntry operator_table[operator_count];
// Operator ids (rows of operator_table).
constexpr int16_t OP_COMMA = 0, OP_NE = 1, OP_ASSIGN = 2, OP_EQ = 3, OP_LT = 4, OP_LTE = 5, OP_GT = 6,
                  OP_GTE = 7, OP_MOD = 8, OP_OR = 9, OP_AND = 10, OP_COLON = 11, OP_PLUS = 12, OP_MINUS = 13,
                  OP_MUL = 14, OP_DIV = 15, OP_PWR = 16;

constexpr int16_t predefined_variable_count = 19;
extern const char* const predefined_variable_names[predefined_variable_count];
// Indexes of the predefined variables.
constexpr int16_t VAR_PIXEL = 0, VAR_P1 = 1, VAR_P2 = 2, VAR_Z = 3, VAR_LASTSQR = 4, VAR_PI = 5, VAR_E = 6,
                  VAR_RAND = 7, VAR_P3 = 8, VAR_WHITESQ = 9, VAR_SCRNPIX = 10, VAR_SCRNMAX = 11, VAR_MAXIT = 12,
                  VAR_ISMAND = 13, VAR_CENTER = 14, VAR_MAGXMAG = 15, VAR_ROTSKEW = 16, VAR_P4 = 17, VAR_P5 = 18;

// The symmetry words of a formula entry's header and their codes.
struct SymmetryName {
    const char* name;
    int16_t code;
};
constexpr int16_t formula_symmetry_count = 14;
extern const SymmetryName formula_symmetry_names[formula_symmetry_count];
