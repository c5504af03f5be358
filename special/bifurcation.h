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

// bifmay's exponent from parameter 3: its whole part, at least 2 (2 too for
// one beyond the 16-bit range); the set-up writes it back.
int16_t bifmay_beta(double p);

// Filter cycles (parameter 1) a 32-bit count holds: at most 4294967295
// (0 and below are the 1000 of the default).  The drawing refuses more,
// saying so.
bool bifurcation_filter_cycles_drawn(double p);

// Iterates the current column into the visit counts.
void bifurcation_column();
