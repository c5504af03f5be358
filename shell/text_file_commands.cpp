/*
 * Runs the text-screen choosers that pick an image or a colour map. An image command first removes
 * any zoom preview and sets the 3D state, then alternates between chooser and settings load until
 * a file loads or the chooser gives up, and leaves its result in request flags. A chosen colour
 * map goes straight to the palette.
 */
#include "shell/text_file_commands.h"

#include <cstdio>

#include "files/color_map_chooser.h"
#include "files/image_load.h"
#include "files/keyword_rows_3d.h"
#include "services/palette.h"
#include "services/text/file_chooser.h"
#include "services/text/text_screens.h"
#include "shell/engine_loop.h"
#include "shell/zoom.h"
#include "state/action_flags.h"
#include "state/display_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

void set_image_load_3d_state(bool threed, bool overlay)
{
    // An overlay counts as 3D too: (false, true) still gives display_3d 1 and overlay_3d 1.
    display_3d = (threed || overlay) ? 1 : 0;
    overlay_3d = overlay ? 1 : 0;
}

void text_open_image_command(uint16_t command)
{
    // 515 makes both true, so an overlay takes every 3D step plus its own; any other value is a
    // plain restore.
    const bool threed = command == 514 || command == 515;
    const bool overlay = command == 515;
    remove_zoom_ui();
    resume_requested = 1;
    batch = 0;
    // A command that loads nothing leaves the image shown as it was.
    const int16_t display_before = display_3d, overlay_before = overlay_3d;
    const int16_t mode_before = threed_mode, overlay_active_before = overlay_active;
    if (threed)
        threed_mode = 1;
    if (overlay)
        overlay_active = 1;
    // Set before the settings load: a 3D transform's load opens the 3D mode
    // screens, a plain one does not.
    set_image_load_3d_state(threed, overlay);
    threed_requested = overlay_requested = 0;
    const char* heading = overlay ? "Select File for 3D Overlay Transform"
                          : threed ? "Select File for 3D Transform"
                                   : "Select File to Restore";
    stackscreen();
    bool loaded = false;
    // A failed settings load brings the chooser back; a negative chooser result is the one way out
    // without a file.
    for (;;) {
        if (choose_file_name(heading, "*.gif", restore_name, sizeof restore_name) < 0)
            break;
        if (load_image_parameters() == 0) {
            loaded = true;
            break;
        }
    }
    if (loaded) {
        std::snprintf(dialog_file_name, sizeof dialog_file_name, "%s", restore_name);
        load_requested = 1;
        cycling_active = 0;
        if (threed)
            threed_requested = 1;
        if (overlay)
            overlay_requested = 1;
    } else {
        // Just these four flags are put back: resume_requested stays 1 and batch stays 0.
        display_3d = display_before;
        overlay_3d = overlay_before;
        threed_mode = mode_before;
        overlay_active = overlay_active_before;
    }
    restore_stacked_screen();
}

void text_load_map_command()
{
    remove_zoom_ui();
    resume_requested = 1;
    cycling_active = 0;
    choose_color_map_file();
    apply_palette(0, 1);
}

