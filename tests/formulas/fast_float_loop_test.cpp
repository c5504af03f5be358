/*
 * Runs the two floating-point orbit loops one pixel at a time and checks the colour or count each
 * returns. The fixture fills the shared engine globals with a known state; a test changes a few of
 * them and calls run(), which picks the formula, calls the loop's setup, places the pixel and
 * iterates. Events come from a scripted queue in place of the real poll. Most tests go over both
 * loops with the same expectations; the loops are told apart where they differ, at an exact hit on
 * the escape limit and in how often they poll.
 */
#include "formulas/fast_float_loop.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/watch.h"
#include "state/keyword_state.h"
#include "formulas/later_routines.h"
#include "formulas/type_table.h"
#include "formulas/x87.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "services/machine.h"

namespace {

// Events still to be delivered, first one first. An empty queue polls as 0, so a test queues just
// the keys it wants seen.
std::vector<int16_t> queued;
int16_t scripted_poll()
{
    if (queued.empty()) return 0;
    int16_t v = queued.front();
    queued.erase(queued.begin());
    return v;
}
int16_t quiet_wait() { return 0; }

// Pairs each iterate function with the setup that has to run before it. Some tests index the table
// below, so entry 0 must stay the 387 loop and entry 1 the 8087 loop.
struct Loop {
    const char* name;
    int32_t (*iterate)();
    void (*setup)();
};
const Loop loops[] = {{"387", mandel_fpu387_iterate, mandel_fpu387_setup}, {"8087", mandel_fpu87_iterate, mandel_fpu_setup}};

class FastFloatLoop : public ::testing::Test {
protected:
    // Saves the globals that TearDown puts back. The remaining ones are written afresh here for
    // each test, so a test can change them without undoing it.
    void SetUp() override
    {
        saved_poll_ = poll_events;
        saved_wait_ = wait_for_event;
        saved_type_ = fractal_type;
        saved_maxiter_ = maxiter;
        saved_release_ = release;
        saved_colors_ = color_count;
        poll_events = scripted_poll;
        wait_for_event = quiet_wait;
        queued.clear();
        show_orbit = 0;
        orbitdelay = 0;
        dot_mode = 1;
        // High enough to keep the loops from polling during ordinary tests; a test that wants a
        // poll sets it to 0.
        keyboard_check_countdown = 30000;
        escape_limit = 4.0;
        periodicity_check = 1;
        periodicity_tolerance = 1e-12;
        periodicity_initial_mask = 9;
        periodicity_save_interval = 4;
        pixel_run_restart = 1;
        inside = 0;
        outside = -1;
        potential_on = 0;
        old_outside_rounding = 0;
        maxiter = 150;
        release = 2004;
        atan_outside_scale = 180;
        param1_float = {0, 0};
    }
    void TearDown() override
    {
        poll_events = saved_poll_;
        wait_for_event = saved_wait_;
        fractal_type = saved_type_;
        maxiter = saved_maxiter_;
        release = saved_release_;
        color_count = saved_colors_;
        old_outside_rounding = 0;
    }
    // The type is assigned before setup, so setup sees the right formula, and the pixel after it,
    // so setup cannot overwrite it. Everything else, such as outside, param1_float or maxiter,
    // must be set before the call.
    int32_t run(const Loop& loop, int16_t type, double x, double y)
    {
        fractal_type = type;
        loop.setup();
        pixel_point_float = {x, y};
        return loop.iterate();
    }

private:
    int16_t (*saved_poll_)();
    int16_t (*saved_wait_)();
    int16_t saved_type_, saved_release_, saved_colors_;
    int32_t saved_maxiter_;
};

// Values for fractal_type. With MANDEL the pixel is both z0 and c; with JULIA the pixel is z0 and
// param1_float is c.
constexpr int16_t MANDEL = 4, JULIA = 6;

TEST_F(FastFloatLoop, JuliaAtTwoEscapesAtOnce)
{
    for (const auto& loop : loops) {
        // c is 0 from SetUp, so z1 = 4 and |z1|^2 = 16 is already past the limit.
        EXPECT_EQ(run(loop, JULIA, 2, 0), 1) << loop.name;
        EXPECT_EQ(escape_iterations, 1) << loop.name;
    }
}

// The 387 loop escapes when the sum is equal to or above the limit, the 8087 loop only when it is
// above.
TEST_F(FastFloatLoop, ASumExactlyAtTheLimitEscapesOnlyInThe387Loop)
{
    // *mandel at (1, 0): z0 = 1, z1 = 2 with |z1|^2 = 4 exactly.
    EXPECT_EQ(run(loops[0], MANDEL, 1, 0), 1);
    EXPECT_EQ(run(loops[1], MANDEL, 1, 0), 2);   // goes on to z2 = 5
}

TEST_F(FastFloatLoop, CountsInsideAndPeriodicColours)
{
    for (const auto& loop : loops) {
        inside = 3;
        // The orbit of 0 stays at 0, so with checking off it runs to maxiter and takes the inside
        // colour.
        periodicity_check = 0;
        EXPECT_EQ(run(loop, MANDEL, 0, 0), 3) << loop.name;
        EXPECT_EQ(periodicity_start, -1) << loop.name;
        // A negative periodicity_check gives a caught orbit the colour 7 instead of the inside
        // colour 3.
        periodicity_check = -1;
        periodicity_tolerance = 1e-9;
        pixel_run_restart = 1;
        EXPECT_EQ(run(loop, MANDEL, -0.1, 0.1), 7) << loop.name;
        // With inside at -1 the result is the iteration limit itself, not a colour.
        inside = -1;
        periodicity_check = 0;
        EXPECT_EQ(run(loop, MANDEL, -0.1, 0.1), maxiter) << loop.name;
        // An escape of z_k returns k for *mandel and k - 1 for *julia.
        periodicity_check = 1;
        EXPECT_EQ(run(loop, MANDEL, 1, 1), 1) << loop.name;   // z0 = (1, 1), z1 = (1, 3)
        // z1 = (-1.3125, 1.25) has |z1|^2 of about 3.29 and goes on; z2 is about (0.16, -3.28) and
        // escapes, so k = 2 returns 1.
        EXPECT_EQ(run(loop, JULIA, 0.5, 1.25), 1) << loop.name;
        EXPECT_EQ(escape_iterations, 1);
    }
}

TEST_F(FastFloatLoop, WithPeriodicityOffNothingIsCompared)
{
    // A tolerance that makes every comparison a match: with checking on, an
    // escaping pixel ends as periodic; with checking off it escapes.
    periodicity_tolerance = 1e10;
    inside = 77;
    maxiter = 100;   // below 250: checking starts at once after a restart
    for (const auto& loop : loops) {
        periodicity_check = 1;
        pixel_run_restart = 1;
        EXPECT_EQ(run(loop, MANDEL, -0.75, 0.1), 77) << loop.name;
        periodicity_check = 0;
        int32_t n = run(loop, MANDEL, -0.75, 0.1);
        // 77 is itself below maxiter, so the less-than check alone would let a periodic result
        // pass.
        EXPECT_NE(n, 77) << loop.name;
        EXPECT_LT(n, maxiter) << loop.name;
    }
}

TEST_F(FastFloatLoop, OutsideModes)
{
    color_count = 256;
    // Leaves room for the colours up to 256 expected below, which the fixture's 150 would not.
    maxiter = 1000;
    // The colour is the angle of the last z, as a share of pi, times the scale: (-1, 0) lies at pi
    // and gives the full 256 or 180, (0, 5) at pi/2 gives 128 or 90. Making the target ten times
    // longer leaves the angle alone.
    struct Case {
        int16_t release;
        int16_t scale;
        double x, y;   // the *julia pixel: escapes at z1 = z^2 + c with c chosen to land on (x, y)
        int32_t expect;
    } atan_cases[] = {{2004, 256, -1, 0, 256}, {2004, 256, 0, 5, 128}, {2002, 180, -1, 0, 180}, {2002, 180, 0, 5, 90}};
    for (const auto& loop : loops) {
        outside = -6;
        for (const auto& c : atan_cases) {
            release = c.release;
            atan_outside_scale = c.scale;
            // z0 = 0 and c = the target: z1 = c, escaping when |c|^2 > 4: use 10x the target.
            param1_float = {c.x * 10, c.y * 10};
            EXPECT_EQ(run(loop, JULIA, 0, 0), c.expect) << loop.name << " " << c.x << "," << c.y;
        }
        // mult with y = 0 returns N unchanged.
        outside = -4;
        param1_float = {0, 0};
        EXPECT_EQ(run(loop, MANDEL, 3, 0), 1) << loop.name;
        // summ of (3, -2^-70) with N = 1: truncation gives 1 + 2 = 3 (rounding would give 4).
        outside = -5;
        param1_float = {3, -std::ldexp(1.0, -70)};
        uint16_t before = x87_control_word();
        EXPECT_EQ(run(loop, JULIA, 0, 0), 3) << loop.name;
        EXPECT_EQ(x87_control_word(), before);
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        // real: N + 7 + int(x); a result above maxiter becomes 0, and 0 becomes 1 from release 1961.
        outside = -2;
        param1_float = {2.5, 0};
        EXPECT_EQ(run(loop, JULIA, 0, 0), 1 + 7 + 2) << loop.name;
        param1_float = {-9.0, 0};
        release = 1961;
        EXPECT_EQ(run(loop, JULIA, 0, 0), 1) << loop.name;   // 1 + 7 - 9 = -1: above maxiter unsigned: 0, then 1
        // Before 1961 the 0 from the same out-of-range result is kept.
        release = 1960;
        EXPECT_EQ(run(loop, JULIA, 0, 0), 0) << loop.name;
        param1_float = {-8.0, 0};
        old_outside_rounding = 1;   // int(-8 - 0.5) = -8: 1 + 7 - 8 = 0
        // release is still 1960 here, so the 0 is not raised to 1.
        EXPECT_EQ(run(loop, JULIA, 0, 0), 0) << loop.name;
        // The next pass sets outside, release and param1_float again, but not this flag.
        old_outside_rounding = 0;
    }
}

TEST_F(FastFloatLoop, OutsideColouringTruncatesAndRestoresTheRounding)
{
    maxiter = 1000;
    outside = -5;
    // Too small to fit beside 3 in a long double of 64 significant bits, so the rounding mode
    // alone decides whether 3 - tiny becomes 3 or the value just below it, whose integer part is
    // 2.
    const long double tiny = std::ldexp(1.0L, -70);
    for (auto colour : {fpu387_outside_color, fpu_outside_color}) {
        uint16_t before = x87_control_word();
        EXPECT_EQ(colour(3.0L, -tiny, 10), 12);   // rounding to nearest would give 13
        EXPECT_EQ(colour(3.0L, tiny, 10), 13);
        EXPECT_EQ(x87_control_word(), before);
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    }
    outside = -4;
    EXPECT_EQ(fpu387_outside_color(5.0L, 0.0L, 1500), 1500);   // y = 0: N, even above maxiter
    // N * x / y = 10 * 5 / 2.
    EXPECT_EQ(fpu387_outside_color(5.0L, 2.0L, 10), 25);
    EXPECT_EQ(fpu387_outside_color(5.0L, -2.0L, 10), 1);       // -25 is above maxiter unsigned: 0, then 1
}

TEST_F(FastFloatLoop, EventsBetweenPixels)
{
    for (const auto& loop : loops) {
        // A countdown of 0 makes the loop poll at this pixel. Key 27 abandons it with -1, while
        // key 111 switches show_orbit and lets the pixel finish.
        keyboard_check_countdown = 0;
        queued = {27};
        EXPECT_EQ(run(loop, MANDEL, -0.5, 0), -1) << loop.name;
        EXPECT_EQ(pixel_iterations, -1);
        keyboard_check_countdown = 0;
        queued = {111};
        show_orbit = 0;
        run(loop, MANDEL, 2, 2);
        EXPECT_EQ(show_orbit, 1) << loop.name;
        show_orbit = 0;
    }
    // Reload intervals: 5000 for the 387 loop, 1000 for the 8087 loop.
    keyboard_check_countdown = 0;
    run(loops[0], MANDEL, 2, 2);
    // The poll reloads the counter and this pixel, which escapes at z1, takes one off.
    EXPECT_EQ(keyboard_check_countdown, 5000 - 1);
    keyboard_check_countdown = 0;
    run(loops[1], MANDEL, 2, 2);
    EXPECT_EQ(keyboard_check_countdown, 1000 - 1);
}

}  // namespace
