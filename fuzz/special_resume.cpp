// The resume data of the self-drawing types as a saved image brings it back:
// the first byte picks the type (and diffusion's mode), the rest is the
// resume buffer, version word first.  Each reader either continues from data
// that fits the image or starts afresh; the drawing is stopped after a few
// hundred event polls.
#include <cstdint>
#include <cstring>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/resume.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "fuzz/support/fuzz_support.h"
#include "services/dib.h"
#include "services/later_routines.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

int polls = 0;
int16_t stopping_poll() { return ++polls > 300 ? 1 : 0; }

int16_t type_named(const char* name)
{
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (fractalspecific[t].name && std::strcmp(fractalspecific[t].name, name) == 0)
            return t;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 66)
        return 0;
    fuzz_support::start_program_state();
    static const char* const types[] = {"diffusion", "diffusion", "diffusion", "*bifurcation", "bifurcation",
                                        "popcorn", "*popcorn", "test", "cellular"};
    const int pick = data[0] % 9;
    const int16_t t = type_named(types[pick]);
    if (t < 0)
        return 0;
    fractal_type = t;
    current_type_entry = &fractalspecific[t];
    load_type_defaults();
    float_requested = fractalspecific[t].isinteger == 0 ? 1 : 0;
    if (pick < 3)
        param_values[1] = pick;
    if (pick == 3 || pick == 4)
        select_trig_function(0, "ident");
    xdots = 17;
    ydots = 13;
    color_count = 256;
    maxiter = 64;
    if (setup_image_buffer(0) == 0)
        return 0;
    poll_events = stopping_poll;
    poll_engine_keys = stopping_poll;
    polls = 0;
    setup_image_math();
    if (size >= 3) {
        resume_alloc(int16_t(size + 1), int16_t(data[1] | (data[2] << 8)));
        for (size_t i = 3; i < size; ++i)
            resume_put(1, const_cast<uint8_t*>(&data[i]), 0);
    }
    calc_status = 2;
    compute_image();
    resume_free();
    return 0;
}
