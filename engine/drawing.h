// The drawing methods of the work-list driver: one and two passes,
// diffusion, solid guessing, boundary tracing and tesseral.
#pragma once
#include <cstdint>

// Status values read by the status screen.
extern int16_t status_progress_kind;   // 0 passes, 1 guessing, 2 boundary, 4 tesseral, 5 diffusion
extern int16_t status_row, status_col;

extern int16_t inside_pixels_only;

extern int16_t diffusion_bits;
extern int32_t diffusion_limit;
extern int32_t diffusion_counter;

extern int16_t guess_max_block, guess_half_block;
extern int16_t guess_plot, guess_right, guess_bottom;
extern int16_t guess_stop_pass;         // digit of "g1".."g6", 0 none
extern uint8_t three_pass_guess_phase;

// Row buffer shared by the span writers (2048 bytes).
extern uint8_t engine_row_buffer[2048];

int16_t draw_rows(int16_t pass);
int16_t draw_diffusion();
// Column and row offsets of the diffusion order, indexed by a counter byte.
uint8_t diffusion_x_offset(uint8_t b);
uint8_t diffusion_y_offset(uint8_t b);

int16_t guess_block_size();
int16_t draw_guessing();
int16_t guess_row(int16_t first, int16_t y, int16_t blocksize);
void guess_fill_block(int16_t buildrow, int16_t x, int16_t y, int16_t color);

int16_t draw_boundary_trace();
int16_t draw_tesseral();
// The Orbits drawing mode 'o' over the current item: 0 done, -1 set-up
// refused (the item drawn by guessing) or interrupted (the item re-queued).
int16_t draw_orbits_pass();
