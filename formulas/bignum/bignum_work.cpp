// Work-stack helpers of the Bigfloat callers: a scoped mark, a product-sized
// temporary, and arithmetic with an extended operand.
#include "formulas/bignum/bignum.h"

BignumStackMark::BignumStackMark() : mark_(mark_bignum_stack()) {}
BignumStackMark::~BignumStackMark() { release_bignum_stack(mark_); }

BigOffset bf_stack_temp() { return alloc_stack(uint16_t(bf_result_length + 2)); }

long double bf_difference(BigOffset a, BigOffset b)
{
    BignumStackMark stack;
    const BigOffset d = bf_stack_temp();
    bf_sub_safe(d, a, b);
    return bf_to_long_double(d);
}

BigOffset bf_add_long_double(BigOffset r, BigOffset a, long double x)
{
    BignumStackMark stack;
    const BigOffset t = bf_stack_temp();
    long_double_to_bf(t, x);
    return bf_add_safe(r, a, t);
}

BigOffset bf_multiply_long_double(BigOffset r, BigOffset a, long double x)
{
    BignumStackMark stack;
    const BigOffset t = bf_stack_temp();
    long_double_to_bf(t, x);
    return bf_multiply_safe(r, a, t);
}
