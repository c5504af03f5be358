/*
 * Starts the engine loop idle, with no 3D request, no pending zoom and a limit of 150.
 */
#include "state/run_state.h"

int16_t overlay_requested = 0, threed_requested = 0;
int16_t overlay_active = 0, threed_mode = 0;
int32_t maxiter_setting = 150;
double pending_zoom_factor = 0.0;
int16_t calculating = 0;
int16_t keyboard_check_interval = 80;
int16_t dot_mode = 1;
int16_t batch_write_failed = 0;
