// The status screens: the full-screen report on the current image (Tab with
// text prompts), the inside area it computes on F6 and the developer screen
// it opens on F7.
#pragma once
#include <cstdint>
#include <string>

// The report: nothing when there is no image (calc_status negative);
// otherwise it pushes a text screen, draws the report and serves its keys
// until one leaves.  Time spent here does not count as calculation time.
// Returns 0.
int16_t show_status_screen();

// The developer screen, over the status screen: 1 to show the status screen
// again (Backspace or Tab), 0 to leave (Escape); every other key is echoed
// as its code.
int16_t show_developer_screen();

// The pixels of colour `inside` over the bitmap and their share of the view,
// in a message box; "Need solid inside to compute area" when the inside
// colour is not a solid one.  Returns the message box's result.
int16_t count_inside_area();

// ---- The screens' parts, for their tests ----
// Paints the report into the text window's cells (a screen must be pushed).
void draw_status_screen();
// Paints the developer screen's lines; the row after the last one.
int16_t draw_developer_screen();
// The text of count_inside_area's message ("" when the inside is not solid).
std::string inside_area_text();
