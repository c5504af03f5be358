// The zoom box (drawn with the mouse in the main window) and the zoom bar
// (a modeless dialog whose vertical scroll bar previews a zoom factor); both
// compute the new corners themselves and ask the engine loop to calculate.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// ---- Zoom box (zoom_dragging and zoom_box_shown live with the event polling) ----
extern int16_t zoom_moving;
extern int16_t zoom_box_style;      // always 3: a box of the image's aspect around its centre
extern RECT zoom_box;               // client coordinates
extern POINT zoom_box_center;
extern int16_t zoom_box_half[2];    // half width, half height
extern POINT zoom_click_point;

// ---- Zoom bar ----
constexpr int16_t zoom_bar_min = -100, zoom_bar_max = 100;
extern int16_t zoom_bar_value;      // 0: nothing previewed
extern int16_t zoom_bar_dragging;
extern int16_t zoom_bar_center[2];
extern RECT zoom_bar_rect;
extern int16_t zoom_bar_open, zoom_bar_close_asked;
extern HWND zoom_bar_window, zoom_bar_scroll;
extern LONG zoom_bar_old_proc;      // the scroll bar's own procedure (GWL_WNDPROC number)

void begin_zoom_box(HWND window, POINT point, RECT* box, int16_t style);
void track_zoom_box(HWND window, POINT point, RECT* box, int16_t style);
void end_zoom_box_capture(RECT* box, POINT point);
void draw_zoom_box(HWND window, const RECT* box, int16_t style);

// Mouse handling of the main window for the zoom box and the zoom bar.
void zoom_button_down(HWND window, POINT point, WPARAM keys);
void zoom_mouse_move(HWND window, POINT point);
void zoom_button_up(HWND window, POINT point);
void zoom_double_click(HWND window, POINT point);
// Confirms a shown box at the point (the box's centre for Enter).
void zoom_box_confirm(HWND window, POINT point);

void open_zoom_bar(HWND owner);
BOOL ZOOMBARDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ZOOMBARPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

void apply_zoom();
void reset_zoom_bar();
void compute_zoom_bar_rect();
void center_zoom_bar();
void show_zoom_bar_value();
void draw_zoom_bar_rect();
int16_t zoom_bar_hit_test(POINT point);
void drag_zoom_bar_rect(POINT point);
void end_zoom_bar_drag(POINT point);

void cancel_pending_zoom();
void restore_saved_corners();

// Removes a previewed zoom bar zoom or a shown zoom box (every deferred
// command, Esc, scrolling, sizing and right clicks do).
void remove_zoom_ui();
