// The deferred command executor: runs the one command that the main window
// stored in deferred_command (its rows are in shell/deferred_executor.h); a
// deferred command without a row goes to neighbours.run_other_command.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// The main window as its WM_DESTROY or the exit command remembered it;
// WinMain destroys it at the end.
extern HWND destroyed_window;

void run_deferred_command();
