// The floating-point fast loops of "*mandel" and "*julia": the whole orbit of
// one pixel on the x87 unit (long double), with periodicity checking, orbit
// display, event polling and the outside colouring modes real, imag, mult,
// summ and atan.  fpu_mandel_loop (formulas/later_routines.h) holds the loop
// in use.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// Per-image colours of pixels that do not escape.
extern int32_t fpu387_inside_colour, fpu387_periodic_colour;
extern int32_t fpu_inside_colour, fpu_periodic_colour;
// The saved value and mask of the 8087 (and 287) loop.
extern DoubleComplex fpu_saved_z;
extern int32_t fpu_save_mask;
// Bit 0: the outside modes real..summ round the old way (v - 0.5 truncated);
// set by the release fix-ups of older parameters.
extern int16_t old_outside_rounding;

void mandel_fpu387_setup();
void mandel_fpu_setup();
int32_t mandel_fpu387_iterate();
int32_t mandel_fpu87_iterate();

// The outside colouring modes (outside -2 to -6) of an escaped value (x, y)
// after n iterations, under truncation: the 387 loop's with the partial
// arctangent, the 8087 loop's with fpu87_atan2.
int32_t fpu387_outside_color(long double x, long double y, int32_t n);
int32_t fpu_outside_color(long double x, long double y, int32_t n);

// atan2 of z_new_float from the magnitudes, for the units before the 387.
long double fpu87_atan2();

// The pixel routine of "*mandel" and "*julia" with the fast loop.
int16_t escape_time_pixel_fast_float();
