// Lengths, the segment layout, the corner block across layouts, the work
// stack and the pi table.
#include "formulas/bignum_support.h"

using namespace bignum_test;

namespace {

class BignumLayout : public BignumTest {};

// The stack bottom of a layout, summed here from the slot table of the
// format: six bignum and six Bigfloat product slots, two safe pairs, the
// iteration slots of the kind, pi and the digit record, rounded up to even.
struct Layout {
    int32_t bottom, limit;
};
// The expected values are worked out apart from the layout code, so a change to the slot table
// there has to be repeated here. For length 16 and kind 1, bnr is 24, bf 20 and bfr 28. The
// product slots and safe pairs take 540 bytes, the iteration slots 408, and pi with the digit
// record 22 + 43 + 4, in all 1017, so bottom is 1018 and limit 65536 - 22 * 22 = 65052.
Layout layout_by_formula(int length, int kind)
{
    const int bn = (length + 3) / 4 * 4;
    const int guard = bn == 4 ? 4 : 8;
    const int bnr = bn + guard, bf = bn + 4, bfr = bf + guard;
    // The factor is the decimal digits in one byte, log10(256). Two of the mantissa's bytes are
    // left out of the count, so bf = 20 gives 18 * 2.408 = 43.3, cut to 43.
    const int digits = int((bf - 2) * 2.4082399653118);
    int32_t at = 6 * bnr + 6 * (bfr + 2) + 2 * 2 * (bfr + 2) + 2 * 2 * bnr;
    if (kind == 1)
        at += 10 * bn + 4 * bnr + 5 * bn + 3 * bnr;
    else
        at += 4 * (bf + 2) + 4 * (bfr + 2) + 5 * (bf + 2) + 3 * (bfr + 2);
    at += bf + 2 + digits + 4;
    // The 22 Bigfloats at the top of the segment are 6 view corners, 10 parameters and 6 saved
    // corners, each with 2 exponent bytes beyond bf. The work stack must end where they begin.
    return {(at + 1) & ~1, 65536 - 22 * (bf + 2)};
}
bool fits_by_formula(int length, int kind)
{
    const Layout l = layout_by_formula(length, kind);
    // A layout counts as fitting when 30 Bigfloats of work space remain between bottom and limit.
    // The 6 is the 4 bytes by which a Bigfloat is longer than the bignum, plus its 2 exponent
    // bytes.
    return l.bottom + 30 * ((length + 3) / 4 * 4 + 6) <= l.limit;
}

}  // namespace

TEST_F(BignumLayout, LengthsFromEveryKindOfRequest)
{
    struct Case {
        const char* what;
        int16_t type, bailout_value, test, bf_digits;
        bool by_length;
        int16_t request;
        int16_t decimals, intlength, bnlength, guard, bn_result, bflength, bf_result, bf_decimals;
    };
    // Digits become bytes by the same factor inverted: 30 digits give 12 whole bytes, and with the
    // integer bytes and one more that is 14 for intlength 1, rounded to 16, but 17 for intlength
    // 4, rounded to 20. A request by length goes the other way from the unrounded length: 13 less
    // 1 integer byte is 12 bytes, 28.9 digits, cut to 28, although bnlength becomes 16.
    const Case cases[] = {
        {"length 13 rounds up", 4, 0, 0, 0, true, 13, 28, 1, 16, 8, 24, 20, 28, 43},
        {"length 4 keeps guard 4", 4, 0, 0, 0, true, 4, 7, 1, 4, 4, 8, 8, 12, 14},
        {"bfdigits replaces the request", 4, 0, 0, 30, false, 500, 30, 1, 16, 8, 24, 20, 28, 43},
        {"bailout 11 gives 4 integer bytes", 4, 11, 0, 0, false, 30, 30, 4, 20, 8, 28, 24, 32, 52},
        {"*manzpower gives 4 integer bytes", 53, 0, 5, 0, false, 30, 30, 4, 20, 8, 28, 24, 32, 52},
        {"manh with bailout 4 gives 1", 4, 4, 5, 0, false, 30, 30, 1, 16, 8, 24, 20, 28, 43},
        {"real test gives 2", 6, 0, 1, 0, false, 30, 30, 2, 16, 8, 24, 20, 28, 43},
        {"manr test gives 2", 6, 0, 6, 0, false, 30, 30, 2, 16, 8, 24, 20, 28, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fractal_type = c.type;
        bailout = c.bailout_value;
        bailoutest = c.test;
        bfdigits = c.bf_digits;
        if (c.by_length)
            set_bignum_length(c.request);
        else
            set_bignum_precision(c.request);
        EXPECT_EQ(decimals, c.decimals);
        EXPECT_EQ(intlength, c.intlength);
        EXPECT_EQ(bnlength, c.bnlength);
        EXPECT_EQ(product_guard, c.guard);
        EXPECT_EQ(bn_result_length, c.bn_result);
        // A full product has twice the integer bytes of its operands, so the wanted part starts
        // this far into the result. With guard 8 and intlength 1 it is 7.
        EXPECT_EQ(product_offset, c.guard - c.intlength);
        EXPECT_EQ(bflength, c.bflength);
        EXPECT_EQ(bf_result_length, c.bf_result);
        EXPECT_EQ(bf_decimals, c.bf_decimals);
        EXPECT_EQ(bignum_step, 4);
        EXPECT_EQ(bf_math, c.type == 53 ? 2 : 1);
        EXPECT_EQ(float_math, 1);
        const Layout l = layout_by_formula(c.bnlength, bf_math);
        EXPECT_EQ(bignum_stack_bottom, l.bottom);
        EXPECT_EQ(bignum_stack_limit, l.limit);
        EXPECT_EQ(int32_t(bignum_stack_top), l.bottom);
        // These two checks pin both ends of the corner block: its first slot lies at the stack
        // limit and its last one ends exactly at the end of the segment, at 65514 + 22 = 65536 for
        // bflength 20.
        EXPECT_EQ(int32_t(view_corners_big[0]), l.limit);
        EXPECT_EQ(int32_t(saved_corners_big[5]), 65536 - (bflength + 2));
        EXPECT_TRUE(boxes().empty());
        reset_bignum_precision();
    }
    EXPECT_EQ(bnlength, 0);
    EXPECT_EQ(bflength, 0);
    EXPECT_EQ(bf_math, 0);
}

// The capacity is found twice, by trial against the formulas above and by the functions under
// test, and both must also equal the written numbers. A change in any slot size therefore shows up
// here.
TEST_F(BignumLayout, CapacitiesFollowFromTheLayout)
{
    struct Case {
        int16_t kind, intlength, length, decimals;
    };
    const Case cases[] = {{1, 1, 664, 1596}, {1, 2, 664, 1594}, {1, 4, 664, 1589}, {2, 4, 708, 1695}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " intlength " << c.intlength);
        int largest = 4;
        // For kind 1, length 664 needs 30442 + 30 * 670 = 50542 bytes below a limit of 50796 and
        // fits. Length 668 needs 30624 + 30 * 674 = 50844 below 50708 and does not, so the search
        // stops at 664.
        while (fits_by_formula(largest + 4, c.kind))
            largest += 4;
        EXPECT_EQ(largest, c.length);
        EXPECT_EQ(bignum_capacity_length(c.kind, c.intlength), largest);
        // The digit count whose length is the largest that fits.
        int digits = 0;
        // The loop tests the next digit count before taking it. With intlength 1, 1596 digits need
        // 662 + 2 = 664 bytes and pass, while 1597 need 663 + 2 = 665, which rounds up to 668, so
        // the answer is 1596.
        while ((int(double(digits + 1) * 0.4152410118609289) + c.intlength + 1 + 3) / 4 * 4 <= largest)
            ++digits;
        EXPECT_EQ(digits, c.decimals);
        EXPECT_EQ(bignum_capacity_decimals(c.kind, c.intlength), digits);
    }
}

TEST_F(BignumLayout, TooHighAPrecisionIsLoweredToTheCapacityWithOneMessage)
{
    struct Case {
        const char* what;
        int16_t type, bailout_value, test, bf_digits, request;
        bool by_length;
        int16_t used, bnlength;
        const char* message;
    };
    // The message names the request in digits even when it was made by length: 668 bytes less 1
    // integer byte is 667, or 1606 digits. Where bfdigits is not zero it is the number reported,
    // not the request beside it.
    const Case cases[] = {
        {"bfdigits 1800, bignum", 4, 0, 0, 1800, 20, false, 1596, 664,
         "Requested precision of 1800 too high, using 1596"},
        {"bignum, intlength 2", 4, 0, 2, 0, 1595, false, 1594, 664,
         "Requested precision of 1595 too high, using 1594"},
        {"bignum, intlength 4", 4, 20, 0, 0, 2000, false, 1589, 664,
         "Requested precision of 2000 too high, using 1589"},
        {"Bigfloat from 1696", 53, 0, 0, 1696, 20, false, 1695, 708,
         "Requested precision of 1696 too high, using 1695"},
        {"one more step of bnlength", 4, 0, 0, 0, 668, true, 1596, 664,
         "Requested precision of 1606 too high, using 1596"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::clear_events();
        fractal_type = c.type;
        bailout = c.bailout_value;
        bailoutest = c.test;
        bfdigits = c.bf_digits;
        // The same request is made twice and must be lowered both times, but the check after the
        // loop accepts a single message box for the pair.
        for (int again = 0; again < 2; ++again) {
            if (c.by_length)
                set_bignum_length(c.request);
            else
                set_bignum_precision(c.request);
            EXPECT_EQ(decimals, c.used);
            EXPECT_EQ(bnlength, c.bnlength);
            EXPECT_EQ(bf_math, c.type == 53 ? 2 : 1);
            // The stack holds its 30 Bigfloats.
            EXPECT_GE(bignum_stack_limit - bignum_stack_bottom, 30 * (bflength + 2));
        }
        // This compares the whole list, so a second message or a different text fails. The events
        // were cleared at the start of the case, which keeps messages of earlier cases out.
        EXPECT_EQ(boxes(), std::vector<std::string>{c.message});
        reset_bignum_precision();
    }
}

TEST_F(BignumLayout, ThirtyBigfloatsFitAtTheCapacity)
{
    fractal_type = 53;
    bfdigits = 1695;
    // The argument 0 plays no part, since the nonzero bfdigits replaces it. At bnlength 708 a
    // Bigfloat takes 714 bytes, so the 30 allocations use 21420 of the 21540 bytes between bottom
    // 28288 and limit 49828.
    set_bignum_precision(0);
    ASSERT_EQ(bnlength, 708);
    for (int i = 0; i < 30; ++i)
        alloc_stack(uint16_t(bflength + 2));
    EXPECT_LE(int32_t(bignum_stack_top), bignum_stack_limit);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(BignumLayout, CornersSurviveAChangeOfPrecision)
{
    fractal_type = 53;
    set_bignum_precision(30);
    const int16_t short_length = bflength;
    // Every corner-block Bigfloat gets a value of its own: byte k of slot i is i + k + 1.
    for (int i = 0; i < 22; ++i) {
        const BigOffset slot = i < 6 ? view_corners_big[i] : i < 16 ? param_values_big[i - 6] : saved_corners_big[i - 16];
        uint8_t* p = bignum_bytes(slot, uint32_t(bflength + 2));
        // The pattern starts at 1, so no byte written here can be mistaken for the zero padding
        // looked for later, and it differs from slot to slot, so a slot copied to the wrong place
        // is noticed too.
        for (int k = 0; k < bflength + 2; ++k)
            p[k] = uint8_t(i + k + 1);
    }
    // The offsets and bflength are read at the time of the call, so the same function follows the
    // slots to wherever the latest layout put them.
    auto slot_bytes = [](int i) {
        const BigOffset slot = i < 6 ? view_corners_big[i] : i < 16 ? param_values_big[i - 6] : saved_corners_big[i - 16];
        return std::vector<uint8_t>(bignum_bytes(slot, uint32_t(bflength + 2)),
                                    bignum_bytes(slot, uint32_t(bflength + 2)) + bflength + 2);
    };
    set_bignum_precision(60);
    const int16_t long_length = bflength;
    ASSERT_GT(long_length, short_length);
    // The low mantissa bytes come first and the exponent last, so a longer Bigfloat gains zero
    // bytes at its start and the old bytes move up. If bflength went from 24 to 36, old byte 0
    // would be found at index 12.
    const int grow = long_length - short_length;
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> b = slot_bytes(i);
        for (int k = 0; k < grow; ++k)
            EXPECT_EQ(b[size_t(k)], 0);
        for (int k = 0; k < short_length + 2; ++k)
            EXPECT_EQ(b[size_t(grow + k)], uint8_t(i + k + 1));
    }
    // The moved-aside block and the fixed slots start cleared.
    for (int32_t at = 0; at < bignum_stack_bottom; ++at)
        ASSERT_EQ(bignum_segment[at], 0) << at;
    set_bignum_precision(30);
    ASSERT_EQ(bflength, short_length);
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> b = slot_bytes(i);
        for (int k = 0; k < short_length + 2; ++k)
            EXPECT_EQ(b[size_t(k)], uint8_t(i + k + 1));
    }
    set_bignum_precision(20);
    // Shortening removes the least significant bytes, at the start of the slot. What was byte drop
    // becomes byte 0, and the exponent still follows the top of the mantissa.
    const int drop = short_length - bflength;
    ASSERT_GT(drop, 0);
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> b = slot_bytes(i);
        for (int k = 0; k < bflength + 2; ++k)
            EXPECT_EQ(b[size_t(k)], uint8_t(i + drop + k + 1));
    }
    // After a reset nothing is carried over.
    reset_bignum_precision();
    set_bignum_precision(20);
    EXPECT_EQ(slot_bytes(0), std::vector<uint8_t>(size_t(bflength + 2), 0));
}

TEST_F(BignumLayout, StackAllocationsUpToTheLimit)
{
    set_bignum_precision(30);
    // The high-water mark is cleared by hand so that the 7 + 5 = 12 bytes taken below can be
    // checked exactly. It has to follow the stack up but is not lowered by a release.
    bignum_stack_high_water = 0;
    const uint16_t mark = mark_bignum_stack();
    EXPECT_EQ(int32_t(mark), bignum_stack_bottom);
    const BigOffset first = alloc_stack(7);
    EXPECT_EQ(int32_t(first), bignum_stack_bottom);
    EXPECT_EQ(alloc_stack(5), first + 7);  // sizes are not rounded
    EXPECT_EQ(bignum_stack_high_water, bignum_stack_bottom + 12);
    release_bignum_stack(mark);
    EXPECT_EQ(int32_t(bignum_stack_top), bignum_stack_bottom);
    // Taking exactly what is left must succeed without a message. This also sets up the next
    // check, where one byte more has to end the program.
    const uint16_t rest = uint16_t(bignum_stack_limit - bignum_stack_top);
    const BigOffset last = alloc_stack(rest);
    EXPECT_EQ(int32_t(last) + rest, bignum_stack_limit);
    EXPECT_EQ(bignum_stack_high_water, bignum_stack_limit);
    EXPECT_TRUE(boxes().empty());
    // The statement runs in a child process, so neither the batch mode nor the failed allocation
    // reaches the tests that follow.
    EXPECT_EXIT(
        {
            headless::set_batch_mode(true);
            alloc_stack(1);
        },
        ::testing::ExitedWithCode(1), "Aborting, Out of Bignum Stack Space");
}

TEST_F(BignumLayout, StackAllocationWithArbitraryPrecisionOffIsReported)
{
    reset_bignum_precision();
    // In a debug build the block must die with the given text. With NDEBUG it runs in this process
    // instead, and the two expectations inside it check the returned 0 and the message box.
    EXPECT_DEBUG_DEATH(
        {
            EXPECT_EQ(alloc_stack(8), 0);
            EXPECT_EQ(boxes(), std::vector<std::string>{"alloc_stack called with bf_math==0"});
        },
        "bf_math==0");
}

TEST_F(BignumLayout, PiAgreesWithTheReference)
{
    const auto rows = read_table("pi.txt");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<uint8_t> expected = from_hex(rows[0][0]);
    ASSERT_EQ(expected.size(), 698u);
    const uint8_t* table = pi_table();
    EXPECT_EQ(to_hex(table, 698), rows[0][0]);
    // The reference covers the 698 fraction bytes, lowest first. The two bytes above them hold the
    // integer part, 3, as a 16-bit number.
    EXPECT_EQ(table[698], 3);
    EXPECT_EQ(table[699], 0);

    struct Case {
        int16_t length;
        const char* top_down;  // mantissa bytes from the top, then the exponent
    };
    // Length 4 gives bflength 8: two integer bytes, 0003, and six bytes of fraction, with a zero
    // exponent. The digits are cut and not rounded, as the longer case shows by going on with 08
    // after a3.
    const Case cases[] = {{4, "0003243f6a8885a3 0000"}, {8, "0003243f6a8885a308d31319 0000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        set_bignum_length(c.length);
        load_pi();
        std::string top_down;
        const uint8_t* p = bignum_bytes(bf_pi, uint32_t(bflength + 2));
        for (int i = bflength - 1; i >= 0; --i)
            top_down += to_hex(p + i, 1);
        top_down += " " + to_hex(p + bflength, 2);
        EXPECT_EQ(top_down, c.top_down);
        // The bignum view: units byte 3 at bnlength - intlength.
        EXPECT_EQ(bignum_bytes(bn_pi, uint32_t(bnlength))[bnlength - intlength], 3);
        EXPECT_EQ(bignum_bytes(bn_pi, uint32_t(bnlength))[bnlength - intlength - 1], 0x24);
    }
    // Longer than the table: the mantissa bytes below it are zero.
    fractal_type = 53;
    // At this capacity bflength is 712, which is 12 bytes more than the 700 of the table. The
    // table's lowest byte must therefore land at index 12, so that the integer part stays at the
    // top.
    bfdigits = 1695;
    set_bignum_precision(0);
    load_pi();
    ASSERT_GT(bflength, 700);
    const uint8_t* p = bignum_bytes(bf_pi, uint32_t(bflength + 2));
    for (int i = 0; i < bflength - 700; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(to_hex(p + bflength - 700, 698), rows[0][0]);
}

TEST_F(BignumLayout, LengthScopeRestoresOnEveryPath)
{
    set_bignum_precision(60);
    const int16_t before[] = {bnlength, product_guard, bn_result_length, product_offset, bflength, bf_result_length};
    // The scope object has to put the lengths back from its destructor, so the lambda leaves once
    // by the early return with bnlength 4 and once at the end after a second change to 8.
    auto leave_early = [](bool early) {
        BignumLengthScope scope;
        bnlength = 4;
        set_derived_lengths();
        if (early)
            return 1;
        bnlength = 8;
        set_derived_lengths();
        return 2;
    };
    for (bool early : {true, false}) {
        leave_early(early);
        const int16_t after[] = {bnlength, product_guard, bn_result_length, product_offset, bflength, bf_result_length};
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
    }
}

TEST_F(BignumLayout, AnAccessPastTheSegmentIsAFault)
{
    // Two bytes at 65534 end exactly at 65536 and are allowed. One byte further is past the end,
    // and in the last check 8 bytes from 65532 would reach 65540. The bnlength set there changes
    // only the child process.
    EXPECT_EQ(bignum_bytes(65534, 2), bignum_segment + 65534);
    EXPECT_DEATH(bignum_bytes(65535, 2), "past the segment");
    EXPECT_DEATH(
        {
            bnlength = 8;
            bn_clear(65532);
        },
        "past the segment");
}

// A layout tried at another precision, from arbitrary precision off or on,
// leaves no trace: the segment, the lengths, the offsets, the stack and the
// arithmetic in use are those of before, and the corners keep their values.
TEST_F(BignumLayout, ATrialLayoutIsTakenBackWhole)
{
    for (int16_t start : {int16_t(0), int16_t(30)}) {
        SCOPED_TRACE(start);
        reset_bignum_precision();
        bignum_area_base = 0xFFFF;
        fractal_type = 53;
        if (start != 0) {
            set_bignum_precision(start);
            long_double_to_bf(view_corners_big[0], -1.25L);
            long_double_to_bf(param_values_big[3], 0.375L);
            // The held allocation moves the stack top off the bottom, so a trial that merely reset
            // the stack to its bottom would be caught.
            alloc_stack(uint16_t(bflength + 2));   // a work value held
        }
        // The layout variables are gathered into one list so that a single comparison covers them
        // all. A new variable that the layout sets has to be added here, or its restoring goes
        // unchecked.
        auto state = [] {
            std::vector<int64_t> s = {decimals,        intlength,     bnlength,         product_guard,
                                      bn_result_length, product_offset, bflength,       bf_result_length,
                                      bf_decimals,     bignum_step,   saved_bflength,   bignum_stack_top,
                                      bignum_stack_bottom, bignum_stack_limit, bignum_area_base, bf_math,
                                      float_math,      bn_xmin,       bf_xdel,          bf_pi,
                                      bn_pi,           bf_digits,     bf_tmp1};
            for (int i = 0; i < 6; ++i)
                s.insert(s.end(), {view_corners_big[i], saved_corners_big[i]});
            for (uint16_t p : param_values_big)
                s.push_back(p);
            return s;
        };
        const std::vector<int64_t> before = state();
        const std::vector<uint8_t> segment(bignum_segment, bignum_segment + BIGNUM_SEGMENT_BYTES);
        {
            // The trial is undone when this object is destroyed at the closing brace, so the
            // comparisons must come after the block.
            BignumLayoutTrial trial;
            bf_math = 0;
            set_bignum_precision(200);
            long_double_to_bf(view_corners_big[0], 3.5L);
            // Without this check the test could pass on a trial that had changed nothing.
            ASSERT_NE(state(), before);
        }
        EXPECT_EQ(state(), before);
        EXPECT_TRUE(std::equal(segment.begin(), segment.end(), bignum_segment));
        if (start != 0) {
            // Both values are exact in binary, so they can be compared for equality without a
            // tolerance.
            EXPECT_EQ(bf_to_long_double(view_corners_big[0]), -1.25L);
            EXPECT_EQ(bf_to_long_double(param_values_big[3]), 0.375L);
        }
    }
}
