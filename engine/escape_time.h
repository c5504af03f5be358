// The standard escape-time pixel routine and its colouring companions.
#pragma once
#include <cstdint>

// Carried between pixels: the iteration from which the next pixel checks
// periodicity.
extern int32_t periodicity_start;
// Spacing of the saved orbit value (set per image by compute_image).
extern int16_t periodicity_save_interval;
extern int32_t periodicity_initial_mask;
// Scale of the atan colouring modes: color_count after release 2002, else 180.
extern int16_t atan_outside_scale;
// The escape limit compute_image recorded (the old distance estimator
// restores it).
extern double recorded_escape_limit;
// Cycle length found by periodicity checking for the last pixel, -1 none.
extern int32_t last_cycle_length;

// Inside and outside mode values.
constexpr int16_t INSIDE_MAXITER = -1, INSIDE_ZMAG = -59, INSIDE_BOF60 = -60, INSIDE_BOF61 = -61,
                  INSIDE_EPSCROSS = -100, INSIDE_STARTRAIL = -101, INSIDE_PERIOD = -102,
                  INSIDE_FMOD = -103, INSIDE_ATAN = -104;
constexpr int16_t OUTSIDE_ITER = -1, OUTSIDE_REAL = -2, OUTSIDE_IMAG = -3, OUTSIDE_MULT = -4,
                  OUTSIDE_SUMM = -5, OUTSIDE_ATAN = -6, OUTSIDE_FMOD = -7, OUTSIDE_TDIS = -8;

int16_t escape_time_pixel();
double bailout_magnitude();
void decomposition_color();
int16_t potential_color(double magnitude, int32_t count);
// The iteration count folded into a palette colour (colour 0 only for
// counts below color_count).
int16_t fold_color(int32_t count);
