// Settings and state of the engine loop that the subsystems read: the limit
// the dialogs edit, the 3D requests, the poll countdown and the batch run's
// exit statuses.
#pragma once
#include <cstdint>

extern int16_t overlay_requested, threed_requested;   // File: 3D overlay / 3D restore asked for
extern int16_t overlay_active, threed_mode;           // the image being loaded is an overlay / a 3D transform
extern int32_t maxiter_setting;     // the limit dialogs edit; copied into maxiter at each start
extern double pending_zoom_factor;  // the zoom bar's factor waiting for the next start
extern int16_t calculating;         // 1 while compute_image runs
extern int16_t keyboard_check_interval;  // 80 on a 386, else 30
extern int16_t dot_mode;            // pixel write mode of the video mode (1 on this display)

// Batch-run outcome: the status the process ends with.
constexpr int BATCH_SAVED = 0;
constexpr int BATCH_BAD_ARGUMENT = 2;
constexpr int BATCH_NOT_SAVED = 3;
// Set when a file that a batch run was asked to write besides its image (a
// colour map saved by a script's command, orbits.raw, the notes' file)
// could not be written: the run
// then ends BATCH_NOT_SAVED where it would have ended BATCH_SAVED.
extern int16_t batch_write_failed;
