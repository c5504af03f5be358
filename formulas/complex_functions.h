// Complex functions in double precision that several places need: power,
// the inverse circular and hyperbolic functions, square roots in double and
// fixed point, and the exponential.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// 2 pi (the Newton-type, complexbasin and popcorn code read it).
extern double two_pi;
// 1 when a zero base of complex_power follows the general path (the formula
// types of old releases, or debugflag 94); set when parameters are loaded.
extern int16_t power_zero_compat;

// base^exponent in a static result; a zero base sets overflow_flag (unless
// power_zero_compat).  w = 0 gives exactly 1, w = 1 gives the base.
DoubleComplex* complex_power(DoubleComplex base, DoubleComplex exponent);

void complex_asin(DoubleComplex z, DoubleComplex* result);
void complex_acos(DoubleComplex z, DoubleComplex* result);
void complex_asinh(DoubleComplex z, DoubleComplex* result);
void complex_acosh(DoubleComplex z, DoubleComplex* result);
// At +-1 + 0i the result is left as it was.
void complex_atanh(DoubleComplex z, DoubleComplex* result);
void complex_atan(DoubleComplex z, DoubleComplex* result);

// base^exponent in fixed point with fixed_shift fraction bits, by way of
// complex_power on the values divided by 2^fixed_shift.  A part of the result
// of magnitude 2147483647 / 2^fixed_shift or more sets overflow_flag and
// leaves *result = base; otherwise each part times 2^fixed_shift, truncated.
// Returns overflow_flag's new state for this call (1 overflowed).
int16_t complex_power_fixed(FixedComplex base, FixedComplex exponent, FixedComplex* result);

// Principal square root in a static result.
DoubleComplex* complex_sqrt(DoubleComplex z);
// Square root of a fixed_shift value, in a static result.
FixedComplex* complex_sqrt_fixed(int32_t x, int32_t y);

// result := e^z (result may be the argument); without a 387 a library exp
// that overflows gives 1.0.
void complex_exp(DoubleComplex* z, DoubleComplex* result);
