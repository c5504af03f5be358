// The handler that the run time's math wrappers call on a floating-point
// error: it supplies the replacement result and, with a non-zero debugflag,
// counts the errors of the current image and logs them to "matherr".
#pragma once
#include <cstdint>

#include "platform/runtime.h"

// Errors counted for the current image (only while debugflag is non-zero);
// rises to 100 and stays there.  The calculation driver clears it at each
// image start.
extern int16_t matherr_count;

// Replacement result into e->retval: a domain error with an infinite or
// not-a-number argument gives 0 in "sin", 1 in "cos" and "log"; a total
// loss of significance in "sin" or "cos" gives 0.5; every other error 1.
// Always returns 1 (handled, no run-time message).
int matherr(MathException* e);

// Makes matherr the handler of the math wrappers.
void install_math_error_handler();
