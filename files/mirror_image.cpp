#include "files/mirror_image.h"

#include "formulas/bignum/bignum.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"

namespace {

enum { XMIN, XMAX, YMIN, YMAX, X3RD, Y3RD };

void swap_pixels(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    const int16_t a = dib_get_pixel(x1, y1);
    const int16_t b = dib_get_pixel(x2, y2);
    write_pixel_hook(x1, y1, b);
    write_pixel_hook(x2, y2, a);
}

void mirror_pixels(int16_t command)
{
    if (command == MIRROR_TOP_BOTTOM) {
        for (int16_t i = 0; i < ydots / 2; ++i) {
            if (poll_events() != 0)
                return;
            for (int16_t j = 0; j < xdots; ++j)
                swap_pixels(j, i, j, int16_t(ydots - 1 - i));
        }
        return;
    }
    // Left-right and both go column by column; "both" turns only the
    // columns it swaps upside down, so an odd middle column stays as it is.
    const bool both = command == MIRROR_BOTH;
    for (int16_t i = 0; i < xdots / 2; ++i) {
        if (poll_events() != 0)
            return;
        for (int16_t j = 0; j < ydots; ++j)
            swap_pixels(i, j, int16_t(xdots - 1 - i), both ? int16_t(ydots - 1 - j) : j);
    }
}

// The corners as a parallelogram: top-left (xmin, ymax), bottom-right
// (xmax, ymin), bottom-left (x3rd, y3rd) and the fourth, top-right, at
// (xmin + xmax - x3rd, ymin + ymax - y3rd).  Each mirror moves three of the
// four points into the places that the corners name; `from` holds, for
// xmin..y3rd of the result, the old corner it is taken from (6 and 7: the
// fourth corner's x and y).
enum { X4TH = 6, Y4TH = 7 };
struct CornerMove { int from[6]; };
constexpr CornerMove moves[3] = {
    // Left-right: top-left <- top-right, bottom-right <- bottom-left,
    // bottom-left <- bottom-right.
    {{X4TH, X3RD, Y3RD, Y4TH, XMAX, YMIN}},
    // Top-bottom: top-left <- bottom-left, bottom-right <- top-right,
    // bottom-left <- top-left.
    {{X3RD, X4TH, Y4TH, Y3RD, XMIN, YMAX}},
    // Both: top-left <- bottom-right, bottom-right <- top-left,
    // bottom-left <- top-right.
    {{XMAX, XMIN, YMAX, YMIN, X4TH, Y4TH}},
};

void mirror_double_corners(const CornerMove& move, double out[6])
{
    const double old[8] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd,
                           view_xmin + view_xmax - view_x3rd, view_ymin + view_ymax - view_y3rd};
    for (int i = 0; i < 6; ++i)
        out[i] = old[move.from[i]];
}

// The same on the Bigfloat corners, into the Bigfloat saved corners.
void mirror_big_corners(const CornerMove& move)
{
    BignumStackMark stack;
    const BigOffset x4 = bf_stack_temp(), y4 = bf_stack_temp();
    const uint16_t* c = view_corners_big;
    bf_add_safe(x4, c[XMIN], c[XMAX]);
    bf_sub_from_safe(x4, c[X3RD]);
    bf_add_safe(y4, c[YMIN], c[YMAX]);
    bf_sub_from_safe(y4, c[Y3RD]);
    const BigOffset old[8] = {c[XMIN], c[XMAX], c[YMIN], c[YMAX], c[X3RD], c[Y3RD], x4, y4};
    for (int i = 0; i < 6; ++i)
        bf_copy(saved_corners_big[i], old[move.from[i]]);
}

}  // namespace

int16_t mirror_image(int16_t command)
{
    if (command < MIRROR_LEFT_RIGHT || command > MIRROR_BOTH)
        return 0;
    if (current_type_entry != nullptr && (current_type_entry->fractal_flags & FT_NO_ROTATE) != 0)
        return 0;
    if (calc_status == 1 || calc_status == 2)
        return 0;
    if (bf_math != 0)
        cancel_zoom_preview();

    mirror_pixels(command);

    const CornerMove& move = moves[command - MIRROR_LEFT_RIGHT];
    double corners[6];
    mirror_double_corners(move, corners);
    if (bf_math != 0)
        mirror_big_corners(move);
    calc_status = 0;
    restore_view_from_saved(corners);
    return 1;
}
