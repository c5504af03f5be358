// Program entry of pelgrave: WinMain runs on the engine thread while the
// main thread stays free for a display.  The process ends with WinMain's
// result: 0 after a normal quit, 1 when start-up failed (fatal conditions
// and batch runs end inside, through the end-of-program clean-up).
//
// With the window's module built, an interactive run (no batch, no
// PELGRAVE_SCRIPT) loads it once the first start-up processing is done and
// gets real windows; batch and scripted runs never load it.
#include <cstdlib>

#include "files/replace/replace.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "shell/engine_loop.h"
#include "shell/startup.h"

#ifdef PELGRAVE_WINDOW_MODULE
#include "platform/display_module.h"
#include "services/messages.h"
#include "services/neighbour_services.h"
#include "services/paths.h"

namespace {
// The module is looked for where every installed file is: beside the
// program (the build tree), in lib/pelgrave beside the program's directory
// (an install tree wherever it is), then where it was installed.
const display_module::Places& window_module_places()
{
    static const display_module::Places places{PELGRAVE_WINDOW_MODULE,
                                               installed_directories(PELGRAVE_MODULE_SUBDIR, PELGRAVE_MODULE_DIR)};
    return places;
}

// A run that ends for want of a display (none, or no module to show it)
// still names what its start-up refused: the boxes held for the window go
// to standard error, as a batch run's do.
void say_held_boxes()
{
    headless::set_batch_mode(true);
    show_held_engine_messages();
}

void attach_window() { display_module::attach(window_module_places(), say_held_boxes); }

int engine_main_with_window()
{
    int result = pelgrave_engine_main();
    display_module::engine_finished();
    return result;
}
} // namespace
#endif

int main(int argc, char** argv)
{
    // SIGINT, SIGTERM and SIGHUP remove the copy of a save in progress
    // before the process ends with the signal's status.
    install_replacement_copy_cleanup();
#ifdef PELGRAVE_WINDOW_MODULE
    // So does a display lost while the window shows.
    display_module::on_display_lost(remove_replacement_copies_in_progress);
#endif
    keep_command_line(argc, argv);
    script::run_script_from_environment();
#ifdef PELGRAVE_WINDOW_MODULE
    const char* script_text = std::getenv("PELGRAVE_SCRIPT");
    if (script_text == nullptr || *script_text == '\0') {
        neighbours.attach_display = attach_window;
        return display::run_engine_thread(engine_main_with_window, display_module::serve_main_thread);
    }
#endif
    return display::run_engine_thread(pelgrave_engine_main);
}
