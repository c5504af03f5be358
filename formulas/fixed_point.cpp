#include "formulas/fixed_point.h"

#include <cmath>

#include "services/machine.h"

int16_t overflow_flag = 0;

namespace {
constexpr int32_t overflow_result = 2147483647;

int32_t overflowed()
{
    overflow_flag = 1;
    return overflow_result;
}

uint64_t magnitude(int32_t v)
{
    return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
}
}

int32_t fixed_multiply_386(int32_t a, int32_t b, int16_t shift)
{
    // The 64-bit product shifted arithmetically: rounds toward minus
    // infinity; it fits when the shifted value is a signed 32-bit value.
    int64_t r = (static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> shift;
    if (r < INT32_MIN || r > INT32_MAX)
        return overflowed();
    return static_cast<int32_t>(r);
}

int32_t fixed_multiply(int32_t a, int32_t b, int16_t shift)
{
    return cpu_type == 386 ? fixed_multiply_386(a, b, shift) : fixed_multiply_16bit(a, b, shift);
}

int32_t fixed_multiply_16bit(int32_t a, int32_t b, int16_t shift)
{
    // 16-bit processors: the product of the magnitudes shifted logically, so
    // the result is truncated toward zero; 2^31 and above overflows, an exact
    // -2^31 included.
    bool negative = (a < 0) != (b < 0);
    uint64_t m = (magnitude(a) * magnitude(b)) >> shift;
    if (m >= 0x80000000ull)
        return overflowed();
    int32_t r = static_cast<int32_t>(m);
    return negative ? -r : r;
}

int32_t fixed_divide(int32_t a, int32_t b, int16_t shift)
{
    bool negative = (a < 0) != (b < 0);
    uint64_t n = magnitude(a) << shift;
    uint64_t d = magnitude(b);
    // A quotient of more than 32 bits (b = 0 included) or of 2^31 and above.
    if ((n >> 32) >= d)
        return overflowed();
    uint64_t q = n / d;
    if (q >= 0x80000000ull)
        return overflowed();
    int32_t r = static_cast<int32_t>(q);
    return negative ? -r : r;
}

FixedComplex fixed_complex_multiply(FixedComplex a, FixedComplex b, int16_t shift)
{
    FixedComplex r;
    r.x = wrap_sub(fixed_multiply(a.x, b.x, shift), fixed_multiply(a.y, b.y, shift));
    r.y = wrap_add(fixed_multiply(a.y, b.x, shift), fixed_multiply(a.x, b.y, shift));
    return r;
}

int32_t trunc_to_s32(long double v)
{
    if (!std::isfinite(v))
        return 0;
    long double t = std::fmod(std::trunc(v), 4294967296.0L);   // exact, in (-2^32, 2^32)
    if (t < 0)
        t += 4294967296.0L;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t)));
}

int32_t trunc_to_s32(double v)
{
    return trunc_to_s32(static_cast<long double>(v));
}

int32_t whole_within(double v, int32_t low, int32_t high, int32_t outside)
{
    const double t = std::trunc(v);
    if (!(t >= double(low) && t <= double(high)))
        return outside;
    return static_cast<int32_t>(t);
}

int32_t whole_clamped(double v, int32_t low, int32_t high)
{
    const double t = std::trunc(v);
    if (!(t >= double(low)))
        return low;
    if (t > double(high))
        return high;
    return static_cast<int32_t>(t);
}
