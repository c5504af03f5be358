// Plasma clouds: a random cloud by midpoint displacement, drawn in one run.
// The pixel colours hold the state (0 = not yet computed).  In 16-bit mode
// the values live in the engine's potential plane (high byte at (x, y), low
// byte at (x, y + ydots)) and the image shows their high bytes.
#pragma once
#include <cstdint>

// The call counter of the event checks, shared with the diffusion type.
extern int16_t plasma_call_count;

// (first result << 1) | (second result & 1) of the run-time generator as a
// 16-bit value, 1 in place of 0.
uint16_t random16_nonzero();

// Parameters 1 to 4 as a drawing takes and writes them back: the
// graininess a multiple of 0.125 from 0 to 100 (0 for any value not above
// 0), the others held to 0..1, an algorithm other than 0 being 1.
void plasma_parameters_drawn(double p[4]);
// True when a drawing of these parameters draws its cloud from the seed
// rseed holds (the third parameter 0 or 1, not a seed of its own).
bool plasma_draws_from_rseed(const double* p);

// The recursive subdivision of a rectangle whose corners are set.
void plasma_subdivide(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// One level of the level-by-level subdivision; 1 when interrupted.
int16_t plasma_subdivide_to_level(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t level);

// The pixel hooks of the run.
void plasma_put_border(int16_t x, int16_t y, int16_t color);
void plasma_put_potential16(int16_t x, int16_t y, int16_t value);
void plasma_put_potential16_border(int16_t x, int16_t y, int16_t value);
int16_t plasma_get_potential16(int16_t x, int16_t y);

// The default palette of a 256-colour cloud: black, then blue to green,
// green to red and red to blue in 85 steps each.
void plasma_build_palette();
