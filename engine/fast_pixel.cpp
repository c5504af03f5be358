// The fast-loop pixel routines of the Mandelbrot and Julia types come with
// the fast loops; until then they fail loudly.
#include "formulas/type_table.h"
#include "shell/later_routines.h"

int16_t escape_time_pixel_fast_fixed()
{
    return report_not_available("escape_time_pixel_fast_fixed");
}

int16_t escape_time_pixel_fast_float()
{
    return report_not_available("escape_time_pixel_fast_float");
}
