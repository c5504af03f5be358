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

// ---- Orbits, L-systems, 3D and special fractal types ----
int16_t bifurcation_step_float(void*, void*, void*) { report_not_available("bifurcation_step_float"); return 1; }
int16_t kamtorus_step_float(void*, void*, void*) { report_not_available("kamtorus_step_float"); return 1; }
int16_t kamtorus_step_fixed(void*, void*, void*) { report_not_available("kamtorus_step_fixed"); return 1; }
int16_t lorenz_step_float(void*, void*, void*) { report_not_available("lorenz_step_float"); return 1; }
int16_t lorenz_step_fixed(void*, void*, void*) { report_not_available("lorenz_step_fixed"); return 1; }
int16_t rossler_step_fixed(void*, void*, void*) { report_not_available("rossler_step_fixed"); return 1; }
int16_t rossler_step_float(void*, void*, void*) { report_not_available("rossler_step_float"); return 1; }
int16_t henon_step_fixed(void*, void*, void*) { report_not_available("henon_step_fixed"); return 1; }
int16_t henon_step_float(void*, void*, void*) { report_not_available("henon_step_float"); return 1; }
int16_t pickover_step_float(void*, void*, void*) { report_not_available("pickover_step_float"); return 1; }
int16_t gingerbreadman_step_float(void*, void*, void*) { report_not_available("gingerbreadman_step_float"); return 1; }
int16_t bifurcation_step_fixed(void*, void*, void*) { report_not_available("bifurcation_step_fixed"); return 1; }
int16_t biflambda_step_fixed(void*, void*, void*) { report_not_available("biflambda_step_fixed"); return 1; }
int16_t biflambda_step_float(void*, void*, void*) { report_not_available("biflambda_step_float"); return 1; }
int16_t bif_plus_sinpi_step_float(void*, void*, void*) { report_not_available("bif_plus_sinpi_step_float"); return 1; }
int16_t bif_eq_sinpi_step_float(void*, void*, void*) { report_not_available("bif_eq_sinpi_step_float"); return 1; }
int16_t bif_eq_sinpi_step_fixed(void*, void*, void*) { report_not_available("bif_eq_sinpi_step_fixed"); return 1; }
int16_t bif_plus_sinpi_step_fixed(void*, void*, void*) { report_not_available("bif_plus_sinpi_step_fixed"); return 1; }
int16_t bifstewart_step_float(void*, void*, void*) { report_not_available("bifstewart_step_float"); return 1; }
int16_t bifstewart_step_fixed(void*, void*, void*) { report_not_available("bifstewart_step_fixed"); return 1; }
int16_t hopalong_step_float(void*, void*, void*) { report_not_available("hopalong_step_float"); return 1; }
int16_t martin_step_float(void*, void*, void*) { report_not_available("martin_step_float"); return 1; }
int16_t logistic_orbit_step(void*, void*, void*) { report_not_available("logistic_orbit_step"); return 1; }
int16_t lorenz3d1_step_float(void*, void*, void*) { report_not_available("lorenz3d1_step_float"); return 1; }
int16_t lorenz3d3_step_float(void*, void*, void*) { report_not_available("lorenz3d3_step_float"); return 1; }
int16_t lorenz3d4_step_float(void*, void*, void*) { report_not_available("lorenz3d4_step_float"); return 1; }
int16_t bifmay_step_fixed(void*, void*, void*) { report_not_available("bifmay_step_fixed"); return 1; }
int16_t bifmay_step_float(void*, void*, void*) { report_not_available("bifmay_step_float"); return 1; }
int16_t dynamic_step_float(void*, void*, void*) { report_not_available("dynamic_step_float"); return 1; }
int16_t inverse_julia_step_fixed(void*, void*, void*) { report_not_available("inverse_julia_step_fixed"); return 1; }
int16_t inverse_julia_step_float(void*, void*, void*) { report_not_available("inverse_julia_step_float"); return 1; }
int16_t mandelcloud_step_float(void*, void*, void*) { report_not_available("mandelcloud_step_float"); return 1; }
int16_t frothybasin_orbit(void*, void*, void*) { report_not_available("frothybasin_orbit"); return 1; }
int16_t icons_step_float(void*, void*, void*) { report_not_available("icons_step_float"); return 1; }
int16_t chip_step_float(void*, void*, void*) { report_not_available("chip_step_float"); return 1; }
int16_t quadruptwo_step_float(void*, void*, void*) { report_not_available("quadruptwo_step_float"); return 1; }
int16_t threeply_step_float(void*, void*, void*) { report_not_available("threeply_step_float"); return 1; }
int16_t latoocarfian_step_float(void*, void*, void*) { report_not_available("latoocarfian_step_float"); return 1; }
int16_t julibrot_pixel_init_fixed() { report_not_available("julibrot_pixel_init_fixed"); return 0; }
int16_t julibrot_pixel_init_float() { report_not_available("julibrot_pixel_init_float"); return 0; }
int16_t frothybasin_pixel_init() { report_not_available("frothybasin_pixel_init"); return 0; }
int16_t orbit_setup_float() { report_not_available("orbit_setup_float"); return 0; }
int16_t orbit_setup_fixed() { report_not_available("orbit_setup_fixed"); return 0; }
int16_t julibrot_setup() { report_not_available("julibrot_setup"); return 0; }
int16_t lyapunov_setup() { report_not_available("lyapunov_setup"); return 0; }
int16_t bifmay_setup() { report_not_available("bifmay_setup"); return 0; }
int16_t dynamic_setup() { report_not_available("dynamic_setup"); return 0; }
int16_t cellular_setup() { report_not_available("cellular_setup"); return 0; }
int16_t frothybasin_setup() { report_not_available("frothybasin_setup"); return 0; }
int16_t plasma_draw() { return report_not_available("plasma_draw"); }
int16_t test_type_draw() { return report_not_available("test_type_draw"); }
int16_t ifs_draw() { return report_not_available("ifs_draw"); }
int16_t bifurcation_draw() { return report_not_available("bifurcation_draw"); }
int16_t orbit_2d_draw_float() { return report_not_available("orbit_2d_draw_float"); }
int16_t orbit_2d_draw_fixed() { return report_not_available("orbit_2d_draw_fixed"); }
int16_t orbit_3d_draw_float() { return report_not_available("orbit_3d_draw_float"); }
int16_t orbit_3d_draw_fixed() { return report_not_available("orbit_3d_draw_fixed"); }
int16_t popcorn_draw() { return report_not_available("popcorn_draw"); }
int16_t julibrot_draw_fixed() { return report_not_available("julibrot_draw_fixed"); }
int16_t diffusion_draw() { return report_not_available("diffusion_draw"); }
int16_t l_system_draw() { return report_not_available("l_system_draw"); }
int16_t lyapunov_draw() { return report_not_available("lyapunov_draw"); }
int16_t dynamic_draw() { return report_not_available("dynamic_draw"); }
int16_t cellular_draw() { return report_not_available("cellular_draw"); }
int16_t julibrot_draw_float() { return report_not_available("julibrot_draw_float"); }
int16_t inverse_julia_draw() { return report_not_available("inverse_julia_draw"); }
int16_t frothybasin_draw() { return report_not_available("frothybasin_draw"); }
int16_t ant_draw() { return report_not_available("ant_draw"); }

// ---- Number kernels: floating-point fast loops ----
int32_t mandel_fpu287_iterate() { return report_not_available("mandel_fpu287_iterate"); }

