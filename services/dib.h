// The image as one device-independent bitmap: palette indexes, xdots by
// ydots, rows stored bottom-up, packed 8, 4 or 1 bits per pixel.  Also the
// pacing of the screen refresh while pixels are written.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// ---- Bitmap geometry (set by setup_image_buffer / compute_bitmap_geometry) ----
extern int16_t image_rows;        // stored rows (= ydots)
extern int32_t row_pixels;        // pixels per stored row (xdots rounded up to 4, 8 or 32;
                                  // 32768 for the widest images, so 32 bits)
extern int32_t row_bytes;         // bytes per stored row
extern int16_t pixel_shift;       // 0, 1 or 3: pixel offset >> shift = byte offset
extern int16_t pixels_per_byte;   // 1, 2 or 8
extern int16_t pixel_index_mask;  // 0, 1 or 7: pixel offset & mask = index inside the byte
extern int16_t bitmap_colors;     // 256, 16 or 2: the colour count the geometry stores
extern int32_t image_bytes;       // (image_rows * row_pixels >> pixel_shift) + 1
extern uint8_t* image_bits;       // the locked image block, or null
extern HGLOBAL image_block;       // its global block (0 for none)

// Per index inside a byte: the bits of that pixel, the bits of the others,
// and the shift of that pixel's value.
extern uint8_t pixel_read_mask[8];
extern uint8_t pixel_keep_mask[8];
extern uint8_t pixel_bit_shift[8];

// ---- Bitmap header: 40-byte BITMAPINFOHEADER and a 1024-byte colour table ----
constexpr int bitmap_header_size = 1064;
alignas(4) extern uint8_t bitmap_header[bitmap_header_size];
// The header as the platform's BITMAPINFO (for SetDIBitsToDevice and the printer).
BITMAPINFO* bitmap_header_info();
// The colour table part: 256 16-bit palette indexes, or 256 RGBQUADs.
inline uint8_t* bitmap_color_table() { return bitmap_header + 40; }

// ---- Refresh pacing ----
extern int32_t refresh_counter;
extern int16_t refresh_min_row, refresh_max_row;
extern int32_t last_refresh_time;       // calendar seconds of the last refresh
extern int32_t refresh_hold_seconds;    // always 2
extern int16_t refresh_rows_per_second; // 7500 / xdots
extern int16_t last_row_written;        // -2 at start-up, -1 for a fresh bitmap
extern int16_t pixel_by_pixel;          // 0 off, 1 on, 2 on and rows written since the last refresh
extern int16_t row_output_counter;      // next row of a decoded image (dib_out_line); the image reader's row_count
extern int16_t blank_on_paint;          // the next paint blackens the window once

// ---- The video mode the image reports (current_video_mode) ----
// Filled at every set-up: "Windows Video Image", "Generated using
// Pelgrave", key 40, mode words 3, 0, 0, 0, dot mode 1, and the current
// xdots, ydots and color_count.
struct VideoModeEntry {
    char name[26];
    char comment[26];
    int16_t key;
    int16_t mode_words[4];
    int16_t dot_mode;
    int16_t xdots;
    int16_t ydots;
    int16_t colors;
};
extern VideoModeEntry current_video_mode;
void fill_current_video_mode();

// ---- Routines ----
// Geometry row and byte tables for color_count (2, 16, 256; others as 256),
// and image_rows, row_bytes, image_bytes from xdots and ydots.
void compute_bitmap_geometry();
// Start-up form of the header: width row_pixels, height image_rows, 8 bits,
// and the colour table of palette indexes.
void init_bitmap_header();

// Replaces the image block with a zeroed one of the current size and
// colours, sets the palette and repaints; 1 on success, 0 when the block
// cannot be had (the old image is gone then and image_bits is null).
int16_t setup_image_buffer(int16_t poll_after);

void dib_put_pixel(int16_t x, int16_t y, int16_t color);
int16_t dib_get_pixel(int16_t x, int16_t y);

// Direct access for loops that read and write many single pixels (the ant):
// the byte of pixel (x, y) is row0[x - y * stride], for 0 <= x < xdots and
// 0 <= y < ydots.  Given only while a pixel is a byte holding its colour
// whole (256 colours) and the screen is not refreshed pixel by pixel;
// false otherwise.  The access holds until the next poll, which may replace
// the image block.
struct DibBytes {
    uint8_t* row0;
    int32_t stride;
};
bool dib_byte_access(DibBytes& access);
// After count pixels written through that access in rows min_row..max_row,
// the last at (last_x, last_y): the refresh that as many dib_put_pixel
// calls would have made by their end (the rows shown, and the poll).
void dib_pixels_written(int32_t count, int16_t min_row, int16_t max_row, int16_t last_x, int16_t last_y);
// Writes columns first..last (inclusive, last clipped to xdots - 1) of one row.
void dib_put_row(int16_t row, int16_t first, int16_t last, const uint8_t* pixels);
// Reads columns first..last of one row; zeros when the stretch is not
// wholly inside the image.
void dib_get_row(int16_t row, int16_t first, int16_t last, uint8_t* pixels);
// Writes a decoded row at row_output_counter and advances it; 0.
int16_t dib_out_line(uint8_t* pixels, int16_t length);
void repaint_image();

void fill_dib_index_table();
void fill_dib_rgb_table();
void fill_dib_two_color_table();

// Field access to the little-endian header bytes.
int32_t bitmap_header_field32(int offset);
int16_t bitmap_header_field16(int offset);
