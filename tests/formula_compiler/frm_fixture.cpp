/*
 * Turns a routine pointer of a compiled formula into a short name through a linear table lookup,
 * so that a test can compare a whole program as readable text.
 */
#include "frm_fixture.h"

namespace frm_test {

std::string op_name(FormulaOpFn f)
{
    struct Named {
        FormulaOpFn f;
        const char* name;
    };
    // Routines that do the same operation in different arithmetics share one name:
    // formula_add_float, formula_add_mefloat and formula_add_fixed all give "add". The text of a
    // program therefore shows which operations it holds but not which arithmetic they belong to.
    // formula_mod_fixed_old has its own name, "modold", so that it can be told from
    // formula_mod_fixed.
    static const Named names[] = {
        {formula_load, "load"}, {formula_store, "store"}, {formula_clear, "clear"}, {formula_end_init, "endinit"},
        {formula_jump, "jump"}, {formula_jump_skip, "skip"},
        {formula_add_float, "add"}, {formula_add_mefloat, "add"}, {formula_add_fixed, "add"},
        {formula_sub_float, "sub"}, {formula_sub_mefloat, "sub"}, {formula_sub_fixed, "sub"},
        {formula_mul_float, "mul"}, {formula_mul_mefloat, "mul"}, {formula_mul_fixed, "mul"},
        {formula_div_float, "div"}, {formula_div_mefloat, "div"}, {formula_div_fixed, "div"},
        {formula_pwr_float, "pwr"}, {formula_pwr_mefloat, "pwr"}, {formula_pwr_fixed, "pwr"},
        {formula_neg_float, "neg"}, {formula_neg_mefloat, "neg"}, {formula_neg_fixed, "neg"},
        {formula_mod_float, "mod"}, {formula_mod_mefloat, "mod"}, {formula_mod_fixed, "mod"},
        {formula_mod_fixed_old, "modold"},
        {formula_lt_float, "lt"}, {formula_lt_mefloat, "lt"}, {formula_lt_fixed, "lt"},
        {formula_lte_float, "lte"}, {formula_lte_mefloat, "lte"}, {formula_lte_fixed, "lte"},
        {formula_gt_float, "gt"}, {formula_gt_mefloat, "gt"}, {formula_gt_fixed, "gt"},
        {formula_gte_float, "gte"}, {formula_gte_mefloat, "gte"}, {formula_gte_fixed, "gte"},
        {formula_eq_float, "eq"}, {formula_ne_float, "ne"}, {formula_and_float, "and"}, {formula_or_float, "or"},
        {formula_sqr_float, "sqr"}, {formula_sqr_mefloat, "sqr"}, {formula_sqr_fixed, "sqr"},
        {formula_sin_float, "sin"}, {formula_real_float, "real"}, {formula_imag_float, "imag"},
        {formula_jump_if_false_float, "jif"}, {formula_jump_if_false_mefloat, "jif"},
        {formula_jump_if_false_fixed, "jif"},
    };
    for (const Named& n : names)
        if (n.f == f) return n.name;
    // A routine without a row still yields text, so a program that holds one shows "?" in its
    // place and keeps its count of words.
    return "?";
}

}  // namespace frm_test
