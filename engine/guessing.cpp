/*
 * Draws an image by computing points on a coarse grid, then halving the blocks pass by pass,
 * computing a new point where the colours around it differ and otherwise keeping a guess.
 * draw_guessing runs the passes and guess_row handles one row of blocks, reading earlier points
 * back from the display, so each pass needs the previous one drawn. Bit tables let later passes
 * skip flat areas. An interruption or other waiting work puts the region on the work list with its
 * pass and row, to be resumed later.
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
#include "services/later_routines.h"

int16_t guess_max_block = 4, guess_half_block = 2;
int16_t guess_plot = 0, guess_right = 0, guess_bottom = 0;
int16_t guess_stop_pass = 0;
uint8_t three_pass_guess_phase = 0;

namespace {
// The outer word rows and columns are a border, so rows 1..5 hold 5 x 16 = 80 block rows and
// columns 1..200 the block columns. guess_block_size picks blocks large enough for these limits.
constexpr int BIT_ROWS = 7, BIT_COLS = 202;
// The first pass marks table 1 where a block needed computing; table 0 is the widened copy that
// later passes read. One bit stands for one block of the largest size.
uint16_t done_bits[2][BIT_ROWS][BIT_COLS];
uint8_t guess_rows[2][2048];

inline int16_t read(int x, int y) { return read_pixel_hook(int16_t(x), int16_t(y)); }

// Computes a point; false when the pixel routine reports an interruption.
inline bool compute(int16_t& out, int x, int y)
{
    pixel_col = int16_t(x);
    pixel_row = int16_t(y);
    const int16_t c = pixel_routine();
    if (c == -1)
        return false;
    out = c;
    return true;
}

inline int round_down(int v, int m) { return (v / m) * m; }

void fill_table(int t, uint16_t v)
{
    for (auto& r : done_bits[t])
        for (auto& w : r)
            w = v;
}

// The colours are dropped here because guess_row reads them back from the display. The corners
// below a block row must therefore be computed before that row is guessed.
int16_t compute_corner_row(int16_t y)
{
    for (int x = calc_xstart; x <= calc_xstop; x += guess_max_block) {
        int16_t c;
        if (!compute(c, x, y))
            return -1;
        pixel_run_restart = 0;
    }
    return 0;
}
}

int16_t guess_block_size()
{
    // A height of 768 passes 300 and 600 and gives 16. A 2000 x 200 image starts at 4 and is
    // raised to 16 below, since 8 x 200 covers just 1600 columns.
    int16_t bs = 4;
    int t = 300;
    while (ydots >= t) {
        bs = int16_t(bs * 2);
        t *= 2;
    }
    while (bs * 200 < xdots || bs * 80 < ydots)
        bs = int16_t(bs * 2);
    return bs;
}

void guess_fill_block(int16_t buildrow, int16_t x, int16_t y, int16_t color)
{
    const int h = guess_half_block;
    int xl = x + h;
    if (xl > calc_xstop + 1)
        xl = calc_xstop + 1;
    if (buildrow >= 0 && !guess_plot) {
        for (int i = x; i < xl; ++i)
            if (i >= 0 && i < 2048)
                guess_rows[buildrow][i] = uint8_t(color);
        // The buffered rows are drawn from xxstart on, but rounding can start a block left of it;
        // such a block falls through and is plotted directly.
        if (x >= xxstart)
            return;
    }
    if (y > calc_ystop)
        return;
    int yl = y + h;
    if (yl > calc_ystop + 1)
        yl = calc_ystop + 1;
    for (int i = x + 1; i < xl; ++i)
        plot_hook(int16_t(i), y, color);
    for (int r = y + 1; r < yl; ++r)
        for (int i = x; i < xl; ++i)
            plot_hook(int16_t(i), int16_t(r), color);
}

int16_t guess_row(int16_t first, int16_t y, int16_t bs)
{
    const int h = bs / 2;
    guess_half_block = int16_t(h);
    const int gmb = guess_max_block;
    const int block_row = y / gmb;
    // Block row 20 lands in word row 2, bit 4; the added 1 leaves the border row free.
    const int word_row = block_row / 16 + 1;
    const uint16_t bit = uint16_t(1u << (block_row % 16));
    uint16_t (*table)[BIT_COLS] = done_bits[first ? 1 : 0];
    int skip = calc_xstart / gmb;

    // The first digit is the column and the second the row: 1 is half a block before the corner, 2
    // the corner, 3 half a block after it and 4 a full block after. So c22 is at (x, y) and c31 at
    // (x + h, y - h).
    int16_t c21, c31, c41 = 0, c12, c22, c32, c42 = 0, c13, c23, c33, c24, c44 = 0;
    // 1 marks a guess that may still be computed, 0 a point that needs no more work and -1 a point
    // outside the area.
    int g12, g13, g23, g32, g33;
    int16_t prev = -1;
    c24 = c12 = c13 = c22 = read(calc_xstart, y);
    c31 = c21 = read(calc_xstart, y == 0 ? 0 : y - h);
    if (y + bs <= calc_ystop)
        c24 = read(calc_xstart, y + bs);
    else if (!guess_bottom)
        c24 = -1;
    g12 = g13 = 0;

    for (int x = calc_xstart; x <= calc_xstop;) {
        if (x % gmb == 0) {
            ++skip;
            if (!first && (table[word_row][skip] & bit) == 0) {
                x += gmb;
                // A skipped block and its neighbours were flat in the first pass, so c22 also
                // serves as the next corner's colour and as that of the points around it.
                prev = c31 = c21 = c24 = c12 = c13 = c22;
                g12 = g13 = 0;
                continue;
            }
        }
        if (first)
            guess_fill_block(0, int16_t(x), y, c22);

        if (x + h > calc_xstop) {
            if (!guess_right)
                c31 = -1;
        } else if (y > 0) {
            c31 = read(x + h, y - h);
        }
        if (x + bs <= calc_xstop) {
            if (y + bs <= calc_ystop)
                c44 = read(x + bs, y + bs);
            c41 = read(x + bs, y == 0 ? 0 : y - h);
            c42 = read(x + bs, y);
        } else if (!guess_right) {
            c41 = c42 = c44 = -1;
        }
        if (y + bs > calc_ystop)
            c44 = guess_bottom ? c42 : int16_t(-1);

        c23 = c32 = c33 = c22;
        g23 = g32 = g33 = 1;
        if (y + h > calc_ystop) {
            if (!guess_bottom)
                c23 = c33 = -1;
            g23 = g33 = -1;
            g13 = 0;
        }
        if (x + h > calc_xstop) {
            if (!guess_right)
                c32 = c33 = -1;
            g32 = g33 = -1;
        }

        // A computed point can upset a guess tested earlier, so the tests repeat until none fires.
        // A flag drops to 0 once its point is computed, which limits a block to three computations
        // here.
        for (;;) {
            if (g33 > 0 && (c33 != c44 || c33 != c42 || c33 != c24 || c33 != c32 || c33 != c23)) {
                if (!compute(c33, x + h, y + h))
                    return -1;
                g33 = 0;
            }
            if (g32 > 0 && (c32 != c33 || c32 != c42 || c32 != c31 || c32 != c21 || c32 != c41 || c32 != c23)) {
                if (!compute(c32, x + h, y))
                    return -1;
                g32 = 0;
                continue;
            }
            if (g23 > 0 && (c23 != c33 || c23 != c24 || c23 != c13 || c23 != c12 || c23 != c32)) {
                if (!compute(c23, x, y + h))
                    return -1;
                g23 = 0;
                continue;
            }
            break;
        }

        if (first && (g23 == 0 || g32 == 0 || g33 == 0))
            table[word_row][skip] |= bit;

        if (h > 1) {
            if (first) {
                if (guess_plot) {
                    if (g23 > 0)
                        plot_hook(int16_t(x), int16_t(y + h), c23);
                    if (g32 > 0)
                        plot_hook(int16_t(x + h), y, c32);
                    if (g33 > 0)
                        plot_hook(int16_t(x + h), int16_t(y + h), c33);
                }
                guess_fill_block(1, int16_t(x), int16_t(y + h), c23);
                guess_fill_block(0, int16_t(x + h), y, c32);
                guess_fill_block(1, int16_t(x + h), int16_t(y + h), c33);
            } else {
                // The coarser pass already filled the block with the corner's colour, so just the
                // quarters that differ are drawn.
                if (c23 != c22)
                    guess_fill_block(-1, int16_t(x), int16_t(y + h), c23);
                if (c32 != c22)
                    guess_fill_block(-1, int16_t(x + h), y, c32);
                if (c33 != c22)
                    guess_fill_block(-1, int16_t(x + h), int16_t(y + h), c33);
            }
        }

        // Looks back at the point above, in the row already done. If it and the points around it
        // share one colour it was probably guessed, and a change beside the corner makes that
        // doubtful, so it is computed after all. Testing y > 0 first keeps the reads at y - bs
        // inside the image.
        const bool fix21 = (c22 != c12 || c22 != c32) && c21 == c22 && c21 == c31 && c21 == prev && y > 0
                           && (x == calc_xstart || c21 == read(x - h, y - bs))
                           && (x + h > calc_xstop || c21 == read(x + h, y - bs))
                           && c21 == read(x, y - bs);
        const bool fix31 = c22 != c32 && c31 == c22 && c31 == c42 && c31 == c21 && c31 == c41 && y > 0
                           && x + h <= calc_xstop
                           && c31 == read(x + h, y - bs)
                           && (x + bs > calc_xstop || c31 == read(x + bs, y - bs))
                           && c31 == read(x, y - bs);
        // Taken before c31 may be recomputed, so the next block compares with the earlier colour.
        prev = c31;
        if (fix21) {
            if (!compute(c21, x, y - h))
                return -1;
            if (h > 1 && c21 != c22)
                guess_fill_block(-1, int16_t(x), int16_t(y - h), c21);
        }
        if (fix31) {
            if (!compute(c31, x + h, y - h))
                return -1;
            if (h > 1 && c31 != c22)
                guess_fill_block(-1, int16_t(x + h), int16_t(y - h), c31);
        }
        // A change below the corner also casts doubt on the guesses half a block to the left;
        // computed points there have flag 0 and are left alone.
        if (c23 != c22) {
            if (g12 > 0) {
                if (!compute(c12, x - h, y))
                    return -1;
                if (h > 1 && c12 != c22)
                    guess_fill_block(-1, int16_t(x - h), y, c12);
            }
            if (g13 > 0) {
                if (!compute(c13, x - h, y + h))
                    return -1;
                if (h > 1 && c13 != c22)
                    guess_fill_block(-1, int16_t(x - h), int16_t(y + h), c13);
            }
        }

        // Slides the window one block right: with x = 32 and bs = 16, c42 at 48 becomes the corner
        // and c32 at 40 becomes c12, half a block to its left.
        c22 = c42;
        c24 = c44;
        c13 = c33;
        c31 = c21 = c41;
        c12 = c32;
        g12 = g32;
        g13 = g33;
        x += bs;
    }

    if (!first || guess_plot)
        return 0;

    for (int i = 0; i < h; ++i) {
        if (y + i <= calc_ystop)
            dib_put_row(int16_t(y + i), xxstart, calc_xstop, &guess_rows[0][xxstart]);
        if (y + i + h <= calc_ystop)
            dib_put_row(int16_t(y + i + h), xxstart, calc_xstop, &guess_rows[1][xxstart]);
        if (poll_events() != 0)
            return -1;
    }
    if (plot_hook == write_pixel_hook)
        return 0;
    if (plot_hook == plot_symmetry_origin) {
        // Origin symmetry mirrors left and right as well, so the buffers are reversed in place;
        // the next block row refills them.
        for (int b = 0; b < 2; ++b)
            for (int i = xxstart, j = calc_xstop; i < j; ++i, --j) {
                const uint8_t t = guess_rows[b][i];
                guess_rows[b][i] = guess_rows[b][j];
                guess_rows[b][j] = t;
            }
    }
    for (int i = 0; i < h; ++i) {
        // Rows are mirrored about the region's middle: with yystart 0 and yystop 479, row 16 also
        // goes to row 463.
        int j = yystop + yystart - y - i;
        if (calc_ystop < j && j < ydots)
            dib_put_row(int16_t(j), xxstart, calc_xstop, &guess_rows[0][xxstart]);
        j = yystop + yystart - y - i - h;
        if (calc_ystop < j && j < ydots)
            dib_put_row(int16_t(j), xxstart, calc_xstop, &guess_rows[1][xxstart]);
        if (poll_events() != 0)
            return -1;
    }
    return 0;
}

int16_t draw_guessing()
{
    guess_plot = (plot_hook != write_pixel_hook && plot_hook != plot_symmetry_xaxis
                  && plot_hook != plot_symmetry_origin) ? 1 : 0;
    guess_right = guess_bottom = 0;
    if (debugflag == 472) {
        if (plot_hook == plot_symmetry_xaxis || (plot_hook == write_pixel_hook && calc_ystop + 1 == ydots))
            guess_bottom = 1;
        if (plot_hook == plot_symmetry_origin
            || ((plot_hook == write_pixel_hook || plot_hook == plot_symmetry_xaxis) && calc_xstop + 1 == xdots))
            guess_right = 1;
    }
    guess_max_block = guess_block_size();
    const int gmb = guess_max_block;
    total_passes = 0;
    for (int b = gmb; b > 1; b >>= 1)
        ++total_passes;
    // Rounding down keeps all passes on one grid and in line with the bit table's columns: 37
    // becomes 32 for blocks of 16.
    calc_xstart = int16_t(round_down(calc_xstart, gmb));
    calc_ystart = int16_t(round_down(work_resume_row, gmb));
    status_progress_kind = 1;

    if (work_pass == 0) {
        current_pass = 1;
        if (yystart >= calc_ystart) {
            status_row = 0;
            fill_table(1, 0);
            pixel_run_restart = 1;
            if (compute_corner_row(calc_ystart) == -1) {
                add_work_item(xxstart, xxstop, work_resume_col, yystart, yystop, work_resume_row, 0, work_sym);
                return 0;
            }
        } else {
            // On resuming midway the marks of the finished rows cannot be relied on, so every
            // block counts as needing work.
            fill_table(1, 0xFFFF);
        }
        for (int y = calc_ystart; y <= calc_ystop; y += gmb) {
            status_row = int16_t(y);
            bool interrupted = false;
            if (y + gmb <= calc_ystop) {
                pixel_run_restart = 1;
                interrupted = compute_corner_row(int16_t(y + gmb)) == -1;
            }
            if (!interrupted)
                interrupted = guess_row(1, int16_t(y), int16_t(gmb)) == -1;
            if (interrupted) {
                add_work_item(xxstart, xxstop, xxstart, yystart, yystop, int16_t(y > yystart ? y : yystart), 0, work_sym);
                return 0;
            }
        }
        if (work_list_count > 0) {
            add_work_item(xxstart, xxstop, xxstart, yystart, yystop, yystart, 1, work_sym);
            return 0;
        }
        work_pass = 1;
        calc_ystart = int16_t(round_down(yystart, gmb));

        const int xl = (calc_xstop + gmb) / gmb + 1;
        const int yl = ((calc_ystop + gmb) / gmb + 15) / 16 + 1;
        // Marking the column past the last block makes later passes look at the rightmost blocks:
        // with calc_xstop 799 and blocks of 16, xl is 51 and the last block has column 50.
        if (!guess_right)
            for (int r = 0; r <= yl && r < BIT_ROWS; ++r)
                done_bits[1][r][xl] = 0xFFFF;
        if (!guess_bottom) {
            const int j = (calc_ystop + gmb) / gmb + 1;
            for (int c = 0; c <= xl; ++c)
                done_bits[1][j / 16 + 1][c] |= uint16_t(1u << (j % 16));
        }
        for (int r = 1; r <= yl - 1; ++r)
            for (int c = 1; c <= xl - 1; ++c) {
                const uint16_t(*t1)[BIT_COLS] = done_bits[1];
                const uint16_t u = uint16_t(t1[r][c - 1] | t1[r][c] | t1[r][c + 1]);
                const uint16_t above = uint16_t(t1[r - 1][c - 1] | t1[r - 1][c] | t1[r - 1][c + 1]);
                const uint16_t below = uint16_t(t1[r + 1][c - 1] | t1[r + 1][c] | t1[r + 1][c + 1]);
                // Sets a bit when its block or one of the eight around it is marked. Shifts by 1
                // reach block rows in the same word; shifts by 15 carry over from the words above
                // and below. Writing to the other table keeps the spread to one block.
                done_bits[0][r][c] = uint16_t(u | (u >> 1) | uint16_t(u << 1) | (above >> 15) | uint16_t(below << 15));
            }
    } else {
        fill_table(0, 0xFFFF);
    }

    if (three_pass_guess_phase)
        return 0;

    // With blocks of 16 and work_pass 1 this is 16, which the loop halves to 8 before use;
    // resuming with work_pass 2 starts at 4.
    int bs = gmb >> (work_pass - 1);
    for (;;) {
        pixel_run_restart = 0;
        bs /= 2;
        if (bs < 2)
            break;
        if (guess_stop_pass > 0 && work_pass >= guess_stop_pass)
            break;
        current_pass = int16_t(work_pass + 1);
        for (int y = calc_ystart; y <= calc_ystop; y += bs) {
            status_row = int16_t(y);
            if (guess_row(0, int16_t(y), int16_t(bs)) == -1) {
                add_work_item(xxstart, xxstop, xxstart, yystart, yystop, int16_t(y > yystart ? y : yystart), work_pass, work_sym);
                return 0;
            }
        }
        ++work_pass;
        // After the pass with bs 2 no finer pass is left, so the region is not queued again.
        if (work_list_count > 0 && bs > 2) {
            add_work_item(xxstart, xxstop, xxstart, yystart, yystop, yystart, work_pass, work_sym);
            return 0;
        }
        // A resume row applies to the first pass run here; the next pass must cover the region
        // from its top.
        calc_ystart = int16_t(round_down(yystart, gmb));
    }
    return 0;
}
