/*
 * Gives the emulated machine its starting values, 386 with 387.
 */
#include "services/machine.h"

int16_t cpu_type = 386;
int16_t fpu_type = 387;
