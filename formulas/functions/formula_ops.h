// The operations of the formula machine in three arithmetics: double
// (_float), mantissa-exponent (_mefloat) and fixed point (_fixed).
//
// Contract: no arguments, no result.  An operation works only through
// operand_top / operand_next, Loadptr / Storeptr and the named globals.  A
// unary operation replaces the top in place; a two-operand one computes
// next OP top, writes it to operand_next and moves both pointers down one
// slot; a load moves both up one slot and writes the new top.  Every copy of
// a value moves all 16 bytes of the slot.
//
// The operations of the fn1..fn4 rows (sin .. one) are declared with the
// function table in formulas/fn_table.h; the rest are here.  The compiler
// installs one variant per operator and function for arith_mode.
#pragma once
#include <cstdint>

#include "state/formula_machine_state.h"
#include "formulas/fn_table.h"

// ---- Value movement (all three arithmetics) ----
void formula_load();    // push load_refs[Loadptr++]
void formula_store();   // store_refs[Storeptr++] := top; the top stays
void formula_clear();   // the top goes to the stack base, which becomes the top

// ---- Two-operand arithmetic (pop) ----
void formula_add_float();
void formula_add_mefloat();
void formula_add_fixed();
void formula_sub_float();
void formula_sub_mefloat();
void formula_sub_fixed();
void formula_mul_float();
void formula_mul_mefloat();
void formula_mul_fixed();     // also called by fixed orbit steps
void formula_div_float();
void formula_div_mefloat();
void formula_div_fixed();
void formula_pwr_float();
void formula_pwr_mefloat();
void formula_pwr_fixed();     // also called by a fixed pixel start

// ---- Unary arithmetic (in place) ----
void formula_neg_float();
void formula_neg_mefloat();
void formula_neg_fixed();
void formula_mod_float();
void formula_mod_mefloat();
void formula_mod_fixed();
// The "|" of parameters of release 1826 or less: reads the slot below the
// top and the top, writes the top, does not pop.
void formula_mod_fixed_old();
void formula_real_float();
void formula_real_mefloat();
void formula_real_fixed();
void formula_imag_float();
void formula_imag_mefloat();
void formula_imag_fixed();

// ---- Wrappers: a double operation run in the other arithmetics ----
// The top converted to double, the operation, the top converted back.
void formula_mefloat_via_float(FormulaOpFn operation);
// The top divided by fixed_fudge, the operation, then each part times
// fixed_fudge truncated to s32; a part of magnitude fixed_float_limit
// or more (or a NaN) sets overflow_flag and leaves the doubles in the slot.
void formula_fixed_via_float(FormulaOpFn operation);

// ---- Comparisons and logic (pop; real parts only) ----
void formula_lt_float();
void formula_lt_mefloat();
void formula_lt_fixed();
void formula_gt_float();
void formula_gt_mefloat();
void formula_gt_fixed();
void formula_lte_float();
void formula_lte_mefloat();
void formula_lte_fixed();
void formula_gte_float();
void formula_gte_mefloat();
void formula_gte_fixed();
void formula_eq_float();
void formula_eq_mefloat();
void formula_eq_fixed();
void formula_ne_float();
void formula_ne_mefloat();
void formula_ne_fixed();
void formula_or_float();
void formula_or_mefloat();
void formula_or_fixed();
void formula_and_float();
void formula_and_mefloat();
void formula_and_fixed();

// Truth of a slot's real part: double non-zero and not NaN (-0.0 is false);
// mantissa-exponent a non-zero mantissa; fixed a non-zero value.
bool formula_true_float(const FormulaValue& v);
bool formula_true_mefloat(const FormulaValue& v);
bool formula_true_fixed(const FormulaValue& v);

// ---- The end of the initialisation part and jumps (the top is only read) ----
void formula_end_init();   // LastInitOp := op_index; init_jump_index := jump_index
void formula_jump();       // follows jump_records[jump_index]
void formula_jump_if_false_float();
void formula_jump_if_false_mefloat();
void formula_jump_if_false_fixed();
void formula_jump_if_true_float();
void formula_jump_if_true_mefloat();
void formula_jump_if_true_fixed();
void formula_jump_skip();  // jump_index + 1

// ---- Random numbers ----
// state := state XOR ((state << 15) + rand()); returns the new state.
uint32_t formula_rand_next();
// Two fresh draws (each the next state >> (32 - fixed_shift)) into the
// variable rand, in the arithmetic of the name.
void formula_rand_float();
void formula_rand_mefloat();
void formula_rand_fixed();
// Seeds from the two 32-bit words of the top (the state only on the first
// srand of a formula), reseeds rand() and runs the generator three steps.
void formula_srand_seed();
// The srand function: seed words from the top, seed, draw, rand into the top.
void formula_srand_float();
void formula_srand_mefloat();
void formula_srand_fixed();
// srand(low 16 bits of the calendar seconds), three generator steps,
// formula_uses_rand := 1; the state is not reseeded.
void formula_rand_seed_clock();

// ---- The starfield's star value ----
extern int16_t star_distribution;   // density, 1..100 (30)
extern int32_t star_clump;          // clumpiness as a 16.16 fraction, at most 65536
extern int16_t star_slope;          // draws averaged per star, 1..100 (25)
extern int16_t star_offset;         // added to every result (0)
// The colour that pixel colour col of n colours becomes: star_offset (no
// star) or a value in 0..n (+ star_offset) that is most often near n.
int16_t normal_random_value(int16_t col, int16_t n);
