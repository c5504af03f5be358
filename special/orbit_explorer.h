// The orbit and Julia explorer: a blinking cross-hair over a finished
// escape-time image and a small window that shows the orbit of the point
// under the cursor (orbit mode) or the Julia set whose constant it is
// (Julia mode).  Nothing in the program opens it; orbit_julia_explorer is
// its entry point.
#pragma once
#include <cstdint>

struct ExplorerWindow {
    int16_t left = 0, top = 0, width = 0, height = 0;
    int16_t centre_x = 0, centre_y = 0;
    int16_t state = 0;          // 0 lower right third, 1 right of and below the image,
                                // 2 the whole screen but the image, 3 hidden (from 2)
};
extern ExplorerWindow explorer_window;

// The explorer's settings while it runs (and as it left them).
extern int16_t explorer_options;        // bit 0 circles, bit 1 lines
extern int16_t explorer_number_height;  // 0 or 8
extern float explorer_zoom;             // 1.0 at start
extern int16_t explorer_method;         // inverse-iteration method 0..9 (Julia mode)
extern int16_t explorer_cursor_x, explorer_cursor_y;   // image pixel under the cursor
extern double explorer_point[2];        // its plane point
extern int16_t explorer_aspect_scale[2];   // 16.16 x and y scales, at most one non-zero
extern int16_t explorer_used_queue;     // the last Julia run drew with the point queue

// The Julia constant handed over when the explorer ends: the cursor's plane
// point after Space, 100,000 for both parts otherwise.
extern double explorer_julia_constant[2];

// mode 1 orbit window, 0 Julia window; the key that ended it (also handed to
// push_back_key).  A type whose calc_routine is neither the escape-time
// pixel routine nor frothybasin_draw gets 0 at once.
int16_t orbit_julia_explorer(int16_t mode);

// Places the window for the current image and screen sizes (no pixels saved).
void explorer_place_window();

// ---- Drawing, clipped to the window (state 2 also skips the image) ----
void draw_graphic_text(int16_t x, int16_t y, int16_t foreground, int16_t background, const char* text,
                       int16_t length);
void set_aspect_scales(double aspect);
void explorer_plot_clipped(int16_t x, int16_t y, int16_t color);
// 1000 for a pixel outside the window.
int16_t explorer_read_clipped(int16_t x, int16_t y);
// Relative to the circle centre (explorer_circle_x, explorer_circle_y).
extern int16_t explorer_circle_x, explorer_circle_y;
void explorer_plot_scaled(int16_t x, int16_t y, int16_t color);
void plot_eight_way(int16_t x, int16_t y, int16_t color);
void draw_circle(int16_t radius, int16_t color);
