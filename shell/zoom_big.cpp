/*
 * Moves the view by arithmetic on the Bigfloat corners, to zoom in, to zoom out or to cut to a
 * pixel window. Both zooms first measure the pixel steps from the current corners and work out the
 * new centre in temporaries; only then does corners_about overwrite the corners and
 * float_corners_from_big refresh the doubles. The window routine and the restore change the
 * Bigfloat corners alone, so the double corners follow only when float_corners_from_big is called
 * after them.
 */
#include "shell/zoom_big.h"

#include "formulas/bignum/bignum.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"

namespace {

// These index view_corners_big, and the pointer list in float_corners_from_big has to keep the
// same order.
enum { XMIN, XMAX, YMIN, YMAX, X3RD, Y3RD };

// The steps across and down, from the corners as the Bigfloat image set-up
// takes them.
void big_steps(BigOffset dx, BigOffset dy)
{
    const uint16_t* c = view_corners_big;
    bf_sub_safe(dx, c[XMAX], c[X3RD]);
    bf_divide_by_int_in_place(dx, pixel_spans(xdots));
    bf_sub_safe(dy, c[YMAX], c[Y3RD]);
    bf_divide_by_int_in_place(dy, pixel_spans(ydots));
}

// The four corners at centre +- (xdots / 2) r dx and (ydots / 2) r dy.
void corners_about(BigOffset cx, BigOffset cy, BigOffset dx, BigOffset dy, long double r)
{
    uint16_t* c = view_corners_big;
    BignumStackMark stack;
    const BigOffset wx = bf_stack_temp(), wy = bf_stack_temp();
    // xdots / 2 is a whole division: 641 columns with r = 0.5 give a half width of 160 steps.
    bf_multiply_long_double(wx, dx, (xdots / 2) * r);
    bf_multiply_long_double(wy, dy, (ydots / 2) * r);
    bf_sub_safe(c[XMIN], cx, wx);
    bf_add_safe(c[XMAX], cx, wx);
    bf_sub_safe(c[YMIN], cy, wy);
    bf_add_safe(c[YMAX], cy, wy);
}

}  // namespace

void zoom_big_in(long double col, long double row, long double r)
{
    BignumStackMark stack;
    const BigOffset dx = bf_stack_temp(), dy = bf_stack_temp(), cx = bf_stack_temp(), cy = bf_stack_temp(), t = bf_stack_temp();
    big_steps(dx, dy);
    // Columns count from XMIN, but rows count down from YMAX, so the row's distance is subtracted
    // below.
    bf_multiply_long_double(t, dx, col);
    bf_add_safe(cx, view_corners_big[XMIN], t);
    bf_multiply_long_double(t, dy, row);
    bf_sub_safe(cy, view_corners_big[YMAX], t);
    corners_about(cx, cy, dx, dy, r);
    float_corners_from_big();
}

void zoom_big_out(long double nx, long double ny, long double r)
{
    BignumStackMark stack;
    const BigOffset dx = bf_stack_temp(), dy = bf_stack_temp(), cx = bf_stack_temp(), cy = bf_stack_temp(), t = bf_stack_temp();
    big_steps(dx, dy);
    bf_add_safe(cx, view_corners_big[XMIN], view_corners_big[XMAX]);
    bf_half_in_place(cx);
    // With nx = 2 and r = 4 the centre loses 8 dx.
    bf_multiply_long_double(t, dx, nx * r);
    bf_sub_from_safe(cx, t);
    bf_add_safe(cy, view_corners_big[YMIN], view_corners_big[YMAX]);
    bf_half_in_place(cy);
    bf_multiply_long_double(t, dy, ny * r);
    bf_add_to_safe(cy, t);
    corners_about(cx, cy, dx, dy, r);
    float_corners_from_big();
}

void window_corners_big(int16_t left, int16_t right, int16_t top, int16_t bottom)
{
    uint16_t* c = view_corners_big;
    const uint16_t d = uint16_t(xdots - 1), e = uint16_t(ydots - 1);
    // The whole image leaves the corners as they are (the products and
    // quotients below would only cut their last bits).
    const bool whole = left == 0 && right == d && top == 0 && bottom == e;
    if (!whole) {
        BignumStackMark stack;
        const BigOffset w = bf_stack_temp(), h = bf_stack_temp(), t = bf_stack_temp(), xmin = bf_stack_temp(), ymin = bf_stack_temp();
        // The old edges are copied because the first place call on each axis overwrites the base
        // that the second still needs.
        bf_copy(xmin, c[XMIN]);
        bf_copy(ymin, c[YMIN]);
        bf_sub_safe(w, c[XMAX], xmin);
        bf_sub_safe(h, c[YMAX], ymin);
        auto place = [&](BigOffset out, BigOffset base, BigOffset span, uint16_t k, uint16_t n) {
            // With d = 640, left = 160 and right = 480 put the edges at 1/4 and 3/4 of w from
            // xmin.
            bf_multiply_by_int_safe(t, span, k);
            bf_divide_by_int_in_place(t, n);
            bf_add_safe(out, base, t);
        };
        // A single column would mean dividing by 0, so its x corners stay.
        if (d > 0) {
            place(c[XMIN], xmin, w, uint16_t(left), d);
            place(c[XMAX], xmin, w, uint16_t(right), d);
        }
        if (e > 0) {
            // Rows run down while y runs up: bottom = e gives a factor of 0, the old YMIN.
            place(c[YMIN], ymin, h, uint16_t(e - bottom), e);
            place(c[YMAX], ymin, h, uint16_t(e - top), e);
        }
    }
    // With the third corner here, big_steps measures the full width and height.
    bf_copy(c[X3RD], c[XMIN]);
    bf_copy(c[Y3RD], c[YMIN]);
}

void float_corners_from_big()
{
    double* corners[6] = {&view_xmin, &view_xmax, &view_ymin, &view_ymax, &view_x3rd, &view_y3rd};
    for (int i = 0; i < 6; ++i)
        *corners[i] = double(bf_to_long_double(view_corners_big[i]));
}

void save_corners_big()
{
    for (int i = 0; i < 6; ++i)
        bf_copy(saved_corners_big[i], view_corners_big[i]);
}

void restore_corners_big()
{
    for (int i = 0; i < 6; ++i)
        bf_copy(view_corners_big[i], saved_corners_big[i]);
}
