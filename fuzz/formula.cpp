// The formula loader and compiler on any formula file, in the three
// arithmetics (double, mantissa-exponent, fixed point); an entry that loads
// runs its start and a few orbit steps, and in double also the fast
// evaluator.  The entry read is "t".  Its header is read once more as the
// entry chooser reads it, with its bracketed settings applied (but for
// files whose settings end the process by design: makepar, makemig, batch
// runs).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state/engine_state.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "formula_compiler/formula_loader.h"
#include "state/formula_state.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_table.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "fuzz/support/fuzz_support.h"
#include "services/machine.h"
#include "formulas/pixel_coordinates.h"

namespace {

void fresh_formula_state()
{
    batch = 0;
    debugflag = 0;
    fpu_type = 387;
    release = 2004;
    xdots = 8;
    ydots = 6;
    maxiter = 150;
    view_xmin = -2;
    view_xmax = 2;
    view_ymin = -1.5;
    view_ymax = 1.5;
    view_x3rd = -2;
    view_y3rd = -1.5;
    for (double& p : param_values)
        p = 0;
    fixed_shift = 16;
    use_grid = 0;
    invert_mode = 0;
    init_formula_globals();
    current_type_entry = &fractalspecific[73];
    std::memcpy(trig_fn_index, "\x00\x06\x02\x03", 4);
    apply_trig_function(-1);
}

void run_steps(int steps)
{
    pixel_col = 1;
    pixel_row = 1;
    select_pixel_coord_fns();
    overflow_flag = 0;
    current_type_entry->pixel_start();
    for (int i = 0; i < steps; ++i)
        current_type_entry->orbit_step(nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FractalTypeEntry saved_rows[2];
    static bool started = false;
    if (!started) {
        started = true;
        fuzz_support::start_program_state();
        saved_rows[0] = fractalspecific[72];
        saved_rows[1] = fractalspecific[73];
    }
    fuzz_support::reset_program_state();
    const std::string path = fuzz_support::write_input("t.frm", data, size);
    for (int16_t mode : {ARITH_DOUBLE, ARITH_MEFLOAT, ARITH_FIXED}) {
        fractalspecific[72] = saved_rows[0];
        fractalspecific[73] = saved_rows[1];
        fresh_formula_state();
        std::snprintf(formulafile, sizeof formulafile, "%s", path.c_str());
        std::snprintf(formulaname, sizeof formulaname, "t");
        arith_mode = mode;
        if (mode == ARITH_FIXED) {
            fixed_fudge = 65536.0;
            fixed_float_limit = 2147483647.0 / fixed_fudge;
        }
        if (load_formula_entry(formulaname, 0) == 0) {
            run_steps(3);
            if (mode == ARITH_DOUBLE && formula_setup_float() == 1)
                run_steps(3);
        }
        free_formula_memory();
    }
    arith_mode = ARITH_DOUBLE;
    if (!fuzz_support::holds_word(data, size, "makepar") && !fuzz_support::holds_word(data, size, "makemig") &&
        !fuzz_support::holds_word(data, size, "batch")) {
        fractalspecific[72] = saved_rows[0];
        fractalspecific[73] = saved_rows[1];
        fresh_formula_state();
        std::snprintf(formulafile, sizeof formulafile, "%s", path.c_str());
        std::snprintf(formulaname, sizeof formulaname, "t");
        load_formula_entry(formulaname, 1);
        free_formula_memory();
        fuzz_support::reset_program_state();
    }
    return 0;
}
