// Event polling and waiting.  Messages are taken from the queue only here
// (and in modal dialogs and the text window's key reader): the engine loop
// waits in wait_for_event when idle, and the drawing code, the bitmap
// writer, colour cycling and the delays call poll_events while they work.
// The routines are reached through the pointers of services/later_routines.h;
// these are their bodies.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// The zoom box words (set by the zoom box code): while either is set a
// calculation pauses inside poll_events until the box is confirmed or removed.
extern int16_t zoom_dragging;
extern int16_t zoom_box_shown;

// While the text window is open (text_window_state 2) or a text screen is
// stacked (screen_stack_depth 0 or more), poll_events hands over to the text
// window's key reader (services/text/).

// The accelerator table of the main window ("PelgraveAcc").
extern HACCEL accelerator_table;

// The orbit key toggles show_orbit (engine/watch.h).

// The key code of 'o', returned for a pending orbit request.
constexpr int16_t ORBIT_KEY = 111;

// 0 nothing asked; else the flag sum, 111 for an orbit request, or the text
// window's key code.
int16_t poll_events_body();
// Pumps until something is asked; the flag sum (or 111, or a key code).
int16_t wait_for_event_body();
// 0: go on (also after the orbit key, which toggles show_orbit); -1: stop.
int16_t poll_engine_keys_body();

// The flag sums: S1 with resume_requested, S2 without it, S3 also without
// starfield_requested; each 111 while orbit_requested is set.
int16_t action_sum_s1();
int16_t action_sum_s2();
int16_t action_sum_s3();
