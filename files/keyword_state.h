// Settings that the keyword parser writes and every subsystem reads.
#pragma once
#include <cstdint>

// Reports and behaviour switches chosen by number (keyword debugflag).
extern int16_t debugflag;
