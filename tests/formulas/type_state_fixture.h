// A fixture that puts the formula kernels' global state into a known,
// default configuration and puts back the table rows the set-ups rewrite.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/formula_state.h"
#include "formulas/attractors.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "state/display_state.h"
#include "services/machine.h"
#include "formula_compiler/formula_loader.h"

// Gives each test the same starting globals by saving two mutable tables, writing a fixed
// configuration and making type 0 current. Tests then switch types with make_current and change
// the fixed-point scale with set_shift, on which fx depends. Teardown restores the tables and
// three machine settings; the other globals keep the test's values until the next SetUp overwrites
// those it covers.
class TypeStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(saved_rows_, fractalspecific, sizeof saved_rows_);
        std::memcpy(saved_fns_, trig_fn_index, sizeof saved_fns_);
        cpu_type = 386;
        fpu_type = 387;
        debugflag = 0;
        release = 2004;
        color_count = 256;
        install_default_escape_tests();
        invert_mode = 0;
        use_grid = 0;
        init_orbit_mode = 0;
        inside = 1;
        outside = -1;
        nobof = 0;
        finattract = 0;
        bailoutest = 0;
        decomp[0] = decomp[1] = 0;
        biomorph_in_effect = -1;
        potential_on = 0;
        distest_value = 0;
        sound = 0;
        explorer_active = 0;
        orbitsave = 0;
        float_requested = 0;
        integer_math = 0;
        periodicity_check = 1;
        attractor_count = 0;
        maxiter = 150;
        overflow_flag = 0;
        escape_limit = 4.0;
        for (double& p : param_values)
            p = 0;
        // escape_limit must already hold 4.0 here, since set_shift derives escape_limit_fixed from
        // it: 4 * 2^24 = 67108864.
        set_shift(24);
        make_current(0);
        init_formula_globals();
    }

    void TearDown() override
    {
        // Tests without this fixture read the same global table, so rows rewritten by a set-up
        // must not outlast the test.
        std::memcpy(fractalspecific, saved_rows_, sizeof saved_rows_);
        std::memcpy(trig_fn_index, saved_fns_, sizeof saved_fns_);
        cpu_type = 386;
        fpu_type = 387;
        debugflag = 0;
    }

    static void set_shift(int16_t shift)
    {
        fixed_shift = shift;
        fixed_one = int32_t(1) << shift;
        escape_limit_fixed = trunc_to_s32(escape_limit * fixed_one);
        fixed_half = fixed_one / 2;
    }

    static void make_current(int16_t type)
    {
        fractal_type = type;
        current_type_entry = &fractalspecific[type];
        // This replaces the 0 that SetUp wrote, so integer_math follows the row of whichever type
        // was made current last.
        integer_math = current_type_entry->isinteger;
        current_symmetry = current_type_entry->symmetry;
    }

    // Values converted before a later set_shift keep the old scale and must be converted again. At
    // shift 24, -0.75 gives -12582912.
    static int32_t fx(double v) { return trunc_to_s32(v * fixed_one); }

private:
    // The extra element holds the end marker row that follows the last type.
    FractalTypeEntry saved_rows_[num_fractal_types + 1];
    uint8_t saved_fns_[4];
};
