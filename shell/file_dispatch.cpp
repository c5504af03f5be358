#include "shell/file_dispatch.h"

#include <algorithm>
#include <string>

#include "state/engine_state.h"
#include "engine/resume.h"
#include "files/gif_writer.h"
#include "files/image_info.h"
#include "files/image_load.h"
#include "files/keyword_rows_3d.h"
#include "state/keyword_state.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "files/save_names.h"
#include "shell/bmp_writer.h"
#include "shell/dialogs/threed_dialogs.h"
#include "shell/file_dialogs.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "shell/main_window_proc.h"
#include "services/messages.h"
#include "services/neighbour_services.h"
#include "shell/status_box.h"

int16_t save_format = SAVE_FORMAT_GIF;

int16_t load_image_file()
{
    load_requested = 0;
    set_hourglass_cursor();
    // A 3D transform starts only from a file it can read whole: one that
    // cannot be decoded is refused before any setting or the image changes
    // (the menu's 3D commands checked it before their dialogs).
    if (threed_mode != 0 && targa16_input == 0 && !threed_open_load_checked() &&
        !check_image_decodable(restore_name)) {
        restore_class_cursor();
        return -1;
    }
    int16_t r = load_image_parameters();
    if (r < 0) {
        restore_class_cursor();
        return r;
    }
    if (threed_mode != 0) {
        if (xdots >= file_xdots && ydots >= file_ydots) {
            restore_class_cursor();
            return r;
        }
        sound_alert(1);
        message_box_caption(engine_message_caption,
                            "3D and Overlay3D file image sizes must be\nat least as large as the display image.\n"
                            "Altering your display image to match the file.");
    }
    // Only the colour counts a bitmap can hold.
    if (file_colors > 16)
        color_count = 256;
    else if (file_colors >= 3)
        color_count = 16;
    else
        color_count = 2;
    xdots = std::clamp<int16_t>(file_xdots, 50, 4096);
    ydots = std::clamp<int16_t>(file_ydots, 50, 4096);
    // The stored work state belongs to the file's own pixel grid: an image
    // that comes back at another size cannot go on from where it stopped.
    if (calc_status == 2 && (xdots != file_xdots || ydots != file_ydots)) {
        resume_free();
        calc_status = 3;
    }
    update_scroll_offsets();
    if (setup_image_buffer(0) == 0) {
        restore_class_cursor();
        show_engine_message(0, "Can't free and re-allocate the image");
        calc_status = -1;
        return -1;
    }
    restore_class_cursor();
    return r;
}

void save_image()
{
    save_requested = 0;
    save_command_flag = 1;
    // The release stays as it is: the record's release follows the image's
    // own calculation rules.
    if (save_format == SAVE_FORMAT_BMP)
        write_bmp_file(main_window, savename);
    else
        save_image_file(savename);
    close_status_box();
}

int16_t save_batch_image(char* name)
{
    if (save_format_for(name) != SAVE_FORMAT_BMP)
        return neighbours.save_image_file(name);
    std::string target = name;
    (void)pick_free_save_name(target, ".bmp");
    return write_bmp_file(main_window, target.c_str()) == 1 ? 0 : -1;
}

UINT read_file_block(HFILE file, void* buffer, UINT bytes) { return _lread(file, buffer, bytes); }

UINT write_file_block(HFILE file, const void* buffer, UINT bytes) { return _lwrite(file, buffer, bytes); }
