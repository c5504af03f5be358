/*
 * Draws a window by walking the outlines of equal-coloured regions and filling their insides
 * without computing them. A row-by-row scan computes blank pixels until two computed in succession
 * agree, then walks the outline twice: the first walk computes the pixels it meets, the second
 * only reads them back and fills the blank spans between edges. The screen itself is the record of
 * progress, with colour 0 meaning not yet computed. An interrupt from the pixel routine queues the
 * rest of the window as a work item.
 */
#include <cstring>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/symmetry.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/messages.h"

namespace {
// Directions run clockwise: 0 up, 1 right, 2 down, 3 left. Adding 1 turns right, subtracting 1
// turns left, and the mask wraps 4 to 0 and -1 to 3.
inline void step(int& c, int& r, int dir)
{
    switch (dir & 3) {
    case 0: --r; break;
    case 1: ++c; break;
    case 2: ++r; break;
    default: --c; break;
    }
}
}

// Returns 0 when the window is finished, -1 when interrupted with the rest queued, and -2 when
// refused.
int16_t draw_boundary_trace()
{
    const char* why = nullptr;
    // A computed pixel of colour 0 would read as blank, to be computed again and again.
    if (inside == 0 || outside == 0)
        why = "inside=0 or outside=0";
    else if (color_count < 16)
        why = "< 16 colors";
    if (why) {
        // Refused: say so once and let the item (and the rest of the image)
        // be drawn in one pass instead of leaving it black.
        char text[80];
        std::strcpy(text, "Boundary tracing cannot be used with ");
        std::strcat(text, why);
        show_engine_message(0, text);
        drawing_mode = '1';
        return -2;
    }

    status_progress_kind = 2;
    int16_t last_fill = -1;
    int longest = 0;

    for (int r = calc_ystart; r <= calc_ystop; ++r) {
        status_row = int16_t(r);
        pixel_run_restart = 1;
        // Keeps a row's first pixel from matching the last one of the row above.
        pixel_color = 0;
        for (int c = calc_xstart; c <= calc_xstop; ++c) {
            status_col = int16_t(c);
            if (read_pixel_hook(int16_t(c), int16_t(r)) != 0)
                continue;
            const int16_t prev = pixel_color;
            pixel_col = int16_t(c);
            pixel_row = int16_t(r);
            if (pixel_routine() == -1)
                goto interrupted;
            pixel_run_restart = 0;
            if (pixel_color != prev)
                continue;
            {
                const int16_t T = pixel_color;
                const int16_t F = fillcolor > 0 ? fillcolor : T;
                int tc = c, tr = r;
                int coming = 3, going = 1, matches = 0;
                auto in_window = [&](int x, int y) {
                    // Rows above r are already complete, so the walk may not climb over its
                    // starting row.
                    return y >= r && x >= calc_xstart && x <= calc_xstop && y <= calc_ystop;
                };
                for (;;) {
                    int nc = tc, nr = tr;
                    step(nc, nr, going);
                    bool same = false;
                    if (in_window(nc, nr)) {
                        int16_t col = read_pixel_hook(int16_t(nc), int16_t(nr));
                        if (col == 0) {
                            pixel_col = int16_t(nc);
                            pixel_row = int16_t(nr);
                            if (pixel_routine() == -1)
                                goto interrupted;
                            col = pixel_color;
                        }
                        same = col == T;
                    }
                    if (same) {
                        if (matches < 4)
                            ++matches;
                        tc = nc;
                        tr = nr;
                        // After a move the left turn is tried first, then the others clockwise,
                        // which keeps the outside on the walker's left; coming points back to the
                        // pixel just left.
                        going = (going - 1) & 3;
                        coming = (going - 1) & 3;
                    } else {
                        going = (going + 1) & 3;
                        // From the start only right and down are tried; if neither matches, going
                        // reaches 3, equals coming, and the pixel stands alone.
                        if (going == coming && matches == 0)
                            break;
                    }
                    if (nc == c && nr == r)
                        break;
                }
                // Too short to enclose anything: a start and one matching neighbour to its right,
                // walked out and back, give 2. The count stops at 4, as only this test uses it.
                if (matches <= 3) {
                    pixel_color = 0;
                    pixel_run_restart = 1;
                    continue;
                }

                tc = c;
                tr = r;
                coming = 3;
                going = 1;
                do {
                    bool found = false;
                    int nc = tc, nr = tr;
                    for (;;) {
                        nc = tc;
                        nr = tr;
                        step(nc, nr, going);
                        if (in_window(nc, nr) && read_pixel_hook(int16_t(nc), int16_t(nr)) == T) {
                            found = true;
                            break;
                        }
                        going = (going + 1) & 3;
                        if (going == coming)
                            break;
                    }
                    if (found) {
                        // Clockwise, a downward move has the inside to its left, so the span is
                        // sought there. A left move counts only as the first after another
                        // direction; further left moves stay on the same row.
                        if (going == 2 || (going == 3 && coming != 1)) {
                            int right = nc - 1;
                            int16_t col = T;
                            while (right >= calc_xstart && (col = read_pixel_hook(int16_t(right), int16_t(nr))) == T)
                                --right;
                            // Only blank pixels are filled. With edges at columns 10 and 15 and
                            // blanks between, right is 14 and left stops at 11, a span of 4.
                            if (right >= calc_xstart && col == 0) {
                                int left = right;
                                while (left > calc_xstart && read_pixel_hook(int16_t(left - 1), int16_t(nr)) == 0)
                                    --left;
                                if (left == right) {
                                    plot_hook(int16_t(left), int16_t(nr), F);
                                } else {
                                    const int length = right - left + 1;
                                    // The buffer is refilled only for a new colour or a longer
                                    // span: after 40 pixels of one colour, 30 more of it reuse the
                                    // bytes. Its first longest bytes must therefore stay
                                    // last_fill.
                                    if (F != last_fill || length > longest) {
                                        std::memset(engine_row_buffer, uint8_t(F), size_t(length));
                                        last_fill = F;
                                        longest = length;
                                    }
                                    put_row_symmetric(int16_t(nr), int16_t(left), int16_t(right), engine_row_buffer);
                                }
                            }
                        }
                        tc = nc;
                        tr = nr;
                    } else {
                        // A dead end: going now equals coming, so the walk steps back the way it
                        // came without testing the pixel.
                        nc = tc;
                        nr = tr;
                        step(nc, nr, going);
                        tc = nc;
                        tr = nr;
                    }
                    going = (going - 1) & 3;
                    coming = (going - 1) & 3;
                } while (!(tc == c && tr == r));
                // The walk left a neighbour's colour in pixel_color; clearing it makes the scan
                // find a fresh matching pair before the next trace.
                pixel_run_restart = 1;
                pixel_color = 0;
            }
        }
    }
    return 0;

interrupted:
    if (showdot != 0)
        plot_hook(pixel_col, pixel_row, 0);
    // When only part of the height is computed, the rows mirroring the finished ones are dropped:
    // with yystart 0, yystop 199 and status_row 30, the bottom becomes 169.
    if (calc_ystop != yystop)
        calc_ystop = int16_t(yystop - status_row + yystart);
    // The item resumes at the scan position, not at the walk's pixel, so a broken-off trace does
    // not lose its start.
    add_work_item(xxstart, xxstop, status_col, status_row, calc_ystop, status_row, 0, work_sym);
    return -1;
}
