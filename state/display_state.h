// Display and window state that the image, palette and clipboard services
// read and that the start-up code, the main window and the engine loop set.
// Declared once here; those parts write these same variables.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// The program's main window (0 before it exists).
extern HWND main_window;

// ---- Display capability (set at start-up from the screen's device) ----
extern int16_t palette_device;   // 1 when the display has a hardware palette
extern int16_t device_colors;    // palette size on a palette display, else the colour count (-1 true colour)
extern int16_t color_count;      // colours of the image: 2, 16 or 256
extern int16_t usable_colors;    // entries a drawing may use (236 or 256)

// ---- Main window view (set by the main window) ----
extern int16_t scroll_x, scroll_y;          // image pixel at the client's top-left corner
extern int16_t client_width, client_height; // client area size in pixels

// ---- Image size of the settings file ("ImageWidth", "ImageHeight"; 0
// before it is read): the size a batch run renders at, which a loaded image
// of another size does not change ----
extern int16_t setup_image_width, setup_image_height;

// ---- Screen image (side-by-side stereo pairs move the offsets) ----
extern int16_t screen_xdots, screen_ydots;
extern int16_t screen_x_offset, screen_y_offset;

// ---- Requests of the engine loop read here ----
extern int16_t cycling_active;   // colour cycling runs until this becomes 0

// The saved palette is to replace the image's palette at the next image start
// (set when a zoom or a map load keeps the palette; named
// palette_restore_pending in the shell's own description).
extern int16_t saved_palette_pending;
