// Settings that the keyword parser writes and every subsystem reads.
#pragma once
#include <cstdint>

// Reports and behaviour switches chosen by number (keyword debugflag).
extern int16_t debugflag;

// Timed operations append their times to "bench" when 1 (bit 0 of the
// keyword debugflag; the shell's description calls it timing_enabled).
extern int16_t timing_on;
// Data files are looked for in the current directory first (keyword curdir).
extern int16_t curdir;
