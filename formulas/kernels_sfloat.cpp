// Single-precision floats in a u32, computed with integer operations only.
// Every exponent field counts as a normal number; results are truncated and
// out-of-range exponents wrap within the 8-bit field.
#include <bit>

#include "formulas/kernels.h"

namespace {

constexpr uint32_t sign_mask = 0x80000000u;

// The sign and the low 16 fraction bits are ignored, so a value with only those bits set also
// counts as zero.
bool is_zero(SFloat32 f) { return (f & 0x7FFF0000u) == 0; }
int32_t exponent_of(SFloat32 f) { return static_cast<int32_t>((f >> 23) & 0xFF); }
uint32_t mantissa_of(SFloat32 f) { return (f & 0x7FFFFFu) | 0x800000u; }

// The fraction is masked to 23 bits, so callers may pass a mantissa with its leading one still in
// place.
SFloat32 pack(uint32_t sign, int32_t exponent, uint32_t fraction)
{
    return sign | ((static_cast<uint32_t>(exponent) & 0xFF) << 23) | (fraction & 0x7FFFFFu);
}

}  // namespace

SFloat32 sfloat32_multiply(SFloat32 a, SFloat32 b)
{
    if (is_zero(a) || is_zero(b)) return 0;
    uint32_t sign = (a ^ b) & sign_mask;
    int32_t e = exponent_of(a) + exponent_of(b) - 127;
    // Upper 16 bits of both mantissas, implicit one included.
    uint32_t p = (mantissa_of(a) >> 8) * (mantissa_of(b) >> 8);
    uint32_t fraction;
    // Both factors have bit 15 set, so the leading one of p is bit 31 or bit 30. 1.5*1.5 gives
    // 0x90000000: e becomes 128 and the fraction 0x100000, which is 2.25.
    if (p & 0x80000000u) {
        ++e;
        fraction = (p << 1) >> 9;
    } else {
        fraction = (p << 2) >> 9;
    }
    return pack(sign, e, fraction);
}

SFloat32 sfloat32_divide(SFloat32 a, SFloat32 b)
{
    if (is_zero(b) || is_zero(a)) return 0;
    uint32_t sign = (a ^ b) & sign_mask;
    int32_t e = exponent_of(a) - exponent_of(b) + 127;
    uint64_t ma = mantissa_of(a), mb = mantissa_of(b);
    uint64_t q;
    // The extra shift for ma < mb keeps the leading one of q at bit 23. 1/3 gives q=0xAAAAAA with
    // exponent 125.
    if (ma >= mb) {
        q = (ma << 23) / mb;
    } else {
        q = (ma << 24) / mb;
        --e;
    }
    return pack(sign, e, static_cast<uint32_t>(q));
}

SFloat32 sfloat32_scale_pow2(SFloat32 f, int16_t n)
{
    return pack(f & sign_mask, exponent_of(f) + n, f);
}

int32_t sfloat32_to_fixed(SFloat32 f, int16_t shift)
{
    if (is_zero(f)) return 0;
    // The mantissa is an integer times 2^(exponent-150). 1.5 with shift 16 gives s=-7 and
    // 0xC00000>>7=0x18000.
    int32_t s = exponent_of(f) - 150 + shift;
    uint32_t m = mantissa_of(f);
    uint32_t v;
    // C++ leaves shifts by 32 or more undefined, hence the explicit 0. Negating afterwards makes
    // the truncation go towards zero.
    if (s >= 0) v = s >= 32 ? 0 : m << s;
    else v = -s >= 32 ? 0 : m >> -s;
    if (f & sign_mask) v = 0u - v;
    return static_cast<int32_t>(v);
}

SFloat32 fixed_to_sfloat32(int32_t v, int16_t shift)
{
    if (v == 0) return 0;
    uint32_t sign = v < 0 ? sign_mask : 0;
    uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    int p = 31 - std::countl_zero(mag);
    uint32_t fraction = p >= 23 ? (mag >> (p - 23)) : (mag << (23 - p));
    return pack(sign, 127 + p - shift, fraction);
}

int32_t sfloat32_log(SFloat32 f)
{
    // The sign bit is not looked at, so the result is the logarithm of the magnitude.
    return fixed_log_series(mantissa_of(f), static_cast<int16_t>(150 - exponent_of(f)));
}

int32_t fixed_exp_series(int32_t x, int16_t k)
{
    bool negative = x < 0;
    int64_t ax = negative ? -static_cast<int64_t>(x) : x;
    int64_t q = ax / fixed_ln2_16_16;
    int64_t r = ax % fixed_ln2_16_16;
    if (negative) q = -q;
    int64_t s = 65536;
    int64_t term = 65536;
    for (int n = 1;; ++n) {
        // r is a remainder below ln 2, so the terms shrink to 0 and end the loop.
        term = term * r / 65536 / n;
        if (term == 0) break;
        if (negative && (n & 1)) s -= term;
        else s += term;
    }
    // s has 16 fraction bits and the result has k, so the shift joins that change of scale to the
    // factor 2^q.
    int64_t shift = q + k - 16;
    uint32_t v = static_cast<uint32_t>(s);
    if (shift >= 0) v = shift >= 32 ? 0 : v << shift;
    else v = -shift >= 32 ? 0 : v >> -shift;
    return static_cast<int32_t>(v);
}

int32_t fixed_log_series(uint32_t v, int16_t k)
{
    if (v == 0) return 0;
    int p = 31 - std::countl_zero(v);
    // The 16 bits below the leading one.
    uint32_t f = p >= 16 ? (v >> (p - 16)) & 0xFFFF : (v << (16 - p)) & 0xFFFF;
    // y = f / (2 + f) as a 16-bit fraction.
    uint32_t y = static_cast<uint32_t>((static_cast<uint64_t>(f) << 16) / (131072u + f));
    uint32_t y2 = (y * y) >> 16;
    uint32_t sum = y;
    uint32_t power = y;
    // Sums y + y^3/3 + y^5/5 + y^7/7, half the logarithm of 1+f. For v=3, k=0: f=0x8000, y=13107
    // and sum=13285, so 2*sum/65536 is 0.4054, close to ln 1.5.
    for (uint32_t d = 3; d <= 7; d += 2) {
        power = static_cast<uint32_t>((static_cast<uint64_t>(power) * y2) >> 16);
        uint32_t quotient = power / d;
        if (quotient == 0) break;
        sum += quotient;
    }
    return (p - k) * fixed_ln2_16_16 + static_cast<int32_t>(2 * sum);
}
