// Routines that later parts of the program build.  Until then each reports
// "<routine> not available in this build" and gives a failure result: orbit
// steps end the orbit (1), pixel starts and image set-ups give 0 (nothing more
// is drawn), whole-image routines -1.  Each body is one line; the part that
// builds a routine deletes its line here.
#include <cstdint>

#include "state/formula_state.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/later_routines.h"
#include "formulas/type_routines.h"
#include "services/later_routines.h"

// ---- Arbitrary precision ----
int16_t julia_step_bignum(void*, void*, void*) { report_not_available("julia_step_bignum"); return 1; }
int16_t zpower_step_bigfloat(void*, void*, void*) { report_not_available("zpower_step_bigfloat"); return 1; }
int16_t dividebrot5_step_bigfloat(void*, void*, void*) { report_not_available("dividebrot5_step_bigfloat"); return 1; }
int16_t julia_pixel_start_bignum() { report_not_available("julia_pixel_start_bignum"); return 0; }
int16_t mandel_pixel_start_bignum() { report_not_available("mandel_pixel_start_bignum"); return 0; }
int16_t julia_pixel_start_bigfloat() { report_not_available("julia_pixel_start_bigfloat"); return 0; }
int16_t mandel_pixel_start_bigfloat() { report_not_available("mandel_pixel_start_bigfloat"); return 0; }
int16_t dividebrot5_pixel_start_bigfloat() { report_not_available("dividebrot5_pixel_start_bigfloat"); return 0; }
int16_t bignum_image_setup() { report_not_available("bignum_image_setup"); return 0; }
int16_t bigfloat_image_setup() { report_not_available("bigfloat_image_setup"); return 0; }

// ---- Orbits, L-systems, 3D and special fractal types ----
int16_t bifurcation_step_float(void*, void*, void*) { report_not_available("bifurcation_step_float"); return 1; }
int16_t bifurcation_step_fixed(void*, void*, void*) { report_not_available("bifurcation_step_fixed"); return 1; }
int16_t biflambda_step_fixed(void*, void*, void*) { report_not_available("biflambda_step_fixed"); return 1; }
int16_t biflambda_step_float(void*, void*, void*) { report_not_available("biflambda_step_float"); return 1; }
int16_t bif_plus_sinpi_step_float(void*, void*, void*) { report_not_available("bif_plus_sinpi_step_float"); return 1; }
int16_t bif_eq_sinpi_step_float(void*, void*, void*) { report_not_available("bif_eq_sinpi_step_float"); return 1; }
int16_t bif_eq_sinpi_step_fixed(void*, void*, void*) { report_not_available("bif_eq_sinpi_step_fixed"); return 1; }
int16_t bif_plus_sinpi_step_fixed(void*, void*, void*) { report_not_available("bif_plus_sinpi_step_fixed"); return 1; }
int16_t bifstewart_step_float(void*, void*, void*) { report_not_available("bifstewart_step_float"); return 1; }
int16_t bifstewart_step_fixed(void*, void*, void*) { report_not_available("bifstewart_step_fixed"); return 1; }
int16_t logistic_orbit_step(void*, void*, void*) { report_not_available("logistic_orbit_step"); return 1; }
int16_t bifmay_step_fixed(void*, void*, void*) { report_not_available("bifmay_step_fixed"); return 1; }
int16_t bifmay_step_float(void*, void*, void*) { report_not_available("bifmay_step_float"); return 1; }
int16_t frothybasin_orbit(void*, void*, void*) { report_not_available("frothybasin_orbit"); return 1; }
int16_t julibrot_pixel_init_fixed() { report_not_available("julibrot_pixel_init_fixed"); return 0; }
int16_t julibrot_pixel_init_float() { report_not_available("julibrot_pixel_init_float"); return 0; }
int16_t frothybasin_pixel_init() { report_not_available("frothybasin_pixel_init"); return 0; }
int16_t julibrot_setup() { report_not_available("julibrot_setup"); return 0; }
int16_t lyapunov_setup() { report_not_available("lyapunov_setup"); return 0; }
int16_t bifmay_setup() { report_not_available("bifmay_setup"); return 0; }
int16_t cellular_setup() { report_not_available("cellular_setup"); return 0; }
int16_t frothybasin_setup() { report_not_available("frothybasin_setup"); return 0; }
int16_t plasma_draw() { return report_not_available("plasma_draw"); }
int16_t test_type_draw() { return report_not_available("test_type_draw"); }
int16_t bifurcation_draw() { return report_not_available("bifurcation_draw"); }
int16_t popcorn_draw() { return report_not_available("popcorn_draw"); }
int16_t julibrot_draw_fixed() { return report_not_available("julibrot_draw_fixed"); }
int16_t diffusion_draw() { return report_not_available("diffusion_draw"); }
int16_t l_system_draw() { return report_not_available("l_system_draw"); }
int16_t lyapunov_draw() { return report_not_available("lyapunov_draw"); }
int16_t cellular_draw() { return report_not_available("cellular_draw"); }
int16_t julibrot_draw_float() { return report_not_available("julibrot_draw_float"); }
int16_t frothybasin_draw() { return report_not_available("frothybasin_draw"); }
int16_t ant_draw() { return report_not_available("ant_draw"); }

// ---- Number kernels: floating-point fast loops ----
int32_t mandel_fpu287_iterate() { return report_not_available("mandel_fpu287_iterate"); }

// ---- Arbitrary precision: escape tests ----
int16_t escape_test_bignum_mod() { report_not_available("escape_test_bignum_mod"); return 1; }
int16_t escape_test_bignum_real() { report_not_available("escape_test_bignum_real"); return 1; }
int16_t escape_test_bignum_imag() { report_not_available("escape_test_bignum_imag"); return 1; }
int16_t escape_test_bignum_or() { report_not_available("escape_test_bignum_or"); return 1; }
int16_t escape_test_bignum_and() { report_not_available("escape_test_bignum_and"); return 1; }
int16_t escape_test_bignum_manh() { report_not_available("escape_test_bignum_manh"); return 1; }
int16_t escape_test_bignum_manr() { report_not_available("escape_test_bignum_manr"); return 1; }
int16_t escape_test_bigfloat_mod() { report_not_available("escape_test_bigfloat_mod"); return 1; }
int16_t escape_test_bigfloat_real() { report_not_available("escape_test_bigfloat_real"); return 1; }
int16_t escape_test_bigfloat_imag() { report_not_available("escape_test_bigfloat_imag"); return 1; }
int16_t escape_test_bigfloat_or() { report_not_available("escape_test_bigfloat_or"); return 1; }
int16_t escape_test_bigfloat_and() { report_not_available("escape_test_bigfloat_and"); return 1; }
int16_t escape_test_bigfloat_manh() { report_not_available("escape_test_bigfloat_manh"); return 1; }
int16_t escape_test_bigfloat_manr() { report_not_available("escape_test_bigfloat_manr"); return 1; }
