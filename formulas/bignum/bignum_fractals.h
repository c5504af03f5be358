// The fractal routines of the arbitrary-precision types: complex arithmetic
// on Bigfloat pairs, the orbit point and the view as doubles.  The escape
// tests live in formulas/escape_tests.h and the pixel starts, steps and image
// set-ups in formulas/type_routines.h.
#pragma once
#include <cstdint>

#include "formulas/bignum/bignum.h"
#include "state/iteration_state.h"

// Pairs are two offsets, real part first; the destination pair must not be
// an operand and needs bf_result_length + 2 bytes a part.
void bigfloat_complex_log(const BigOffset r[2], const BigOffset z[2]);
void bigfloat_complex_multiply(const BigOffset r[2], const BigOffset a[2], const BigOffset b[2]);
void bigfloat_complex_divide(const BigOffset r[2], const BigOffset a[2], const BigOffset b[2]);
void bigfloat_complex_power(const BigOffset r[2], const BigOffset z[2], const BigOffset w[2]);

// The pair as doubles, in a static value of each kind.
DoubleComplex* bignum_point_to_float(const BigOffset pair[2]);
DoubleComplex* bigfloat_point_to_float(const BigOffset pair[2]);

// The double view corners and the prompted parameters from their Bigfloats.
void restore_float_view_from_bigfloat();
