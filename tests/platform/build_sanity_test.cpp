#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>

// The build must keep separate rounding of a*b+c (no FMA contraction).
TEST(BuildFlags, NoContractionIntoFusedMultiplyAdd)
{
    volatile double a = 1.0 + std::ldexp(1.0, -30);
    volatile double b = 1.0 - std::ldexp(1.0, -30);
    volatile double c = -1.0;
    double separate = a * b + c;               // rounds the product first
    double fused = std::fma(a, b, c);          // exact product
    EXPECT_NE(separate, fused);
    EXPECT_EQ(separate, 0.0);
}
