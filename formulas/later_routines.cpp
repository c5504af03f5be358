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
