/*
 * Computes the pixels of the current window in one of two orders: row by row in one or two passes,
 * or scattered so that a coarse picture fills the window early and is refined. Both orders set
 * pixel_col and pixel_row, call pixel_routine and return -1 as soon as it does, or 0 at the end.
 * The window, the resume position and, for the scattered order, diffusion_bits and diffusion_limit
 * must be set beforehand. An interrupted scattered drawing leaves its step in diffusion_counter.
 */
#include <cmath>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/symmetry.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"

// draw_rows sets 0 here and draw_diffusion 5.
int16_t status_progress_kind = -1;
int16_t status_row = 0, status_col = 0;
int16_t inside_pixels_only = 0;
int16_t diffusion_bits = 0;
int32_t diffusion_limit = 0;
int32_t diffusion_counter = 0;
uint8_t engine_row_buffer[2048];

int16_t draw_rows(int16_t pass)
{
    status_progress_kind = 0;
    current_pass = pass;
    int16_t row = work_resume_row;
    int16_t col = work_resume_col;
    while (row <= calc_ystop) {
        status_row = row;
        pixel_run_restart = 1;
        while (col <= calc_xstop) {
            // Skips pixels not shown in the inside colour. The test is off while resuming, so the
            // pixel that was interrupted still reaches pixel_routine.
            if (inside_pixels_only && !resuming && read_pixel_hook(col, row) != inside) {
                ++col;
                continue;
            }
            // Pass 1 has computed the points with even row and column, so a second pass takes only
            // the other three of each 2 by 2 block, unless drawing_mode is '1'.
            if (pass == 1 || drawing_mode == '1' || (row & 1) || (col & 1)) {
                pixel_col = col;
                pixel_row = row;
                const int16_t c = pixel_routine();
                if (c == -1)
                    return -1;
                resuming = 0;
                pixel_run_restart = 0;
                if (pass == 1) {
                    // Pass 1 copies the colour over the rest of the 2 by 2 block, clipped at the
                    // window's edge. An odd starting row or column has no full block and is
                    // covered singly.
                    if ((row & 1) == 0 && row < calc_ystop) {
                        plot_hook(col, int16_t(row + 1), c);
                        if ((col & 1) == 0 && col < calc_xstop)
                            plot_hook(int16_t(col + 1), int16_t(row + 1), c);
                    }
                    if ((col & 1) == 0 && col < calc_xstop) {
                        // With the increment at the end of the loop this makes a step of two
                        // columns.
                        ++col;
                        plot_hook(col, row, c);
                    }
                }
            }
            ++col;
        }
        // Only the first row starts at the resumed column.
        col = calc_xstart;
        if (pass == 1 && (row & 1) == 0)
            row = int16_t(row + 2);
        else
            row = int16_t(row + 1);
    }
    pixel_row = row;
    return 0;
}

// Bits 0, 2, 4 and 6 in reverse order, so the lowest makes the largest jump: 1 gives 8, 4 gives 4
// and 5 gives 12.
uint8_t diffusion_x_offset(uint8_t b)
{
    const int b0 = b & 1, b2 = (b >> 2) & 1, b4 = (b >> 4) & 1, b6 = (b >> 6) & 1;
    return uint8_t(8 * b0 + 4 * b2 + 2 * b4 + b6);
}

// Adds the bits in pairs, modulo 16. With diffusion_x_offset, 0 to 3 give (0,0), (8,8), (0,8) and
// (8,0), one point in each quarter of a 16 by 16 square.
uint8_t diffusion_y_offset(uint8_t b)
{
    auto bit = [b](int i) { return (b >> i) & 1; };
    return uint8_t((8 * (bit(0) + bit(1)) + 4 * (bit(2) + bit(3)) + 2 * (bit(4) + bit(5)) + (bit(6) + bit(7))) % 16);
}

namespace {
struct DiffusionTables {
    uint8_t x[256], y[256];
    DiffusionTables()
    {
        for (int i = 0; i < 256; ++i) {
            x[i] = diffusion_x_offset(uint8_t(i));
            y[i] = diffusion_y_offset(uint8_t(i));
        }
    }
};
const DiffusionTables& diffusion_tables()
{
    static const DiffusionTables t;
    return t;
}

// Computes one pixel of the diffusion order and, while the blocks still
// grow, draws it as a square.
int16_t diffusion_pixel(int16_t col, int16_t row, int32_t k)
{
    pixel_col = col;
    pixel_row = row;
    // Successive pixels of this order are not neighbours, so each starts a new run.
    pixel_run_restart = 1;
    const int16_t c = pixel_routine();
    if (c == -1)
        return -1;
    pixel_run_restart = 0;
    if (k < diffusion_limit / 2 && fillcolor != 0) {
        // The 0.5 keeps the logarithm finite at step 0, giving -1. With 8 diffusion bits, step 0
        // draws a block of 16, steps 1 to 3 blocks of 8 and step 4 a block of 4.
        const int lg = int(std::log2(double(k) + 0.5));
        const int sz = 1 << ((diffusion_bits - lg - 1) / 2);
        if (sz > 1) {
            int16_t last = int16_t(col + sz - 1);
            if (last > calc_xstop)
                last = calc_xstop;
            int16_t bottom = int16_t(row + sz - 1);
            if (bottom > calc_ystop)
                bottom = calc_ystop;
            const int len = last - col + 1;
            for (int i = 0; i < len; ++i)
                engine_row_buffer[i] = uint8_t(c);
            for (int16_t r = row; r <= bottom; ++r)
                put_row_symmetric(r, col, last, engine_row_buffer);
        }
    }
    return 0;
}
}

int16_t draw_diffusion()
{
    const DiffusionTables& t = diffusion_tables();
    status_progress_kind = 5;
    // The window is tiled with squares of side s, and each step computes the same point in every
    // square. With 8 bits s is 16, and a width of 100 gives 6 squares and a strip of 4.
    const int s = 1 << (diffusion_bits / 2);
    const int width = calc_xstop - calc_xstart + 1, height = calc_ystop - calc_ystart + 1;
    const int nx = width / s, ny = height / s;
    const int rx = width - s * nx, ry = height - s * ny;
    const int shift = 12 - diffusion_bits / 2;
    // The step to resume at is packed into two work fields: row 1 and pass 2 give 65538.
    if (calc_ystart != work_resume_row || work_pass != 0)
        diffusion_counter = int32_t((uint32_t(uint16_t(work_resume_row)) << 16) | uint16_t(work_pass));
    else
        diffusion_counter = 0;
    for (int32_t k = diffusion_counter; k < diffusion_limit; ++k) {
        // The lowest byte of k supplies the top four bits of each offset, so early steps lie far
        // apart. With 8 bits the shift is 8, and step 1 gives 2048 >> 8 = 8 for both x and y.
        const uint8_t c0 = uint8_t(k), c1 = uint8_t(k >> 8), c2 = uint8_t(k >> 16);
        const int x = ((t.x[c0] * 16 + t.x[c1]) * 16 + t.x[c2]) >> shift;
        const int y = ((t.y[c0] * 16 + t.y[c1]) * 16 + t.y[c2]) >> shift;
        // The pixels of step k in the column of square i (false: interrupted).
        auto column = [&](int i) {
            const int16_t col = int16_t(calc_xstart + x + i * s);
            for (int j = 0; j < ny; ++j)
                if (diffusion_pixel(col, int16_t(calc_ystart + y + j * s), k) == -1)
                    return false;
            // The cut-off square at the bottom has this point only if y lies within the leftover
            // rows; the strip on the right is tested likewise with x.
            return !(y < ry && diffusion_pixel(col, int16_t(calc_ystart + y + ny * s), k) == -1);
        };
        for (int i = 0; i < nx; ++i)
            if (!column(i)) {
                // The counter stays at k, so a resume repeats the whole step, including squares
                // already done.
                diffusion_counter = k;
                return -1;
            }
        if (x < rx && !column(nx)) {
            diffusion_counter = k;
            return -1;
        }
        diffusion_counter = k + 1;
    }
    return 0;
}
