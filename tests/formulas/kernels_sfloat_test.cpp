// The log-map tables of release 1920 and older, built in the integer single
// floats of the kernels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "state/engine_state.h"
#include "engine/log_map.h"
#include "state/keyword_state.h"
#include "formulas/kernels.h"
#include "state/display_state.h"

namespace {

class OldLogMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_release_ = release;
        saved_colors_ = color_count;
        saved_logmap_ = logmap;
        release = 1900;
        color_count = 256;
        log_mode = 0;
        ranges_count = 0;
        log_table_on_the_fly = 0;
        log_table_size = 1000;
        table_.assign(1001, 0xEE);
        log_table = table_.data();
    }
    void TearDown() override
    {
        log_table = nullptr;
        release = saved_release_;
        color_count = saved_colors_;
        logmap = saved_logmap_;
    }
    std::vector<uint8_t> table_;

private:
    int16_t saved_release_, saved_colors_;
    int32_t saved_logmap_;
};

TEST_F(OldLogMap, MinusOneHasEntryZeroAndNoSmoothing)
{
    logmap = -1;
    build_log_map_table();
    EXPECT_EQ(table_[0], 0);
    EXPECT_EQ(table_[1], 1);
    // The logarithmic curve: colour k from about e^(k ln 1000 / 255) on.
    EXPECT_EQ(table_[1000], 255);
    bool jumps = false;
    for (int i = 1; i <= 1000; ++i) {
        EXPECT_GE(table_[i], table_[i - 1]) << i;
        if (table_[i] > table_[i - 1] + 1) jumps = true;
    }
    EXPECT_TRUE(jumps);   // without smoothing the low counts skip colours
    // Count i takes the first colour k whose end e^(k ln 1000 / 255) reaches it.
    const double f = std::log(1000.0) / 255;
    for (int i : {5, 33, 100, 400, 900}) {
        int k = int(std::ceil(std::log(double(i)) / f));
        EXPECT_LE(std::abs(int(table_[i]) - k), 1) << i;
    }
}

TEST_F(OldLogMap, MinusFiftyIsTheSquareRootCurveAboveFifty)
{
    logmap = -50;
    build_log_map_table();
    EXPECT_EQ(table_[0], 0);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(table_[i], 1) << i;
    for (int i = 1; i < 1000; ++i) EXPECT_LE(table_[i], table_[i - 1] + 1) << i;
    EXPECT_EQ(table_[51], 2);   // the steep start is smoothed to steps of one
    EXPECT_EQ(table_[60], 11);
    // Colour k covers the counts up to 50 + (k sqrt(950) / 254)^2.
    const double f = std::sqrt(950.0) / 254;
    for (int k : {100, 150, 200, 250}) {
        int last = 50 + int(std::pow(k * f, 2));
        EXPECT_LE(std::abs(int(table_[last]) - k), 1) << k;
    }
}

TEST(SingleFloatExp, AgreesWithTheLibraryExp)
{
    for (float x : {0.5f, 1.0f, 2.0f, 3.25f, 6.9f}) {
        SFloat32 r = sfloat32_exp(std::bit_cast<uint32_t>(x));
        EXPECT_NEAR(std::bit_cast<float>(r), std::exp(x), std::exp(x) * 1e-3) << x;
    }
}

}  // namespace
