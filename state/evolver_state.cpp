/*
 * Creates the one evolver state, started by the struct's member initialisers.
 */
#include "state/evolver_state.h"

EvolverState evolver_state;
