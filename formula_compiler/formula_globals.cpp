#include "formula_compiler/formula_loader.h"

#include <cstdint>
#include <cstring>

#include "files/image_info.h"
#include "formula_compiler/formula_compiler.h"
#include "state/engine_state.h"
#include "state/formula_state.h"

void init_formula_globals()
{
    fixed_fudge = static_cast<double>(1LL << fixed_shift);
    fixed_float_limit = 2147483647.0 / fixed_fudge;
    fixed_shift_back = static_cast<int16_t>(32 - fixed_shift);
    fixed_shift_less16 = static_cast<int16_t>(fixed_shift - 16);
    fixed_shift_less1 = static_cast<int16_t>(fixed_shift - 1);
    formula_uses_p1 = formula_uses_p2 = formula_uses_p3 = formula_uses_p4 = formula_uses_p5 = 0;
    uses_ismand = 0;
    formula_has_jumps = 0;
    if (!formula_memory_present) {
        std::memset(builtin_formula_vars, 0, sizeof builtin_formula_vars);
        formula_vars = builtin_formula_vars;
        // The top is the upper slot, operand_next the stack base below it;
        // slot 0 is the guard a pop of the two operands leaves operand_next on.
        formula_stack = &builtin_operand_pair[1];
        operand_top = &builtin_operand_pair[2];
        operand_next = &builtin_operand_pair[1];
    }
}

int32_t fixed_from_scaled(double scaled)
{
    if (!fixed_scaled_in_range(scaled))
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}
