// Symmetry set-up for a work item and the plotters that mirror each
// computed point.
#pragma once
#include <cstdint>

extern int16_t xaxis_row, yaxis_col;          // -1 when off screen or unusable
extern int16_t xaxis_between, yaxis_between;  // the axis lies between that row (column) and the next
extern int16_t pi_period_pixels;

void choose_symmetry(int16_t sym, int16_t uselist);
int16_t symmetry_split_xaxis(int16_t row, int16_t between);
int16_t symmetry_split_yaxis(int16_t col, int16_t between);

void plot_symmetry_xaxis(int16_t col, int16_t row, int16_t color);
void plot_symmetry_yaxis(int16_t col, int16_t row, int16_t color);
void plot_symmetry_origin(int16_t col, int16_t row, int16_t color);
void plot_symmetry_xyaxis(int16_t col, int16_t row, int16_t color);
void plot_symmetry_xaxis_basin(int16_t col, int16_t row, int16_t color);
void plot_symmetry_xyaxis_basin(int16_t col, int16_t row, int16_t color);
void plot_symmetry_pi(int16_t col, int16_t row, int16_t color);
void plot_symmetry_pi_origin(int16_t col, int16_t row, int16_t color);
void plot_symmetry_pi_xyaxis(int16_t col, int16_t row, int16_t color);
void plot_screen_and_targa(int16_t col, int16_t row, int16_t color);
void plot_nothing(int16_t col, int16_t row, int16_t color);

// The basin colour of the conjugate root (mirror in x), for n roots.
int16_t basin_conjugate_color(int16_t color);

// Writes a span of one row and its mirror spans; charges the event countdown.
void put_row_symmetric(int16_t row, int16_t first, int16_t last, uint8_t* pixels);
