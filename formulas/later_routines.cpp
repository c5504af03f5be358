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

// ---- Orbits, L-systems, 3D and special fractal types ----

// ---- Number kernels: floating-point fast loops ----
int32_t mandel_fpu287_iterate() { return report_missing_image_routine("mandel_fpu287_iterate"); }

