// Pixel starts of the escape-time types: a Julia-type start makes the
// pixel's plane point the first orbit value (returns 0); a Mandelbrot-type
// start makes the pixel the constant c, picks the first orbit value, adds the
// perturbation and prepares what the step needs (returns 1).
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/formula_state.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/complex_functions.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/later_routines.h"
#include "formulas/quadratic_steps.h"
#include "formulas/type_table.h"
#include "formulas/type_routines.h"
#include "formulas/pixel_coordinates.h"

using LD = long double;

namespace {
// Selects how far an inverted point may lie before inverted_fixed replaces it. CLAMP_B uses the
// tighter bound only when fixed_shift is above 24; at 24 or below both kinds act alike.
enum Clamp { CLAMP_A, CLAMP_B };

// The inverted point of a fixed start, clamped and converted.
FixedComplex inverted_fixed(Clamp kind)
{
    DoubleComplex w;
    invert_pixel_coordinate(&w);
    // The squared modulus, so the bounds below are squares too: 4.0 means a distance of 2 from the
    // origin.
    const double m = w.x * w.x + w.y * w.y;
    // Above 24 fraction bits a 32-bit value has little room left: with a shift of 29 it holds less
    // than 4 in magnitude, so 2.0 still fits while 8.0 would not.
    if (kind == CLAMP_B && fixed_shift > 24) {
        if (m >= 4.0)
            w = {2.0, 2.0};
    } else if (m >= 127.0) {
        // The substitute stays outside the bound it replaces: 8 + 8i has a squared modulus of 128,
        // above 127, just as 2 + 2i has 8, above 4.
        w = {8.0, 8.0};
    }
    const double one = static_cast<double>(fixed_one);
    return {trunc_to_s32(w.x * one), trunc_to_s32(w.y * one)};
}

// P: the pixel point, both parts.
FixedComplex pixel_fixed(Clamp kind)
{
    // Inversion yields both parts at once, so the installed coordinate functions are not called
    // for this pixel.
    if (invert_mode)
        return inverted_fixed(kind);
    return {pixel_coord_fns.real_fixed(), pixel_coord_fns.imag_fixed()};
}

// Floating counterpart of pixel_fixed. The inverted point is used as it comes, because a double
// needs no clamp before the fixed-point conversion.
DoubleComplex pixel_float()
{
    DoubleComplex p;
    if (invert_mode)
        invert_pixel_coordinate(&p);
    else
        p = {*pixel_coord_fns.real_float(), *pixel_coord_fns.imag_float()};
    return p;
}

// P': as P, except that without inversion the imaginary part is computed
// only for releases after 2003; older ones keep what the escape-time pixel
// routine stored in the pixel point before the call.
FixedComplex pixel_fixed_release(Clamp kind)
{
    if (invert_mode)
        return inverted_fixed(kind);
    // The fixed starts that call this assign the result back to pixel_point_fixed, so a y that was
    // kept is stored again unchanged.
    FixedComplex p{pixel_coord_fns.real_fixed(), pixel_point_fixed.y};
    if (release > 2003)
        p.y = pixel_coord_fns.imag_fixed();
    return p;
}

// Same release rule for doubles. The result need not go back to pixel_point_float:
// halley_pixel_start_float puts it straight into z_old_float, so the kept y is then only read.
DoubleComplex pixel_float_release()
{
    if (invert_mode) {
        DoubleComplex p;
        invert_pixel_coordinate(&p);
        return p;
    }
    DoubleComplex p{*pixel_coord_fns.real_float(), pixel_point_float.y};
    if (release > 2003)
        p.y = *pixel_coord_fns.imag_float();
    return p;
}

// Stores the squares of the two parts separately, because the steps take their difference as the
// real part of z^2. Call it after z has its final start value; squares of an earlier value would
// spoil the first step.
void squares_fixed(const FixedComplex& z)
{
    square_re_fixed = fixed_multiply(z.x, z.x, fixed_shift);
    square_im_fixed = fixed_multiply(z.y, z.y, fixed_shift);
}

void squares_float(const DoubleComplex& z)
{
    square_re = z.x * z.x;
    square_im = z.y * z.y;
}

// Adds with wrapping sums, so a start value outside the fixed range wraps around instead of being
// undefined signed overflow.
FixedComplex plus_fixed(FixedComplex a, FixedComplex b)
{
    return {wrap_add(a.x, b.x), wrap_add(a.y, b.y)};
}

DoubleComplex plus_float(DoubleComplex a, DoubleComplex b)
{
    return {static_cast<double>(static_cast<LD>(a.x) + b.x), static_cast<double>(static_cast<LD>(a.y) + b.y)};
}

// S: the initorbit value in mode 1, otherwise c.
FixedComplex start_fixed(FixedComplex c)
{
    // Mode 2 is not singled out here: it gives c, as does any mode other than 1.
    return init_orbit_mode == 1 ? init_orbit_fixed : c;
}

DoubleComplex start_float(DoubleComplex c)
{
    return init_orbit_mode == 1 ? init_orbit_value : c;
}

// bof60 and bof61 start at p1 exactly with the count at -1 (so the first step
// counts as iteration 0), unless nobof.
bool bof_start()
{
    return (inside == -60 || inside == -61) && !nobof;
}

// Prepares values that depend on c alone, so one call per pixel is enough: magnet2_c = (c - 1)(c -
// 2), magnet2_a = 3(c - 1) and magnet2_b = 3(c - 2). For c = 3 they are 2, 6 and 3.
void magnet2_constants_from(DoubleComplex c)
{
    const LD t1x = static_cast<LD>(c.x) - 1.0L, t1y = c.y;
    const LD t2x = static_cast<LD>(c.x) - 2.0L, t2y = c.y;
    const double a1x = static_cast<double>(t1x), a1y = static_cast<double>(t1y);
    const double a2x = static_cast<double>(t2x), a2y = static_cast<double>(t2y);
    magnet2_c = {static_cast<double>(static_cast<LD>(a1x) * a2x - static_cast<LD>(a1y) * a2y),
                 static_cast<double>(static_cast<LD>(a1x) * a2y + static_cast<LD>(a1y) * a2x)};
    magnet2_a = {a1x * 3.0, a1y * 3.0};
    magnet2_b = {a2x * 3.0, a2y * 3.0};
}

// k = z^(n - 1) of the vorks Mandelbrot starts.
FixedComplex vorks_factor_of_fixed(const FixedComplex& z)
{
    // Powers from 4 up go through repeated squaring with the exponent lowered by one, so int_power
    // 5 asks for z^4.
    if (int_power >= 4) {
        FixedComplex k;
        complex_int_power_fixed(&z, static_cast<int16_t>(int_power - 1), &k, fixed_shift);
        return k;
    }
    // z^2 is put together from the stored squares, so squares_fixed must already have run for this
    // same z. The shift one short of fixed_shift doubles the product and gives 2xy.
    if (int_power == 3)
        return {wrap_sub(square_re_fixed, square_im_fixed),
                fixed_multiply(z.x, z.y, static_cast<int16_t>(fixed_shift - 1))};
    if (int_power == 2)
        return z;
    // An int_power of 1 means z^0 = 1; smaller and negative powers end here too and also give 1.
    return {fixed_one, 0};
}

// Chooses by int_power just as the fixed version does, and likewise needs squares_float to have
// run on the same z for the power 3.
DoubleComplex vorks_factor_of_float(const DoubleComplex& z)
{
    if (int_power >= 4) {
        DoubleComplex k;
        complex_int_power_float(&z, static_cast<int16_t>(int_power - 1), &k);
        return k;
    }
    if (int_power == 3)
        return {static_cast<double>(static_cast<LD>(square_re) - square_im), static_cast<double>(2.0L * z.x * z.y)};
    if (int_power == 2)
        return z;
    return {1.0, 0.0};
}
}

// ---- Julia-type starts ----

int16_t julia_pixel_start_fixed()
{
    z_old_fixed = pixel_fixed(CLAMP_A);
    return 0;
}

// Besides z, this start sets the stored squares and a companion value, which steps such as
// manowar_step_fixed read before any escape test has run.
int16_t julia_pixel_start_squares_fixed()
{
    z_old_fixed = pixel_fixed(CLAMP_B);
    squares_fixed(z_old_fixed);
    orbit_aux_fixed = z_old_fixed;
    return 0;
}

int16_t julia_pixel_start_float()
{
    z_old_float = pixel_float();
    return 0;
}

int16_t julia_pixel_start_squares_float()
{
    z_old_float = pixel_float();
    squares_float(z_old_float);
    orbit_aux_float = z_old_float;
    return 0;
}

int16_t phoenix_pixel_start_fixed()
{
    z_old_fixed = pixel_fixed(CLAMP_A);
    squares_fixed(z_old_fixed);
    // The previous orbit value belongs to one pixel; without this reset the first step would see
    // what the last pixel left behind.
    prev_z_fixed = {0, 0};
    return 0;
}

int16_t phoenix_pixel_start_float()
{
    z_old_float = pixel_float();
    squares_float(z_old_float);
    prev_z_float = {0, 0};
    return 0;
}

int16_t halley_pixel_start_float()
{
    z_old_float = pixel_float_release();
    return 0;
}

// The pixel gives the first two components of the starting quaternion and param_values[4] and [5]
// the other two. Those two live in the slot at current_param_float, which quaternion_step_float
// overwrites, so they must be set again for each pixel. The inversion mode is not consulted.
int16_t quaternion_julia_pixel_start_float()
{
    z_old_float = {*pixel_coord_fns.real_float(), *pixel_coord_fns.imag_float()};
    *current_param_float = {param_values[4], param_values[5]};
    quat_c1 = param_values[0];
    quat_c2 = param_values[1];
    quat_c3 = param_values[2];
    quat_c4 = param_values[3];
    return 0;
}

// Here the pixel supplies the first two components of the constant and the orbit starts at zero in
// all four. It returns 0 although the pixel acts as the constant.
int16_t quaternion_mandel_pixel_start_float()
{
    z_old_float = {0, 0};
    *current_param_float = {0, 0};
    quat_c1 = *pixel_coord_fns.real_float();
    quat_c2 = *pixel_coord_fns.imag_float();
    quat_c3 = param_values[2];
    quat_c4 = param_values[3];
    return 0;
}

// ---- Mandelbrot-type starts ----

int16_t mandel_pixel_start_fixed()
{
    pixel_point_fixed = pixel_fixed_release(CLAMP_B);
    const FixedComplex c = pixel_point_fixed;
    // The initorbit mode is tested before the type, so mode 2 starts at c even for type 20, whose
    // own default is one half.
    FixedComplex z;
    if (init_orbit_mode == 1)
        z = init_orbit_fixed;
    else if (init_orbit_mode == 2)
        z = c;
    else if (fractal_type == 20)   // mandellambda starts at one half
        z = {fixed_half, 0};
    else
        z = c;
    // This start discards the value chosen above, an initorbit value included; in the other case
    // p1 is added to that value as a perturbation.
    if (bof_start()) {
        z = param1_fixed;
        pixel_iterations = -1;
    } else {
        z = plus_fixed(z, param1_fixed);
    }
    z_old_fixed = z;
    // The companion takes c itself, without the perturbation. spider_step_fixed, for one, adds
    // this value in place of the constant.
    orbit_aux_fixed = c;
    squares_fixed(z);
    return 1;
}

int16_t mandel_pixel_start_float()
{
    pixel_point_float = pixel_float_release();
    const DoubleComplex c = pixel_point_float;
    // These constants derive from c, not from the start value, so they can be set before z is
    // chosen.
    if (fractal_type == 98)
        magnet2_constants_from(c);
    DoubleComplex z;
    if (init_orbit_mode == 1)
        z = init_orbit_value;
    else if (init_orbit_mode == 2)
        z = c;
    else if (fractal_type == 82)   // *mandellambda
        z = {0.5, 0.0};
    else if (fractal_type == 96 || fractal_type == 98)   // the magnet types start at 0
        z = {0.0, 0.0};
    else
        z = c;
    if (bof_start()) {
        z = param1_float;
        pixel_iterations = -1;
    } else {
        z = plus_float(z, param1_float);
    }
    z_old_float = z;
    orbit_aux_float = c;
    squares_float(z);
    return 1;
}

// Leaves the stored squares alone, so it suits steps that work from z itself, such as
// zpower_step_fixed. A step that reads square_re_fixed needs a start that fills it.
int16_t mandel_pixel_start_perturbed_fixed()
{
    pixel_point_fixed = pixel_fixed_release(CLAMP_A);
    z_old_fixed = plus_fixed(start_fixed(pixel_point_fixed), param1_fixed);
    return 1;
}

int16_t mandel_pixel_start_perturbed_float()
{
    pixel_point_float = pixel_float_release();
    z_old_float = plus_float(start_float(pixel_point_float), param1_float);
    return 1;
}

int16_t fn_z_plus_fn_pix_pixel_start_fixed()
{
    pixel_point_fixed = pixel_fixed_release(CLAMP_A);
    z_old_fixed = plus_fixed(start_fixed(pixel_point_fixed), param1_fixed);
    // The function takes its argument from the top slot and leaves its result there. The product
    // with p2 depends on the pixel only, so it is worked out once here and kept in orbit_aux_fixed
    // for the whole orbit.
    operand_top->l = pixel_point_fixed;
    chosen_fn_fixed[1]();
    orbit_aux_fixed = fixed_complex_multiply(operand_top->l, param2_fixed, fixed_shift);
    return 1;
}

int16_t fn_z_plus_fn_pix_pixel_start_float()
{
    pixel_point_float = pixel_float_release();
    z_old_float = plus_float(start_float(pixel_point_float), param1_float);
    operand_top->d = pixel_point_float;
    chosen_fn_float[1]();
    // Copied out of the slot so that both parts of the product with p2 are formed from the same
    // function result.
    const DoubleComplex t = operand_top->d;
    orbit_aux_float = {static_cast<double>(static_cast<LD>(t.x) * param2_float.x - static_cast<LD>(t.y) * param2_float.y),
                       static_cast<double>(static_cast<LD>(t.x) * param2_float.y + static_cast<LD>(t.y) * param2_float.x)};
    return 1;
}

int16_t vorks_mandel_pixel_start_fixed()
{
    pixel_point_fixed = pixel_fixed_release(CLAMP_A);
    z_old_fixed = plus_fixed(start_fixed(pixel_point_fixed), param1_fixed);
    // The squares come before the factor, which reads them when int_power is 3. The factor is then
    // fixed for the orbit: vorks_step_fixed multiplies by it without updating it.
    squares_fixed(z_old_fixed);
    vorks_factor_fixed = vorks_factor_of_fixed(z_old_fixed);
    return 1;
}

int16_t vorks_mandel_pixel_start_float()
{
    pixel_point_float = pixel_float_release();
    z_old_float = plus_float(start_float(pixel_point_float), param1_float);
    squares_float(z_old_float);
    vorks_factor_float = vorks_factor_of_float(z_old_float);
    return 1;
}

int16_t complex_vorks_mandel_pixel_start_float()
{
    pixel_point_float = pixel_float_release();
    // The initorbit value plays no part in this start: z begins at the pixel plus p1.
    z_old_float = plus_float(pixel_point_float, param1_float);
    squares_float(z_old_float);
    // The base of the power is the pixel itself, not the perturbed z, so p1 does not influence the
    // factor.
    vorks_factor_float = *complex_power(pixel_point_float, vorks_exponent_minus_one);
    return 1;
}

int16_t vorks_power_pixel_start_fixed()
{
    // Run for its effects on z, c, the squares and the count. The c it leaves in orbit_aux_fixed
    // is replaced below by k.
    mandel_pixel_start_fixed();
    // k = z^(z - 1) with the formula machine's fixed power on the two slots.
    FormulaValue* top = operand_top;
    FormulaValue* next = operand_next;
    // The base goes into the lower slot and the exponent into the upper one. Subtracting 1 from z
    // changes the real part only.
    next->l = z_old_fixed;
    top->l = {wrap_sub(z_old_fixed.x, fixed_one), z_old_fixed.y};
    formula_pwr_fixed();   // leaves the result in the lower slot
    orbit_aux_fixed = next->l;
    // Both stack pointers return to their saved values, so the next use of the operand stack
    // starts from the same slots whatever the power routine did to them.
    operand_top = top;
    operand_next = next;
    return 1;
}

int16_t vorks_power_pixel_start_float()
{
    mandel_pixel_start_float();
    // Must follow the call above, since it needs the finished z and overwrites the c stored in
    // orbit_aux_float.
    orbit_aux_float = *complex_power(z_old_float, {z_old_float.x - 1.0, z_old_float.y});
    return 1;
}

int16_t mandphoenix_pixel_start_fixed()
{
    pixel_point_fixed = pixel_fixed_release(CLAMP_A);
    z_old_fixed = plus_fixed(start_fixed(pixel_point_fixed), param1_fixed);
    squares_fixed(z_old_fixed);
    prev_z_fixed = {0, 0};
    return 1;
}

int16_t mandphoenix_pixel_start_float()
{
    pixel_point_float = pixel_float_release();
    z_old_float = plus_float(start_float(pixel_point_float), param1_float);
    squares_float(z_old_float);
    prev_z_float = {0, 0};
    return 1;
}
