#include "services/neighbour_services.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/evolver/gene_table.h"
#include "engine/resume.h"
#include "engine/watch.h"
#include "state/engine_state.h"
#include "files/entry_search.h"
#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "files/help_reader.h"
#include "files/help_viewer.h"
#include "files/history.h"
#include "files/image_browser.h"
#include "files/image_load.h"
#include "shell/dialogs/print_image.h"
#include "shell/cycling.h"
#include "shell/deferred_executor.h"
#include "shell/file_dispatch.h"
#include "screens/starfield.h"
#include "screens/threed_screens.h"
#include "services/messages.h"
#include "services/timing.h"
#include "state/display_state.h"
#include "shell/startup.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "special/stereo_passes.h"
#include "special/threed_transform.h"

namespace {

int16_t file_entry_search(char* file_name, const char* entry, FILE** stream, int16_t kind)
{
    return find_file_entry(file_name, entry, stream, kind);
}
void open_help_file() { help_open(); }
// The toolkit's help viewer pointer gets the viewer when the program's
// seams are set up.
const bool help_viewer_bound = (help_show = help_show_entry, true);
// The starfield transform of the finished image (its result is shown by its
// own messages and beeps).
void run_starfield() { make_starfield(); }
// The headless display is the one display of this build.
void keep_headless_display() {}
void missing_run_other_command(uint16_t command)
{
    char text[64];
    std::snprintf(text, sizeof text, "not available in this build: command %u", unsigned(command));
    std::fprintf(stderr, "%s\n", text);
    show_engine_message(0, text);
}
// The text window's class and objects, for the main window and its title.
void start_text_window() { text_window_init(instance_handle, main_window, base_title); }
// No coordinate box or zoom bar exists in this build.
void no_tool_windows() {}

const NeighbourServices defaults = {
    compute_image,
    setup_image_math,
    file_entry_search,
    compat_fixups_bailout,
    compat_fixups_params,
    compat_fixups_flags,
    history_save,
    open_help_file,
    help_close,
    save_image_file,
    gif_read_image,
    read_tga16_image,
    tga16_row_output,
    gif_out_row_potential16,
    threed_transform_row,
    run_stereo_passes,
    run_starfield,
    keep_headless_display,
    load_image_file,
    save_image,
    print_image,
    cycle_colors,
    missing_run_other_command,
    text_poll_key,
    start_text_window,
    evolver_start_values,
    browser_start_values,
    reset_delay_calibration,
    no_tool_windows,
    text_window_free,
    resume_free,
    close_sound_file,
    edit_3d_mode,
    write_map_file,
};

} // namespace

NeighbourServices neighbours = defaults;

void reset_neighbour_services() { neighbours = defaults; }
