/*
 * Does real and complex arithmetic on numbers made of a sign and 15-bit exponent in one word and a
 * 32-bit mantissa with an explicit leading one. The real operations exist twice, once on 16-bit
 * halves and once on 32- and 64-bit integers, and both truncate. The real dispatchers look at
 * cpu_type on each call, while the complex layer goes through the mefloat_ops table, which
 * select_mefloat_primitives fills once cpu_type is known. Results are returned as pointers to
 * static storage that later calls reuse, so a caller must copy a value it wants to keep.
 */
#include "formulas/mefloat.h"

#include <bit>
#include <cstring>
#include <utility>

#include "services/machine.h"

// Set to 1 when an exponent leaves its range in either direction and on division by zero. Nothing
// here clears it, so a caller must reset it before a calculation it wants to check.
int16_t mefloat_overflow = 0;
// Shared by both sets of real operations. Operands are passed by value, so the last result may be
// used as an argument of the next call.
MeFloat mefloat_result = {0, 0};
double mefloat_double_result = 0.0;

// The value is mant/2^31 * 2^(exponent-16383), so 1.0 has exponent 0x3FFF and only the top
// mantissa bit set. By the same rule -1.5 is {0xBFFF, 0xC0000000}.
const MeFloatComplex mefloat_complex_one = {{0x3FFF, 0x80000000u}, {0, 0}};

// Writes the exponent word and then the mantissa, low byte first, so the six bytes depend neither
// on the byte order of the machine nor on padding in the struct. mefloat_from_bytes reads the same
// layout.
void mefloat_to_bytes(const MeFloat& a, uint8_t out[6])
{
    out[0] = static_cast<uint8_t>(a.exp);
    out[1] = static_cast<uint8_t>(a.exp >> 8);
    for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<uint8_t>(a.mant >> (8 * i));
}

MeFloat mefloat_from_bytes(const uint8_t in[6])
{
    MeFloat a;
    a.exp = static_cast<uint16_t>(in[0] | (in[1] << 8));
    a.mant = 0;
    for (int i = 0; i < 4; ++i) a.mant |= static_cast<uint32_t>(in[2 + i]) << (8 * i);
    return a;
}

namespace {

constexpr uint16_t sign_bit = 0x8000;
// One less than the exponent bias of 16383. Multiplication starts from the case where the mantissa
// product is 2 or more, and division from the case where the quotient is below 1; each then
// corrects the exponent by one if the other case holds.
constexpr int32_t bias_mul = 16382;   // 0x3FFE

MeFloat* set_zero()
{
    mefloat_result = {0, 0};
    return &mefloat_result;
}

// Also used when an exponent falls below 0, so a result too small to represent is reported in the
// same way as one too large, and its value is zero.
MeFloat* set_overflow()
{
    mefloat_overflow = 1;
    return set_zero();
}

// exponent must already lie in 0..32767, because a higher bit would run into the sign bit.
MeFloat* set_result(uint16_t sign, int32_t exponent, uint32_t mant)
{
    mefloat_result.exp = static_cast<uint16_t>(sign | static_cast<uint16_t>(exponent));
    mefloat_result.mant = mant;
    return &mefloat_result;
}

bool out_of_range(int32_t e) { return e < 0 || e > 32767; }

// ---- shared pieces that do not depend on the register width ----

int16_t compare_common(MeFloat a, MeFloat b)
{
    // With two negative numbers the larger magnitude is the smaller value, so the signs are
    // stripped and the outcome is reversed. -2 against -1 compares 0x4000 with 0x3FFF, gives 1 and
    // returns -1.
    int16_t negate = 1;
    if ((a.exp & sign_bit) && (b.exp & sign_bit)) {
        a.exp &= 0x7FFF;
        b.exp &= 0x7FFF;
        negate = -1;
    }
    // Read as signed, an exponent word with the sign bit set is below any without it, so numbers
    // of different sign need no separate case.
    int16_t ea = static_cast<int16_t>(a.exp);
    int16_t eb = static_cast<int16_t>(b.exp);
    int16_t r;
    if (ea < eb) r = -1;
    else if (ea > eb) r = 1;
    else if (a.mant < b.mant) r = -1;
    else if (a.mant > b.mant) r = 1;
    else r = 0;
    return static_cast<int16_t>(r * negate);
}

MeFloat* from_double_common(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // The sign is masked off for the test, so -0.0 becomes the plain zero too.
    if ((bits & 0x7FFFFFFFFFFFFFFFull) == 0) return set_zero();
    uint16_t sign = (bits >> 63) ? sign_bit : 0;
    uint16_t field = static_cast<uint16_t>((bits >> 52) & 0x7FF);
    // Keeps the upper 31 of the 52 fraction bits and puts the leading one, which a double only
    // implies, above them. The dropped 21 bits are not rounded.
    uint32_t mant = 0x80000000u | static_cast<uint32_t>((bits & 0xFFFFFFFFFFFFFull) >> 21);
    // 15360 is the difference of the two biases, 16383-1023. For 1.0 the field 1023 becomes 16383.
    mefloat_result.exp = static_cast<uint16_t>(sign | static_cast<uint16_t>(field + 15360));
    mefloat_result.mant = mant;
    return &mefloat_result;
}

double* to_double_common(MeFloat a)
{
    int32_t e = static_cast<int32_t>(a.exp & 0x7FFF) - 15360;
    // Exponents that do not fit the 11-bit field of a double give 0.0 and set the flag.
    if (e < 0 || e > 2047) {
        mefloat_overflow = 1;
        mefloat_double_result = 0.0;
        return &mefloat_double_result;
    }
    // The sign moves from bit 15 to bit 63 and the mantissa, without its leading one, to bits
    // 21..51. The lowest 21 bits stay 0.
    uint64_t bits = (static_cast<uint64_t>(a.exp & sign_bit) << 48) | (static_cast<uint64_t>(e) << 52) |
                    (static_cast<uint64_t>(a.mant & 0x7FFFFFFFu) << 21);
    std::memcpy(&mefloat_double_result, &bits, sizeof bits);
    return &mefloat_double_result;
}

// ---- 16-bit helpers: 32-bit quantities as two 16-bit halves ----

struct Pair16 {
    uint16_t hi, lo;
};
Pair16 split(uint32_t v) { return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)}; }
uint32_t join(Pair16 p) { return (static_cast<uint32_t>(p.hi) << 16) | p.lo; }

// Shift a two-half value right by n (< 32) bits, half by half.
Pair16 shr16(Pair16 p, int n)
{
    // From 16 on, only bits of the upper half survive: 0x80000000 shifted by 17 leaves
    // 0x8000>>1=0x4000 in lo. The callers keep n below 32 by returning early on larger exponent
    // gaps.
    if (n >= 16) {
        p.lo = static_cast<uint16_t>(p.hi >> (n - 16));
        p.hi = 0;
        return p;
    }
    if (n == 0) return p;
    uint16_t lo = static_cast<uint16_t>((p.lo >> n) | static_cast<uint16_t>(p.hi << (16 - n)));
    return {static_cast<uint16_t>(p.hi >> n), lo};
}

// Add with carry out, in halves.
Pair16 add16(Pair16 a, Pair16 b, unsigned& carry)
{
    // The carry out is bit 32 of the sum; mefloat_add16 puts it back as the top mantissa bit after
    // shifting right by one.
    uint32_t lo = static_cast<uint32_t>(a.lo) + b.lo;
    uint32_t hi = static_cast<uint32_t>(a.hi) + b.hi + (lo >> 16);
    carry = hi >> 16;
    return {static_cast<uint16_t>(hi), static_cast<uint16_t>(lo)};
}

// a - b for a >= b, in halves with a borrow.
Pair16 sub16(Pair16 a, Pair16 b)
{
    int32_t lo = static_cast<int32_t>(a.lo) - b.lo;
    uint16_t borrow = lo < 0 ? 1 : 0;
    uint16_t hi = static_cast<uint16_t>(a.hi - b.hi - borrow);
    return {hi, static_cast<uint16_t>(lo)};
}

// Larger-magnitude first; true when |a| >= |b| comparing exponents then mantissas.
bool magnitude_not_below(MeFloat a, MeFloat b)
{
    uint16_t ea = a.exp & 0x7FFF, eb = b.exp & 0x7FFF;
    if (ea != eb) return ea > eb;
    return a.mant >= b.mant;
}

}  // namespace

// ======================= 16-bit set =======================

int16_t mefloat_compare16(MeFloat a, MeFloat b)
{
    // Exponent words as signed 16-bit numbers, then the mantissa halves.
    int16_t negate = 1;
    if ((a.exp & sign_bit) && (b.exp & sign_bit)) {
        a.exp &= 0x7FFF;
        b.exp &= 0x7FFF;
        negate = -1;
    }
    int16_t ea = static_cast<int16_t>(a.exp), eb = static_cast<int16_t>(b.exp);
    int16_t r = 0;
    if (ea != eb) {
        r = ea < eb ? -1 : 1;
    } else {
        Pair16 ma = split(a.mant), mb = split(b.mant);
        if (ma.hi != mb.hi) r = ma.hi < mb.hi ? -1 : 1;
        else if (ma.lo != mb.lo) r = ma.lo < mb.lo ? -1 : 1;
    }
    return static_cast<int16_t>(r * negate);
}

MeFloat* mefloat_multiply16(MeFloat a, MeFloat b)
{
    uint16_t sign = (a.exp ^ b.exp) & sign_bit;
    int32_t e = static_cast<int32_t>(a.exp & 0x7FFF) + (b.exp & 0x7FFF) - bias_mul;
    // Tested before the exponent range, so a zero operand gives zero without setting the overflow
    // flag.
    if (a.mant == 0 || b.mant == 0) return set_zero();
    if (out_of_range(e)) return set_overflow();
    Pair16 x = split(a.mant), y = split(b.mant);
    // Three upper partial products and the upper half of the lowest.
    uint32_t hh = static_cast<uint32_t>(x.hi) * y.hi;
    uint32_t hl = static_cast<uint32_t>(x.hi) * y.lo;
    uint32_t lh = static_cast<uint32_t>(x.lo) * y.hi;
    // The lowest 16 bits of the product cannot carry into the columns above, so dropping them
    // leaves the upper 32 bits exact and equal to those of mefloat_multiply386.
    uint32_t ll_hi = (static_cast<uint32_t>(x.lo) * y.lo) >> 16;
    // Column of bits 16..31 of the product, then bits 32..63.
    uint32_t mid = (hl & 0xFFFF) + (lh & 0xFFFF) + ll_hi;          // bits 16..
    uint16_t w1 = static_cast<uint16_t>(mid);                       // bits 16..31
    uint32_t upper = (mid >> 16) + (hl >> 16) + (lh >> 16);          // carried into bits 32..
    uint32_t w2 = (hh & 0xFFFF) + (upper & 0xFFFF);
    uint32_t w3 = (hh >> 16) + (upper >> 16) + (w2 >> 16);
    uint32_t top = (w3 << 16) | (w2 & 0xFFFF);
    // Two mantissas with their top bits set have a product of at least 2^62, so one shift is
    // enough. It brings in product bit 31 from w1. For 1.0*1.0, top is 0x40000000 and e goes from
    // 16384 to 16383.
    if (!(top & 0x80000000u)) {
        top = (top << 1) | (w1 >> 15);
        --e;
        if (out_of_range(e)) return set_overflow();
    }
    return set_result(sign, e, top);
}

MeFloat* mefloat_divide16(MeFloat a, MeFloat b)
{
    uint16_t sign = (a.exp ^ b.exp) & sign_bit;
    int32_t e = static_cast<int32_t>(a.exp & 0x7FFF) - (b.exp & 0x7FFF) + bias_mul;
    // The divisor is tested first, so 0 / 0 counts as a division by zero.
    if (b.mant == 0) return set_overflow();
    if (a.mant == 0) return set_zero();
    // Dividend as four 16-bit digits (A:0, halved when A >= B).
    uint16_t n[4];
    uint32_t A = a.mant, B = b.mant;
    // Halving a dividend that is not below B keeps the quotient within 32 bits, and ++e makes up
    // for it. The bit shifted out is kept in n[1]. For 3/2, 0x60000000 over 0x80000000 gives
    // 0xC0000000 with exponent 16383, which is 1.5.
    if (A >= B) {
        n[3] = static_cast<uint16_t>(A >> 17);
        n[2] = static_cast<uint16_t>(A >> 1);
        n[1] = static_cast<uint16_t>((A & 1) << 15);
        n[0] = 0;
        ++e;
    } else {
        n[3] = static_cast<uint16_t>(A >> 16);
        n[2] = static_cast<uint16_t>(A);
        n[1] = 0;
        n[0] = 0;
    }
    if (out_of_range(e)) return set_overflow();
    // Two quotient digits, each estimated by a 32 / 16-bit division by the
    // divisor's upper half and corrected for its lower half.
    uint16_t bh = static_cast<uint16_t>(B >> 16), bl = static_cast<uint16_t>(B);
    uint16_t q[2];
    for (int j = 1; j >= 0; --j) {
        // Current remainder digits: n[j+2], n[j+1], n[j].
        uint32_t top = (static_cast<uint32_t>(n[j + 2]) << 16) | n[j + 1];
        uint32_t qhat = top / bh;
        uint32_t rhat = top % bh;
        // A digit has only 16 bits, so a larger estimate is capped and the remainder worked out
        // again to match.
        if (qhat > 0xFFFF) {
            qhat = 0xFFFF;
            rhat = top - qhat * bh;
        }
        // Lowers the estimate while the lower half of the divisor shows it to be too large. Once
        // rhat passes 16 bits the test can no longer hold, and rhat << 16 would lose its upper
        // bits.
        while (rhat <= 0xFFFF && qhat * bl > ((rhat << 16) | n[j])) {
            --qhat;
            rhat += bh;
        }
        // Subtract qhat * B from the three digits.
        uint32_t p_lo = qhat * bl;
        uint32_t p_hi = qhat * bh + (p_lo >> 16);
        int32_t d0 = static_cast<int32_t>(n[j]) - static_cast<int32_t>(p_lo & 0xFFFF);
        int32_t borrow = d0 < 0 ? 1 : 0;
        int32_t d1 = static_cast<int32_t>(n[j + 1]) - static_cast<int32_t>(p_hi & 0xFFFF) - borrow;
        borrow = d1 < 0 ? 1 : 0;
        int32_t d2 = static_cast<int32_t>(n[j + 2]) - static_cast<int32_t>(p_hi >> 16) - borrow;
        // A negative top digit means that qhat * B exceeded the remainder. Adding B once produces
        // a carry that cancels the borrow, which is why d2 simply becomes 0.
        if (d2 < 0) {
            // One too many: add the divisor back.
            --qhat;
            uint32_t s0 = static_cast<uint32_t>(static_cast<uint16_t>(d0)) + bl;
            uint32_t s1 = static_cast<uint32_t>(static_cast<uint16_t>(d1)) + bh + (s0 >> 16);
            d0 = static_cast<int32_t>(s0 & 0xFFFF);
            d1 = static_cast<int32_t>(s1 & 0xFFFF);
            d2 = 0;
        }
        // The remainder is written back because the second round reads it as its upper digits.
        n[j] = static_cast<uint16_t>(d0);
        n[j + 1] = static_cast<uint16_t>(d1);
        n[j + 2] = static_cast<uint16_t>(d2);
        q[j] = static_cast<uint16_t>(qhat);
    }
    return set_result(sign, e, (static_cast<uint32_t>(q[1]) << 16) | q[0]);
}

MeFloat* mefloat_add16(MeFloat a, MeFloat b)
{
    if (((a.exp ^ b.exp) & sign_bit) == 0) {
        // Puts the larger exponent in a, so that only b has to be shifted to line up. Mantissas
        // need no comparison here, as the order does not matter for a sum.
        if ((a.exp & 0x7FFF) < (b.exp & 0x7FFF)) std::swap(a, b);
        int diff = (a.exp & 0x7FFF) - (b.exp & 0x7FFF);
        // b would be shifted out completely, so a is already the truncated sum. The early return
        // also keeps the count within what shr16 accepts.
        if (diff >= 32) {
            mefloat_result = a;
            return &mefloat_result;
        }
        unsigned carry;
        Pair16 sum = add16(split(a.mant), shr16(split(b.mant), diff), carry);
        int32_t e = a.exp & 0x7FFF;
        // The carry stands for 2^32, so it becomes the top bit once the sum is halved. 1.0+1.0
        // leaves sum 0 with a carry, giving 0x80000000 and an exponent one higher, which is 2.0.
        if (carry) {
            sum = shr16(sum, 1);
            sum.hi |= 0x8000;
            ++e;
            if (out_of_range(e)) return set_overflow();
        }
        return set_result(a.exp & sign_bit, e, join(sum));
    }
    // Signs differ, so the smaller magnitude is taken from the larger. The order meets the a >= b
    // condition of sub16 and lets the result take the sign of a.
    if (!magnitude_not_below(a, b)) std::swap(a, b);
    if ((a.exp & 0x7FFF) == (b.exp & 0x7FFF) && a.mant == b.mant) return set_zero();
    int diff = (a.exp & 0x7FFF) - (b.exp & 0x7FFF);
    if (diff >= 32) {
        mefloat_result = a;
        return &mefloat_result;
    }
    Pair16 d = sub16(split(a.mant), shr16(split(b.mant), diff));
    // Two zeros of different exponents cancel too.
    if (d.hi == 0 && d.lo == 0) return set_zero();
    int32_t e = a.exp & 0x7FFF;
    // Normalise a half at a time, then bit by bit.
    if (d.hi == 0) {
        d.hi = d.lo;
        d.lo = 0;
        e -= 16;
    }
    // Ends because d is not zero here. For 1.0-0.75, d is 0x20000000; two shifts give 0x80000000
    // and lower e from 16383 to 16381, which is 0.25.
    while (!(d.hi & 0x8000)) {
        d.hi = static_cast<uint16_t>((d.hi << 1) | (d.lo >> 15));
        d.lo = static_cast<uint16_t>(d.lo << 1);
        --e;
    }
    if (out_of_range(e)) return set_overflow();
    return set_result(a.exp & sign_bit, e, join(d));
}

MeFloat* mefloat_subtract16(MeFloat a, MeFloat b)
{
    // Negates b by its sign bit alone and leaves the rest to the addition. b is a copy, so the
    // caller's operand is unchanged.
    b.exp ^= sign_bit;
    return mefloat_add16(a, b);
}

MeFloat* mefloat_from_double16(double d) { return from_double_common(d); }
double* mefloat_to_double16(MeFloat a) { return to_double_common(a); }

MeFloat* mefloat_from_fixed16(int32_t value, int16_t shift)
{
    if (value == 0) return set_zero();
    uint16_t sign = value < 0 ? sign_bit : 0;
    // Negating as unsigned also gives the right magnitude, 0x80000000, for the lowest int32_t.
    uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    Pair16 m = split(mag);
    int k = 0;
    while (!(m.hi & 0x8000)) {
        m.hi = static_cast<uint16_t>((m.hi << 1) | (m.lo >> 15));
        m.lo = static_cast<uint16_t>(m.lo << 1);
        ++k;
    }
    // The result stands for value/2^shift, and 16414 is the bias plus 31. For 0x18000 with shift
    // 16, k is 15 and the exponent 16383 with mantissa 0xC0000000, which is 1.5. There is no range
    // check, so shift must keep the exponent within 15 bits.
    mefloat_result.exp = static_cast<uint16_t>(sign | static_cast<uint16_t>(16414 - shift - k));
    mefloat_result.mant = join(m);
    return &mefloat_result;
}

// ======================= 386 set =======================

int16_t mefloat_compare386(MeFloat a, MeFloat b) { return compare_common(a, b); }

MeFloat* mefloat_multiply386(MeFloat a, MeFloat b)
{
    uint16_t sign = (a.exp ^ b.exp) & sign_bit;
    int32_t e = static_cast<int32_t>(a.exp & 0x7FFF) + (b.exp & 0x7FFF) - bias_mul;
    if (a.mant == 0 || b.mant == 0) return set_zero();
    if (out_of_range(e)) return set_overflow();
    uint64_t p = static_cast<uint64_t>(a.mant) * b.mant;
    uint32_t top = static_cast<uint32_t>(p >> 32);
    if (!(top & 0x80000000u)) {
        // Taking the product one bit lower is the left shift of the 16-bit version, with bit 31
        // coming in by itself.
        top = static_cast<uint32_t>(p >> 31);
        --e;
        if (out_of_range(e)) return set_overflow();
    }
    return set_result(sign, e, top);
}

MeFloat* mefloat_divide386(MeFloat a, MeFloat b)
{
    uint16_t sign = (a.exp ^ b.exp) & sign_bit;
    int32_t e = static_cast<int32_t>(a.exp & 0x7FFF) - (b.exp & 0x7FFF) + bias_mul;
    // The divisor is tested first, so 0 / 0 counts as a division by zero.
    if (b.mant == 0) return set_overflow();
    if (a.mant == 0) return set_zero();
    uint64_t dividend = static_cast<uint64_t>(a.mant) << 32;
    // The halving is done after widening, so no bit of the mantissa is lost, and the quotient
    // always fits 32 bits with its top bit set for normalised operands.
    if (a.mant >= b.mant) {
        dividend >>= 1;
        ++e;
    }
    if (out_of_range(e)) return set_overflow();
    return set_result(sign, e, static_cast<uint32_t>(dividend / b.mant));
}

MeFloat* mefloat_add386(MeFloat a, MeFloat b)
{
    if (((a.exp ^ b.exp) & sign_bit) == 0) {
        if ((a.exp & 0x7FFF) < (b.exp & 0x7FFF)) std::swap(a, b);
        int diff = (a.exp & 0x7FFF) - (b.exp & 0x7FFF);
        if (diff >= 32) {
            mefloat_result = a;
            return &mefloat_result;
        }
        uint64_t sum = static_cast<uint64_t>(a.mant) + (b.mant >> diff);
        int32_t e = a.exp & 0x7FFF;
        // Bit 32 is the carry; shifting the 64-bit sum moves it into the top mantissa bit.
        if (sum >> 32) {
            sum >>= 1;
            ++e;
            if (out_of_range(e)) return set_overflow();
        }
        return set_result(a.exp & sign_bit, e, static_cast<uint32_t>(sum));
    }
    if (!magnitude_not_below(a, b)) std::swap(a, b);
    if ((a.exp & 0x7FFF) == (b.exp & 0x7FFF) && a.mant == b.mant) return set_zero();
    int diff = (a.exp & 0x7FFF) - (b.exp & 0x7FFF);
    if (diff >= 32) {
        mefloat_result = a;
        return &mefloat_result;
    }
    uint32_t d = a.mant - (b.mant >> diff);
    // Needed before the normalisation, since countl_zero of 0 is 32 and a shift by 32 is
    // undefined.
    if (d == 0) return set_zero();
    int lz = std::countl_zero(d);
    int32_t e = (a.exp & 0x7FFF) - lz;
    if (out_of_range(e)) return set_overflow();
    return set_result(a.exp & sign_bit, e, d << lz);
}

MeFloat* mefloat_subtract386(MeFloat a, MeFloat b)
{
    b.exp ^= sign_bit;
    return mefloat_add386(a, b);
}

MeFloat* mefloat_from_double386(double d) { return from_double_common(d); }
double* mefloat_to_double386(MeFloat a) { return to_double_common(a); }

MeFloat* mefloat_from_fixed386(int32_t value, int16_t shift)
{
    if (value == 0) return set_zero();
    uint16_t sign = value < 0 ? sign_bit : 0;
    uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int k = std::countl_zero(mag);
    mefloat_result.exp = static_cast<uint16_t>(sign | static_cast<uint16_t>(16414 - shift - k));
    mefloat_result.mant = mag << k;
    return &mefloat_result;
}

// ======================= table and dispatchers =======================

namespace {
// Filled by position, so the order must match the members of MeFloatOps. Conversion from fixed
// point is not in the table; mefloat_from_fixed chooses by cpu_type itself.
constexpr MeFloatOps ops16 = {mefloat_compare16, mefloat_multiply16, mefloat_divide16, mefloat_add16,
                              mefloat_subtract16, mefloat_from_double16, mefloat_to_double16};
constexpr MeFloatOps ops386 = {mefloat_compare386, mefloat_multiply386, mefloat_divide386, mefloat_add386,
                               mefloat_subtract386, mefloat_from_double386, mefloat_to_double386};
bool use386() { return cpu_type >= 386; }
}  // namespace

// Starts with the 16-bit set, so the complex layer already works before a selection has been made.
MeFloatOps mefloat_ops = ops16;

// Must run again if cpu_type changes: the dispatchers below follow it at once, but the table keeps
// the old set until then. The return value is always 0.
int16_t select_mefloat_primitives()
{
    mefloat_ops = use386() ? ops386 : ops16;
    return 0;
}

MeFloat* mefloat_from_fixed(int32_t value, int16_t shift)
{
    return use386() ? mefloat_from_fixed386(value, shift) : mefloat_from_fixed16(value, shift);
}
int16_t mefloat_compare(MeFloat a, MeFloat b) { return use386() ? mefloat_compare386(a, b) : mefloat_compare16(a, b); }
MeFloat* mefloat_multiply(MeFloat a, MeFloat b)
{
    return use386() ? mefloat_multiply386(a, b) : mefloat_multiply16(a, b);
}
MeFloat* mefloat_from_double(double d) { return use386() ? mefloat_from_double386(d) : mefloat_from_double16(d); }
MeFloat* mefloat_add(MeFloat a, MeFloat b) { return use386() ? mefloat_add386(a, b) : mefloat_add16(a, b); }
MeFloat* mefloat_subtract(MeFloat a, MeFloat b)
{
    b.exp ^= sign_bit;
    return mefloat_add(a, b);
}
MeFloat* mefloat_divide(MeFloat a, MeFloat b) { return use386() ? mefloat_divide386(a, b) : mefloat_divide16(a, b); }
double* mefloat_to_double(MeFloat a) { return use386() ? mefloat_to_double386(a) : mefloat_to_double16(a); }

// Clears the sign bit in the shared result, so it overwrites the previous real result like the
// arithmetic does.
MeFloat* mefloat_abs(MeFloat a)
{
    mefloat_result = a;
    mefloat_result.exp &= 0x7FFF;
    return &mefloat_result;
}

// ======================= complex layer =======================

namespace {
// One static result for each operation, so a sum and a product can be held by pointer together,
// but two sums cannot: the second overwrites the first.
MeFloatComplex complex_add_result, complex_subtract_result, complex_multiply_result, complex_divide_result,
    complex_square_result, complex_power_result;
MeFloat complex_modulus_result;

// These helpers return by value, copying out of the shared result before the next operation
// overwrites it. That is what lets the formulas below nest calls and keep several intermediate
// values.
MeFloat mul(MeFloat a, MeFloat b) { return *mefloat_ops.multiply(a, b); }
MeFloat add(MeFloat a, MeFloat b) { return *mefloat_ops.add(a, b); }
MeFloat sub(MeFloat a, MeFloat b) { return *mefloat_ops.subtract(a, b); }
MeFloat divide(MeFloat a, MeFloat b) { return *mefloat_ops.divide(a, b); }
}  // namespace

MeFloatComplex* mefloat_complex_add(MeFloatComplex a, MeFloatComplex b)
{
    complex_add_result.x = add(a.x, b.x);
    complex_add_result.y = add(a.y, b.y);
    return &complex_add_result;
}

MeFloatComplex* mefloat_complex_subtract(MeFloatComplex a, MeFloatComplex b)
{
    complex_subtract_result.x = sub(a.x, b.x);
    complex_subtract_result.y = sub(a.y, b.y);
    return &complex_subtract_result;
}

MeFloatComplex* mefloat_complex_multiply(MeFloatComplex a, MeFloatComplex b)
{
    MeFloat xx = mul(a.x, b.x), yy = mul(a.y, b.y);
    MeFloat xy = mul(a.x, b.y), yx = mul(a.y, b.x);
    complex_multiply_result.x = sub(xx, yy);
    complex_multiply_result.y = add(xy, yx);
    return &complex_multiply_result;
}

// Forms 1/b as p + qi, with p=bx/d and q=-by/d, and multiplies a by it. When b is zero both
// divisions set the overflow flag and give 0, so the quotient is zero.
MeFloatComplex* mefloat_complex_divide(MeFloatComplex a, MeFloatComplex b)
{
    MeFloat d = add(mul(b.x, b.x), mul(b.y, b.y));
    MeFloat p = divide(b.x, d);
    MeFloat neg_by = b.y;
    neg_by.exp ^= sign_bit;
    MeFloat q = divide(neg_by, d);
    MeFloat re = sub(mul(a.x, p), mul(a.y, q));
    MeFloat im = add(mul(a.y, p), mul(a.x, q));
    complex_divide_result.x = re;
    complex_divide_result.y = im;
    return &complex_divide_result;
}

// Gives x^2+y^2 and takes no square root, so a limit it is compared with must be squared as well.
MeFloat* mefloat_complex_modulus(MeFloatComplex a)
{
    complex_modulus_result = add(mul(a.x, a.x), mul(a.y, a.y));
    return &complex_modulus_result;
}

MeFloatComplex* mefloat_complex_square(MeFloatComplex a)
{
    MeFloat re = sub(mul(a.x, a.x), mul(a.y, a.y));
    MeFloat im = mul(a.x, a.y);
    // Cheaper than an addition. A zero product gets exponent word 1 with mantissa 0, one way in
    // which zeros of different exponents arise for the additions to cancel.
    im.exp = static_cast<uint16_t>(im.exp + 1);   // doubling: one more in the exponent word
    complex_square_result.x = re;
    complex_square_result.y = im;
    return &complex_square_result;
}

// Repeated squaring, with a multiplication for each set bit of n. For n=5 the result starts as a,
// a becomes a^2 and then a^4, and the last bit gives a^5; n=0 gives one. n must not be negative,
// because shifting right would settle at -1 and the loop would not end.
MeFloatComplex* mefloat_complex_int_power(MeFloatComplex a, int16_t n)
{
    MeFloatComplex result = (n & 1) ? a : mefloat_complex_one;
    n = static_cast<int16_t>(n >> 1);
    while (n != 0) {
        a = *mefloat_complex_square(a);
        if (n & 1) result = *mefloat_complex_multiply(result, a);
        n = static_cast<int16_t>(n >> 1);
    }
    complex_power_result = result;
    return &complex_power_result;
}

int16_t mefloat_complex_compare_modulus(MeFloatComplex a, MeFloatComplex b)
{
    // Identical operands need no multiplications. Otherwise the squared moduli are compared, which
    // gives the same order as the moduli themselves.
    if (a.x == b.x && a.y == b.y) return 0;
    // Copied at once, because the next call writes to the same static modulus.
    MeFloat ma = *mefloat_complex_modulus(a);
    MeFloat mb = *mefloat_complex_modulus(b);
    return mefloat_ops.compare(ma, mb);
}

DoubleComplex* mefloat_complex_to_float(MeFloatComplex a)
{
    static DoubleComplex result;
    // Each part is copied before the next conversion reuses the shared double.
    result.x = *mefloat_ops.to_double(a.x);
    result.y = *mefloat_ops.to_double(a.y);
    return &result;
}

MeFloatComplex* float_complex_to_mefloat(DoubleComplex d)
{
    static MeFloatComplex result;
    result.x = *mefloat_ops.from_double(d.x);
    result.y = *mefloat_ops.from_double(d.y);
    return &result;
}
