// Fuzz target: the resume records of the orbit drawings as a saved image's
// block brings them back.  Byte 0 picks the drawing (henon in double or in
// fixed point, kamtorus, mandelcloud), bytes 1-2 are the buffer's version
// word, the rest its record; the drawing then resumes on a 16 x 12 image
// with a short point limit.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/quiet_engine.h"
#include "engine/calc_setup.h"
#include "engine/resume.h"
#include "formulas/escape_tests.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/headless.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/machine.h"
#include "shell/engine_loop.h"
#include "state/display_state.h"
#include "state/engine_state.h"

namespace {

int16_t type_named(const char* name)
{
    for (int16_t t = 0; fractalspecific[t].name != nullptr; ++t)
        if (std::strcmp(fractalspecific[t].name, name) == 0)
            return t;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> bits;
    static bool ready = [] {
        headless::reset();
        headless::set_batch_mode(true);
        set_up_quiet_engine(16, 12);
        bits.assign(size_t(image_bytes), 0);
        image_bits = bits.data();
        reset_display_hooks();
        return true;
    }();
    (void)ready;
    if (size < 3)
        return 0;
    static const char* const types[] = {"*henon", "henon", "kamtorus", "mandelcloud"};
    const char* type = types[data[0] % 4];
    fractal_type = type_named(type);
    current_type_entry = &fractalspecific[fractal_type];
    load_type_defaults();
    float_requested = current_type_entry->isinteger == 0 ? 1 : 0;
    view_x3rd = view_xmin;
    view_y3rd = view_ymin;
    maxiter = 1;
    if (std::strcmp(type, "mandelcloud") == 0)
        param_values[0] = 3;
    calc_status = 0;
    setup_image_math();
    std::memset(bits.data(), 0, bits.size());
    const int16_t version = int16_t(data[1] | (data[2] << 8));
    const size_t record = size - 3 > 190 ? 190 : size - 3;
    if (resume_alloc(100, version) != 0)
        return 0;
    std::vector<uint8_t> copy(data + 3, data + 3 + record);
    if (record > 0)
        resume_put(int(record), copy.data(), 0);
    resuming = 1;
    calc_status = 1;
    plot_hook = write_pixel_hook;
    if (current_type_entry->image_setup() != 0)
        current_type_entry->calc_routine();
    resume_free();
    resuming = 0;
    return 0;
}
