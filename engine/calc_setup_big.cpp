// The arbitrary-precision side of the calculation set-up: the view turned
// into Bigfloat corners, and the corner adjustment and tidying on them.
#include <algorithm>
#include <cmath>

#include "engine/calc_setup.h"
#include "files/corner_conversions.h"
#include "formulas/bignum/bignum.h"
#include "formulas/type_table.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

// Indexes into view_corners_big, in the order in which convert_view_to_bigfloat fills it.
enum { XMIN, XMAX, YMIN, YMAX, X3RD, Y3RD };

// v := (v - c) f + c.
void scale_about(BigOffset v, BigOffset c, BigOffset f)
{
    BignumStackMark stack;
    const BigOffset t = bf_stack_temp();
    // The difference is held in t before v is overwritten; c and f stay unchanged, so a caller can
    // use one centre and one factor for several corners.
    bf_sub_safe(t, v, c);
    bf_multiply_safe(v, t, f);
    bf_add_to_safe(v, c);
}

}  // namespace

void convert_view_to_bigfloat()
{
    // The precision is set before the conversions, so that the corners and parameters are written
    // with the digits the pixel steps need.
    set_bignum_precision(pixel_step_digits(1));
    const double corners[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    for (int i = 0; i < 6; ++i)
        long_double_to_bf(view_corners_big[i], corners[i]);
    // A parameter the type does not prompt for is skipped, and its Bigfloat keeps its former
    // value.
    for (int16_t i = 0; i < 10; ++i)
        if (param_prompt_for_type(fractal_type, i, nullptr))
            long_double_to_bf(param_values_big[i], param_values[i]);
}

void tidy_corners_bignum()
{
    if (integer_math)
        return;
    uint16_t* c = view_corners_big;
    {
        BignumStackMark stack;
        const BigOffset cx = bf_stack_temp(), cy = bf_stack_temp();
        long double mag;
        double xmag, rotation, skew;
        corners_to_center_mag_bf(cx, cy, &mag, &xmag, &rotation, &skew);
        // A factor already exactly 1 or -1 is left alone, so the corners are not rebuilt and
        // rounded for nothing. With a drift of 0.01, say, 1.004 becomes 1 and -0.997 becomes -1.
        if (xmag != 1 && xmag != -1 && std::fabs(xmag) >= 1 - aspectdrift && std::fabs(xmag) <= 1 + aspectdrift) {
            xmag = xmag < 0 ? -1 : 1;
            center_mag_to_corners_bf(cx, cy, mag, xmag, rotation, skew);
        }
    }
    // The third corner snaps to a side it nearly touches. With xmin 0 and xmax 1, x3rd 0.00005
    // gives b * 10000 = 0.5, below a, and becomes 0; 0.0002 gives 2 and stays. The test on y keeps
    // the third corner from landing on (xmin, ymax) or (xmax, ymin), which would flatten the view.
    long double a = std::fabs(bf_difference(c[XMAX], c[X3RD])), b = std::fabs(bf_difference(c[X3RD], c[XMIN]));
    if (b < a && b * 10000 < a && bf_compare(c[YMAX], c[Y3RD]) != 0)
        bf_copy(c[X3RD], c[XMIN]);
    else if (a * 10000 < b && bf_compare(c[YMIN], c[Y3RD]) != 0)
        bf_copy(c[X3RD], c[XMAX]);
    // The same for y. It compares x3rd as the step above left it, so the two snaps together cannot
    // put the third corner on another one.
    a = std::fabs(bf_difference(c[YMAX], c[Y3RD]));
    b = std::fabs(bf_difference(c[Y3RD], c[YMIN]));
    if (b < a && b * 10000 < a && bf_compare(c[XMAX], c[X3RD]) != 0)
        bf_copy(c[Y3RD], c[YMIN]);
    else if (a * 10000 < b && bf_compare(c[XMIN], c[X3RD]) != 0)
        bf_copy(c[Y3RD], c[YMAX]);
}

void adjust_corners_bignum(double factor)
{
    constexpr long double plimit = 32767.99L;
    uint16_t* c = view_corners_big;
    BignumStackMark stack;
    const BigOffset cx = bf_stack_temp(), cy = bf_stack_temp(), t = bf_stack_temp();
    bf_add_safe(cx, c[XMIN], c[XMAX]);
    bf_half_in_place(cx);
    bf_add_safe(cy, c[YMIN], c[YMAX]);
    bf_half_in_place(cy);
    // A view of no width is opened a hair: v := v + v 5e-16.
    auto nudge = [&](BigOffset v) {
        long_double_to_bf(t, 5e-16L);
        const BigOffset p = bf_stack_temp();
        bf_multiply_safe(p, v, t);
        bf_add_to_safe(v, p);
    };
    // A view without rotation or skew keeps its third corner on (xmin,
    // ymin): every step below moves that corner with xmin and ymin.
    const bool plain = bf_compare(c[X3RD], c[XMIN]) == 0 && bf_compare(c[Y3RD], c[YMIN]) == 0;
    // The centre equals xmin when the view has no width. xmax is nudged and xmin moved as far the
    // other way, so cx stays the middle.
    if (bf_compare(cx, c[XMIN]) == 0) {
        nudge(c[XMAX]);
        bf_sub_safe(t, cx, c[XMAX]);
        bf_add_to_safe(c[XMIN], t);
    }
    if (bf_compare(cy, c[YMIN]) == 0) {
        nudge(c[YMAX]);
        bf_sub_safe(t, cy, c[YMAX]);
        bf_add_to_safe(c[YMIN], t);
    }
    if (plain) {
        bf_copy(c[X3RD], c[XMIN]);
        bf_copy(c[Y3RD], c[YMIN]);
    } else {
        if (bf_compare(cx, c[X3RD]) == 0)
            nudge(c[X3RD]);
        if (bf_compare(cy, c[Y3RD]) == 0)
            nudge(c[Y3RD]);
    }

    // The four corners: X = xmin, xmax, x3rd, xmax - x3rd + xmin; Y likewise.
    const BigOffset x4 = bf_stack_temp(), y4 = bf_stack_temp();
    // The fourth corner completes the parallelogram: xmin 0, xmax 4 and x3rd 1 give 3. It is a
    // temporary that only takes part in the extent and limit tests.
    bf_sub_safe(x4, c[XMAX], c[X3RD]);
    bf_add_to_safe(x4, c[XMIN]);
    bf_sub_safe(y4, c[YMAX], c[Y3RD]);
    bf_add_to_safe(y4, c[YMIN]);
    const BigOffset X[4] = {c[XMIN], c[XMAX], c[X3RD], x4};
    const BigOffset Y[4] = {c[YMAX], c[YMIN], c[Y3RD], y4};
    auto scale_all = [&](long double f) {
        long_double_to_bf(t, f);
        for (BigOffset v : X)
            scale_about(v, cx, t);
        for (BigOffset v : Y)
            scale_about(v, cy, t);
    };
    if (factor != 1)
        scale_all(factor);
    // The extent from the differences, which keep their digits.
    auto extent = [&](const BigOffset (&v)[4]) {
        // Both start at 0, the distance of v[0] from itself, so the loop can begin at 1.
        long double lo = 0, hi = 0;
        for (int i = 1; i < 4; ++i) {
            const long double d = bf_difference(v[i], v[0]);
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
        return hi - lo;
    };
    const long double ext = std::max(extent(X), extent(Y));
    // The widest extent allowed is 2 * 32767.99 = 65535.98. One of 131071.96 gives a scale of 0.5;
    // a narrower view gives 1 or more and is left as it is.
    const long double scale = 2 / ext * plimit;
    if (scale < 1)
        scale_all(scale);
    // The furthest overshoot past either limit, with its sign: 32770 gives 2.01 and -32770 gives
    // -2.01, and move subtracts it. Shrinking comes first, as a wider view could overshoot on both
    // sides.
    auto shift_of = [&](const BigOffset (&v)[4]) {
        long double shift = 0;
        for (BigOffset b : v) {
            const long double x = bf_to_long_double(b);
            if (x > plimit && x - plimit > shift)
                shift = x - plimit;
            if (x + plimit < 0 && x + plimit < shift)
                shift = x + plimit;
        }
        return shift;
    };
    const long double xshift = shift_of(X), yshift = shift_of(Y);
    // Shifted corners no longer match the part already drawn, so a resumable image starts afresh.
    if (calc_status == 2 && (xshift != 0 || yshift != 0) && pending_zoom_factor == 1.0)
        calc_status = 0;
    auto move = [&](const BigOffset (&v)[4], long double shift) {
        if (shift == 0)
            return;
        long_double_to_bf(t, shift);
        // Only the three stored corners move; the fourth is not read again.
        for (int i = 0; i < 3; ++i)
            bf_sub_from_safe(v[i], t);
    };
    move(X, xshift);
    move(Y, yshift);
    tidy_corners_bignum();
}
