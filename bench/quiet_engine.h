// The engine as the image benchmarks run it: no events, a 386 with a 387,
// release 2004 and a 256-colour image of the given size (the caller provides
// the image bits).
#pragma once
#include <cstdint>

#include "state/engine_state.h"
#include "formulas/escape_tests.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "services/machine.h"

inline int16_t quiet_poll() { return 0; }

inline void set_up_quiet_engine(int16_t width, int16_t height)
{
    poll_events = quiet_poll;
    poll_engine_keys = quiet_poll;
    main_window = 0;
    cpu_type = 386;
    fpu_type = 387;
    release = 2004;
    keyboard_check_interval = 80;
    install_default_escape_tests();
    xdots = width;
    ydots = height;
    color_count = 256;
    compute_bitmap_geometry();
}
