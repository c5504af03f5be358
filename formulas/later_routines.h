// Routines of the number kernels and of other subsystems that the type
// table's own routines call.  Until their bodies are built they report
// "<routine> not available in this build" and give a failure result.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// ---- Magnet constants from the constant at current_param_float ----
void magnet2_constants_setup();

// ---- Floating-point fast loops ----
// The loop behind the fast double pixel routine (set by the per-image set-up);
// the other loops and set-ups are in formulas/fast_float_loop.h.
extern int32_t (*fpu_mandel_loop)();
int32_t mandel_fpu287_iterate();
