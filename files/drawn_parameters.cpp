#include "files/drawn_parameters.h"

#include "files/keyword_rows_view.h"
#include "formulas/newton.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "special/bifurcation.h"
#include "special/cellular.h"
#include "special/plasma.h"
#include "state/engine_state.h"

void parameters_as_drawn(double p[10])
{
    const FractalTypeEntry& row = *current_type_entry;
    if (row.image_setup == newton_image_setup)
        p[0] = newton_degree(p[0]);
    else if (row.image_setup == halley_image_setup)
        p[0] = halley_order(p[0]);
    else if (row.image_setup == bifmay_setup)
        p[2] = bifmay_beta(p[2]);
    else if (row.calc_routine == plasma_draw)
        plasma_parameters_drawn(p);
    else if (fractal_type == CELLULAR_TYPE && cellular_parameters_fault(p) == 0)
        p[1] = cellular_rule_drawn(p);
}
