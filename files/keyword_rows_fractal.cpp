/*
 * Checks the values of maxiter, release and distest, stores them in the shared engine settings and
 * supplies their defaults. A handler tests its whole argument before the first store, so a refused
 * one leaves the settings as they were. The code it returns tells the caller whether the fractal
 * or only the 3D side is affected.
 */
#include "files/keyword_rows_fractal.h"

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "files/setting_ranges.h"
#include "files/startup_args.h"

namespace {

// Fields from `first` on are integers within the range.
bool all_integers_within_from(const KeywordArgument& arg, int first, const SettingRange& range)
{
    for (int k = first; k < arg.field_count; ++k)
        if (!field_integer_within(arg, k, range))
            return false;
    return true;
}

} // namespace

int16_t keyword_maxiter(KeywordArgument& arg, int16_t)
{
    // A number of at least 2, truncated, within the accepted range.
    if (!single_real(arg, setting_range::maxiter))
        return refuse_argument(arg);
    maxiter = int32_t(arg.real_values[0]);
    return CHANGE_FRACTAL;
}

int16_t keyword_release(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::release))
        return refuse_argument(arg);
    release = arg.first_integer;
    return CHANGE_3D;
}

int16_t keyword_distest(KeywordArgument& arg, int16_t)
{
    // The estimator, then the width factor and the reference size, 16-bit.
    if (arg.field_count > 4 || !all_integers_within(arg, setting_range::distest) ||
        (arg.field_count >= 2 && !all_integers_within_from(arg, 1, setting_range::word)))
        return refuse_argument(arg);
    distest = int32_t(arg.wide_integers[0]);
    // A missing width goes back to 71 instead of keeping an earlier one.
    distest_width = arg.field_count >= 2 ? arg.integer_values[1] : int16_t(71);
    // The size counts only as a positive pair: 1/71/640 lacks its second half and stores 0 by 0.
    if (arg.field_count >= 4 && arg.integer_values[2] > 0 && arg.integer_values[3] > 0) {
        distest_reference[0] = arg.integer_values[2];
        distest_reference[1] = arg.integer_values[3];
    } else {
        distest_reference[0] = distest_reference[1] = 0;
    }
    return CHANGE_FRACTAL;
}

void fractal_keyword_option_defaults()
{
    release = settings_version;
    // Only the low 16 bits of the clock seed survive, with their sign: 40000 becomes -25536.
    rseed = int32_t(int16_t(clock_seed));
    rseed_given = 0;
}

void fractal_keyword_fractal_defaults()
{
    maxiter = 150;
    distest = 0;
    distest_width = 71;
    distest_reference[0] = distest_reference[1] = 0;
}
