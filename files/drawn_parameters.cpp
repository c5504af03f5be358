/*
 * Rewrites an array of ten parameters in place by picking one adjustment from a single if-else
 * chain and leaving the arithmetic to helpers that belong to the individual fractal types. The
 * chain looks first at the image setup routine of the current type's table row, then at its
 * calculation routine, then at the type itself.
 */
#include "files/drawn_parameters.h"

#include "files/image_info.h"
#include "files/keyword_rows_view.h"
#include "formulas/newton.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "special/ant.h"
#include "special/bifurcation.h"
#include "special/cellular.h"
#include "special/frothy_basin.h"
#include "special/inverse_julia.h"
#include "special/orbits.h"
#include "special/plasma.h"
#include "state/engine_state.h"

// At most one branch runs, so the first match wins, and a type that matches none leaves p
// untouched. Indices count from 0: p[2] is parameter 3. seed_taken reaches only the cellular
// branch, which is skipped when cellular_parameters_fault reports a fault, so a faulty rule stays
// as entered.
void parameters_as_drawn(double p[10], std::optional<int16_t> seed_taken)
{
    // The row is dereferenced unchecked, so a current type must be set; it must also agree with
    // fractal_type, because later branches test that instead.
    const FractalTypeEntry& row = *current_type_entry;
    if (row.image_setup == newton_image_setup)
        p[0] = newton_degree(p[0]);
    else if (row.image_setup == halley_image_setup)
        p[0] = halley_order(p[0]);
    else if (row.image_setup == bifmay_setup)
        p[2] = bifmay_beta(p[2]);
    else if (row.image_setup == phoenix_image_setup || row.image_setup == mandphoenix_image_setup)
        p[2] = phoenix_degree_of(p[2]);
    else if (row.image_setup == phoenix_complex_image_setup || row.image_setup == mandphoenix_complex_image_setup)
        p[4] = phoenix_degree_of(p[4]);
    else if (row.image_setup == volterra_lotka_image_setup)
        p[0] = volterra_lotka_parameter_drawn(p[0]), p[1] = volterra_lotka_parameter_drawn(p[1]);
    else if (row.image_setup == frothybasin_setup)
        frothybasin_parameters_drawn(p);
    else if (row.calc_routine == plasma_draw)
        plasma_parameters_drawn(p);
    else if (row.calc_routine == ant_draw)
        ant_parameters_drawn(p);
    else if (fractal_type == CELLULAR_TYPE && cellular_parameters_fault(p) == 0)
        p[1] = cellular_rule_written(p, seed_taken);
    else if (type_is_one_of(fractal_type, {"vorksmandel", "*vorksmandel"}))
        p[2] = vorksmandel_exponent_drawn(p[2]);
    else if (type_is_one_of(fractal_type, {"vorksjulia", "*vorksjulia"}))
        p[2] = vorksjulia_exponent_drawn(p[2]);
    else if (type_is_one_of(fractal_type, {"kamtorus", "*kamtorus", "kamtorus3d", "*kamtorus3d"}))
        p[1] = kam_step_drawn(p[1]);
    else if (type_is_one_of(fractal_type, {"julia_inverse", "*julia_inverse"}))
        p[2] = inverse_julia_hits(p[2]);
}
