// Bifurcation diagrams: one rate per image column, the population iterated
// past its filter cycles, and the visits per row counted into colours.
#pragma once
#include <cstdint>

// The state the orbit steps work on: population x and rate r, as doubles or
// as fixed-point values at fixed_shift.
extern double bif_population, bif_rate;
extern int32_t bif_population_fixed, bif_rate_fixed;
extern int32_t bif_fixed_pi;      // trunc(fixed_one x pi)
extern int16_t bif_beta;          // the exponent of bifmay

// Iterates the current column into the visit counts.
void bifurcation_column();
