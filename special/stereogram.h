// The random-dot stereogram: every row of the screen image rebuilt from
// random dots (or the rows of an image map) so that the pixels the two eyes
// should fuse have the same colour, with two calibration bars.
#pragma once
#include <cstdint>

// 0 after the key loop, 1 when refused or interrupted.
int16_t make_stereogram();
// One row of the stereogram (row number: the rows done so far): 1 when all
// rows are done, else 0.  Also the image map reader's row output.
int16_t stereogram_row(uint8_t* row, int16_t length);
// Draws the bars (flag 1) or puts the saved pixels back (flag 0); flips it.
void toggle_calibration_bars(int16_t* shown, int16_t bar_width, const int16_t* saved);

// The run's state (valid from make_stereogram's start to its end).
struct StereogramState {
    int32_t calibration_sum = 0, calibration_count = 0;   // the sum becomes the half bar spacing
    int32_t depth_scale = 0;
    int16_t bar_height = 0, largest_separation = 0;
    int16_t depth_range = 0, highest_depth = 0, lowest_depth = 0;
    int16_t reverse = 0;
    double width_factor = 1.0;
    int16_t window_left = 0, window_right = 0, window_top = 0, window_bottom = 0;
    int16_t bar_left = 0, bar_top = 0;
    int16_t rows_done = 0;
    uint8_t palette[256][3] = {};
};
extern StereogramState* stereogram_state;
