// The table of the 31 functions a user can choose as fn1..fn4, and the
// choice itself: one row index per slot and, for speed, the chosen
// operation of each slot in each arithmetic (declared in fn_slots.h).
#pragma once
#include <cstdint>

#include "formulas/fn_slots.h"

struct TrigFnEntry {
    const char* name;         // lower case
    FormulaOpFn fixed_op;     // fixed point
    FormulaOpFn float_op;     // double
    FormulaOpFn mefloat_op;   // mantissa-exponent
};

constexpr int16_t trig_fn_count = 31;
extern const TrigFnEntry trig_fn_table[trig_fn_count];
extern const int16_t trig_fn_table_size;   // 31

// Selects the row named by the first six characters of name, cut at "/" and
// lower-cased (first match in table order) for slot 0..3 and applies the
// slot; a name that matches no row leaves the slot as it was.
void select_trig_function(int16_t slot, const char* name);
// Copies row trig_fn_index[slot]'s three operations into the chosen
// pointers of slot 0..3; any other slot number applies all four.
void apply_trig_function(int16_t slot);

// The operations of the rows.  Each transforms the FormulaValue at
// operand_top in place; they come with the formula operations.
void formula_sin_fixed();
void formula_sin_float();
void formula_sin_mefloat();
void formula_cosxx_fixed();
void formula_cosxx_float();
void formula_cosxx_mefloat();
void formula_sinh_fixed();
void formula_sinh_float();
void formula_sinh_mefloat();
void formula_cosh_fixed();
void formula_cosh_float();
void formula_cosh_mefloat();
void formula_exp_fixed();
void formula_exp_float();
void formula_exp_mefloat();
void formula_log_fixed();
void formula_log_float();
void formula_log_mefloat();
void formula_sqr_fixed();
void formula_sqr_float();
void formula_sqr_mefloat();
void formula_recip_fixed();
void formula_recip_float();
void formula_recip_mefloat();
void formula_ident();
void formula_cos_fixed();
void formula_cos_float();
void formula_cos_mefloat();
void formula_tan_fixed();
void formula_tan_float();
void formula_tan_mefloat();
void formula_tanh_fixed();
void formula_tanh_float();
void formula_tanh_mefloat();
void formula_cotan_fixed();
void formula_cotan_float();
void formula_cotan_mefloat();
void formula_cotanh_fixed();
void formula_cotanh_float();
void formula_cotanh_mefloat();
void formula_flip_fixed();
void formula_flip_float();
void formula_flip_mefloat();
void formula_conj_fixed();
void formula_conj_float();
void formula_conj_mefloat();
void formula_zero_fixed();
void formula_zero_float();
void formula_zero_mefloat();
void formula_asin_fixed();
void formula_asin_float();
void formula_asin_mefloat();
void formula_asinh_fixed();
void formula_asinh_float();
void formula_asinh_mefloat();
void formula_acos_fixed();
void formula_acos_float();
void formula_acos_mefloat();
void formula_acosh_fixed();
void formula_acosh_float();
void formula_acosh_mefloat();
void formula_atan_fixed();
void formula_atan_float();
void formula_atan_mefloat();
void formula_atanh_fixed();
void formula_atanh_float();
void formula_atanh_mefloat();
void formula_cabs_fixed();
void formula_cabs_float();
void formula_cabs_mefloat();
void formula_abs_fixed();
void formula_abs_float();
void formula_abs_mefloat();
void formula_sqrt_fixed();
void formula_sqrt_float();
void formula_sqrt_mefloat();
void formula_floor_fixed();
void formula_floor_float();
void formula_floor_mefloat();
void formula_ceil_fixed();
void formula_ceil_float();
void formula_ceil_mefloat();
void formula_trunc_fixed();
void formula_trunc_float();
void formula_trunc_mefloat();
void formula_round_fixed();
void formula_round_float();
void formula_round_mefloat();
void formula_one_fixed();
void formula_one_float();
void formula_one_mefloat();
