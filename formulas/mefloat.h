// Mantissa-exponent software floats: a 32-bit mantissa with an explicit
// leading one and a 15-bit exponent, computed with integer operations only.
//
// Seven primitives exist twice, as a 16-bit set (every 32-bit step split
// into 16-bit halves) and as a 386 set (32-bit registers, one multiply, one
// divide, bit scans).  `mefloat_ops` holds the set in use for the hot paths;
// the dispatchers choose by `cpu_type` at every call.
//
// Results are static: every primitive but compare writes `mefloat_result`
// and returns its address; to_double writes `mefloat_double_result`.  Copy a
// result before calling the same routine again.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

struct MeFloat {
    uint16_t exp;    // bit 15 sign, bits 0..14 exponent biased by 16383
    uint32_t mant;   // bit 31 set for every non-zero value
};

struct MeFloatComplex {
    MeFloat x;
    MeFloat y;
};

inline bool operator==(const MeFloat& a, const MeFloat& b) { return a.exp == b.exp && a.mant == b.mant; }

// The six bytes of a value in storage order (exponent word first, both
// little-endian); used where the value sits in a byte-addressed slot.
void mefloat_to_bytes(const MeFloat& a, uint8_t out[6]);
MeFloat mefloat_from_bytes(const uint8_t in[6]);

extern const MeFloatComplex mefloat_complex_one;   // (1, 0)

// Set to 1 by a primitive whose exponent leaves the range or that divides
// by zero; the primitives never clear it.
extern int16_t mefloat_overflow;
extern MeFloat mefloat_result;
extern double mefloat_double_result;

using MeFloatCompareFn = int16_t (*)(MeFloat, MeFloat);
using MeFloatBinaryFn = MeFloat* (*)(MeFloat, MeFloat);
using MeFloatFromDoubleFn = MeFloat* (*)(double);
using MeFloatToDoubleFn = double* (*)(MeFloat);

// Slot order: compare, multiply, divide, add, subtract, from_double, to_double.
struct MeFloatOps {
    MeFloatCompareFn compare;
    MeFloatBinaryFn multiply;
    MeFloatBinaryFn divide;
    MeFloatBinaryFn add;
    MeFloatBinaryFn subtract;
    MeFloatFromDoubleFn from_double;
    MeFloatToDoubleFn to_double;
};
extern MeFloatOps mefloat_ops;   // starts with the 16-bit set

// 16-bit set.
int16_t mefloat_compare16(MeFloat a, MeFloat b);
MeFloat* mefloat_multiply16(MeFloat a, MeFloat b);
MeFloat* mefloat_divide16(MeFloat a, MeFloat b);
MeFloat* mefloat_add16(MeFloat a, MeFloat b);
MeFloat* mefloat_subtract16(MeFloat a, MeFloat b);
MeFloat* mefloat_from_double16(double d);
double* mefloat_to_double16(MeFloat a);
MeFloat* mefloat_from_fixed16(int32_t value, int16_t shift);

// 386 set.
int16_t mefloat_compare386(MeFloat a, MeFloat b);
MeFloat* mefloat_multiply386(MeFloat a, MeFloat b);
MeFloat* mefloat_divide386(MeFloat a, MeFloat b);
MeFloat* mefloat_add386(MeFloat a, MeFloat b);
MeFloat* mefloat_subtract386(MeFloat a, MeFloat b);
MeFloat* mefloat_from_double386(double d);
double* mefloat_to_double386(MeFloat a);
MeFloat* mefloat_from_fixed386(int32_t value, int16_t shift);

// Dispatchers: 386 set when cpu_type >= 386, tested at every call.
MeFloat* mefloat_from_fixed(int32_t value, int16_t shift);
int16_t mefloat_compare(MeFloat a, MeFloat b);
MeFloat* mefloat_multiply(MeFloat a, MeFloat b);
MeFloat* mefloat_from_double(double d);
MeFloat* mefloat_add(MeFloat a, MeFloat b);
MeFloat* mefloat_subtract(MeFloat a, MeFloat b);
MeFloat* mefloat_divide(MeFloat a, MeFloat b);
double* mefloat_to_double(MeFloat a);

// Fills mefloat_ops with the 386 set when cpu_type >= 386, else the 16-bit set.
int16_t select_mefloat_primitives();

// a with its sign cleared, in mefloat_result.
MeFloat* mefloat_abs(MeFloat a);

// Complex layer, through mefloat_ops; each result is a static of its own.
MeFloatComplex* mefloat_complex_add(MeFloatComplex a, MeFloatComplex b);
MeFloatComplex* mefloat_complex_subtract(MeFloatComplex a, MeFloatComplex b);
MeFloatComplex* mefloat_complex_multiply(MeFloatComplex a, MeFloatComplex b);
MeFloatComplex* mefloat_complex_divide(MeFloatComplex a, MeFloatComplex b);
MeFloat* mefloat_complex_modulus(MeFloatComplex a);
MeFloatComplex* mefloat_complex_square(MeFloatComplex a);
MeFloatComplex* mefloat_complex_int_power(MeFloatComplex a, int16_t n);
int16_t mefloat_complex_compare_modulus(MeFloatComplex a, MeFloatComplex b);
DoubleComplex* mefloat_complex_to_float(MeFloatComplex a);
MeFloatComplex* float_complex_to_mefloat(DoubleComplex d);
