// The x87 loop against plain long double references: every escape count and
// escaped value, whichever counter the periodicity checking starts at; and,
// with tolerances that find cycles, the whole periodicity schedule (which
// step compares, which saves, when the mask grows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/watch.h"
#include "state/keyword_state.h"
#include "formulas/fast_float_loop.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"

namespace {

int16_t no_event() { return 0; }

struct Reference {
    int32_t count;   // maxiter when the orbit stays
    long double x, y;
};

// z1 = z0^2 + c without a test, then z_k tested for k = 1 .. maxiter - 1;
// an orbit that stays ends on the value after its last test.
Reference reference_mandel(double cx, double cy, int32_t maxiter)
{
    long double x = cx, y = cy;
    for (int32_t k = 0;; ++k) {
        if (k > 0) {
            long double x2 = x * x, y2 = y * y;
            if (x2 + y2 >= 4.0L) return {k, x, y};
        }
        long double xy = x * y;
        long double nx = x * x - y * y + cx;
        y = xy + xy + cy;
        x = nx;
        if (k == maxiter - 1) return {maxiter, x, y};
    }
}

class FastFloatPlainRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_poll_ = poll_events;
        saved_type_ = fractal_type;
        saved_maxiter_ = maxiter;
        poll_events = no_event;
        fractal_type = 4;   // *mandel
        show_orbit = 0;
        orbitdelay = 0;
        keyboard_check_countdown = 30000;
        escape_limit = 4.0;
        periodicity_tolerance = 0;   // only an exact repeat matches: escaping orbits never repeat
        periodicity_initial_mask = 1;
        periodicity_save_interval = 4;
        inside = -1;
        outside = -1;
        potential_on = 0;
        param1_float = {0, 0};
    }
    void TearDown() override
    {
        poll_events = saved_poll_;
        fractal_type = saved_type_;
        maxiter = saved_maxiter_;
    }

private:
    int16_t (*saved_poll_)();
    int16_t saved_type_;
    int32_t saved_maxiter_;
};

TEST_F(FastFloatPlainRun, CountsAndEscapedValuesAtEveryHandOver)
{
    const double points[][2] = {{0.3, 0.0},   {0.26, 0.0015}, {-0.75, 0.05}, {-1.2, 0.3},
                                {0.5, 0.5},   {1.0, 0.0},     {-2.0, 0.0},   {0.25, 0.0},
                                {-0.1, 0.1},  {-1.76, 0.01}};
    for (int32_t limit : {2, 3, 10, 60, 1000}) {
        maxiter = limit;
        for (const auto& p : points) {
            const Reference ref = reference_mandel(p[0], p[1], limit);
            // Periodicity off, then on with the checking from several counters
            // on: at the pixel's escape counter, either side of it, 1, 2,
            // above the start and everywhere.
            const int32_t counter_at_escape = limit - ref.count;
            const int32_t starts[] = {0, 1, 2, counter_at_escape - 1, counter_at_escape, counter_at_escape + 1,
                                      limit - 1, limit, limit + 5, -1};
            for (int k = -1; k < static_cast<int>(sizeof starts / sizeof starts[0]); ++k) {
                mandel_fpu387_setup();
                if (k < 0) {
                    periodicity_check = 0;
                } else {
                    periodicity_check = 1;
                    pixel_run_restart = 0;
                    periodicity_start = starts[k];
                }
                pixel_point_float = {p[0], p[1]};
                const bool periodic_inside = ref.count == limit && k >= 0;
                const int32_t r = mandel_fpu387_iterate();
                SCOPED_TRACE(testing::Message() << "maxiter " << limit << " at " << p[0] << "," << p[1] << " start "
                                                << (k < 0 ? 0 : starts[k]));
                if (periodic_inside) {
                    // A stayed orbit may be found periodic first; either way it is inside.
                    EXPECT_EQ(r, limit);
                    continue;
                }
                EXPECT_EQ(r, ref.count);
                EXPECT_EQ(escape_iterations, ref.count);
                EXPECT_EQ(z_new_float.x, static_cast<double>(ref.x));
                EXPECT_EQ(z_new_float.y, static_cast<double>(ref.y));
                if (ref.count < limit) {
                    EXPECT_EQ(modulus_sq, static_cast<double>(ref.x * ref.x + ref.y * ref.y));
                    EXPECT_EQ(periodicity_start, counter_at_escape >= 10 ? counter_at_escape - 10 : 0);
                } else {
                    EXPECT_EQ(periodicity_start, -1);
                }
            }
        }
    }
}

// The periodicity schedule on long doubles: below the start, a counter with a
// bit of the mask set compares with the saved value, any other saves it, and
// every interval-th save doubles the mask (plus one).  The comparison comes
// before the escape is taken.
struct PeriodicReference {
    enum End { ESCAPED, STAYED, PERIODIC } end;
    int32_t count;
    long double x, y;
};

PeriodicReference reference_periodic(double cx, double cy, int32_t maxiter, uint32_t start, double tol,
                                     int16_t interval)
{
    long double x = cx, y = cy;
    {
        const long double nx = x * x - y * y + cx;
        y = 2 * x * y + cy;
        x = nx;
    }
    uint32_t counter = static_cast<uint32_t>(maxiter - 1);
    long double sx = 0, sy = 0;
    uint32_t mask = 1;
    int16_t countdown = 1;
    for (;;) {
        const long double x2 = x * x, y2 = y * y;
        const bool escaped = x2 + y2 >= 4.0L;
        if (counter < start) {
            if (counter & mask) {
                if (std::fabs(x - sx) <= tol && std::fabs(y - sy) <= tol)
                    return {PeriodicReference::PERIODIC, maxiter, x, y};
            } else {
                sx = x;
                sy = y;
                if (--countdown == 0) {
                    mask = 2 * mask + 1;
                    countdown = interval;
                }
            }
        }
        if (escaped) {
            const int32_t n = maxiter - static_cast<int32_t>(counter);
            return {PeriodicReference::ESCAPED, n == 0 ? 1 : n, x, y};
        }
        const long double xy = x * y;
        y = xy + xy + cy;
        x = x2 - y2 + cx;
        if (--counter == 0) return {PeriodicReference::STAYED, maxiter, x, y};
    }
}

TEST_F(FastFloatPlainRun, PeriodicityScheduleMatchesTheReference)
{
    // A grid over the boundary near the main cardioid's neck, where orbits
    // stay, cycle slowly or escape late.
    constexpr int columns = 24, rows = 18;
    inside = 0;   // inside and periodic colours differ: 0 and 7 (periodicity_check < 0)
    struct Case {
        int32_t maxiter;
        int32_t periodicity;   // periodicity_check
        double tol;
        int16_t interval;
        int32_t start;         // periodicity_start given to each pixel
    };
    const Case cases[] = {
        {500, -1, 1e-12, 4, -1}, {500, -1, 1e-6, 4, -1}, {500, 1, 1e-6, 1, -1},
        {500, 1, 1e-4, 3, 250},  {300, -1, 1e-8, 2, 100}, {70000, 1, 1e-9, 4, -1},
    };
    int periodic_found = 0, stayed = 0, escaped = 0;
    for (const Case& c : cases) {
        maxiter = c.maxiter;
        periodicity_tolerance = c.tol;
        periodicity_save_interval = c.interval;
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < columns; ++col) {
                const double px = -0.80 + 0.10 * col / (columns - 1);
                const double py = 0.0 + 0.20 * row / (rows - 1);
                mandel_fpu387_setup();
                periodicity_check = c.periodicity;
                mandel_fpu387_setup();   // the colours follow periodicity_check
                pixel_run_restart = 0;
                periodicity_start = c.start;
                pixel_point_float = {px, py};
                const int32_t r = mandel_fpu387_iterate();
                const PeriodicReference ref =
                    reference_periodic(px, py, c.maxiter, static_cast<uint32_t>(c.start), c.tol, c.interval);
                SCOPED_TRACE(testing::Message() << "maxiter " << c.maxiter << " tol " << c.tol << " interval "
                                                << c.interval << " at " << px << "," << py);
                switch (ref.end) {
                case PeriodicReference::PERIODIC:
                    ++periodic_found;
                    EXPECT_EQ(r, fpu387_periodic_colour);
                    EXPECT_EQ(escape_iterations, c.maxiter);
                    break;
                case PeriodicReference::STAYED:
                    ++stayed;
                    EXPECT_EQ(r, fpu387_inside_colour);
                    EXPECT_EQ(escape_iterations, c.maxiter);
                    break;
                case PeriodicReference::ESCAPED:
                    ++escaped;
                    EXPECT_EQ(r, ref.count);
                    EXPECT_EQ(escape_iterations, ref.count);
                    break;
                }
                EXPECT_EQ(z_new_float.x, static_cast<double>(ref.x));
                EXPECT_EQ(z_new_float.y, static_cast<double>(ref.y));
            }
        }
    }
    // The grid reaches every ending, so each branch of the schedule was compared.
    EXPECT_GT(periodic_found, 100);
    EXPECT_GT(stayed, 10);
    EXPECT_GT(escaped, 100);
}

// Inside a pixel the loop polls only at a save that ends the countdown on a
// counter with its low 16 bits clear; an event there ends the pixel.  The
// orbit of 0 stays at 0 and a negative tolerance never matches, so the
// schedule runs through the whole count; the reference counts those saves.
int polled = 0;
int16_t event_on_poll = 0;
int16_t counting_poll()
{
    ++polled;
    return event_on_poll;
}

int reference_polls(int32_t maxiter, int16_t interval)
{
    uint32_t mask = 1;
    int16_t countdown = 1;
    int polls = 0;
    for (uint32_t counter = static_cast<uint32_t>(maxiter - 1); counter != 0; --counter) {
        if ((counter & mask) != 0) continue;
        if (--countdown == 0) {
            mask = 2 * mask + 1;
            countdown = interval;
            if ((counter & 0xFFFF) == 0) ++polls;
        }
    }
    return polls;
}

TEST_F(FastFloatPlainRun, PollsInsideThePixelOnlyWhereASaveEndsTheCountdown)
{
    poll_events = counting_poll;
    periodicity_check = 1;
    mandel_fpu387_setup();
    periodicity_tolerance = -1;
    const struct {
        int32_t maxiter;
        int16_t interval;
    } cases[] = {{70000, 1}, {70000, 4}, {200000, 1}, {200000, 2}, {300000, 3}, {300000, 4}, {1000, 4}};
    int total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "maxiter " << c.maxiter << " interval " << c.interval);
        maxiter = c.maxiter;
        periodicity_save_interval = c.interval;
        const int want = reference_polls(c.maxiter, c.interval);
        total += want;
        for (int16_t event : {int16_t(0), int16_t(1)}) {
            event_on_poll = event;
            polled = 0;
            keyboard_check_countdown = 30000;
            pixel_run_restart = 0;
            periodicity_start = -1;
            pixel_point_float = {0, 0};
            const int32_t r = mandel_fpu387_iterate();
            if (event == 0) {
                EXPECT_EQ(polled, want);
                EXPECT_EQ(r, fpu387_inside_colour);
            } else {
                EXPECT_EQ(polled, want > 0 ? 1 : 0);   // the first event ends the pixel
                EXPECT_EQ(r, want > 0 ? -1 : fpu387_inside_colour);
            }
        }
    }
    EXPECT_GT(total, 2);   // some cases do poll
}

}  // namespace
