// Complex integer powers and the tables of the image set-ups, shared by the
// quadratic, power and vorks types.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// out = z^n by repeated squaring; a negative n inverts (1e10 + 1e10i for a
// zero base).  Computes in long double, stores doubles.
void complex_int_power_float(const DoubleComplex* z, int16_t n, DoubleComplex* out);
// The same in fixed point with the given shift; clears overflow_flag first,
// sets it on an overflowing square, a zero result or a zero divisor; returns
// overflow_flag.
int16_t complex_int_power_fixed(const FixedComplex* z, int16_t n, FixedComplex* out, int16_t shift);

// Symmetry of fn+fn and fn*fn by fn1 and fn2 (rows and columns: sin, cosxx,
// sinh, cosh, exp, log, sqr).
extern const int16_t fn_pair_symmetry[7][7];
extern const int16_t fn_product_symmetry[7][7];

// The pixel-routine choice of the mandel/julia set-ups: 1 when every
// condition for the fast loop holds.
bool fast_fixed_loop_allowed(bool julia);
bool fast_float_loop_allowed(bool julia);
