/*
 * Low-level parts for an interactive palette window: operations on ranges of colours, clipped
 * drawing, a small memory pool, a cross-hair, a movable frame and nested value editors. Pixels go
 * through put_pixel_clipped and get_pixel_clipped, apart from the diagonals of the colour sample.
 * The cross-hair and the frame save the pixels beneath them and put them back, so each must be
 * taken off before its position changes. Keys arrive through cursor_wait_key; a channel handles
 * value keys itself and passes others up through callbacks to its colour editor and then to that
 * editor's owner. editor_pool_init must come before cursor_create and position_box_init, which
 * take their memory from the pool.
 */
#include "screens/palette_editor_parts.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "services/display_hooks.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "special/threed_plot.h"
#include "state/display_state.h"

uint8_t editor_fg_color = 15, editor_bg_color = 14;
// While this is nonzero, is_frame_color reports the two editor colours as taken, and the colour
// editor will not change those entries.
int16_t frame_colors_reserved = 0;
int16_t frame_colors_inverted = 0;
// Exponent for interpolate_palette_range; exactly 1.0 selects its integer path.
float editor_gamma = 1.0f;
uint8_t* editor_line_buffer = nullptr;
// Set by the first failed allocation and cleared only by editor_pool_init, so it can be tested
// once after a batch of allocations.
int16_t editor_pool_failed = 0;
CrossCursor* the_cursor = nullptr;

namespace {

uint8_t* pool_area = nullptr;
int32_t pool_size = 0, pool_used = 0;

constexpr int16_t ctrl_keypad_plus = 1144, ctrl_keypad_minus = 1142;

bool on_screen(int16_t x, int16_t y) { return x >= 0 && y >= 0 && x < screen_xdots && y < screen_ydots; }

// Takes every further press of `key` already waiting; how many.
int16_t take_pending(int16_t key)
{
    int16_t n = 0;
    // Stops at the first different key and leaves it in the queue, so the order of the presses is
    // kept.
    while (text_window_state == 2 && text_ring_count > 0 && text_poll_key(0) == key) {
        text_wait_key();
        ++n;
    }
    return n;
}

// Takes an int so that a sum can be held to its limits before it is narrowed to 16 bits.
int16_t held(int v, int low, int high) { return int16_t(v < low ? low : (v > high ? high : v)); }

}   // namespace

// ---- Palette ----

void set_dac_entry(int16_t index, int16_t red, int16_t green, int16_t blue)
{
    // The values are narrowed to bytes without a range check, and the index is not checked either;
    // callers pass components of 0 to 63 and a valid entry.
    color_palette[index][0] = uint8_t(red);
    color_palette[index][1] = uint8_t(green);
    color_palette[index][2] = uint8_t(blue);
    apply_palette(0, 0);
}

void set_dac_range(int16_t first, int16_t count, const uint8_t* source)
{
    // Copies the whole range first, so the palette is applied once and not once per entry.
    std::memcpy(color_palette[first], source, size_t(count) * 3);
    apply_palette(0, 0);
}

void get_dac_range(int16_t first, int16_t count, uint8_t* destination)
{
    // Reads back color_palette, not the display, so it returns what was last stored there.
    std::memcpy(destination, color_palette[first], size_t(count) * 3);
}

// Rotates the entries first to last, both included. Positive steps move colours to higher indices
// and wrap the last one round to first: A B C D becomes D A B C after one step, and B C D A after
// a step of -1. A range of one entry or fewer is left alone.
void rotate_palette_range(PaletteEntry* palette, int16_t steps, int16_t first, int16_t last)
{
    if (last <= first) return;
    for (int16_t s = 0; s < steps; ++s) {
        uint8_t kept[3];
        std::memcpy(kept, palette[last], 3);
        // Source and destination overlap, so this has to be memmove; the entry about to be
        // overwritten was kept above.
        std::memmove(palette[first + 1], palette[first], size_t(last - first) * 3);
        std::memcpy(palette[first], kept, 3);
    }
    for (int16_t s = 0; s > steps; --s) {
        uint8_t kept[3];
        std::memcpy(kept, palette[first], 3);
        std::memmove(palette[first], palette[first + 1], size_t(last - first) * 3);
        std::memcpy(palette[last], kept, 3);
    }
}

// Fills n entries between two colours, writing only every step-th one and leaving those between
// untouched. The two paths end differently. From 0 to 60 with n = 4, the integer path gives 0, 15,
// 30, 45 and stops short of the end colour. A gamma of 2 gives 0, 6, 26, 60 and reaches it.
void interpolate_palette_range(const uint8_t* start, const uint8_t* end, PaletteEntry* destination, int16_t n,
                               int16_t step)
{
    if (n <= 0 || step <= 0) return;
    for (int16_t k = 0; k < n; k = int16_t(k + step))
        for (int c = 0; c < 3; ++c) {
            const int from = start[c], to = end[c];
            if (from == to) {
                destination[k][c] = uint8_t(from);
            } else if (editor_gamma != 1.0f) {
                // Dividing by n - 1 makes the last entry reach t = 1; the test on n avoids a
                // division by zero for a single entry.
                const float t = n > 1 ? std::pow(float(k) / float(n - 1), editor_gamma) : 0.0f;
                destination[k][c] = uint8_t(from + int(float(to - from) * t));
            } else {
                // Multiplying before dividing keeps the fraction; k / n on its own would be 0 for
                // every k below n.
                destination[k][c] = uint8_t(from + k * (to - from) / n);
            }
        }
}

namespace {
// Here n is the last index and not a count: the loop includes it, so 255 covers a palette of 256
// entries. The three swaps below inherit this.
void swap_components(PaletteEntry* palette, int16_t n, int a, int b)
{
    for (int16_t i = 0; i <= n; ++i) {
        const uint8_t t = palette[i][a];
        palette[i][a] = palette[i][b];
        palette[i][b] = t;
    }
}
}   // namespace

void swap_red_green(PaletteEntry* palette, int16_t n) { swap_components(palette, n, 0, 1); }
void swap_green_blue(PaletteEntry* palette, int16_t n) { swap_components(palette, n, 1, 2); }
void swap_red_blue(PaletteEntry* palette, int16_t n) { swap_components(palette, n, 0, 2); }

// Unlike the swaps, this takes a count. The weights add up to 100, so a grey entry stays as it
// was, while pure red (63, 0, 0) becomes 1890 / 100 = 18 in each component.
void make_grey_range(PaletteEntry* palette, int16_t first, int16_t count)
{
    for (int16_t i = first; i < first + count; ++i) {
        const uint8_t grey = uint8_t((30 * palette[i][0] + 59 * palette[i][1] + 11 * palette[i][2]) / 100);
        palette[i][0] = palette[i][1] = palette[i][2] = grey;
    }
}

// Mirrors each component within 0 to 63, so 10 becomes 53 and a second call brings 10 back.
// Components must not exceed 63.
void make_negative_range(PaletteEntry* palette, int16_t first, int16_t count)
{
    for (int16_t i = first; i < first + count; ++i)
        for (int c = 0; c < 3; ++c) palette[i][c] = uint8_t(63 - palette[i][c]);
}

// ---- Drawing ----

void put_pixel_clipped(int16_t x, int16_t y, int16_t color)
{
    // Pixels off the screen are dropped, so callers may draw shapes that hang over an edge without
    // checking.
    if (on_screen(x, y)) write_pixel_hook(x, y, color);
}

// Off the screen this gives 0, so a saved run is filled to its full length; writing it back drops
// those same pixels again.
int16_t get_pixel_clipped(int16_t x, int16_t y) { return on_screen(x, y) ? read_pixel_hook(x, y) : 0; }

void put_row_clipped(int16_t x, int16_t y, int16_t width, const uint8_t* pixels)
{
    for (int16_t i = 0; i < width; ++i) put_pixel_clipped(int16_t(x + i), y, pixels[i]);
}

void get_row_clipped(int16_t x, int16_t y, int16_t width, uint8_t* pixels)
{
    for (int16_t i = 0; i < width; ++i) pixels[i] = uint8_t(get_pixel_clipped(int16_t(x + i), y));
}

void read_pixel_run(int16_t x, int16_t y, int16_t width, uint8_t* pixels) { get_row_clipped(x, y, width, pixels); }
void write_pixel_run(int16_t x, int16_t y, int16_t width, const uint8_t* pixels) { put_row_clipped(x, y, width, pixels); }

void read_pixel_column(int16_t x, int16_t y, int16_t height, uint8_t* pixels)
{
    for (int16_t i = 0; i < height; ++i) pixels[i] = uint8_t(get_pixel_clipped(x, int16_t(y + i)));
}

void write_pixel_column(int16_t x, int16_t y, int16_t height, const uint8_t* pixels)
{
    for (int16_t i = 0; i < height; ++i) put_pixel_clipped(x, int16_t(y + i), pixels[i]);
}

void draw_hline(int16_t x, int16_t y, int16_t width, int16_t color)
{
    for (int16_t i = 0; i < width; ++i) put_pixel_clipped(int16_t(x + i), y, color);
}

void draw_vline(int16_t x, int16_t y, int16_t height, int16_t color)
{
    for (int16_t i = 0; i < height; ++i) put_pixel_clipped(x, int16_t(y + i), color);
}

void fill_rect(int16_t x, int16_t y, int16_t width, int16_t height, int16_t color)
{
    for (int16_t r = 0; r < height; ++r) draw_hline(x, int16_t(y + r), width, color);
}

void draw_rect(int16_t x, int16_t y, int16_t width, int16_t height, int16_t color)
{
    draw_hline(x, y, width, color);
    draw_hline(x, int16_t(y + height - 1), width, color);
    draw_vline(x, y, height, color);
    draw_vline(int16_t(x + width - 1), y, height, color);
}

void draw_dotted_hline(int16_t x, int16_t y, int16_t width)
{
    // Bit 1 of i switches the colour every two pixels: 0 and 1 take the background colour, 2 and 3
    // the foreground. The pattern starts afresh with each line.
    for (int16_t i = 0; i < width; ++i)
        put_pixel_clipped(int16_t(x + i), y, (i & 2) != 0 ? editor_fg_color : editor_bg_color);
}

void draw_dotted_vline(int16_t x, int16_t y, int16_t height)
{
    for (int16_t i = 0; i < height; ++i)
        put_pixel_clipped(x, int16_t(y + i), (i & 2) != 0 ? editor_fg_color : editor_bg_color);
}

void draw_dotted_rect(int16_t x, int16_t y, int16_t width, int16_t height)
{
    draw_dotted_hline(x, y, width);
    draw_dotted_hline(x, int16_t(y + height - 1), width);
    draw_dotted_vline(x, y, height);
    draw_dotted_vline(int16_t(x + width - 1), y, height);
}

// Draws a filled diamond in a 5 x 5 square whose top left corner is (x, y).
void draw_marker(int16_t x, int16_t y, int16_t color)
{
    static const int16_t offsets[5] = {2, 1, 0, 1, 2};
    static const int16_t widths[5] = {1, 3, 5, 3, 1};
    for (int r = 0; r < 5; ++r) draw_hline(int16_t(x + offsets[r]), int16_t(y + r), widths[r], color);
}

void draw_char(int16_t x, int16_t y, int16_t foreground, int16_t background, int16_t character)
{
    const uint8_t* font = find_rom_font(0);
    if (font == nullptr) return;
    // Each character takes eight bytes, one per row, with the leftmost pixel in the top bit. The
    // cast keeps the index within 0 to 255.
    const uint8_t* glyph = font + size_t(uint8_t(character)) * 8;
    // Clear bits are painted in the background colour, so new text covers old text of the same
    // length without erasing it first.
    for (int16_t r = 0; r < 8; ++r)
        for (int16_t c = 0; c < 8; ++c)
            put_pixel_clipped(int16_t(x + c), int16_t(y + r), (glyph[r] & (0x80 >> c)) != 0 ? foreground : background);
}

void draw_text(int16_t x, int16_t y, int16_t foreground, int16_t background, const char* format, ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    // Text beyond 127 characters is cut off rather than overrunning the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (const char* p = text; *p != '\0'; ++p, x = int16_t(x + 8)) draw_char(x, y, foreground, background, uint8_t(*p));
}

bool is_frame_color(int16_t index)
{
    return frame_colors_reserved != 0 && (index == editor_fg_color || index == editor_bg_color);
}

bool point_in_box(int16_t x, int16_t y, int16_t box_x, int16_t box_y, int16_t width, int16_t height)
{
    // The right and bottom edges are excluded, so neighbouring boxes never both claim a point.
    return x >= box_x && x < box_x + width && y >= box_y && y < box_y + height;
}

// ---- Pool ----

void editor_pool_init(uint8_t* area, int32_t size)
{
    // Starts handing out the area from its beginning again. Pieces given out earlier from the same
    // area must no longer be in use, as new ones will overlap them.
    pool_area = area;
    pool_size = size;
    pool_used = 0;
    editor_pool_failed = 0;
}

void* editor_pool_alloc(int32_t size)
{
    // Rounds odd sizes up to the next even one, 5 to 6 for example, so every piece starts at an
    // even offset. Single pieces cannot be given back.
    const int32_t piece = (size + 1) & ~1;
    if (pool_area == nullptr || piece > pool_size - pool_used) {
        // The message appears for the first failure only. A smaller request may still succeed
        // afterwards, but the flag stays set.
        if (editor_pool_failed == 0) show_engine_message(0, "editpal: Out of memory!");
        editor_pool_failed = 1;
        return nullptr;
    }
    void* p = pool_area + pool_used;
    pool_used += piece;
    return p;
}

// ---- Cross-hair ----

namespace {

// The four arms: (dx, dy) of their first pixel and their direction.
struct Arm { int16_t dx, dy; bool vertical; };
// Each arm is five pixels long: the vertical ones cover y - 6 to y - 2 and y + 2 to y + 6, the
// horizontal ones the same in x. The gap leaves the pixel pointed at visible, and since no arms
// overlap they can be restored in any order.
constexpr Arm arms[4] = {{0, -6, true}, {0, 2, true}, {-6, 0, false}, {2, 0, false}};

// The cross-hair must not be on the screen at this moment, or its own pixels would be saved as the
// picture beneath.
void cursor_save_and_draw(CrossCursor& c)
{
    const int16_t color = c.blink != 0 ? 7 : 0;
    for (int a = 0; a < 4; ++a) {
        const int16_t x = int16_t(c.x + arms[a].dx), y = int16_t(c.y + arms[a].dy);
        if (arms[a].vertical) {
            read_pixel_column(x, y, 5, c.saved[a]);
            draw_vline(x, y, 5, color);
        } else {
            read_pixel_run(x, y, 5, c.saved[a]);
            draw_hline(x, y, 5, color);
        }
    }
}

// Changes only the colour of arms already drawn. It must not save, because the screen now holds
// the arms and not the picture.
void cursor_redraw_arms(CrossCursor& c)
{
    const int16_t color = c.blink != 0 ? 7 : 0;
    for (const Arm& a : arms) {
        if (a.vertical) draw_vline(int16_t(c.x + a.dx), int16_t(c.y + a.dy), 5, color);
        else draw_hline(int16_t(c.x + a.dx), int16_t(c.y + a.dy), 5, color);
    }
}

void cursor_restore(CrossCursor& c)
{
    for (int a = 0; a < 4; ++a) {
        const int16_t x = int16_t(c.x + arms[a].dx), y = int16_t(c.y + arms[a].dy);
        if (arms[a].vertical) write_pixel_column(x, y, 5, c.saved[a]);
        else write_pixel_run(x, y, 5, c.saved[a]);
    }
}

}   // namespace

CrossCursor* cursor_create()
{
    // Only one cross-hair can exist; a second call returns null, not the existing one.
    if (the_cursor != nullptr) return nullptr;
    the_cursor = editor_pool_new<CrossCursor>();
    if (the_cursor == nullptr) return nullptr;
    the_cursor->x = int16_t(screen_xdots / 2);
    the_cursor->y = int16_t(screen_ydots / 2);
    the_cursor->last_blink = read_clock_ticks();
    return the_cursor;
}

// Only forgets the pointer. The memory stays taken in the pool and the arms are not erased, so a
// visible cross-hair has to be hidden first.
void cursor_destroy() { the_cursor = nullptr; }

void cursor_hide()
{
    if (the_cursor == nullptr) return;
    // Calls nest: only the first hide restores the picture, and only the matching last show draws
    // the arms again. Code that paints beneath the cross-hair should do so between the two.
    if (the_cursor->hide_count++ == 0) cursor_restore(*the_cursor);
}

void cursor_show()
{
    // A show without an earlier hide is ignored, which keeps the count from falling below zero.
    if (the_cursor == nullptr || the_cursor->hide_count == 0) return;
    if (--the_cursor->hide_count == 0) cursor_save_and_draw(*the_cursor);
}

void cursor_move_to(int16_t x, int16_t y)
{
    if (the_cursor == nullptr) return;
    // While hidden only the coordinates change; the next show saves the picture at the new place.
    // The position is not limited here, only in cursor_move_by.
    const bool visible = the_cursor->hide_count == 0;
    if (visible) cursor_restore(*the_cursor);
    the_cursor->x = x;
    the_cursor->y = y;
    if (visible) cursor_save_and_draw(*the_cursor);
}

void cursor_move_by(int16_t dx, int16_t dy)
{
    if (the_cursor == nullptr) return;
    cursor_move_to(held(the_cursor->x + dx, 0, screen_xdots - 1), held(the_cursor->y + dy, 0, screen_ydots - 1));
}

void cursor_check_blink()
{
    if (the_cursor == nullptr) return;
    const int32_t now = read_clock_ticks();
    // If the clock has jumped back, timing restarts from the new reading; otherwise the blink
    // would stall until the old value was reached again.
    if (now < the_cursor->last_blink) {
        the_cursor->last_blink = now;
        return;
    }
    if (now - the_cursor->last_blink < 4) return;
    the_cursor->last_blink = now;
    the_cursor->blink = uint8_t(the_cursor->blink ^ 1);
    // While hidden the blink state still changes, but nothing is drawn.
    if (the_cursor->hide_count == 0) cursor_redraw_arms(*the_cursor);
}

int16_t cursor_wait_key()
{
    for (;;) {
        if (text_poll_key(0) != 0) return text_wait_key();
        // Leaving state 2 counts as escape, so that the key loops built on this do not wait for a
        // key for ever.
        if (text_window_state != 2) return keys::escape;
        cursor_check_blink();
        text_window_pump(0);
        // The short pause keeps the wait from using a whole processor while the blink and the
        // window are still served.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// ---- Placement frame ----

bool position_box_init(PositionBox& box, int16_t x, int16_t y, int16_t cell_size)
{
    box = PositionBox{};
    box.x = x;
    box.y = y;
    box.cell_size = cell_size;
    // The buffers are as long as the screen, so they serve any frame that fits on it while its
    // cell size changes. If one allocation fails the result is false, but the others stay taken.
    box.top = static_cast<uint8_t*>(editor_pool_alloc(screen_xdots));
    box.bottom = static_cast<uint8_t*>(editor_pool_alloc(screen_xdots));
    box.left = static_cast<uint8_t*>(editor_pool_alloc(screen_ydots));
    box.right = static_cast<uint8_t*>(editor_pool_alloc(screen_ydots));
    return box.top != nullptr && box.bottom != nullptr && box.left != nullptr && box.right != nullptr;
}

// Sixteen cells, any extra space and one pixel for the closing line: cells of 8 with no extra give
// 129.
int16_t position_box_width(const PositionBox& box) { return int16_t(box.cell_size * 16 + box.extra_width + 1); }
int16_t position_box_height(const PositionBox& box) { return int16_t(box.cell_size * 16 + box.extra_height + 1); }

void position_box_draw(PositionBox& box)
{
    const int16_t w = position_box_width(box), h = position_box_height(box);
    // All four edges are saved before anything is drawn. The corners belong to two edges each, and
    // saving after drawing would put dots into the second copy.
    read_pixel_run(box.x, box.y, w, box.top);
    read_pixel_run(box.x, int16_t(box.y + h - 1), w, box.bottom);
    read_pixel_column(box.x, box.y, h, box.left);
    read_pixel_column(int16_t(box.x + w - 1), box.y, h, box.right);
    draw_dotted_rect(box.x, box.y, w, h);
}

void position_box_erase(PositionBox& box)
{
    // Works from the current position and cell size, so it must run before either of them changes.
    const int16_t w = position_box_width(box), h = position_box_height(box);
    write_pixel_column(int16_t(box.x + w - 1), box.y, h, box.right);
    write_pixel_column(box.x, box.y, h, box.left);
    write_pixel_run(box.x, int16_t(box.y + h - 1), w, box.bottom);
    write_pixel_run(box.x, box.y, w, box.top);
}

namespace {
void hold_box_on_screen(PositionBox& box)
{
    box.x = held(box.x, 0, screen_xdots - position_box_width(box));
    box.y = held(box.y, 0, screen_ydots - position_box_height(box));
}
}   // namespace

// Sets only what the key calls for: a plain arrow leaves step alone, and one axis is never
// touched. Callers set dx and dy to 0 and step to 1 beforehand.
bool arrow_key_step(int16_t key, int16_t& dx, int16_t& dy, int16_t& step)
{
    switch (key) {
    case keys::ctrl_left: step = 4; [[fallthrough]];
    case keys::left: dx = -1; return true;
    case keys::ctrl_right: step = 4; [[fallthrough]];
    case keys::right: dx = 1; return true;
    case keys::ctrl_up: step = 4; [[fallthrough]];
    case keys::up: dy = -1; return true;
    case keys::ctrl_down: step = 4; [[fallthrough]];
    case keys::down: dy = 1; return true;
    default: return false;
    }
}

// Lets the user move and resize the frame until enter, H or escape; returns 0 for escape and 1
// otherwise. Escape does not undo the moves: the box keeps its last position and size, and a
// caller wanting the old ones must have kept them.
int16_t position_box_run(PositionBox& box)
{
    box.moved = 0;
    box.hide_requested = 0;
    position_box_draw(box);
    for (;;) {
        const int16_t key = cursor_wait_key();
        int16_t dx = 0, dy = 0, step = 1;
        arrow_key_step(key, dx, dy, step);
        if (dx != 0 || dy != 0) {
            // Waiting repeats are merged into one move, so the frame does not lag behind a held
            // key. A ctrl arrow with three more presses waiting moves 4 * 4 = 16 pixels with a
            // single redraw.
            const int16_t times = int16_t(1 + take_pending(key));
            position_box_erase(box);
            box.x = int16_t(box.x + dx * step * times);
            box.y = int16_t(box.y + dy * step * times);
            hold_box_on_screen(box);
            box.moved = 1;
            position_box_draw(box);
            continue;
        }
        if (key == keys::page_up && box.cell_size > 8) {
            position_box_erase(box);
            box.cell_size = int16_t(box.cell_size - 2);
            // Cells smaller by 2 make the frame 32 pixels smaller, so a shift of 16 keeps its
            // centre. It stays inside its old outline and needs no new limit check.
            box.x = int16_t(box.x + 16);
            box.y = int16_t(box.y + 16);
            box.moved = 1;
            position_box_draw(box);
            continue;
        }
        if (key == keys::page_down) {
            // Keeps the frame at least 33 pixels smaller than the screen and at most 991 wide. At
            // 640 x 480 with no extra space, cells of 26 give 417, which fits under 447, but 28
            // would give 449 and the key does nothing.
            const int width_limit = (screen_xdots < 1024 ? screen_xdots : 1024) - 33;
            const int height_limit = screen_ydots - 33;
            const int new_cell = box.cell_size + 2;
            if (new_cell * 16 + box.extra_width + 1 <= width_limit && new_cell * 16 + box.extra_height + 1 <= height_limit) {
                position_box_erase(box);
                box.cell_size = int16_t(new_cell);
                box.x = int16_t(box.x - 16);
                box.y = int16_t(box.y - 16);
                // Growing about the centre can push an edge off the screen, unlike shrinking.
                hold_box_on_screen(box);
                box.moved = 1;
                position_box_draw(box);
            }
            continue;
        }
        if (key == keys::enter || key == keys::keypad_enter || key == keys::escape || key == 'H' || key == 'h') {
            position_box_erase(box);
            if (key == 'H' || key == 'h') box.hide_requested = 1;
            return key == keys::escape ? 0 : 1;
        }
    }
}

// ---- Channel editor ----

void channel_draw(ChannelEditor& channel)
{
    if (channel.hidden != 0) return;
    // A letter and two digits take 24 x 8 pixels, which fits inside the 28 x 12 outline of
    // channel_draw_active.
    draw_text(int16_t(channel.x + 2), int16_t(channel.y + 2), editor_fg_color, editor_bg_color, "%c%02d",
              channel.letter, channel.value);
}

void channel_draw_active(ChannelEditor& channel, bool active)
{
    if (channel.hidden != 0) return;
    // The inactive outline is drawn in the background colour, which removes the active one.
    draw_rect(channel.x, channel.y, 28, 12, active ? editor_fg_color : editor_bg_color);
}

// Edits one value until done is set, and returns the last key read. Keys that do not change the
// value go to key_callback, which ends the loop by setting done; with no callback, any such key
// ends it.
int16_t channel_run(ChannelEditor& channel)
{
    channel.done = 0;
    channel_draw_active(channel, true);
    int16_t key = 0;
    while (channel.done == 0) {
        key = cursor_wait_key();
        int value = channel.value;
        if (key >= '0' && key <= '9') {
            // A digit picks a multiple of ten: 4 gives 40, while 7, 8 and 9 are held to 63 below.
            value = (key - '0') * 10;
        } else if (key == '+' || key == ctrl_keypad_plus) {
            value += 1 + take_pending(key);
        } else if (key == '-' || key == ctrl_keypad_minus) {
            value -= 1 + take_pending(key);
        } else if (key == keys::page_up) {
            if (value <= 62) value += 5;
        } else if (key == keys::page_down) {
            value -= 5;
        } else {
            if (channel.key_callback != nullptr) channel.key_callback(channel.owner, key);
            else channel.done = 1;
            continue;
        }
        // Holding the value here, after every kind of key, keeps it to the two digits drawn and
        // the range the palette functions expect.
        channel.value = held(value, 0, 63);
        channel_draw(channel);
        if (channel.change_callback != nullptr) channel.change_callback(channel.owner);
    }
    channel_draw_active(channel, false);
    return key;
}

// ---- Colour editor ----

namespace {

void color_editor_channel_key(void* owner, int16_t key)
{
    ColorEditor& e = *static_cast<ColorEditor*>(owner);
    // Starting from the current channel means that its own letter changes nothing and editing goes
    // on.
    int16_t next = e.active;
    switch (key) {
    case 'R': case 'r': next = 0; break;
    case 'G': case 'g': next = 1; break;
    case 'B': case 'b': next = 2; break;
    case keys::del: case 1010: next = int16_t((e.active + 1) % 3); break;
    // Adding 2 modulo 3 steps back by one without going negative: channel 0 leads to 2.
    case keys::insert: next = int16_t((e.active + 2) % 3); break;
    default:
        if (e.key_callback != nullptr) e.key_callback(e.owner, key);
        // The owner can only end the colour editor; the running channel has to be ended too, or
        // channel_run would go on reading keys.
        if (e.done != 0) e.channels[e.active].done = 1;
        return;
    }
    if (next != e.active) {
        // The old channel is ended before active changes, so that color_editor_run returns from it
        // and starts the new one.
        e.channels[e.active].done = 1;
        e.active = next;
    }
}

void color_editor_draw_sample(ColorEditor& e)
{
    const int16_t x = int16_t(e.x + 32), y = int16_t(e.y + 3);
    // Entries that cannot be edited get no sample: a marker stands for an index beyond the colours
    // available, a cross for one of the reserved editor colours.
    if (e.index >= color_count || is_frame_color(e.index)) {
        fill_rect(x, y, 27, 32, editor_bg_color);
        if (e.index >= color_count) {
            draw_marker(int16_t(x + 11), int16_t(y + 13), editor_fg_color);
        } else {
            plot_line_segment(x, y, int16_t(x + 26), int16_t(y + 31), editor_fg_color);
            plot_line_segment(int16_t(x + 26), y, x, int16_t(y + 31), editor_fg_color);
        }
        return;
    }
    // Filled with the palette index itself, so the sample shows whatever colour that entry holds.
    fill_rect(x, y, 27, 32, e.index);
}

void color_editor_channel_change(void* owner)
{
    ColorEditor& e = *static_cast<ColorEditor*>(owner);
    // Reserved or out-of-range entries are not written, but the owner is still told, and can read
    // the values with color_editor_get.
    if (e.index < color_count && !is_frame_color(e.index))
        set_dac_entry(e.index, e.channels[0].value, e.channels[1].value, e.channels[2].value);
    if (e.change_callback != nullptr) e.change_callback(e.owner);
}

}   // namespace

void color_editor_init(ColorEditor& editor, int16_t x, int16_t y)
{
    editor.x = x;
    editor.y = y;
    static const char letters[3] = {'R', 'G', 'B'};
    for (int c = 0; c < 3; ++c) {
        ChannelEditor& ch = editor.channels[c];
        ch = ChannelEditor{};
        ch.x = int16_t(x + 2);
        // Rows 11 pixels apart with outlines 12 high share their border line, so three of them fit
        // in the height of 38.
        ch.y = int16_t(y + 2 + 11 * c);
        ch.letter = letters[c];
        ch.key_callback = color_editor_channel_key;
        ch.change_callback = color_editor_channel_change;
        // The channels keep a pointer to this editor, so it must not be copied or moved after this
        // call; its owner, callbacks and index are left as they are.
        ch.owner = &editor;
    }
}

void color_editor_draw(ColorEditor& editor)
{
    if (editor.hidden != 0) return;
    fill_rect(editor.x, editor.y, 62, 38, editor_bg_color);
    draw_dotted_rect(editor.x, editor.y, 62, 38);
    draw_rect(int16_t(editor.x + 31), int16_t(editor.y + 2), 29, 34, editor_fg_color);
    color_editor_draw_sample(editor);
    for (ChannelEditor& ch : editor.channels) channel_draw(ch);
}

void color_editor_set(ColorEditor& editor, int16_t index, const uint8_t* rgb)
{
    editor.index = index;
    // Only loads the values into the channels; the palette does not change until a channel is
    // edited.
    for (int c = 0; c < 3; ++c) editor.channels[c].value = rgb[c];
    if (editor.hidden == 0) color_editor_draw(editor);
}

void color_editor_get(const ColorEditor& editor, uint8_t* rgb)
{
    for (int c = 0; c < 3; ++c) rgb[c] = uint8_t(editor.channels[c].value);
}

// Runs the active channel again and again: channel_run returns either because another channel was
// chosen or because editing is over. Nothing here sets editor.done, so the owner's key_callback
// has to. The solid outline marks the editor as running, and the dotted one returns at the end.
int16_t color_editor_run(ColorEditor& editor)
{
    editor.done = 0;
    draw_rect(editor.x, editor.y, 62, 38, editor_fg_color);
    int16_t key = 0;
    while (editor.done == 0) key = channel_run(editor.channels[editor.active]);
    draw_dotted_rect(editor.x, editor.y, 62, 38);
    return key;
}
