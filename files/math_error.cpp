/*
 * Gives a failed math call a substitute result so that the calculation can go on, and writes a
 * capped error log when debugging. The two jobs are independent: the result is chosen whatever
 * debugflag holds. install_math_error_handler has to run before matherr can be called by the math
 * wrappers.
 */
#include "files/math_error.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "state/keyword_state.h"
#include "platform/files.h"
#include "services/messages.h"

int16_t matherr_count = 0;

namespace {
FILE* matherr_log = nullptr;   // stays open once opened
}

int matherr(MathException* e)
{
    if (debugflag != 0) {
        // Stopping at 100 keeps the counter from overflowing, and since logging needs a count
        // below 100, errors 1 to 99 are logged.
        if (matherr_count < 100) ++matherr_count;
        if (matherr_count == 1 && (debugflag == 4000 || debugflag == 3200)) {
            show_engine_message(0, "Math error, but we'll try to keep going");
        }
        if (matherr_log == nullptr) matherr_log = file_open("matherr", "w");
        if (matherr_log != nullptr && matherr_count < 100) {
            std::fprintf(matherr_log, "err #%d:  %d\nname: %s\narg:  %e\n", matherr_count, e->type, e->name,
                         e->arg1);
            // Flushing after each entry keeps the log readable even if the program dies soon
            // afterwards.
            std::fflush(matherr_log);
        }
    }

    const bool not_finite = std::isinf(e->arg1) || std::isnan(e->arg1);
    if (e->type == MATH_DOMAIN && not_finite && std::strcmp(e->name, "sin") == 0) {
        e->retval = 0.0;
    } else if (e->type == MATH_DOMAIN && not_finite &&
               (std::strcmp(e->name, "cos") == 0 || std::strcmp(e->name, "log") == 0)) {
        e->retval = 1.0;
    } else if (e->type == MATH_TLOSS && (std::strcmp(e->name, "sin") == 0 || std::strcmp(e->name, "cos") == 0)) {
        e->retval = 0.5;
    } else {
        e->retval = 1.0;
    }
    return 1;
}

void install_math_error_handler()
{
    set_math_error_handler(matherr);
}
