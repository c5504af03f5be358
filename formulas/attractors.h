// Finite attractors known for the current image: the escape-time pixel
// routine stops orbits that come close to one of them.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

constexpr int16_t max_attractors = 8;
extern int16_t attractor_count;                        // 0..8, reset at every image start
extern DoubleComplex attractor_list[max_attractors];
extern FixedComplex attractor_list_fixed[max_attractors];
extern int16_t attractor_periods[max_attractors];

// Iterates the current type's orbit step from (x, y) and records the cycle it
// settles on, if any.  Does nothing with no attractor known and finattract
// off, or with eight known.
void find_attractors(double x, double y);
