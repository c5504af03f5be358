// The engine loop's load and save services: preparing the display for an
// image file whose saved settings are read first, and saving as GIF (or
// BMP); and the block reads and writes on handle files that the help code
// uses.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

constexpr int16_t SAVE_FORMAT_BMP = 115;
constexpr int16_t SAVE_FORMAT_GIF = 113;
extern int16_t save_format;   // SAVE_FORMAT_GIF unless the save dialog chose BMP

// Reads restore_name's settings and fits the image to the file: the result
// of load_image_parameters (0 or more loaded, negative failed).
int16_t load_image_file();
// Saves the image (save_requested cleared first).
void save_image();
// The save of a batch run: a name ending in ".bmp" gets a BMP (moved on to
// the next free name unless overwrite is on, as a GIF's name is), any other
// the GIF of neighbours.save_image_file.  0 saved.
int16_t save_batch_image(char* name);

UINT read_file_block(HFILE file, void* buffer, UINT bytes);
UINT write_file_block(HFILE file, const void* buffer, UINT bytes);
