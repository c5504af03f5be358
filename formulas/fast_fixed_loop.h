// The fast fixed-point loop of "mandel" and "julia": z := z^2 + c with 29
// fraction bits and escape limit 4 hard-wired, on its own state, with four
// paths by processor, zoom depth and orbit display, periodicity checking
// carried from pixel to pixel and its own event polling.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

extern FixedComplex fast_z_fixed;          // current orbit value
extern FixedComplex fast_c_fixed;          // the constant; the caller stores the pixel here
extern int32_t fast_counter;               // iterations left
extern int32_t fast_periodicity_threshold; // checking while the counter is below it (unsigned)
extern FixedComplex fast_saved_z_fixed;    // saved for the periodicity comparison
extern int32_t fast_save_mask;
extern int16_t fast_save_countdown;
extern uint8_t fast_found_periodic;
// The path the last pixel took: 0 386 short, 1 386 full, 2 16-bit short, 3 286.
extern int16_t fast_fixed_path_taken;

// The pixel's colour or count, or -1 when the user interrupted.
int32_t mandel_fixed_iterate();

// The paths (internal; exposed for tests): 0 ended normally, -1 interrupted.
int16_t mandel_fixed_iterate386_full();
int16_t mandel_fixed_iterate386_short();
int16_t mandel_fixed_iterate16();
int16_t mandel_fixed_iterate286();
// The periodicity step of the 16-bit short and 286 paths on fast_z_fixed.
void fixed_periodicity_check();

// The pixel routine of "mandel" and "julia" with the fast loop.
int16_t escape_time_pixel_fast_fixed();
