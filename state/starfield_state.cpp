/*
 * Supplies the starfield settings, which are told apart only by array position.
 */
#include "state/starfield_state.h"

double starfield_values[3] = {30.0, 100.0, 5.0};
