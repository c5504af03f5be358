// The per-point routine of the "test" type and its two hooks.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/test_type.h"

TEST(TestType, EdgeCasesOfThePointRoutine)
{
    struct Case {
        const char* name;
        double c_re, c_im, z_re, z_im;
        int32_t limit;
        int16_t want;
    };
    const int16_t inside = 77;
    const Case cases[] = {
        {"orbit stays at 0", 0, 0, 0, 0, 10, inside},
        {"c = 3 escapes at the first step", 3, 0, 0, 0, 10, 1},
        {"a start outside is tested only after a step", 0, 0, 3, 0, 10, 1},
        {"escape at the last allowed step is inside", 3, 0, 0, 0, 1, inside},
        {"limit 0", 3, 0, 0, 0, 0, inside},
        {"negative limit", 3, 0, 0, 0, -5, inside},
        {"escape at step 2", 1, 1, 0, 0, 10, 2},   // 1+i, then 1+3i (|z|^2 = 10)
        {"the start z comes from the parameters", 0, 0, 1.5, 0, 10, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test_type_point(c.c_re, c.c_im, c.z_re, c.z_im, c.limit, c.want == inside ? inside : 5), c.want)
            << c.name;
    EXPECT_EQ(test_type_setup(), 0);
    test_type_finish();
}

TEST(TestType, CountsAbove32767KeepTheirLow16Bits)
{
    // Just past the cusp at 1/4 the real orbit creeps for about pi / sqrt(e)
    // steps before it escapes.
    const double c = 0.25 + 6e-9;
    int32_t steps = 0;
    for (double x = 0; x * x < 4.0;) {
        x = x * x + c;
        ++steps;
    }
    ASSERT_GT(steps, 32767);
    ASSERT_LT(steps, 65536);
    EXPECT_EQ(test_type_point(c, 0, 0, 0, 100000, 0), int16_t(steps - 65536));
}
