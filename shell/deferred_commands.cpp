#include "shell/deferred_commands.h"

#include "engine/engine_state.h"
#include "platform/windows.h"
#include "shell/display_state.h"
#include "shell/engine_loop.h"
#include "shell/main_window.h"
#include "shell/neighbour_services.h"

HWND destroyed_window = 0;

void run_deferred_command()
{
    if (deferred_command.message != WM_COMMAND)
        return;
    const WPARAM command = deferred_command.wParam;
    switch (command) {
    case 105:   // exit
        remove_zoom_ui();
        quit_requested = 1;
        cycling_active = 0;
        ValidateRect(deferred_command.window, nullptr);
        destroyed_window = deferred_command.window;
        break;
    case 182:   // "Reset All Options"
    case 529:
        reinit_requested = 2;
        cycling_active = 0;
        calc_status = 0;
        break;
    default:
        neighbours.run_other_command(command);
        break;
    }
}
