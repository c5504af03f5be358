/*
 * Defines the browser's defaults: both filters on, automatic browsing off, deletes confirmed.
 */
#include "state/browse_state.h"

int16_t autobrowse = 0;
uint8_t browse_check_type = 1;
uint8_t browse_check_params = 1;
int16_t confirm_file_deletes = 1;
double smallest_window = 6.0;
int16_t smallest_box = 3;
char browse_mask[80] = "*.gif";
