// Bigfloat reciprocal, division and the transcendental functions.  The
// iterative ones start from a long-double guess and run Newton steps at a
// working length that doubles with each pass.
#include <cmath>
#include <cstdlib>

#include "formulas/bignum/bignum.h"

int16_t bf_reciprocal_passes = 0;

namespace {

constexpr int NEWTON_PASSES = 25;

// The working lengths of a Newton iteration.  Numbers of full mantissa
// length F are read at the working length B through the view X + (F - B);
// the work slots and bf_pi are re-pointed at their views for every pass, so
// routines called inside a pass work at its length.  Every length and slot
// comes back when the iteration ends, on every path.
class NewtonPasses {
public:
    NewtonPasses()
        : full_bf_(bflength), full_bn_(bnlength),
          bases_{bf_tmp1, bf_tmp2, bf_tmp3, bf_tmp4, bf_tmp5, bf_tmp6, bf_pi, bf_safe1, bf_safe2}
    {
        bnlength = int16_t(intlength + 8 < full_bn_ ? intlength + 8 : full_bn_);
        set_derived_lengths();
        point_slots();
    }
    ~NewtonPasses()
    {
        BigOffset* slots[] = {&bf_tmp1, &bf_tmp2, &bf_tmp3, &bf_tmp4, &bf_tmp5, &bf_tmp6, &bf_pi, &bf_safe1, &bf_safe2};
        for (int i = 0; i < 9; ++i)
            *slots[i] = bases_[i];
    }
    NewtonPasses(const NewtonPasses&) = delete;
    NewtonPasses& operator=(const NewtonPasses&) = delete;

    BigOffset view(BigOffset x) const { return BigOffset(x + (full_bf_ - bflength)); }
    // Doubles the working length; true when it is the full length.
    bool next()
    {
        bnlength = int16_t(2 * bnlength < full_bn_ ? 2 * bnlength : full_bn_);
        set_derived_lengths();
        point_slots();
        return bnlength == full_bn_;
    }

private:
    void point_slots()
    {
        BigOffset* slots[] = {&bf_tmp1, &bf_tmp2, &bf_tmp3, &bf_tmp4, &bf_tmp5, &bf_tmp6, &bf_pi, &bf_safe1, &bf_safe2};
        for (int i = 0; i < 9; ++i)
            *slots[i] = view(bases_[i]);
    }

    BignumLengthScope lengths_;
    int16_t full_bf_, full_bn_;
    BigOffset bases_[9];
};

// The convergence test at full length: stop when the highest differing byte
// is below 4, or on the second pass that finds it below 8.
class Convergence {
public:
    bool reached(int16_t compared)
    {
        const int w = std::abs(int(compared));
        if (w >= 8)
            return false;
        if (w < 4 || once_)
            return true;
        once_ = true;
        return false;
    }

private:
    bool once_ = false;
};

// A Bigfloat of the current length on the work stack, released with the scope.
class StackScope {
public:
    StackScope() : mark_(mark_bignum_stack()) {}
    ~StackScope() { release_bignum_stack(mark_); }
    BigOffset bigfloat() { return bf_clear(alloc_stack(uint16_t(bf_result_length + 2))); }

private:
    uint16_t mark_;
};

BigOffset negated_max(BigOffset r)
{
    bf_set_max(r);
    return bf_negate_in_place(r);
}

// The plain Taylor series of e^n.
BigOffset exp_series(BigOffset r, BigOffset n)
{
    bf_from_int(r, 1);
    bf_from_int(bf_tmp2, 1);
    for (uint32_t k = 1; k <= 0xFFFF; ++k) {
        bf_copy(bf_tmp1, n);
        bf_multiply(bf_tmp3, bf_tmp2, bf_tmp1);
        bf_divide_by_int(bf_tmp2, bf_tmp3, uint16_t(k));
        if (bf_is_zero(bf_tmp2) || bf_exponent(bf_tmp2) < bf_exponent(r) - bflength + 2)
            break;
        bf_copy(bf_tmp1, bf_tmp2);  // the sum aligns its operand; the term goes on
        bf_add_to(r, bf_tmp1);
    }
    return r;
}

// a := its integer part (a >= 0).
void truncate_to_integer(BigOffset a)
{
    const int e = bf_exponent(a);
    if (e < 0) {
        bf_clear(a);
        return;
    }
    const int units = bflength - 2 - e;
    uint8_t* p = bignum_bytes(a, uint32_t(bflength));
    for (int i = 0; i < units; ++i)
        p[i] = 0;
    bf_normalize(a);
}

// a (>= 2 pi, in place) := a - trunc(a / 2 pi) x 2 pi, within [0, 2 pi).
void reduce_by_two_pi(BigOffset a)
{
    StackScope stack;
    const BigOffset two_pi = stack.bigfloat(), quotient = stack.bigfloat(), product = stack.bigfloat(),
                    scratch = stack.bigfloat();
    bf_double(two_pi, bf_pi);
    bf_copy(scratch, a);
    bf_copy(product, two_pi);
    bf_divide(quotient, scratch, product);
    truncate_to_integer(quotient);
    bf_multiply(product, quotient, two_pi);
    bf_sub_from(a, product);
    // The quotient may be one off at the end of its precision.
    for (int i = 0; i < 4 && bf_is_negative(a); ++i) {
        bf_copy(scratch, two_pi);
        bf_add_to(a, scratch);
    }
    for (int i = 0; i < 4 && bf_compare(a, two_pi) >= 0; ++i) {
        bf_copy(scratch, two_pi);
        bf_sub_from(a, scratch);
    }
    // An angle whose lowest mantissa byte is worth more than 2 pi carries no
    // angle at all: it is taken as 0.
    if (bf_is_negative(a) || bf_compare(a, two_pi) >= 0)
        bf_clear(a);
}

}  // namespace

BigOffset bf_reciprocal(BigOffset r, BigOffset n)
{
    bf_reciprocal_passes = 0;
    const bool negative = bf_is_negative(n) != 0;
    if (negative)
        bf_negate_in_place(n);
    const int16_t e = bf_exponent(n);
    bf_set_exponent(n, 0);
    const long double f = bf_to_long_double(n);
    if (f == 0.0L)
        return bf_set_max(r);
    bf_clear(r);
    {
        NewtonPasses passes;
        long_double_to_bf(passes.view(r), 1.0L / f);
        for (int pass = 0; pass < NEWTON_PASSES; ++pass) {
            const bool full = passes.next();
            const BigOffset x = passes.view(r), m = passes.view(n);
            ++bf_reciprocal_passes;
            bf_multiply(bf_tmp1, x, m);
            bf_from_int(bf_tmp2, 1);
            if (full && bf_compare(bf_tmp1, bf_tmp2) == 0)
                break;
            bf_from_int(bf_tmp2, 2);
            bf_sub_from(bf_tmp2, bf_tmp1);
            bf_multiply(bf_tmp1, x, bf_tmp2);
            bf_copy(x, bf_tmp1);
        }
    }
    if (negative)
        bf_negate_in_place(r);
    bf_set_exponent(r, int16_t(bf_exponent(r) - e));
    return r;
}

BigOffset bf_divide(BigOffset r, BigOffset a, BigOffset b)
{
    const int16_t ea = bf_exponent(a);
    bf_set_exponent(a, 0);
    if (bf_to_long_double(a) == 0.0L)
        return bf_clear(r);
    const int16_t eb = bf_exponent(b);
    bf_set_exponent(b, 0);
    if (bf_to_long_double(b) == 0.0L)
        return bf_set_max(r);
    bf_reciprocal(r, b);
    bf_multiply(bf_tmp1, a, r);
    bf_copy(r, bf_tmp1);
    bf_set_exponent(r, int16_t(bf_exponent(r) + ea - eb));
    return r;
}

BigOffset bf_exp(BigOffset r, BigOffset n)
{
    if (bf_is_zero(n))
        return bf_from_int(r, 1);
    const long double v = bf_to_long_double(n);
    // Beyond these e^n leaves the exponent range.
    if (v > 11357.0L)
        return bf_set_max(r);
    if (v < -11357.0L)
        return bf_clear(r);
    if (v >= -1.0L)
        return exp_series(r, n);
    // The alternating series loses every digit to cancellation: 1 / e^-n.
    StackScope stack;
    const BigOffset positive = stack.bigfloat(), power = stack.bigfloat();
    bf_negate(positive, n);
    exp_series(power, positive);
    return bf_reciprocal(r, power);
}

BigOffset bf_ln(BigOffset r, BigOffset n)
{
    if (bf_sign(n) <= 0)
        return negated_max(r);
    const long double g = std::log(bf_to_long_double(n));
    bf_clear(r);
    {
        StackScope stack;
        const BigOffset previous = stack.bigfloat();
        NewtonPasses passes;
        long_double_to_bf(passes.view(r), -g);
        bf_copy(passes.view(previous), passes.view(r));
        Convergence convergence;
        for (int pass = 0; pass < NEWTON_PASSES; ++pass) {
            const bool full = passes.next();
            const BigOffset y = passes.view(r), m = passes.view(n), p = passes.view(previous);
            // y = -x; x := x + n e^-x - 1.
            bf_exp(bf_tmp6, y);
            bf_multiply(bf_tmp2, bf_tmp6, m);
            bf_from_int(bf_tmp4, 1);
            bf_sub_from(bf_tmp2, bf_tmp4);
            bf_sub_from(y, bf_tmp2);
            const int16_t w = bf_compare(y, p);
            bf_copy(p, y);
            if (full && convergence.reached(w))
                break;
        }
    }
    return bf_negate_in_place(r);
}

BigOffset bf_sincos(BigOffset sine, BigOffset cosine, BigOffset a)
{
    if (bf_is_zero(a)) {
        bf_clear(sine);
        bf_from_int(cosine, 1);
        return sine;
    }
    bool sine_negative = false, cosine_negative = false, swap = false;
    if (bf_is_negative(a)) {
        bf_negate_in_place(a);
        sine_negative = true;
    }
    bf_double(bf_tmp1, bf_pi);
    if (bf_compare(a, bf_tmp1) >= 0)
        reduce_by_two_pi(a);
    if (bf_compare(a, bf_pi) >= 0) {
        bf_copy(bf_tmp2, bf_pi);
        bf_sub_from(a, bf_tmp2);
        sine_negative = !sine_negative;
        cosine_negative = true;
    }
    bf_half(bf_tmp1, bf_pi);
    if (bf_compare(a, bf_tmp1) > 0) {
        bf_copy(bf_tmp2, bf_pi);
        bf_sub(a, bf_tmp2, a);
        cosine_negative = !cosine_negative;
    }
    bf_half(bf_tmp1, bf_pi);
    bf_half_in_place(bf_tmp1);
    if (bf_compare(a, bf_tmp1) > 0) {
        bf_half(bf_tmp2, bf_pi);
        bf_sub(a, bf_tmp2, a);
        swap = true;
    }
    if (bf_is_zero(a)) {
        // A multiple of pi / 2: the series of a zero angle never ends.
        bf_clear(sine);
        bf_from_int(cosine, 1);
    } else {
        bf_half_in_place(a);
        bf_copy(sine, a);
        bf_from_int(cosine, 1);
        bf_copy(bf_tmp1, a);
        uint32_t k = 2;
        bool add = false, cosine_done = false, sine_done = false;
        for (int terms = 0; !(cosine_done && sine_done) && terms < BF_SERIES_TERM_LIMIT && k < 0xFFFF; terms += 2) {
            for (int part = 0; part < 2; ++part) {
                const BigOffset target = part == 0 ? cosine : sine;
                bool& done = part == 0 ? cosine_done : sine_done;
                bf_multiply(bf_tmp2, bf_tmp1, a);
                bf_divide_by_int(bf_tmp1, bf_tmp2, uint16_t(k++));
                if (!done && (bf_is_zero(bf_tmp1) || bf_exponent(bf_tmp1) < bf_exponent(target) - bflength + 2))
                    done = true;
                if (!done) {
                    bf_copy(bf_tmp2, bf_tmp1);
                    if (add)
                        bf_add_to(target, bf_tmp2);
                    else
                        bf_sub_from(target, bf_tmp2);
                }
            }
            add = !add;
        }
        // The angle was halved: double it back.
        bf_multiply(bf_tmp2, sine, cosine);
        bf_double(sine, bf_tmp2);
        bf_square(bf_tmp2, cosine);
        bf_double_in_place(bf_tmp2);
        bf_from_int(bf_tmp1, 1);
        bf_sub(cosine, bf_tmp2, bf_tmp1);
    }
    if (swap) {
        bf_copy(bf_tmp1, sine);
        bf_copy(sine, cosine);
        bf_copy(cosine, bf_tmp1);
    }
    if (sine_negative)
        bf_negate_in_place(sine);
    if (cosine_negative)
        bf_negate_in_place(cosine);
    return sine;
}

BigOffset bf_atan(BigOffset r, BigOffset n)
{
    const bool negative = bf_is_negative(n) != 0;
    if (negative)
        bf_negate_in_place(n);
    bool complement = false;
    if (bf_to_long_double(n) > 1.0L) {
        bf_reciprocal(bf_tmp4, n);
        bf_copy(n, bf_tmp4);
        complement = true;
    }
    bf_clear(r);
    const long double g = std::atan(bf_to_long_double(n));
    {
        StackScope stack;
        const BigOffset previous = stack.bigfloat();
        NewtonPasses passes;
        long_double_to_bf(passes.view(r), g);
        Convergence convergence;
        for (int pass = 0; pass < NEWTON_PASSES; ++pass) {
            const bool full = passes.next();
            const BigOffset x = passes.view(r), m = passes.view(n), p = passes.view(previous);
            // x := x - cos x (sin x - n cos x).
            bf_copy(bf_tmp3, x);
            bf_sincos(bf_tmp4, bf_tmp5, bf_tmp3);
            bf_copy(bf_tmp1, bf_tmp5);
            bf_multiply(bf_tmp2, m, bf_tmp1);
            bf_sub(bf_tmp4, bf_tmp4, bf_tmp2);
            bf_multiply(bf_tmp1, bf_tmp5, bf_tmp4);
            bf_copy(p, x);
            bf_sub_from(x, bf_tmp1);
            if (full && convergence.reached(bf_compare(x, p)))
                break;
        }
    }
    if (complement) {
        bf_half(bf_tmp1, bf_pi);
        bf_sub(r, bf_tmp1, r);
    }
    if (negative)
        bf_negate_in_place(r);
    return r;
}

BigOffset bf_atan2(BigOffset r, BigOffset y, BigOffset x)
{
    if (bf_is_zero(y)) {
        if (bf_is_negative(x))
            return bf_copy(r, bf_pi);
        return bf_clear(r);
    }
    const bool y_negative = bf_is_negative(y) != 0;
    if (bf_is_zero(x)) {
        bf_half(r, bf_pi);
    } else {
        const bool x_negative = bf_is_negative(x) != 0;
        if (y_negative)
            bf_negate_in_place(y);
        if (x_negative)
            bf_negate_in_place(x);
        bf_divide(bf_tmp6, y, x);
        bf_atan(r, bf_tmp6);
        if (x_negative)
            bf_sub_safe(r, bf_pi, r);
    }
    if (y_negative)
        bf_negate_in_place(r);
    return r;
}

BigOffset bf_divide_safe(BigOffset r, BigOffset a, BigOffset b)
{
    bf_copy(bf_safe1, a);
    bf_copy(bf_safe2, b);
    return bf_divide(r, bf_safe1, bf_safe2);
}

BigOffset bf_ln_safe(BigOffset r, BigOffset n)
{
    bf_copy(bf_safe1, n);
    return bf_ln(r, bf_safe1);
}

BigOffset bf_sincos_safe(BigOffset sine, BigOffset cosine, BigOffset a)
{
    bf_copy(bf_safe1, a);
    return bf_sincos(sine, cosine, bf_safe1);
}

BigOffset bf_atan2_safe(BigOffset r, BigOffset y, BigOffset x)
{
    bf_copy(bf_safe1, y);
    bf_copy(bf_safe2, x);
    return bf_atan2(r, bf_safe1, bf_safe2);
}
