/*
 * Holds three global 16-bit values, all of them initially zero.
 */
#include "shell/grid_image_state.h"

int16_t grid_image_width = 0;
int16_t grid_image_height = 0;
int16_t grid_evolving = 0;
