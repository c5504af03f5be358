/*
 * Iterates four-component orbits, a predator-prey system, a nested Julia test, a quotient of
 * powers and Newton's method for a complex degree. Image set-ups fix the constants, pixel starts
 * set the first values, and the steps then read z_old_float and return nonzero to end the orbit.
 * Some steps finish through escape_test_float_ptr; the four-component and Newton steps make their
 * own test and therefore update z_old_float themselves. The four-component steps keep half of
 * their state in the slot at current_param_float.
 */
#include "formulas/special_types.h"

#include <cmath>

#include "state/engine_state.h"
#include "state/formula_state.h"
#include "formulas/complex_functions.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/kernels.h"
#include "formulas/newton.h"
#include "platform/runtime.h"
#include "formulas/pixel_coordinates.h"

// Added to the divisor in dividebrot5_step_float, so that a power that comes out as exactly 0
// still leaves 1e-20 to divide by.
double dividebrot5_offset = 1e-20;
// Degree and root start out as the equation z^3 = 1 and keep their values until a set-up with a
// nonzero parameter replaces them.
DoubleComplex cnewton_degree = {3.0, 0.0};
DoubleComplex cnewton_root = {1.0, 0.0};

namespace {

using ld = long double;

// Takes copies and returns the result, so that calls can be nested and a result may replace its
// own operand.
DoubleComplex mul(DoubleComplex a, DoubleComplex b)
{
    DoubleComplex r;
    fpu_complex_multiply(&a, &b, &r);
    return r;
}

DoubleComplex divide(DoubleComplex a, DoubleComplex b)
{
    DoubleComplex r;
    fpu_complex_divide(&a, &b, &r);
    return r;
}

DoubleComplex log_of(DoubleComplex z)
{
    DoubleComplex r;
    fpu_complex_log(&z, &r);
    return r;
}

DoubleComplex fn1(DoubleComplex v)
{
    operand_top->d = v;
    chosen_fn_float[0]();
    return operand_top->d;
}

}  // namespace

// ---- quaternion and hypercomplex: z and t live in the slot at current_param_float ----

int16_t quaternion_step_float(void*, void*, void*)
{
    // All four components are read before anything is stored, since each new one depends on the
    // old x.
    ld x = z_old_float.x, y = z_old_float.y;
    ld z = current_param_float->x, t = current_param_float->y;
    ld nx = x * x - y * y - z * z - t * t + quat_c1;
    ld ny = 2 * x * y + quat_c2;
    ld nz = 2 * x * z + quat_c3;
    ld nt = 2 * x * t + quat_c4;
    // This is the squared modulus of the old point: the limit is tested before the new point is
    // stored, so an escaping orbit keeps its last value.
    ld m = t * t + z * z + x * x + y * y;
    modulus_sq = static_cast<double>(m);
    if (modulus_sq > escape_limit) return 1;
    z_new_float = {static_cast<double>(nx), static_cast<double>(ny)};
    z_old_float = z_new_float;
    *current_param_float = {static_cast<double>(nz), static_cast<double>(nt)};
    return 0;
}

void hypercomplex_apply_fn(HyperComplex* h, HyperComplex* result)
{
    // Splits the number into two ordinary complex numbers, applies fn1 to each and joins the
    // halves again. (1, 2, 3, 4) gives a = -3 + 5i and b = 5 - i; if fn1 changed nothing, the half
    // sums and differences would restore 1, 2, 3, 4.
    DoubleComplex a = {h->x - h->t, h->y + h->z};
    DoubleComplex b = {h->x + h->t, h->y - h->z};
    DoubleComplex A = fn1(a);
    DoubleComplex B = fn1(b);
    *result = {(A.x + B.x) / 2, (A.y + B.y) / 2, (A.y - B.y) / 2, (B.x - A.x) / 2};
}

int16_t hypercomplex_step_float(void*, void*, void*)
{
    HyperComplex h = {z_old_float.x, z_old_float.y, current_param_float->x, current_param_float->y};
    HyperComplex r;
    hypercomplex_apply_fn(&h, &r);
    r.x += quat_c1;
    r.y += quat_c2;
    r.z += quat_c3;
    r.t += quat_c4;
    z_new_float = {r.x, r.y};
    z_old_float = z_new_float;
    *current_param_float = {r.z, r.t};
    // Unlike the quaternion step, this measures the new point, after it has been stored.
    modulus_sq = static_cast<double>(static_cast<ld>(r.t) * r.t + static_cast<ld>(r.z) * r.z +
                                     static_cast<ld>(r.y) * r.y + static_cast<ld>(r.x) * r.x);
    return modulus_sq > escape_limit ? 1 : 0;
}

// ---- Volterra-Lotka: one improved-Euler step ----

int16_t volterra_lotka_step_float(void*, void*, void*)
{
    ld h = param_values[0], s = param_values[1];
    ld x = z_old_float.x, y = z_old_float.y;
    ld xy = x * y;
    ld f = x - xy, g = xy - y;
    // A trial point moved by s along the slopes f and g. The step then adds h/2 times the sum of
    // the old and trial slopes: with h = s = 0.1, the point (2, 1) has slopes 0 and 1, a trial
    // point (2, 1.1), and moves to (1.99, 1.105).
    ld X = x + s * f, Y = y + s * g;
    ld XY = X * Y;
    z_new_float.x = static_cast<double>(x + (h / 2) * (f + X - XY));
    z_new_float.y = static_cast<double>(y + (h / 2) * (g + XY - Y));
    return escape_test_float_ptr();
}

// ---- escher_julia ----

int16_t escher_julia_step_float(void*, void*, void*)
{
    z_new_float.x = square_re - square_im;
    z_new_float.y = static_cast<double>(2 * static_cast<ld>(z_old_float.x) * z_old_float.y);
    // An inner Julia orbit starts at 15 times the new z, with the first two parameters as its
    // constant.
    ld ux = 15 * static_cast<ld>(z_new_float.x), uy = 15 * static_cast<ld>(z_new_float.y);
    ld cx = param_values[0], cy = param_values[1];
    bool escaped = false;
    for (int32_t i = 0; i < maxiter; ++i) {
        if (ux * ux + uy * uy > escape_limit) {
            escaped = true;
            break;
        }
        ld nx = ux * ux - uy * uy + cx;
        uy = 2 * ux * uy + cy;
        ux = nx;
    }
    if (escaped) return escape_test_float_ptr();
    // The inner orbit stayed bounded for maxiter steps, so the pixel ends here with a compressed
    // count: 170 becomes 510 / 255 + 1 = 3.
    pixel_iterations = (pixel_iterations * 3) / 255 + 1;
    return 1;
}

// ---- dividebrot5 ----

int16_t dividebrot5_image_setup()
{
    // The power is a 16-bit whole number: held there, however far p1 lies.
    int_power = static_cast<int16_t>(whole_clamped(2.0 - std::trunc(param_values[0]), INT16_MIN, INT16_MAX));
    dividebrot5_offset = param_values[1] + 1e-20;
    return 1;
}

int16_t dividebrot5_pixel_start()
{
    if (invert_mode) {
        invert_pixel_coordinate(&pixel_point_float);
    } else {
        pixel_point_float.x = *pixel_coord_fns.real_float();
        pixel_point_float.y = *pixel_coord_fns.imag_float();
    }
    // The squares must agree with z = 0, because the first step reads them before an escape test
    // has set them.
    square_re = 0;
    square_im = 0;
    z_old_float = {0, 0};
    return 0;
}

int16_t dividebrot5_step_float(void*, void*, void*)
{
    DoubleComplex N = {square_re - square_im, static_cast<double>(2 * static_cast<ld>(z_old_float.x) * z_old_float.y)};
    DoubleComplex L = log_of(z_old_float);
    // z^int_power is computed as exp(int_power * log z). The step then divides z^2 by that power
    // plus the offset and adds the pixel.
    DoubleComplex u = {L.x * int_power, L.y * int_power};
    DoubleComplex E;
    complex_exp(&u, &E);
    E.x += dividebrot5_offset;
    DoubleComplex q = divide(N, E);
    z_new_float = {q.x + pixel_point_float.x, q.y + pixel_point_float.y};
    return escape_test_float_ptr();
}

// ---- complexnewton and complexbasin: Newton's method for z^a = r ----

int16_t complexnewton_image_setup()
{
    newton_threshold = 0.001;
    periodicity_check = 0;
    // With four zero parameters the degree and root stay as they are; the threshold and the
    // periodicity setting above apply either way.
    if (param_values[0] == 0.0 && param_values[1] == 0.0 && param_values[2] == 0.0 && param_values[3] == 0.0) return 1;
    cnewton_degree = {param_values[0], param_values[1]};
    cnewton_root = {param_values[2], param_values[3]};
    two_pi = 4 * rt_asin(1.0);
    return 1;
}

namespace {

// 1 when converged: W = z^a is within the threshold of the root.
bool cnewton_converged(DoubleComplex* P_out)
{
    // z^(a - 1) serves twice: times z it is z^a, and times a it is the derivative.
    DoubleComplex a1 = {cnewton_degree.x - 1.0, cnewton_degree.y};
    DoubleComplex P = *complex_power(z_old_float, a1);
    DoubleComplex W = mul(P, z_old_float);
    *P_out = P;
    ld dx = static_cast<ld>(W.x) - cnewton_root.x, dy = static_cast<ld>(W.y) - cnewton_root.y;
    if (dx * dx + dy * dy < newton_threshold) return true;
    // z := (W (a - 1) + r) / (P a)
    DoubleComplex t = mul(W, a1);
    // For a = 2, r = 1 and z = 2, P is 2 and W is 4; the numerator is 4 + 1 = 5, the divisor 4,
    // and the new z 1.25.
    t.x += cnewton_root.x;
    t.y += cnewton_root.y;
    DoubleComplex d = mul(P, cnewton_degree);
    z_old_float = divide(t, d);
    return false;
}

}  // namespace

int16_t complexnewton_step_float(void*, void*, void*)
{
    DoubleComplex P;
    if (cnewton_converged(&P)) return 1;
    // A failed operation ends the orbit as well, before the new z is copied to z_new_float.
    if (overflow_flag) return 1;
    z_new_float = z_old_float;
    return 0;
}

int16_t complexbasin_step_float(void*, void*, void*)
{
    DoubleComplex P;
    if (cnewton_converged(&P)) {
        DoubleComplex z = z_old_float;
        // Near the negative real axis a tiny imaginary part of either sign would swing the
        // logarithm's angle between pi and -pi and split one basin into two colours.
        if (std::fabs(z.y) < 0.01) z.y = 0;
        // The imaginary part of a * log z, counted in full turns, tells which of the solutions the
        // orbit reached.
        DoubleComplex Q = mul(cnewton_degree, log_of(z));
        // (A count no 32-bit colour count holds, from a huge degree, is held
        // at the largest one in its direction.)
        const double q = Q.y / two_pi;
        // The margin of 256 leaves room for the rounding and the 2 added below without overflow.
        int32_t n = whole_clamped(q, INT32_MIN + 256, INT32_MAX - 256);
        const double rest = q - std::trunc(q);
        // Rounds to the nearest whole turn: 1.7 becomes 2 and then count 4. A q of -3.2 becomes
        // -3, then -1, and the negative count is moved up to 127.
        if (std::fabs(rest) > 0.5) n += q < 0 ? -1 : 1;
        n += 2;
        if (n < 0) n += 128;
        pixel_iterations = n;
        return 1;
    }
    if (overflow_flag) return 1;
    z_new_float = z_old_float;
    return 0;
}
