// The starfield: a finished 256-colour image turned into stars with the
// colour map "altern.map", and the form of its three settings.
#pragma once
#include <cstdint>

#include "state/starfield_state.h"   // starfield_values, which the Starfield dialog edits too

// The form "Starfield Parameters": 0 stored as typed, -1 escaped or refused
// (fewer than 256 colours).
int16_t edit_starfield_parameters();
// 0 done, 1 stopped by an event (the image half converted), -1 the map
// could not be loaded (image and palette unchanged).
int16_t make_starfield();
