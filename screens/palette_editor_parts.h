// The palette editor's building blocks: palette access and transforms,
// clipped drawing on the screen image, 8 x 8 text, the memory pool, the
// blinking cross-hair, the placement frame, and the channel and colour
// editors.
#pragma once
#include <new>
#include <cstdint>

using PaletteEntry = uint8_t[3];

// ---- State ----
extern uint8_t editor_fg_color, editor_bg_color;
extern int16_t frame_colors_reserved;   // the two frame colours are the editor's own
extern int16_t frame_colors_inverted;   // which of the two is shown black
extern float editor_gamma;              // exponent of the interpolation, 1.0
extern uint8_t* editor_line_buffer;     // max(screen_xdots, screen_ydots) bytes from the pool

// ---- Palette (whole-palette writers show color_palette) ----
void set_dac_entry(int16_t index, int16_t red, int16_t green, int16_t blue);
void set_dac_range(int16_t first, int16_t count, const uint8_t* source);
void get_dac_range(int16_t first, int16_t count, uint8_t* destination);
// Positive steps move entry last to first and the others up one, per step;
// negative steps move first to last.
void rotate_palette_range(PaletteEntry* palette, int16_t steps, int16_t first, int16_t last);
// Entries 0, s, 2s ... below n of destination between start and end.
void interpolate_palette_range(const uint8_t* start, const uint8_t* end, PaletteEntry* destination, int16_t n,
                               int16_t step);
// Exchange two components in n + 1 entries.
void swap_red_green(PaletteEntry* palette, int16_t n);
void swap_green_blue(PaletteEntry* palette, int16_t n);
void swap_red_blue(PaletteEntry* palette, int16_t n);
void make_grey_range(PaletteEntry* palette, int16_t first, int16_t count);
void make_negative_range(PaletteEntry* palette, int16_t first, int16_t count);

// ---- Drawing, clipped to screen_xdots x screen_ydots ----
void put_pixel_clipped(int16_t x, int16_t y, int16_t color);
int16_t get_pixel_clipped(int16_t x, int16_t y);
void put_row_clipped(int16_t x, int16_t y, int16_t width, const uint8_t* pixels);
void get_row_clipped(int16_t x, int16_t y, int16_t width, uint8_t* pixels);
void read_pixel_run(int16_t x, int16_t y, int16_t width, uint8_t* pixels);
void write_pixel_run(int16_t x, int16_t y, int16_t width, const uint8_t* pixels);
void read_pixel_column(int16_t x, int16_t y, int16_t height, uint8_t* pixels);
void write_pixel_column(int16_t x, int16_t y, int16_t height, const uint8_t* pixels);
void draw_hline(int16_t x, int16_t y, int16_t width, int16_t color);
void draw_vline(int16_t x, int16_t y, int16_t height, int16_t color);
void fill_rect(int16_t x, int16_t y, int16_t width, int16_t height, int16_t color);
void draw_rect(int16_t x, int16_t y, int16_t width, int16_t height, int16_t color);
// Runs of two: background, background, foreground, foreground, ...
void draw_dotted_hline(int16_t x, int16_t y, int16_t width);
void draw_dotted_vline(int16_t x, int16_t y, int16_t height);
void draw_dotted_rect(int16_t x, int16_t y, int16_t width, int16_t height);
void draw_marker(int16_t x, int16_t y, int16_t color);
// The character's 8 x 8 bitmap from find_rom_font (high bit left); nothing
// without a font.
void draw_char(int16_t x, int16_t y, int16_t foreground, int16_t background, int16_t character);
void draw_text(int16_t x, int16_t y, int16_t foreground, int16_t background, const char* format, ...);
bool is_frame_color(int16_t index);
bool point_in_box(int16_t x, int16_t y, int16_t box_x, int16_t box_y, int16_t width, int16_t height);

// ---- Pool: even-sized pieces front to back, never given back ----
void editor_pool_init(uint8_t* area, int32_t size);
// Null (after "editpal: Out of memory!") when the piece does not fit.
void* editor_pool_alloc(int32_t size);
// 1 after a refused piece, until the next init.
extern int16_t editor_pool_failed;
// An object of type T built in a piece of the pool: the piece is big enough
// to start the object on its type's alignment, since the pieces themselves
// are only even.  Null when the piece is refused.
template <class T> T* editor_pool_new()
{
    void* raw = editor_pool_alloc(int32_t(sizeof(T) + alignof(T) - 1));
    if (raw == nullptr) return nullptr;
    const uintptr_t mask = uintptr_t(alignof(T)) - 1;
    return new (reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + mask) & ~mask)) T;
}

// ---- Cross-hair cursor ----
struct CrossCursor {
    int16_t x = 0, y = 0;
    int16_t hide_count = 1;
    int32_t last_blink = 0;
    uint8_t blink = 0;
    uint8_t saved[4][5] = {};
};
// Null when one exists already (or the pool is out).
CrossCursor* cursor_create();
void cursor_destroy();
extern CrossCursor* the_cursor;
void cursor_hide();
void cursor_show();
void cursor_move_to(int16_t x, int16_t y);
void cursor_move_by(int16_t dx, int16_t dy);
// Flips the blink state when the clock moved 4 ticks or more.
void cursor_check_blink();
// Blinks until a key comes; the key.
int16_t cursor_wait_key();
// The move of an arrow key: dx, dy of one step, and a step of 4 with Ctrl.
// False, nothing set, for any other key.
bool arrow_key_step(int16_t key, int16_t& dx, int16_t& dy, int16_t& step);

// ---- Placement frame ----
struct PositionBox {
    int16_t x = 0, y = 0;
    int16_t extra_width = 2, extra_height = 43;
    int16_t cell_size = 0;
    uint8_t moved = 0, hide_requested = 0;
    uint8_t* top = nullptr;      // screen_xdots bytes each
    uint8_t* bottom = nullptr;
    uint8_t* left = nullptr;     // screen_ydots bytes each
    uint8_t* right = nullptr;
};
// The save buffers from the pool; false when they cannot be had.
bool position_box_init(PositionBox& box, int16_t x, int16_t y, int16_t cell_size);
int16_t position_box_width(const PositionBox& box);
int16_t position_box_height(const PositionBox& box);
void position_box_draw(PositionBox& box);
void position_box_erase(PositionBox& box);
// Moves and sizes the frame by keys; 1 on Enter or H, 0 on Escape.
int16_t position_box_run(PositionBox& box);

// ---- Channel and colour editors ----
struct ChannelEditor {
    int16_t x = 0, y = 0;
    char letter = 'R';
    int16_t value = 0;
    uint8_t done = 0, hidden = 0;
    void (*key_callback)(void* owner, int16_t key) = nullptr;
    void (*change_callback)(void* owner) = nullptr;
    void* owner = nullptr;
};
void channel_draw(ChannelEditor& channel);
void channel_draw_active(ChannelEditor& channel, bool active);
// Runs until its done flag is set; the last key.
int16_t channel_run(ChannelEditor& channel);

struct ColorEditor {
    int16_t x = 0, y = 0;
    int16_t active = 0;
    int16_t index = 1;
    uint8_t done = 0, hidden = 0;
    ChannelEditor channels[3];
    void (*key_callback)(void* owner, int16_t key) = nullptr;
    void (*change_callback)(void* owner) = nullptr;
    void* owner = nullptr;
};
void color_editor_init(ColorEditor& editor, int16_t x, int16_t y);
void color_editor_draw(ColorEditor& editor);
void color_editor_set(ColorEditor& editor, int16_t index, const uint8_t* rgb);
void color_editor_get(const ColorEditor& editor, uint8_t* rgb);
int16_t color_editor_run(ColorEditor& editor);
