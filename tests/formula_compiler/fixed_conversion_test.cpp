// Constants of a fixed-point formula: a scaled value past the 32-bit range
// (or not a number) becomes the integer indefinite, as the processor's
// conversion gives, instead of an undefined conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "state/formula_state.h"
#include "formula_compiler/formula_loader.h"

TEST(FixedConversion, TruncatesInRangeAndGivesTheIndefiniteOutside)
{
    struct Case {
        double scaled;
        int32_t expected;
    };
    const Case cases[] = {
        {1.75, 1},
        {-1.75, -1},
        {2147483647.9, 2147483647},
        {-2147483648.9, INT32_MIN},   // truncates to -2^31 itself
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e10 * 65536.0, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MIN},
        {-std::numeric_limits<double>::infinity(), INT32_MIN},
        {std::nan(""), INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixed_from_scaled(c.scaled), c.expected) << c.scaled;
}
