// Making a type current with its defaults, the julibrot orbit list and the
// installation of the escape tests (set_bailout_test_routines is declared
// in formulas/escape_tests.h).
#pragma once
#include <cstdint>

#include "formulas/type_table.h"

// The type whose orbit a julibrot image iterates (keyword orbitname), by
// default julia (row 1).
extern int16_t julibrot_orbit_type;
constexpr int16_t default_julibrot_orbit_type = 1;

// The corners of the row current_type_entry, as the view (the third corner
// on xmin and ymin).
void use_type_default_corners();

// Corners, parameters 1-4 (reduced to float digits except for cellular,
// frothybasin, *frothybasin and ant) and parameters 5-10 of the row
// current_type_entry into the image state; arbitrary precision off unless
// debugflag is 3200.
void load_type_defaults();

// Parameters 1-4 (reduced as load_type_defaults reduces them) and 5-10 of
// any row into param_values.
void load_type_param_defaults(int16_t type);

// Rows in [first, end) with FT_JULIBROT_ORBIT and a name not beginning with
// "*", at most 25: their indexes into types (relative to fractalspecific when
// the span is the real table) and names; *current receives the entry that is
// julibrot_orbit_type or its float twin (-1 none).  Returns the count.
int16_t list_julibrot_orbit_types_in(const FractalTypeEntry* first, const FractalTypeEntry* end,
                                     int16_t types[], int16_t* current, const char* names[]);
// The same over fractalspecific.
int16_t list_julibrot_orbit_types(int16_t types[], int16_t* current, const char* names[]);
constexpr int16_t max_julibrot_orbit_types = 25;

// Exact, case-sensitive match in the list; sets julibrot_orbit_type.  0 found,
// 1 not found.
int16_t select_julibrot_orbit_by_name(const char* name);
int16_t select_julibrot_orbit_by_name_in(const FractalTypeEntry* first, const FractalTypeEntry* end,
                                         const char* name);
