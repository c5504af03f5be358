// The x87 loop against a plain long double reference: every escape count and
// escaped value, whichever counter the periodicity checking starts at.
#include <gtest/gtest.h>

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

}  // namespace
