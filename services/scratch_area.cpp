/*
 * Defines the shared work area; static storage makes it start zeroed.
 */
#include "services/scratch_area.h"

uint8_t scratch_area[scratch_area_size];
