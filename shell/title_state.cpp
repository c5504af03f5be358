/*
 * Shows the current activity in the main window's title by appending a suffix to base_title. Only
 * the calculating text is stored in title_suffix; zooming, cycling and starfield texts leave it
 * alone, so a negative kind or restore_base_title can bring it back when they end.
 */
#include "shell/title_state.h"

#include <cstdio>
#include <cstring>

#include "platform/windows.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "shell/main_window.h"
#include "shell/startup.h"

char title_suffix[40] = "";

namespace {

void show_title(const char* suffix)
{
    // Longer text is cut to 127 characters. Without a main window nothing is shown, but the
    // callers' change to title_suffix still counts.
    char title[128];
    std::snprintf(title, sizeof title, "%s%s", base_title, suffix);
    if (main_window != 0)
        SetWindowText(main_window, title);
}

} // namespace

void set_title_state_body(int16_t kind)
{
    switch (kind) {
    case 0:
        title_suffix[0] = '\0';
        show_title("");
        break;
    case 1:
        std::snprintf(title_suffix, sizeof title_suffix, "%s", " (calculating)");
        show_title(title_suffix);
        break;
    case 2:
        show_title(" (color-cycling)");
        break;
    case 3:
        show_title(zoom_kind == 1007 ? " (zooming out)" : " (zooming in)");
        break;
    case 4:
        show_title(" (starfield generation)");
        break;
    // Kinds above 4 leave the title as it is.
    default:
        if (kind < 0)
            show_title(title_suffix);
        break;
    }
}

void restore_base_title() { show_title(title_suffix); }

namespace {
// The title routine's pointer (services/later_routines.h) starts at this body;
// its constant default is replaced before main runs.
const bool title_routine_installed = (set_title_state = set_title_state_body, true);
} // namespace
