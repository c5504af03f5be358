// Arbitrary-precision numbers: the 64 KB segment they live in, its layout and
// work stack, the bignum primitives and conversions, Bigfloat arithmetic,
// division and the transcendental functions, and decimal text.
//
// A bignum is bnlength bytes of two's-complement fixed point (little-endian,
// intlength integer bytes at the top).  A Bigfloat is bflength mantissa bytes
// (two integer bytes at the top: sign and units) followed by a signed 16-bit
// base-256 exponent.  Numbers are named by their u16 offset in the segment;
// every routine takes the destination first and returns it, reading the
// length globals of state/bignum_state.h at the time of the call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "state/bignum_state.h"

// The pixel steps an image of `dots` pixels spans along one axis: dots - 1,
// and 1 for an image one pixel wide or high (whose step is never used).
inline uint16_t pixel_spans(int16_t dots) { return uint16_t(dots > 1 ? dots - 1 : 1); }

using BigOffset = uint16_t;

// ---- The segment ----
constexpr uint32_t BIGNUM_SEGMENT_BYTES = 65536;
extern uint8_t bignum_segment[BIGNUM_SEGMENT_BYTES];
// The bytes at offset..offset+length-1; a range past the segment's end is a
// fault that stops the program (never a wrap).
[[noreturn]] void bignum_access_fault(uint32_t offset, uint32_t length);
inline uint8_t* bignum_bytes(uint32_t offset, uint32_t length)
{
    if (offset + length > BIGNUM_SEGMENT_BYTES)
        bignum_access_fault(offset, length);
    return bignum_segment + offset;
}

// ---- Fixed slots of the layout ----
extern BigOffset bn_tmp1, bn_tmp2, bn_tmp3, bn_tmp4, bn_tmp5, bn_tmp6;
extern BigOffset bf_tmp1, bf_tmp2, bf_tmp3, bf_tmp4, bf_tmp5, bf_tmp6;
extern BigOffset bf_safe1, bf_safe2, bn_safe1, bn_safe2;
extern BigOffset bn_xmin, bn_xmax, bn_ymin, bn_ymax, bn_x3rd, bn_y3rd, bn_xdel, bn_ydel, bn_xdel2, bn_ydel2;
extern BigOffset bn_z_old[2], bn_z_new[2], bn_saved_z[2], bn_closenuff, bn_param[2];
extern BigOffset bn_square_x, bn_square_y, bn_modulus;
extern BigOffset bf_xdel, bf_ydel, bf_xdel2, bf_ydel2;
extern BigOffset bf_z_old[2], bf_z_new[2], bf_saved_z[2], bf_closenuff, bf_param[2];
extern BigOffset bf_square_x, bf_square_y, bf_modulus;
extern BigOffset bf_pi, bn_pi, bf_digits;

// ---- Lengths, layout and work stack ----
int16_t set_bignum_precision(int16_t digits);
int16_t set_bignum_length(int16_t length);
void reset_bignum_precision();
void set_derived_lengths();
int16_t layout_bignum_memory();
int16_t save_bigfloat_corners();
int16_t restore_bigfloat_corners();
BigOffset alloc_stack(uint16_t n);
uint16_t mark_bignum_stack();
uint16_t release_bignum_stack(uint16_t mark);
void load_pi();
// The intlength the setters choose for the current bailout, test and type.
int16_t choose_intlength();
// A mark of the work stack, released when the scope ends.
class BignumStackMark {
public:
    BignumStackMark();
    ~BignumStackMark();
    BignumStackMark(const BignumStackMark&) = delete;
    BignumStackMark& operator=(const BignumStackMark&) = delete;

private:
    uint16_t mark_;
};
// A Bigfloat of bf_result_length + 2 bytes (room for a product) on the stack.
BigOffset bf_stack_temp();
// a - b of two Bigfloats as an extended real.
long double bf_difference(BigOffset a, BigOffset b);
// r := a + x and r := a x for an extended x.
BigOffset bf_add_long_double(BigOffset r, BigOffset a, long double x);
BigOffset bf_multiply_long_double(BigOffset r, BigOffset a, long double x);
// The largest bnlength whose layout leaves 30 Bigfloats of stack, for a
// number kind (1 bignum, 2 Bigfloat) and intlength, and the largest digit
// count set_bignum_precision turns into a length no longer than it.
int16_t bignum_capacity_length(int16_t kind, int16_t int_length);
int16_t bignum_capacity_decimals(int16_t kind, int16_t int_length);
// True when set_bignum_precision(digits) would give the current type that
// many decimals (bfdigits does not ask for fewer, and the segment holds them).
bool bignum_precision_holds(int16_t digits);
// The 700 bytes of the pi table, lowest first (698 fraction bytes, units 3, sign 0).
const uint8_t* pi_table();

// Saves every length the Newton passes and the Bigfloat calls change and puts
// them back on every return path.
class BignumLengthScope {
public:
    BignumLengthScope();
    ~BignumLengthScope();
    BignumLengthScope(const BignumLengthScope&) = delete;
    BignumLengthScope& operator=(const BignumLengthScope&) = delete;

private:
    int16_t bnlength_, product_guard_, bn_result_length_, product_offset_, bflength_, bf_result_length_,
        bf_decimals_, bignum_step_;
};

// A layout tried and taken back: the segment's bytes, the lengths, the
// offsets of the slots and corners, the work stack and the arithmetic in use
// are put back when the scope ends, as they were when it began.
class BignumLayoutTrial {
public:
    BignumLayoutTrial();
    ~BignumLayoutTrial();
    BignumLayoutTrial(const BignumLayoutTrial&) = delete;
    BignumLayoutTrial& operator=(const BignumLayoutTrial&) = delete;

private:
    std::vector<uint8_t> segment_;
    std::vector<BigOffset> slots_;
    int16_t lengths_[11];
    uint16_t corners_[22];
    uint16_t stack_top_, area_base_;
    int32_t stack_bottom_, stack_limit_, stack_high_water_, lowered_request_;
    int16_t bf_math_, float_math_;
    BigOffset bn_pi_;
};

// ---- Primitives (word size 4 when cpu_type >= 386, else 2) ----
BigOffset bn_clear(BigOffset r);
BigOffset bn_set_max(BigOffset r);
BigOffset bn_copy(BigOffset r, BigOffset a);
int16_t bn_compare(BigOffset a, BigOffset b);
int16_t bn_sign_bit(BigOffset a);
int16_t bn_nonzero(BigOffset a);
BigOffset bn_add(BigOffset r, BigOffset a, BigOffset b);
BigOffset bn_sub(BigOffset r, BigOffset a, BigOffset b);
BigOffset bn_add_to(BigOffset a, BigOffset b);
BigOffset bn_sub_from(BigOffset a, BigOffset b);
BigOffset bn_negate(BigOffset r, BigOffset a);
BigOffset bn_negate_in_place(BigOffset a);
BigOffset bn_shift_left(BigOffset r, BigOffset a);
BigOffset bn_shift_left_in_place(BigOffset a);
BigOffset bn_shift_right(BigOffset r, BigOffset a);
BigOffset bn_shift_right_in_place(BigOffset a);
BigOffset bn_multiply(BigOffset r, BigOffset a, BigOffset b);
BigOffset bn_square_full(BigOffset r, BigOffset a);
BigOffset bn_square(BigOffset r, BigOffset a);
BigOffset bn_multiply_by_int(BigOffset r, BigOffset a, uint16_t n);
BigOffset bn_multiply_by_int_in_place(BigOffset a, uint16_t n);
BigOffset bn_divide_by_int(BigOffset r, BigOffset a, uint16_t n);
BigOffset bn_divide_by_int_in_place(BigOffset a, uint16_t n);
BigOffset bf_clear(BigOffset r);
BigOffset bf_copy(BigOffset r, BigOffset a);
long double bf_to_long_double(BigOffset a);
BigOffset long_double_to_bf(BigOffset r, long double x);
long double bn_to_long_double(BigOffset a);

// ---- Bignum conversions and utilities ----
BigOffset bn_from_long_double(BigOffset r, long double x);
int32_t bn_to_int(BigOffset a);
int16_t bn_sign(BigOffset a);
BigOffset bn_abs(BigOffset r, BigOffset a);
BigOffset bn_abs_in_place(BigOffset a);
int16_t bn_is_zero(BigOffset a);
// The signed product and square with the operands left as they were.
BigOffset bn_multiply_safe(BigOffset r, BigOffset a, BigOffset b);
BigOffset bn_square_safe(BigOffset r, BigOffset a);
// The same bytes made by negating a negative operand in place, multiplying
// and negating it back: what the safe forms do when the product overlaps an
// operand or the operands overlap each other.
BigOffset bn_multiply_restoring(BigOffset r, BigOffset a, BigOffset b);
BigOffset bn_square_restoring(BigOffset r, BigOffset a);

// ---- The fused orbit step ----
// z := z^2 + c on the orbit slots followed by the modulus escape test with
// the limit: the same bytes in every slot as the step of the primitives
// (bn_z_new[0] := (square_x - square_y at product_offset) + bn_param[0];
// bn_modulus := bn_z_old[0] x bn_z_old[1], its number at product_offset
// doubled; bn_z_new[1] := that + bn_param[1]; the squares of bn_z_new in
// bn_square_x and bn_square_y; their sum at product_offset in the low
// bnlength bytes of bn_modulus) and the same answer: 1 when the integer part
// of that sum reaches the limit, else 0 with bn_z_new copied to bn_z_old.
int16_t bn_quadratic_step_mod(int32_t limit);

// ---- Bigfloat arithmetic ----
BigOffset bf_to_bn(BigOffset r, BigOffset a);
BigOffset bf_from_int(BigOffset r, int32_t n);
int16_t bf_sign(BigOffset a);
BigOffset bf_abs(BigOffset r, BigOffset a);
BigOffset bf_abs_in_place(BigOffset a);
int16_t bf_is_zero(BigOffset a);
int16_t bf_is_negative(BigOffset a);
int16_t bf_nonzero(BigOffset a);
int16_t bf_copy_resized(BigOffset r, BigOffset a, int16_t new_length, int16_t old_length);
BigOffset bf_normalize(BigOffset a);
BigOffset bf_normalize_signed(BigOffset a, int16_t same_sign);
int16_t bf_align_exponents(BigOffset a, BigOffset b);
BigOffset bf_set_max(BigOffset r);
int16_t bf_compare(BigOffset a, BigOffset b);
BigOffset bf_add(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_sub(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_add_to(BigOffset a, BigOffset b);
BigOffset bf_sub_from(BigOffset a, BigOffset b);
BigOffset bf_negate(BigOffset r, BigOffset a);
BigOffset bf_negate_in_place(BigOffset a);
BigOffset bf_double(BigOffset r, BigOffset a);
BigOffset bf_double_in_place(BigOffset a);
BigOffset bf_half(BigOffset r, BigOffset a);
BigOffset bf_half_in_place(BigOffset a);
BigOffset bf_multiply(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_square(BigOffset r, BigOffset a);
BigOffset bf_multiply_by_int(BigOffset r, BigOffset a, uint16_t n);
BigOffset bf_multiply_by_int_in_place(BigOffset a, uint16_t n);
BigOffset bf_divide_by_int(BigOffset r, BigOffset a, uint16_t n);
BigOffset bf_divide_by_int_in_place(BigOffset a, uint16_t n);
BigOffset bf_add_safe(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_add_to_safe(BigOffset a, BigOffset b);
BigOffset bf_sub_safe(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_sub_from_safe(BigOffset a, BigOffset b);
BigOffset bf_multiply_safe(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_square_safe(BigOffset r, BigOffset a);
BigOffset bf_multiply_by_int_safe(BigOffset r, BigOffset a, uint16_t n);
// The exponent word of a Bigfloat.
int16_t bf_exponent(BigOffset a);
void bf_set_exponent(BigOffset a, int16_t e);

// ---- Division and transcendental functions ----
BigOffset bf_reciprocal(BigOffset r, BigOffset n);
BigOffset bf_divide(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_exp(BigOffset r, BigOffset n);
BigOffset bf_ln(BigOffset r, BigOffset n);
BigOffset bf_sincos(BigOffset sine, BigOffset cosine, BigOffset a);
BigOffset bf_atan(BigOffset r, BigOffset n);
BigOffset bf_atan2(BigOffset r, BigOffset y, BigOffset x);
BigOffset bf_divide_safe(BigOffset r, BigOffset a, BigOffset b);
BigOffset bf_ln_safe(BigOffset r, BigOffset n);
BigOffset bf_sincos_safe(BigOffset sine, BigOffset cosine, BigOffset a);
BigOffset bf_atan2_safe(BigOffset r, BigOffset y, BigOffset x);
// Newton passes of the last bf_reciprocal (for the tests of the pass limit).
extern int16_t bf_reciprocal_passes;
// Most terms a sine-cosine series adds before it stops.
constexpr int BF_SERIES_TERM_LIMIT = 20000;

// ---- Decimal text ----
// The digit record: sign, n + 1 digit values, then a signed 16-bit exponent.
BigOffset bf_to_decimal_digits(BigOffset record, int16_t n, BigOffset a);
void digits_multiply(BigOffset record, int16_t count, int16_t b);
void digits_divide(BigOffset record, int16_t count, int16_t b);
// The digit count a text routine uses for n: decimals for 0, then at least
// 1 and at most bf_decimals.
int16_t bf_text_digit_count(int16_t n);
std::string bf_digits_to_e_format(int16_t n, BigOffset record);
std::string bf_digits_to_f_format(int16_t n, BigOffset record);
std::string bf_to_string(int16_t n, BigOffset a);
std::string bf_to_string_safe(int16_t n, BigOffset a);
BigOffset bf_from_string(BigOffset r, const std::string& text);
