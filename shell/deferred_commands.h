// The deferred command executor: runs the one command that the main window
// stored in deferred_command.  The commands this build serves are exit (105)
// and "Reset All Options" (182 and the Insert key's 529); every other
// command goes to neighbours.run_other_command, which reports it as not
// available until the command's own issue builds it.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// The main window as its WM_DESTROY or the exit command remembered it;
// WinMain destroys it at the end.
extern HWND destroyed_window;

void run_deferred_command();
