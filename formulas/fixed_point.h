// Fixed-point arithmetic: the multiply and divide under every fixed-point
// image, the complex product built on them, and the defined conversions
// that stand in for the hardware's behaviour on out-of-range values.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// Set to 1 by any fixed-point result that does not fit; never cleared by the
// routines that set it.
extern int16_t overflow_flag;

// (a * b) >> shift.  cpu_type 386: arithmetic shift of the 64-bit product
// (rounds toward minus infinity); any other cpu_type: truncation toward zero,
// and an exact -2^31 overflows.  Overflow gives 2147483647 and sets
// overflow_flag.  shift is 1..31.
int32_t fixed_multiply(int32_t a, int32_t b, int16_t shift);
// The two paths themselves, for routines that are bound to one processor.
int32_t fixed_multiply_386(int32_t a, int32_t b, int16_t shift);
int32_t fixed_multiply_16bit(int32_t a, int32_t b, int16_t shift);

// (a << shift) / b truncated toward zero, the same on both paths; a quotient
// that needs more than 31 bits, or b = 0, gives 2147483647 and sets
// overflow_flag.
int32_t fixed_divide(int32_t a, int32_t b, int16_t shift);

// Complex product with fixed_multiply at the given shift:
// re = fm(a.x, b.x) - fm(a.y, b.y), im = fm(a.y, b.x) + fm(a.x, b.y), the
// sums wrapping.  The same arithmetic as the formula machine's fixed multiply.
FixedComplex fixed_complex_multiply(FixedComplex a, FixedComplex b, int16_t shift);

// Wrapping 32-bit sums, differences, negation and absolute value (abs of
// -2^31 stays -2^31).
inline int32_t wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_neg(int32_t a)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
inline int32_t wrap_abs(int32_t a) { return a < 0 ? wrap_neg(a) : a; }
// Arithmetic right shift of a signed value (defined for negatives).
inline int32_t shift_right(int32_t a, int bits) { return a >> bits; }
// Left shift of a signed value, wrapping.
inline int32_t wrap_shift_left(int32_t a, int bits)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) << bits);
}

// Truncates toward zero and reduces the result modulo 2^32 into the s32
// range (1e10 gives 1410065408, 2^31 gives -2^31); NaN and infinities give 0.
int32_t trunc_to_s32(double v);
int32_t trunc_to_s32(long double v);

// A parameter a drawing uses as a whole number: its whole part (truncated
// toward zero) when that lies within low..high, else `outside` (also for
// NaN and the infinities).  No value is converted out of range.
int32_t whole_within(double v, int32_t low, int32_t high, int32_t outside);
// The whole part held to low..high (NaN gives `low`).
int32_t whole_clamped(double v, int32_t low, int32_t high);

// A double times fixed_one, truncated (the parameters' and the orbit
// values' conversion).
inline int32_t double_times_fixed_one(double v, int16_t shift)
{
    return trunc_to_s32(static_cast<long double>(v) * static_cast<long double>(1LL << shift));
}
