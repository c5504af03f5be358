// Drawing method 's' (synchronous orbit iteration): the interpolation
// pieces on exact dyadic fixtures, the rectangle fill with a scripted pixel
// finish, the extended pixel loop against exact-rational reference counts,
// whole images against per-pixel references, and interruption.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formulas/bignum/bignum.h"
#include "files/keyword_frame.h"
#include "support/engine_harness.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/soi.h"
#include "files/image_info.h"
#include "state/keyword_state.h"
#include "state/iteration_state.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"

using namespace engine_test;

namespace {

// Arguments of one finish call, in call order. The extended variant's values are narrowed to
// double, which is enough to count calls and locate pixels.
struct FinishCall {
    double cre, cim, zre, zim;
    int32_t n;
};
std::vector<FinishCall> finish_calls;
// Supplies the count for a plane point in scripted_finish. The fill test stores a lambda that
// refers to its local case, so it must not be called after that test; TearDown empties it.
std::function<int32_t(double, double)> count_of;

int32_t scripted_finish(double cr, double ci, double zr, double zi, int32_t n)
{
    finish_calls.push_back({cr, ci, zr, zi, n});
    return count_of(cr, ci);
}

// Records the call and passes the real result through, so the image is the one the engine would
// draw anyway.
int32_t recording_real_finish(double cr, double ci, double zr, double zi, int32_t n)
{
    finish_calls.push_back({cr, ci, zr, zi, n});
    return soi_finish_float(cr, ci, zr, zi, n);
}

int32_t counting_finish_ld(long double cr, long double ci, long double zr, long double zi, int32_t n)
{
    finish_calls.push_back({double(cr), double(ci), double(zr), double(zi), n});
    return soi_iterate_point_ld(cr, ci, zr, zi, n);
}

// poll_events stand-in: from the Nth call on an event is pending.
int polls = 0;
// Counted from 1; with 0 no event is reported.
int event_at_poll = 0;
size_t finishes_at_event = 0;
// The event stays pending once it has come, as a waiting key would. The number of finish calls is
// noted only at the Nth poll, so a test can tell whether more pixels were computed afterwards.
int16_t counting_poll_events()
{
    ++polls;
    if (event_at_poll > 0 && polls == event_at_poll)
        finishes_at_event = finish_calls.size();
    return event_at_poll > 0 && polls >= event_at_poll ? 1 : 0;
}

// Little enough free stack that the drawing fills the whole rectangle at depth 0 instead of
// splitting it.
int16_t low_stack() { return 100; }

long double big_corners_value[4];
// Hands the corners over in the order xmin, xmax, ymin, ymax, as the arbitrary-precision test
// stores them.
int16_t supplied_big_corners(long double* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = big_corners_value[i];
    return 0;
}

// z -> z^2 + c from (z, n) as the *mandel step computes it (sums in
// extended, stored in double; escape at |z|^2 >= 4), counted as the double
// fill counts: n for an escape at the first step, 0 at maxiter.
int32_t independent_count(double cr, double ci, double zr, double zi, int32_t n)
{
    double x = zr, y = zi, sx = x * x, sy = y * y;
    int32_t count = n;
    for (;;) {
        // The long double operand makes the sum run in extended precision and the outer cast
        // rounds it once. Plain double sums could round differently and shift a count near the
        // boundary.
        const double nx = double(static_cast<long double>(cr) - sy + sx);
        const double ny = double(2.0L * y * x + ci);
        sy = ny * ny;
        sx = nx * nx;
        // The escape test comes before the increment, so an escape at the first step returns n
        // itself. For c = 1, z = 1, n = 1 the step gives 2, its square 4 reaches the limit, and
        // the count is 1.
        if (sx + sy >= 4.0 || count >= maxiter)
            break;
        x = nx;
        y = ny;
        ++count;
    }
    // A count equal to maxiter is inside even if the orbit escaped at that very step, so a start
    // with n = maxiter gives 0 whatever z is.
    return count >= maxiter ? 0 : count;
}

// A seahorse-valley view where the top level gains enough steps to split.
const double seahorse_view[4] = {-0.745, -0.735, 0.1, 0.1075};

// Puts back the engine hooks the tests replace: the two finishes, the stack probe, the corner
// source and the event poll. A test may therefore assign them freely and return early.
class SoiTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        saved_finish_ = soi_finish;
        saved_finish_ld_ = soi_finish_ld;
        saved_probe_ = soi_stack_probe;
        saved_corners_ = soi_big_corners;
        saved_poll_ = poll_events;
        finish_calls.clear();
        count_of = [](double, double) { return 1; };
        polls = 0;
        event_at_poll = 0;
        // This flag carries over from one extended pixel to the next, so it is cleared to make a
        // test independent of those run before it.
        soi_last_inside = 0;
    }
    // The hooks go back before the base class tears down, so nothing there can run through a
    // scripted function.
    void TearDown() override
    {
        soi_finish = saved_finish_;
        soi_finish_ld = saved_finish_ld_;
        soi_stack_probe = saved_probe_;
        soi_big_corners = saved_corners_;
        poll_events = saved_poll_;
        bf_math = 0;
        debugflag = 90;
        count_of = nullptr;
        EngineTest::TearDown();
    }
    // An image of the type *mandel in mode 's', set up but not drawn.
    void prepare(int16_t w, int16_t h, double xmin = -2.5, double xmax = 1.5, double ymin = -1.5, double ymax = 1.5)
    {
        // The corners go in after the type is chosen and before the set-up, which derives its
        // grids from them. The third corner sits on (xmin, ymin), meaning no rotation or skew.
        make_image(w, h);
        use_type(4);
        view_xmin = view_x3rd = xmin;
        view_xmax = xmax;
        view_ymin = view_y3rd = ymin;
        view_ymax = ymax;
        passes = 's';
        calc_status = 0;
        setup_image_math();
        plot_hook = write_pixel_hook;
    }
    void seahorse(int16_t w = 640, int16_t h = 480)
    {
        // These settings follow the set-up inside prepare. With maxiter 255 the escape counts stay
        // below 255 and 0 means inside, so a count survives unchanged in an 8-bit pixel.
        prepare(w, h, seahorse_view[0], seahorse_view[1], seahorse_view[2], seahorse_view[3]);
        inside = 0;
        maxiter = 255;
        periodicity = 0;
    }
    // Gives the image a known background, so that a pixel the drawing left alone can be told from
    // one it plotted.
    void fill_image(int colour)
    {
        for (int y = 0; y < ydots; ++y)
            for (int x = 0; x < xdots; ++x)
                dib_put_pixel(int16_t(x), int16_t(y), int16_t(colour));
    }
    int pixel(int x, int y) const { return dib_get_pixel(int16_t(x), int16_t(y)); }
    // The plane point of a pixel at the top level.
    double col_re(int x) const { return view_xmin + x * (view_xmax - view_xmin) / xdots; }
    // The height is divided by ydots, not ydots - 1, so row 0 lies on ymax and the last row stays
    // one step above ymin. In the 480-row seahorse view, row 240 is 0.1075 - 240 * 0.0075 / 480 =
    // 0.10375.
    double row_im(int y) const { return view_ymax - y * (view_ymax - view_ymin) / ydots; }

    int16_t (*saved_corners_)(long double*) = nullptr;

private:
    int32_t (*saved_finish_)(double, double, double, double, int32_t) = nullptr;
    int32_t (*saved_finish_ld_)(long double, long double, long double, long double, int32_t) = nullptr;
    int16_t (*saved_probe_)() = nullptr;
    int16_t (*saved_poll_)() = nullptr;
};

// The nine grid values of a function at the nodes of a rectangle.
template <class Fn>
void grid_of(SoiComplex<double>* g, double re1, double re2, double im1, double im2, Fn f)
{
    const double mr = (re1 + re2) * 0.5, mi = (im1 + im2) * 0.5;
    // Node order used by the grids: 0-3 are the corners (upper left, upper right, lower left,
    // lower right), 4 the top middle, 5 and 6 the left and right middles, 7 the bottom middle and
    // 8 the centre.
    const double re[9] = {re1, re2, re1, re2, mr, re1, re2, mr, mr};
    const double im[9] = {im1, im1, im2, im2, im1, mi, mi, im2, mi};
    for (int k = 0; k < 9; ++k)
        g[k] = f(re[k], im[k]);
}

// This is z^2 + (0.25 - 0.5i). It is quadratic in x and in y, so a biquadratic through nine nodes
// must reproduce it without error.
SoiComplex<double> quadratic_field(double x, double y) { return {x * x - y * y + 0.25, 2 * x * y - 0.5}; }

}  // namespace

// ---- Units ----

TEST(SoiUnits, QuadraticInterpolationIsExactOnDyadicQuadratics)
{
    struct Case {
        double t0, t1, t2, a, b, c;
    };
    // The nodes come in rising and falling order, since imaginary parts fall from the top row
    // downwards. The coefficients include pure linear and constant functions.
    const Case cases[] = {
        {0, 0.5, 1, 1, 0, 0},        {-2, -1, 0, 0.75, -3, 0.5}, {1, 1.25, 1.5, -4, 2, 1},
        {1, 0.5, 0, 2.5, 0.25, -1},  {0.75, 0.25, -0.25, 0, 1, 0}, {-1, 0, 1, 0, 0, 7},
    };
    for (const Case& k : cases) {
        auto f = [&](double t) { return (k.a * t + k.b) * t + k.c; };
        // The range reaches past the nodes, so extrapolation is tested too. Steps of 1/8 and
        // dyadic coefficients have exact binary values, which is why the comparison can demand
        // equality rather than closeness.
        for (double t = -3; t <= 3; t += 0.125) {
            EXPECT_EQ(interpolate_quadratic(k.t0, k.t1, k.t2, f(k.t0), f(k.t1), f(k.t2), t), f(t)) << k.t0 << " " << t;
            const long double lt = t;
            EXPECT_EQ(interpolate_quadratic_ld(k.t0, k.t1, k.t2, f(k.t0), f(k.t1), f(k.t2), lt), (long double)f(t));
        }
    }
}

TEST(SoiUnits, BiquadraticEstimateReproducesLinearAndQuadraticGrids)
{
    SoiComplex<double> g[9];
    // Rows grow downwards: cim1 above cim2.
    const double re1 = -1, re2 = 0.5, im1 = 0.75, im2 = -0.25;
    grid_of(g, re1, re2, im1, im2, [](double x, double y) { return SoiComplex<double>{x, y}; });
    // Adding 1/64 is exact, so the loops land on re2 and im1 themselves and the far edges are
    // included.
    for (double re = re1; re <= re2; re += 1.0 / 64)
        for (double im = im2; im <= im1; im += 1.0 / 64) {
            const SoiComplex<double> z = soi_estimate(g, re1, re2, im1, im2, re, im);
            ASSERT_EQ(z.x, re);
            ASSERT_EQ(z.y, im);
        }
    grid_of(g, re1, re2, im1, im2, quadratic_field);
    for (double re = re1; re <= re2; re += 1.0 / 16)
        for (double im = im2; im <= im1; im += 1.0 / 16) {
            // With a true quadratic the edge middles and the centre matter as well; the linear
            // grid above would also pass with the corners alone.
            const SoiComplex<double> z = soi_estimate(g, re1, re2, im1, im2, re, im);
            const SoiComplex<double> want = quadratic_field(re, im);
            ASSERT_EQ(z.x, want.x) << re << "," << im;
            ASSERT_EQ(z.y, want.y) << re << "," << im;
        }
}

TEST(SoiUnits, RatioRules)
{
    struct Case {
        double v, a;
        bool fails;
    };
    const Case cases[] = {
        {0, 0, false},       // a = 0, v = 0: ratio 1
        {1e-300, 0, true},   // a = 0, v != 0: ratio 1000
        {-5, 0, true},
        {1.05, 1, false},    {0.95, 1, false}, {1.2, 1, true}, {-1, 1, true}, {-2.1, -2, false},
    };
    for (const Case& c : cases) {
        // A value fails when v / a is further than the tolerance from 1: 1.2 / 1 is off by 0.2 and
        // fails, -2.1 / -2 is 1.05 and passes. The sign counts, so -1 / 1 fails although the sizes
        // agree.
        EXPECT_EQ(soi_ratio_fails(c.v, c.a, 0.1), c.fails) << c.v << "/" << c.a;
        EXPECT_EQ(soi_ratio_fails_ld(c.v, c.a, 0.1L), c.fails) << c.v << "/" << c.a;
    }
}

TEST_F(SoiTest, ToleranceFollowsTheWidth)
{
    prepare(2, 8);
    maxiter = 0;   // the entry plots colour 0 at once
    ASSERT_EQ(soi_draw(), 0);
    // The tolerance is 0.1 / (xdots - 1): width 2 divides by 1, and width 640 below by 639.
    EXPECT_EQ(soi_tolerance, 0.1);
    ASSERT_EQ(soi_draw_ld(), 0);
    EXPECT_EQ(soi_tolerance_ld, 0.1L);
    prepare(640, 8);
    maxiter = 0;
    ASSERT_EQ(soi_draw(), 0);
    EXPECT_EQ(soi_tolerance, 0.1 / 639);
    ASSERT_EQ(soi_draw_ld(), 0);
    EXPECT_EQ(soi_tolerance_ld, 0.1L / 639);
    // The extended entry's minimum step: the smaller pixel spacing.
    const long double sx = std::fabs(((long double)view_xmax - view_xmin) / 640);
    const long double sy = std::fabs(((long double)view_ymax - view_ymin) / 8);
    // Here the columns are 4 / 640 = 0.00625 apart and the rows 3 / 8 = 0.375, so the column
    // spacing is the one expected.
    EXPECT_EQ(soi_min_step, sx < sy ? sx : sy);
}

TEST(SoiUnits, OddSizesGiveTheRightAndLowerQuadrantsOneMore)
{
    struct Case {
        int16_t x1, x2, y1, y2;
        SoiQuadrant q[4];
    };
    // The split point is the truncated middle: 0 to 7 splits at 3, giving 3 and 4 columns.
    // Neighbours share the bound because the upper one is exclusive. The last two numbers are the
    // quadrant's first node in the 5 x 5 grid, 0 or 2 each way.
    const Case cases[] = {
        {0, 7, 0, 5, {{0, 3, 0, 2, 0, 0}, {3, 7, 0, 2, 2, 0}, {0, 3, 2, 5, 0, 2}, {3, 7, 2, 5, 2, 2}}},
        {10, 21, 4, 21, {{10, 15, 4, 12, 0, 0}, {15, 21, 4, 12, 2, 0}, {10, 15, 12, 21, 0, 2}, {15, 21, 12, 21, 2, 2}}},
        {0, 640, 0, 480, {{0, 320, 0, 240, 0, 0}, {320, 640, 0, 240, 2, 0}, {0, 320, 240, 480, 0, 2}, {320, 640, 240, 480, 2, 2}}},
    };
    for (const Case& c : cases)
        for (int q = 0; q < 4; ++q) {
            const SoiQuadrant b = soi_quadrant(q, c.x1, c.x2, c.y1, c.y2);
            EXPECT_EQ(b.x1, c.q[q].x1);
            EXPECT_EQ(b.x2, c.q[q].x2);
            EXPECT_EQ(b.y1, c.q[q].y1);
            EXPECT_EQ(b.y2, c.q[q].y2);
            EXPECT_EQ(b.u, c.q[q].u);
            EXPECT_EQ(b.v, c.q[q].v);
        }
}

TEST(SoiUnits, QuadrantGridsAgreeWithTheFiveByFiveGrid)
{
    // A field quadratic in each direction: every interpolated node is exact.
    const double re1 = -1, re2 = 1, im1 = 1, im2 = -1;
    SoiLevelRecord<double> rec{};
    grid_of(rec.saved, re1, re2, im1, im2, quadratic_field);
    // Only the nine saved nodes are known beforehand; the split interpolates the rest of the 5 x 5
    // grid from them.
    soi_split_record(rec, re1, re2, im1, im2);
    for (int u = 0; u <= 4; ++u)
        for (int v = 0; v <= 4; ++v) {
            const SoiComplex<double> z = soi_record_node(rec, u, v);
            // Nodes lie a quarter of the rectangle apart, with v growing downwards: u = 1, v = 1
            // is the point -0.5 + 0.5i.
            const SoiComplex<double> want = quadratic_field(re1 + u * (re2 - re1) / 4, im1 + v * (im2 - im1) / 4);
            EXPECT_EQ(z.x, want.x) << u << "," << v;
            EXPECT_EQ(z.y, want.y) << u << "," << v;
        }
    const double mr = 0, mi = 0;
    const double qre1[4] = {re1, mr, re1, mr}, qre2[4] = {mr, re2, mr, re2};
    const double qim1[4] = {im1, im1, mi, mi}, qim2[4] = {mi, mi, im2, im2};
    for (int q = 0; q < 4; ++q) {
        SoiComplex<double> got[9], want[9];
        // The nine nodes handed to a quadrant must come in the order grid_of uses, because the
        // next level reads them by index.
        soi_load_quadrant(rec, q, got);
        grid_of(want, qre1[q], qre2[q], qim1[q], qim2[q], quadratic_field);
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(got[k].x, want[k].x) << "quadrant " << q << " node " << k;
            EXPECT_EQ(got[k].y, want[k].y) << "quadrant " << q << " node " << k;
        }
    }
}

// ---- The rectangle fill with a scripted finish ----

TEST_F(SoiTest, FillSamplesEveryFourthPixelAndWalksBack)
{
    struct Case {
        const char* name;
        std::vector<int32_t> counts;   // by column
        std::vector<int> computed;     // columns computed in a row, in order
        std::vector<int> colours;      // plotted colour by column
    };
    // Samples are columns 0, 4, 8 and so on, with the last column closing the row. When a sample
    // differs from the one before, the fill goes back pixel by pixel until it meets the old count.
    // With 3 up to column 5 and 4 after it, sample 8 differs, 7 and 6 are 4, 5 is 3 and ends the
    // walk, and 11 is the next sample.
    const Case cases[] = {
        {"one pixel wide", {7}, {0}, {7}},
        {"four wide, walk to the first equal", {5, 5, 7, 9}, {0, 3, 2, 1}, {5, 5, 7, 9}},
        {"four wide, the last equals the first", {5, 9, 5, 5}, {0, 3}, {5, 5, 5, 5}},
        {"equal samples", std::vector<int32_t>(20, 3), {0, 4, 8, 12, 16, 19}, std::vector<int>(20, 3)},
        {"walk back to a pixel of the run", {3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4}, {0, 4, 8, 7, 6, 5, 11},
         {3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4}},
        {"walk down to the last equal sample", {3, 3, 3, 3, 3, 9, 9, 9, 5}, {0, 4, 8, 7, 6, 5},
         {3, 3, 3, 3, 3, 9, 9, 9, 5}},
        {"counts wrap in the colour", {256, 256, 256, 257, 511}, {0, 4, 3, 2}, {0, 0, 0, 1, 255}},
    };
    prepare(64, 8);
    poll_events = counting_poll_events;
    soi_finish = scripted_finish;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = int(c.counts.size()), rows = 2;
        fill_image(200);
        finish_calls.clear();
        polls = 0;
        // The rectangle is as wide in the plane as it has columns, so the real part is the column
        // number and can index the counts.
        count_of = [&](double re, double) { return c.counts[size_t(re)]; };
        // Pixel (x, y) lies at (x, -y) and z = c: every coordinate is exact.
        grid_of(soi_grid, 0, w, 0, -rows, [](double x, double y) { return SoiComplex<double>{x, y}; });
        ASSERT_EQ(soi_fill(0, w, 0, -rows, 0, int16_t(w), 0, int16_t(rows), 6), 0);
        // One poll for each row, which bounds how long an event can wait during a fill.
        EXPECT_EQ(polls, rows);
        ASSERT_EQ(finish_calls.size(), c.computed.size() * rows);
        for (int y = 0; y < rows; ++y)
            for (size_t i = 0; i < c.computed.size(); ++i) {
                // Calls arrive row by row, so call i of row y is at y times the calls per row,
                // plus i.
                const FinishCall& f = finish_calls[y * c.computed.size() + i];
                EXPECT_EQ(f.cre, c.computed[i]);
                EXPECT_EQ(f.cim, -y);
                // The grid holds z = c at its nodes, so the interpolated z must equal the pixel's
                // own c. The count 6 is the one passed to the fill, the iterations already done.
                EXPECT_EQ(f.zre, f.cre);
                EXPECT_EQ(f.zim, f.cim);
                EXPECT_EQ(f.n, 6);
            }
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(pixel(x, y), c.colours[size_t(x)]) << x << "," << y;
            EXPECT_EQ(pixel(w, y), 200);   // column x2 belongs to the neighbour
        }
        // The lower bound is exclusive too: row y2 keeps the background colour.
        EXPECT_EQ(pixel(0, rows), 200);
    }
}

TEST_F(SoiTest, FillFinishesWithTheTypesStep)
{
    prepare(64, 8);
    // A rectangle near 0 (z small) and one at c = 3 (z already outside).
    struct Case {
        double re1, re2, im1, im2;
        int32_t limit, n;
        int colour;
    };
    // Near 0 the orbit stays small and ends inside. At c = 3 the first step escapes, so the count
    // is the starting n: 3 when maxiter is 100, but 0 when n has already reached the maxiter of
    // 10.
    const Case cases[] = {
        {0, 1.0 / 64, 1.0 / 64, 0, 10, 10, 0},   // n = maxiter, no escape: 0
        {3, 3.25, 0.25, 0, 10, 10, 0},           // n = maxiter, escape: count n = maxiter is inside
        {3, 3.25, 0.25, 0, 100, 3, 3},           // z already outside: n
        {0, 1.0 / 64, 1.0 / 64, 0, 100, 95, 0},  // inside for the rest
    };
    for (const Case& c : cases) {
        fill_image(200);
        maxiter = c.limit;
        grid_of(soi_grid, c.re1, c.re2, c.im1, c.im2, [](double x, double y) { return SoiComplex<double>{x, y}; });
        ASSERT_EQ(soi_fill(c.re1, c.re2, c.im1, c.im2, 0, 4, 0, 2, c.n), 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixel(x, y), c.colour) << c.re1 << " n " << c.n << " at " << x << "," << y;
    }
}

// ---- The extended pixel loop ----

TEST(SoiIteratePoint, CountsMatchTheExactRationalReference)
{
    std::ifstream in(std::string(PELGRAVE_TEST_DATA) + "/soi/iterate_point.txt");
    ASSERT_TRUE(in.good());
    // Numbers in the file are written as p/q, so a decimal text does not round them first. The
    // slash is required: without one both parts would be the whole text and the quotient 1.
    auto value = [](const std::string& t) {
        const size_t slash = t.find('/');
        return (long double)std::stold(t.substr(0, slash)) / std::stold(t.substr(slash + 1));
    };
    // This test does not use the SoiTest fixture, so it keeps and restores the globals it changes
    // itself.
    const int32_t saved_maxiter = maxiter;
    const long double saved_step = soi_min_step;
    const uint8_t saved_inside = soi_last_inside;
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string cr, ci, zr, zi, step, arrow;
        int32_t n, limit, inside_before, want, inside_after;
        s >> cr >> ci >> zr >> zi >> n >> limit >> inside_before >> step >> arrow >> want >> inside_after;
        // The arrow stands between inputs and results. A line with a field too few or too many
        // fails here instead of being read shifted.
        ASSERT_EQ(arrow, "->") << line;
        maxiter = limit;
        soi_min_step = value(step);
        soi_last_inside = uint8_t(inside_before);
        EXPECT_EQ(soi_iterate_point_ld(value(cr), value(ci), value(zr), value(zi), n), want) << line;
        EXPECT_EQ(soi_last_inside, inside_after) << line;
        ++cases;
    }
    // Guards against a reference file that opens but holds few or no cases.
    EXPECT_GE(cases, 20);
    // The example of the method: c = 1, z = 1, n = 1 gives 4.
    maxiter = 1000;
    soi_last_inside = 0;
    // The extended loop counts differently from the double fill: independent_count gives 1 for the
    // same c, z and n. The two must not be used as references for each other.
    EXPECT_EQ(soi_iterate_point_ld(1, 0, 1, 0, 1), 4);
    // With one block left every escape lies in n + 1 .. n + 9.
    maxiter = 100;
    for (long double re = -2.5L; re <= 2.5L; re += 0.125L)
        for (long double im = -2; im <= 2; im += 0.125L) {
            // Starting at n = maxiter still runs a block of iterations, so escapes past the limit
            // are counted, up to 109 here. A result of 0 means the point did not escape and is
            // skipped.
            const int32_t k = soi_iterate_point_ld(re, im, re, im, 100);
            if (k != 0) {
                ASSERT_TRUE(k >= 101 && k <= 109) << double(re) << "," << double(im) << ": " << k;
            }
        }
    maxiter = saved_maxiter;
    soi_min_step = saved_step;
    soi_last_inside = saved_inside;
}

// ---- Images ----

TEST_F(SoiTest, ShortStripIsFilledFromItsPlanePoints)
{
    // 16 rows: filled pixel by pixel at once, every z_1 being c.
    prepare(640, 16, -2, 0.5, 0.25, 0.3125);
    maxiter = 150;
    soi_finish = recording_real_finish;
    ASSERT_EQ(soi_draw(), 0);
    EXPECT_EQ(soi_max_depth, 0);
    ASSERT_FALSE(finish_calls.empty());
    const double step_re = (view_xmax - view_xmin) / xdots, step_im = (view_ymax - view_ymin) / ydots;
    std::set<std::pair<int, int>> computed;
    for (const FinishCall& f : finish_calls) {
        // An n of 1 says z is the first iterate, which for this type is c itself; the two checks
        // below compare them. Their small allowance covers rounding in the interpolation.
        EXPECT_EQ(f.n, 1);
        EXPECT_NEAR(f.zre, f.cre, 8 * DBL_EPSILON * 2.5);
        EXPECT_NEAR(f.zim, f.cim, 8 * DBL_EPSILON * 2.5);
        // The plane point is turned back into a pixel by rounding to the nearest step, because the
        // computed coordinate may be a few units off in its last digits.
        const int x = int(std::lround((f.cre - view_xmin) / step_re));
        const int y = int(std::lround((view_ymax - f.cim) / step_im));
        ASSERT_TRUE(x >= 0 && x < xdots && y >= 0 && y < ydots);
        EXPECT_EQ(pixel(x, y), independent_count(f.cre, f.cim, f.zre, f.zim, f.n) & 0xFF) << x << "," << y;
        computed.insert({x, y});
    }
    // A pixel not computed lies in a run: its computed neighbours on both
    // sides show its colour.
    for (int y = 0; y < ydots; ++y)
        for (int x = 0; x < xdots; ++x) {
            if (computed.count({x, y}))
                continue;
            // The fill computes the first and last column of a row, and this strip is one
            // undivided rectangle, so both searches meet a computed pixel before leaving the
            // image.
            int l = x, r = x;
            while (!computed.count({l, y}))
                --l;
            while (!computed.count({r, y}))
                ++r;
            ASSERT_EQ(pixel(l, y), pixel(x, y)) << x << "," << y;
            ASSERT_EQ(pixel(r, y), pixel(x, y)) << x << "," << y;
        }
    // Fewer calls than pixels proves that runs were really filled without computing them;
    // otherwise the loop above would have had nothing to check.
    EXPECT_LT(computed.size(), size_t(640 * 16));
}

TEST_F(SoiTest, SeahorseValleyAgreesWithPerPixelReferences)
{
    struct Variant {
        const char* name;
        int16_t flag;
        double pinned;   // measured agreement less one point
    };
    // Measured: 0.9534 (double) and 0.9494 (extended) of the pixels agree.
    const Variant variants[] = {{"double", 0, 0.9434}, {"extended", 3444, 0.9394}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        seahorse();
        // The value 3444 selects the extended drawing, 0 the double one.
        debugflag = v.flag;
        soi_last_inside = 0;
        soi_finish = recording_real_finish;
        soi_finish_ld = counting_finish_ld;
        finish_calls.clear();
        EXPECT_EQ(render(), 0);
        EXPECT_EQ(calc_status, 4);
        // A depth above 0 shows that the rectangle was split and orbits were interpolated over
        // several levels. At depth 0 only the row fill would have been compared.
        EXPECT_GT(soi_max_depth, 0);
        const std::vector<uint8_t> first = snapshot();
        size_t same = 0;
        for (int y = 0; y < ydots; ++y)
            for (int x = 0; x < xdots; ++x) {
                const double cr = col_re(x), ci = row_im(y);
                int32_t want;
                if (v.flag == 3444) {
                    // Clearing the flag before each reference pixel keeps its count independent of
                    // the pixel computed just before.
                    soi_last_inside = 0;
                    want = soi_iterate_point_ld(cr, ci, cr, ci, 1);
                } else {
                    want = independent_count(cr, ci, cr, ci, 1);
                }
                same += first[size_t(y) * xdots + x] == (want & 0xFF);
            }
        const double agreement = double(same) / double(first.size());
        std::printf("%s variant: %.4f of the pixels agree with the reference (%zu of %zu computed)\n", v.name,
                    agreement, finish_calls.size(), first.size());
        // Agreement is not expected to be complete, since orbits are interpolated and runs filled.
        // Of 307200 pixels, 0.9434 lets about 17400 differ.
        EXPECT_GE(agreement, v.pinned);
        // A second run gives the same image.
        soi_last_inside = 0;
        EXPECT_EQ(render(), 0);
        EXPECT_EQ(first_difference(first, snapshot(), xdots), "");
    }
}

TEST_F(SoiTest, EdgeImages)
{
    // maxiter 0: colour 0 everywhere, in both variants.
    for (auto draw : {soi_draw, soi_draw_ld}) {
        prepare(64, 48);
        maxiter = 0;
        // The background must not be 0, or a drawing that plotted nothing would pass the check for
        // colour 0.
        fill_image(9);
        soi_finish = scripted_finish;
        soi_finish_ld = counting_finish_ld;
        ASSERT_EQ(draw(), 0);
        EXPECT_TRUE(finish_calls.empty());
        for (int y = 0; y < ydots; ++y)
            for (int x = 0; x < xdots; ++x)
                ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
    }
    // The loop above left the scripted finish in place; the images below need real counts.
    soi_finish = recording_real_finish;

    // A forced low stack fills the whole image at depth 0.
    seahorse(160, 120);
    soi_stack_probe = low_stack;
    finish_calls.clear();
    EXPECT_EQ(render(), 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(soi_max_depth, 0);
    EXPECT_EQ(minstackavail, 100);
    EXPECT_EQ(soi_stack_free[0], 100);
    // At depth 0 a row of 160 needs at least the samples 0, 4, ... 156 and 159, which is 41 calls,
    // so 120 rows give 4920 or more, above the 4800 asked for.
    EXPECT_GE(finish_calls.size(), size_t(120 * 160 / 4));
    // With the real probe back, the same view splits again, which shows that the low stack alone
    // had held it at depth 0.
    soi_stack_probe = soi_stack_bytes_free;
    EXPECT_EQ(render(), 0);
    EXPECT_GT(soi_max_depth, 0);
    EXPECT_GT(minstackavail, 2200);

    // Each calculation set-up clears the per-depth free-stack words.
    soi_stack_free[0] = soi_stack_free[9] = 123;
    setup_image_math();
    for (int16_t v : soi_stack_free)
        EXPECT_EQ(v, 0);

    // A narrow tall image: quadrants without columns hold no pixels.
    for (int16_t flag : {int16_t(0), int16_t(3444)}) {
        // Five columns split into 2 and 3, the 2 into 1 and 1, and a single column into 0 and 1.
        // The empty side must be passed over without plotting or failing.
        seahorse(5, 600);
        debugflag = flag;
        EXPECT_EQ(render(), 0);
        EXPECT_EQ(calc_status, 4);
    }
}

TEST_F(SoiTest, InterruptStopsTheImageWithoutResumeData)
{
    // The events fall at the first poll, soon after it and well into the image, so the drawing is
    // stopped at different stages of the recursion.
    for (int at : {1, 3, 40, 100}) {
        SCOPED_TRACE(at);
        seahorse(160, 120);
        soi_finish = recording_real_finish;
        finish_calls.clear();
        polls = 0;
        finishes_at_event = 0;
        event_at_poll = at;
        poll_events = counting_poll_events;
        EXPECT_EQ(render(), -1);
        ASSERT_GE(polls, at);
        // No pixel after the event; the remaining quadrant calls only poll.
        EXPECT_EQ(finish_calls.size(), finishes_at_event);
        // After the event each open level can still enter its up to three remaining quadrants, and
        // each of those polls once and returns. With a depth of 2 that allows 3 * 3 = 9 further
        // polls.
        EXPECT_LE(polls - at, 3 * (soi_max_depth + 1));
        // Status 3 is an unfinished image that cannot be continued, unlike status 2, which comes
        // with resume data. The record built for saving must carry the same value.
        EXPECT_EQ(calc_status, 3);
        EXPECT_EQ(resume_handle, 0);
        uint8_t record[STORED_INFO_BYTES] = {};
        build_stored_image_info(record);
        EXPECT_EQ(int16_t(record[info_at::calc_status] | (record[info_at::calc_status + 1] << 8)), 3);
        poll_events = pending_event_poll;
        event_at_poll = 0;
    }
}

TEST_F(SoiTest, ArbitraryPrecisionCornersAndTheRowsOwnStep)
{
    seahorse(160, 120);
    // The step pointer is kept to check at the end that the table row got its own step back after
    // the swap.
    const OrbitStepFn own_step = current_type_entry->orbit_step;
    EXPECT_EQ(render(), 0);
    const std::vector<uint8_t> plain = snapshot();

    // With arbitrary precision on, the row's step is swapped for the
    // bignum one while the list runs; the fill keeps to the double step.
    big_corners_value[0] = view_xmin;
    big_corners_value[1] = view_xmax;
    big_corners_value[2] = view_ymin;
    big_corners_value[3] = view_ymax;
    soi_big_corners = supplied_big_corners;
    make_image(160, 120);
    calc_status = 0;
    setup_image_math();
    // The bignum set-up that the list runs reads the Bigfloat corners.
    set_bignum_precision(30);
    const double corners[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    for (int i = 0; i < 6; ++i)
        long_double_to_bf(view_corners_big[i], corners[i]);
    bf_math = 1;
    // compute_image is called directly because the set-up has already been run and the Bigfloat
    // state was prepared by hand after it.
    EXPECT_EQ(compute_image(), 0);
    EXPECT_EQ(calc_status, 4);
    // Equality with the plain image shows that the corners arrived unchanged and that the pixels
    // still went through the double step.
    EXPECT_EQ(first_difference(plain, snapshot(), xdots), "");
    EXPECT_EQ(current_type_entry->orbit_step, own_step);
    bf_math = 0;
    reset_bignum_precision();
}

// A deep *mandel view in arbitrary precision: SOI reads the Bigfloat corners
// and draws through *mandel's double step; no bignum pixel start or step runs.
TEST_F(SoiTest, DeepArbitraryPrecisionViewDrawsThroughTheDoubleStep)
{
    make_image(64, 48);
    use_type(4);
    passes = 's';
    periodicity = 0;
    maxiter = 30000;
    // 25-digit texts and pixel steps of 1.6e-16: arbitrary precision, which
    // extended precision still resolves.
    char corners[] = "corners=-0.7436438870371600000000/-0.7436438870371500000000"
                     "/0.1318259042053100000000/0.1318259042053175000000";
    ASSERT_EQ(process_keyword(corners, 0) & 1, 1);
    // Nothing here switches arbitrary precision on by hand; reading the long corner texts has to
    // do it.
    ASSERT_NE(bf_math, 0);
    calc_status = 0;
    setup_image_math();
    plot_hook = write_pixel_hook;
    ASSERT_EQ(bf_math, 1);
    const OrbitStepFn own_step = current_type_entry->orbit_step;
    EXPECT_EQ(compute_image(), 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(current_type_entry->orbit_step, own_step);
    const std::vector<uint8_t> image = snapshot();
    // A picture of a single colour would satisfy the other checks without showing that anything
    // was resolved at this depth.
    EXPECT_GT(std::set<uint8_t>(image.begin(), image.end()).size(), 1u);
    // The bignum pixel start writes bn_param and the bignum step bn_z_new.
    for (BigOffset slot : {bn_param[0], bn_param[1], bn_z_new[0], bn_z_new[1]}) {
        const uint8_t* p = bignum_bytes(slot, uint32_t(bnlength));
        // The slots must still be zero over their full length; a single nonzero byte would mean
        // that a bignum routine had written there.
        EXPECT_EQ(std::count(p, p + bnlength, 0), bnlength);
    }
}
