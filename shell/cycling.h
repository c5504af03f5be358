// Colour cycling: the palette rotates (and new random colours flow in) by
// palette animation until cycling_active becomes 0.  On a 16-colour palette
// display the system colours are taken over while cycling and given back
// when the window is deactivated or destroyed.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

extern int16_t cycle_direction;     // -1 outwards (start), 1 inwards
extern int16_t cycle_random;        // 0 rotate only, 1 new colours flow in, 2 refill once then 1
extern int16_t cycle_random_speed;  // 0..2: blend lengths from {54, 24, 8}
extern int16_t cycle_delay;         // milliseconds between steps (15 at start)
extern int16_t system_colors_replaced;
constexpr int saved_system_color_count = 19;
extern COLORREF saved_system_colors[saved_system_color_count];
extern int16_t saved_system_color_elements[saved_system_color_count];

// Runs until cycling_active becomes 0.
void cycle_colors();
// Static system palette, cycling off, the default palette, and the system
// colours back when they were taken over.
void give_back_system_palette();
