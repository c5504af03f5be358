// Elementary functions under the orbit steps, the complex functions, the
// formula operations and the log-map table, in three families:
//  1. floating-point routines on the x87 unit (long double inside, doubles
//     at the interface);
//  2. single-precision floats handled with integer operations only
//     (SFloat32, truncating);
//  3. fixed-point exp, sin, cos, sinh and cosh in 16.16 format, whatever
//     fixed_shift is (callers shift to and from 16 fraction bits).
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// ---- 1. x87 routines (results may overwrite an input) ----
// result := a * b.
void fpu_complex_multiply(DoubleComplex* a, DoubleComplex* b, DoubleComplex* result);
// result := a / b; b = 0 gives (1e300, 1e300) and sets overflow_flag.
void fpu_complex_divide(DoubleComplex* a, DoubleComplex* b, DoubleComplex* result);
// result := (ln |z|, arg z); (0, 0) when the upper 16 bits of both parts are 0.
void fpu_complex_log(DoubleComplex* z, DoubleComplex* result);
// Both hyperbolic functions of one real, computed under truncation.
void fpu_sinh_cosh(double* x, double* sinh_out, double* cosh_out);
// Both circular functions of one real: one combined instruction on a 387,
// else cos from the library and sin from it with the sign of the reduced angle.
void fpu_sin_cos(double* x, double* sin_out, double* cos_out);
// result := e^z with 387 instructions only (overflow gives infinities).
void fpu387_complex_exp(DoubleComplex* z, DoubleComplex* result);
// The 387's combined sine and cosine.
void fpu387_sincos_raw(long double x, long double* sin_out, long double* cos_out);

// ---- 2. Single floats in a u32 ----
using SFloat32 = uint32_t;
SFloat32 sfloat32_multiply(SFloat32 a, SFloat32 b);
SFloat32 sfloat32_divide(SFloat32 a, SFloat32 b);
SFloat32 sfloat32_scale_pow2(SFloat32 f, int16_t n);
int32_t sfloat32_to_fixed(SFloat32 f, int16_t shift);
SFloat32 fixed_to_sfloat32(int32_t v, int16_t shift);
int32_t sfloat32_log(SFloat32 f);                // 16.16 ln |f|
int32_t fixed_exp_series(int32_t x, int16_t k);  // e^x * 2^k, x in 16.16
int32_t fixed_log_series(uint32_t v, int16_t k); // 16.16 ln(v / 2^k)

// ---- 3. 16.16 fixed point ----
// The constant table of the exponential: 2^(k/16) * 32768 rounded, k = 0..15.
extern const uint16_t fixed_exp_pow2_table[16];
constexpr int32_t fixed_ln2_16_16 = 45426;
constexpr int32_t fixed_ln2_1_15 = 22713;
constexpr uint32_t fixed_two_over_pi_fraction = 2734261102u;   // 2/pi * 2^32, truncated

void fixed_sin_cos(int32_t angle, int32_t* sin_out, int32_t* cos_out);
// e^x, or 0 with overflow_flag := 1 when out of range.
int32_t fixed_exp(int32_t x);
void fixed_sinh_cosh(int32_t x, int32_t* sinh_out, int32_t* cosh_out);
// e^|x| = m / 32768 * 2^i; power_out is large when out of range.
void fixed_exp2_core(int32_t x, int32_t* mantissa_out, int32_t* power_out);
