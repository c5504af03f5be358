// The standard escape-time pixel routine on scripted orbits: colouring
// modes, periodicity, attractors, potential, the colour fold and the
// decomposition sectors.
#include <cmath>
#include <vector>

#include "support/engine_harness.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/watch.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "formulas/attractors.h"
#include "state/iteration_state.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"

using namespace engine_test;

namespace {

// The orbit of the next pixel: value k is the orbit after step k + 1; the
// orbit escapes at the step whose flag is set; past the end it repeats the
// last `cycle` values.
struct ScriptedOrbit {
    std::vector<DoubleComplex> values;
    std::vector<bool> escapes;
    size_t cycle = 1;
    size_t step = 0;
};
ScriptedOrbit orbit;

int16_t scripted_start()
{
    orbit.step = 0;
    z_old_float = DoubleComplex{0, 0};
    return 1;
}

int16_t scripted_step(void*, void*, void*)
{
    size_t k = orbit.step++;
    if (k >= orbit.values.size())
        k = orbit.values.size() - orbit.cycle + (k - orbit.values.size()) % orbit.cycle;
    z_new_float = orbit.values[k];
    const bool esc = k < orbit.escapes.size() && orbit.escapes[k];
    if (!esc)
        z_old_float = z_new_float;
    return esc ? 1 : 0;
}

class PixelRoutineTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        make_image(16, 16);
        use_type(4);   // *mandel: double arithmetic
        calc_status = 0;
        setup_image_math();
        current_type_entry->pixel_start = scripted_start;
        current_type_entry->orbit_step = scripted_step;
        plot_hook = write_pixel_hook;
        drawing_mode = '1';
        periodicity_check = 0;
        periodicity_initial_mask = 9;
        periodicity_save_interval = 4;
        periodicity_start = 0;
        periodicity_tolerance = 1e-12;
        maxiter = 150;
        log_table_on_the_fly_reset();
        pixel_col = pixel_row = 3;
        pixel_run_restart = 1;
        orbit = ScriptedOrbit{};
    }
    static void log_table_on_the_fly_reset();
    int16_t run(std::vector<DoubleComplex> values, std::vector<bool> escapes, size_t cycle = 1)
    {
        orbit.values = std::move(values);
        orbit.escapes = std::move(escapes);
        orbit.cycle = cycle;
        return escape_time_pixel();
    }
};

}  // namespace

#include "engine/log_map.h"
void PixelRoutineTest::log_table_on_the_fly_reset()
{
    log_table = nullptr;
    log_table_on_the_fly = 0;
    logmap = 0;
    ranges_count = 0;
}

TEST_F(PixelRoutineTest, OutsideModesAndTheirCorrection)
{
    // outside "real": 1 - 9 + 7 = -1 becomes 1.
    outside = OUTSIDE_REAL;
    EXPECT_EQ(run({{-9.5, 0}}, {true}), 1);
    // "fmod" is exempt from the correction and may give 0.
    outside = OUTSIDE_FMOD;
    EXPECT_EQ(run({{0.001, 0}, {5, 0}}, {false, true}), 0);
    // "imag": 2 + 3 + 7.
    outside = OUTSIDE_IMAG;
    EXPECT_EQ(run({{0.1, 0.1}, {0.5, 3.7}}, {false, true}), 12);
    // A fixed outside colour.
    outside = 7;
    EXPECT_EQ(run({{0.1, 0.1}, {0.5, 3.7}}, {false, true}), 7);
}

TEST_F(PixelRoutineTest, PeriodicityFindsCyclesAndMarksThem)
{
    maxiter = 1000;
    const std::vector<DoubleComplex> three = {{0.1, 0.2}, {-0.3, 0.1}, {0.25, -0.4}};
    // "period": the cycle length, checked from 4/5 of maxiter.
    inside = INSIDE_PERIOD;
    periodicity_check = 1;
    EXPECT_EQ(run(three, {}, 3), 3);
    // Negative periodicity: a caught orbit gets colour 7 ...
    inside = 1;
    periodicity_check = -1;
    EXPECT_EQ(run(three, {}, 3), 7);
    // ... one that is never caught keeps the inside colour.
    std::vector<DoubleComplex> drift;
    for (int i = 0; i < 1000; ++i)
        drift.push_back({0.001 * i, 0});
    EXPECT_EQ(run(drift, {}, 1), 1);
    // "period" without a cycle gives maxiter, folded.
    inside = INSIDE_PERIOD;
    periodicity_check = 1;
    EXPECT_EQ(run(drift, {}, 1), fold_color(1000));
}

TEST_F(PixelRoutineTest, FiniteAttractorsStopTheOrbit)
{
    attractor_count = 1;
    attractor_list[0] = {0.5, 0};
    attractor_periods[0] = 3;
    attractor_radius = 1.0 / 32768;
    const std::vector<DoubleComplex> approach = {{0.6, 0}, {0.55, 0}, {0.51, 0}, {0.501, 0}, {0.5001, 0}};
    finattract = 1;
    EXPECT_EQ(run(approach, {}), 4);   // caught at its 4th value
    finattract = -1;
    EXPECT_EQ(run(approach, {}), 2);   // 4 mod 3, plus 1
    attractor_count = 0;
}

TEST_F(PixelRoutineTest, PotentialAtMaxiter)
{
    potential_on = 1;
    float_math = 1;
    inside = -1;
    struct Case {
        double max_color;
        int16_t colors, expected;
    } cases[] = {{200, 256, 200}, {300, 256, 255}, {40, 16, 15}};
    for (const Case& c : cases) {
        potential[0] = c.max_color;
        color_count = c.colors;
        EXPECT_EQ(potential_color(4.0, maxiter), c.expected) << c.max_color;
    }
    potential_on = 0;
}

TEST_F(PixelRoutineTest, ColourFold)
{
    struct Case {
        int16_t colors, rel;
        int32_t count;
        int16_t colour;
    } cases[] = {
        {256, 2004, 256, 1}, {256, 2004, 255, 255}, {256, 2004, 510, 255}, {256, 2004, 511, 1},
        {16, 2004, 17, 2},   {16, 2004, 15, 15},  {8, 2004, 17, 1},    {256, 1950, 511, 1},   {2, 2004, 5, 1},
        {256, 2004, 70000, 130},
    };
    for (const Case& c : cases) {
        color_count = c.colors;
        and_color = int16_t(c.colors - 1);
        release = c.rel;
        EXPECT_EQ(fold_color(c.count), c.colour) << c.colors << " colours, count " << c.count;
    }
}

TEST_F(PixelRoutineTest, EscapeAtTheFirstStepOfAJuliaIsCountOne)
{
    fractal_type = 6;   // *julia counts its first value as iteration 0
    EXPECT_EQ(run({{5, 5}}, {true}), 1);
    EXPECT_EQ(escape_iterations, 0);
    fractal_type = 4;
}

TEST_F(PixelRoutineTest, StartrailRestoresMaxiterWhenInterrupted)
{
    fractal_type = 6;
    inside = INSIDE_STARTRAIL;
    interrupt_at_poll = 1;   // the poll at iteration 0 reports an event
    EXPECT_EQ(run({{0.1, 0.1}}, {}), -1);
    EXPECT_EQ(maxiter, 150);
    fractal_type = 4;
}

TEST_F(PixelRoutineTest, BoundaryModeNeverPlotsColourZero)
{
    drawing_mode = 'b';
    outside = OUTSIDE_FMOD;
    EXPECT_EQ(run({{0.001, 0}, {5, 0}}, {false, true}), 1);
    debugflag = 470;
    EXPECT_EQ(run({{0.001, 0}, {5, 0}}, {false, true}), 0);
}

TEST_F(PixelRoutineTest, DecompositionSectors)
{
    struct Case {
        int16_t decomp;
        double x, y;
        int32_t colour;
    } cases[] = {
        {2, 1, 1, 1},      {2, -1, 1, 1},     {2, -1, -1, 2},    {2, 1, -1, 2},
        {4, 1, 1, 1},      {4, -1, 1, 2},     {4, -1, -1, 3},    {4, 1, -1, 4},
        {8, 2, 1, 1},      {8, 1, 2, 2},      {8, -1, 2, 3},     {8, -2, 1, 4},
        {16, 0.985, 0.174, 1}, {16, 0.866, 0.5, 2}, {16, 0.5, 0.866, 3}, {16, 0.174, 0.985, 4},
    };
    for (const Case& c : cases) {
        decomp[0] = c.decomp;
        z_new_float = {c.x, c.y};
        decomposition_color();
        EXPECT_EQ(pixel_iterations, c.colour) << "decomp " << c.decomp << " at " << c.x << "," << c.y;
    }
    decomp[0] = 0;
}

TEST_F(PixelRoutineTest, FixedPointPotentialFollowsTheDoubleOne)
{
    // Integer images compute the potential in the integer single-precision
    // routines; their colours stay within one of the double ones.
    potential_on = 1;
    potential[0] = 255;
    potential[1] = 40;
    inside = -1;
    struct Case {
        double mag;
        int32_t count;
    } cases[] = {{4.5, 3}, {16.0, 7}, {100.0, 2}, {5.0, 40}, {1e6, 11}, {1.5, 1}, {4.1, 60}};
    for (const Case& c : cases) {
        float_math = 1;
        const int16_t exact = potential_color(c.mag, c.count);
        float_math = 0;
        const int16_t integer = potential_color(c.mag, c.count);
        EXPECT_NEAR(integer, exact, 1) << c.mag << " at " << c.count;
        EXPECT_GT(exact, 0);
    }
    potential_on = 0;
}

namespace {
// A key poll that changes the settings, as a dialog reached from it would,
// and lets the orbit go on.
void (*change_at_poll)() = nullptr;
int16_t changing_poll()
{
    if (change_at_poll) {
        change_at_poll();
        change_at_poll = nullptr;
    }
    return 0;
}
}  // namespace

TEST_F(PixelRoutineTest, SettingsChangedAtAKeyPollApplyFromTheNextStep)
{
    // The first poll comes before step 2048; an orbit of 3000 steps.
    maxiter = 3000;
    attractor_list[0] = {0.5, 0};
    attractor_periods[0] = 1;
    attractor_radius = 1.0 / 32768;
    finattract = 1;
    proximity = 0.01;
    // Orbits that reach the attractor, or the axis, only after the poll.
    std::vector<DoubleComplex> far_then_on_it(2047, DoubleComplex{0.9, 0});
    far_then_on_it.push_back({0.5, 0});
    std::vector<DoubleComplex> away_then_near_axis(2047, DoubleComplex{0.3, 0.5});
    away_then_near_axis.push_back({0.001, 0.5});
    struct Case {
        const char* what;
        void (*before)();
        void (*at_poll)();
        std::vector<DoubleComplex> orbit;
        int32_t stops_at;
    } cases[] = {
        {"an attractor added", [] { attractor_count = 0; }, [] { attractor_count = 1; }, {{0.5, 0}}, 2048},
        {"the attractors dropped", [] { attractor_count = 1; }, [] { attractor_count = 0; }, far_then_on_it, 3000},
        {"epscross chosen", [] { inside = 1; }, [] { inside = INSIDE_EPSCROSS; }, {{0.001, 0.5}}, 2048},
        {"epscross dropped", [] { inside = INSIDE_EPSCROSS; }, [] { inside = 1; }, away_then_near_axis, 3000},
        // The derivative 2 * 0.9 + 1 passes the bound at once.
        {"the distance estimator started", [] { distest_value = 0; }, [] { distest_value = 1; }, {{0.9, 0}}, 2048},
    };
    old_distest = 0;
    release = 2004;
    dem_toobig = 1.0;
    const auto saved_poll = poll_engine_keys;
    poll_engine_keys = changing_poll;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        change_at_poll = c.at_poll;
        run(c.orbit, {});
        EXPECT_EQ(change_at_poll, nullptr);
        EXPECT_EQ(escape_iterations, c.stops_at);
    }
    poll_engine_keys = saved_poll;
    attractor_count = 0;
    inside = 1;
    distest_value = 0;
}

namespace {
int orbit_writes = 0;
void count_orbit_write(int16_t, int16_t, int16_t) { ++orbit_writes; }
}  // namespace

TEST_F(PixelRoutineTest, OrbitKeyAtAPollShowsTheOrbitFromTheNextStep)
{
    maxiter = 2100;
    show_orbit = 0;
    change_at_poll = [] { show_orbit = 1; };
    const auto saved_poll = poll_engine_keys;
    const auto saved_writer = write_pixel_hook;
    poll_engine_keys = changing_poll;
    write_pixel_hook = count_orbit_write;
    orbit_writes = 0;
    run({{0.1, 0.1}}, {});
    poll_engine_keys = saved_poll;
    write_pixel_hook = saved_writer;
    show_orbit = 0;
    // Steps 2048 to 2099 each show a point, and each is erased at the end.
    EXPECT_EQ(escape_iterations, 2100);
    EXPECT_EQ(orbit_writes, 2 * (2100 - 2048));
}
