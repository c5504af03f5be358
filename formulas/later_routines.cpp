// Routines that later parts of the program build.  Until then each reports
// "<routine> not available in this build" (once per image: the image is then
// ended with no valid result) and gives a failure result: orbit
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
int16_t julia_step_bignum(void*, void*, void*) { report_missing_image_routine("julia_step_bignum"); return 1; }
int16_t zpower_step_bigfloat(void*, void*, void*) { report_missing_image_routine("zpower_step_bigfloat"); return 1; }
int16_t dividebrot5_step_bigfloat(void*, void*, void*) { report_missing_image_routine("dividebrot5_step_bigfloat"); return 1; }
int16_t julia_pixel_start_bignum() { report_missing_image_routine("julia_pixel_start_bignum"); return 0; }
int16_t mandel_pixel_start_bignum() { report_missing_image_routine("mandel_pixel_start_bignum"); return 0; }
int16_t julia_pixel_start_bigfloat() { report_missing_image_routine("julia_pixel_start_bigfloat"); return 0; }
int16_t mandel_pixel_start_bigfloat() { report_missing_image_routine("mandel_pixel_start_bigfloat"); return 0; }
int16_t dividebrot5_pixel_start_bigfloat() { report_missing_image_routine("dividebrot5_pixel_start_bigfloat"); return 0; }
int16_t bignum_image_setup() { report_missing_image_routine("bignum_image_setup"); return 0; }
int16_t bigfloat_image_setup() { report_missing_image_routine("bigfloat_image_setup"); return 0; }

// ---- Orbits, L-systems, 3D and special fractal types ----
int16_t bifurcation_step_float(void*, void*, void*) { report_missing_image_routine("bifurcation_step_float"); return 1; }
int16_t kamtorus_step_float(void*, void*, void*) { report_missing_image_routine("kamtorus_step_float"); return 1; }
int16_t kamtorus_step_fixed(void*, void*, void*) { report_missing_image_routine("kamtorus_step_fixed"); return 1; }
int16_t lorenz_step_float(void*, void*, void*) { report_missing_image_routine("lorenz_step_float"); return 1; }
int16_t lorenz_step_fixed(void*, void*, void*) { report_missing_image_routine("lorenz_step_fixed"); return 1; }
int16_t rossler_step_fixed(void*, void*, void*) { report_missing_image_routine("rossler_step_fixed"); return 1; }
int16_t rossler_step_float(void*, void*, void*) { report_missing_image_routine("rossler_step_float"); return 1; }
int16_t henon_step_fixed(void*, void*, void*) { report_missing_image_routine("henon_step_fixed"); return 1; }
int16_t henon_step_float(void*, void*, void*) { report_missing_image_routine("henon_step_float"); return 1; }
int16_t pickover_step_float(void*, void*, void*) { report_missing_image_routine("pickover_step_float"); return 1; }
int16_t gingerbreadman_step_float(void*, void*, void*) { report_missing_image_routine("gingerbreadman_step_float"); return 1; }
int16_t bifurcation_step_fixed(void*, void*, void*) { report_missing_image_routine("bifurcation_step_fixed"); return 1; }
int16_t biflambda_step_fixed(void*, void*, void*) { report_missing_image_routine("biflambda_step_fixed"); return 1; }
int16_t biflambda_step_float(void*, void*, void*) { report_missing_image_routine("biflambda_step_float"); return 1; }
int16_t bif_plus_sinpi_step_float(void*, void*, void*) { report_missing_image_routine("bif_plus_sinpi_step_float"); return 1; }
int16_t bif_eq_sinpi_step_float(void*, void*, void*) { report_missing_image_routine("bif_eq_sinpi_step_float"); return 1; }
int16_t bif_eq_sinpi_step_fixed(void*, void*, void*) { report_missing_image_routine("bif_eq_sinpi_step_fixed"); return 1; }
int16_t bif_plus_sinpi_step_fixed(void*, void*, void*) { report_missing_image_routine("bif_plus_sinpi_step_fixed"); return 1; }
int16_t bifstewart_step_float(void*, void*, void*) { report_missing_image_routine("bifstewart_step_float"); return 1; }
int16_t bifstewart_step_fixed(void*, void*, void*) { report_missing_image_routine("bifstewart_step_fixed"); return 1; }
int16_t hopalong_step_float(void*, void*, void*) { report_missing_image_routine("hopalong_step_float"); return 1; }
int16_t martin_step_float(void*, void*, void*) { report_missing_image_routine("martin_step_float"); return 1; }
int16_t logistic_orbit_step(void*, void*, void*) { report_missing_image_routine("logistic_orbit_step"); return 1; }
int16_t lorenz3d1_step_float(void*, void*, void*) { report_missing_image_routine("lorenz3d1_step_float"); return 1; }
int16_t lorenz3d3_step_float(void*, void*, void*) { report_missing_image_routine("lorenz3d3_step_float"); return 1; }
int16_t lorenz3d4_step_float(void*, void*, void*) { report_missing_image_routine("lorenz3d4_step_float"); return 1; }
int16_t bifmay_step_fixed(void*, void*, void*) { report_missing_image_routine("bifmay_step_fixed"); return 1; }
int16_t bifmay_step_float(void*, void*, void*) { report_missing_image_routine("bifmay_step_float"); return 1; }
int16_t dynamic_step_float(void*, void*, void*) { report_missing_image_routine("dynamic_step_float"); return 1; }
int16_t inverse_julia_step_fixed(void*, void*, void*) { report_missing_image_routine("inverse_julia_step_fixed"); return 1; }
int16_t inverse_julia_step_float(void*, void*, void*) { report_missing_image_routine("inverse_julia_step_float"); return 1; }
int16_t mandelcloud_step_float(void*, void*, void*) { report_missing_image_routine("mandelcloud_step_float"); return 1; }
int16_t frothybasin_orbit(void*, void*, void*) { report_missing_image_routine("frothybasin_orbit"); return 1; }
int16_t icons_step_float(void*, void*, void*) { report_missing_image_routine("icons_step_float"); return 1; }
int16_t chip_step_float(void*, void*, void*) { report_missing_image_routine("chip_step_float"); return 1; }
int16_t quadruptwo_step_float(void*, void*, void*) { report_missing_image_routine("quadruptwo_step_float"); return 1; }
int16_t threeply_step_float(void*, void*, void*) { report_missing_image_routine("threeply_step_float"); return 1; }
int16_t latoocarfian_step_float(void*, void*, void*) { report_missing_image_routine("latoocarfian_step_float"); return 1; }
int16_t frothybasin_pixel_init() { report_missing_image_routine("frothybasin_pixel_init"); return 0; }
int16_t orbit_setup_float() { report_missing_image_routine("orbit_setup_float"); return 0; }
int16_t orbit_setup_fixed() { report_missing_image_routine("orbit_setup_fixed"); return 0; }
int16_t lyapunov_setup() { report_missing_image_routine("lyapunov_setup"); return 0; }
int16_t bifmay_setup() { report_missing_image_routine("bifmay_setup"); return 0; }
int16_t dynamic_setup() { report_missing_image_routine("dynamic_setup"); return 0; }
int16_t cellular_setup() { report_missing_image_routine("cellular_setup"); return 0; }
int16_t frothybasin_setup() { report_missing_image_routine("frothybasin_setup"); return 0; }
int16_t plasma_draw() { return report_missing_image_routine("plasma_draw"); }
int16_t test_type_draw() { return report_missing_image_routine("test_type_draw"); }
int16_t ifs_draw() { return report_missing_image_routine("ifs_draw"); }
int16_t bifurcation_draw() { return report_missing_image_routine("bifurcation_draw"); }
int16_t orbit_2d_draw_float() { return report_missing_image_routine("orbit_2d_draw_float"); }
int16_t orbit_2d_draw_fixed() { return report_missing_image_routine("orbit_2d_draw_fixed"); }
int16_t orbit_3d_draw_float() { return report_missing_image_routine("orbit_3d_draw_float"); }
int16_t orbit_3d_draw_fixed() { return report_missing_image_routine("orbit_3d_draw_fixed"); }
int16_t popcorn_draw() { return report_missing_image_routine("popcorn_draw"); }
int16_t diffusion_draw() { return report_missing_image_routine("diffusion_draw"); }
int16_t lyapunov_draw() { return report_missing_image_routine("lyapunov_draw"); }
int16_t dynamic_draw() { return report_missing_image_routine("dynamic_draw"); }
int16_t cellular_draw() { return report_missing_image_routine("cellular_draw"); }
int16_t inverse_julia_draw() { return report_missing_image_routine("inverse_julia_draw"); }
int16_t frothybasin_draw() { return report_missing_image_routine("frothybasin_draw"); }
int16_t ant_draw() { return report_missing_image_routine("ant_draw"); }

// ---- Number kernels: floating-point fast loops ----
int32_t mandel_fpu287_iterate() { return report_missing_image_routine("mandel_fpu287_iterate"); }

// ---- Arbitrary precision: escape tests ----
int16_t escape_test_bignum_mod() { report_missing_image_routine("escape_test_bignum_mod"); return 1; }
int16_t escape_test_bignum_real() { report_missing_image_routine("escape_test_bignum_real"); return 1; }
int16_t escape_test_bignum_imag() { report_missing_image_routine("escape_test_bignum_imag"); return 1; }
int16_t escape_test_bignum_or() { report_missing_image_routine("escape_test_bignum_or"); return 1; }
int16_t escape_test_bignum_and() { report_missing_image_routine("escape_test_bignum_and"); return 1; }
int16_t escape_test_bignum_manh() { report_missing_image_routine("escape_test_bignum_manh"); return 1; }
int16_t escape_test_bignum_manr() { report_missing_image_routine("escape_test_bignum_manr"); return 1; }
int16_t escape_test_bigfloat_mod() { report_missing_image_routine("escape_test_bigfloat_mod"); return 1; }
int16_t escape_test_bigfloat_real() { report_missing_image_routine("escape_test_bigfloat_real"); return 1; }
int16_t escape_test_bigfloat_imag() { report_missing_image_routine("escape_test_bigfloat_imag"); return 1; }
int16_t escape_test_bigfloat_or() { report_missing_image_routine("escape_test_bigfloat_or"); return 1; }
int16_t escape_test_bigfloat_and() { report_missing_image_routine("escape_test_bigfloat_and"); return 1; }
int16_t escape_test_bigfloat_manh() { report_missing_image_routine("escape_test_bigfloat_manh"); return 1; }
int16_t escape_test_bigfloat_manr() { report_missing_image_routine("escape_test_bigfloat_manr"); return 1; }
