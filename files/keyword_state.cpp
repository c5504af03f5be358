/*
 * Storage for three of the parser's settings, all starting at 0.
 */
#include "files/keyword_state.h"

int16_t debugflag = 0;
int16_t timing_on = 0;
int16_t curdir = 0;
