// The main window's title: base_title followed by a state suffix.
#pragma once
#include <cstdint>

// The suffix kept by state 1 (" (calculating)"), shown again by state -1.
extern char title_suffix[40];

// kind < 0: base_title + the kept suffix; 0: base_title alone (the kept
// suffix is emptied); 1 " (calculating)" (kept); 2 " (color-cycling)";
// 3 " (zooming in)" or " (zooming out)" after zoom_kind; 4 " (starfield
// generation)".
void set_title_state_body(int16_t kind);

// base_title + title_suffix on the main window (the title after a zoom box
// is removed).
void restore_base_title();
