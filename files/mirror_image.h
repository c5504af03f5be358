// Mirrors the image and its view: left to right, top to bottom, or both.
// Nothing in the menus or keys reaches it.
#pragma once
#include <cstdint>

constexpr int16_t MIRROR_LEFT_RIGHT = 24;
constexpr int16_t MIRROR_TOP_BOTTOM = 25;
constexpr int16_t MIRROR_BOTH = 26;

// Swaps the pixels of the bitmap (one poll_events per column, or per row
// top to bottom; an event stops the swapping there), makes the mirrored
// parallelogram of the view the saved corners and restores them into the
// view (the Bigfloat corners too under bf_math, after a pending zoom is
// cancelled), and sets calc_status to 0.  Returns 1 then: the view has
// changed.  Returns 0 without changing anything for a type that cannot be
// rotated (FT_NO_ROTATE), while calc_status is 1 (calculating) or 2
// (resumable), and for any other command.
int16_t mirror_image(int16_t command);
