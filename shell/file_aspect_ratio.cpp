/*
 * Holds one global float that starts at zero.
 */
#include "shell/file_aspect_ratio.h"

float file_aspect_ratio = 0.0f;
