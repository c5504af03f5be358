// The settings a parameter-save test starts from: the program's defaults,
// no comments, a plain entry (not colours only) and 72-column lines.
#pragma once
#include <cstring>

#include "files/comments.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_palette.h"
#include "files/startup_args.h"
#include "services/palette.h"
#include "state/engine_state.h"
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

// The state of a start-up run without kvsetup.ini: no batch, no map, the
// defaults, an image of width x height and a palette of many colours.
inline void reset_startup_run_state(int16_t width, int16_t height)
{
    first_time_init = 0;
    batch = 0;
    debugflag = 0;
    calc_status = -1;
    map_file_name[0] = '\0';
    std::strcpy(restore_name, "./");
    set_default_options();
    reset_fractal_defaults();
    clear_comment_slots();
    maxlinelength = 72;
    recordcolors = 'a';
    xdots = width;
    ydots = height;
    for (int k = 0; k < 256; ++k)
        for (int m = 0; m < 3; ++m)
            color_palette[k][m] = uint8_t((k * (m + 1)) & 63);
}

}  // namespace test_support
