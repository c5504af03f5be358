// The fast double loop's pixel routine comes with the floating-point fast
// loops; until that lands this stand-in fails loudly.  It is weak so that
// the real routine replaces it as soon as it is linked.
#include "formulas/type_table.h"
#include "shell/later_routines.h"

__attribute__((weak)) int16_t escape_time_pixel_fast_float()
{
    return report_not_available("escape_time_pixel_fast_float");
}
