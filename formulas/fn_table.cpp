/*
 * Keeps the table of selectable user functions and the choice made for the four slots. A choice by
 * name is looked up in trig_fn_table, its row number stored in trig_fn_index, and the row's
 * operations then copied into the three chosen_fn arrays, which the orbit steps call directly. The
 * index and the pointers are two records of one choice, so code that writes trig_fn_index itself
 * must call apply_trig_function before the change takes effect.
 */
#include "formulas/fn_table.h"

#include <cctype>
#include <cstring>

// Row order is a contract: the FN_ constants and the index bytes in saved images are positions in
// this table, so sqr must stay in row 6, for example. Moving or inserting a row before others
// would change what those numbers select.
const TrigFnEntry trig_fn_table[trig_fn_count] = {
    {"sin", formula_sin_fixed, formula_sin_float, formula_sin_mefloat},
    {"cosxx", formula_cosxx_fixed, formula_cosxx_float, formula_cosxx_mefloat},
    {"sinh", formula_sinh_fixed, formula_sinh_float, formula_sinh_mefloat},
    {"cosh", formula_cosh_fixed, formula_cosh_float, formula_cosh_mefloat},
    {"exp", formula_exp_fixed, formula_exp_float, formula_exp_mefloat},
    {"log", formula_log_fixed, formula_log_float, formula_log_mefloat},
    {"sqr", formula_sqr_fixed, formula_sqr_float, formula_sqr_mefloat},
    {"recip", formula_recip_fixed, formula_recip_float, formula_recip_mefloat},
    {"ident", formula_ident, formula_ident, formula_ident},
    {"cos", formula_cos_fixed, formula_cos_float, formula_cos_mefloat},
    {"tan", formula_tan_fixed, formula_tan_float, formula_tan_mefloat},
    {"tanh", formula_tanh_fixed, formula_tanh_float, formula_tanh_mefloat},
    {"cotan", formula_cotan_fixed, formula_cotan_float, formula_cotan_mefloat},
    {"cotanh", formula_cotanh_fixed, formula_cotanh_float, formula_cotanh_mefloat},
    {"flip", formula_flip_fixed, formula_flip_float, formula_flip_mefloat},
    {"conj", formula_conj_fixed, formula_conj_float, formula_conj_mefloat},
    {"zero", formula_zero_fixed, formula_zero_float, formula_zero_mefloat},
    {"asin", formula_asin_fixed, formula_asin_float, formula_asin_mefloat},
    {"asinh", formula_asinh_fixed, formula_asinh_float, formula_asinh_mefloat},
    {"acos", formula_acos_fixed, formula_acos_float, formula_acos_mefloat},
    {"acosh", formula_acosh_fixed, formula_acosh_float, formula_acosh_mefloat},
    {"atan", formula_atan_fixed, formula_atan_float, formula_atan_mefloat},
    {"atanh", formula_atanh_fixed, formula_atanh_float, formula_atanh_mefloat},
    {"cabs", formula_cabs_fixed, formula_cabs_float, formula_cabs_mefloat},
    {"abs", formula_abs_fixed, formula_abs_float, formula_abs_mefloat},
    {"sqrt", formula_sqrt_fixed, formula_sqrt_float, formula_sqrt_mefloat},
    {"floor", formula_floor_fixed, formula_floor_float, formula_floor_mefloat},
    {"ceil", formula_ceil_fixed, formula_ceil_float, formula_ceil_mefloat},
    {"trunc", formula_trunc_fixed, formula_trunc_float, formula_trunc_mefloat},
    {"round", formula_round_fixed, formula_round_float, formula_round_mefloat},
    {"one", formula_one_fixed, formula_one_float, formula_one_mefloat},
};
const int16_t trig_fn_table_size = trig_fn_count;

// The defaults sin, sqr, sinh and cosh are spelled out in all four arrays, which must agree
// because nothing applies the indexes at start-up here.
uint8_t trig_fn_index[4] = {FN_SIN, FN_SQR, FN_SINH, FN_COSH};
FormulaOpFn chosen_fn_fixed[4] = {formula_sin_fixed, formula_sqr_fixed, formula_sinh_fixed, formula_cosh_fixed};
FormulaOpFn chosen_fn_float[4] = {formula_sin_float, formula_sqr_float, formula_sinh_float, formula_cosh_float};
FormulaOpFn chosen_fn_mefloat[4] = {formula_sin_mefloat, formula_sqr_mefloat, formula_sinh_mefloat,
                                    formula_cosh_mefloat};

void apply_trig_function(int16_t slot)
{
    // A number outside 0..3, such as -1, applies all four slots; the recursion passes only 0..3,
    // so it goes one level deep.
    if (slot < 0 || slot > 3) {
        for (int16_t k = 0; k < 4; ++k) apply_trig_function(k);
        return;
    }
    // The row number is used unchecked and must be below trig_fn_count.
    const TrigFnEntry& row = trig_fn_table[trig_fn_index[slot]];
    chosen_fn_fixed[slot] = row.fixed_op;
    chosen_fn_mefloat[slot] = row.mefloat_op;
    chosen_fn_float[slot] = row.float_op;
}

void select_trig_function(int16_t slot, const char* name)
{
    // Six characters hold the longest names, such as "cotanh", and the seventh byte stays zero to
    // end the string. "SIN/SQR" is copied as "SIN/SQ", cut to "SIN" and matched as "sin".
    char wanted[7] = {};
    std::strncpy(wanted, name, 6);
    if (char* slash = std::strchr(wanted, '/')) *slash = '\0';
    for (char* p = wanted; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    for (int16_t i = 0; i < trig_fn_count; ++i) {
        if (std::strcmp(wanted, trig_fn_table[i].name) == 0) {
            // slot indexes the array directly, so it must be 0..3 here; the apply-all numbers are
            // not accepted.
            trig_fn_index[slot] = static_cast<uint8_t>(i);
            apply_trig_function(slot);
            return;
        }
    }
}
