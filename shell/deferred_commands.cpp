/*
 * Drops deferred messages other than WM_COMMAND and lets command_has_row pick the route, so a new
 * executor case also needs its number in that function's list.
 */
#include "shell/deferred_commands.h"

#include "state/engine_state.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "shell/main_window.h"
#include "shell/deferred_executor.h"
#include "services/neighbour_services.h"

HWND destroyed_window = 0;

void run_deferred_command()
{
    if (deferred_command.message != WM_COMMAND)
        return;
    const WPARAM command = deferred_command.wParam;
    if (command_has_row(command))
        run_deferred_command_body();
    else
        neighbours.run_other_command(uint16_t(command));
}
