// The iteration-to-colour curve of logmap, as a byte table or per call.
#pragma once
#include <cstdint>

#include "formulas/kernels.h"

extern uint8_t* log_table;          // null when there is no table
extern int32_t log_table_size;      // index of the last entry
extern int16_t log_table_on_the_fly;
extern int32_t log_map_start;
extern double log_map_factor;

void build_log_map_table();
int32_t log_map_color(int32_t count);
SFloat32 sfloat32_exp(SFloat32 x);

// Fills the table from the ranges list; writes stay inside 0..log_table_size
// and a stripe marker without its values ends the walk.
void fill_ranges_table();
