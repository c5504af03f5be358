// Routines of the number kernels and of other subsystems that the type
// table's own routines call.  Until their bodies are built they report
// "<routine> not available in this build" and give a failure result.
#pragma once
#include <cstdint>

#include "formulas/iteration_state.h"

// ---- Complex functions ----
// base^exponent in a static result (the next call overwrites it); may set
// overflow_flag.
DoubleComplex* complex_power(DoubleComplex base, DoubleComplex exponent);
// result := a * b on the x87 (result may alias an argument).
void fpu_complex_multiply(DoubleComplex* a, DoubleComplex* b, DoubleComplex* result);

// ---- Magnet constants from the constant at current_param_float ----
void magnet2_constants_setup();

// ---- Formula operations ----
// The fixed "^": the second stack value raised to the top value, popping one.
void formula_pwr_fixed();

// ---- Floating-point fast loops ----
// The loop behind the fast double pixel routine and its per-image set-ups.
extern int32_t (*fpu_mandel_loop)();
void mandel_fpu387_setup();
void mandel_fpu_setup();
int32_t mandel_fpu387_iterate();
int32_t mandel_fpu287_iterate();
int32_t mandel_fpu87_iterate();
