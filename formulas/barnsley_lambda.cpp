// Orbit steps of the Barnsley maps, the Sierpinski gasket, lambda, unity and
// the two magnet models.  Double steps compute in long double and store
// doubles; fixed steps use fixed_multiply and wrapping 32-bit sums.
#include "engine/calc_setup.h"
#include "state/engine_state.h"
#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "formulas/later_routines.h"
#include "formulas/type_routines.h"

namespace {

using ld = long double;

int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); }
// Shifting one bit less doubles the product within the multiplication, giving the 2xy of a complex
// square.
int32_t twice_product(int32_t a, int32_t b) { return fixed_multiply(a, b, static_cast<int16_t>(fixed_shift - 1)); }
int32_t fixed_abs(int32_t v) { return wrap_abs(v); }

// z' = z c - c or z c + c; the branch by the sign the caller tested.
int16_t barnsley_finish_float(ld fold_x, ld fold_y, bool minus)
{
    // The caller passes the finished product z c, so (z - 1) c and (z + 1) c differ just in
    // subtracting or adding c. Nothing is rounded to double before the store.
    const DoubleComplex& c = *current_param_float;
    if (minus) {
        z_new_float.x = static_cast<double>(fold_x - c.x);
        z_new_float.y = static_cast<double>(fold_y - c.y);
    } else {
        z_new_float.x = static_cast<double>(fold_x + c.x);
        z_new_float.y = static_cast<double>(fold_y + c.y);
    }
    return escape_test_float_ptr();
}

int16_t barnsley_finish_fixed(int32_t fold_x, int32_t fold_y, bool minus)
{
    const FixedComplex& c = *current_param_fixed;
    if (minus) {
        z_new_fixed.x = wrap_sub(fold_x, c.x);
        z_new_fixed.y = wrap_sub(fold_y, c.y);
    } else {
        z_new_fixed.x = wrap_add(fold_x, c.x);
        z_new_fixed.y = wrap_add(fold_y, c.y);
    }
    return escape_test_fixed_ptr();
}

}  // namespace

// ---- Barnsley 1 and 2: z' = (z - 1) c or (z + 1) c ----

int16_t barnsley1_step_float(void*, void*, void*)
{
    // The branch follows the sign of x, with zero on the subtracting side. For z = (2, 1) and c =
    // (1, 1) the product is (1, 3), and taking away c gives (0, 2).
    ld x = z_old_float.x, y = z_old_float.y;
    const DoubleComplex& c = *current_param_float;
    ld fold_x = x * c.x - y * c.y;
    ld fold_y = y * c.x + x * c.y;
    return barnsley_finish_float(fold_x, fold_y, x >= 0);
}

int16_t barnsley1_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    const FixedComplex& c = *current_param_fixed;
    int32_t fold_x = wrap_sub(fm(x, c.x), fm(y, c.y));
    int32_t fold_y = wrap_add(fm(y, c.x), fm(x, c.y));
    return barnsley_finish_fixed(fold_x, fold_y, x >= 0);
}

int16_t barnsley2_step_float(void*, void*, void*)
{
    // Here the sign of the product's imaginary part picks the branch. For z = (1, -2) and c = (1,
    // 1) the product is (3, -1), so c is added and the result is (4, 0).
    ld x = z_old_float.x, y = z_old_float.y;
    const DoubleComplex& c = *current_param_float;
    ld fold_x = x * c.x - y * c.y;
    ld fold_y = y * c.x + x * c.y;
    return barnsley_finish_float(fold_x, fold_y, x * c.y + y * c.x >= 0);
}

int16_t barnsley2_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    const FixedComplex& c = *current_param_fixed;
    int32_t fold_x = wrap_sub(fm(x, c.x), fm(y, c.y));
    int32_t fold_y = wrap_add(fm(y, c.x), fm(x, c.y));
    // Wrapping sums do not depend on order, so this value equals fold_y and the branch agrees with
    // the part that is stored.
    return barnsley_finish_fixed(fold_x, fold_y, wrap_add(fm(x, c.y), fm(y, c.x)) >= 0);
}

// ---- Barnsley 3 ----

int16_t barnsley3_step_float(void*, void*, void*)
{
    ld x = z_old_float.x, y = z_old_float.y;
    const DoubleComplex& c = *current_param_float;
    ld x2 = x * x, y2 = y * y, xy = x * y;
    ld nx = x2 - y2 - 1, ny = xy * 2;
    // The base step is z squared minus 1; on the left half-plane c times the real number x is
    // added. For z = (-1, 2) and c = (0.5, 1), (-4, -4) becomes (-4.5, -5).
    if (x <= 0) {
        nx += c.x * x;
        ny += c.y * x;
    }
    z_new_float.x = static_cast<double>(nx);
    z_new_float.y = static_cast<double>(ny);
    return escape_test_float_ptr();
}

int16_t barnsley3_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    const FixedComplex& c = *current_param_fixed;
    int32_t nx = wrap_sub(wrap_sub(fm(x, x), fm(y, y)), fixed_one);
    int32_t ny = twice_product(x, y);
    if (x <= 0) {
        nx = wrap_add(nx, fm(c.x, x));
        ny = wrap_add(ny, fm(c.y, x));
    }
    z_new_fixed.x = nx;
    z_new_fixed.y = ny;
    return escape_test_fixed_ptr();
}

// ---- Sierpinski gasket ----

int16_t sierpinski_step_float(void*, void*, void*)
{
    double x = z_old_float.x, y = z_old_float.y;
    z_new_float.x = x + x;
    z_new_float.y = y + y;
    // Both tests use the old coordinates and y goes first, so at most one part is reduced: (0.75,
    // 0.75) gives (1.5, 0.5).
    if (y > 0.5) z_new_float.y -= 1;
    else if (x > 0.5) z_new_float.x -= 1;
    return escape_test_float_ptr();
}

int16_t sierpinski_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    // The fixed constants 1 and 0.5 are taken from orbit_aux_fixed, which must hold them before
    // the first step.
    int32_t one = orbit_aux_fixed.x, half = orbit_aux_fixed.y;
    z_new_fixed.x = wrap_add(x, x);
    z_new_fixed.y = wrap_add(y, y);
    if (y > half) z_new_fixed.y = wrap_sub(z_new_fixed.y, one);
    else if (x > half) z_new_fixed.x = wrap_sub(z_new_fixed.x, one);
    return escape_test_fixed_ptr();
}

// ---- Lambda: z' = c z (1 - z) ----

int16_t lambda_step_float(void*, void*, void*)
{
    // square_re and square_im must hold the squares of the current x and y on entry. For z = (0.5,
    // 0.5) both are 0.25, u is (0.5, 0), and c = (2, 1) gives (1, 0.5).
    ld x = z_old_float.x, y = z_old_float.y;
    // u = z (1 - z), written where the escape test leaves its squares.
    ld ux = x - square_re + square_im;
    ld uy = y - 2 * x * y;
    square_re = static_cast<double>(ux);
    square_im = static_cast<double>(uy);
    const DoubleComplex& c = *current_param_float;
    z_new_float.x = static_cast<double>(c.x * ux - c.y * uy);
    z_new_float.y = static_cast<double>(c.x * uy + c.y * ux);
    return escape_test_float_ptr();
}

int16_t lambda_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    // The real part has to come first, since it still needs the square that the next line
    // overwrites.
    square_re_fixed = wrap_add(wrap_sub(x, square_re_fixed), square_im_fixed);
    square_im_fixed = wrap_sub(y, twice_product(x, y));
    const FixedComplex& c = *current_param_fixed;
    int32_t ux = square_re_fixed, uy = square_im_fixed;
    z_new_fixed.x = wrap_sub(fm(c.x, ux), fm(c.y, uy));
    z_new_fixed.y = wrap_add(fm(c.x, uy), fm(c.y, ux));
    return escape_test_fixed_ptr();
}

// ---- Unity: its own escape rule ----

int16_t unity_step_float(void*, void*, void*)
{
    ld x = z_old_float.x, y = z_old_float.y;
    ld t = x * x + y * y;
    ld off = t - 1;
    if (off < 0) off = -off;
    // Stops the orbit when the squared modulus exceeds 2 or comes within delta_min of 1.
    if (t > 2 || off < delta_min) return 1;
    ld factor = 2 - t;
    // The new imaginary part is made from x, and the new real part from that result, so the order
    // matters. For z = (0.5, 0) the factor is 1.75, ny is 0.875 and nx is 1.53125.
    ld ny = factor * x;
    ld nx = factor * ny;
    // No escape test is called here, so the step itself stores the result as the next starting
    // point.
    z_old_float.x = static_cast<double>(nx);
    z_old_float.y = static_cast<double>(ny);
    z_new_float = z_old_float;
    return 0;
}

int16_t unity_step_fixed(void*, void*, void*)
{
    int32_t x = z_old_fixed.x, y = z_old_fixed.y;
    int32_t t = wrap_add(fm(x, x), fm(y, y));
    if (t > unity_two_fixed || fixed_abs(wrap_sub(t, unity_one_fixed)) < delta_min_fixed) return 1;
    int32_t factor = wrap_sub(unity_two_fixed, t);
    int32_t ny = fm(factor, x);
    int32_t nx = fm(factor, ny);
    // Both new parts are computed before the old point is replaced, and the step carries it
    // forward itself as the double version does.
    z_old_fixed = {nx, ny};
    z_new_fixed = z_old_fixed;
    return 0;
}

// ---- Magnet models (double only) ----

void magnet2_constants_setup()
{
    // Prepares A = 3(c - 1), B = 3(c - 2) and G = (c - 1)(c - 2), which magnet2_step_float reads.
    // It has to run again whenever the parameter changes. For c = (3, 0) they are 6, 3 and 2.
    const DoubleComplex& c = *current_param_float;
    DoubleComplex t1 = {c.x - 1.0, c.y};
    DoubleComplex t2 = {c.x - 2.0, c.y};
    ld gx = static_cast<ld>(t1.x) * t2.x - static_cast<ld>(t1.y) * t2.y;
    ld gy = static_cast<ld>(t1.x) * t2.y + static_cast<ld>(t1.y) * t2.x;
    magnet2_c = {static_cast<double>(gx), static_cast<double>(gy)};
    magnet2_a = {t1.x * 3.0, t1.y * 3.0};
    magnet2_b = {t2.x * 3.0, t2.y * 3.0};
}

namespace {

// z' = (n / d)^2, or escape when |d|^2 is below the smallest normal float.
int16_t magnet_finish(ld nx, ld ny, ld dx, ld dy)
{
    ld d2 = dx * dx + dy * dy;
    // Leaves before dividing by a vanishing denominator; z_new_float then keeps its previous
    // value.
    if (d2 < 1.1754943508222875e-38L) return 1;
    ld re = (nx * dx + ny * dy) / d2;
    ld im = (ny * dx - nx * dy) / d2;
    // The product of difference and sum equals re squared minus im squared, the real part of the
    // square.
    z_new_float.x = static_cast<double>((re - im) * (re + im));
    z_new_float.y = static_cast<double>(2 * re * im);
    return escape_test_float_ptr();
}

}  // namespace

int16_t magnet1_step_float(void*, void*, void*)
{
    ld x = z_old_float.x, y = z_old_float.y;
    // The stored squares stand in for x * x and y * y, so they must match z_old_float. The
    // quotient is (z^2 + c - 1) / (2z + c - 2); for z = 0 and c = 3 it is 2 / 1, and the step
    // gives 4.
    ld x2 = square_re, y2 = square_im;
    const DoubleComplex& c = *current_param_float;
    ld nx = x2 - 1 - y2 + c.x;
    ld ny = 2 * x * y + c.y;
    ld dx = 2 * (x - 1) + c.x;
    ld dy = 2 * y + c.y;
    return magnet_finish(nx, ny, dx, dy);
}

int16_t magnet2_step_float(void*, void*, void*)
{
    ld x = z_old_float.x, y = z_old_float.y;
    ld x2 = square_re, y2 = square_im;
    const DoubleComplex &A = magnet2_a, &B = magnet2_b, &G = magnet2_c;
    // Numerator z^3 + A z + G and denominator 3z^2 + B z + G + 1, split into parts. For z = 0 and
    // c = 3 they are 2 and 3, so the step gives 4/9.
    ld nx = x * (x2 - 3 * y2 + A.x) - A.y * y + G.x;
    ld ny = y * (3 * x2 - y2 + A.x) + A.y * x + G.y;
    ld dx = 3 * (x2 - y2) + B.x * x - B.y * y + 1 + G.x;
    ld dy = 6 * x * y + B.y * x + B.x * y + G.y;
    return magnet_finish(nx, ny, dx, dy);
}
