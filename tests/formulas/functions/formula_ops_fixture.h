// A formula machine of its own for the operation tests: a stack with a guard
// slot below its base, ten variables, values put and read in each
// arithmetic, and the machine state put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "state/engine_state.h"
#include "state/formula_machine_state.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/mefloat.h"
#include "services/machine.h"
#include "formula_compiler/formula_loader.h"

namespace formula_ops_test {

enum Arith { D = 0, M = 1, F = 2 };
inline const char* arith_name(Arith a) { return a == D ? "double" : a == M ? "mefloat" : "fixed"; }

struct Z {
    double x, y;
};

// The three variants of one operation, indexed by Arith.
struct Ops {
    FormulaOpFn op[3];
};

class FormulaOpsTest : public ::testing::Test {
protected:
    static constexpr int stack_slots = 12;
    FormulaValue area_[stack_slots + 1];   // area_[0] is the guard below the base
    FormulaValue vars_[10];

    void SetUp() override
    {
        std::memset(area_, 0, sizeof area_);
        std::memset(vars_, 0, sizeof vars_);
        cpu_type = 386;
        fpu_type = 387;
        release = 2004;
        overflow_flag = 0;
        mefloat_overflow = 0;
        power_zero_compat = 0;
        select_mefloat_primitives();
        formula_memory_present = 1;   // our own stack and variables stay installed
        formula_stack = &area_[1];
        formula_vars = vars_;
        set_shift(16);
        reset();
        srand_called = 0;
        formula_uses_rand = 0;
    }

    void TearDown() override
    {
        formula_memory_present = 0;
        release = 2004;
        overflow_flag = 0;
        set_shift(16);   // also puts the built-in pair and variables back
        load_refs = store_refs = nullptr;
        Loadptr = Storeptr = op_index = LastInitOp = jump_index = init_jump_index = 0;
        srand_called = formula_uses_rand = 0;
    }

    static void set_shift(int16_t shift)
    {
        fixed_shift = shift;
        fixed_one = static_cast<int32_t>(1u << shift);
        init_formula_globals();
    }

    // The run loop's start of a pass: the base is the top, the guard below it.
    void reset()
    {
        operand_top = formula_stack;
        operand_next = formula_stack - 1;
    }

    static void put(FormulaValue& v, Arith a, Z z)
    {
        switch (a) {
        case D: v.d = {z.x, z.y}; break;
        case M: {
            const MeFloatComplex c = *float_complex_to_mefloat({z.x, z.y});
            mefloat_to_bytes(c.x, v.m);
            mefloat_to_bytes(c.y, v.m + 6);
            break;
        }
        case F: v.l = {double_times_fixed_one(z.x, fixed_shift), double_times_fixed_one(z.y, fixed_shift)}; break;
        }
    }
    static Z get(const FormulaValue& v, Arith a)
    {
        switch (a) {
        case D: return {v.d.x, v.d.y};
        case M: {
            const DoubleComplex d = *mefloat_complex_to_float({mefloat_from_bytes(v.m), mefloat_from_bytes(v.m + 6)});
            return {d.x, d.y};
        }
        case F: return {v.l.x / static_cast<double>(fixed_one), v.l.y / static_cast<double>(fixed_one)};
        }
        return {0, 0};
    }

    void push(Arith a, Z z)
    {
        ++operand_top;
        ++operand_next;
        put(*operand_top, a, z);
    }

    // One operand: the operation on a fresh stack; returns the top.
    Z run1(Arith a, FormulaOpFn op, Z z)
    {
        reset();
        push(a, z);
        FormulaValue* const top = operand_top;
        op();
        EXPECT_EQ(operand_top, top) << "a unary operation keeps the stack depth";
        EXPECT_EQ(operand_next, top - 1);
        return get(*operand_top, a);
    }

    // Two operands: z1 OP z2; the result must be the new top, one slot down.
    Z run2(Arith a, FormulaOpFn op, Z z1, Z z2)
    {
        reset();
        push(a, z1);
        push(a, z2);
        FormulaValue* const lower = operand_next;
        op();
        EXPECT_EQ(operand_top, lower) << "a two-operand operation pops one slot";
        EXPECT_EQ(operand_next, lower - 1);
        return get(*operand_top, a);
    }
};

// Tolerance for values that pass through fixed point at the current shift.
inline double fixed_tolerance(double v) { return 4.0 / fixed_one + 1e-9 * std::fabs(v); }

}  // namespace formula_ops_test
