#include "formula_compiler/formula_loader.h"
#include "shell/later_routines.h"

int16_t translate_to_fast_ops() { report_not_available("translate_to_fast_ops"); return 1; }
int16_t fast_formula_pixel_init() { return report_not_available("fast_formula_pixel_init"); }
int16_t fast_formula_orbit(void*, void*, void*) { report_not_available("fast_formula_orbit"); return 1; }
