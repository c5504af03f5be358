/*
 * Copies a type's default corners and parameters from the type table into the image state, and
 * picks the type whose orbit a julibrot image iterates. A full load sets the row pointer, then the
 * corners, the parameters and last the arbitrary-precision state. The julibrot half filters the
 * table into a short list, and choosing by name searches that same list, so only listed names can
 * be chosen.
 */
#include "formulas/type_defaults.h"

#include <cstring>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "files/utilities.h"
#include "state/iteration_state.h"
#include "services/later_routines.h"

int16_t julibrot_orbit_type = default_julibrot_orbit_type;

// The engine's conversion of the view to arbitrary precision; bound when the
// engine's calculation set-up is in the program.
void convert_view_to_bigfloat() __attribute__((weak));

namespace {
// cellular, frothybasin, *frothybasin and ant keep their defaults whole,
// whichever way the type was chosen: the frothy-basin constant lies just
// below the value where the third basin goes, and single precision rounds
// it above.
bool keeps_whole_param_defaults(int16_t type)
{
    return type == 142 || type == 153 || type == 154 || type == 165;
}

// Parameters 1-4 of a row, optionally reduced to float digits, and 5-10.
void copy_param_defaults(int16_t type, bool reduce)
{
    // The type indexes the table unchecked, so it must already lie between 0 and 172.
    const FractalTypeEntry& row = fractalspecific[type];
    for (int i = 0; i < 4; ++i) {
        param_values[i] = row.param_default[i];
        if (reduce)
            trim_to_float_digits(&param_values[i]);
    }
    // Without an extra row, parameters 5 to 10 keep whatever values they had.
    const int16_t extra = find_extra_params_index(type);
    if (extra >= 0)
        for (int i = 0; i < 6; ++i)
            param_values[4 + i] = more_params_table[extra].param_default[i];
}
}

void use_type_default_corners()
{
    const FractalTypeEntry& row = *current_type_entry;
    view_xmin = view_x3rd = row.corner_defaults[0];
    view_xmax = row.corner_defaults[1];
    view_ymin = view_y3rd = row.corner_defaults[2];
    view_ymax = row.corner_defaults[3];
}

void load_type_defaults()
{
    // The row pointer comes first because the corner copy reads it.
    current_type_entry = &fractalspecific[fractal_type];
    use_type_default_corners();
    copy_param_defaults(fractal_type, !keeps_whole_param_defaults(fractal_type));
    if (debugflag != 3200) {
        bf_math = 0;
    } else if (bf_math) {
        // A weak function with no definition linked has a null address, so it is tested before the
        // call.
        if (convert_view_to_bigfloat)
            convert_view_to_bigfloat();
        else
            report_not_available("convert_view_to_bigfloat");
    }
}

void load_type_param_defaults(int16_t type)
{
    if (type < 0 || type >= num_fractal_types)
        return;
    copy_param_defaults(type, !keeps_whole_param_defaults(type));
}

int16_t list_julibrot_orbit_types_in(const FractalTypeEntry* first, const FractalTypeEntry* end, int16_t types[],
                                     int16_t* current, const char* names[])
{
    const int16_t span = static_cast<int16_t>(end - first);
    int16_t twin = -1;
    // The orbit type may lie outside a short span, where looking up its twin would read past the
    // rows.
    if (julibrot_orbit_type >= 0 && julibrot_orbit_type < span)
        twin = first[julibrot_orbit_type].float_twin;
    int16_t count = 0;
    *current = -1;
    for (int16_t i = 0; i < span && count < max_julibrot_orbit_types; ++i) {
        const FractalTypeEntry& row = first[i];
        if (row.name == nullptr || !(row.fractal_flags & FT_JULIBROT_ORBIT) || row.name[0] == '*')
            continue;
        // The position in the list is recorded, not the row index: if rows 1 and 4 are the first
        // two listed and the orbit type is 4, current becomes 1. The twin test lets a starred row,
        // itself never listed, mark its plain counterpart.
        if (i == julibrot_orbit_type || i == twin)
            *current = count;
        types[count] = i;
        names[count] = row.name;
        ++count;
    }
    return count;
}

int16_t list_julibrot_orbit_types(int16_t types[], int16_t* current, const char* names[])
{
    return list_julibrot_orbit_types_in(fractalspecific, fractalspecific + num_fractal_types, types, current, names);
}

int16_t select_julibrot_orbit_by_name_in(const FractalTypeEntry* first, const FractalTypeEntry* end, const char* name)
{
    int16_t types[max_julibrot_orbit_types];
    const char* names[max_julibrot_orbit_types];
    int16_t current;
    const int16_t count = list_julibrot_orbit_types_in(first, end, types, &current, names);
    for (int16_t i = 0; i < count; ++i) {
        if (std::strcmp(names[i], name) == 0) {
            // The stored index is relative to first; without a match the old orbit type stays.
            julibrot_orbit_type = types[i];
            return 0;
        }
    }
    return 1;
}

int16_t select_julibrot_orbit_by_name(const char* name)
{
    return select_julibrot_orbit_by_name_in(fractalspecific, fractalspecific + num_fractal_types, name);
}
