/*
 * Holds the tables that turn a formula's spellings into operation numbers and those numbers into
 * routines. A function name or operator gives a slot number, and formula_op_slots gives the
 * routine that the slot currently stands for. fill_formula_op_slots copies one column of the fixed
 * three-column table into it for the arithmetic mode, so a number found by name stays the same
 * while the routine behind it changes. It has to run again whenever the mode, the release setting
 * or the chosen functions change.
 */
#include "formula_compiler/formula_tables.h"

#include "state/engine_state.h"
#include "formulas/fn_table.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/type_table.h"

// Several spellings are close but lead to different slots, such as "abs" and "cabs" or "cos" and
// "cosxx". The names "fn1" to "fn4" lead to slots whose routine is the user's choice and not a
// fixed row of slot_rows.
const FunctionNameEntry function_name_table[function_name_count] = {
    {"sin", SLOT_SIN},     {"sinh", SLOT_SINH},     {"cos", SLOT_COS},     {"cosh", SLOT_COSH},
    {"sqr", SLOT_SQR},     {"log", SLOT_LOG},       {"exp", SLOT_EXP},     {"abs", SLOT_ABS},
    {"conj", SLOT_CONJ},   {"real", SLOT_REAL},     {"imag", SLOT_IMAG},   {"fn1", SLOT_FN1},
    {"fn2", SLOT_FN2},     {"fn3", SLOT_FN3},       {"fn4", SLOT_FN4},     {"flip", SLOT_FLIP},
    {"tan", SLOT_TAN},     {"tanh", SLOT_TANH},     {"cotan", SLOT_COTAN}, {"cotanh", SLOT_COTANH},
    {"cosxx", SLOT_COSXX}, {"srand", SLOT_SRAND},   {"asin", SLOT_ASIN},   {"asinh", SLOT_ASINH},
    {"acos", SLOT_ACOS},   {"acosh", SLOT_ACOSH},   {"atan", SLOT_ATAN},   {"atanh", SLOT_ATANH},
    {"sqrt", SLOT_SQRT},   {"cabs", SLOT_CABS},     {"floor", SLOT_FLOOR}, {"ceil", SLOT_CEIL},
    {"trunc", SLOT_TRUNC}, {"round", SLOT_ROUND},
};

// The separators are operations too: "," maps to the clear slot and ":" to the end of the
// initialization part. "-" is listed only as subtraction; the negate slot has no spelling here, so
// this table alone cannot tell the two uses of the sign apart.
const OperatorEntry operator_table[operator_count] = {
    {",", SLOT_CLEAR}, {"!=", SLOT_NE}, {"=", SLOT_STORE}, {"==", SLOT_EQ}, {"<", SLOT_LT}, {"<=", SLOT_LTE},
    {">", SLOT_GT},    {">=", SLOT_GTE}, {"|", SLOT_MOD},  {"||", SLOT_OR}, {"&&", SLOT_AND}, {":", SLOT_END_INIT},
    {"+", SLOT_ADD},   {"-", SLOT_SUB}, {"*", SLOT_MUL},  {"/", SLOT_DIV}, {"^", SLOT_PWR},
};

// The position is the variable's number: "z" is 3, "LastSqr" 4 and "rand" 7, the same as the
// formula_var constants in formula_state.h. Inserting or moving a name shifts the numbers after
// it, which is why "p3" stands at 8 and "p4" and "p5" at 17 and 18, away from "p1" and "p2".
const char* const predefined_variable_names[predefined_variable_count] = {
    "pixel", "p1", "p2", "z", "LastSqr", "pi", "e", "rand", "p3", "whitesq",
    "scrnpix", "scrnmax", "maxit", "ismand", "center", "magxmag", "rotskew", "p4", "p5",
};

// Each string is spelled exactly like the constant beside it, so the name written in an entry and
// the name used in the code agree.
const SymmetryName formula_symmetry_names[formula_symmetry_count] = {
    {"NOSYM", NOSYM},           {"XAXIS_NOPARM", XAXIS_NOPARM},   {"XAXIS", XAXIS},
    {"YAXIS_NOPARM", YAXIS_NOPARM}, {"YAXIS", YAXIS},             {"XYAXIS_NOPARM", XYAXIS_NOPARM},
    {"XYAXIS", XYAXIS},         {"ORIGIN_NOPARM", ORIGIN_NOPARM}, {"ORIGIN", ORIGIN},
    {"PI_SYM_NOPARM", PI_SYM_NOPARM}, {"PI_SYM", PI_SYM},         {"XAXIS_NOIMAG", XAXIS_NOIMAG},
    {"XAXIS_NOREAL", XAXIS_NOREAL}, {"NOPLOT", NOPLOT},
};

namespace {
// One row per slot: double, mantissa-exponent, fixed.  Rows that hold the
// same routine in every mode repeat it.
struct SlotRow {
    FormulaOpFn d, m, f;
};
// The row number is the slot number, so the rows must stay in the order of the SLOT constants; a
// swapped pair would make formulas run the wrong operation without any message. Rows 0 to 52 hold
// routines. The last four are null because they belong to fn1 to fn4, whose routines come from the
// chosen_fn tables.
const SlotRow slot_rows[formula_slot_count] = {
    {formula_srand_float, formula_srand_mefloat, formula_srand_fixed},
    {formula_abs_float, formula_abs_mefloat, formula_abs_fixed},
    {formula_sqr_float, formula_sqr_mefloat, formula_sqr_fixed},
    {formula_add_float, formula_add_mefloat, formula_add_fixed},
    {formula_sub_float, formula_sub_mefloat, formula_sub_fixed},
    {formula_conj_float, formula_conj_mefloat, formula_conj_fixed},
    {formula_floor_float, formula_floor_mefloat, formula_floor_fixed},
    {formula_ceil_float, formula_ceil_mefloat, formula_ceil_fixed},
    {formula_trunc_float, formula_trunc_mefloat, formula_trunc_fixed},
    {formula_round_float, formula_round_mefloat, formula_round_fixed},
    {formula_zero_float, formula_zero_mefloat, formula_zero_fixed},
    {formula_one_float, formula_one_mefloat, formula_one_fixed},
    {formula_real_float, formula_real_mefloat, formula_real_fixed},
    {formula_imag_float, formula_imag_mefloat, formula_imag_fixed},
    {formula_neg_float, formula_neg_mefloat, formula_neg_fixed},
    {formula_mul_float, formula_mul_mefloat, formula_mul_fixed},
    {formula_div_float, formula_div_mefloat, formula_div_fixed},
    {formula_mod_float, formula_mod_mefloat, formula_mod_fixed},
    {formula_store, formula_store, formula_store},
    {formula_load, formula_load, formula_load},
    {formula_clear, formula_clear, formula_clear},
    {formula_flip_float, formula_flip_mefloat, formula_flip_fixed},
    {formula_sin_float, formula_sin_mefloat, formula_sin_fixed},
    {formula_tan_float, formula_tan_mefloat, formula_tan_fixed},
    {formula_tanh_float, formula_tanh_mefloat, formula_tanh_fixed},
    {formula_cotan_float, formula_cotan_mefloat, formula_cotan_fixed},
    {formula_cotanh_float, formula_cotanh_mefloat, formula_cotanh_fixed},
    {formula_sinh_float, formula_sinh_mefloat, formula_sinh_fixed},
    {formula_cos_float, formula_cos_mefloat, formula_cos_fixed},
    {formula_cosxx_float, formula_cosxx_mefloat, formula_cosxx_fixed},
    {formula_cosh_float, formula_cosh_mefloat, formula_cosh_fixed},
    {formula_asin_float, formula_asin_mefloat, formula_asin_fixed},
    {formula_asinh_float, formula_asinh_mefloat, formula_asinh_fixed},
    {formula_acos_float, formula_acos_mefloat, formula_acos_fixed},
    {formula_acosh_float, formula_acosh_mefloat, formula_acosh_fixed},
    {formula_atan_float, formula_atan_mefloat, formula_atan_fixed},
    {formula_atanh_float, formula_atanh_mefloat, formula_atanh_fixed},
    {formula_sqrt_float, formula_sqrt_mefloat, formula_sqrt_fixed},
    {formula_cabs_float, formula_cabs_mefloat, formula_cabs_fixed},
    {formula_lt_float, formula_lt_mefloat, formula_lt_fixed},
    {formula_gt_float, formula_gt_mefloat, formula_gt_fixed},
    {formula_lte_float, formula_lte_mefloat, formula_lte_fixed},
    {formula_gte_float, formula_gte_mefloat, formula_gte_fixed},
    {formula_eq_float, formula_eq_mefloat, formula_eq_fixed},
    {formula_ne_float, formula_ne_mefloat, formula_ne_fixed},
    {formula_or_float, formula_or_mefloat, formula_or_fixed},
    {formula_and_float, formula_and_mefloat, formula_and_fixed},
    {formula_log_float, formula_log_mefloat, formula_log_fixed},
    {formula_exp_float, formula_exp_mefloat, formula_exp_fixed},
    {formula_pwr_float, formula_pwr_mefloat, formula_pwr_fixed},
    {formula_end_init, formula_end_init, formula_end_init},
    {formula_jump_if_false_float, formula_jump_if_false_mefloat, formula_jump_if_false_fixed},
    {formula_jump_if_true_float, formula_jump_if_true_mefloat, formula_jump_if_true_fixed},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

// Gives the double column, so the table below can be used in double mode before the first fill.
// slot_rows stands earlier in this file and is therefore initialized first.
FormulaOpFn initial_slot(int i) { return slot_rows[i].d; }
}  // namespace

// The table in use, indexed by slot number. Until the first fill it holds double routines, with
// sin, sqr, sinh and cosh standing in for fn1 to fn4.
FormulaOpFn formula_op_slots[formula_slot_count] = {
#define S(i) initial_slot(i)
    S(0),  S(1),  S(2),  S(3),  S(4),  S(5),  S(6),  S(7),  S(8),  S(9),  S(10), S(11), S(12), S(13), S(14),
    S(15), S(16), S(17), S(18), S(19), S(20), S(21), S(22), S(23), S(24), S(25), S(26), S(27), S(28), S(29),
    S(30), S(31), S(32), S(33), S(34), S(35), S(36), S(37), S(38), S(39), S(40), S(41), S(42), S(43), S(44),
    S(45), S(46), S(47), S(48), S(49), S(50), S(51), S(52), formula_sin_float, formula_sqr_float,
    formula_sinh_float, formula_cosh_float,
#undef S
};

// Mode 1 takes the mantissa-exponent column and mode 2 the fixed one; 0 and any other value take
// double.
void fill_formula_op_slots(int16_t mode)
{
    // Stops before SLOT_FN1, because the rows from there on are null and would leave empty
    // routines in the table.
    for (int i = 0; i < SLOT_FN1; ++i)
        formula_op_slots[i] = mode == 1 ? slot_rows[i].m : mode == 2 ? slot_rows[i].f : slot_rows[i].d;
    // Fixed mode keeps an older modulus for release settings up to 1826; 1827 uses the row's own
    // routine. This must come after the loop, which would otherwise overwrite it.
    if (mode == 2 && release <= 1826)
        formula_op_slots[SLOT_MOD] = formula_mod_fixed_old;
    // The routine pointers are copied, so a function chosen later has no effect on these slots
    // until the next call.
    for (int n = 0; n < 4; ++n)
        formula_op_slots[SLOT_FN1 + n] =
            mode == 1 ? chosen_fn_mefloat[n] : mode == 2 ? chosen_fn_fixed[n] : chosen_fn_float[n];
}
