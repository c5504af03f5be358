// The engine main loop and the state it keeps for the window procedure and
// the command executor.  The action flags it serves are in
// state/action_flags.h, the values the subsystems read in state/run_state.h.
#pragma once
#include <cstdint>

#include "platform/files.h"

#include "platform/win_types.h"
#include "state/action_flags.h"
#include "state/run_state.h"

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

extern char dialog_file_name[file_name_size];   // the file dialogs' name buffer ("Kelv001")
// image_file_name is restore_name, file_shown is show_file (keyword_state.h).
extern int16_t calc_window_left, calc_window_right, calc_window_top, calc_window_bottom;
extern double saved_view_corners[6];
extern int16_t compare_mode;        // nothing sets it
extern int16_t julia_view_saved;
extern int16_t display_state_words[2];
// Recorded for the calculation set-up at each start: xdots - 1, ydots - 1,
// and ydots / xdots.
extern double image_width_span, image_height_span;
extern float image_aspect_ratio;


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
