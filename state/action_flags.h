// ActionFlags: the requests through which the window procedure, the zoom
// code and the dialogs ask the engine loop for work; eleven signed 16-bit
// words, each 0 when nothing is asked.  poll_events adds them up, so a set
// word counts with its value.  The words are plain globals (cycling_active is
// declared with the display state).  Window procedures run only inside the
// message pumps (poll_events, wait_for_event, modal dialogs), so the words
// change only there.
#pragma once
#include <cstdint>

#include "state/display_state.h"   // cycling_active

// ---- ActionFlags ----
extern int16_t command_pending;     // a command waits in deferred_command
extern int16_t calc_requested;      // start (or continue) a calculation
extern int16_t reinit_requested;    // 1 back to the outer loop top; 2 also re-read the configuration
extern int16_t resume_requested;    // continue an interrupted image if it is resumable
extern int16_t quit_requested;      // leave the loop
extern int16_t save_requested;      // save the image to image_file_name
extern int16_t print_requested;     // print the image
extern int16_t load_requested;      // display image_file_name
// cycling_active: colour cycling runs (display_state.h)
extern int16_t starfield_requested; // run the starfield transform
extern int16_t orbit_requested;     // the orbit display was asked for

extern int16_t text_prompts_mode;   // 0 Windows dialogs, 1 text screens
extern int16_t poll_mode;           // 1 poll_events returns at once; 0 it waits
