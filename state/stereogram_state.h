// The random-dot stereogram's settings (its form and its generator); the
// image width in inches is the keyword setting monitorwidth, the gray-value
// switch the keyword setting usegrayscale.
#pragma once
#include <cstdint>

#include "platform/files.h"

extern int16_t stereogram_depth;        // depth effect, 100; negative reverses front and back
extern uint8_t calibration_bars;        // 0 none, 1 middle, 2 top
extern uint8_t use_image_map;           // rows from an image map instead of random dots
extern uint8_t use_current_map_name;    // take image_map_name without asking
extern char image_map_name[file_name_size];        // the image map's file, "" for none
extern char image_map_mask[16];         // "*.gif"
