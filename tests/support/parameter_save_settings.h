// The settings a parameter-save test starts from: the program's defaults,
// no comments, a plain entry (not colours only) and 72-column lines.
#pragma once
#include <cstring>

#include "files/comments.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_palette.h"
#include "files/startup_args.h"
#include "state/keyword_state.h"

namespace test_support {

inline void reset_parameter_save_settings()
{
    first_time_init = 0;
    debugflag = 0;
    set_default_options();
    reset_fractal_defaults();
    clear_comment_slots();
    std::memset(par_comments, 0, sizeof par_comments);
    makepar_mode = makepar_colors_only = 0;
    maxlinelength = 72;
}

}  // namespace test_support
