// Image set-ups of the escape-time types: the pixel routine (fast loop or
// the standard one), the constant the steps use, the step variant of the
// current row, the symmetry the image really has and the attractors known
// in advance.
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/attractors.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/complex_functions.h"
#include "formulas/fast_float_loop.h"
#include "formulas/later_routines.h"
#include "formulas/quadratic_steps.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "services/machine.h"
#include "services/timing.h"

#include <cmath>
#include <initializer_list>

// The row is the function in slot 1 and the column the function in slot 2; entries are symmetry
// codes. fn_plus_fn_setup reads it only when p(2) and p(4) are 0 and both indices are below 7, so
// a function with a higher index needs its own rule there.
const int16_t fn_pair_symmetry[7][7] = {
    {5, 1, 3, 1, 1, 1, 1},
    {1, 5, 1, 3, 1, 1, 1},
    {3, 1, 3, 1, 1, 1, 1},
    {1, 3, 1, 3, 1, 1, 1},
    {1, 3, 1, 1, 3, 1, 1},
    {1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 3},
};

// Row and column are the two function slots of a product. Swapping the factors changes nothing, so
// the table equals its transpose; an edit at [a][b] needs the same edit at [b][a].
// fn_times_fn_image_setup handles indices of 7 and above without it.
const int16_t fn_product_symmetry[7][7] = {
    {5, 2, 3, 3, 1, 0, 3},
    {2, 5, 3, 3, 1, 0, 3},
    {3, 3, 3, 3, 1, 0, 3},
    {3, 3, 3, 3, 1, 0, 3},
    {1, 1, 1, 1, 1, 0, 3},
    {0, 0, 0, 0, 0, 1, 0},
    {3, 3, 3, 3, 3, 0, 3},
};

namespace {
// Parameters are counted from 1 here but stored from 0: p(3) reads param_values[2]. Code that
// writes a parameter uses the stored index directly.
double p(int i) { return param_values[i - 1]; }
uint8_t fn(int k) { return trig_fn_index[k - 1]; }
bool fn1_is(uint8_t f) { return trig_fn_index[0] == f; }
bool either_fn_is(uint8_t f) { return trig_fn_index[0] == f || trig_fn_index[1] == f; }
bool fn1_in(std::initializer_list<uint8_t> set)
{
    for (uint8_t f : set)
        if (trig_fn_index[0] == f)
            return true;
    return false;
}
bool row_is_fixed() { return current_type_entry->isinteger != 0; }
// The cast keeps 16 bits, so a whole exponent can still change: 65538 comes out as 2. Comparing
// the result with p(3) catches both this and a lost fraction.
int16_t truncated_p3() { return static_cast<int16_t>(trunc_to_s32(p(3))); }
}  // namespace

// The test is on the truncated 16-bit value but the untruncated one is returned: 2.7 stays 2.7,
// 0.9 becomes 1. A value of 40000 wraps to a negative number in 16 bits and so also becomes 1.
double vorksmandel_exponent_drawn(double p) { return static_cast<int16_t>(trunc_to_s32(p)) < 1 ? 1.0 : p; }

// Compares the exponent itself, without truncation, so unlike the Mandelbrot-type rule a value too
// large for 16 bits passes through unchanged.
double vorksjulia_exponent_drawn(double p) { return p < 1 ? 1.0 : p; }

// Truncation comes before the range test, so -2.5 turns into -2 and gives 0, while -3.5 gives -3.
// The results 1, -1 and -2 therefore never occur.
int16_t phoenix_degree_of(double p)
{
    const int16_t n = static_cast<int16_t>(trunc_to_s32(p));
    return n >= -2 && n < 2 ? int16_t(0) : n;
}

namespace {
// XAXIS when parameter 2 is 0, else NOSYM; NOSYM for log or flip (the
// fn+zsqrd and fn+exp types).
void fn_plus_symmetry()
{
    // A nonzero parameter 2 makes the constant complex, which breaks the mirror image about the
    // real axis. The function test comes second so that log and flip win even when parameter 2 is
    // 0.
    current_symmetry = p(2) == 0 ? XAXIS : NOSYM;
    if (fn1_is(FN_LOG) || fn1_is(FN_FLIP))
        current_symmetry = NOSYM;
}

// The integer step when the exponent is a whole real number, else the
// complex-exponent step.
void power_step_choice(OrbitStepFn integer_step, OrbitStepFn complex_step)
{
    int_power = truncated_p3();
    // An exponent of 2.5 gives int_power 2, which differs from p(3), so the complex step is taken.
    // Debug flag 6000 forces the complex step even for whole exponents.
    const bool integer = p(4) == 0 && debugflag != 6000 && int_power == p(3);
    // The choice is stored in the type table row itself and stays there after this image, so both
    // outcomes have to be written each time.
    current_type_entry->orbit_step = integer ? integer_step : complex_step;
}

// The default-function flag of the popcorn types.
bool popcorn_default_functions()
{
    // Parameter 1 is not tested. Parameter 3 only has to lie within 0.0001 of 3, so 3.00005 still
    // counts as the default.
    return fn(1) == FN_SIN && fn(2) == FN_TAN && fn(3) == FN_SIN && fn(4) == FN_TAN && std::fabs(p(3) - 3.0) < 0.0001 &&
           p(4) == 0 && p(2) == 0;
}

void popcorn_choice(OrbitStepFn old_step, OrbitStepFn special_step, OrbitStepFn step)
{
    const bool flag = popcorn_default_functions();
    // Only these two types gain origin symmetry, and only with the default functions; otherwise
    // current_symmetry keeps the value it had on entry.
    if (fractal_type == 105 || fractal_type == 106) {
        if (flag)
            current_symmetry = ORIGIN;
    }
    // The release test comes first, so an old release setting gets the old step even when the
    // default functions and debug flag 96 would select the special one.
    if (release <= 1960)
        current_type_entry->orbit_step = old_step;
    else if (flag && debugflag == 96)
        current_type_entry->orbit_step = special_step;
    else
        current_type_entry->orbit_step = step;
}

// Overwrites the first entry and sets the count to 1, which drops whatever was listed before. It
// therefore has to run before find_attractors, as it does in the Julia-type set-up.
void magnet_attractor()
{
    attractor_list[0] = {1.0, 0.0};
    attractor_periods[0] = 1;
    attractor_count = 1;
}

void choose_fpu_loop()
{
    // Each loop is paired with its own set-up call, which must run first. A 386 with a coprocessor
    // below 387 fails both tests and gets the 87 loop, because the 287 branch asks for a CPU of
    // exactly 286.
    if (cpu_type >= 386 && fpu_type >= 387) {
        mandel_fpu387_setup();
        fpu_mandel_loop = mandel_fpu387_iterate;
    } else if (cpu_type == 286 && fpu_type >= 287) {
        mandel_fpu_setup();
        fpu_mandel_loop = mandel_fpu287_iterate;
    } else {
        mandel_fpu_setup();
        fpu_mandel_loop = mandel_fpu87_iterate;
    }
}

int16_t julia_like_setup(bool fixed) { return fixed ? julia_like_image_setup_fixed() : julia_like_image_setup_float(); }
int16_t mandel_like_setup(bool fixed) { return fixed ? mandel_like_image_setup_fixed() : mandel_like_image_setup_float(); }

template <typename T>
T pick(bool fixed, T f, T d) { return fixed ? f : d; }
}

// Holds a callable loop from the start; choose_fpu_loop replaces it each time a set-up selects the
// fast floating-point pixel routine.
int32_t (*fpu_mandel_loop)() = mandel_fpu387_iterate;

// ---- Fast-loop conditions ----

bool fast_fixed_loop_allowed(bool julia)
{
    // The fixed loop is allowed only with an escape limit of exactly 4 and exactly 29 fraction
    // bits. The last two groups depend on the kind: a Mandelbrot image must not use
    // init_orbit_mode 1, and a Julia image must not have finattract set.
    return debugflag != 90 && invert_mode == 0 && decomp[0] == 0 && escape_limit == 4.0 && fixed_shift == 29 &&
           potential_on == 0 && biomorph_in_effect == -1 && inside >= -58 && outside >= -1 &&
           (julia || init_orbit_mode != 1) && (!julia || finattract == 0) && explorer_active == 0 &&
           bailoutest == 0 && (orbitsave & 2) == 0;
}

// Compared with the fixed-point conditions, this one does not test inversion, potential, the
// escape limit or fixed_shift, but refuses distance estimation and sound modes of 2 and above.
// init_orbit_mode 1 is refused for Julia images too.
bool fast_float_loop_allowed(bool julia)
{
    return debugflag != 90 && decomp[0] == 0 && distest_value == 0 && biomorph_in_effect == -1 && inside >= -1 &&
           outside >= -6 && init_orbit_mode != 1 && (!julia || finattract == 0) && (sound & 7) < 2 &&
           explorer_active == 0 && bailoutest == 0 && (orbitsave & 2) == 0;
}

// ---- mandel, julia ----

int16_t mandel_image_setup_fixed()
{
    if (fast_fixed_loop_allowed(false)) {
        pixel_routine = escape_time_pixel_fast_fixed;
    } else {
        pixel_routine = escape_time_pixel;
        // Set only on the standard path; the fast path leaves current_param_fixed as it was.
        current_param_fixed = &pixel_point_fixed;
    }
    return 1;
}

int16_t julia_image_setup_fixed()
{
    if (fast_fixed_loop_allowed(true)) {
        pixel_routine = escape_time_pixel_fast_fixed;
    } else {
        pixel_routine = escape_time_pixel;
        current_param_fixed = &param1_fixed;
        // Skipping this on the fast path loses nothing that was asked for, since that path
        // requires finattract to be 0.
        find_attractors(0, 0);
    }
    return 1;
}

// ---- Mandelbrot-type and Julia-type set-ups ----

int16_t mandel_like_image_setup_float()
{
    bf_math = 0;
    int_power = truncated_p3();
    vorks_exponent_minus_one = {p(3) - 1.0, p(4)};
    // The steps get the address of the pixel's value, not a copy, so the constant follows from
    // pixel to pixel without being set again.
    current_param_float = &pixel_point_float;
    switch (fractal_type) {
    case 4:   // *mandel
        if (fast_float_loop_allowed(false)) {
            pixel_routine = escape_time_pixel_fast_float;
            choose_fpu_loop();
        } else {
            pixel_routine = escape_time_pixel;
        }
        break;
    case 47:   // *manfn+zsqrd
    case 59:   // *manfn+exp
        fn_plus_symmetry();
        break;
    case 112:   // *vorksmandelpwr
    case 114:   // *quon's_error
        if (fn1_is(FN_FLIP))
            current_symmetry = NOSYM;
        break;
    case 53:   // *manzpower
        // For an odd whole exponent n the set of z^n + c has an even number of rotational repeats,
        // n - 1, hence both axes: 3 qualifies, 2 and 3.5 do not and keep the symmetry they came
        // with.
        if (p(3) == std::trunc(p(3)) && (int_power & 1))
            current_symmetry = XYAXIS_NOPARM;
        // Must follow the parity test, because an imaginary exponent part cancels the symmetry
        // just granted.
        if (p(4) != 0)
            current_symmetry = NOSYM;
        power_step_choice(zpower_step_float, zpower_complex_step_float);
        break;
    case 93:   // *spider
        // Only the value 1 is changed to 4; any other setting, including 0 for off, is respected.
        if (periodicity_check == 1)
            periodicity_check = 4;
        break;
    case 96:   // magnet1m
    case 98:   // magnet2m
        magnet_attractor();
        break;
    case 140:   // quat
    case 151:   // hypercomplex
        // These types take their constant from orbit_aux_float, replacing the pixel address set
        // above. Attractors and periodicity checking are both switched off for them.
        current_param_float = &orbit_aux_float;
        attractor_count = 0;
        periodicity_check = 0;
        if (fractal_type == 151 && (p(3) != 0 || fn1_is(FN_FLIP)))
            current_symmetry = NOSYM;
        break;
    case 157:   // *vorksmandel
        // The corrected exponent is written back before int_power is computed again, because the
        // value taken at the top came from the old parameter. With 0 entered, int_power goes from
        // 0 to 1 and the symmetry becomes XAXIS_NOPARM.
        param_values[2] = vorksmandel_exponent_drawn(param_values[2]);
        int_power = truncated_p3();
        current_symmetry = (int_power & 1) ? XAXIS_NOPARM : XYAXIS_NOPARM;
        break;
    default:
        break;
    }
    return 1;
}

int16_t julia_like_image_setup_float()
{
    int_power = truncated_p3();
    current_param_float = &param1_float;
    if (fractal_type == 71) {   // cmplxvorksjul
        // The factor c^(p - 1) is the same for the whole Julia image, so it is computed once here.
        // The exponent has to be stored first because the power call reads it, and the result is
        // copied out through the returned pointer.
        vorks_exponent_minus_one = {p(3) - 1.0, p(4)};
        vorks_factor_float = *complex_power(param1_float, vorks_exponent_minus_one);
    }
    switch (fractal_type) {
    case 6:   // *julia
        if (fast_float_loop_allowed(true)) {
            pixel_routine = escape_time_pixel_fast_float;
            choose_fpu_loop();
            return 1;
        }
        pixel_routine = escape_time_pixel;
        break;
    case 48:   // *julfn+zsqrd
    case 60:   // *julfn+exp
        fn_plus_symmetry();
        break;
    case 54:   // *julzpower
        // Only an even whole real exponent keeps the symmetry, since then z and -z have the same
        // power: 2 and 4 qualify, 3, 2.5 and 2 with an imaginary part do not.
        if ((int_power & 1) || p(4) != 0 || int_power != p(3))
            current_symmetry = NOSYM;
        power_step_choice(zpower_step_float, zpower_complex_step_float);
        find_attractors(p(1), p(2));
        return 1;
    case 61:    // *popcorn
    case 105:   // *popcornjul
        popcorn_choice(popcorn_old_step_float, popcorn_special_step_float, popcorn_step_float);
        break;
    case 75:   // *lambda
        find_attractors(0, 0);
        // 0.5 is the critical point of z(1 - z), whose orbit is drawn in by an attracting cycle if
        // there is one. The return keeps the shared call at the end from trying (0, 0) a second
        // time.
        find_attractors(0.5, 0);
        return 1;
    case 97:   // magnet1j
        magnet_attractor();
        break;
    case 99:   // magnet2j
        // Runs before the attractor is entered; the break then leads to the shared find_attractors
        // call, as for magnet1j.
        magnet2_constants_setup();
        magnet_attractor();
        break;
    case 121:   // circle
        if (inside == -101)
            inside = 0;
        break;
    case 141:   // quatjul
    case 152:   // hypercomplexj
        if (fractal_type == 152 && (p(3) != 0 || !fn1_is(FN_SQR)))
            current_symmetry = NOSYM;
        attractor_count = 0;
        periodicity_check = 0;
        // These are parameters 5 and 6, and the test applies to both types. The return after it
        // bypasses the shared find_attractors call, so attractor_count stays 0.
        if (param_values[4] != 0 || param_values[5] != 0)
            current_symmetry = NOSYM;
        return 1;
    default:
        break;
    }
    find_attractors(0, 0);
    return 1;
}

int16_t mandel_like_image_setup_fixed()
{
    fixed_half = shift_right(fixed_one, 1);
    // Must come before int_power is taken, so that parity and step see the corrected exponent.
    if (fractal_type == 21)   // vorksmandel
        param_values[2] = vorksmandel_exponent_drawn(param_values[2]);
    int_power = truncated_p3();
    // The parity rule is opposite for the two types: an exponent of 2 gives both axes to
    // vorksmandel, an exponent of 3 gives them to manzpower.
    if ((fractal_type == 21 && !(int_power & 1)) || (fractal_type == 51 && (int_power & 1)))
        current_symmetry = XYAXIS_NOPARM;
    else if (fractal_type == 21)
        current_symmetry = XAXIS_NOPARM;
    if (fractal_type == 94 && periodicity_check == 1)   // spider
        periodicity_check = 4;
    current_param_fixed = &pixel_point_fixed;
    switch (fractal_type) {
    case 51:   // manzpower: a fractional exponent with parameter 4 = 0 has no symmetry either
        power_step_choice(zpower_step_fixed, zpower_complex_step_fixed);
        // Comes after the parity rule above and can cancel it: 3.5 gives int_power 3, which is odd
        // and got XYAXIS_NOPARM, but 3 differs from 3.5 and the result is NOSYM.
        if (p(4) != 0 || int_power != p(3))
            current_symmetry = NOSYM;
        break;
    case 45:   // manfn+zsqrd
    case 57:   // manfn+exp
        fn_plus_symmetry();
        break;
    case 113:   // vorksmandelpwr
    case 115:   // quon's_error
        if (fn1_is(FN_FLIP))
            current_symmetry = NOSYM;
        break;
    default:
        break;
    }
    return 1;
}

int16_t julia_like_image_setup_fixed()
{
    int_power = truncated_p3();
    current_param_fixed = &param1_fixed;
    switch (fractal_type) {
    case 3:   // lambda
        find_attractors(0, 0);
        find_attractors(0.5, 0);
        return 1;
    case 46:   // julfn+zsqrd
    case 58:   // julfn+exp
        fn_plus_symmetry();
        break;
    case 52:   // julzpower
        if ((int_power & 1) || p(4) != 0 || int_power != p(3))
            current_symmetry = NOSYM;
        power_step_choice(zpower_step_fixed, zpower_complex_step_fixed);
        // Returns without the find_attractors call that the other cases reach.
        return 1;
    case 62:    // popcorn
    case 106:   // popcornjul
        popcorn_choice(popcorn_old_step_fixed, popcorn_special_step_fixed, popcorn_step_fixed);
        break;
    default:
        break;
    }
    find_attractors(0, 0);
    return 1;
}

// ---- Simple set-ups ----

int16_t unity_image_setup_fixed()
{
    periodicity_check = 0;
    unity_one_fixed = fixed_one;
    unity_two_fixed = wrap_add(fixed_one, fixed_one);
    return 1;
}

int16_t unity_escher_image_setup_float()
{
    if (fractal_type == 92)   // *unity; escher_julia needs nothing
        periodicity_check = 0;
    return 1;
}

int16_t sierpinski_image_setup_fixed()
{
    periodicity_check = 0;
    // The pair 1.0 and 0.5 in the current fixed-point format, matching the floating-point set-up
    // below. Since it derives from fixed_one, it has to be made again when the format changes.
    orbit_aux_fixed = {fixed_one, shift_right(fixed_one, 1)};
    return 1;
}

int16_t sierpinski_image_setup_float()
{
    periodicity_check = 0;
    orbit_aux_float = {1.0, 0.5};
    return 1;
}

int16_t vorks_julia_image_setup_fixed()
{
    param_values[2] = vorksjulia_exponent_drawn(param_values[2]);
    int_power = truncated_p3();
    current_param_fixed = &param1_fixed;
    const FixedComplex c = param1_fixed;
    z_old_fixed = c;
    // The factor is c^(n - 1), computed once because c is constant over the image: n = 4 asks the
    // power routine for the cube, n = 3 writes out the square, n = 2 is c itself and anything
    // lower is 1. In the square, 2xy comes from shifting the product by one bit less, for example
    // 28 instead of 29.
    if (int_power >= 4)
        complex_int_power_fixed(&c, static_cast<int16_t>(int_power - 1), &vorks_factor_fixed, fixed_shift);
    else if (int_power == 3)
        vorks_factor_fixed = {wrap_sub(fixed_multiply(c.x, c.x, fixed_shift), fixed_multiply(c.y, c.y, fixed_shift)),
                              fixed_multiply(c.x, c.y, static_cast<int16_t>(fixed_shift - 1))};
    else if (int_power == 2)
        vorks_factor_fixed = c;
    else
        vorks_factor_fixed = {fixed_one, 0};
    find_attractors(0, 0);
    return 1;
}

int16_t vorks_julia_image_setup_float()
{
    param_values[2] = vorksjulia_exponent_drawn(param_values[2]);
    int_power = truncated_p3();
    current_param_float = &param1_float;
    const DoubleComplex c = param1_float;
    z_old_float = c;
    // Same cases as in fixed point. The square is formed in long double and rounded to double once
    // per part: c = (1, 2) with n = 3 gives (1 - 4, 2 * 1 * 2) = (-3, 4).
    if (int_power >= 4)
        complex_int_power_float(&c, static_cast<int16_t>(int_power - 1), &vorks_factor_float);
    else if (int_power == 3)
        vorks_factor_float = {static_cast<double>(static_cast<long double>(c.x) * c.x - static_cast<long double>(c.y) * c.y),
                              static_cast<double>(2.0L * c.x * c.y)};
    else if (int_power == 2)
        vorks_factor_float = c;
    else
        vorks_factor_float = {1.0, 0.0};
    find_attractors(0, 0);
    return 1;
}

// ---- Function types ----

namespace {
int16_t fn_plus_fn_setup(bool fixed)
{
    // The table holds only for real coefficients, so a nonzero p(2) or p(4) rules it out. An index
    // of 7 or more leaves current_symmetry untouched.
    if (p(2) != 0 || p(4) != 0)
        current_symmetry = NOSYM;
    else if (fn(1) < 7 && fn(2) < 7)
        current_symmetry = fn_pair_symmetry[fn(1)][fn(2)];
    if (either_fn_is(FN_FLIP))
        current_symmetry = NOSYM;
    const bool second_is_sqr = fn(2) == FN_SQR;
    // Start routine and step are written together in both branches, because the row still holds
    // the choice of the previous image and the squares start belongs with the trig_special steps.
    if (second_is_sqr) {
        current_type_entry->pixel_start = pick<TypeRoutineFn>(fixed, julia_pixel_start_squares_fixed, julia_pixel_start_squares_float);
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, trig_special_a_step_fixed, trig_special_a_step_float);
    } else {
        current_type_entry->pixel_start = pick<TypeRoutineFn>(fixed, julia_pixel_start_fixed, julia_pixel_start_float);
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, fn_plus_fn_step_fixed, fn_plus_fn_step_float);
    }
    // With p(1) = 1 and no imaginary parts, p(3) = 1 or -1 leaves a plain sum or difference, which
    // has its own steps. Any other p(3), or debug flag 90, keeps the general step stored above.
    if (p(1) == 1 && p(2) == 0 && p(4) == 0 && debugflag != 90) {
        if (p(3) == 1)
            current_type_entry->orbit_step =
                second_is_sqr ? pick<OrbitStepFn>(fixed, trig_special_b_step_fixed, trig_special_b_step_float)
                              : pick<OrbitStepFn>(fixed, fn_plus_fn_special1_step_fixed, fn_plus_fn_special1_step_float);
        else if (p(3) == -1)
            current_type_entry->orbit_step =
                second_is_sqr ? pick<OrbitStepFn>(fixed, trig_special_c_step_fixed, trig_special_c_step_float)
                              : pick<OrbitStepFn>(fixed, fn_plus_fn_special2_step_fixed, fn_plus_fn_special2_step_float);
    }
    return julia_like_setup(fixed);
}

// These functions give the same value for z and -z, which is what earns the extra symmetry in
// fn_z_plus_z_image_setup.
bool fn1_is_even_kind() { return fn1_in({FN_COSXX, FN_COSH, FN_SQR, FN_COS}); }
}

int16_t fn_plus_fn_image_setup_fixed() { return fn_plus_fn_setup(true); }
int16_t fn_plus_fn_image_setup_float() { return fn_plus_fn_setup(false); }

int16_t fn_z_plus_z_image_setup()
{
    const bool fixed = row_is_fixed();
    // With both imaginary parts 0 the mirror axes are available and the function decides which.
    // With complex coefficients the axes are lost, and only the even functions keep a symmetry,
    // that about the origin.
    if (p(2) == 0 && p(4) == 0) {
        if (fn1_is_even_kind())
            current_symmetry = XYAXIS;
        else if (fn1_is(FN_LOG))
            current_symmetry = NOSYM;
        else if (fn1_is(FN_FLIP))
            current_symmetry = YAXIS;
        else
            current_symmetry = XAXIS;
    } else {
        current_symmetry = fn1_is_even_kind() ? ORIGIN : NOSYM;
    }
    current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, fn_z_plus_z_step_fixed, fn_z_plus_z_step_float);
    // Refines the general step just stored, under the same conditions as for the sum of two
    // functions; p(3) = 0.5, for instance, keeps the general step.
    if (p(1) == 1 && p(2) == 0 && p(4) == 0 && debugflag != 90) {
        if (p(3) == 1)
            current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, fn_z_plus_z_special1_step_fixed, fn_z_plus_z_special1_step_float);
        else if (p(3) == -1)
            current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, fn_z_plus_z_special2_step_fixed, fn_z_plus_z_special2_step_float);
    }
    return julia_like_setup(fixed);
}

int16_t fn_times_fn_image_setup()
{
    const uint8_t f1 = fn(1), f2 = fn(2);
    if (f1 < 7 && f2 < 7) {
        current_symmetry = fn_product_symmetry[f1][f2];
    } else {
        // Reached when at least one index is outside the table. If none of the tests below match,
        // the symmetry already set for the image stays.
        if (f1 == FN_LOG || f2 == FN_LOG)
            current_symmetry = NOSYM;
        if (f1 == FN_COS || f2 == FN_COS) {
            // Takes the factor paired with the cosine. If both are cosines this is slot 2, again a
            // cosine, and the test still succeeds.
            const uint8_t other = f1 == FN_COS ? f2 : f1;
            if (other == FN_SIN || other == FN_COSXX || other == FN_COS)
                current_symmetry = PI_SYM;
        }
    }
    return julia_like_setup(row_is_fixed());
}

int16_t fn_plus_zsqrd_image_setup()
{
    if (fn1_in({FN_COSXX, FN_COSH, FN_SQR, FN_COS, FN_TAN, FN_TANH}))
        current_symmetry = ORIGIN;
    return julia_like_setup(row_is_fixed());
}

int16_t sqr_fn_image_setup()
{
    if (fn1_in({FN_SIN, FN_COSXX, FN_COS}))
        current_symmetry = PI_SYM;
    return julia_like_setup(row_is_fixed());
}

int16_t lambda_fn_image_setup()
{
    const bool fixed = row_is_fixed();
    // Stored first as the fallback: the log branch and the last else set only a symmetry and rely
    // on this step being there.
    current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_fn_step_fixed, lambda_fn_step_float);
    if (fn1_in({FN_SIN, FN_COSXX, FN_COS})) {
        current_symmetry = PI_SYM;
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_sin_step_fixed, lambda_sin_step_float);
    } else if (fn1_in({FN_SINH, FN_COSH})) {
        current_symmetry = ORIGIN;
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_sinh_step_fixed, lambda_sinh_step_float);
    } else if (fn1_is(FN_EXP)) {
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_exp_step_fixed, lambda_exp_step_float);
        current_symmetry = NOSYM;
    } else if (fn1_is(FN_LOG)) {
        current_symmetry = NOSYM;
    } else {
        current_symmetry = ORIGIN;
    }
    find_attractors(0, 0);
    return julia_like_setup(fixed);
}

int16_t mandel_fn_image_setup()
{
    const bool fixed = row_is_fixed();
    // The general step and the symmetry below are defaults. The sine and hyperbolic branches
    // replace only the step, log only the symmetry, and exp both.
    current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_fn_step_fixed, lambda_fn_step_float);
    current_symmetry = XYAXIS_NOPARM;
    if (fn1_in({FN_SIN, FN_COSXX})) {
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_sin_step_fixed, lambda_sin_step_float);
    } else if (fn1_in({FN_SINH, FN_COSH})) {
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_sinh_step_fixed, lambda_sinh_step_float);
    } else if (fn1_is(FN_EXP)) {
        current_type_entry->orbit_step = pick<OrbitStepFn>(fixed, lambda_exp_step_fixed, lambda_exp_step_float);
        current_symmetry = XAXIS_NOPARM;
    } else if (fn1_is(FN_LOG)) {
        current_symmetry = XAXIS_NOPARM;
    }
    return mandel_like_setup(fixed);
}

int16_t lambda_fn_or_fn_image_setup()
{
    // Sets both constant pointers, so the same routine serves fixed-point and floating-point rows
    // without asking which one is current.
    current_param_fixed = &param1_fixed;
    current_param_float = &param1_float;
    if (either_fn_is(FN_EXP))
        current_symmetry = NOSYM;
    // Comes second on purpose of order: with exp in one slot and log in the other, XAXIS replaces
    // the NOSYM set just before.
    if (either_fn_is(FN_LOG))
        current_symmetry = XAXIS;
    find_attractors(0, 0);
    return 1;
}

int16_t julia_fn_or_fn_image_setup()
{
    current_param_fixed = &param1_fixed;
    current_param_float = &param1_float;
    if (p(2) != 0 || either_fn_is(FN_FLIP))
        current_symmetry = NOSYM;
    find_attractors(0, 0);
    return 1;
}

int16_t manlam_fn_or_fn_image_setup()
{
    current_param_fixed = &pixel_point_fixed;
    current_param_float = &pixel_point_float;
    if (fn1_is(FN_SQR) || either_fn_is(FN_LOG))
        current_symmetry = NOSYM;
    return 1;
}

int16_t mandel_fn_or_fn_image_setup()
{
    current_param_fixed = &pixel_point_fixed;
    current_param_float = &pixel_point_float;
    if (either_fn_is(FN_FLIP))
        current_symmetry = NOSYM;
    return 1;
}

// ---- Phoenix ----

namespace {
// The degree from parameter `index` (1-based): -2 <= n < 2 becomes 0 and
// the parameter is rewritten with n; then the step variant and type_degree.
int16_t phoenix_degree(int index, bool complex_rows)
{
    const int16_t n = phoenix_degree_of(param_values[index - 1]);
    // The stored parameter now shows the degree really used: 2.7 becomes 2, and 1.5 becomes 0.
    param_values[index - 1] = n;
    // The arithmetic is chosen by float_requested here, not by the row's isinteger flag as in the
    // function types.
    const bool fixed = float_requested == 0;
    OrbitStepFn step;
    if (n == 0) {
        step = complex_rows ? pick<OrbitStepFn>(fixed, phoenix_complex_step_fixed, phoenix_complex_step_float)
                            : pick<OrbitStepFn>(fixed, phoenix_step_fixed, phoenix_step_float);
    } else if (n > 1) {
        // n is at least 2 here, so type_degree is at least 1: n = 4 gives 3. For n = 0 type_degree
        // is left unchanged.
        type_degree = static_cast<int16_t>(n - 1);
        step = complex_rows ? pick<OrbitStepFn>(fixed, phoenix_complex_degree_up_step_fixed, phoenix_complex_degree_up_step_float)
                            : pick<OrbitStepFn>(fixed, phoenix_degree_up_step_fixed, phoenix_degree_up_step_float);
    } else {
        // n is at most -3 here, because -2 and -1 were already turned into 0. So -3 gives 1 and -5
        // gives 3, and the result stays positive.
        type_degree = static_cast<int16_t>(-n - 2);
        step = complex_rows
                   ? pick<OrbitStepFn>(fixed, phoenix_complex_degree_down_step_fixed, phoenix_complex_degree_down_step_float)
                   : pick<OrbitStepFn>(fixed, phoenix_degree_down_step_fixed, phoenix_degree_down_step_float);
    }
    current_type_entry->orbit_step = step;
    return n;
}

void parameter_constant()
{
    current_param_fixed = &param1_fixed;
    current_param_float = &param1_float;
}

void pixel_constant()
{
    current_param_fixed = &pixel_point_fixed;
    current_param_float = &pixel_point_float;
}
}

int16_t phoenix_image_setup()
{
    parameter_constant();
    phoenix_degree(3, false);
    return 1;
}

int16_t phoenix_complex_image_setup()
{
    parameter_constant();
    // The degree sits in parameter 5 for the complex rows, since parameters 3 and 4 are tested
    // below as a pair of their own; the real rows use parameter 3.
    const int16_t n = phoenix_degree(5, true);
    if (n == 0) {
        current_symmetry = (p(3) != 0 || p(4) != 0) ? NOSYM : ORIGIN;
        // Overrides the line above: parameters (0.5, 0, 0.3, 0) first give NOSYM, then XAXIS
        // because both imaginary parts are 0. With (0.5, 0.1, 0, 0) the ORIGIN result stands.
        if (p(2) == 0 && p(4) == 0)
            current_symmetry = XAXIS;
    } else {
        // With a nonzero degree there is no origin case; only real parameters keep a symmetry.
        current_symmetry = (p(2) == 0 && p(4) == 0) ? XAXIS : NOSYM;
    }
    return 1;
}

int16_t mandphoenix_image_setup()
{
    pixel_constant();
    phoenix_degree(3, false);
    return 1;
}

int16_t mandphoenix_complex_image_setup()
{
    pixel_constant();
    phoenix_degree(5, true);
    if (p(2) != 0 || p(4) != 0)
        current_symmetry = NOSYM;
    return 1;
}

// ---- Others ----

double volterra_lotka_parameter_drawn(double v)
{
    // Written as a negated comparison because every comparison with a NaN is false; v < 0 would
    // let one through.
    if (!(v >= 0))   // negative or not a number
        return 0;
    return v > 1 ? 1.0 : v;
}

int16_t volterra_lotka_image_setup()
{
    // The limited values go back into the parameters before param1_float is filled, so the
    // constant used by the steps and the stored parameters agree: (-0.3, 1.7) becomes (0, 1) in
    // both.
    for (int i = 0; i < 2; ++i)
        param_values[i] = volterra_lotka_parameter_drawn(param_values[i]);
    param1_float = {param_values[0], param_values[1]};
    current_param_float = &param1_float;
    return 1;
}

int16_t trivial_image_setup()
{
    // The row's calc_routine is handed to time_operation from within the set-up, and the result is
    // 0 where the other set-ups return 1.
    time_operation(TIMED_CALCULATION, current_type_entry->calc_routine);
    return 0;
}
