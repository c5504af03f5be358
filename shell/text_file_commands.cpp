#include "shell/text_file_commands.h"

#include <cstdio>

#include "files/color_map_chooser.h"
#include "files/image_load.h"
#include "services/palette.h"
#include "services/text/file_chooser.h"
#include "services/text/text_screens.h"
#include "shell/engine_loop.h"
#include "shell/zoom.h"
#include "state/action_flags.h"
#include "state/display_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

void text_open_image_command(uint16_t command)
{
    const bool threed = command == 514 || command == 515;
    const bool overlay = command == 515;
    remove_zoom_ui();
    resume_requested = 1;
    batch = 0;
    if (threed)
        threed_mode = 1;
    if (overlay)
        overlay_active = 1;
    threed_requested = overlay_requested = 0;
    const char* heading = overlay ? "Select File for 3D Overlay Transform"
                          : threed ? "Select File for 3D Transform"
                                   : "Select File to Restore";
    stackscreen();
    bool loaded = false;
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

