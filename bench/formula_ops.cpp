// The formula machine's operations, one call each through its pointer as
// the run loop makes it: the z*z + c core (load, sqr, add) and a few
// functions, in double, mantissa-exponent and fixed point.
#include <benchmark/benchmark.h>

#include <cstring>

#include "state/engine_state.h"
#include "state/formula_machine_state.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/mefloat.h"
#include "services/machine.h"
#include "formula_compiler/formula_loader.h"

namespace {

// The operand stack. Its base is area[1], not area[0], so that operand_next, one slot below the
// base at the start of a pass, still points inside the array.
FormulaValue area[8];
FormulaValue vars[10];
FormulaValue constant;
// A load table with one entry; a benchmark chooses what a load reads by repointing loads[0], with
// Loadptr at 0.
FormulaValue* loads[1] = {&constant};

// Sets up the machine for one arithmetic: 0 double, 1 mantissa-exponent, 2 fixed point. The
// constant is zeroed, then filled in that form only, so arith must match the operations called
// afterwards.
void prepare(int arith)
{
    cpu_type = 386;
    fpu_type = 387;
    select_mefloat_primitives();
    fixed_shift = 16;
    fixed_one = 1 << 16;
    formula_memory_present = 1;
    init_formula_globals();
    formula_stack = &area[1];
    formula_vars = vars;
    load_refs = loads;
    std::memset(&constant, 0, sizeof constant);
    if (arith == 0) constant.d = {0.25, 0.5};
    if (arith == 1) {
        const MeFloatComplex c = *float_complex_to_mefloat({0.25, 0.5});
        // Each component takes six bytes, so the second starts at m + 6.
        mefloat_to_bytes(c.x, constant.m);
        mefloat_to_bytes(c.y, constant.m + 6);
    }
    // With 16 fraction bits, 16384 / 65536 is 0.25 and 32768 / 65536 is 0.5, the same value as in
    // the other two forms.
    if (arith == 2) constant.l = {1 << 14, 1 << 15};
}

// One pass of z = sqr(z) + c over a value kept at the base.
template <int Arith>
void BM_sqr_plus_c(benchmark::State& state)
{
    prepare(Arith);
    const FormulaOpFn sqr[3] = {formula_sqr_float, formula_sqr_mefloat, formula_sqr_fixed};
    const FormulaOpFn add[3] = {formula_add_float, formula_add_mefloat, formula_add_fixed};
    const FormulaOpFn program[] = {formula_load, sqr[Arith], formula_load, add[Arith], formula_clear};
    // z starts at c and is not reset inside the loop, so each pass continues the orbit: the first
    // takes 0.25 + 0.5i to 0.0625 + 0.75i.
    area[1] = constant;
    for (auto _ : state) {
        operand_top = formula_stack;
        operand_next = formula_stack - 1;
        Loadptr = 0;
        loads[0] = &area[1];
        program[0]();
        program[1]();
        // The first load took z from the base; the second must take c, again from entry 0.
        loads[0] = &constant;
        Loadptr = 0;
        program[2]();
        program[3]();
        program[4]();
        benchmark::DoNotOptimize(area[1]);
    }
    formula_memory_present = 0;
}
BENCHMARK(BM_sqr_plus_c<0>)->Name("sqr_plus_c/double");
BENCHMARK(BM_sqr_plus_c<1>)->Name("sqr_plus_c/mefloat");
BENCHMARK(BM_sqr_plus_c<2>)->Name("sqr_plus_c/fixed");

// A unary function on a fixed argument.
void BM_function(benchmark::State& state, int arith, FormulaOpFn fn)
{
    prepare(arith);
    for (auto _ : state) {
        operand_top = &area[2];
        operand_next = &area[1];
        // Refilled on every pass, so the function never works on an earlier result; the copy is
        // part of the measured time.
        area[2] = constant;
        fn();
        benchmark::DoNotOptimize(area[2]);
    }
    formula_memory_present = 0;
}
BENCHMARK_CAPTURE(BM_function, sin/double, 0, formula_sin_float);
BENCHMARK_CAPTURE(BM_function, sin/mefloat, 1, formula_sin_mefloat);
BENCHMARK_CAPTURE(BM_function, sin/fixed, 2, formula_sin_fixed);
BENCHMARK_CAPTURE(BM_function, tan/double, 0, formula_tan_float);
BENCHMARK_CAPTURE(BM_function, tan/fixed, 2, formula_tan_fixed);
BENCHMARK_CAPTURE(BM_function, log/double, 0, formula_log_float);
BENCHMARK_CAPTURE(BM_function, log/fixed, 2, formula_log_fixed);

}  // namespace
