/*
 * Draws a work item by splitting it into boxes: where the four edges of a box and a line through
 * its middle share one colour, the inside is filled instead of computed. Boxes wait on a stack
 * with the left or upper half on top, so the work runs depth first. Edge colours pass from a box
 * to its halves, and unknown ones are read back from the screen. When a key stops the work, the
 * place and size of the top box are packed into a new work item, and the next run repeats the same
 * splits, without computing, to find that box again.
 */
#include <cstring>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/symmetry.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"

namespace {
// The edges x1, x2, y1 and y2 are part of the box and already drawn when it is examined; the work
// left lies strictly inside them. top, bot, lft and rgt hold an edge's colour, -1 for mixed or -2
// for not known yet. The left and right edges are taken without their corners, which belong to the
// top and bottom.
struct Box {
    int16_t x1, x2, y1, y2;
    int16_t top, bot, lft, rgt;
};
// A push halves one side, and int16_t sides allow some thirty halvings, so the stack stays far
// below this.
constexpr int MAX_BOXES = 128;
Box boxes[MAX_BOXES];

// A computed line: its one colour, -1 mixed, -3 interrupted.
int16_t compute_line(bool along_row, int fixed, int from, int to)
{
    // The first pixel of a line does not follow on from the pixel computed before it, so the
    // restart mark is set for that one call.
    pixel_run_restart = 1;
    if (along_row) {
        pixel_col = int16_t(from);
        pixel_row = int16_t(fixed);
    } else {
        pixel_col = int16_t(fixed);
        pixel_row = int16_t(from);
    }
    int16_t c = pixel_routine();
    pixel_run_restart = 0;
    if (c < 0)
        return -3;
    int16_t result = c;
    for (int i = from + 1; i <= to; ++i) {
        if (along_row)
            pixel_col = int16_t(i);
        else
            pixel_row = int16_t(i);
        c = pixel_routine();
        if (c < 0)
            return -3;
        // A mixed line is still computed to its end, because its pixels have to be drawn in any
        // case.
        if (c != result)
            result = -1;
    }
    return result;
}

// Answers like compute_line but from the screen, so the line must be drawn already. It may stop at
// the first difference, as nothing is left to draw.
int16_t check_line(bool along_row, int fixed, int from, int to)
{
    const int16_t first = along_row ? read_pixel_hook(int16_t(from), int16_t(fixed))
                                    : read_pixel_hook(int16_t(fixed), int16_t(from));
    for (int i = from + 1; i <= to; ++i) {
        const int16_t c = along_row ? read_pixel_hook(int16_t(i), int16_t(fixed))
                                    : read_pixel_hook(int16_t(fixed), int16_t(i));
        if (c != first)
            return -1;
    }
    return first;
}

inline bool wider(const Box& b) { return b.y2 - b.y1 < b.x2 - b.x1; }

// Gives a k with 2^k greater than extent, small enough for the four bits above a 12-bit
// coordinate. An extent of 37 gives 6, since 32 <= 37 < 64.
int size_code(int extent)
{
    if (extent < 2)
        return 1;
    int k = 2;
    while ((1 << k) <= extent)
        ++k;
    return k;
}
}

int16_t draw_tesseral()
{
    // Set when the plot hook is neither the plain one nor the x-axis mirror, the two cases that
    // the row fill below handles by itself.
    guess_plot = (plot_hook != write_pixel_hook && plot_hook != plot_symmetry_xaxis) ? 1 : 0;
    int tp = 0;
    boxes[0] = Box{calc_xstart, calc_xstop, calc_ystart, calc_ystop, -2, -2, -2, -2};
    int fill_counter = 0;

    if (work_pass == 0) {
        Box& b = boxes[0];
        b.top = compute_line(true, calc_ystart, calc_xstart, calc_xstop);
        b.bot = compute_line(true, calc_ystop, calc_xstart, calc_xstop);
        b.lft = compute_line(false, calc_xstart, calc_ystart + 1, calc_ystop - 1);
        b.rgt = compute_line(false, calc_xstop, calc_ystart + 1, calc_ystop - 1);
        if (poll_engine_keys() != 0) {
            // Stopped during the outer frame: pass 0 makes the next run compute the frame again.
            add_work_item(xxstart, xxstop, xxstart, yystart, yystop, yystart, 0, work_sym);
            return -1;
        }
    } else {
        // Both words hold a size code in the top four bits and a start coordinate in the low
        // twelve. They are read as unsigned because a code of 8 or more sets the sign bit.
        const uint16_t r = uint16_t(work_resume_row), p = uint16_t(work_pass);
        const int cury = r & 0xFFF, ysize = 1 << (r >> 12);
        const int curx = p & 0xFFF, xsize = 1 << (p >> 12);
        // Repeats the main loop's splits without computing. Edge colours stay -2, so the main loop
        // will read them from the screen.
        for (;;) {
            Box& b = boxes[tp];
            if (wider(b)) {
                // The start column alone is not enough, as a box and its left half share x1; the
                // size tells them apart.
                if (b.x1 == curx && b.x2 - b.x1 - 2 < xsize)
                    break;
                const int16_t mid = int16_t((b.x1 + b.x2) >> 1);
                if (mid == b.x1 || tp + 1 >= MAX_BOXES)
                    break;   // the saved position names no box: go on from here
                const Box copy = b;
                b.x1 = mid;
                // If the saved column is at or beyond mid, the left half was finished before the
                // stop and is not stacked again.
                if (mid > curx) {
                    boxes[++tp] = copy;
                    boxes[tp].x2 = mid;
                }
            } else {
                if (b.y1 == cury && b.y2 - b.y1 - 2 < ysize)
                    break;
                const int16_t mid = int16_t((b.y1 + b.y2) >> 1);
                if (mid == b.y1 || tp + 1 >= MAX_BOXES)
                    break;
                const Box copy = b;
                b.y1 = mid;
                if (mid > cury) {
                    boxes[++tp] = copy;
                    boxes[tp].y2 = mid;
                }
            }
        }
    }

    status_progress_kind = 4;
    while (tp >= 0) {
        Box& b = boxes[tp];
        status_col = b.x1;
        status_row = b.y1;
        if (b.top != -1 && b.bot != -1 && b.lft != -1 && b.rgt != -1) {
            // Edges are looked at in turn, and the first one that rules out a fill ends the
            // checks, which saves screen reads.
            if (b.top == -2)
                b.top = check_line(true, b.y1, b.x1, b.x2);
            if (b.top != -1) {
                if (b.bot == -2)
                    b.bot = check_line(true, b.y2, b.x1, b.x2);
                if (b.bot == b.top) {
                    if (b.lft == -2)
                        b.lft = check_line(false, b.x1, b.y1 + 1, b.y2 - 1);
                    if (b.lft == b.top && b.rgt == -2)
                        b.rgt = check_line(false, b.x2, b.y1 + 1, b.y2 - 1);
                }
            }
            if (b.top != -1 && b.bot == b.top && b.lft == b.top && b.rgt == b.top) {
                // A frame of one colour can still enclose detail, so a line through the middle is
                // computed as a test before anything is filled.
                const int16_t mid = wider(b) ? compute_line(false, (b.x1 + b.x2) >> 1, b.y1 + 1, b.y2 - 1)
                                             : compute_line(true, (b.y1 + b.y2) >> 1, b.x1 + 1, b.x2 - 1);
                if (mid == -3)
                    goto interrupted;
                if (mid == b.top) {
                    // With fillcolor 0 the inside stays undrawn; a positive value replaces the
                    // colour, modulo color_count, and a negative one keeps the frame's colour.
                    if (fillcolor != 0) {
                        const int16_t color = fillcolor > 0 ? int16_t(fillcolor % color_count) : b.top;
                        if (guess_plot || b.x2 - b.x1 < 3) {
                            for (int x = b.x1 + 1; x < b.x2; ++x)
                                for (int y = b.y1 + 1; y < b.y2; ++y) {
                                    plot_hook(int16_t(x), int16_t(y), color);
                                    if (++fill_counter > 500) {
                                        fill_counter = 0;
                                        if (poll_engine_keys() != 0)
                                            goto interrupted;
                                    }
                                }
                        } else {
                            const int len = b.x2 - b.x1 - 1;
                            std::memset(engine_row_buffer, uint8_t(color), size_t(len));
                            for (int y = b.y1 + 1; y < b.y2; ++y) {
                                dib_put_row(int16_t(y), int16_t(b.x1 + 1), int16_t(b.x2 - 1), engine_row_buffer);
                                if (plot_hook != write_pixel_hook) {
                                    // The mirror row is written when it lies beyond the computed
                                    // part. With item rows 0 to 199 and calc_ystop 99, row 10 is
                                    // copied to row 189.
                                    const int j = yystop + yystart - y;
                                    if (calc_ystop < j && j < ydots)
                                        dib_put_row(int16_t(j), int16_t(b.x1 + 1), int16_t(b.x2 - 1), engine_row_buffer);
                                }
                                if (++fill_counter > 25) {
                                    fill_counter = 0;
                                    if (poll_engine_keys() != 0)
                                        goto interrupted;
                                }
                            }
                        }
                    }
                    --tp;
                    continue;
                }
            }
        }
        if (wider(b)) {
            const int16_t m = int16_t((b.x1 + b.x2) >> 1);
            const int16_t c = compute_line(false, m, b.y1 + 1, b.y2 - 1);
            if (c == -3)
                goto interrupted;
            // m is rounded down, so the right part is at least as wide as the left; if it has no
            // column inside, neither has the left and the box is done. Columns 10 to 13 give m =
            // 11: column 12 remains, and the left part has nothing inside.
            if (b.x2 - m > 1) {
                // Half of a mixed edge may be of one colour, so it becomes unknown again. Half of
                // a uniform edge stays uniform and needs no new check.
                if (b.top == -1)
                    b.top = -2;
                if (b.bot == -1)
                    b.bot = -2;
                if (m - b.x1 > 1 && tp + 1 < MAX_BOXES) {
                    Box copy = b;
                    copy.x2 = m;
                    copy.rgt = c;
                    b.x1 = m;
                    b.lft = c;
                    // The left half is worked on first, an order the resume search above relies
                    // on.
                    boxes[++tp] = copy;
                } else {
                    b.x1 = m;
                    b.lft = c;
                }
            } else {
                --tp;
            }
        } else {
            const int16_t m = int16_t((b.y1 + b.y2) >> 1);
            const int16_t c = compute_line(true, m, b.x1 + 1, b.x2 - 1);
            if (c == -3)
                goto interrupted;
            if (b.y2 - m > 1) {
                if (b.lft == -1)
                    b.lft = -2;
                if (b.rgt == -1)
                    b.rgt = -2;
                if (m - b.y1 > 1 && tp + 1 < MAX_BOXES) {
                    Box copy = b;
                    copy.y2 = m;
                    copy.bot = c;
                    b.y1 = m;
                    b.top = c;
                    boxes[++tp] = copy;
                } else {
                    b.y1 = m;
                    b.top = c;
                }
            } else {
                --tp;
            }
        }
    }
    return 0;

interrupted: {
    // The box on top is the unfinished one, as a box is popped after its last line or fill.
    // Columns 40 to 79 give extent 37, code 6 and a pass word of 6 * 4096 + 40 = 24616. A box
    // twice as wide from column 40 has extent 76, not below 64, so the search splits it further.
    const Box& b = boxes[tp];
    const int xs = size_code(b.x2 - b.x1 - 2);
    const int ys = size_code(b.y2 - b.y1 - 2);
    // The size code is at least 1, so the pass word is not 0 and the item cannot be taken for a
    // fresh one.
    add_work_item(xxstart, xxstop, xxstart, yystart, yystop,
                  int16_t(uint16_t((ys << 12) + b.y1)), int16_t(uint16_t((xs << 12) + b.x1)), work_sym);
    return -1;
}
}
