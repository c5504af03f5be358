// Program entry of pelgrave: WinMain runs on the engine thread while the
// main thread stays free for a display.  The process ends with WinMain's
// result: 0 after a normal quit, 1 when start-up failed (fatal conditions
// and batch runs end inside, through the end-of-program clean-up).
#include "platform/display.h"
#include "platform/headless.h"
#include "shell/engine_loop.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    keep_command_line(argc, argv);
    script::run_script_from_environment();
    return display::run_engine_thread(pelgrave_engine_main);
}
