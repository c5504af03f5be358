// Runs of formula operations done by one call.  A fused operation leaves
// everything as its run of separate operations leaves it: the operand stack
// (every slot the run writes, in all 16 bytes), the stored variables, the
// last-square variable, overflow_flag, Loadptr and Storeptr; op_index ends on
// the run's last operation, so the run loop's step goes past the run.
//
// The runs, in each arithmetic:
//   load load mul load add store        d = a*b + c, the top stays
//   clear load mod load <relation>      |a| compared with b (<, <=, >, >=, ==, !=)
#pragma once
#include <cstdint>

#include "engine/escape_time.h"
#include "formulas/functions/formula_ops.h"

// The fused operation for the run of ops[at..end) that starts at `at`, with
// the run's length in *length; nullptr when no run starts there.
FormulaOpFn fused_run_at(const FormulaOpFn* ops, int at, int end, int* length);

// The whole orbit step (formula_orbit's work, from its first test to its
// result) of a formula whose orbit part is the fused run alone; nullptr when
// the run has no such routine.  A fixed-point one is the one for the
// multiply of the processor cpu_type names now; it follows a later change
// of cpu_type itself.
using FusedOrbitFn = int16_t (*)();
FusedOrbitFn fused_orbit_of(FormulaOpFn fused);

// The run of whole orbit steps (engine/escape_time.h) of a fused run that
// has one, for an orbit part that is the run alone; nullptr otherwise.  The
// fixed-point quadratic's applies when fixed_run_applies holds for the
// run's first load and store: z = z*z + c and |z| against b, with c and b
// not z.
FixedOrbitRunFn fused_fixed_run_of(FormulaOpFn fused);
bool fixed_run_applies(FormulaValue* const* loads, FormulaValue* const* store);
