/*
 * Defines the engine loop's request words, all starting at 0 so that no work is pending at
 * start-up.
 */
#include "state/action_flags.h"

int16_t command_pending = 0;
int16_t calc_requested = 0;
int16_t reinit_requested = 0;
int16_t resume_requested = 0;
int16_t quit_requested = 0;
int16_t save_requested = 0;
int16_t print_requested = 0;
int16_t load_requested = 0;
int16_t starfield_requested = 0;
int16_t orbit_requested = 0;

int16_t text_prompts_mode = 0;
int16_t poll_mode = 1;
