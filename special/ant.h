// The ant automaton: turmites walking on the image.
#pragma once
#include <cstdint>

// The walkers (count ants, the rule of rule_length 0/1 entries or a random
// rule when 0, maximum points, the delay in 100-microsecond units).  Both
// return when the points are drawn, an ant leaves the image without wrap,
// or a command ends the run (calc_status 3 then).
void run_ants_type1(int16_t count, int16_t rule_length, const uint8_t* rule, int32_t max_points, int32_t wait);
void run_ants_type2(int16_t count, int16_t rule_length, const uint8_t* rule, int32_t max_points, int32_t wait);

// Parameters as the drawing takes and writes them back: at most 256 ants
// (parameter 3), and a wrap switch (parameter 5) whose whole part is 0 but
// is not 0 itself as 1.
void ant_parameters_drawn(double p[6]);

// True when a drawing of these parameters draws random numbers (a rule of
// one character, a count below 1 or a kind other than 1 and 2) from the
// seed rseed holds (the sixth parameter 0 or 1, not a seed of its own).
bool ant_draws_from_rseed(const double* p);

// The delay panel: the arrow keys change the delay by 10, with Ctrl by 100
// (never below 0); any other key closes it.  The new delay.
int32_t show_ant_delay(int32_t wait);

// The direction tables of the last run: for direction d (0 row + 1, 1 column
// + 1, 2 row - 1, 3 column - 1) the next column of each column, then the next
// row of each row, each table of xdots + 2 (ydots + 2) entries.
int16_t ant_next_column(int16_t direction, int16_t column);
int16_t ant_next_row(int16_t direction, int16_t row);
