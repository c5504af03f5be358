/*
 * Holds a pair of global 16-bit values, both initially zero.
 */
#include "shell/gif_pixel_skip.h"

int16_t gif_pixel_skip[2] = {0, 0};
