// The whole-image calculation driver.
#pragma once
#include <cstdint>

#include "formulas/type_table.h"

// The engine's area for the coordinate grids: 16 bytes per column and row
// for up to 8192 of them (the double set; the fixed set overlaps it), with
// the log-map table behind the grids when it fits below 64 KB.
constexpr int32_t GRID_AREA_BYTES = 16 * 8192;
extern uint8_t engine_grid_area[GRID_AREA_BYTES];
// Orbit points shown over the image: column, row, previous colour.
constexpr int MAX_ORBIT_POINTS = 1500;
extern int16_t orbit_save_buffer[3 * MAX_ORBIT_POINTS];

extern int16_t basin_mode;             // Newton basins: 0 off, 1 basins, 2 with stripes
extern int16_t and_color;              // color_count - 1
extern int32_t fast_escape_limit_fixed;   // 4 << fixed_shift, for the fast fixed loop
extern int16_t log_table_allocated;

int16_t compute_image();
// True for the pixel routines the work list drives (the escape-time ones,
// lyapunov and frothy basins); the other types draw themselves, with no
// distance estimate.
bool is_work_list_routine(TypeRoutineFn r);
int16_t find_alt_math_entry(int16_t type, int16_t enable);
// 1 when the logmap/ranges table of log_table_size + 1 bytes fits behind the
// coordinate grids.
int16_t log_table_fits_behind_grids();
