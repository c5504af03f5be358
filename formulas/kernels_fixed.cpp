// Fixed-point elementary functions in 16.16 format: sine and cosine by a
// short Taylor series on the reduced angle, the exponential by table look-up
// of 2^(k/16) and a second-order series on the remainder.
#include <cstdlib>
#include <utility>

#include "formulas/fixed_point.h"
#include "formulas/kernels.h"

const uint16_t fixed_exp_pow2_table[16] = {32768, 34219, 35734, 37316, 38968, 40693, 42495, 44376,
                                           46341, 48393, 50535, 52773, 55109, 57549, 60097, 62757};

void fixed_sin_cos(int32_t angle, int32_t* sin_out, int32_t* cos_out)
{
    bool negative = angle < 0;
    uint32_t a = negative ? 0u - static_cast<uint32_t>(angle) : static_cast<uint32_t>(angle);
    uint64_t turns = static_cast<uint64_t>(a) * fixed_two_over_pi_fraction;   // quarter turns, 48 fraction bits
    uint32_t q = static_cast<uint32_t>(turns >> 48) & 3;
    uint32_t t = static_cast<uint32_t>(turns >> 32) & 0xFFFF;
    uint32_t half = 0;
    if (t >= 32768) {
        t = 65535 - t;
        half = 1;
    }
    uint32_t octant = 2 * q + half;

    // Series in units of B = (2/pi) * 65536: cos starts at B, sin at t.
    const uint32_t B = fixed_two_over_pi_fraction >> 16;
    int64_t cos_sum = B, sin_sum = t;
    uint32_t divisor = B, step = B, tt = t;
    int64_t term = t;   // term 1 = B * t / B
    for (int n = 2;; ++n) {
        divisor += step;
        if (divisor > 0xFFFF) {
            divisor >>= 1;
            step >>= 1;
            tt >>= 1;
        }
        term = term * tt / divisor;
        if (term == 0) break;
        // Even n: cos, alternately subtracted and added; odd n: sin.
        bool subtract = ((n / 2) & 1) != 0;
        int64_t& sum = (n & 1) ? sin_sum : cos_sum;
        sum += subtract ? -term : term;
    }
    auto to_fixed = [B](int64_t sum) -> int32_t {
        if (sum >= static_cast<int64_t>(B)) return 65536;
        return static_cast<int32_t>((sum << 16) / B);
    };
    int32_t s = to_fixed(sin_sum), c = to_fixed(cos_sum);
    if ((octant + 1) & 2) std::swap(s, c);
    if ((octant + 2) & 4) c = -c;
    if ((octant + 4 + 8 * (negative ? 1 : 0)) & 8) s = -s;
    *sin_out = s;
    *cos_out = c;
}

void fixed_exp2_core(int32_t x, int32_t* mantissa_out, int32_t* power_out)
{
    uint64_t ax = x < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(x)) : static_cast<uint64_t>(x);
    uint64_t scaled = ax * 8;
    uint64_t count = scaled / fixed_ln2_1_15;
    uint32_t remainder = static_cast<uint32_t>(scaled % fixed_ln2_1_15);
    if (count > 0xFFFF) {
        // Far out of range: the power of two is far above 15.
        *mantissa_out = 0;
        *power_out = static_cast<int32_t>(count / 16);
        return;
    }
    int32_t i = static_cast<int32_t>(count / 16);
    uint32_t entry = fixed_exp_pow2_table[count % 16];
    uint32_t r = (remainder + 4) / 8;                 // 16-bit fraction
    uint32_t series = 32768 + r / 2 + ((r * r) >> 18);   // 1 + r + r^2/2 in 1.15
    *mantissa_out = static_cast<int32_t>((entry * series) >> 15);
    *power_out = i;
}

int32_t fixed_exp(int32_t x)
{
    int32_t m, i;
    fixed_exp2_core(x, &m, &i);
    if (i >= 15) {
        overflow_flag = 1;
        return 0;
    }
    if (x >= 0) return static_cast<int32_t>(static_cast<uint32_t>(m) << (i + 1));
    if (m == 32768) return 65536 >> i;
    return static_cast<int32_t>((2147483648u / static_cast<uint32_t>(m)) >> i);
}

void fixed_sinh_cosh(int32_t x, int32_t* sinh_out, int32_t* cosh_out)
{
    int32_t m, i;
    fixed_exp2_core(x, &m, &i);
    if (i >= 15) {
        overflow_flag = 1;
        *sinh_out = 0;
        *cosh_out = 0;
        return;
    }
    int32_t e_plus, e_minus;
    if (m == 32768) {
        e_plus = static_cast<int32_t>(1u << (16 + i));
        e_minus = 65536 >> i;
    } else {
        e_plus = static_cast<int32_t>(static_cast<uint32_t>(m) << (i + 1));
        e_minus = static_cast<int32_t>((2147483648u / static_cast<uint32_t>(m)) >> i);
    }
    *cosh_out = wrap_add(e_plus, e_minus) >> 1;
    int32_t s = wrap_sub(e_plus, e_minus) >> 1;
    *sinh_out = x < 0 ? -s : s;
}
