// Shared set-up for the orbit-step tests: escape limit 4 with the modulus
// tests, fixed point at 16 fraction bits, the built-in operand pair, and
// test-local fn operations (the real ones come with the formula operations).
#pragma once
#include <gtest/gtest.h>

#include <complex>

#include "state/engine_state.h"
#include "state/formula_state.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "services/machine.h"

namespace step_test {

inline int float_calls = 0, fixed_calls = 0;

// ident in each arithmetic, counting its calls.
inline void ident_float() { ++float_calls; }
inline void ident_fixed() { ++fixed_calls; }
// zero in double and fixed point.
inline void zero_float() { operand_top->d = {0, 0}; }
inline void zero_fixed() { operand_top->l = {0, 0}; }
// z -> 2z, marks the second function.
inline void double_float() { operand_top->d = {2 * operand_top->d.x, 2 * operand_top->d.y}; }
inline void double_fixed() { operand_top->l = {2 * operand_top->l.x, 2 * operand_top->l.y}; }

inline int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }
inline FixedComplex fxc(double x, double y) { return {fx(x), fx(y)}; }

class StepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_release_ = release;
        saved_shift_ = fixed_shift;
        saved_one_ = fixed_one;
        saved_cpu_ = cpu_type;
        saved_fpu_ = fpu_type;
        for (int k = 0; k < 4; ++k) {
            saved_f_[k] = chosen_fn_float[k];
            saved_x_[k] = chosen_fn_fixed[k];
            chosen_fn_float[k] = ident_float;
            chosen_fn_fixed[k] = ident_fixed;
        }
        release = 2004;
        fixed_shift = 16;
        fixed_one = 1 << 16;
        escape_limit = 4.0;
        escape_root = 2.0;
        escape_limit_fixed = 4 << 16;
        escape_root_fixed = 2 << 16;
        fixed_fn_limit = 8 << 16;
        escape_test_float_ptr = escape_test_float_mod;
        escape_test_fixed_ptr = cpu_type >= 386 ? escape_test_fixed386_mod : escape_test_fixed_mod;
        operand_top = &builtin_operand_pair[2];
        operand_next = &builtin_operand_pair[1];
        current_param_float = &param1_float;
        current_param_fixed = &param1_fixed;
        overflow_flag = 0;
        float_calls = fixed_calls = 0;
    }
    void TearDown() override
    {
        release = saved_release_;
        fixed_shift = saved_shift_;
        fixed_one = saved_one_;
        cpu_type = saved_cpu_;
        fpu_type = saved_fpu_;
        for (int k = 0; k < 4; ++k) {
            chosen_fn_float[k] = saved_f_[k];
            chosen_fn_fixed[k] = saved_x_[k];
        }
        overflow_flag = 0;
    }
    // The state a pixel start and the previous test leave for z.
    void start_float(double x, double y)
    {
        z_old_float = {x, y};
        square_re = x * x;
        square_im = y * y;
    }
    void start_fixed(double x, double y)
    {
        z_old_fixed = fxc(x, y);
        square_re_fixed = fixed_multiply(z_old_fixed.x, z_old_fixed.x, 16);
        square_im_fixed = fixed_multiply(z_old_fixed.y, z_old_fixed.y, 16);
    }

private:
    int16_t saved_release_, saved_shift_, saved_cpu_, saved_fpu_;
    int32_t saved_one_;
    FormulaOpFn saved_f_[4], saved_x_[4];
};

}  // namespace step_test
