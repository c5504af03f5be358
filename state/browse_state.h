// The image browser's settings, edited by its option form and read by the
// browser; given their start values at start-up.
#pragma once
#include <cstdint>

extern int16_t autobrowse;             // 1: the browser runs after each image
extern uint8_t browse_check_type;      // list only images of the current type
extern uint8_t browse_check_params;    // ... and of the current parameters
extern int16_t confirm_file_deletes;   // a delete asks twice
extern double smallest_window;         // smallest outline listed (diagonal, pixels)
extern int16_t smallest_box;           // outlines below this draw a corner sign
extern char browse_mask[80];           // the file mask listed ("*.gif")
