/*
 * Draws the iteration z * z + c by carrying whole rectangles forward together: nine grid points
 * are iterated exactly and a biquadratic through them stands for the pixels between. draw sets the
 * grid from the view corners and calls subdivide, which iterates until the estimate drifts from
 * four test points or a point escapes, then fills the rectangle or splits it in four. fill hands
 * each sampled pixel's estimated z to a finishing routine. The live grid, the scratch area and one
 * record per depth are globals, so a level saves in its own record what it needs after a deeper
 * call.
 */
#include "engine/soi.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "formulas/bignum/bignum.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "platform/memory.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"

// The live grid: input of the current level, overwritten as it iterates and again for each
// quadrant.
SoiComplex<double> soi_grid[9];
SoiComplex<long double> soi_grid_ld[9];
// Indexed by soi_depth, so a deeper level leaves the records above it alone.
SoiLevelRecord<double> soi_level_grids[SOI_DEPTHS];
SoiLevelRecord<long double> soi_level_grids_ld[SOI_DEPTHS_LD];

int16_t soi_depth = -1;
int16_t soi_max_depth = 0;
int16_t soi_stack_free[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
int16_t minstackavail = 30000;
int16_t soi_entry_stack = 0;
int32_t soi_start_iter = 0;
double soi_tolerance = 0;
long double soi_tolerance_ld = 0;
// Distance below which two orbit points count as the same in soi_iterate_point_ld; the long double
// draw sets it to the smaller pixel side.
long double soi_min_step = 0;
// 1 after a point that ran out of iterations; soi_iterate_point_ld then looks for periodic orbits
// in the next one.
uint8_t soi_last_inside = 0;

const uint8_t bit_length_table[256] = {
    0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

void soi_clear_statistics()
{
    for (int16_t& v : soi_stack_free)
        v = 0;
}

int16_t soi_stack_bytes_free()
{
    const int32_t v = stack_bytes_free();
    return int16_t(v < 0 ? 0 : v > 32767 ? 32767 : v);
}

// The order is xmin, xmax, ymin, ymax, as draw unpacks it.
int16_t soi_read_big_corners(long double* corners)
{
    for (int i = 0; i < 4; ++i)
        corners[i] = bf_to_long_double(view_corners_big[i]);
    return 0;
}

int16_t (*soi_stack_probe)() = soi_stack_bytes_free;
// Null means the orbit_step of the current type is used.
OrbitStepFn soi_orbit_step = nullptr;
int32_t (*soi_finish)(double, double, double, double, int32_t) = soi_finish_float;
int32_t (*soi_finish_ld)(long double, long double, long double, long double, int32_t) = soi_iterate_point_ld;
int16_t (*soi_big_corners)(long double*) = soi_read_big_corners;

namespace {

// Compares v with a by their ratio. With a tolerance of 0.000156, 1.0002 against 1 fails and
// 1.0001 passes; when a is 0 the ratio is 1 for a v of 0 and 1000 otherwise.
template <class R>
bool ratio_fails(R v, R a, R tolerance)
{
    const R r = a != 0 ? v / a : (v == 0 ? R(1) : R(1000));
    return std::fabs(R(1) - r) > tolerance;
}

// Newton's divided differences through three points, which must have distinct t values. Values 0,
// 1, 4 at t 0, 1, 2 give d01 = 1 and d12 = 3, so t = 3 yields 3 * (1 + 2 * 2 / 2) = 9.
template <class R>
R quadratic(R t0, R t1, R t2, R f0, R f1, R f2, R t)
{
    const R d01 = (f1 - f0) / (t1 - t0);
    const R d12 = (f2 - f1) / (t2 - t1);
    return f0 + (t - t0) * (d01 + (t - t1) * (d12 - d01) / (t2 - t0));
}

// A quadratic in Newton form, its coefficients computed once.
template <class R>
struct Newton {
    R t0, t1, f0, d01, d012;
    void build(R a0, R a1, R a2, R v0, R v1, R v2)
    {
        t0 = a0;
        t1 = a1;
        f0 = v0;
        d01 = (v1 - v0) / (a1 - a0);
        const R d12 = (v2 - v1) / (a2 - a1);
        d012 = (d12 - d01) / (a2 - a0);
    }
    R at(R t) const { return f0 + (t - t0) * (d01 + (t - t1) * d012); }
};

// The biquadratic estimate through a grid: real parts along its three rows,
// imaginary parts along its three columns, then one quadratic across.
template <class R>
struct Estimator {
    R cre1, mid_re, cre2, cim1, mid_im, cim2;
    Newton<R> row_re[3];   // top, middle, bottom rows (real parts) along the real axis
    Newton<R> col_im[3];   // left, middle, right columns (imaginary parts) along the imaginary axis

    // Copies what it needs from g, so it must run again after the grid moves on.
    void build(const SoiComplex<R>* g, R re1, R re2, R im1, R im2)
    {
        cre1 = re1;
        cre2 = re2;
        cim1 = im1;
        cim2 = im2;
        mid_re = (re1 + re2) * R(0.5);
        mid_im = (im1 + im2) * R(0.5);
        row_re[0].build(cre1, mid_re, cre2, g[SOI_TOP_LEFT].x, g[SOI_TOP_MIDDLE].x, g[SOI_TOP_RIGHT].x);
        row_re[1].build(cre1, mid_re, cre2, g[SOI_LEFT_MIDDLE].x, g[SOI_CENTRE].x, g[SOI_RIGHT_MIDDLE].x);
        row_re[2].build(cre1, mid_re, cre2, g[SOI_BOTTOM_LEFT].x, g[SOI_BOTTOM_MIDDLE].x, g[SOI_BOTTOM_RIGHT].x);
        col_im[0].build(cim1, mid_im, cim2, g[SOI_TOP_LEFT].y, g[SOI_LEFT_MIDDLE].y, g[SOI_BOTTOM_LEFT].y);
        col_im[1].build(cim1, mid_im, cim2, g[SOI_TOP_MIDDLE].y, g[SOI_CENTRE].y, g[SOI_BOTTOM_MIDDLE].y);
        col_im[2].build(cim1, mid_im, cim2, g[SOI_TOP_RIGHT].y, g[SOI_RIGHT_MIDDLE].y, g[SOI_BOTTOM_RIGHT].y);
    }
    R real_at(R re, R im) const
    {
        return quadratic(cim1, mid_im, cim2, row_re[0].at(re), row_re[1].at(re), row_re[2].at(re), im);
    }
    R imag_at(R re, R im) const
    {
        return quadratic(cre1, mid_re, cre2, col_im[0].at(im), col_im[1].at(im), col_im[2].at(im), re);
    }
    SoiComplex<R> at(R re, R im) const { return {real_at(re, im), imag_at(re, im)}; }
};

// The work area every depth shares: a level is done with it before it calls
// a deeper one.
template <class R>
struct Scratch {
    R c_re[13], c_im[13];    // plane points of the grid nodes, then T1..T4
    R sq_x[13], sq_y[13];    // squares kept for the next step
    // Estimates at the quarter points, then iterated exactly beside the grid to measure its drift.
    SoiComplex<R> test_z[4];
    R re_a, re_b, im_a, im_b;
    int16_t escaped[13];
    Estimator<R> est;
    R step_re, step_im, step4_re;
};

Scratch<double> scratch_double;
Scratch<long double> scratch_ld;

// Ties a number type to its own globals, so that one template body serves both precisions. finish
// goes through a pointer read at each call, so a replaced routine takes effect at once.
template <class R>
struct Variant;

template <>
struct Variant<double> {
    static SoiComplex<double>* grid() { return soi_grid; }
    static SoiLevelRecord<double>* levels() { return soi_level_grids; }
    static constexpr int depths = SOI_DEPTHS;
    static Scratch<double>& scratch() { return scratch_double; }
    static double tolerance() { return soi_tolerance; }
    static int32_t finish(double cr, double ci, double zr, double zi, int32_t n) { return soi_finish(cr, ci, zr, zi, n); }
};

template <>
struct Variant<long double> {
    static SoiComplex<long double>* grid() { return soi_grid_ld; }
    static SoiLevelRecord<long double>* levels() { return soi_level_grids_ld; }
    static constexpr int depths = SOI_DEPTHS_LD;
    static Scratch<long double>& scratch() { return scratch_ld; }
    static long double tolerance() { return soi_tolerance_ld; }
    static int32_t finish(long double cr, long double ci, long double zr, long double zi, int32_t n)
    {
        return soi_finish_ld(cr, ci, zr, zi, n);
    }
};

// Position in quarters (u along the real axis, v along the imaginary axis)
// of the line points and the inner points, in record order.
constexpr int line_u[12] = {1, 3, 0, 2, 4, 1, 3, 0, 2, 4, 1, 3};
constexpr int line_v[12] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4};
constexpr int inner_u[4] = {1, 3, 1, 3};
constexpr int inner_v[4] = {1, 1, 3, 3};
// Offsets in quarters of the nine nodes of a quadrant from its top-left node.
constexpr int node_du[9] = {0, 2, 0, 2, 1, 0, 2, 1, 1};
constexpr int node_dv[9] = {0, 0, 2, 2, 0, 1, 1, 2, 1};

// Finds a node on the 5 x 5 lattice of a split rectangle: positions even in both directions were
// saved, others on a grid line are among the twelve, the rest are the four inner ones. That covers
// all 25, so the zero at the end answers only positions outside 0..4.
template <class R>
SoiComplex<R> record_node(const SoiLevelRecord<R>& rec, int u, int v)
{
    if ((u & 1) == 0 && (v & 1) == 0) {
        for (int k = 0; k < 9; ++k)
            if (2 * node_du[k] == u && 2 * node_dv[k] == v)
                return rec.saved[k];
    }
    for (int k = 0; k < 12; ++k)
        if (line_u[k] == u && line_v[k] == v)
            return {rec.line_re[k], rec.line_im[k]};
    for (int k = 0; k < 4; ++k)
        if (inner_u[k] == u && inner_v[k] == v)
            return {rec.inner_re[k], rec.inner_im[k]};
    return {R(0), R(0)};
}

template <class R>
void load_quadrant(const SoiLevelRecord<R>& rec, int q, SoiComplex<R>* g)
{
    // Quadrant 3 starts at (2, 2), so its centre node is (3, 3), an inner point.
    const int u = (q & 1) * 2, v = (q >> 1) * 2;
    for (int k = 0; k < 9; ++k)
        g[k] = record_node(rec, u + node_du[k], v + node_dv[k]);
}

// The twelve line points by quadratic interpolation along each line of the
// saved grid, and the four inner points by the biquadratic estimate.
template <class R>
void split_record(SoiLevelRecord<R>& rec, R cre1, R cre2, R cim1, R cim2, Scratch<R>& s)
{
    const R mid_re = (cre1 + cre2) * R(0.5), mid_im = (cim1 + cim2) * R(0.5);
    const R re_a = R(0.75) * cre1 + R(0.25) * cre2, re_b = R(0.25) * cre1 + R(0.75) * cre2;
    const R im_a = R(0.75) * cim1 + R(0.25) * cim2, im_b = R(0.25) * cim1 + R(0.75) * cim2;
    const SoiComplex<R>* g = rec.saved;
    struct Line {
        int a, b, c;
        bool along_re;
        bool first;   // at re_a / im_a, else at re_b / im_b
    };
    // Must stay in step with line_u and line_v, since record_node finds a line point by its index
    // there: the third entry is the left column at im_a, position (0, 1).
    static constexpr Line lines[12] = {
        {SOI_TOP_LEFT, SOI_TOP_MIDDLE, SOI_TOP_RIGHT, true, true},
        {SOI_TOP_LEFT, SOI_TOP_MIDDLE, SOI_TOP_RIGHT, true, false},
        {SOI_TOP_LEFT, SOI_LEFT_MIDDLE, SOI_BOTTOM_LEFT, false, true},
        {SOI_TOP_MIDDLE, SOI_CENTRE, SOI_BOTTOM_MIDDLE, false, true},
        {SOI_TOP_RIGHT, SOI_RIGHT_MIDDLE, SOI_BOTTOM_RIGHT, false, true},
        {SOI_LEFT_MIDDLE, SOI_CENTRE, SOI_RIGHT_MIDDLE, true, true},
        {SOI_LEFT_MIDDLE, SOI_CENTRE, SOI_RIGHT_MIDDLE, true, false},
        {SOI_TOP_LEFT, SOI_LEFT_MIDDLE, SOI_BOTTOM_LEFT, false, false},
        {SOI_TOP_MIDDLE, SOI_CENTRE, SOI_BOTTOM_MIDDLE, false, false},
        {SOI_TOP_RIGHT, SOI_RIGHT_MIDDLE, SOI_BOTTOM_RIGHT, false, false},
        {SOI_BOTTOM_LEFT, SOI_BOTTOM_MIDDLE, SOI_BOTTOM_RIGHT, true, true},
        {SOI_BOTTOM_LEFT, SOI_BOTTOM_MIDDLE, SOI_BOTTOM_RIGHT, true, false},
    };
    for (int k = 0; k < 12; ++k) {
        const Line& l = lines[k];
        const R t0 = l.along_re ? cre1 : cim1, t1 = l.along_re ? mid_re : mid_im, t2 = l.along_re ? cre2 : cim2;
        const R t = l.along_re ? (l.first ? re_a : re_b) : (l.first ? im_a : im_b);
        rec.line_re[k] = quadratic(t0, t1, t2, g[l.a].x, g[l.b].x, g[l.c].x, t);
        rec.line_im[k] = quadratic(t0, t1, t2, g[l.a].y, g[l.b].y, g[l.c].y, t);
    }
    // The shared estimator may still describe the grid after the step that failed; here it has to
    // fit the saved one.
    s.est.build(g, cre1, cre2, cim1, cim2);
    const R in_re[4] = {re_a, re_b, re_a, re_b}, in_im[4] = {im_a, im_a, im_b, im_b};
    for (int k = 0; k < 4; ++k) {
        const SoiComplex<R> z = s.est.at(in_re[k], in_im[k]);
        rec.inner_re[k] = z.x;
        rec.inner_im[k] = z.y;
    }
}

void plot_colour_zero(int16_t x1, int16_t x2, int16_t y1, int16_t y2)
{
    for (int16_t y = y1; y < y2; ++y)
        for (int16_t x = x1; x < x2; ++x)
            plot_hook(x, y, 0);
}

// Colours a rectangle whose live grid holds z after n iterations. Each row computes every fourth
// pixel, and where two samples agree the three between take their colour without being computed.
// Returns 1 when an event interrupts it, with the rows above already plotted.
template <class R>
int16_t fill(R cre1, R cre2, R cim1, R cim2, int16_t x1, int16_t x2, int16_t y1, int16_t y2, int32_t n)
{
    using V = Variant<R>;
    if (x2 <= x1 || y2 <= y1)
        return 0;   // no pixels, and nothing to divide by
    Scratch<R>& s = V::scratch();
    s.step_re = (cre2 - cre1) / R(x2 - x1);
    s.step_im = (cim2 - cim1) / R(y2 - y1);
    s.step4_re = R(4) * s.step_re;
    s.est.build(V::grid(), cre1, cre2, cim1, cim2);
    const Estimator<R>& est = s.est;

    R im = cim1;
    for (int16_t y = y1; y < y2; ++y, im += s.step_im) {
        if (poll_events() != 0)
            return 1;
        auto compute = [&](R re) {
            // The estimate replaces the first n iterations; finish runs the remaining ones for
            // this pixel.
            const SoiComplex<R> z = est.at(re, im);
            return V::finish(re, im, z.x, z.y, n);
        };
        auto plot_run = [&](int16_t from, int16_t to, int32_t count) {
            for (int16_t x = from; x <= to; ++x)
                plot_hook(x, y, int16_t(count & 0xFF));
        };

        int16_t run_start = x1;
        int32_t run_count = compute(cre1);
        int16_t next = int16_t(x1 + 4);
        R sample_re = cre1 + s.step4_re;
        while (next < x2) {
            const int32_t count = compute(sample_re);
            // Walk back from the sample to find where the colour changed. With a run from 0 and a
            // change seen at 8, pixels 7, 6 and 5 are tried; if 6 has the old colour, 7 is plotted
            // alone, 0-6 as a run, and a new run begins at 8.
            if (count != run_count) {
                int16_t x = int16_t(next - 1);
                R walk_re = sample_re - s.step_re;
                // Pixel next - 4 is the previous sample, known to have the run's colour, so the
                // walk ends there at the latest.
                for (; x > next - 4; --x, walk_re -= s.step_re) {
                    const int32_t c = compute(walk_re);
                    if (c == run_count)
                        break;
                    plot_hook(x, y, int16_t(c & 0xFF));
                }
                plot_run(run_start, x, run_count);
                run_start = next;
                run_count = count;
            }
            next = int16_t(next + 4);
            sample_re += s.step4_re;
        }

        // Row end: walk back to the first pixel of the run's colour.
        int16_t x = int16_t(x2 - 1);
        // cre2 belongs to x2, one past the last pixel.
        R walk_re = cre2 - s.step_re;
        bool done = false;
        for (; x > run_start; --x, walk_re -= s.step_re) {
            const int32_t c = compute(walk_re);
            if (c == run_count) {
                plot_run(run_start, x, run_count);
                done = true;
                break;
            }
            plot_hook(x, y, int16_t(c & 0xFF));
        }
        if (!done)
            plot_run(run_start, run_start, run_count);
    }
    return 0;
}

// Iterates the live grid of one rectangle as far as its estimate holds, then fills it or hands its
// quadrants on. The iteration count n and the grid must belong together on entry, and wherever
// fill or a deeper level takes over.
template <class R>
int16_t subdivide_body(R cre1, R cre2, R cim1, R cim2, int16_t x1, int16_t x2, int16_t y1, int16_t y2, int32_t n,
                       int16_t free_stack)
{
    using V = Variant<R>;
    if (poll_events() != 0)
        return 1;
    if (n > maxiter) {
        plot_colour_zero(x1, x2, y1, y2);
        return 0;
    }
    // Low rectangles, little stack or no record left end the recursion. 200 rows go to 100, 50, 25
    // and 12, and 12 is filled.
    if (y2 - y1 <= 16 || free_stack < minstack || soi_depth >= V::depths)
        return fill(cre1, cre2, cim1, cim2, x1, x2, y1, y2, n);

    const R mid_re = (cre1 + cre2) * R(0.5), mid_im = (cim1 + cim2) * R(0.5);
    SoiComplex<R>* g = V::grid();
    SoiLevelRecord<R>& rec = V::levels()[soi_depth];
    Scratch<R>& s = V::scratch();

    // Preparation: plane points, squares, quarter coordinates, test points.
    const R node_re[3] = {cre1, mid_re, cre2}, node_im[3] = {cim1, mid_im, cim2};
    for (int k = 0; k < 9; ++k) {
        s.c_re[k] = node_re[node_du[k]];
        s.c_im[k] = node_im[node_dv[k]];
        s.sq_x[k] = g[k].x * g[k].x;
        s.sq_y[k] = g[k].y * g[k].y;
    }
    s.re_a = R(0.75) * cre1 + R(0.25) * cre2;
    s.re_b = R(0.25) * cre1 + R(0.75) * cre2;
    s.im_a = R(0.75) * cim1 + R(0.25) * cim2;
    s.im_b = R(0.25) * cim1 + R(0.75) * cim2;
    const R test_re[4] = {s.re_a, s.re_b, s.re_a, s.re_b}, test_im[4] = {s.im_a, s.im_a, s.im_b, s.im_b};
    s.est.build(g, cre1, cre2, cim1, cim2);
    for (int k = 0; k < 4; ++k) {
        s.c_re[9 + k] = test_re[k];
        s.c_im[9 + k] = test_im[k];
        s.test_z[k] = s.est.at(test_re[k], test_im[k]);
        s.sq_x[9 + k] = s.test_z[k].x * s.test_z[k].x;
        s.sq_y[9 + k] = s.test_z[k].y * s.test_z[k].y;
    }
    soi_start_iter = n;

    const R tol = V::tolerance();
    auto fails = [tol](R v, R a) { return ratio_fails(v, a, tol); };
    for (;;) {
        // Kept so that the step about to be taken can be undone.
        for (int k = 0; k < 9; ++k)
            rec.saved[k] = g[k];
        for (int k = 0; k < 13; ++k) {
            SoiComplex<R>& z = k < 9 ? g[k] : s.test_z[k - 9];
            // ny needs the old z.x, and the squares are those of the last step, which is why both
            // are renewed at the end.
            const R ny = R(2) * z.x * z.y + s.c_im[k];
            const R nx = s.sq_x[k] - s.sq_y[k] + s.c_re[k];
            z.x = nx;
            z.y = ny;
            s.sq_x[k] = nx * nx;
            s.sq_y[k] = ny * ny;
            s.escaped[k] = s.sq_x[k] + s.sq_y[k] > R(16) ? 1 : 0;
        }
        ++n;
        bool escaped = false;
        for (int k = 0; k < 13; ++k)
            escaped = escaped || s.escaped[k] != 0;
        if (escaped)
            break;
        if (n > maxiter) {
            plot_colour_zero(x1, x2, y1, y2);
            return 0;
        }
        s.est.build(g, cre1, cre2, cim1, cim2);
        bool failed = false;
        for (int k = 0; k < 4 && !failed; ++k) {
            failed = fails(s.est.real_at(test_re[k], test_im[k]), s.test_z[k].x) ||
                     fails(s.est.imag_at(test_re[k], test_im[k]), s.test_z[k].y);
        }
        if (failed)
            break;
    }

    // Step back to the values saved before the last step.
    --n;
    // A gain under ten steps leads to filling instead of splitting. fill reads the live grid, so
    // the saved values have to go back first.
    if (n - soi_start_iter < 10) {
        for (int k = 0; k < 9; ++k)
            g[k] = rec.saved[k];
        return fill(cre1, cre2, cim1, cim2, x1, x2, y1, y2, n);
    }

    // Works from rec.saved, which leaves the live grid free to be loaded per quadrant.
    split_record(rec, cre1, cre2, cim1, cim2, s);
    int16_t result = 0;
    const R q_re1[4] = {cre1, mid_re, cre1, mid_re}, q_re2[4] = {mid_re, cre2, mid_re, cre2};
    const R q_im1[4] = {cim1, cim1, mid_im, mid_im}, q_im2[4] = {mid_im, mid_im, cim2, cim2};
    for (int q = 0; q < 4; ++q) {
        const SoiQuadrant b = soi_quadrant(q, x1, x2, y1, y2);
        // Needed on each pass, since the level below iterates the same live grid; rec survives
        // because deeper levels use higher indexes.
        load_quadrant(rec, q, g);
        if constexpr (std::is_same_v<R, double>)
            result = soi_subdivide(q_re1[q], q_re2[q], q_im1[q], q_im2[q], b.x1, b.x2, b.y1, b.y2, n);
        else
            result = soi_subdivide_ld(q_re1[q], q_re2[q], q_im1[q], q_im2[q], b.x1, b.x2, b.y1, b.y2, n);
    }
    return result;
}

template <class R>
int16_t subdivide(R cre1, R cre2, R cim1, R cim2, int16_t x1, int16_t x2, int16_t y1, int16_t y2, int32_t n)
{
    if (x2 <= x1 || y2 <= y1)
        return 0;   // a rectangle without pixels (images narrower than 2^depth)
    // Raised before the body, which uses it to pick its record, and lowered again after it
    // returns.
    ++soi_depth;
    const int16_t free_stack = soi_stack_probe();
    soi_entry_stack = free_stack;
    if (free_stack < minstackavail)
        minstackavail = free_stack;
    if (soi_depth > soi_max_depth)
        soi_max_depth = soi_depth;
    if (soi_depth < 10)
        soi_stack_free[soi_depth] = free_stack;
    const int16_t result = subdivide_body(cre1, cre2, cim1, cim2, x1, x2, y1, y2, n, free_stack);
    --soi_depth;
    return result;
}

template <class R>
int16_t draw()
{
    using V = Variant<R>;
    minstackavail = 30000;
    soi_depth = -1;
    soi_max_depth = 0;

    R xmin, xmax, ymin, ymax;
    if (bf_math) {
        long double c[4];
        if (soi_big_corners(c) != 0)
            return 1;   // the view cannot be had: nothing is drawn
        xmin = R(c[0]);
        xmax = R(c[1]);
        ymin = R(c[2]);
        ymax = R(c[3]);
    } else {
        xmin = view_xmin;
        xmax = view_xmax;
        ymin = view_ymin;
        ymax = view_ymax;
    }
    // 640 columns give 0.1 / 639, about 0.000156.
    const R tolerance = R(0.1L) / R(xdots - 1);
    if constexpr (std::is_same_v<R, double>) {
        soi_tolerance = tolerance;
    } else {
        soi_tolerance_ld = tolerance;
        const long double sx = std::fabs((xmax - xmin) / R(xdots)), sy = std::fabs((ymax - ymin) / R(ydots));
        soi_min_step = sx < sy ? sx : sy;
    }

    const R mx = (xmin + xmax) * R(0.5), my = (ymin + ymax) * R(0.5);
    SoiComplex<R>* g = V::grid();
    // Each node starts with z equal to its own c, the value after one iteration from 0, which is
    // why n starts at 1.
    g[SOI_TOP_LEFT] = {xmin, ymax};
    g[SOI_TOP_RIGHT] = {xmax, ymax};
    g[SOI_BOTTOM_LEFT] = {xmin, ymin};
    g[SOI_BOTTOM_RIGHT] = {xmax, ymin};
    g[SOI_TOP_MIDDLE] = {mx, ymax};
    g[SOI_LEFT_MIDDLE] = {xmin, my};
    g[SOI_RIGHT_MIDDLE] = {xmax, my};
    g[SOI_BOTTOM_MIDDLE] = {mx, ymin};
    g[SOI_CENTRE] = {mx, my};
    // ymax goes in as cim1 because row 0 is the top, so the imaginary step is negative.
    return subdivide(xmin, xmax, ymax, ymin, 0, xdots, 0, ydots, 1);
}

}  // namespace

double interpolate_quadratic(double t0, double t1, double t2, double f0, double f1, double f2, double t)
{
    return quadratic(t0, t1, t2, f0, f1, f2, t);
}

long double interpolate_quadratic_ld(long double t0, long double t1, long double t2, long double f0, long double f1,
                                     long double f2, long double t)
{
    return quadratic(t0, t1, t2, f0, f1, f2, t);
}

bool soi_ratio_fails(double v, double a, double tolerance) { return ratio_fails(v, a, tolerance); }
bool soi_ratio_fails_ld(long double v, long double a, long double tolerance) { return ratio_fails(v, a, tolerance); }

SoiComplex<double> soi_estimate(const SoiComplex<double>* grid, double cre1, double cre2, double cim1, double cim2,
                                double re, double im)
{
    // A local estimator leaves the shared scratch area as it was.
    Estimator<double> e;
    e.build(grid, cre1, cre2, cim1, cim2);
    return e.at(re, im);
}

// Both halves use the same middle, the left ending before it and the right starting on it, so no
// pixel is lost or drawn twice: limits 0 and 641 split into pixels 0-319 and 320-640. The last two
// fields are the quadrant's lattice offset in quarters.
SoiQuadrant soi_quadrant(int q, int16_t x1, int16_t x2, int16_t y1, int16_t y2)
{
    const int16_t xm = int16_t((x1 + x2) / 2), ym = int16_t((y1 + y2) / 2);
    const bool right = (q & 1) != 0, lower = (q & 2) != 0;
    return SoiQuadrant{right ? xm : x1, right ? x2 : xm, lower ? ym : y1, lower ? y2 : ym, right ? 2 : 0, lower ? 2 : 0};
}

void soi_split_record(SoiLevelRecord<double>& record, double cre1, double cre2, double cim1, double cim2)
{
    split_record(record, cre1, cre2, cim1, cim2, scratch_double);
}

SoiComplex<double> soi_record_node(const SoiLevelRecord<double>& record, int u, int v)
{
    return record_node(record, u, v);
}

void soi_load_quadrant(const SoiLevelRecord<double>& record, int q, SoiComplex<double>* grid)
{
    load_quadrant(record, q, grid);
}

int16_t soi_draw() { return draw<double>(); }
int16_t soi_draw_ld() { return draw<long double>(); }

int16_t soi_subdivide(double cre1, double cre2, double cim1, double cim2, int16_t x1, int16_t x2, int16_t y1,
                      int16_t y2, int32_t n)
{
    return subdivide(cre1, cre2, cim1, cim2, x1, x2, y1, y2, n);
}

int16_t soi_subdivide_ld(long double cre1, long double cre2, long double cim1, long double cim2, int16_t x1,
                         int16_t x2, int16_t y1, int16_t y2, int32_t n)
{
    return subdivide(cre1, cre2, cim1, cim2, x1, x2, y1, y2, n);
}

// soi_grid must already hold the nine z values for iteration n.
int16_t soi_fill(double cre1, double cre2, double cim1, double cim2, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                 int32_t n)
{
    return fill(cre1, cre2, cim1, cim2, x1, x2, y1, y2, n);
}

int16_t soi_fill_ld(long double cre1, long double cre2, long double cim1, long double cim2, int16_t x1, int16_t x2,
                    int16_t y1, int16_t y2, int32_t n)
{
    return fill(cre1, cre2, cim1, cim2, x1, x2, y1, y2, n);
}

// Carries on from z after n iterations with the chosen step, which gets null arguments and works
// on these globals. The step runs before the limit is tested; from n = 20, an escape on the third
// call returns 22, and reaching maxiter returns 0.
int32_t soi_finish_float(double c_re, double c_im, double z_re, double z_im, int32_t n)
{
    pixel_point_float = DoubleComplex{c_re, c_im};
    current_param_float = &pixel_point_float;
    z_old_float = DoubleComplex{z_re, z_im};
    square_re = z_re * z_re;
    square_im = z_im * z_im;
    const OrbitStepFn step = soi_orbit_step ? soi_orbit_step : current_type_entry->orbit_step;
    int32_t count = n;
    while (step(nullptr, nullptr, nullptr) == 0 && count < maxiter)
        ++count;
    return count >= maxiter ? 0 : count;
}

// Iterates in blocks of eight and tests for escape once per block, then estimates from the size of
// z how many steps of the block came after the escape. Returns 0 for a point that outlasts the
// limit or is found to repeat.
int32_t soi_iterate_point_ld(long double c_re, long double c_im, long double z_re, long double z_im, int32_t n)
{
    // Rounded up to whole blocks: 129 steps left become 17 blocks, or 136 steps. At least one
    // block runs even with none left.
    const int64_t left = int64_t(maxiter) - n;
    const int64_t blocks = left <= 0 ? 1 : (left + 7) / 8;
    const bool periodic = soi_last_inside == 1;
    long double x = z_re, y = z_im;
    long double sx = x, sy = y;
    // The comparison point is renewed after 8, 24 and 56 steps and so on, the gap doubling so that
    // longer cycles are caught as well.
    int64_t interval = 8, countdown = 8;
    long double x2 = x * x, y2 = y * y;
    for (int64_t j = 1;; ++j) {
        long double ny = 2.0L * x * y + c_im;
        x = x2 - y2 + c_re;
        y = ny;
        for (int k = 0; k < 7; ++k) {
            ny = 2.0L * x * y + c_im;
            // Equals x * x - y * y with one multiplication, so the squares are only needed at the
            // block's ends.
            x = (x - y) * (x + y) + c_re;
            y = ny;
        }
        if (periodic) {
            // soi_last_inside stays 1 here, so the next point is checked too.
            if (std::fabs(x - sx) < soi_min_step && std::fabs(y - sy) < soi_min_step)
                return 0;
            countdown -= 8;
            if (countdown <= 0) {
                sx = x;
                sy = y;
                interval *= 2;
                countdown = interval;
            }
        }
        x2 = x * x;
        y2 = y * y;
        const long double m = x2 + y2;
        // A NaN or an overflow to infinity counts as escaped too.
        if (m >= 16.0L || !std::isfinite(m)) {
            soi_last_inside = 0;
            int e = 0;
            int index = 255;
            if (std::isfinite(m)) {
                std::frexp(m, &e);
                index = e / 8 > 255 ? 255 : e / 8;
            }
            // Once z is large, each step roughly doubles the exponent of m, so a larger exponent
            // means an earlier escape. The table entry is the number of steps taken back: m = 20
            // has exponent 5, index 0, and nothing is taken off n + 1 + 8 * j.
            return int32_t(n + 1 + 8 * j - bit_length_table[index]);
        }
        if (j >= blocks) {
            soi_last_inside = 1;
            return 0;
        }
    }
}
