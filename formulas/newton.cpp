/*
 * Finds roots by iterating Newton's method for z^n - 1 and Halley's for z^(n+1) - z, each in
 * double precision and in mantissa-exponent floats. The image set-ups come first: they choose the
 * row of the type table, write back the degree, derive the constants and, for the basin types,
 * fill a table of the roots of unity. The mantissa-exponent start routines then load a pixel, and
 * their steps read and advance z_mefloat; the double steps work from z_old_float to z_new_float. A
 * step returns 0 to go on and non-zero to stop. Basin types replace the iteration count with a
 * colour for the root reached.
 */
#include "formulas/newton.h"

#include <cmath>
#include <cstdlib>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/kernels.h"
#include "formulas/type_table.h"
#include "platform/runtime.h"
#include "services/machine.h"
#include "formulas/pixel_coordinates.h"

double newton_inverse_degree = 0.0;
double newton_scale = 0.0;
double newton_threshold = 0.0;
int16_t newton_no_root_color = 0;
double halley_order_plus_one = 0.0;
double halley_order_product = 0.0;
NewtonMeFloatConstants newton_mefloat_constants = {};
HalleyMeFloatConstants halley_mefloat_constants = {};
MeFloatComplex z_mefloat = {};

namespace {

// One static area of 16 roots serves both tables.
alignas(16) unsigned char static_root_area[static_root_count * sizeof(DoubleComplex)];
static_assert(sizeof(MeFloatComplex) <= sizeof(DoubleComplex), "both tables fit the static area");

// Both views alias the same bytes, so filling one table destroys the other; a basin set-up refills
// its own table before the steps read it.
DoubleComplex* static_roots_float() { return reinterpret_cast<DoubleComplex*>(static_root_area); }
MeFloatComplex* static_roots_mefloat() { return reinterpret_cast<MeFloatComplex*>(static_root_area); }

void* default_root_alloc(std::size_t bytes) { return std::malloc(bytes); }

// Changes the type number and the table entry together, so the two cannot point at different rows.
void select_row(int16_t row)
{
    fractal_type = row;
    current_type_entry = &fractalspecific[row];
}

// Copies the value out of the static result at once, so several calls can stand in one
// initialiser. It uses the dispatcher and not mefloat_ops, so a set-up may call it before the
// table has been selected.
MeFloat me(double d) { return *mefloat_from_double(d); }

}  // namespace

DoubleComplex* newton_roots = static_roots_float();
MeFloatComplex* newton_roots_mefloat = static_roots_mefloat();
// The set-up releases heap tables with std::free, so a replacement must return either null or a
// block that free accepts.
void* (*newton_root_alloc)(std::size_t bytes) = default_root_alloc;

// ======================= set-ups =======================

int16_t newton_degree(double p) { return static_cast<int16_t>(whole_within(p, 2, INT16_MAX, 3)); }

int16_t halley_order(double p) { return static_cast<int16_t>(whole_within(p, 2, INT16_MAX, 2)); }

// Prepares the Newton and basin types. The row is settled first, because the constants, the root
// table and the primitives to select all depend on it.
int16_t newton_image_setup()
{
    // With a floating-point unit the double rows are used, without one the mantissa-exponent rows,
    // whichever was asked for. A debugflag of 1010 keeps the requested row.
    if (debugflag != 1010) {
        if (fpu_type != 0) {
            if (fractal_type == TYPE_NEWTON_MEFLOAT) select_row(TYPE_NEWTON_FLOAT);
            else if (fractal_type == TYPE_NEWTBASIN_MEFLOAT) select_row(TYPE_NEWTBASIN_FLOAT);
        } else {
            if (fractal_type == TYPE_NEWTON_FLOAT) select_row(TYPE_NEWTON_MEFLOAT);
            else if (fractal_type == TYPE_NEWTBASIN_FLOAT) select_row(TYPE_NEWTBASIN_MEFLOAT);
        }
    }
    const bool mefloat_row = fractal_type == TYPE_NEWTON_MEFLOAT || fractal_type == TYPE_NEWTBASIN_MEFLOAT;

    int16_t n = newton_degree(param_values[0]);
    newton_inverse_degree = 1.0 / n;
    newton_scale = static_cast<double>(n - 1) / n;
    newton_no_root_color = 0;
    // This limits squared distances, both |z^n - 1|^2 and that from z to a root. For n = 3 it is
    // about 0.314, a distance of about 0.56.
    newton_threshold = 0.9424777960769379 / n;
    type_degree = n;

    if (mefloat_row) {
        newton_mefloat_constants.inverse_degree = me(newton_inverse_degree);
        newton_mefloat_constants.scale = me(newton_scale);
        newton_mefloat_constants.tolerance = me(newton_threshold);
        newton_mefloat_constants.one = me(1.0);
    }
    basin_mode = 0;

    // A pointer away from the static area is a heap block from an earlier set-up. The comparison
    // keeps static storage from reaching free.
    if (reinterpret_cast<unsigned char*>(newton_roots) != static_root_area) {
        std::free(newton_roots);
        newton_roots = static_roots_float();
    }

    if (fractal_type == TYPE_NEWTBASIN_FLOAT) {
        basin_mode = param_values[1] == 0.0 ? 1 : 2;
        if (n > static_root_count) {
            void* block = newton_root_alloc(static_cast<std::size_t>(n) * sizeof(DoubleComplex));
            if (block) {
                newton_roots = static_cast<DoubleComplex*>(block);
            } else {
                n = static_root_count;
                type_degree = n;
            }
        }
        // Root k lies at angle 2 pi k / n, so root 0 is always 1; for n = 4, root 1 is i up to
        // rounding. The index later decides the colour, so the order matters.
        for (int16_t k = 0; k < n; ++k) {
            double a = two_pi * k / n;
            newton_roots[k] = {rt_cos(a), rt_sin(a)};
        }
    }

    if (fractal_type == TYPE_NEWTBASIN_MEFLOAT) {
        basin_mode = param_values[1] == 0.0 ? 1 : 2;
        if (reinterpret_cast<unsigned char*>(newton_roots_mefloat) != static_root_area) {
            std::free(newton_roots_mefloat);
            newton_roots_mefloat = static_roots_mefloat();
        }
        if (n > static_root_count) {
            void* block = newton_root_alloc(static_cast<std::size_t>(n) * sizeof(MeFloatComplex));
            if (block) {
                newton_roots_mefloat = static_cast<MeFloatComplex*>(block);
            } else {
                n = static_root_count;
                type_degree = n;
            }
        }
        for (int16_t k = 0; k < n; ++k) {
            double a = two_pi * k / n;
            newton_roots_mefloat[k] = {me(rt_cos(a)), me(rt_sin(a))};
        }
    }

    param_values[0] = n;
    current_symmetry = (n % 4 != 0) ? XAXIS : XYAXIS;
    pixel_routine = escape_time_pixel;
    // The steps call through mefloat_ops, so the table must be filled before the first pixel; the
    // constants above did not need it.
    if (mefloat_row) select_mefloat_primitives();
    return 1;
}

int16_t halley_image_setup()
{
    periodicity_check = 0;
    // Unlike the Newton set-up, the row here follows float_requested alone.
    select_row(float_requested ? TYPE_HALLEY_FLOAT : TYPE_HALLEY_MEFLOAT);
    const int16_t n = halley_order(param_values[0]);
    param_values[0] = n;
    halley_order_plus_one = n + 1;
    halley_order_product = static_cast<double>(n) * (n + 1);
    type_degree = n;
    if (fractal_type == TYPE_HALLEY_MEFLOAT) {
        select_mefloat_primitives();
        halley_mefloat_constants.order_plus_one = me(halley_order_plus_one);
        halley_mefloat_constants.order_product = me(halley_order_product);
        halley_mefloat_constants.relaxation = {me(param_values[1]), me(param_values[3])};
        halley_mefloat_constants.epsilon = me(param_values[2]);
        halley_mefloat_constants.one = me(1.0);
    }
    // For even n, z^(n+1) - z is an odd function, so its roots come in pairs z and -z; for odd n
    // they do not.
    current_symmetry = (n & 1) ? XAXIS : XYAXIS;
    return 1;
}

// ======================= double steps =======================

namespace {

using ld = long double;

// The Newton step keeps its intermediates in long double and rounds to double only when it stores
// z_new_float.
struct LComplex {
    ld x, y;
};
LComplex lmul(LComplex a, LComplex b) { return {a.x * b.x - a.y * b.y, a.y * b.x + a.x * b.y}; }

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

// The basin colour of a converged orbit at z.
int32_t basin_color(int16_t n, bool (*near_root)(int16_t k))
{
    for (int16_t k = 0; k < n; ++k) {
        if (near_root(k)) {
            // Mode 2 uses 8 colours per parity of the iteration count: root 3 gives 4 on an even
            // count and 12 on an odd one. Mode 1 gives root 3 the colour 4 either way.
            if (basin_mode == 2) return ((pixel_iterations & 1) * 8 + (k & 7)) + 1;
            return k + 1;
        }
    }
    return newton_no_root_color;
}

}  // namespace

// Computes z' = ((n-1)/n z^n + 1/n) / z^(n-1), which is Newton's z - (z^n - 1) / (n z^(n-1))
// rearranged. For n = 3 and z = 2: p = 4, w = 8, the numerator is 17/3 and z' is about 1.417.
int16_t newton_step_float(void*, void*, void*)
{
    LComplex z = {z_old_float.x, z_old_float.y};
    // p = z^(n-1) by square-and-multiply over the bits of n - 1.
    int16_t e = static_cast<int16_t>(type_degree - 1);
    LComplex base = z;
    LComplex p = (e & 1) ? z : LComplex{1, 0};
    // base runs through z^2, z^4, z^8 and so on, and p takes those whose bit is set. For n = 6, e
    // = 5 = 101b, so p = z * z^4.
    for (e = static_cast<int16_t>(e >> 1); e != 0; e = static_cast<int16_t>(e >> 1)) {
        base = lmul(base, base);
        if (e & 1) p = lmul(p, base);
    }
    LComplex w = lmul(p, z);
    if ((w.x - 1) * (w.x - 1) + w.y * w.y < newton_threshold) {
        if (basin_mode != 0) {
            // basin_color reads the parity of pixel_iterations before the assignment overwrites
            // the count with the colour.
            pixel_iterations = basin_color(type_degree, [](int16_t k) {
                ld dx = newton_roots[k].x - static_cast<ld>(z_old_float.x);
                ld dy = newton_roots[k].y - static_cast<ld>(z_old_float.y);
                return dx * dx + dy * dy < newton_threshold;
            });
        }
        z_new_float = z_old_float;
        return 1;
    }
    // Near the origin z^(n-1) vanishes and the division below would blow up, so the orbit ends at
    // its present value.
    if (p.x * p.x + p.y * p.y < tiny_value) {
        z_new_float = z_old_float;
        return 1;
    }
    ld nx = newton_scale * w.x + newton_inverse_degree, ny = newton_scale * w.y;
    ld d = p.x * p.x + p.y * p.y;
    // Complex division written out: the numerator times the conjugate of p, over |p|^2.
    ld qx = (nx * p.x + ny * p.y) / d;
    ld qy = (ny * p.x - nx * p.y) / d;
    z_new_float = {static_cast<double>(qx), static_cast<double>(qy)};
    z_old_float = z_new_float;
    return 0;
}

// Computes z' = z - R F / (F' - F'' F / (2 F')) with F = z^(n+1) - z. For n = 2, z = 2 and R = 1:
// F = 6, F' = 11, F'' = 12, and z' is about 1.224.
int16_t halley_step_float(void*, void*, void*)
{
    DoubleComplex z = z_old_float;
    DoubleComplex r = z;
    // r becomes z^(n-1), so a is z^n and b is z^(n+1). For n = 2 the loop does not run and r stays
    // z.
    for (int16_t i = 2; i < type_degree; ++i) r = mul(r, z);
    DoubleComplex a = mul(z, r);
    DoubleComplex b = mul(z, a);
    DoubleComplex F = {b.x - z.x, b.y - z.y};
    DoubleComplex F2 = {halley_order_product * r.x, halley_order_product * r.y};
    DoubleComplex F1 = {halley_order_plus_one * a.x - 1.0, halley_order_plus_one * a.y};
    DoubleComplex d = divide(mul(F2, F), {2 * F1.x, 2 * F1.y});
    DoubleComplex e = {F1.x - d.x, F1.y - d.y};
    DoubleComplex h = divide(F, e);
    DoubleComplex R = {param1_float.y, param2_float.y};
    h = mul(R, h);
    DoubleComplex zn = {z.x - h.x, z.y - h.y};
    z_new_float = zn;
    // Convergence compares the squared moduli of the new and old values, not the distance between
    // them.
    ld mn = static_cast<ld>(zn.x) * zn.x + static_cast<ld>(zn.y) * zn.y;
    ld mo = static_cast<ld>(z.x) * z.x + static_cast<ld>(z.y) * z.y;
    ld diff = mn - mo;
    if (diff < 0) diff = -diff;
    if (diff < param2_float.x) return 1;
    z_old_float = zn;
    return 0;
}

// ======================= mantissa-exponent starts and steps =======================

namespace {

// These wrappers return copies. The primitives share one static result, so nested calls such as
// madd(mmul(..), mmul(..)) would overwrite each other's operands if they passed pointers on.
MeFloat mmul(MeFloat a, MeFloat b) { return *mefloat_ops.multiply(a, b); }
MeFloat madd(MeFloat a, MeFloat b) { return *mefloat_ops.add(a, b); }
MeFloat msub(MeFloat a, MeFloat b) { return *mefloat_ops.subtract(a, b); }
MeFloat mdiv(MeFloat a, MeFloat b) { return *mefloat_ops.divide(a, b); }
int16_t mcmp(MeFloat a, MeFloat b) { return mefloat_ops.compare(a, b); }

// Written out: (a.x b.x - a.y b.y, a.x b.y + a.y b.x).
MeFloatComplex mcmul(MeFloatComplex a, MeFloatComplex b)
{
    return {msub(mmul(a.x, b.x), mmul(a.y, b.y)), madd(mmul(a.x, b.y), mmul(a.y, b.x))};
}

// An exactly zero part (zero mantissa, whatever its exponent word) is 0.0
// here without counting as an overflow; anything else converts through the
// table's to_double, which flags values outside the double range.
double part_to_double(MeFloat a) { return a.mant == 0 ? 0.0 : *mefloat_ops.to_double(a); }
DoubleComplex orbit_to_double(MeFloatComplex z) { return {part_to_double(z.x), part_to_double(z.y)}; }

// Fills both the double pixel value and z_mefloat. Without fetch_imaginary, out->y keeps its
// earlier content, which is still converted; inversion sets both parts whatever the flag says.
void load_pixel(DoubleComplex* out, bool fetch_imaginary)
{
    if (invert_mode) {
        invert_pixel_coordinate(out);
    } else {
        out->x = *pixel_coord_fns.real_float();
        if (fetch_imaginary) out->y = *pixel_coord_fns.imag_float();
    }
    z_mefloat = {*mefloat_ops.from_double(out->x), *mefloat_ops.from_double(out->y)};
}

}  // namespace

int16_t newton_pixel_start_mefloat()
{
    load_pixel(&z_old_float, true);
    return 0;
}

int16_t halley_pixel_start_mefloat()
{
    load_pixel(&pixel_point_float, release >= 2004);
    return 0;
}

int16_t newton_step_mefloat(void*, void*, void*)
{
    // The primitives set this flag but never clear it, so each step starts it afresh.
    mefloat_overflow = 0;
    const NewtonMeFloatConstants& k = newton_mefloat_constants;
    MeFloatComplex z = z_mefloat;
    const int16_t n = type_degree;
    // The result is copied into t because the function returns a pointer to its own static.
    MeFloatComplex t = *mefloat_complex_int_power(z, static_cast<int16_t>(n - 1));
    MeFloatComplex zn = mcmul(t, z);
    MeFloatComplex w = {msub(zn.x, mefloat_complex_one.x), msub(zn.y, mefloat_complex_one.y)};
    MeFloat d = madd(mmul(w.y, w.y), mmul(w.x, w.x));
    if (mcmp(d, k.tolerance) < 0) {
        if (fractal_type == TYPE_NEWTBASIN_MEFLOAT) {
            int32_t color = newton_no_root_color;
            for (int16_t i = 0; i < n; ++i) {
                const MeFloatComplex& r = newton_roots_mefloat[i];
                MeFloat dx = msub(r.x, z.x), dy = msub(r.y, z.y);
                if (mcmp(madd(mmul(dx, dx), mmul(dy, dy)), k.tolerance) < 0) {
                    color = basin_mode == 2 ? 1 + (i & 7) + 8 * (pixel_iterations & 1) : i + 1;
                    break;
                }
            }
            pixel_iterations = color;
        }
        return 1;
    }
    MeFloatComplex num = {madd(mmul(k.scale, zn.x), k.inverse_degree), mmul(k.scale, zn.y)};
    MeFloat m = madd(mmul(t.x, t.x), mmul(t.y, t.y));
    // At z = 0 the modulus m is zero; the division then raises mefloat_overflow, and the return
    // value ends the orbit.
    MeFloat f = mdiv(k.one, m);
    z.x = mmul(f, madd(mmul(num.x, t.x), mmul(num.y, t.y)));
    z.y = mmul(f, msub(mmul(num.y, t.x), mmul(num.x, t.y)));
    z_mefloat = z;
    z_new_float = orbit_to_double(z);
    // The flag is read after the conversion to double, so a value too large for a double stops the
    // orbit too.
    return mefloat_overflow;
}

// The same formula as halley_step_float, with the divisor 2 F' formed by adding F' to itself.
// z_mefloat advances only when the orbit has not converged.
int16_t halley_step_mefloat(void*, void*, void*)
{
    mefloat_overflow = 0;
    const HalleyMeFloatConstants& k = halley_mefloat_constants;
    const MeFloatComplex z = z_mefloat;
    MeFloatComplex p = z;
    for (int16_t i = 2; i < type_degree; ++i) p = mcmul(p, z);
    MeFloatComplex za = mcmul(p, z);
    MeFloatComplex za1 = mcmul(za, z);
    MeFloatComplex F = {msub(za1.x, z.x), msub(za1.y, z.y)};
    MeFloatComplex F2 = {mmul(k.order_product, p.x), mmul(k.order_product, p.y)};
    MeFloatComplex F1 = {msub(mmul(k.order_plus_one, za.x), k.one), mmul(k.order_plus_one, za.y)};
    MeFloatComplex FF = mcmul(F2, F);
    MeFloatComplex D = {madd(F1.x, F1.x), madd(F1.y, F1.y)};
    MeFloatComplex Q = *mefloat_complex_divide(FF, D);
    MeFloatComplex den = {msub(F1.x, Q.x), msub(F1.y, Q.y)};
    MeFloatComplex corr = *mefloat_complex_divide(F, den);
    corr = *mefloat_complex_multiply(k.relaxation, corr);
    MeFloatComplex znew = *mefloat_complex_subtract(z, corr);
    z_new_float = orbit_to_double(znew);
    MeFloat diff = *mefloat_abs(msub(madd(mmul(znew.x, znew.x), mmul(znew.y, znew.y)),
                                     madd(mmul(z.x, z.x), mmul(z.y, z.y))));
    if (mcmp(diff, k.epsilon) < 0) return 1;
    z_mefloat = znew;
    return mefloat_overflow ? 1 : 0;
}
