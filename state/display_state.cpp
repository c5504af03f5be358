/*
 * Defines the shared display state with start values that hold until start-up code and the main
 * window set them.
 */
#include "state/display_state.h"

HWND main_window = 0;

// The emulated display: a 256-entry palette device.
int16_t palette_device = 1;
int16_t device_colors = 256;
int16_t color_count = 256;
// Leaves 20 of the 256 palette entries out.
int16_t usable_colors = 236;

int16_t scroll_x = 0, scroll_y = 0;
int16_t client_width = 2000, client_height = 2000;

int16_t setup_image_width = 0, setup_image_height = 0;

int16_t screen_xdots = 0, screen_ydots = 0;
int16_t screen_x_offset = 0, screen_y_offset = 0;

int16_t cycling_active = 0;
int16_t saved_palette_pending = 0;
