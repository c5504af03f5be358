// Reading and writing the parts of a formula slot in each arithmetic, and
// the pop of a two-operand operation.
#pragma once
#include <cstdint>
#include <cstring>

#include "state/formula_state.h"
#include "formulas/mefloat.h"

namespace formula_slot {

inline MeFloat me_x(const FormulaValue& v) { return mefloat_from_bytes(v.m); }
inline MeFloat me_y(const FormulaValue& v) { return mefloat_from_bytes(v.m + 6); }
inline MeFloatComplex me(const FormulaValue& v) { return {me_x(v), me_y(v)}; }
inline void set_me_x(FormulaValue& v, const MeFloat& a) { mefloat_to_bytes(a, v.m); }
inline void set_me_y(FormulaValue& v, const MeFloat& a) { mefloat_to_bytes(a, v.m + 6); }
// Writes the 12 bytes of a mantissa-exponent complex; the rest stays.
inline void set_me(FormulaValue& v, const MeFloatComplex& c)
{
    set_me_x(v, c.x);
    set_me_y(v, c.y);
}
inline constexpr MeFloat me_zero = {0, 0};
inline constexpr uint16_t me_sign = 0x8000;

// Both pointers one slot down: the result at operand_next becomes the top.
inline void pop()
{
    --operand_top;
    --operand_next;
}

// A 16-byte copy of a whole slot.
inline void copy_slot(FormulaValue* to, const FormulaValue* from) { std::memmove(to, from, sizeof(FormulaValue)); }

}  // namespace formula_slot
