// The image's colours: the palette of 6-bit triples, its start-up and saved
// copies, and the Windows logical palette that shows it.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

extern uint8_t color_palette[256][3];    // red, green, blue, 0..63
extern uint8_t saved_palette[256][3];    // kept before a zoom and by map loading
extern uint8_t default_palette[256][3];  // the start-up map (the built-in colours until one loads)

// The built-in default colours: those a VGA adapter loads when it enters its
// 256-colour mode, which the shipped defaultw.map holds too (the 16 EGA
// colours, a grey ramp, nine blocks of 24 round the colour wheel, 8 black).
void builtin_default_palette(uint8_t out[256][3]);

extern LOGPALETTE logical_palette;       // 256 entries shown with the image
extern HPALETTE palette_handle;          // its palette (0 before start-up made it)

// Colour range that cycling rotates (keyword cyclerange).
extern int16_t cycle_range_low, cycle_range_high;
// Set while colour cycling animates the palette itself.
extern int16_t cycling_in_progress;

// Start-up: 256 explicit entries (entry i stands for system index i) and the palette.
void create_logical_palette();

// Rotates the range `count` times (direction > 0 up, < 0 down, 0 none) and
// shows color_palette.
void apply_palette(int16_t direction, int16_t count);
// Pure rotation of color_palette inside [low, high].
void rotate_palette(int16_t low, int16_t high, int16_t direction, int16_t count);
void restore_default_palette();
void keep_palette_for_next_image();
// The map named by the glasses dialog (its settings hold the name; empty for
// none): loads it and keeps it for the next image (0), or shows why not (-1).
int16_t load_pending_map(char* glasses_map_name);
// 1 on a palette display with more than 15 colours; else a message and 0.
int16_t cycling_allowed();
