// The engine main loop and the action flags through which the window
// procedure, the zoom code and the dialogs ask it for work.
//
// ActionFlags: eleven signed 16-bit words, each 0 when nothing is asked;
// poll_events adds them up, so a set word counts with its value.  The words
// are plain globals (cycling_active is declared with the display state).
// Window procedures run only inside the message pumps (poll_events,
// wait_for_event, modal dialogs), so the words change only there.
#pragma once
#include <cstdint>

#include "platform/win_types.h"
#include "shell/display_state.h"   // cycling_active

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

// The one command that waits (a second one overwrites it).
struct DeferredCommand {
    HWND window = 0;
    UINT message = 0;    // always WM_COMMAND
    WPARAM wParam = 0;   // the command number
    LPARAM lParam = 0;
};
extern DeferredCommand deferred_command;

// ---- State owned by the loop ----
constexpr int MAX_SELECTABLE_TYPES = 110;
extern int16_t selectable_types[MAX_SELECTABLE_TYPES];
extern int16_t selectable_type_count;

extern char dialog_file_name[80];   // the file dialogs' name buffer ("Kelv001")
// image_file_name is restore_name, file_shown is show_file (keyword_state.h).
extern int16_t overlay_requested, threed_requested;
extern int16_t overlay_active, threed_mode;
extern int32_t maxiter_setting;     // the limit dialogs edit; copied into maxiter at each start
extern int16_t calc_window_left, calc_window_right, calc_window_top, calc_window_bottom;
extern double saved_view_corners[6];
extern double pending_zoom_factor;
extern int16_t calculating;         // 1 while compute_image runs
extern int16_t compare_mode;        // nothing sets it
extern int16_t julia_view_saved;
extern int16_t keyboard_check_interval;  // 80 on a 386, else 30
extern int16_t dot_mode;
extern int16_t display_state_words[2];
// Recorded for the calculation set-up at each start: xdots - 1, ydots - 1,
// and ydots / xdots.
extern double image_width_span, image_height_span;
extern float image_aspect_ratio;

// Batch-run outcome: the status the process ends with.
constexpr int BATCH_SAVED = 0;
constexpr int BATCH_BAD_ARGUMENT = 2;
constexpr int BATCH_NOT_SAVED = 3;

// The command line kept by WinMain, each argument whole (argv[0] the program).
void keep_command_line(int argc, char** argv);
// Splits the kept command line and runs process_startup_arguments on it.
int16_t process_command_line();

// Sorted list of the listed types whose names do not begin with "*".
void build_selectable_types();
int compare_type_names(const void* a, const void* b);

// Sets the pixel window to the whole image.
void reset_calc_window();

// The engine's only long-running loop; returns 0 on quit or when the image
// buffer cannot be made again.  In a batch run the program ends inside it.
int16_t run_engine_loop();

// Row outputs bound before an image file is displayed.
int16_t row_to_3d(uint8_t* pixels, int16_t length);
int16_t compare_row_output(uint8_t* pixels, int16_t length);
