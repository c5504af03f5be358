/*
 * Stores the picture as a bottom-up bitmap of palette indexes and paces how changes reach the
 * window. setup_image_buffer has to run first: it derives the packing from xdots, ydots and
 * color_count, brings the header into line and replaces the pixel block. Writers then share the
 * packing tables and widen a range of changed rows; after about a hundred pixels, or at once in
 * pixel-by-pixel mode, refresh_after_writes decides whether to invalidate that range and poll for
 * messages.
 */
#include "services/dib.h"

#include <algorithm>
#include <cstring>

#include "state/engine_state.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/palette.h"
#include "platform/memory.h"
#include "platform/timers.h"
#include "platform/windows.h"

int16_t image_rows = 0;
int32_t row_pixels = 0;
int32_t row_bytes = 0;
int16_t pixel_shift = 0;
int16_t pixels_per_byte = 1;
int16_t pixel_index_mask = 0;
int16_t bitmap_colors = 256;
int32_t image_bytes = 0;
uint8_t* image_bits = nullptr;
HGLOBAL image_block = 0;

uint8_t pixel_read_mask[8];
uint8_t pixel_keep_mask[8];
uint8_t pixel_bit_shift[8];

alignas(4) uint8_t bitmap_header[bitmap_header_size];
static_assert(sizeof(BITMAPINFO) == bitmap_header_size, "the header is laid out as BITMAPINFO");

BITMAPINFO* bitmap_header_info() { return reinterpret_cast<BITMAPINFO*>(bitmap_header); }

int32_t refresh_counter = 0;
int16_t refresh_min_row = 0, refresh_max_row = 0;
int32_t last_refresh_time = 0;
int32_t refresh_hold_seconds = 2;
int16_t refresh_rows_per_second = 0;
int16_t last_row_written = -2;
int16_t pixel_by_pixel = 0;
int16_t row_output_counter = 0;
int16_t blank_on_paint = 0;

static_assert(sizeof(VideoModeEntry) == 70, "VideoModeEntry is a 70-byte record");
VideoModeEntry current_video_mode = {
    "Windows Video Image", "Generated using Pelgrave", 40, {3, 0, 0, 0}, 1, 0, 0, 256,
};

namespace {

// Keeps the low 32 bits of the clock; refresh_after_writes subtracts two such values unsigned, so
// a wrap between them does not matter.
int32_t calendar_now() { return int32_t(uint32_t(uint64_t(calendar_seconds()))); }

void invalidate_all(bool erase)
{
    if (main_window != 0)
        InvalidateRect(main_window, nullptr, erase ? TRUE : FALSE);
}

void invalidate_rows(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (main_window == 0)
        return;
    RECT r;
    r.left = int16_t(left);
    r.top = int16_t(top);
    r.right = int16_t(right);
    r.bottom = int16_t(bottom);
    InvalidateRect(main_window, &r, FALSE);
}

// Clearing both variables makes a second call do nothing and lets inside_image refuse pixels until
// a new block is in place.
void free_image_block()
{
    if (image_block != 0) {
        GlobalUnlock(image_block);
        GlobalFree(image_block);
    }
    image_block = 0;
    image_bits = nullptr;
}

// Sets image_block, but leaves storing the address in image_bits to the caller. A block that
// cannot be locked is freed again.
uint8_t* alloc_image_block(int32_t bytes)
{
    image_block = GlobalAlloc(GMEM_ZEROINIT, DWORD(bytes));
    if (image_block == 0)
        return nullptr;
    void* p = GlobalLock(image_block);
    if (p == nullptr) {
        GlobalFree(image_block);
        image_block = 0;
    }
    return static_cast<uint8_t*>(p);
}

void put16(int offset, uint16_t v)
{
    bitmap_header[offset] = uint8_t(v);
    bitmap_header[offset + 1] = uint8_t(v >> 8);
}

void put32(int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bitmap_header[offset + i] = uint8_t(v >> (8 * i));
}

// Header fields that follow the geometry.
void update_header_geometry()
{
    put32(0, 40);
    put32(4, uint32_t(row_pixels));
    put32(8, uint32_t(int32_t(image_rows)));
    put16(12, 1);
    put16(14, uint16_t(8 / pixels_per_byte));
    put32(16, 0);
    put32(20, uint32_t(int32_t(image_rows) * row_bytes));
}

// The colour of a pixel reduced to the stored range, never negative
// (bitmap_colors is 2, 16 or 256, so a mask does it).
inline int reduce_color(int16_t color)
{
    // With 16 colours, 17 becomes 1 and -1 becomes 15.
    return color & (bitmap_colors - 1);
}

// With 16 colours, p = 5 gives byte 2 and k = 1: the mask 0xF0 keeps pixel 4, and v goes into the
// low four bits. v must already be reduced, or its extra bits would spill into the neighbouring
// pixel.
inline void store_pixel(int32_t p, int v)
{
    if (pixel_shift == 0) {
        image_bits[p] = uint8_t(v);
        return;
    }
    const int k = p & pixel_index_mask;
    uint8_t& b = image_bits[p >> pixel_shift];
    b = uint8_t((b & pixel_keep_mask[k]) + (v << pixel_bit_shift[k]));
}

inline int load_pixel(int32_t p)
{
    if (pixel_shift == 0)
        return image_bits[p];
    const int k = p & pixel_index_mask;
    return (image_bits[p >> pixel_shift] & pixel_read_mask[k]) >> pixel_bit_shift[k];
}

// Checks the stored geometry as well as xdots and ydots, which may differ from it until
// setup_image_buffer runs again.
inline bool inside_image(int16_t x, int16_t y)
{
    return image_bits != nullptr && x >= 0 && y >= 0 && x < xdots && y < ydots &&
           x < row_pixels && y < image_rows;
}

// Image row 0 is stored last: with 200 rows of 320 pixels, (10, 0) gives 10 + 199 * 320 = 63690.
// The result counts pixels; store_pixel and load_pixel turn it into a byte position.
inline int32_t pixel_offset(int16_t x, int16_t y)
{
    return int32_t(x) + (int32_t(image_rows) - y - 1) * row_pixels;
}

}  // namespace

void fill_current_video_mode()
{
    std::memset(&current_video_mode, 0, sizeof current_video_mode);
    std::strcpy(current_video_mode.name, "Windows Video Image");
    std::strcpy(current_video_mode.comment, "Generated using Pelgrave");
    current_video_mode.key = 40;
    current_video_mode.mode_words[0] = 3;
    current_video_mode.dot_mode = 1;
    current_video_mode.xdots = xdots;
    current_video_mode.ydots = ydots;
    current_video_mode.colors = color_count;
}

void compute_bitmap_geometry()
{
    int round;
    // Each rounding makes a stored row a multiple of 4 bytes, as Windows bitmaps require: at 16
    // colours, 321 pixels become 328, which is 164 bytes.
    switch (color_count) {
    case 16:
        bitmap_colors = 16; pixel_shift = 1; pixels_per_byte = 2; pixel_index_mask = 1; round = 8;
        break;
    case 2:
        bitmap_colors = 2; pixel_shift = 3; pixels_per_byte = 8; pixel_index_mask = 7; round = 32;
        break;
    default:
        bitmap_colors = 256; pixel_shift = 0; pixels_per_byte = 1; pixel_index_mask = 0; round = 4;
        break;
    }
    const int32_t width = std::max<int32_t>(xdots, 0);
    row_pixels = (width + round - 1) / round * round;
    image_rows = ydots;
    row_bytes = row_pixels >> pixel_shift;
    // The extra byte keeps the allocation size above zero even for an empty image.
    image_bytes = ((int32_t(std::max<int16_t>(image_rows, 0)) * row_pixels) >> pixel_shift) + 1;

    std::memset(pixel_read_mask, 0, sizeof pixel_read_mask);
    std::memset(pixel_keep_mask, 0, sizeof pixel_keep_mask);
    std::memset(pixel_bit_shift, 0, sizeof pixel_bit_shift);
    if (bitmap_colors == 16) {
        pixel_read_mask[0] = 0xF0; pixel_keep_mask[0] = 0x0F; pixel_bit_shift[0] = 4;
        pixel_read_mask[1] = 0x0F; pixel_keep_mask[1] = 0xF0; pixel_bit_shift[1] = 0;
    } else if (bitmap_colors == 2) {
        // Index 0 is the leftmost pixel, in the top bit. The keep mask runs 0x7F, 0xBF, 0xDF and
        // so on, its one clear bit moving right.
        uint8_t read = 0x80, keep = 0x7F;
        for (int k = 0; k < 8; ++k) {
            pixel_read_mask[k] = read;
            pixel_keep_mask[k] = keep;
            pixel_bit_shift[k] = uint8_t(7 - k);
            read = uint8_t(read >> 1);
            keep = uint8_t((keep >> 1) | 0x80);
        }
    }
}

void init_bitmap_header()
{
    std::memset(bitmap_header, 0, sizeof bitmap_header);
    put32(0, 40);
    put32(4, uint32_t(row_pixels));
    put32(8, uint32_t(int32_t(image_rows)));
    put16(12, 1);
    // Eight bits whatever the current packing; update_header_geometry puts in the real depth at
    // each set-up.
    put16(14, 8);
    put32(20, uint32_t(row_pixels * int32_t(image_rows)));
    fill_dib_index_table();
}

int32_t bitmap_header_field32(int offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | bitmap_header[offset + i];
    return int32_t(v);
}

int16_t bitmap_header_field16(int offset)
{
    return int16_t(bitmap_header[offset] | (bitmap_header[offset + 1] << 8));
}

void fill_dib_index_table()
{
    for (int i = 0; i < 256; ++i) {
        // Indexes wrap on a device with fewer colours: with 20, entry 21 maps to 1.
        const int index = device_colors > 0 ? i % device_colors : i;
        put16(40 + 2 * i, uint16_t(index));
    }
}

// Entries are stored blue, green, red, the reverse of color_palette. Levels there run to 63, so
// the factor 4 brings white to 252.
void fill_dib_rgb_table()
{
    uint8_t* q = bitmap_color_table();
    for (int i = 0; i < 256; ++i) {
        q[4 * i + 0] = uint8_t(color_palette[i][2] * 4);
        q[4 * i + 1] = uint8_t(color_palette[i][1] * 4);
        q[4 * i + 2] = uint8_t(color_palette[i][0] * 4);
        q[4 * i + 3] = 0;
    }
}

void fill_dib_two_color_table()
{
    uint8_t* q = bitmap_color_table();
    // All 256 entries: even colours black, odd ones white.
    for (int i = 0; i < 128; ++i) {
        uint8_t* pair = q + 8 * i;
        pair[0] = pair[1] = pair[2] = pair[3] = 0;
        pair[4] = pair[5] = pair[6] = 255;
        pair[7] = 0;
    }
}

int16_t setup_image_buffer(int16_t poll_after)
{
    // 1-2: the reported mode and the geometry.
    fill_current_video_mode();
    compute_bitmap_geometry();
    screen_xdots = xdots;
    screen_ydots = ydots;
    screen_x_offset = 0;
    screen_y_offset = 0;

    // 3: pacing starts afresh.
    refresh_hold_seconds = 2;
    last_refresh_time = calendar_now() - 2 + 1;
    refresh_rows_per_second = int16_t(xdots > 0 ? 7500 / xdots : 0);
    last_row_written = -1;
    refresh_counter = 0;
    refresh_min_row = image_rows;
    refresh_max_row = 0;

    // 4: the header follows the geometry.
    update_header_geometry();

    // 5: a fresh zeroed block in place of the old one.
    free_image_block();
    image_bits = alloc_image_block(image_bytes);
    if (image_bits == nullptr)
        return 0;

    // 6: the palette.
    if (color_count == 2) {
        color_palette[0][0] = color_palette[0][1] = color_palette[0][2] = 0;
        color_palette[1][0] = color_palette[1][1] = color_palette[1][2] = 63;
    } else {
        std::memcpy(color_palette, default_palette, sizeof color_palette);
    }
    apply_palette(0, 1);

    // 7: blank the window once and repaint.
    blank_on_paint = 1;
    invalidate_all(true);
    if (poll_after)
        poll_events();
    return 1;
}

namespace {

// Steps 5 to 8 of a write, once the counter asks for a decision: whether the
// changed rows are shown now, and the poll that lets messages through.  x is
// the column of the pixel written last.
void refresh_after_writes(int16_t x)
{
    // 5: a fast calculation waits out the hold time, a slow one a second.
    refresh_counter = 0;
    const int32_t now = calendar_now();
    // A clock set back gives a huge unsigned difference, which ends the hold at once.
    const uint32_t elapsed = uint32_t(now) - uint32_t(last_refresh_time);
    if (pixel_by_pixel == 0 && elapsed <= uint32_t(refresh_hold_seconds)) {
        // Within the hold time a narrow range may still be shown early. At 320 pixels the rate is
        // 7500 / 320 = 23, so after one second a spread of 10 rows passes and one of 23 waits. At
        // zero seconds the product is 0 and the rows wait.
        const int16_t paced = int16_t(uint16_t(elapsed * uint16_t(refresh_rows_per_second)));
        if (paced <= int16_t(refresh_max_row - refresh_min_row))
            return;
    }

    // 6: invalidate the changed rows (one column in pixel-by-pixel mode).
    int32_t top = int32_t(refresh_min_row) - scroll_y;
    int32_t bottom = int32_t(refresh_max_row) - scroll_y;
    // Client rows from here on. With scroll_y 15, changed rows 10 to 20 give -5 and 5, clamped to
    // 0 and 5; the rectangle then ends at 6 because its bottom edge is exclusive.
    if (top < client_height && bottom >= 0) {
        top = std::clamp<int32_t>(top, 0, client_height);
        bottom = std::clamp<int32_t>(bottom, 0, client_height);
        int32_t left = 0, right = xdots;
        // Mode 2, set by dib_put_row, skips this narrowing because more than one column may have
        // changed.
        if (pixel_by_pixel == 1) {
            left = int32_t(x) - scroll_x;
            right = left + 1;
        }
        invalidate_rows(left, top, right, bottom + 1);
    }

    // 7: pixel-by-pixel keeps the keyboard countdown short.
    if (pixel_by_pixel != 0) {
        keyboard_check_countdown = std::min<int16_t>(keyboard_check_countdown, 5);
        pixel_by_pixel = 1;
    }

    // 8: let messages through.
    poll_events();
    last_refresh_time = now;
    refresh_min_row = image_rows;
    refresh_max_row = 0;
}

}  // namespace

void dib_put_pixel(int16_t x, int16_t y, int16_t color)
{
    // 1: the row range widens before the bounds test.
    last_row_written = y;
    if (y < refresh_min_row)
        refresh_min_row = y;
    if (y > refresh_max_row)
        refresh_max_row = y;

    // 2-3: store inside the image only.
    if (!inside_image(x, y))
        return;
    store_pixel(pixel_offset(x, y), reduce_color(color));

    // 4: decide only on every 101st pixel unless pixel by pixel.
    if (pixel_by_pixel == 0) {
        refresh_counter += 1;
        if (refresh_counter <= 100)
            return;
    }
    refresh_after_writes(x);
}

// Callers index through row0 without bounds checks, so the stored geometry has to match the
// current size. row0 is the last stored row, which is why going down the image subtracts the
// stride.
bool dib_byte_access(DibBytes& access)
{
    if (image_bits == nullptr || pixel_shift != 0 || pixel_by_pixel != 0 || bitmap_colors != 256 ||
        xdots > row_pixels || ydots != image_rows || xdots <= 0 || ydots <= 0)
        return false;
    access.row0 = image_bits + size_t(image_rows - 1) * size_t(row_pixels);
    access.stride = row_pixels;
    return true;
}

// Adds the whole count at once, so a batch leads to at most one refresh decision, however many
// pixels it holds.
void dib_pixels_written(int32_t count, int16_t min_row, int16_t max_row, int16_t last_x, int16_t last_y)
{
    if (count <= 0)
        return;
    last_row_written = last_y;
    if (min_row < refresh_min_row)
        refresh_min_row = min_row;
    if (max_row > refresh_max_row)
        refresh_max_row = max_row;
    refresh_counter += count;
    if (refresh_counter <= 100)
        return;
    refresh_after_writes(last_x);
}

int16_t dib_get_pixel(int16_t x, int16_t y)
{
    if (!inside_image(x, y))
        return 0;
    return int16_t(load_pixel(pixel_offset(x, y)));
}

// A stretch past the right edge is clipped, but a negative first is refused outright, since
// pixels[0] belongs to column first.
void dib_put_row(int16_t row, int16_t first, int16_t last, const uint8_t* pixels)
{
    if (row < 0 || row >= ydots || first < 0)
        return;
    if (last > xdots - 1)
        last = int16_t(xdots - 1);
    if (last < first)
        return;
    if (image_bits != nullptr && row < image_rows && last < row_pixels) {
        const int32_t base = pixel_offset(0, row);
        if (pixel_shift == 0) {
            std::memcpy(image_bits + base + first, pixels, size_t(last - first + 1));
        } else {
            for (int x = first; x <= last; ++x)
                store_pixel(base + x, reduce_color(pixels[x - first]));
        }
    }
    // The hook call below writes the first pixel again to bring in the row range and refresh steps
    // of dib_put_pixel, or of whichever writer is installed. dib_put_pixel counts that pixel
    // itself, so columns 0 to 319 add 319 here and 1 there.
    refresh_counter += last - first;
    // Has to precede the hook call, so that a refresh made there covers the full width.
    if (pixel_by_pixel == 1)
        pixel_by_pixel = 2;
    write_pixel_hook(first, row, pixels[0]);
}

void dib_get_row(int16_t row, int16_t first, int16_t last, uint8_t* pixels)
{
    // Has to come before the memset: a negative length converted to size_t would become enormous.
    if (last < first)
        return;
    if (image_bits == nullptr || row < 0 || row >= ydots || row >= image_rows || first < 0 ||
        last >= xdots || last >= row_pixels) {
        std::memset(pixels, 0, size_t(last - first + 1));
        return;
    }
    const int32_t base = pixel_offset(0, row);
    if (pixel_shift == 0) {
        std::memcpy(pixels, image_bits + base + first, size_t(last - first + 1));
        return;
    }
    for (int x = first; x <= last; ++x)
        pixels[x - first] = uint8_t(load_pixel(base + x));
}

// The counter advances even when dib_put_row refuses the row, so later lines keep their places.
int16_t dib_out_line(uint8_t* pixels, int16_t length)
{
    const int16_t row = row_output_counter;
    row_output_counter = int16_t(row_output_counter + 1);
    dib_put_row(row, 0, int16_t(length - 1), pixels);
    return 0;
}

void repaint_image()
{
    last_row_written = 0;
    invalidate_all(false);
}
