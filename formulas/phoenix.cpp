// Orbit steps of the phoenix types: z' = z^n + p z^(n-1) + q y with y the
// previous orbit value (and the n - 2 variant for negative degrees).  Real
// rows take p and q from the constant c (p its real, q its imaginary part);
// complex rows take p = c and q = parameters 3 + 4i.
#include "state/engine_state.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "formulas/kernels.h"
#include "formulas/type_routines.h"

namespace {

using ld = long double;

// Each fixed-point product here uses fixed_shift, so all operands must carry that scale.
int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); }

DoubleComplex mul(DoubleComplex a, DoubleComplex b)
{
    DoubleComplex r;
    fpu_complex_multiply(&a, &b, &r);
    return r;
}
FixedComplex mul(FixedComplex a, FixedComplex b) { return fixed_complex_multiply(a, b, fixed_shift); }

// w = z^k by repeated multiplication, kept in orbit_aux.
DoubleComplex power_float(DoubleComplex z, int16_t k)
{
    // A k of 1 gives z itself, and so would 0, not 1. Callers therefore need type_degree >= 1,
    // which holds for n >= 2 (n - 1) and for n <= -3 (-n - 2).
    orbit_aux_float = z;
    for (int16_t i = 1; i < k; ++i) orbit_aux_float = mul(z, orbit_aux_float);
    return orbit_aux_float;
}
FixedComplex power_fixed(FixedComplex z, int16_t k)
{
    orbit_aux_fixed = z;
    for (int16_t i = 1; i < k; ++i) orbit_aux_fixed = mul(z, orbit_aux_fixed);
    return orbit_aux_fixed;
}

// The end of every step: z' := r + q y, y := the old z, escape test.
int16_t finish_real_float(DoubleComplex r)
{
    // q is real here, so it scales both parts of y without mixing them.
    double q = current_param_float->y;
    z_new_float = {r.x + q * prev_z_float.x, r.y + q * prev_z_float.y};
    // This comes after z_new_float is formed, since q y needs the value from one step earlier.
    // Swapping the two would feed the current z in as y.
    prev_z_float = z_old_float;
    return escape_test_float_ptr();
}
int16_t finish_real_fixed(FixedComplex r)
{
    int32_t q = current_param_fixed->y;
    // Sums go through wrap_add because plain signed overflow is undefined in C++.
    z_new_fixed = {wrap_add(r.x, fm(q, prev_z_fixed.x)), wrap_add(r.y, fm(q, prev_z_fixed.y))};
    prev_z_fixed = z_old_fixed;
    return escape_test_fixed_ptr();
}
int16_t finish_complex_float(DoubleComplex r)
{
    // With a complex q the product mixes both parts of y, so a full complex multiplication
    // replaces the two scalings of the real variant.
    DoubleComplex qy = mul(param2_float, prev_z_float);
    z_new_float = {r.x + qy.x, r.y + qy.y};
    prev_z_float = z_old_float;
    return escape_test_float_ptr();
}
int16_t finish_complex_fixed(FixedComplex r)
{
    FixedComplex qy = mul(param2_fixed, prev_z_fixed);
    z_new_fixed = {wrap_add(r.x, qy.x), wrap_add(r.y, qy.y)};
    prev_z_fixed = z_old_fixed;
    return escape_test_fixed_ptr();
}

}  // namespace

// ---- Degree 0: the quadratic form ----

int16_t phoenix_step_float(void*, void*, void*)
{
    ld x = z_old_float.x, y = z_old_float.y;
    ld xy = x * y;
    orbit_aux_float.x = static_cast<double>(xy);
    ld p = current_param_float->x, q = current_param_float->y;
    // square_re and square_im are read, not computed, so on entry they must already hold the
    // squares of the parts of z_old_float. The steps of higher degree do not use them.
    z_new_float.x = static_cast<double>(q * prev_z_float.x - square_im + p + square_re);
    z_new_float.y = static_cast<double>(2 * xy + q * prev_z_float.y);
    prev_z_float = z_old_float;
    return escape_test_float_ptr();
}

// The fixed-point form of phoenix_step_float, with the same demand on square_re_fixed and
// square_im_fixed. Doubling xy is an addition, which needs no second fixed-point product.
int16_t phoenix_step_fixed(void*, void*, void*)
{
    int32_t xy = fm(z_old_fixed.x, z_old_fixed.y);
    orbit_aux_fixed.x = xy;
    int32_t p = current_param_fixed->x, q = current_param_fixed->y;
    z_new_fixed.x = wrap_add(wrap_add(wrap_sub(fm(q, prev_z_fixed.x), square_im_fixed), p), square_re_fixed);
    z_new_fixed.y = wrap_add(wrap_add(xy, xy), fm(q, prev_z_fixed.y));
    prev_z_fixed = z_old_fixed;
    return escape_test_fixed_ptr();
}

int16_t phoenix_complex_step_float(void*, void*, void*)
{
    ld x = z_old_float.x, y = z_old_float.y;
    ld xy = x * y;
    orbit_aux_float.x = static_cast<double>(xy);
    // w refers to prev_z_float itself and is not a copy, so prev_z_float may change only after
    // both parts of z_new_float are done.
    const DoubleComplex &p = *current_param_float, &q = param2_float, &w = prev_z_float;
    z_new_float.x = static_cast<double>(static_cast<ld>(w.x) * q.x - static_cast<ld>(w.y) * q.y - square_im + p.x +
                                        square_re);
    z_new_float.y = static_cast<double>(2 * xy + static_cast<ld>(q.x) * w.y + static_cast<ld>(w.x) * q.y + p.y);
    prev_z_float = z_old_float;
    return escape_test_float_ptr();
}

int16_t phoenix_complex_step_fixed(void*, void*, void*)
{
    int32_t xy = fm(z_old_fixed.x, z_old_fixed.y);
    orbit_aux_fixed.x = xy;
    const FixedComplex &p = *current_param_fixed, &q = param2_fixed, &w = prev_z_fixed;
    // Real part of q y, then - y^2 + p.x + x^2 with x and y the parts of z.
    z_new_fixed.x =
        wrap_add(wrap_add(wrap_sub(wrap_sub(fm(w.x, q.x), fm(w.y, q.y)), square_im_fixed), p.x), square_re_fixed);
    z_new_fixed.y = wrap_add(wrap_add(wrap_add(wrap_add(xy, xy), fm(q.x, w.y)), fm(w.x, q.y)), p.y);
    prev_z_fixed = z_old_fixed;
    return escape_test_fixed_ptr();
}

// ---- Degree n >= 2: z^(n-1) (z + p) + q y, type_degree = n - 1 ----

int16_t phoenix_degree_up_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    DoubleComplex w = power_float(z, type_degree);
    // p is real, so only the real part of z shifts.
    DoubleComplex s = {z.x + current_param_float->x, z.y};
    return finish_real_float(mul(w, s));
}

int16_t phoenix_degree_up_step_fixed(void*, void*, void*)
{
    FixedComplex z = z_old_fixed;
    FixedComplex w = power_fixed(z, type_degree);
    FixedComplex s = {wrap_add(z.x, current_param_fixed->x), z.y};
    return finish_real_fixed(mul(w, s));
}

// As the real row, but p shifts both parts of z, and finish_complex_float takes q from
// param2_float.
int16_t phoenix_complex_degree_up_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    DoubleComplex w = power_float(z, type_degree);
    DoubleComplex s = {z.x + current_param_float->x, z.y + current_param_float->y};
    return finish_complex_float(mul(w, s));
}

int16_t phoenix_complex_degree_up_step_fixed(void*, void*, void*)
{
    FixedComplex z = z_old_fixed;
    FixedComplex w = power_fixed(z, type_degree);
    FixedComplex s = {wrap_add(z.x, current_param_fixed->x), wrap_add(z.y, current_param_fixed->y)};
    return finish_complex_fixed(mul(w, s));
}

// ---- Degree n <= -3: z^(m-2) (z^2 + p) + q y, m = -n, type_degree = m - 2 ----

int16_t phoenix_degree_down_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    DoubleComplex s = mul(z, z);
    DoubleComplex w = power_float(z, type_degree);
    // p is added after the squaring, since it belongs to z^2 + p and not to z.
    s.x += current_param_float->x;
    return finish_real_float(mul(w, s));
}

int16_t phoenix_degree_down_step_fixed(void*, void*, void*)
{
    FixedComplex z = z_old_fixed;
    FixedComplex s = mul(z, z);
    FixedComplex w = power_fixed(z, type_degree);
    s.x = wrap_add(s.x, current_param_fixed->x);
    return finish_real_fixed(mul(w, s));
}

// The complex p reaches both parts of z^2 before the product with the power.
int16_t phoenix_complex_degree_down_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    DoubleComplex s = mul(z, z);
    DoubleComplex w = power_float(z, type_degree);
    s.x += current_param_float->x;
    s.y += current_param_float->y;
    return finish_complex_float(mul(w, s));
}

// z is a local copy, and s and w are both built from it, so the order of the square and the power
// does not matter.
int16_t phoenix_complex_degree_down_step_fixed(void*, void*, void*)
{
    FixedComplex z = z_old_fixed;
    FixedComplex s = mul(z, z);
    FixedComplex w = power_fixed(z, type_degree);
    s.x = wrap_add(s.x, current_param_fixed->x);
    s.y = wrap_add(s.y, current_param_fixed->y);
    return finish_complex_fixed(mul(w, s));
}
