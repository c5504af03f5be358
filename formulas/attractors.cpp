/*
 * Finds the cycle an orbit settles on and appends its point and period to the shared lists.
 * find_attractors seeds the shared orbit variables, runs the current type's step many times, then
 * takes up to ten more steps to see when the orbit returns to where it was. The arithmetic mode
 * decides which of the fixed and double values are seeded and compared.
 */
#include "formulas/attractors.h"

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/fixed_point.h"
#include "formulas/type_table.h"

int16_t attractor_count = 0;
DoubleComplex attractor_list[max_attractors] = {};
FixedComplex attractor_list_fixed[max_attractors] = {};
int16_t attractor_periods[max_attractors] = {};

namespace {
int16_t step()
{
    return current_type_entry->orbit_step(nullptr, nullptr, nullptr);
}

int64_t distance(int32_t a, int32_t b)
{
    // Widened first, because the difference of two 32-bit values may not fit in 32 bits.
    int64_t d = static_cast<int64_t>(a) - b;
    return d < 0 ? -d : d;
}

// The integer part of v shifted to fixed point (the fraction is dropped).
int32_t integer_part_fixed(double v)
{
    return wrap_shift_left(trunc_to_s32(v), fixed_shift);
}
}

void find_attractors(double x, double y)
{
    if ((attractor_count == 0 && finattract == 0) || attractor_count >= max_attractors)
        return;
    const int16_t saved_periodicity = periodicity_check;
    const int32_t saved_maxiter = maxiter;
    periodicity_check = 0;
    if (integer_math) {
        z_old_fixed = {integer_part_fixed(x), integer_part_fixed(y)};
        square_re_fixed = integer_part_fixed(x * x);
        square_im_fixed = integer_part_fixed(y * y);
    } else {
        z_old_float = {x, y};
        square_re = x * x;
        square_im = y * y;
    }
    if (maxiter < 500)
        maxiter = 500;

    overflow_flag = 0;
    int32_t count = 0;
    // A break leaves count below maxiter, which marks the orbit as escaped.
    while (++count < maxiter)
        if (step() || overflow_flag)
            break;
    if (count >= maxiter) {
        const DoubleComplex r = z_new_float;
        const FixedComplex r_fixed = z_new_fixed;
        for (int16_t i = 0; i < 10; ++i) {
            overflow_flag = 0;
            if (step() || overflow_flag)
                break;
            bool close;
            if (integer_math) {
                close = distance(r_fixed.x, z_new_fixed.x) < periodicity_tolerance_fixed &&
                        distance(r_fixed.y, z_new_fixed.y) < periodicity_tolerance_fixed;
            } else {
                const double dx = r.x - z_new_float.x, dy = r.y - z_new_float.y;
                close = (dx < 0 ? -dx : dx) < periodicity_tolerance && (dy < 0 ? -dy : dy) < periodicity_tolerance;
            }
            if (close) {
                attractor_list[attractor_count] = z_new_float;
                attractor_list_fixed[attractor_count] = z_new_fixed;
                // The first return gives the shortest period: an orbit back at its start when i is
                // 2 has period 3.
                attractor_periods[attractor_count] = static_cast<int16_t>(i + 1);
                ++attractor_count;
                break;
            }
        }
    }
    // Once an attractor is known, periodicity checking stays off; maxiter is restored either way.
    if (attractor_count == 0)
        periodicity_check = saved_periodicity;
    maxiter = saved_maxiter;
}
