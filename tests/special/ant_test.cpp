// The ant automaton: exact images from the independent script (rule 1100,
// random rules of both types, wrap on and off, random count and type), the
// write-backs and limits, reproducibility from rseed and parameter 6, the
// delay panel and single-step mode, and runs ended by a command.
#include "special_support.h"

#include <cmath>
#include <deque>
#include <limits>

#include "special/ant.h"

using namespace special_test;

namespace {

std::deque<int16_t> keys;   // what wait_for_event returns, in order (then Escape)
int waits = 0;
int16_t scripted_wait()
{
    ++waits;
    if (keys.empty())
        return 27;
    const int16_t k = keys.front();
    keys.pop_front();
    return k;
}

constexpr int16_t UP = 1072, DOWN = 1080, LEFT = 1075, RIGHT = 1077;
constexpr int16_t CTRL_LEFT = 1115, CTRL_RIGHT = 1116, CTRL_UP = 1141, CTRL_DOWN = 1145;

class Ant : public SpecialTest {
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        kept_wait_ = wait_for_event;
        wait_for_event = scripted_wait;
        keys.clear();
        waits = 0;
        orbitdelay = 0;
    }
    void TearDown() override
    {
        wait_for_event = kept_wait_;
        orbitdelay = 0;
        SpecialTest::TearDown();
    }
    void use_ant(double rule, double points, double count, double type, double wrap, int16_t w = 64, int16_t h = 48)
    {
        use("ant", w, h);
        param_values[0] = rule;
        param_values[1] = points;
        param_values[2] = count;
        param_values[3] = type;
        param_values[4] = wrap;
        param_values[5] = 0;
    }
    static int painted(const std::vector<int>& p)
    {
        int n = 0;
        for (int v : p)
            n += v != 0;
        return n;
    }

private:
    int16_t (*kept_wait_)() = nullptr;
};

TEST_F(Ant, ImagesEqualTheScript)
{
    const struct {
        double rule, count, type, wrap;
        int32_t seed;
        double points;
        int16_t w, h;
        const char* fixture;
    } cases[] = {
        {1100, 1, 1, 1, 3, 10000, 64, 48, "ant_1100_type1_wrap1_64x48"},
        {1100, 1, 1, 0, 3, 10000, 64, 48, "ant_1100_type1_wrap0_64x48"},
        {0, 4, 2, 1, 3, 10000, 64, 48, "ant_random_type2_wrap1_64x48"},
        {0, 4, 2, 0, 3, 10000, 64, 48, "ant_random_type2_wrap0_64x48"},
        {0, 3, 1, 1, 10, 10000, 64, 48, "ant_random_type1_seed10_wrap1_64x48"},
        {0, 3, 1, 0, 10, 10000, 64, 48, "ant_random_type1_seed10_wrap0_64x48"},
        {0, 0, 0, 1, 11, 2000, 32, 24, "ant_random_count_and_type_seed11_32x24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        use_ant(c.rule, c.points, c.count, c.type, c.wrap, c.w, c.h);
        rseed = c.seed;
        draw();
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(rseed, c.seed);   // a given seed stays
        const Fixture f = load_fixture(c.fixture);
        EXPECT_EQ(pixels(), f.values);
        EXPECT_GT(painted(f.values), 100);
    }
}

// A writer that goes through the pixel call: the walk then takes every
// pixel through dib_get_pixel and the hook.
void through_the_call(int16_t x, int16_t y, int16_t c) { dib_put_pixel(x, y, c); }

TEST_F(Ant, TheWalkOnTheImageBytesDrawsWhatThePixelCallsDraw)
{
    // Widths that are not a multiple of the stored row, edges crossed
    // often (small images, many ants), both types, with and without wrap.
    const struct {
        double rule, count, type, wrap, points;
        int16_t w, h;
    } cases[] = {
        {1100, 1, 1, 1, 30000, 61, 37},  {1100, 1, 1, 0, 30000, 61, 37}, {0, 5, 1, 1, 20000, 13, 9},
        {0, 256, 1, 1, 2000, 7, 5},      {0, 256, 1, 0, 2000, 61, 37},   {0, 5, 2, 1, 20000, 13, 9},
        {0, 300, 2, 1, 2000, 7, 5},      {0, 9, 2, 0, 20000, 61, 37},    {1100, 1, 1, 1, 5000, 1, 1},
        {1100, 1, 1, 1, 5000, 1, 6},     {0, 3, 2, 1, 5000, 6, 1},       {1100, 1, 1, 0, 5000, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.count) + " ants, wrap " +
                     std::to_string(c.wrap) + ", " + std::to_string(c.w) + " x " + std::to_string(c.h));
        use_ant(c.rule, c.points, c.count, c.type, c.wrap, c.w, c.h);
        draw();
        const int16_t status = calc_status;
        const std::vector<int> direct = pixels();
        use_ant(c.rule, c.points, c.count, c.type, c.wrap, c.w, c.h);
        write_pixel_hook = through_the_call;
        draw();
        write_pixel_hook = dib_put_pixel;
        EXPECT_EQ(calc_status, status);
        EXPECT_EQ(direct, pixels());
        EXPECT_GT(painted(direct), 0);
    }
}

TEST_F(Ant, WrapOffEndsTheRunAtTheEdge)
{
    // The same random ants: with wrap the run goes on where without it ends.
    use_ant(0, 10000, 3, 1, 0);
    rseed = 10;
    draw();
    EXPECT_EQ(calc_status, 4);
    const std::vector<int> stopped = pixels();
    use_ant(0, 10000, 3, 1, 1);
    rseed = 10;
    draw();
    EXPECT_GT(painted(pixels()), painted(stopped));
}

TEST_F(Ant, CountsPointsAndTypesAtTheirLimits)
{
    const struct {
        double rule, points, count, type;
        double count_after;
        bool draws;
    } cases[] = {
        {1100, 1000, 300, 1, 256, true},     // more than 256 ants: 256, shown
        {0, 1000, 300, 2, 256, true},        // type 2 walks 255 of them
        {1100, 1000, 256, 1, 256, true},
        {0, 1000, 1e12, 2, 256, true},
        {1100, 99, 1, 1, 1, false},          // fewer than 100 points: nothing
        {1100, 0, 1, 1, 1, false},
        {1100, -1000, 1, 1, 1, true},        // the size counts
        {1100, 1000, -5, 1, -5, true},       // a random count, left as given
        {1100, 1000, 1, 99, 1, true},        // a random type
        {1100, 1000, 1, -1e12, 1, true},
        {1e300, 1000, 2, 2, 2, true},        // a long rule text: its first 16 characters
        {std::numeric_limits<double>::quiet_NaN(), 1000, 1, 1, 1, true},
        {-1100, 1000, 1, 1, 1, true},
        {1, 1000, 1, 1, 1, true},            // one character: a random rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + " " + std::to_string(c.points) + " " + std::to_string(c.count) + " " +
                     std::to_string(c.type));
        use_ant(c.rule, c.points, c.count, c.type, 1);
        param_values[5] = 1e20;   // a seed far out of range
        rseed_given = 1;
        draw();
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(param_values[2], c.count_after);
        EXPECT_EQ(painted(pixels()) > 0, c.draws);
    }
}

TEST_F(Ant, SeedsFromRseedAndParameterSix)
{
    auto run = [&](double p6) {
        use_ant(0, 3000, 3, 2, 1);
        param_values[5] = p6;
        draw();
        return pixels();
    };
    // A given seed draws the same image every time.
    rseed_given = 1;
    rseed = 5;
    const std::vector<int> first = run(0);
    EXPECT_EQ(run(0), first);
    EXPECT_EQ(rseed, 5);

    // Without one the seed advances by one per image; parameter 6 = 1 goes
    // back to the previous image's seed.
    rseed_given = 0;
    rseed = 7;
    const std::vector<int> seven = run(0);
    EXPECT_EQ(rseed, 8);
    const std::vector<int> eight = run(0);
    EXPECT_EQ(rseed, 9);
    EXPECT_NE(eight, seven);
    EXPECT_EQ(run(1), eight);
    EXPECT_EQ(rseed, 9);

    // Any other parameter 6 is the seed itself.
    rseed = 100;
    EXPECT_EQ(run(7), seven);
    EXPECT_EQ(rseed, 8);
    rseed_given = 1;
    rseed = 7;
    EXPECT_EQ(run(0), seven);
    rseed = 100;
    EXPECT_EQ(run(7.9), seven);
    EXPECT_EQ(rseed, 7);
}

TEST_F(Ant, DelayPanelKeys)
{
    const struct {
        int32_t start;
        std::vector<int16_t> script;
        int32_t expected;
    } cases[] = {
        {5, {UP, CTRL_RIGHT, LEFT, CTRL_DOWN, 'x'}, 5},
        {0, {DOWN, CTRL_LEFT, RIGHT, 27}, 10},   // never below 0
        {20, {CTRL_UP, UP, ' '}, 130},
        {20, {'q'}, 20},
    };
    for (const auto& c : cases) {
        keys.assign(c.script.begin(), c.script.end());
        EXPECT_EQ(show_ant_delay(c.start), c.expected);
        EXPECT_TRUE(keys.empty());
    }
}

TEST_F(Ant, SingleStepWaitsForAKeyPerBatch)
{
    // Orbit delay 1: each batch waits; an arrow key (through the panel)
    // steps one batch, Space runs on, anything else ends the run.
    use_ant(1100, 1000, 1, 1, 1);
    draw();
    const std::vector<int> whole = pixels();
    use_ant(1100, 200, 1, 1, 1);
    draw();
    const std::vector<int> two_batches = pixels();

    use_ant(1100, 1000, 1, 1, 1);
    orbitdelay = 1;
    keys = {UP, 'x', DOWN, 'x', 27};
    draw();
    EXPECT_EQ(calc_status, 3);
    EXPECT_EQ(pixels(), two_batches);

    use_ant(1100, 1000, 1, 1, 1);
    keys = {' '};
    waits = 0;
    draw();
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(pixels(), whole);

    use_ant(1100, 1000, 1, 1, 1);
    keys = {27};
    draw();
    EXPECT_EQ(calc_status, 3);
    EXPECT_EQ(painted(pixels()), 0);
}

TEST_F(Ant, DelayMarksEachAntAndRepaints)
{
    for (double type : {1.0, 2.0}) {
        SCOPED_TRACE(type);
        use_ant(0, 300, 2, type, 1);
        draw();
        const std::vector<int> plain = pixels();
        use_ant(0, 300, 2, type, 1);
        orbitdelay = -2;   // the size counts
        draw();
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(pixels(), plain);
        orbitdelay = 0;
    }
}

TEST_F(Ant, EventAtPollNLeavesTheImageIncomplete)
{
    for (int at : {1, 2, 10}) {
        SCOPED_TRACE(at);
        use_ant(1100, 100000, 1, 1, 1);
        EXPECT_NE(draw(at), 0);
        EXPECT_EQ(calc_status, 3);
        EXPECT_EQ(painted(pixels()) > 0, at > 1);
        EXPECT_EQ(engine_test::poll_count >= at, true);
    }
}

}  // namespace
