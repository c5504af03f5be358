// The segment, the lengths, the layout of the fixed slots, the work stack
// and the corner block, and the pi table.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "files/keyword_rows_view.h"
#include "state/keyword_state.h"
#include "formulas/bignum/bignum.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "services/cleanup.h"
#include "services/messages.h"

// Divides one byte segment into fixed number slots at the bottom, a work stack above them and a
// block of 22 corner and parameter Bigfloats at the top. A request in digits or bytes is turned
// into a set of lengths, lowered if the segment cannot hold it, and passed to
// layout_bignum_memory, which parks the corner values, assigns the offsets and copies the values
// back at the new length. Lengths and offsets are shared globals, so a layout has to precede stack
// allocation and the use of a slot. Pi is computed once and cut to the current length, and two
// scope classes put lengths or a whole layout back.
uint8_t bignum_segment[BIGNUM_SEGMENT_BYTES];

// These are offsets into the segment, not pointers. A new layout assigns them again, so a copy of
// one taken earlier may no longer point at the same number.
BigOffset bn_tmp1, bn_tmp2, bn_tmp3, bn_tmp4, bn_tmp5, bn_tmp6;
BigOffset bf_tmp1, bf_tmp2, bf_tmp3, bf_tmp4, bf_tmp5, bf_tmp6;
BigOffset bf_safe1, bf_safe2, bn_safe1, bn_safe2;
BigOffset bn_xmin, bn_xmax, bn_ymin, bn_ymax, bn_x3rd, bn_y3rd, bn_xdel, bn_ydel, bn_xdel2, bn_ydel2;
BigOffset bn_z_old[2], bn_z_new[2], bn_saved_z[2], bn_closenuff, bn_param[2];
BigOffset bn_square_x, bn_square_y, bn_modulus;
BigOffset bf_xdel, bf_ydel, bf_xdel2, bf_ydel2;
BigOffset bf_z_old[2], bf_z_new[2], bf_saved_z[2], bf_closenuff, bf_param[2];
BigOffset bf_square_x, bf_square_y, bf_modulus;
// bn_pi has no entry in the slot table: load_pi points it into the bytes of bf_pi.
BigOffset bf_pi, bn_pi, bf_digits;

void bignum_access_fault(uint32_t offset, uint32_t length)
{
    std::fprintf(stderr, "pelgrave: arbitrary-precision access past the segment (offset %u, %u bytes)\n",
                 unsigned(offset), unsigned(length));
    std::abort();
}

namespace {

// One byte holds log10(256), about 2.408, decimal digits; the next constant is the reciprocal.
constexpr double DIGITS_PER_BYTE = 2.4082399653118;
constexpr double BYTES_PER_DIGIT = 0.4152410118609289;
constexpr int16_t STACK_BIGFLOATS = 30;

struct Lengths {
    int16_t bn, guard, bn_result, bf, bf_result, bf_decimals;
};

// The one place where lengths are derived, used both for trying a size and for setting the
// globals, so the two agree. A length of 17 gives bn 20, guard 8, bn_result 28, bf 24, bf_result
// 32 and bf_decimals 52 (22 * 2.408, cut).
Lengths derive(int16_t length)
{
    Lengths l{};
    l.bn = int16_t((length + 3) & ~3);
    l.guard = l.bn == 4 ? 4 : 8;
    l.bn_result = int16_t(l.bn + l.guard);
    l.bf = int16_t(l.bn + 4);
    l.bf_result = int16_t(l.bf + l.guard);
    l.bf_decimals = int16_t((l.bf - 2) * DIGITS_PER_BYTE);
    return l;
}

// The fixed slots in layout order: a size kind, the number kind they belong
// to (0 always) and where their offsets go.
enum SlotSize { BN_RESULT, BF_RESULT, BF_RESULT_TWICE, BN_RESULT_TWICE, BN, BF, DIGITS };
struct Slot {
    SlotSize size;
    int16_t kind;
    BigOffset* where;
};
// The order decides the offsets. Kinds 1 and 2 are alternatives that start at the same place: with
// bn 20 and area base 0 the common slots before them take 620 bytes, so bn_xmin or bf_xdel is at
// 620. Slots of the kind not laid out keep their former offsets and must not be used.
const Slot slots[] = {
    {BN_RESULT, 0, &bn_tmp1}, {BN_RESULT, 0, &bn_tmp2}, {BN_RESULT, 0, &bn_tmp3},
    {BN_RESULT, 0, &bn_tmp4}, {BN_RESULT, 0, &bn_tmp5}, {BN_RESULT, 0, &bn_tmp6},
    {BF_RESULT, 0, &bf_tmp1}, {BF_RESULT, 0, &bf_tmp2}, {BF_RESULT, 0, &bf_tmp3},
    {BF_RESULT, 0, &bf_tmp4}, {BF_RESULT, 0, &bf_tmp5}, {BF_RESULT, 0, &bf_tmp6},
    {BF_RESULT_TWICE, 0, &bf_safe1}, {BF_RESULT_TWICE, 0, &bf_safe2},
    {BN_RESULT_TWICE, 0, &bn_safe1}, {BN_RESULT_TWICE, 0, &bn_safe2},
    {BN, 1, &bn_xmin}, {BN, 1, &bn_xmax}, {BN, 1, &bn_ymin}, {BN, 1, &bn_ymax}, {BN, 1, &bn_x3rd},
    {BN, 1, &bn_y3rd}, {BN, 1, &bn_xdel}, {BN, 1, &bn_ydel}, {BN, 1, &bn_xdel2}, {BN, 1, &bn_ydel2},
    {BN_RESULT, 1, &bn_z_old[0]}, {BN_RESULT, 1, &bn_z_old[1]},
    {BN_RESULT, 1, &bn_z_new[0]}, {BN_RESULT, 1, &bn_z_new[1]},
    {BN, 1, &bn_saved_z[0]}, {BN, 1, &bn_saved_z[1]}, {BN, 1, &bn_closenuff},
    {BN, 1, &bn_param[0]}, {BN, 1, &bn_param[1]},
    {BN_RESULT, 1, &bn_square_x}, {BN_RESULT, 1, &bn_square_y}, {BN_RESULT, 1, &bn_modulus},
    {BF, 2, &bf_xdel}, {BF, 2, &bf_ydel}, {BF, 2, &bf_xdel2}, {BF, 2, &bf_ydel2},
    {BF_RESULT, 2, &bf_z_old[0]}, {BF_RESULT, 2, &bf_z_old[1]},
    {BF_RESULT, 2, &bf_z_new[0]}, {BF_RESULT, 2, &bf_z_new[1]},
    {BF, 2, &bf_saved_z[0]}, {BF, 2, &bf_saved_z[1]}, {BF, 2, &bf_closenuff},
    {BF, 2, &bf_param[0]}, {BF, 2, &bf_param[1]},
    {BF_RESULT, 2, &bf_square_x}, {BF_RESULT, 2, &bf_square_y}, {BF_RESULT, 2, &bf_modulus},
    {BF, 0, &bf_pi},
    {DIGITS, 0, &bf_digits},
};

// Bigfloat slots take two bytes more than their length, for the exponent behind the mantissa.
int32_t slot_bytes(SlotSize size, const Lengths& l)
{
    switch (size) {
    case BN_RESULT: return l.bn_result;
    case BF_RESULT: return l.bf_result + 2;
    case BF_RESULT_TWICE: return 2 * (l.bf_result + 2);
    case BN_RESULT_TWICE: return 2 * l.bn_result;
    case BN: return l.bn;
    case BF: return l.bf + 2;
    case DIGITS: return l.bf_decimals + 4;
    }
    return 0;
}

// Walks the slots for a kind, assigning offsets when `assign`; returns the
// stack bottom (the end rounded up to even).
int32_t place_slots(int16_t kind, const Lengths& l, bool assign)
{
    int32_t at = 0;
    for (const Slot& s : slots) {
        if (s.kind != 0 && s.kind != kind)
            continue;
        if (assign)
            *s.where = BigOffset(at + bignum_area_base);
        at += slot_bytes(s.size, l);
    }
    return (at + 1) & ~1;
}

// A dry run of the layout: the fixed slots plus room for 30 Bigfloats on the stack must end below
// the corner block. With bn 20 a Bigfloat takes 26 bytes, so the stack needs 780 and the corners
// 572.
bool layout_fits(int16_t kind, int16_t length)
{
    const Lengths l = derive(length);
    const int32_t limit = int32_t(BIGNUM_SEGMENT_BYTES) - 22 * (l.bf + 2);
    return place_slots(kind, l, false) + STACK_BIGFLOATS * (l.bf + 2) <= limit;
}

// The number kind a layout gives the current type.
int16_t layout_kind()
{
    // A type without a row in the table, or with a row of another kind, is laid out as bignum.
    const int16_t row = find_alt_math_entry(fractal_type, 1);
    if (row >= 0 && alt_math_table[row].kind == 2)
        return 2;
    return 1;
}

// The extra byte makes up for the cut fraction: 30 digits with 4 integer bytes give 12 + 4 + 1 =
// 17, which derive later rounds up to 20.
int16_t length_for_digits(int16_t digits, int16_t int_length)
{
    return int16_t(int32_t(digits * BYTES_PER_DIGIT) + int_length + 1);
}

// The last request that was lowered, so that its message shows once.
int32_t lowered_request = -1;

void show_lowered(int16_t requested, int16_t used)
{
    if (lowered_request == requested)
        return;
    lowered_request = requested;
    char text[96];
    std::snprintf(text, sizeof text, "Requested precision of %d too high, using %d", requested, used);
    show_engine_message(0, text);
}

void fill_zero(uint32_t from, uint32_t to)
{
    if (to > from)
        std::memset(bignum_bytes(from, to - from), 0, to - from);
}

// Numbers the corner block: 0 to 5 are the view corners, 6 to 15 the parameters, 16 to 21 the
// saved corners. Saving and restoring both rely on this order being the order in memory.
BigOffset* corner_slot(int i)
{
    if (i < 6)
        return &view_corners_big[i];
    if (i < 16)
        return &param_values_big[i - 6];
    return &saved_corners_big[i - 16];
}

}  // namespace

// Chooses how many bytes stand above the binary point. The first test wins, so a bailout above 10
// gives 4 whatever the escape test is.
int16_t choose_intlength()
{
    if (bailout > 10 || fractal_type == 53 || fractal_type == 54 || fractal_type == 172)
        return 4;
    if (bailoutest == 1 || bailoutest == 2 || bailoutest == 4 || bailoutest == 6)
        return 2;
    return 1;
}

int16_t bignum_capacity_length(int16_t kind, int16_t int_length)
{
    (void)int_length;  // the layout does not depend on it
    // Lengths go up in steps of 4 because derive rounds to 4 anyway; 4 is the least value
    // returned.
    int16_t length = 4;
    while (layout_fits(kind, int16_t(length + 4)))
        length = int16_t(length + 4);
    return length;
}

int16_t bignum_capacity_decimals(int16_t kind, int16_t int_length)
{
    const int16_t cap = bignum_capacity_length(kind, int_length);
    int16_t digits = 0;
    // Compares the rounded length, so digits that fit in the padding count too. For a capacity of
    // 20 and 4 integer bytes the result is 38, since 39 digits need 21 bytes.
    while (derive(length_for_digits(int16_t(digits + 1), int_length)).bn <= cap)
        ++digits;
    return digits;
}

namespace {

// The end of both setters: a request the segment cannot hold is lowered to
// the capacity of its kind (with one message), then the layout.
int16_t lay_out_within_capacity()
{
    // The lowered digits are turned back into a length before the layout, so decimals and bnlength
    // stay in step.
    const int16_t kind = layout_kind();
    if (!layout_fits(kind, bnlength)) {
        const int16_t used = bignum_capacity_decimals(kind, intlength);
        show_lowered(decimals, used);
        decimals = used;
        bnlength = length_for_digits(decimals, intlength);
    }
    return layout_bignum_memory();
}

}  // namespace

// Answers without changing the layout or the lengths. A nonzero bfdigits is an upper limit here,
// because set_bignum_precision would use it in place of the digits asked for.
bool bignum_precision_holds(int16_t digits)
{
    if (digits < 0 || (bfdigits != 0 && bfdigits < digits))
        return false;
    return layout_fits(layout_kind(), length_for_digits(digits, choose_intlength()));
}

int16_t set_bignum_precision(int16_t digits)
{
    decimals = bfdigits != 0 ? bfdigits : digits;
    // intlength has to be set first, as the byte length includes the integer bytes.
    intlength = choose_intlength();
    bnlength = length_for_digits(decimals, intlength);
    return lay_out_within_capacity();
}

int16_t set_bignum_length(int16_t length)
{
    bnlength = length;
    intlength = choose_intlength();
    // Only fraction bytes count as digits: length 20 with 4 integer bytes gives 16 * 2.408, cut to
    // 38.
    decimals = int16_t((bnlength - intlength) * DIGITS_PER_BYTE);
    return lay_out_within_capacity();
}

// With bf_math 0 alloc_stack refuses to work. With bflength 0 the next layout saves a length of 0
// and so starts with cleared corners instead of carrying old values over.
void reset_bignum_precision()
{
    bf_math = 0;
    saved_bflength = decimals = product_offset = product_guard = bn_result_length = 0;
    intlength = bnlength = bignum_step = bf_decimals = bf_result_length = bflength = 0;
}

void set_derived_lengths()
{
    bignum_step = 4;
    const Lengths l = derive(bnlength);
    bnlength = l.bn;
    product_guard = l.guard;
    bn_result_length = l.bn_result;
    // A product has twice the integer bytes of its operands, so the number with intlength of them
    // starts this far up in the window: guard 8 and intlength 4 give offset 4.
    product_offset = int16_t(product_guard - intlength);
    bflength = l.bf;
    bf_result_length = l.bf_result;
    bf_decimals = l.bf_decimals;
}

// Parks the corner block at the bottom of the area, over the fixed slots, whose contents are lost.
// It has to run while bflength and the corner offsets still describe the old layout. An area base
// of 0xFFFF means there is nothing to save.
int16_t save_bigfloat_corners()
{
    if (bignum_area_base == 0xFFFF) {
        saved_bflength = 0;
        return -1;
    }
    saved_bflength = bflength;
    const uint32_t block = 22u * uint32_t(bflength + 2);
    std::memmove(bignum_bytes(bignum_area_base, block), bignum_bytes(view_corners_big[0], block), block);
    // The old place is cleared where the copy does not cover it.
    const uint32_t old_at = view_corners_big[0];
    for (uint32_t i = 0; i < block; ++i)
        if (old_at + i >= uint32_t(bignum_area_base) + block)
            bignum_segment[old_at + i] = 0;
    return 0;
}

// Copies the parked values to their new offsets, converting from the saved length to the current
// one. The parked bytes are cleared only after the last copy, which leaves the fixed slots there
// zero.
int16_t restore_bigfloat_corners()
{
    if (saved_bflength == 0)
        return -1;
    for (int i = 0; i < 22; ++i)
        bf_copy_resized(*corner_slot(i), BigOffset(bignum_area_base + i * (saved_bflength + 2)), bflength,
                        saved_bflength);
    fill_zero(bignum_area_base, bignum_area_base + 22u * uint32_t(saved_bflength) + 44u);
    return 0;
}

int16_t layout_bignum_memory()
{
    // Saving comes first because the next call overwrites bflength, the size of the old block.
    save_bigfloat_corners();
    set_derived_lengths();
    bignum_area_base = 0;
    bf_math = layout_kind();
    float_math = 1;
    const Lengths l = derive(bnlength);
    const int32_t bottom = place_slots(bf_math, l, true);
    bignum_stack_top = BigOffset(bottom);
    bignum_stack_bottom = bottom;
    bignum_stack_limit = int32_t(BIGNUM_SEGMENT_BYTES) - 22 * (bflength + 2);
    if (bignum_stack_bottom + STACK_BIGFLOATS * (bflength + 2) > bignum_stack_limit) {
        // The setters lower every request to what fits, so this is a fault.
        char text[80];
        std::snprintf(text, sizeof text, "Requested precision of %d too high, aborting", decimals);
        show_engine_message(0, text);
        end_program_cleanup();
    }
    for (int i = 0; i < 22; ++i)
        *corner_slot(i) = BigOffset(bignum_stack_limit + i * (bflength + 2));
    // When corners are parked, clearing starts behind them, since restore_bigfloat_corners still
    // has to read them; it clears that part itself.
    if (saved_bflength != 0) {
        fill_zero(bignum_area_base + 22u * uint32_t(saved_bflength) + 44u, uint32_t(bignum_stack_bottom));
    } else {
        fill_zero(uint32_t(bignum_stack_limit), BIGNUM_SEGMENT_BYTES);
        fill_zero(bignum_area_base, uint32_t(bignum_stack_bottom));
    }
    // The result is 0 if old corner values were carried over and -1 if the layout started empty.
    return restore_bigfloat_corners();
}

// Takes n bytes by moving the top up; the bytes are not cleared. Memory is given back by returning
// to an earlier mark, so marks must be released in reverse order.
BigOffset alloc_stack(uint16_t n)
{
    if (bf_math == 0) {
        assert(!"alloc_stack called with bf_math==0");
        show_engine_message(0, "alloc_stack called with bf_math==0");
        return 0;
    }
    const int32_t end = int32_t(bignum_stack_top) + n - int32_t(bignum_area_base);
    if (end > bignum_stack_limit) {
        show_engine_message(0, "Aborting, Out of Bignum Stack Space");
        end_program_cleanup();
    }
    if (end > bignum_stack_high_water)
        bignum_stack_high_water = end;
    const BigOffset at = bignum_stack_top;
    bignum_stack_top = BigOffset(bignum_stack_top + n);
    return at;
}

// The mark is relative to the area base, which release_bignum_stack adds again.
uint16_t mark_bignum_stack() { return uint16_t(bignum_stack_top - bignum_area_base); }

uint16_t release_bignum_stack(uint16_t mark)
{
    bignum_stack_top = uint16_t(mark + bignum_area_base);
    return bignum_stack_top;
}

// ---- pi ----

namespace {

// atan(1/x) added (sign +1) or subtracted into a fixed-point number of `words`
// base-2^32 words below one integer word, by its alternating series.
void add_arctan_inverse(uint32_t* sum, int words, uint32_t x, uint32_t factor, int sign)
{
    const int n = words + 1;  // word 0 holds the integer part
    uint32_t* power = new uint32_t[n]();
    uint32_t* term = new uint32_t[n]();
    // Long division from the top word down. The divisor must fit in 32 bits so that the shifted
    // remainder fits in 64; the largest used here is 239 * 239 = 57121.
    auto divide = [&](uint32_t* v, uint64_t d) {
        uint64_t rem = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t cur = (rem << 32) | v[i];
            v[i] = uint32_t(cur / d);
            rem = cur % d;
        }
    };
    auto is_zero = [&](const uint32_t* v) {
        for (int i = 0; i < n; ++i)
            if (v[i] != 0)
                return false;
        return true;
    };
    auto add_or_sub = [&](const uint32_t* v, bool add) {
        uint64_t carry = 0;
        for (int i = n - 1; i >= 0; --i) {
            if (add) {
                const uint64_t s = uint64_t(sum[i]) + v[i] + carry;
                sum[i] = uint32_t(s);
                carry = s >> 32;
            } else {
                const uint64_t s = uint64_t(sum[i]) - v[i] - carry;
                sum[i] = uint32_t(s);
                // A difference below zero wraps around, so its top bit is the borrow for the next
                // word.
                carry = (s >> 63) & 1;
            }
        }
    };
    power[0] = factor;
    divide(power, x);  // factor / x
    // power holds factor / x^(2k+1), and the series ends once that has shrunk to zero in fixed
    // point.
    for (uint32_t k = 0; !is_zero(power); ++k) {
        std::memcpy(term, power, n * sizeof(uint32_t));
        divide(term, 2 * k + 1);
        add_or_sub(term, (k % 2 == 0) == (sign > 0));
        divide(power, uint64_t(x) * x);
    }
    delete[] power;
    delete[] term;
}

struct PiTable {
    uint8_t bytes[700];
    PiTable()
    {
        constexpr int words = 180;  // 720 fraction bytes, 22 of them guard
        // Machin's formula: pi = 16 atan(1/5) - 4 atan(1/239). The guard bytes absorb the
        // truncation of the many divisions.
        uint32_t sum[words + 1] = {};
        add_arctan_inverse(sum, words, 5, 16, +1);
        add_arctan_inverse(sum, words, 239, 4, -1);
        // sum[0] is the integer part 3, sum[1..] the fraction from the top.
        for (int i = 0; i < 698; ++i) {
            const int from_top = i;  // fraction byte from_top + 1 below the units
            const uint32_t w = sum[1 + from_top / 4];
            // The table is stored lowest byte first: for i = 0 the top byte of sum[1], hex 24,
            // goes to bytes[697], just below the 3 in bytes[698].
            bytes[697 - i] = uint8_t(w >> (24 - 8 * (from_top % 4)));
        }
        bytes[698] = uint8_t(sum[0]);
        bytes[699] = 0;
    }
};

}  // namespace

const uint8_t* pi_table()
{
    // Built on the first call and kept for the rest of the run.
    static const PiTable table;
    return table.bytes;
}

void load_pi()
{
    const uint8_t* table = pi_table();
    uint8_t* r = bignum_bytes(bf_pi, uint32_t(bflength + 2));
    std::memset(r, 0, size_t(bflength + 2));
    // Takes the top bytes of the table, so a shorter number is pi cut off; beyond 700 bytes the
    // low end stays zero.
    const int count = bflength < 700 ? bflength : 700;
    std::memcpy(r + (bflength - count), table + (700 - count), size_t(count));
    bf_set_exponent(bf_pi, 0);
    // The same bytes read as fixed point. With lengths 20 and 24 and intlength 4 the offset is 6,
    // which puts the 3 at the lowest integer byte and the two exponent bytes at the top. They must
    // stay zero for bn_pi to be right.
    bn_pi = BigOffset(bf_pi + bflength + intlength - bnlength - 2);
}

// Covers eight lengths only; decimals, intlength, the offsets and the segment are not put back.
BignumLengthScope::BignumLengthScope()
    : bnlength_(bnlength), product_guard_(product_guard), bn_result_length_(bn_result_length),
      product_offset_(product_offset), bflength_(bflength), bf_result_length_(bf_result_length),
      bf_decimals_(bf_decimals), bignum_step_(bignum_step)
{
}

BignumLengthScope::~BignumLengthScope()
{
    bnlength = bnlength_;
    product_guard = product_guard_;
    bn_result_length = bn_result_length_;
    product_offset = product_offset_;
    bflength = bflength_;
    bf_result_length = bf_result_length_;
    bf_decimals = bf_decimals_;
    bignum_step = bignum_step_;
}

// Takes a full copy of the segment with the lengths, offsets and stack limits, so another layout
// can be tried and undone when the object is destroyed.
BignumLayoutTrial::BignumLayoutTrial()
    : segment_(bignum_segment, bignum_segment + BIGNUM_SEGMENT_BYTES),
      lengths_{decimals,   intlength,     bnlength,    product_guard, bn_result_length, product_offset,
               bflength,   bf_result_length, bf_decimals, bignum_step, saved_bflength},
      stack_top_(bignum_stack_top), area_base_(bignum_area_base), stack_bottom_(bignum_stack_bottom),
      stack_limit_(bignum_stack_limit), stack_high_water_(bignum_stack_high_water), lowered_request_(lowered_request),
      bf_math_(bf_math), float_math_(float_math), bn_pi_(bn_pi)
{
    for (const Slot& s : slots)
        slots_.push_back(*s.where);
    for (int i = 0; i < 22; ++i)
        corners_[i] = *corner_slot(i);
}

BignumLayoutTrial::~BignumLayoutTrial()
{
    std::memcpy(bignum_segment, segment_.data(), BIGNUM_SEGMENT_BYTES);
    // The order must match the list that fills lengths_ in the constructor.
    int16_t* lengths[11] = {&decimals,   &intlength,        &bnlength,    &product_guard, &bn_result_length, &product_offset,
                            &bflength,   &bf_result_length, &bf_decimals, &bignum_step,   &saved_bflength};
    for (int i = 0; i < 11; ++i)
        *lengths[i] = lengths_[i];
    size_t k = 0;
    for (const Slot& s : slots)
        *s.where = slots_[k++];
    for (int i = 0; i < 22; ++i)
        *corner_slot(i) = corners_[i];
    bignum_stack_top = stack_top_;
    bignum_area_base = area_base_;
    bignum_stack_bottom = stack_bottom_;
    bignum_stack_limit = stack_limit_;
    bignum_stack_high_water = stack_high_water_;
    // Lets a lowering message shown during the trial appear again for a real request.
    lowered_request = lowered_request_;
    bf_math = bf_math_;
    float_math = float_math_;
    bn_pi = bn_pi_;
}
