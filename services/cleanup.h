// The common end of the program after a fatal condition, a Cancel in the
// memory manager's questions, or the end of a batch run.
#pragma once
#include <cstdint>

// Frees the resume buffer, the evolver's and the history's handles, ends disk
// video and the text window, reports and frees every handle still in use,
// closes the windows, removes the private temporary directory and ends the
// process with `status` (1 after a fatal condition, 0 after a normal quit;
// a batch run passes its own).  Never returns.
[[noreturn]] void end_program_cleanup(int16_t status = 1);

// Frees the evolver's two zoom-box save areas (param_box_handle and
// image_box_handle) and sets both to 0.
void free_evolver_boxes();
