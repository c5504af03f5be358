// Runs a drawing routine once, or once per eye with stereo glasses, with the
// eye's glasses plot routine as plot_hook.  After each pass the image's end
// routine (end_of_image_routine), when one is set, runs and is cleared; an
// end that fails (an output not completed) fails the pass.
#pragma once
#include <cstdint>

// The routine's last result: 0 completed, non-zero interrupted or failed.
int16_t run_stereo_passes(int16_t (*routine)());
