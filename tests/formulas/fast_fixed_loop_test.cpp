/*
 * Drives the fixed-point Mandelbrot and Julia loop one pixel at a time and checks its colours, the
 * path it picks and the state it leaves behind. The loop takes its input from globals, so the
 * fixture sets them before each test and replaces the event hooks with scripted ones. Some tests
 * go through mandel_fixed_iterate, which picks a path and prepares the counters. Others fill in
 * the loop state by hand, call a 386 path directly and compare every field with reference_run.
 * Threshold and saved value carry over from pixel to pixel, so the order of calls matters.
 */
#include "formulas/fast_fixed_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/watch.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "services/machine.h"

namespace {

// With 29 fraction bits an int32_t covers -4 up to just below 4.
constexpr int32_t ONE = 1 << 29;
// Truncates toward zero. The argument must lie in that range, since converting a double that does
// not fit is undefined; fx(-4.0) is INT32_MIN, while 4.0 has no value.
int32_t fx(double v) { return static_cast<int32_t>(v * ONE); }

// Scripted events: poll_events returns the queued values in turn, then 0.
std::vector<int16_t> queued_events;
int poll_calls = 0, wait_calls = 0;
int16_t scripted_poll()
{
    // Counted before the queue is looked at, so polls that find no event show up in the count too.
    ++poll_calls;
    if (queued_events.empty()) return 0;
    int16_t v = queued_events.front();
    queued_events.erase(queued_events.begin());
    return v;
}
// Returns at once so that a test never blocks on a key; the count shows that the loop asked to
// wait.
int16_t scripted_wait()
{
    ++wait_calls;
    return 0;
}

// Gives each test the same starting globals. Only the hooks, cpu_type, fractal_type and maxiter
// get their earlier values back, and show_orbit is cleared; the other globals keep what the last
// test wrote.
class FastFixedLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks and settings have to be saved before the assignments below replace them.
        saved_poll_ = poll_events;
        saved_wait_ = wait_for_event;
        saved_cpu_ = cpu_type;
        saved_type_ = fractal_type;
        saved_maxiter_ = maxiter;
        poll_events = scripted_poll;
        wait_for_event = scripted_wait;
        queued_events.clear();
        poll_calls = wait_calls = 0;
        cpu_type = 386;
        show_orbit = 0;
        orbitdelay = 0;
        dot_mode = 1;
        // Well above zero, so a single short pixel does not poll for keys; the key tests set it to
        // 0 to force a poll before the pixel.
        keyboard_check_countdown = 30000;
        // 4.0 with 29 fraction bits is 2^31, which fits only as an unsigned value, hence the cast.
        fast_escape_limit_fixed = static_cast<int32_t>(0x80000000u);
        periodicity_check = 1;
        // Binary 1001: a counter with bit 0 or bit 3 set compares, any other saves. The first
        // widening makes it 2 * 9 + 1 = 19.
        periodicity_initial_mask = 9;
        periodicity_save_interval = 4;
        periodicity_tolerance_fixed = 1 << 10;
        delta_min_fixed = fx(0.01);   // shallow: short paths
        inside = 0;
        outside = -1;
        maxiter = 150;
        param1_fixed = {0, 0};
        fast_periodicity_threshold = 0;
        fast_saved_z_fixed = {0, 0};
        pixel_run_restart = 1;
    }
    void TearDown() override
    {
        poll_events = saved_poll_;
        wait_for_event = saved_wait_;
        cpu_type = saved_cpu_;
        fractal_type = saved_type_;
        maxiter = saved_maxiter_;
        show_orbit = 0;
    }
    // Computes one pixel and returns its colour, or -1 when a key interrupts. It sets only the
    // coordinates, so fractal_type, the restart flag and the rest must be in place already.
    int32_t pixel(double x, double y)
    {
        fast_c_fixed = {fx(x), fx(y)};
        return mandel_fixed_iterate();
    }

private:
    int16_t (*saved_poll_)();
    int16_t (*saved_wait_)();
    int16_t saved_cpu_, saved_type_;
    int32_t saved_maxiter_;
};

// One block of the grid file: a header line, then rows lines of cols expected colours. Coordinates
// are raw 29-bit fixed-point integers, held in 64 bits so that start plus step times index is
// formed before narrowing to 32.
struct Scene {
    std::string name, type;
    int cols = 0, rows = 0;
    int64_t x0 = 0, dx = 0, y0 = 0, dy = 0, p1 = 0, p2 = 0;
    int32_t maxiter = 0;
    int16_t periodicity = 0, inside = 0, outside = 0;
    int32_t mask = 0;
    int16_t interval = 0;
    int32_t tolerance = 0, delta_min = 0;
    std::vector<std::vector<int32_t>> expected;
};

// Lines that do not start with "scene" are skipped. A file that cannot be opened gives an empty
// list, which the size check in the grid test reports.
std::vector<Scene> read_grid()
{
    std::ifstream in(std::string(PELGRAVE_SOURCE_DIR) + "/tools/expected_counts/fast_fixed_grid.txt");
    std::vector<Scene> scenes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word != "scene") continue;
        Scene sc;
        s >> sc.name >> sc.type >> sc.cols >> sc.rows >> sc.x0 >> sc.dx >> sc.y0 >> sc.dy >> sc.p1 >> sc.p2 >>
            sc.maxiter >> sc.periodicity >> sc.inside >> sc.outside >> sc.mask >> sc.interval >> sc.tolerance >>
            sc.delta_min;
        // The row lines are consumed here, so the outer loop resumes at the line after the block.
        for (int r = 0; r < sc.rows && std::getline(in, line); ++r) {
            std::istringstream row(line);
            std::vector<int32_t> v(sc.cols);
            for (auto& e : v) row >> e;
            sc.expected.push_back(v);
        }
        scenes.push_back(sc);
    }
    return scenes;
}

// The loop's state for a scene of the grid.
void use_scene(const Scene& sc)
{
    // Any type name other than "julia" runs as the Mandelbrot set.
    fractal_type = sc.type == "julia" ? 1 : 0;
    maxiter = sc.maxiter;
    periodicity_check = sc.periodicity;
    inside = sc.inside;
    outside = sc.outside;
    periodicity_initial_mask = sc.mask;
    periodicity_save_interval = sc.interval;
    periodicity_tolerance_fixed = sc.tolerance;
    delta_min_fixed = sc.delta_min;
    param1_fixed = {static_cast<int32_t>(sc.p1), static_cast<int32_t>(sc.p2)};
    // Both values pass from one pixel to the next, so what the previous scene left must not reach
    // this one.
    fast_periodicity_threshold = 0;
    fast_saved_z_fixed = {0, 0};
}

TEST_F(FastFixedLoop, MatchesTheIndependentExpectedCountGrid)
{
    std::vector<Scene> scenes = read_grid();
    // Stops here if the file was not found or is incomplete; without scenes the loop below would
    // check nothing.
    ASSERT_EQ(scenes.size(), 8u) << "tools/expected_counts/fast_fixed_grid.txt";
    for (const Scene& sc : scenes) {
        use_scene(sc);
        int mismatches = 0;
        for (int r = 0; r < sc.rows; ++r) {
            for (int c = 0; c < sc.cols; ++c) {
                // Only the first pixel of a row restarts the run. The others take over the
                // threshold their left neighbour left, so the pixels must be visited from left to
                // right.
                pixel_run_restart = c == 0;
                // Row 0 is the top of the picture, so y falls as r grows.
                fast_c_fixed = {static_cast<int32_t>(sc.x0 + c * sc.dx), static_cast<int32_t>(sc.y0 - r * sc.dy)};
                int32_t got = mandel_fixed_iterate();
                // Every mismatch is counted but only the first five are printed; the count itself
                // is checked after the scene.
                if (got != sc.expected[r][c] && ++mismatches <= 5)
                    ADD_FAILURE() << sc.name << " col " << c << " row " << r << ": " << got << " expected "
                                  << sc.expected[r][c];
            }
        }
        // The scene name starts with "short" where the 386 short path, 0, is expected; otherwise
        // it is the full path, 1. The variable holds the path of the last pixel.
        EXPECT_EQ(fast_fixed_path_taken, sc.name.rfind("short", 0) == 0 ? 0 : 1) << sc.name;
        EXPECT_EQ(mismatches, 0) << sc.name;
    }
}

TEST_F(FastFixedLoop, SixteenBitPathsFollowThe386PathsClosely)
{
    // Below a 386 the 16-bit short path and the 286 path take the grid's
    // scenes; their overflow tests and rounding may move a few pixels.
    cpu_type = 286;
    for (const Scene& sc : read_grid()) {
        use_scene(sc);
        int close = 0, total = 0;
        for (int r = 0; r < sc.rows; ++r) {
            for (int c = 0; c < sc.cols; ++c) {
                pixel_run_restart = c == 0;
                fast_c_fixed = {static_cast<int32_t>(sc.x0 + c * sc.dx), static_cast<int32_t>(sc.y0 - r * sc.dy)};
                int32_t got = mandel_fixed_iterate();
                int32_t want = sc.expected[r][c];
                bool stayed = want == 999 || want == 7, got_stayed = got == 999 || got == 7;
                // A pixel that stays must stay here too, whichever of the two colours it takes. An
                // escape may be one iteration off: 12 against 13 is close, 12 against 14 is not.
                close += stayed ? got_stayed : (!got_stayed && std::abs(got - want) <= 1);
                ++total;
            }
        }
        // The same split by name as on the 386, with 2 for the 16-bit short path and 3 for the 286
        // path.
        EXPECT_EQ(fast_fixed_path_taken, sc.name.rfind("short", 0) == 0 ? 2 : 3) << sc.name;
        EXPECT_GE(close, total * 95 / 100) << sc.name;
    }
}

TEST_F(FastFixedLoop, PathChoice)
{
    // The short path resolves steps of 1/8192, and the cases pin the switch between 9 and 10 such
    // steps: just under 9 takes the full path, 10 the short one. With the orbit display on, path 3
    // is taken even on a 386 at wide spacing.
    struct Case {
        int16_t cpu, orbit;
        double spacing;
        int16_t path;
    } cases[] = {
        {386, 0, 0.01, 0},   {386, 0, 9.0 / 8192 - 1e-6, 1}, {386, 0, 10.0 / 8192, 0},
        {286, 0, 0.01, 2},   {286, 0, 0.0001, 3},            {386, 1, 0.01, 3},
        {86, 1, 0.0001, 3},
    };
    fractal_type = 0;
    for (const auto& c : cases) {
        cpu_type = c.cpu;
        show_orbit = c.orbit;
        delta_min_fixed = fx(c.spacing);
        pixel(-0.3, 0.2);
        EXPECT_EQ(fast_fixed_path_taken, c.path) << c.cpu << " " << c.orbit << " " << c.spacing;
    }
}

TEST_F(FastFixedLoop, EdgeCasesOnEveryPath)
{
    // In this order the pairs select paths 0, 1, 2 and 3.
    struct Path {
        int16_t cpu;
        double spacing;
    } paths[] = {{386, 0.01}, {386, 0.0001}, {286, 0.01}, {286, 0.0001}};
    for (const auto& p : paths) {
        cpu_type = p.cpu;
        delta_min_fixed = fx(p.spacing);
        SCOPED_TRACE(testing::Message() << p.cpu << " " << p.spacing);

        // julia at 0 with parameters 0 stays; the threshold becomes maxiter.
        fractal_type = 1;
        inside = 0;
        // A pixel that stays returns the inside setting itself, here 0; with inside -1 it returns
        // maxiter instead.
        EXPECT_EQ(pixel(0, 0), 0);
        EXPECT_EQ(fast_periodicity_threshold, maxiter);
        inside = -1;
        EXPECT_EQ(pixel(0, 0), maxiter);
        // julia at a pixel whose own value escapes: N = -1 raised to 1.
        EXPECT_EQ(pixel(1.5, 1.5), 1);
        EXPECT_EQ(escape_iterations, 1);

        // mandel at (1, 1): (1, 1) goes on, (1, 3) escapes: N = 1.
        fractal_type = 0;
        EXPECT_EQ(pixel(1, 1), 1);

        // periodicity -1, inside 5: a periodic pixel gives 7, an unmatched one 5.
        periodicity_check = -1;
        // Wide enough that an orbit settling towards its fixed point soon matches the saved value.
        periodicity_tolerance_fixed = fx(0.001);
        inside = 5;
        pixel_run_restart = 1;
        EXPECT_EQ(pixel(-0.1, 0.1), 7);
        EXPECT_EQ(fast_found_periodic, 1);
        periodicity_check = 0;
        EXPECT_EQ(pixel(-0.1, 0.1), 5);
        EXPECT_EQ(fast_found_periodic, 0);
        EXPECT_EQ(fast_periodicity_threshold, maxiter);   // set by the stayed pixel, not by checking
        periodicity_check = 1;
    }
}

TEST_F(FastFixedLoop, SavedValueCarriesItsLowerHalvesAcrossPixels)
{
    fractal_type = 0;
    // Different marks for x and y, so a swap of the two would show as well.
    const uint32_t low_x = 0x1234, low_y = 0x5678;
    auto upper = [](int32_t v) { return static_cast<uint32_t>(v) >> 16; };
    auto lower = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFFFF; };
    struct Case {
        const char* path;
        double spacing;
        // The short path stores only the upper 16 bits of the saved value; the full path stores
        // all 32 and so replaces the marks.
        bool lower_halves_kept;
    } cases[] = {{"386 short", 0.01, true}, {"386 full", 0.0001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        delta_min_fixed = fx(c.spacing);
        // The upper halves start as something other than ones, so the test can see that the pixel
        // start overwrote them.
        fast_saved_z_fixed = {static_cast<int32_t>(0x00000000u | low_x), static_cast<int32_t>(0x7FFF0000u | low_y)};
        // Escapes at the first test: nothing is saved, the start set the
        // upper halves to ones.
        EXPECT_EQ(pixel(1.5, 1.5), 1);
        EXPECT_EQ(static_cast<uint32_t>(fast_saved_z_fixed.x), 0xFFFF0000u | low_x);
        EXPECT_EQ(static_cast<uint32_t>(fast_saved_z_fixed.y), 0xFFFF0000u | low_y);
        // An inside pixel checked from its first iteration saves orbit values.
        pixel_run_restart = 1;
        maxiter = 150;
        pixel(-0.1, 0.1);
        // A widening turns the mask from 9 into 19 or more, and only a save can bring one about.
        EXPECT_GT(fast_save_mask, periodicity_initial_mask);   // it saved and widened
        EXPECT_NE(upper(fast_saved_z_fixed.x), 0xFFFFu);
        EXPECT_NE(upper(fast_saved_z_fixed.y), 0xFFFFu);
        EXPECT_EQ(lower(fast_saved_z_fixed.x) == low_x && lower(fast_saved_z_fixed.y) == low_y, c.lower_halves_kept);
        // The next pixel starts from ones above the carried lower halves.
        const uint32_t carried_x = lower(fast_saved_z_fixed.x), carried_y = lower(fast_saved_z_fixed.y);
        // This pixel escapes before any save, so the saved value still shows what its start put
        // there.
        EXPECT_EQ(pixel(1.5, 1.5), 1);
        EXPECT_EQ(static_cast<uint32_t>(fast_saved_z_fixed.x), 0xFFFF0000u | carried_x);
        EXPECT_EQ(static_cast<uint32_t>(fast_saved_z_fixed.y), 0xFFFF0000u | carried_y);
    }
}

TEST_F(FastFixedLoop, ThresholdFollowsThePreviousPixel)
{
    fractal_type = 0;
    maxiter = 1000;
    pixel_run_restart = 1;
    pixel(1, 1);   // N = 1: counter 999 at the end
    // The counter runs down from maxiter, so one iteration leaves 999, and the threshold is set 10
    // below that, at 989. The next pixel in the run begins checking when its own counter drops
    // below it.
    EXPECT_EQ(fast_periodicity_threshold, 999 - 10);
    // The next pixel now continues the run and does not start a new one.
    pixel_run_restart = 0;
    pixel(-0.1, 0.1);   // stays
    EXPECT_EQ(fast_periodicity_threshold, 1000);
    maxiter = 100;      // below 250: negative, so checking starts at once
    pixel_run_restart = 1;
    inside = 5;
    periodicity_check = -1;
    periodicity_tolerance_fixed = fx(0.001);
    // Colour 7 proves that a cycle was found within 100 iterations. The threshold is compared as
    // unsigned, so a negative one lies above every counter.
    EXPECT_EQ(pixel(-0.1, 0.1), 7);
}

TEST_F(FastFixedLoop, ScriptedEventsBetweenPixels)
{
    fractal_type = 0;
    // A key other than "o" when the countdown runs out: -1 before any iteration.
    keyboard_check_countdown = 0;
    queued_events = {27};
    // A value no pixel start would give, so that the check below proves the counter was set before
    // the key ended the pixel.
    fast_counter = -5;
    EXPECT_EQ(pixel(-0.5, 0), -1);
    EXPECT_EQ(pixel_iterations, -1);
    EXPECT_EQ(fast_counter, maxiter);   // the start value: no iteration ran
    // The countdown is not reloaded after an interrupt, so the next call polls again at once.
    EXPECT_EQ(keyboard_check_countdown, 0);

    // "o" toggles the orbit display, the pixel is computed on the 286 path.
    keyboard_check_countdown = 0;
    queued_events = {111};
    EXPECT_EQ(pixel(1, 1), 1);
    EXPECT_EQ(show_orbit, 1);
    EXPECT_EQ(wait_calls, 1);
    EXPECT_EQ(fast_fixed_path_taken, 3);
    keyboard_check_countdown = 0;
    // The capital letter works too, and with the display off the pixel returns to the 386 short
    // path.
    queued_events = {79};
    EXPECT_EQ(pixel(1, 1), 1);
    EXPECT_EQ(show_orbit, 0);
    EXPECT_EQ(fast_fixed_path_taken, 0);

    // Reload intervals: 5000, 10 with the orbit display, 500 on a 286 at depth.
    struct Case {
        // A dot_mode of 11 quarters the interval, 5000 to 1250; the orbit display cuts it to 10.
        int16_t cpu, orbit;
        double spacing;
        int16_t dots;
        int16_t reload;
    } cases[] = {{386, 0, 0.01, 1, 5000}, {286, 0, 0.0001, 1, 500}, {286, 0, 0.01, 1, 5000},
                 {386, 0, 0.01, 11, 1250}, {386, 1, 0.01, 1, 10}};
    for (const auto& c : cases) {
        cpu_type = c.cpu;
        show_orbit = c.orbit;
        delta_min_fixed = fx(c.spacing);
        dot_mode = c.dots;
        // Forces the reload, which is the only way this pixel can change the countdown to the
        // expected value.
        keyboard_check_countdown = 0;
        pixel(1.5, 1.5);   // escapes at once: N = 1 is charged afterwards
        EXPECT_EQ(keyboard_check_countdown, c.reload - 0) << c.reload;
    }
}

TEST_F(FastFixedLoop, PollingInsideALongPixelInterruptsEvenForO)
{
    // Julia at 0 with parameter 0 never leaves 0, and with checking off nothing shortens the run,
    // so the counter is sure to come down to a poll.
    fractal_type = 1;
    maxiter = 70000;
    periodicity_check = 0;
    for (int16_t key : {111, 27}) {
        queued_events.clear();
        poll_calls = 0;
        // Keeps the poll before the pixel from taking the queued key; the key has to be met inside
        // the loop.
        keyboard_check_countdown = 30000;
        // The first poll comes at the counter 65536: the event is pending then.
        fast_c_fixed = {0, 0};
        queued_events = {key};
        EXPECT_EQ(mandel_fixed_iterate(), -1) << key;
        EXPECT_EQ(poll_calls, 1);
        // The pixel stops with its counter at the poll, 70000 - 65536 = 4464 counts below the
        // start.
        EXPECT_EQ(fast_counter, 65536);
    }
}

// The 386 paths against a step-by-step reference of the periodicity
// schedule: below the threshold, after each step, a counter with a bit of
// the mask set compares the new value with the saved one (as unsigned
// differences of the bit patterns), any other saves it, and every
// interval-th save widens the mask; a counter with its low 15 bits clear
// polls.  The full path works on 29 fraction bits, the short one on the
// upper halves (13 bits, 16-bit results).
struct FixedRun {
    // How a run ended is read from two fields: periodic set means a cycle, otherwise a counter of
    // 0 means the orbit stayed and any other value that it escaped. On the short path x, y, sx and
    // sy hold sign-extended upper halves, not full values.
    uint32_t counter, mask;
    int16_t countdown;
    int32_t x, y, sx, sy;
    bool periodic;
    int polls;
};

FixedRun reference_run(bool short_path, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t counter,
                       uint32_t threshold, uint32_t mask, int16_t countdown, int32_t sx, int32_t sy, uint32_t tol,
                       uint32_t limit, int16_t interval)
{
    FixedRun r{};
    while (counter != 0) {
        if (short_path) {
            // 13-bit values give squares with 26 fraction bits, so 0x10000000 below is 4.0. A
            // 16-bit factor is at most 32768 in size, so the product fits 32 bits.
            const uint32_t xx = static_cast<uint32_t>(x * x), yy = static_cast<uint32_t>(y * y);
            if (xx >= 0x10000000u || yy >= 0x10000000u) break;
            const uint32_t x2 = xx >> 13, y2 = yy >> 13;
            // Each square is below 0x8000 after the shift, so the sum cannot overflow 16 bits. A
            // limit of 0x8000 is 4.0 at this scale.
            if (static_cast<uint16_t>(x2 + y2) >= limit) break;
            // The shift left makes 2xy. Both squares were below 2^28, so the doubled product stays
            // below 2^29 in size and keeps its sign.
            const int32_t xy2 = static_cast<int32_t>(static_cast<uint32_t>(x * y) << 1) >> 13;
            x = static_cast<int16_t>(static_cast<uint16_t>(x2 - y2 + static_cast<uint32_t>(cx)));
            y = static_cast<int16_t>(static_cast<uint16_t>(xy2 + cy));
        } else {
            const int64_t xx = int64_t(x) * x, yy = int64_t(y) * y;
            // Squares have 58 fraction bits, so 2^60 is 4.0. Past this check each shifted square
            // is below 2^31, and their unsigned sum cannot wrap before it meets the limit.
            if (xx >= (int64_t(1) << 60) || yy >= (int64_t(1) << 60)) break;
            const uint32_t x2 = static_cast<uint32_t>(xx >> 29), y2 = static_cast<uint32_t>(yy >> 29);
            if (x2 + y2 >= limit) break;
            // Shifting by 28 instead of 29 doubles the product. The result and the sums below are
            // kept to 32 bits and may wrap.
            const uint32_t xy2 = static_cast<uint32_t>((int64_t(x) * y) >> 28);
            x = static_cast<int32_t>(x2 - y2 + static_cast<uint32_t>(cx));
            y = static_cast<int32_t>(xy2 + static_cast<uint32_t>(cy));
        }
        // Tested with the counter before its decrement, the value the poll test below also uses. A
        // threshold of 0 turns checking off for the whole run.
        if (counter < threshold) {
            if (counter & mask) {
                // The exclusive or is not a distance: 8 and 7 give 15 although they differ by 1,
                // and values of opposite sign differ in the top bit. A small tolerance therefore
                // accepts only values that share their upper bits.
                const uint32_t dx = static_cast<uint32_t>(x ^ sx), dy = static_cast<uint32_t>(y ^ sy);
                const bool close = short_path ? static_cast<uint16_t>(dx) <= tol && static_cast<uint16_t>(dy) <= tol
                                              : dx <= tol && dy <= tol;
                if (close) {
                    r.periodic = true;
                    // A cycle ends the pixel like a completed count, so only the periodic flag
                    // tells the two apart.
                    counter = 0;
                    break;
                }
            } else {
                sx = x;
                sy = y;
                if (--countdown == 0) {
                    // Widening spaces the saves farther apart, so a longer cycle has time to
                    // return to the saved value: mask 1 saves at every second counter, mask 3 at
                    // every fourth.
                    mask = 2 * mask + 1;
                    countdown = interval;
                }
            }
        }
        // A run of 70000 that stays polls at 65536 and 32768, so twice. A cycle leaves the loop
        // before this line and adds no poll for its last step.
        if ((counter & 0x7FFF) == 0) ++r.polls;
        --counter;
    }
    r.counter = counter;
    r.mask = mask;
    r.countdown = countdown;
    r.x = x;
    r.y = y;
    r.sx = sx;
    r.sy = sy;
    return r;
}

// The loop's state against the reference's, field by field.
testing::AssertionResult state_matches(const FixedRun& want)
{
    // Counter and mask go through uint32_t before widening, because the globals are signed and a
    // mask of all ones would otherwise compare as -1. The poll count is part of the state, so
    // callers must zero poll_calls before the run.
    const struct {
        const char* name;
        int64_t got, expected;
    } fields[] = {{"counter", static_cast<uint32_t>(fast_counter), want.counter},
                  {"periodic", fast_found_periodic != 0, want.periodic},
                  {"mask", static_cast<uint32_t>(fast_save_mask), want.mask},
                  {"countdown", fast_save_countdown, want.countdown},
                  {"x", fast_z_fixed.x, want.x},
                  {"y", fast_z_fixed.y, want.y},
                  {"saved x", fast_saved_z_fixed.x, want.sx},
                  {"saved y", fast_saved_z_fixed.y, want.sy},
                  {"polls", poll_calls, want.polls}};
    // Names the first field that differs; later ones usually follow from it.
    for (const auto& f : fields)
        if (f.got != f.expected) return testing::AssertionFailure() << f.name << " " << f.got << ", expected " << f.expected;
    return testing::AssertionSuccess();
}

TEST_F(FastFixedLoop, PeriodicityScheduleOfThe386PathsMatchesTheReference)
{
    fast_escape_limit_fixed = static_cast<int32_t>(0x80000000u);
    int checked = 0, periodic = 0, escaped = 0, stayed = 0, long_stays = 0;
    for (bool short_path : {false, true}) {
        // 0x8000 is the upper half of 0x80000000, 4.0 at the short path's scale.
        const uint32_t limit = short_path ? 0x8000u : 0x80000000u;
        // Full-path tolerances, and the same for the short path's upper halves.
        const uint32_t tols_full[] = {0, 1u << 8, 1u << 14, 1u << 20};
        const uint32_t tols_short[] = {0, 1, 4, 64};
        for (int t = 0; t < 4; ++t) {
            const uint32_t tol = short_path ? tols_short[t] : tols_full[t];
            // The short path compares upper halves, so its tolerance has to sit in the upper 16
            // bits of the global.
            periodicity_tolerance_fixed = static_cast<int32_t>(short_path ? tol << 16 : tol);
            for (int16_t interval = 1; interval <= 4; interval += 3) {
                periodicity_save_interval = interval;
                // Counters across the polls at multiples of 32,768, and
                // thresholds above, inside and below the run.
                const uint32_t runs[][2] = {{70000, 0xFFFFFFFFu}, {70000, 65540}, {400, 401}, {400, 250}, {400, 0}};
                // With counter 400 and threshold 250, the counters 400 down to 250 are 151 plain
                // steps and checking begins at 249. Threshold 401 checks from the first step, 0 at
                // no step.
                for (const auto& run : runs) {
                    for (int i = 0; i < 12; ++i) {
                        for (int j = 0; j < 9; ++j) {
                            // The points run from -0.80 to -0.679 and from 0.02 to 0.124, a region
                            // where some orbits escape and others stay.
                            const double px = -0.80 + 0.011 * i, py = 0.02 + 0.013 * j;
                            int32_t cx = fx(px), cy = fx(py);
                            int32_t x0 = cx, y0 = cy;
                            // A mask of all ones never saves: the orbit runs on to the count's end.
                            const uint32_t masks[] = {1u, 9u, 0xFFFFFFFFu};
                            const uint32_t mask0 = masks[(i + j) % 3];
                            // On the short path -1 is the sign-extended upper half 0xFFFF,
                            // matching the saved value set below.
                            const int32_t sx0 = short_path ? -1 : fx(0.1), sy0 = short_path ? -1 : fx(-0.1);
                            // A countdown of 0 ends only after 65,536 saves; escape limits
                            // below, at and above 4.0 on the full path.
                            const int16_t countdowns[] = {2, 1, 0};
                            // Taken modulo 3, i + j and i + 2j are independent, so over the grid
                            // each mask meets each countdown.
                            const int16_t countdown0 = countdowns[(i + 2 * j) % 3];
                            const uint32_t full_limits[] = {0x80000000u, 0x40000000u, 0xC0000000u};
                            const uint32_t case_limit = short_path ? limit : full_limits[(2 * i + j) % 3];
                            fast_escape_limit_fixed = static_cast<int32_t>(short_path ? 0x80000000u : case_limit);
                            fast_z_fixed = {x0, y0};
                            fast_c_fixed = {cx, cy};
                            fast_counter = static_cast<int32_t>(run[0]);
                            fast_periodicity_threshold = static_cast<int32_t>(run[1]);
                            fast_save_mask = static_cast<int32_t>(mask0);
                            fast_save_countdown = countdown0;
                            fast_found_periodic = 0;
                            FixedRun want;
                            // The global keeps counting across cases, while the reference counts
                            // from zero.
                            poll_calls = 0;
                            if (short_path) {
                                fast_saved_z_fixed = {static_cast<int32_t>(0xFFFF1234u), static_cast<int32_t>(0xFFFF5678u)};
                                want = reference_run(true, static_cast<int16_t>(x0 >> 16), static_cast<int16_t>(y0 >> 16),
                                                     static_cast<int16_t>(cx >> 16), static_cast<int16_t>(cy >> 16),
                                                     run[0], run[1], mask0, countdown0, sx0, sy0, tol, limit, interval);
                                // The path is called directly, so everything its caller would
                                // prepare was set by hand above. It returns 0 because the event
                                // queue is empty and nothing interrupts.
                                ASSERT_EQ(mandel_fixed_iterate386_short(), 0);
                                // The reference returns 16-bit results. The path leaves the lower
                                // halves as they were, so the expected words are the new upper
                                // halves over the old lower ones.
                                want.x = static_cast<int32_t>((static_cast<uint32_t>(want.x) << 16) | (x0 & 0xFFFF));
                                want.y = static_cast<int32_t>((static_cast<uint32_t>(want.y) << 16) | (y0 & 0xFFFF));
                                want.sx = static_cast<int32_t>((static_cast<uint32_t>(want.sx) << 16) | 0x1234);
                                want.sy = static_cast<int32_t>((static_cast<uint32_t>(want.sy) << 16) | 0x5678);
                            } else {
                                fast_saved_z_fixed = {sx0, sy0};
                                want = reference_run(false, x0, y0, cx, cy, run[0], run[1], mask0, countdown0, sx0, sy0,
                                                     tol, case_limit, interval);
                                ASSERT_EQ(mandel_fixed_iterate386_full(), 0);
                            }
                            SCOPED_TRACE(testing::Message() << (short_path ? "short" : "full") << " tol " << tol
                                                            << " countdown " << countdown0 << " limit " << case_limit
                                                            << " interval " << interval << " counter " << run[0]
                                                            << " threshold " << run[1] << " at " << px << "," << py);
                            // Stops at the first difference, since a single fault could otherwise
                            // fail thousands of cases.
                            ASSERT_TRUE(state_matches(want));
                            ++checked;
                            if (want.periodic) ++periodic;
                            else if (want.counter != 0) ++escaped;
                            else {
                                ++stayed;
                                if (run[0] == 70000 && run[1] != 0) ++long_stays;
                            }
                        }
                    }
                }
            }
        }
    }
    // Every ending occurs, so the comparison covers each.
    EXPECT_GT(periodic, 100);
    EXPECT_GT(escaped, 100);
    EXPECT_GT(stayed, 100);
    EXPECT_GT(long_stays, 20);
    // 2 paths, 4 tolerances, 2 intervals, 5 runs and 12 by 9 points make 8640; a loop that was cut
    // short would show here.
    EXPECT_EQ(checked, 2 * 4 * 2 * 5 * 12 * 9);
}

// Values near 2 against escape limits below, at and above 4.0: a square of
// 4.0 or more escapes whatever the limit, a sum below the limit does not.
TEST_F(FastFixedLoop, FullPathEscapesOnTheSquaresAndOnTheLimit)
{
    // 2.1^2 = 4.41 escapes under any limit. (1.9, 0.5) has the sum 3.61 + 0.25 = 3.86, which goes
    // on under a limit of 4.0 and escapes under 2.0.
    struct Case {
        double x, y, cx, cy;
    } cases[] = {{2.1, 0.0, 0.0, 0.0}, {0.0, -2.05, 0.0, 0.0}, {1.9, 0.5, -0.5, 0.1}, {-1.2, 1.3, 0.3, -0.2},
                 {0.5, 0.5, -0.1, 0.7}};
    // In 29 fraction bits these are 4.0, 2.0, 6.0 and just under 8.0.
    for (const uint32_t limit : {0x80000000u, 0x40000000u, 0xC0000000u, 0xFFFFFFFFu}) {
        // With the counter at 60, threshold 0 runs plain steps only and 1000 checks from the first
        // step, so both kinds of step meet each limit.
        for (const uint32_t threshold : {0u, 1000u}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "limit " << limit << " threshold " << threshold << " at " << c.x
                                                << "," << c.y);
                fast_escape_limit_fixed = static_cast<int32_t>(limit);
                periodicity_tolerance_fixed = 0;
                periodicity_save_interval = 4;
                fast_z_fixed = {fx(c.x), fx(c.y)};
                fast_c_fixed = {fx(c.cx), fx(c.cy)};
                fast_counter = 60;
                fast_periodicity_threshold = static_cast<int32_t>(threshold);
                fast_save_mask = 9;
                fast_save_countdown = 1;
                fast_saved_z_fixed = {fx(0.1), fx(-0.1)};
                fast_found_periodic = 0;
                const FixedRun want = reference_run(false, fx(c.x), fx(c.y), fx(c.cx), fx(c.cy), 60, threshold, 9, 1,
                                                    fx(0.1), fx(-0.1), 0, limit, 4);
                ASSERT_EQ(mandel_fixed_iterate386_full(), 0);
                EXPECT_EQ(static_cast<uint32_t>(fast_counter), want.counter);
                EXPECT_EQ(fast_z_fixed.x, want.x);
                EXPECT_EQ(fast_z_fixed.y, want.y);
            }
        }
    }
}

// Orbits whose new value leaves 32 bits: on the 386 the sums wrap, and the
// full path keeps them wrapping, as plain steps and as checking steps
// (compare only; and a save, a widening and the periodic end at 767).  The
// fixed points of the wrapped map wrap on every step without escaping.
TEST_F(FastFixedLoop, FullPathSumsBeyondThirtyTwoBitsWrapAsOnThe386)
{
    // The first orbit returns to itself: 1.875^2 + 2.609375 = 6.125, and 6.125 - 8 = -1.875 after
    // the wrap. In the second, x gives 2.25 - 1.5625 - 2.1875 = -1.5 and y gives -3.75 - 3.0 =
    // -6.75, which wraps to 1.25.
    struct Orbit {
        const char* what;
        int32_t x, y, cx, cy;
    } orbits[] = {
        {"x wraps on every step", fx(-1.875), 0, fx(2.609375), 0},
        {"y wraps on every step", fx(-1.5), fx(1.25), fx(-2.1875), fx(-3.0)},
        {"y wraps on every step, cy -4", fx(-1.5), fx(1.0), fx(-2.75), INT32_MIN},
        {"wraps, then escapes", -307852253, -1005843486, -1804690545, -915664574},
        // (x y >> 28) + cy at -2^32 - 1 and at -2^32.
        {"y sum at -2^32 - 1", 759250124, -759250126, 0, INT32_MIN},
        {"y sum at -2^32", 759250124, -759250126, 0, INT32_MIN + 1},
    };
    struct Run {
        // Plain steps, then comparing without a save, then a schedule that saves. In the last, 768
        // has its low eight bits clear and saves, the countdown of 1 widens 255 to 511, and 767
        // compares equal.
        uint32_t counter, threshold, mask;
    } runs[] = {{3000, 0, 9}, {70000, 0xFFFFFFFFu, 0xFFFFFFFFu}, {1000, 0xFFFFFFFFu, 255}};
    const uint32_t limit = 0x80000000u;
    for (const Orbit& o : orbits) {
        for (const Run& run : runs) {
            SCOPED_TRACE(testing::Message() << o.what << ", counter " << run.counter << " threshold " << run.threshold
                                            << " mask " << run.mask);
            fast_escape_limit_fixed = static_cast<int32_t>(limit);
            // Demands bit-for-bit equality, which a fixed point of the wrapped map meets.
            periodicity_tolerance_fixed = 0;
            periodicity_save_interval = 4;
            fast_z_fixed = {o.x, o.y};
            fast_c_fixed = {o.cx, o.cy};
            fast_counter = static_cast<int32_t>(run.counter);
            fast_periodicity_threshold = static_cast<int32_t>(run.threshold);
            fast_save_mask = static_cast<int32_t>(run.mask);
            fast_save_countdown = 1;
            fast_saved_z_fixed = {fx(0.1), fx(-0.1)};
            fast_found_periodic = 0;
            poll_calls = 0;
            const FixedRun want = reference_run(false, o.x, o.y, o.cx, o.cy, run.counter, run.threshold, run.mask, 1,
                                                fx(0.1), fx(-0.1), 0, limit, 4);
            ASSERT_EQ(mandel_fixed_iterate386_full(), 0);
            EXPECT_TRUE(state_matches(want));
        }
    }
    // The fixed points stay to the end of a plain run, and the schedule
    // finds them at 767 after the save at 768.
    const FixedRun stays = reference_run(false, fx(-1.875), 0, fx(2.609375), 0, 3000, 0, 9, 1, 0, 0, 0, limit, 4);
    EXPECT_EQ(stays.counter, 0u);
    EXPECT_EQ(stays.x, fx(-1.875));
    const FixedRun found = reference_run(false, fx(-1.5), fx(1.25), fx(-2.1875), fx(-3.0), 1000, 0xFFFFFFFFu, 255, 1,
                                         fx(0.1), fx(-0.1), 0, limit, 4);
    EXPECT_TRUE(found.periodic);
    // Exactly one save took place, as a second would need three more to widen the mask again and
    // the cycle ended the run first.
    EXPECT_EQ(found.mask, 511u);
}

}  // namespace
