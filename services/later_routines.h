// Seams: routines that the services and the subsystems call but whose bodies
// lie above them (the shell's event polling, the file code) or are built by
// later parts of the program.  Each one is a pointer so that tests can install
// stand-ins; the defaults are bound at the program's top
// (shell/later_routines_binding.cpp).  A default whose body is not built
// reports "<name> not available in this build" on standard error and returns
// its failure result; the part that builds a routine points the default at the
// real body.
#pragma once
#include <cstdint>
#include <cstdio>

// Reports that a routine is missing from this build and returns -1.
int16_t report_not_available(const char* routine);
// True while a missing routine's report should still be printed: each routine
// is reported at most missing_report_limit times.
bool should_report_missing(const char* routine);
constexpr int missing_report_limit = 20;

// A routine of the image being drawn (set-up, pixel start, orbit step, drawing
// routine) that is not built.  The first one reached is reported, the image is
// marked as having none of its own (`image_routine_missing`), and every later
// report for the same image is left out; the calculation driver then ends the
// image with calc_status -1.  Returns -1.  The driver clears the mark when it
// starts an image.
int16_t report_missing_image_routine(const char* routine);
extern int16_t image_routine_missing;

// Event polling (engine loop): non-zero when an event or request is pending.
extern int16_t (*poll_events)();
// Blocking wait for an event while the engine is idle.
extern int16_t (*wait_for_event)();
// The countdown poll of the drawing code.
extern int16_t (*poll_engine_keys)();
// Window title state: 0 plain, 1 calculating, ... (main window).
extern void (*set_title_state)(int16_t state);
// Text window output (row, column, colour, text): text_write_at_body of
// services/text/text_screens.h.
extern void (*text_write_at)(int16_t row, int16_t column, int16_t color, const char* text);
// Colour-map reader: loads a map file into color_palette; 0 loaded, 1 not.
extern int16_t (*load_color_map_file)(char* name);
// The GIF decoder of one image (decoding width), timed as operation 1.
extern int16_t (*decoder)(int16_t line_length);
// The GIF encoder of the image being saved, timed as operation 2.
extern int16_t (*write_gif)();
// The text screens' part of the end-of-program clean-up (it has nothing to
// release: the text window's objects go with text_window_free).
extern void (*text_cleanup_hook)();
// The current fractal type's name ("" when there is none), for the timing
// log (default: the name in the type table's current row).
extern const char* (*current_type_name)();
// The value form's box of entry text: the file of the current type's
// formula, L-system or IFS entry, standing at the entry (null when the type
// has no entry or it cannot be found; the caller closes it), and the
// copier of a window of an entry's text (copy_entry_text of the file code).
extern FILE* (*open_current_type_entry)();
extern int16_t (*copy_entry_window)(FILE* stream, char* buffer, int16_t lines, int16_t first_line,
                                    int16_t first_col);
// The zoom preview of the shell: drops a zoom-bar zoom waiting for the next
// start and puts the saved view corners back into the view
// (cancel_pending_zoom of shell/zoom.h).
extern void (*cancel_zoom_preview)();
// Makes the six corners (xmin, xmax, ymin, ymax, x3rd, y3rd) the saved view
// corners and restores the saved corners into the view; with bf_math the
// Bigfloat saved corners (saved_corners_big) go into view_corners_big too
// (restore_saved_corners of shell/zoom.h).
extern void (*restore_view_from_saved)(const double corners[6]);
