// One-dimensional totalistic cellular automata: each image row is one
// generation of xdots cells in k states (colours 0..k-1).
#pragma once
#include <cstdint>
#include <optional>

// Shows the message of an error code (code 10 shows nothing) and forgets
// the cell rows.
void cellular_abort(int16_t code, int32_t value);

// The parameters a cellular drawing refuses, in the order it checks them:
// the code of cellular_abort (6 an unknown type, 9 a starting row beyond
// the 32-bit range, 3 or 4 a start string, 7 or 5 a rule; a rule of 0 is
// drawn at random and taken), or 0 when it takes all four.
int16_t cellular_parameters_fault(const double params[4]);

// True when a drawing of these parameters makes its first row of random
// numbers: with a seed given (rseed), or for a start (parameter 1) that as a
// 32-bit whole number is 0 or -1, no start string.
bool cellular_draws_random_row(const double params[4]);

// The rule an entry of these parameters writes, given the seed the drawing
// took where the entry writes one.  A rule drawn at random ahead of a
// random first row is written 0, to be drawn again from the entry's seed: a
// rule written out would leave the seed's first numbers to the row, which
// would come out otherwise.  Any other rule is written as it is drawn.
double cellular_rule_written(const double params[4], std::optional<int16_t> seed_taken);
