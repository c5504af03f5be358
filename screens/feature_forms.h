// The forms of four tools that no command opens: the view window, the
// random-dot stereogram, the explorer's cursor coordinates and the image
// browser's options.
#pragma once
#include <cstdint>

// The virtual-screen settings of the view-window form (dot modes 11 and 28
// of a text-mode host; this program has neither).
extern int16_t virtual_xdots, virtual_ydots;   // the virtual screen's size
extern int16_t virtual_keep_aspect;            // cut both sizes when either is too big
extern int16_t zoom_box_scrolling;             // 0 fixed, 1 relaxed
extern int16_t virtual_screens_supported;      // the adapter can show them (0 here)
extern int32_t video_memory_bytes;             // pixels the adapter holds
extern int16_t virtual_column_step;            // virtual widths are multiples of it (8)

// 1 when a setting that needs a new image changed, 0 none, -1 escaped.
int16_t edit_view_window_options();
// 0 accepted, -1 escaped.
int16_t edit_stereogram_parameters();
// The form's result (13, or 1061 for F3, 1062 for F4), -1 on Escape (both
// values kept).
int16_t edit_cursor_coordinates(double* x, double* y);
// -3 when a browse setting changed, else 0 (also on Escape, and always with
// the evolver on).
int16_t edit_browse_options();

// The stereogram form's label for an image map name: the name (only its
// last part when longer than 57 characters) in lower case between "[" and
// "]", centred in 60 columns.  out: at least 61 bytes.
void stereogram_map_label(const char* name, char* out);
