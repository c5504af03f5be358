// The starfield: a finished 256-colour image turned into stars with the
// colour map "altern.map", and the form of its three settings.
#pragma once
#include <cstdint>

// Star density in pixels per star, percent clumpiness, ratio of dim stars to
// bright (30, 100, 5 at start).  The Starfield dialog edits the same values.
extern double starfield_values[3];

// The form "Starfield Parameters": 0 stored as typed, -1 escaped or refused
// (fewer than 256 colours).
int16_t edit_starfield_parameters();
// 0 done, 1 stopped by an event (the image half converted), -1 the map
// could not be loaded (image and palette unchanged).
int16_t make_starfield();
