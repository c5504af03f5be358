// The six relations of the formula language and when each holds, shared by
// the comparison operations and the fused runs that end in one.
#pragma once
#include <cmath>
#include <cstdint>

namespace formula_relation {

enum class Rel { LT, GT, LE, GE, EQ, NE };

// With a NaN operand the compare is unordered: "<", "<=" and "==" are true,
// the other three false.
inline bool holds_float(double a, double b, Rel r)
{
    const bool unordered = std::isnan(a) || std::isnan(b);
    switch (r) {
    case Rel::LT: return unordered || a < b;
    case Rel::LE: return unordered || a <= b;
    case Rel::EQ: return unordered || a == b;
    case Rel::GT: return !unordered && a > b;
    case Rel::GE: return !unordered && a >= b;
    case Rel::NE: return !unordered && a != b;
    }
    return false;
}

// From the order of two values: c < 0, == 0 or > 0.
template <typename T>
inline bool holds_for_order(T c, Rel r)
{
    switch (r) {
    case Rel::LT: return c < 0;
    case Rel::LE: return c <= 0;
    case Rel::EQ: return c == 0;
    case Rel::GT: return c > 0;
    case Rel::GE: return c >= 0;
    case Rel::NE: return c != 0;
    }
    return false;
}

inline bool holds_fixed(int32_t a, int32_t b, Rel r) { return holds_for_order(a < b ? -1 : (a > b ? 1 : 0), r); }

}  // namespace formula_relation
