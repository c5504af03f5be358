// The Lyapunov type: the rate sequence set up from parameter 1, and the
// exponent of the logistic map at each pixel.
#pragma once
#include <cstdint>

extern int16_t lyapunov_sequence[18];   // 1: the pixel's y as rate, 0: its x
extern int16_t lyapunov_sequence_length;
extern int32_t filter_cycles;            // passes before measuring
extern double population;                // the logistic value, carried from pixel to pixel
extern double last_rate;                 // the rate of the latest measured step

// The colour of the exponent at the rates (y for an entry 1, x for 0),
// starting from population (0 for an escaped orbit or chaos).
int32_t lyapunov_exponent(double y_rate, double x_rate);
