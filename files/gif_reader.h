// Showing a GIF file in the image bitmap: header and colour table, the block
// walk, and the row outputs that place decoded rows (at an offset, wrapped,
// interlaced, dithered to two colours, 16-bit potential); also the reader of
// 16-bit run-length Targa files.
#pragma once
#include <cstdint>
#include <cstdio>

#include "services/dib.h"   // row_output_counter: rows delivered so far by the current read

extern FILE* gif_in_stream;
extern int16_t file_table_colors;  // entries of the file's global colour table
extern int16_t file_row_count;     // rows of the file's image (its height)

// Shows restore_name: 0 when the trailer was reached, -1 on any failure or
// when decoding stopped early.
int16_t gif_read_image();
// Whether an event (a command, a key) stopped the last gif_read_image, the
// rows read so far shown (not a failure of the file).
bool gif_read_interrupted();

// Whether gif_read_image would show the file `name` (as it is named, no
// extension added) into a row output other than the bitmap, such as the 3D
// transform: the file is read as that display reads it (an interlaced image
// is refused), its image data decoded, with damage after an image read whole
// accepted silently.  The rows go nowhere and the palette, the settings and
// the reader's placement stay; a file that would not show gets the message
// its display would give.
bool gif_image_decodes(const char* name);

// The decoder of one image over gif_in_stream into row_output_hook
// (the `decoder` routine that timed decoding runs).
int16_t gif_decode_image(int16_t line_length);

// Row outputs (0 goes on, -1 stops).
int16_t gif_out_row_at_offset(uint8_t* pixels, int16_t length);
int16_t gif_out_row_dither2(uint8_t* pixels, int16_t length);
int16_t gif_out_row_wrap(uint8_t* pixels, int16_t length);
int16_t gif_out_row_interlaced(uint8_t* pixels, int16_t length);
int16_t gif_out_row_potential16(uint8_t* pixels, int16_t length);
int16_t gif_out_row_paced(uint8_t* pixels, int16_t length);

// Placement of the image being read (image descriptor), for the outputs.
extern int16_t gif_row_offset, gif_column_offset, gif_image_height;

// Row of the bitmap that decoded line `line` of an interlaced image of
// `height` rows belongs to.
int16_t interlaced_row(int16_t line, int16_t height);

// ---- 16-bit Targa ----
// Opens a type-10 16-bit file (".TGA" appended to a name without
// extension); null when it is not one.  Width and height returned.
FILE* open_tga16(const char* name, int16_t* width, int16_t* height);
// Fills n pixels from the run-length packets; 0, or -1 at the end.
int16_t read_tga_pixels(FILE* stream, int16_t n, uint16_t* pixels);
int16_t read_tga16_image();
int16_t tga16_row_output(uint8_t* pixels, int16_t length);
