// The lit 24-bit Targa output of the 3D transform and of true-colour
// calculations.  targa_create writes the header and the background into a
// copy beside the target and hands the open stream to the disk-video Targa
// service (special/targa_service.h), which stores the lit pixels and puts the
// file in place when disk video ends.
#pragma once
#include <cstdint>
#include <cstdio>

// Bytes before the first pixel: 18, 22 with the true-colour id, plus an
// overlay file's own id length.  18 again after each 3D image.
extern int16_t targa_header_length;
// Set when targa_open_overlay has made its copy of the file drawn over.
extern int16_t targa_overlay_copy_made;

// Makes name (80 characters) a name no file in workdir has, ".tga" added
// when it has no extension.
void targa_unique_name(char* name);   // name: file_name_size bytes
// Creates the Targa file name (in workdir): 0 created; -1 cannot open; -2 a
// write failed (file removed); -3 an event was pending after a row (nothing
// left behind); -4 the service refused it.  With copy non-zero the header and
// pixels come from source.
int16_t targa_create(const char* name, FILE* source, int16_t copy);
// Checks the existing Targa name (in workdir) and makes the copy to draw
// into: 0, or -1 after its message.
int16_t targa_open_overlay(const char* name);
// Lights the colour of the pixel and stores it through the service.
void targa_write_lit_pixel(int16_t x, int16_t y, int16_t color);
// Hue 0..23040 (3840 per sixth of the colour circle), saturation 0..65535,
// value 0..65280; 1 for a gray.
int16_t rgb_to_hsv(uint8_t r, uint8_t g, uint8_t b, uint32_t& hue, int32_t& saturation, int32_t& value);
// Back to red, green and blue (0..255 each).
void hsv_to_rgb(uint32_t hue, uint32_t saturation, uint32_t value, uint8_t& r, uint8_t& g, uint8_t& b);
