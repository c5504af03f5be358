// One-dimensional totalistic cellular automata: each image row is one
// generation of xdots cells in k states (colours 0..k-1).
#pragma once
#include <cstdint>

// Shows the message of an error code (code 10 shows nothing) and forgets
// the cell rows.
void cellular_abort(int16_t code, int32_t value);
