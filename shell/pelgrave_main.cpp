// Program entry of pelgrave: WinMain runs on the engine thread while the
// main thread stays free for a display.  The process ends with WinMain's
// result: 0 after a normal quit, 1 when start-up failed (fatal conditions
// and batch runs end inside, through the end-of-program clean-up).
//
// With Qt built in, an interactive run (no batch, no PELGRAVE_SCRIPT) gets
// real windows once the first start-up processing is done.
#include <cstdlib>

#include "files/replace/replace.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "shell/engine_loop.h"
#include "shell/startup.h"

#ifdef PELGRAVE_HAVE_QT
#include "platform/qt/qt_display.h"
#include "services/neighbour_services.h"

namespace {
int engine_main_with_qt()
{
    int result = pelgrave_engine_main();
    qt_display::engine_finished();
    return result;
}
} // namespace
#endif

int main(int argc, char** argv)
{
    // SIGINT, SIGTERM and SIGHUP remove the copy of a save in progress
    // before the process ends with the signal's status.
    install_replacement_copy_cleanup();
    keep_command_line(argc, argv);
    script::run_script_from_environment();
#ifdef PELGRAVE_HAVE_QT
    const char* script_text = std::getenv("PELGRAVE_SCRIPT");
    if (script_text == nullptr || *script_text == '\0') {
        neighbours.attach_display = qt_display::attach;
        return display::run_engine_thread(engine_main_with_qt, qt_display::main_loop);
    }
#endif
    return display::run_engine_thread(pelgrave_engine_main);
}
