// Escape tests, pixel starts, orbit steps and image set-ups of the
// arbitrary-precision types (*mandel and *julia in bignum; *manzpower,
// *julzpower and dividebrot5 in Bigfloat), the complex Bigfloat routines
// they use, and the conversions back to doubles.
#include "formulas/bignum/bignum_fractals.h"

#include <cmath>

#include "formulas/escape_tests.h"
#include "formulas/fixed_point.h"
#include "formulas/special_types.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

namespace {

constexpr int16_t BOF60 = -60, BOF61 = -61;

// The escape limit as the bignum tests compare it: truncated to an integer.
int32_t bignum_limit() { return int32_t(escape_limit); }

// Only integer parts are compared, so with a limit of 4.5 a value of 4.2 already passes (4 >= 4).
// The Bigfloat tests compare against the limit with its fraction.
bool bignum_passes(BigOffset value) { return bn_to_int(value) >= bignum_limit(); }

// Squares of the new z, kept for the next step.
void bignum_squares()
{
    // The squares are stored at full product length; the number proper begins at product_offset,
    // which is where the tests and the orbit step read it.
    bn_square_safe(bn_square_x, bn_z_new[0]);
    bn_square_safe(bn_square_y, bn_z_new[1]);
}

// Makes the new z the old z of the next step and returns 0, the answer for an orbit that goes on.
int16_t bignum_not_escaped()
{
    bn_copy(bn_z_old[0], bn_z_new[0]);
    bn_copy(bn_z_old[1], bn_z_new[1]);
    return 0;
}

void bigfloat_squares()
{
    bf_square_safe(bf_square_x, bf_z_new[0]);
    bf_square_safe(bf_square_y, bf_z_new[1]);
}

// An unordered comparison (a NaN) counts as not escaped.
bool bigfloat_passes(BigOffset value) { return bf_to_long_double(value) >= static_cast<long double>(escape_limit); }

int16_t bigfloat_not_escaped()
{
    bf_copy(bf_z_old[0], bf_z_new[0]);
    bf_copy(bf_z_old[1], bf_z_new[1]);
    return 0;
}

// keep runs only when the point has not escaped; after an escape z_new is not copied to z_old.
int16_t big_result(bool escaped, int16_t (*keep)()) { return escaped ? 1 : keep(); }

// ---- pixel coordinates ----

// x := xmin + col xdel + row xdel2; y := ymax - (row ydel + col ydel2).
void bignum_pixel(const BigOffset out[2], BigOffset scratch1, BigOffset scratch2)
{
    // Pixel (0, 0) gives xmin, ymax, and y falls as row grows. x is finished in out[0] before the
    // scratch numbers are used again for y, so neither scratch may be out[0].
    const uint16_t col = uint16_t(pixel_col), row = uint16_t(pixel_row);
    bn_multiply_by_int(scratch1, bn_xdel, col);
    bn_multiply_by_int(scratch2, bn_xdel2, row);
    bn_add(out[0], scratch1, scratch2);
    bn_add_to(out[0], bn_xmin);
    bn_multiply_by_int(scratch1, bn_ydel, row);
    bn_multiply_by_int(scratch2, bn_ydel2, col);
    bn_add_to(scratch1, scratch2);
    bn_sub(out[1], bn_ymax, scratch1);
}

// Same sums as bignum_pixel, but xmin and ymax come straight from view_corners_big (entries 0 and
// 3), as the Bigfloat types keep no converted corners.
void bigfloat_pixel(const BigOffset out[2], BigOffset scratch1, BigOffset scratch2)
{
    const uint16_t col = uint16_t(pixel_col), row = uint16_t(pixel_row);
    bf_multiply_by_int_safe(scratch1, bf_xdel, col);
    bf_multiply_by_int_safe(scratch2, bf_xdel2, row);
    bf_add_safe(out[0], scratch1, scratch2);
    bf_add_to_safe(out[0], view_corners_big[0]);
    bf_multiply_by_int_safe(scratch1, bf_ydel, row);
    bf_multiply_by_int_safe(scratch2, bf_ydel2, col);
    bf_add_to_safe(scratch1, scratch2);
    bf_sub_safe(out[1], view_corners_big[3], scratch1);
}

// When true, the Mandelbrot starts begin the orbit at the parameter itself instead of pixel plus
// parameter.
bool bof_start() { return (inside == BOF60 || inside == BOF61) && nobof == 0; }

// Largest of the absolute steps, halved abs(periodicity_check) times.
void bignum_closenuff(BigOffset scratch)
{
    bn_abs(bn_closenuff, bn_xdel);
    for (BigOffset d : {bn_xdel2, bn_ydel, bn_ydel2}) {
        bn_abs(scratch, d);
        if (bn_compare(scratch, bn_closenuff) > 0)
            bn_copy(bn_closenuff, scratch);
    }
    // A periodicity_check of 2 or -2 leaves a quarter of the largest step.
    for (int i = std::abs(int(periodicity_check)); i > 0; --i)
        bn_shift_right_in_place(bn_closenuff);
}

// Counterpart of bignum_closenuff; the four steps must be computed before it is called.
void bigfloat_closenuff(BigOffset scratch)
{
    bf_abs(bf_closenuff, bf_xdel);
    for (BigOffset d : {bf_xdel2, bf_ydel, bf_ydel2}) {
        bf_abs(scratch, d);
        if (bf_compare(scratch, bf_closenuff) > 0)
            bf_copy(bf_closenuff, scratch);
    }
    for (int i = std::abs(int(periodicity_check)); i > 0; --i)
        bf_half_in_place(bf_closenuff);
}

}  // namespace

// ---- bignum escape tests ----

int16_t escape_test_bignum_mod()
{
    bignum_squares();
    // Both squares are nonnegative, so the integer part of their sum can be compared directly with
    // the limit.
    bn_add(bn_modulus, BigOffset(bn_square_x + product_offset), BigOffset(bn_square_y + product_offset));
    return big_result(bignum_passes(bn_modulus), bignum_not_escaped);
}

// Tests x squared alone, but y squared is still computed because the next orbit step needs it.
int16_t escape_test_bignum_real()
{
    bignum_squares();
    return big_result(bignum_passes(BigOffset(bn_square_x + product_offset)), bignum_not_escaped);
}

// Tests y squared alone; a large x does not end the orbit.
int16_t escape_test_bignum_imag()
{
    bignum_squares();
    return big_result(bignum_passes(BigOffset(bn_square_y + product_offset)), bignum_not_escaped);
}

// Escapes as soon as either square reaches the limit.
int16_t escape_test_bignum_or()
{
    bignum_squares();
    const bool escaped = bignum_passes(BigOffset(bn_square_x + product_offset))
                         || bignum_passes(BigOffset(bn_square_y + product_offset));
    return big_result(escaped, bignum_not_escaped);
}

// Escapes when both squares reach the limit, so a point far out along one axis goes on.
int16_t escape_test_bignum_and()
{
    bignum_squares();
    const bool escaped = bignum_passes(BigOffset(bn_square_x + product_offset))
                         && bignum_passes(BigOffset(bn_square_y + product_offset));
    return big_result(escaped, bignum_not_escaped);
}

// Tests (|x| + |y|) squared: x = -1, y = 1.5 gives 6.25, past a limit of 4. bn_z_old can serve as
// scratch because the step has finished with it, and a point that goes on has it overwritten by
// bn_z_new.
int16_t escape_test_bignum_manh()
{
    bignum_squares();
    bn_abs(bn_z_old[0], bn_z_new[0]);
    bn_abs(bn_z_old[1], bn_z_new[1]);
    bn_add(bn_modulus, bn_z_old[0], bn_z_old[1]);
    bn_square_safe(bn_z_old[0], bn_modulus);
    return big_result(bignum_passes(BigOffset(bn_z_old[0] + product_offset)), bignum_not_escaped);
}

// Adds x and y with their signs, so x = -1, y = 1.5 gives 0.25 and stays below a limit of 4, where
// the test with absolute values would escape. bn_z_old[0] is scratch here as well.
int16_t escape_test_bignum_manr()
{
    bignum_squares();
    bn_add(bn_modulus, bn_z_new[0], bn_z_new[1]);
    bn_square_safe(bn_z_old[0], bn_modulus);
    return big_result(bignum_passes(BigOffset(bn_z_old[0] + product_offset)), bignum_not_escaped);
}

// ---- Bigfloat escape tests ----

int16_t escape_test_bigfloat_mod()
{
    bigfloat_squares();
    // Bigfloat squares are read from the start of their slots; product_offset plays no part in
    // these tests.
    bf_add_safe(bf_modulus, bf_square_x, bf_square_y);
    return big_result(bigfloat_passes(bf_modulus), bigfloat_not_escaped);
}

int16_t escape_test_bigfloat_real()
{
    bigfloat_squares();
    return big_result(bigfloat_passes(bf_square_x), bigfloat_not_escaped);
}

int16_t escape_test_bigfloat_imag()
{
    bigfloat_squares();
    return big_result(bigfloat_passes(bf_square_y), bigfloat_not_escaped);
}

int16_t escape_test_bigfloat_or()
{
    bigfloat_squares();
    return big_result(bigfloat_passes(bf_square_x) || bigfloat_passes(bf_square_y), bigfloat_not_escaped);
}

int16_t escape_test_bigfloat_and()
{
    bigfloat_squares();
    return big_result(bigfloat_passes(bf_square_x) && bigfloat_passes(bf_square_y), bigfloat_not_escaped);
}

// As the bignum form, (|x| + |y|) squared, with bf_z_old as scratch. The squares of x and y are
// still needed, for the next step and not for this test.
int16_t escape_test_bigfloat_manh()
{
    bigfloat_squares();
    bf_abs(bf_z_old[0], bf_z_new[0]);
    bf_abs(bf_z_old[1], bf_z_new[1]);
    bf_add_safe(bf_modulus, bf_z_old[0], bf_z_old[1]);
    bf_square_safe(bf_z_old[0], bf_modulus);
    return big_result(bigfloat_passes(bf_z_old[0]), bigfloat_not_escaped);
}

// The sum keeps its signs, so x and y of opposite sign cancel and such points escape later or not
// at all.
int16_t escape_test_bigfloat_manr()
{
    bigfloat_squares();
    bf_add_safe(bf_modulus, bf_z_new[0], bf_z_new[1]);
    bf_square_safe(bf_z_old[0], bf_modulus);
    return big_result(bigfloat_passes(bf_z_old[0]), bigfloat_not_escaped);
}

// ---- pixel starts ----

int16_t mandel_pixel_start_bignum()
{
    // c goes to bn_param, where the orbit step adds it. bn_z_old[0] may be scratch because it gets
    // its real value just below.
    bignum_pixel(bn_param, bn_modulus, bn_z_old[0]);
    bn_copy(bn_z_old[0], bn_param[0]);
    bn_copy(bn_z_old[1], bn_param[1]);
    bn_from_long_double(bn_z_new[0], param_values[0]);
    bn_from_long_double(bn_z_new[1], param_values[1]);
    if (bof_start()) {
        bn_copy(bn_z_old[0], bn_z_new[0]);
        bn_copy(bn_z_old[1], bn_z_new[1]);
        // This orbit starts one step earlier: from z = 0 the first step only reaches c, where the
        // other branch already begins. Counting from -1 makes up for that step.
        pixel_iterations = -1;
    } else {
        bn_add_to(bn_z_old[0], bn_z_new[0]);
        bn_add_to(bn_z_old[1], bn_z_new[1]);
    }
    // The first orbit step reads these squares instead of computing them, so they must match
    // bn_z_old before the step runs.
    bn_square_safe(bn_square_x, bn_z_old[0]);
    bn_square_safe(bn_square_y, bn_z_old[1]);
    return 1;
}

// The pixel is the starting z; bn_param holds the constant set once by bignum_image_setup and must
// not be touched here.
int16_t julia_pixel_start_bignum()
{
    bignum_pixel(bn_z_old, bn_modulus, bn_z_new[0]);
    bn_square_safe(bn_square_x, bn_z_old[0]);
    bn_square_safe(bn_square_y, bn_z_old[1]);
    return 1;
}

int16_t mandel_pixel_start_bigfloat()
{
    bigfloat_pixel(bf_param, bf_modulus, bf_z_old[0]);
    bf_copy(bf_z_old[0], bf_param[0]);
    bf_copy(bf_z_old[1], bf_param[1]);
    long_double_to_bf(bf_z_new[0], param_values[0]);
    long_double_to_bf(bf_z_new[1], param_values[1]);
    // As in the bignum start, z begins at the parameter and the count at -1 to allow for the extra
    // step.
    if (bof_start()) {
        bf_copy(bf_z_old[0], bf_z_new[0]);
        bf_copy(bf_z_old[1], bf_z_new[1]);
        pixel_iterations = -1;
    } else {
        bf_add_to_safe(bf_z_old[0], bf_z_new[0]);
        bf_add_to_safe(bf_z_old[1], bf_z_new[1]);
    }
    bf_square_safe(bf_square_x, bf_z_old[0]);
    bf_square_safe(bf_square_y, bf_z_old[1]);
    return 1;
}

// The pixel goes into bf_z_old, and bf_param keeps the constant that bigfloat_image_setup copied.
int16_t julia_pixel_start_bigfloat()
{
    bigfloat_pixel(bf_z_old, bf_modulus, bf_z_new[0]);
    bf_square_safe(bf_square_x, bf_z_old[0]);
    bf_square_safe(bf_square_y, bf_z_old[1]);
    return 1;
}

// z starts at 0, so its squares are cleared rather than computed. It returns 0 where the other
// starts return 1.
int16_t dividebrot5_pixel_start_bigfloat()
{
    bigfloat_pixel(bf_param, bf_modulus, bf_z_old[0]);
    bf_clear(bf_square_x);
    bf_clear(bf_square_y);
    bf_clear(bf_z_old[0]);
    bf_clear(bf_z_old[1]);
    return 0;
}

// ---- orbit steps ----

int16_t julia_step_bignum(void*, void*, void*)
{
    // With the modulus test the fused routine does step and test together and leaves the same
    // bytes in the slots. The other tests take the separate steps below.
    if (escape_test_bignum_ptr == escape_test_bignum_mod)
        return bn_quadratic_step_mod(bignum_limit());
    const BigOffset sx = BigOffset(bn_square_x + product_offset);
    // Overwrites the x square with x² - y². That is allowed because the escape test recomputes
    // both squares from the new z.
    bn_sub_from(sx, BigOffset(bn_square_y + product_offset));
    bn_add(bn_z_new[0], sx, bn_param[0]);
    // Needs the old z, so it must come before the escape test, which replaces bn_z_old. For z = 1
    // + 2i the product is 2, and the shift doubles it to the imaginary part 4.
    bn_multiply_safe(bn_modulus, bn_z_old[0], bn_z_old[1]);
    const BigOffset xy = BigOffset(bn_modulus + product_offset);
    bn_shift_left_in_place(xy);
    bn_add(bn_z_new[1], xy, bn_param[1]);
    return escape_test_bignum_ptr();
}

// z := z^w + c, with w taken from parameters 2 and 3. The stack mark gives the space back on
// return; without it each iteration would use up more of the work stack.
int16_t zpower_step_bigfloat(void*, void*, void*)
{
    BignumStackMark stack;
    BigOffset w[2];
    for (int i = 0; i < 2; ++i)
        w[i] = alloc_stack(uint16_t(bflength + 2));
    long_double_to_bf(w[0], param_values[2]);
    long_double_to_bf(w[1], param_values[3]);
    bigfloat_complex_power(bf_z_new, bf_z_old, w);
    bf_add_to_safe(bf_z_new[0], bf_param[0]);
    bf_add_to_safe(bf_z_new[1], bf_param[1]);
    return escape_test_bigfloat_ptr();
}

// z := z² / (z^int_power + offset) + c. The real part of z² comes from the kept squares, so these
// must belong to bf_z_old on entry.
int16_t dividebrot5_step_bigfloat(void*, void*, void*)
{
    BignumStackMark stack;
    const uint16_t wide = uint16_t(bf_result_length + 2), narrow = uint16_t(bflength + 2);
    const BigOffset t[2] = {alloc_stack(wide), alloc_stack(wide)};
    const BigOffset u[2] = {alloc_stack(wide), alloc_stack(wide)};
    const BigOffset e[2] = {alloc_stack(narrow), alloc_stack(narrow)};
    const BigOffset offset = alloc_stack(narrow);
    bf_sub_safe(t[0], bf_square_x, bf_square_y);
    bf_multiply_safe(t[1], bf_z_old[0], bf_z_old[1]);
    bf_double_in_place(t[1]);
    bf_from_int(e[0], int_power);
    bf_clear(e[1]);
    bigfloat_complex_power(u, bf_z_old, e);
    long_double_to_bf(offset, dividebrot5_offset);
    // At the first step z is 0 and so is its power; the offset then keeps the divisor from being
    // zero, and the step yields c.
    bf_add_to_safe(u[0], offset);
    bigfloat_complex_divide(bf_z_new, t, u);
    bf_add_to_safe(bf_z_new[0], bf_param[0]);
    bf_add_to_safe(bf_z_new[1], bf_param[1]);
    return escape_test_bigfloat_ptr();
}

// ---- complex Bigfloat routines ----

void bigfloat_complex_log(const BigOffset r[2], const BigOffset z[2])
{
    // The logarithm of 0 has no value; 0 is returned in its place.
    if (bf_is_zero(z[0]) && bf_is_zero(z[1])) {
        bf_clear(r[0]);
        bf_clear(r[1]);
        return;
    }
    // ln|z| is half of ln(x² + y²), which saves a square root. r[0] is overwritten before z[0] is
    // read for the angle, so r and z must be different numbers.
    bf_square_safe(r[0], z[0]);
    bf_square_safe(r[1], z[1]);
    bf_add_to_safe(r[0], r[1]);
    bf_ln_safe(r[0], r[0]);
    bf_half_in_place(r[0]);
    bf_atan2_safe(r[1], z[1], z[0]);
}

// Both parts of r are written before a and b have been read for the last time, so r must not share
// a slot with either operand.
void bigfloat_complex_multiply(const BigOffset r[2], const BigOffset a[2], const BigOffset b[2])
{
    BignumStackMark stack;
    const BigOffset t = alloc_stack(uint16_t(bf_result_length + 2));
    bf_multiply_safe(r[0], a[0], b[0]);
    bf_multiply_safe(r[1], a[1], b[1]);
    bf_sub_from_safe(r[0], r[1]);
    bf_multiply_safe(t, a[0], b[1]);
    bf_multiply_safe(r[1], a[1], b[0]);
    bf_add_to_safe(r[1], t);
}

// Multiplies by the conjugate of b and divides by |b|²: (1 + 2i) / (3 + 4i) gives 11/25 and 2/25.
// r is scratch from the first line on, so it must be apart from a and b.
void bigfloat_complex_divide(const BigOffset r[2], const BigOffset a[2], const BigOffset b[2])
{
    BignumStackMark stack;
    const BigOffset t = alloc_stack(uint16_t(bf_result_length + 2));
    const BigOffset d = alloc_stack(uint16_t(bf_result_length + 2));
    bf_square_safe(r[0], b[0]);
    bf_square_safe(r[1], b[1]);
    bf_add_safe(d, r[0], r[1]);
    // With a zero divisor the flag is the only signal: r holds the squares of b's parts, not a
    // quotient, and the caller carries on.
    if (bf_is_zero(d)) {
        overflow_flag = 1;
        return;
    }
    bf_multiply_safe(t, a[0], b[0]);
    bf_multiply_safe(r[0], a[1], b[1]);
    bf_add_to_safe(r[0], t);
    bf_divide_safe(r[0], r[0], d);
    bf_multiply_safe(t, a[1], b[0]);
    bf_multiply_safe(r[1], a[0], b[1]);
    bf_sub_safe(r[1], t, r[1]);
    bf_divide_safe(r[1], r[1], d);
}

void bigfloat_complex_power(const BigOffset r[2], const BigOffset z[2], const BigOffset w[2])
{
    // A zero base gives 0 for any exponent, even an exponent of 0.
    if (bf_is_zero(z[0]) && bf_is_zero(z[1])) {
        bf_clear(r[0]);
        bf_clear(r[1]);
        return;
    }
    BignumStackMark stack;
    const uint16_t wide = uint16_t(bf_result_length + 2);
    const BigOffset p[2] = {alloc_stack(wide), alloc_stack(wide)};
    const BigOffset m = alloc_stack(wide), s = alloc_stack(wide), co = alloc_stack(wide);
    // z^w = exp(w ln z): r first holds ln z, p the product with w, and the result has size
    // exp(p[0]) and angle p[1]. r must therefore be apart from z and w.
    bigfloat_complex_log(r, z);
    bigfloat_complex_multiply(p, r, w);
    bf_exp(m, p[0]);
    bf_sincos_safe(s, co, p[1]);
    bf_multiply_safe(r[0], m, co);
    bf_multiply_safe(r[1], m, s);
}

// ---- image set-ups ----

int16_t bignum_image_setup()
{
    BignumStackMark stack;
    const BigOffset scratch = alloc_stack(uint16_t(bnlength));
    alloc_stack(uint16_t(bnlength));
    const BigOffset corners[6] = {bn_xmin, bn_xmax, bn_ymin, bn_ymax, bn_x3rd, bn_y3rd};
    for (int i = 0; i < 6; ++i)
        bf_to_bn(corners[i], view_corners_big[i]);
    bf_math = 1;
    // Steps divide by the pixel count less one, so the last pixel lands on the corner: from -2 to
    // 2 over 5 pixels each step is 1. The xdel2 and ydel2 steps are zero when the third corner
    // matches xmin and ymin, and carry the tilt of a rotated or skewed view otherwise.
    bn_sub(bn_xdel, bn_xmax, bn_x3rd);
    bn_divide_by_int_in_place(bn_xdel, pixel_spans(xdots));
    bn_sub(bn_ydel, bn_ymax, bn_y3rd);
    bn_divide_by_int_in_place(bn_ydel, pixel_spans(ydots));
    bn_sub(bn_xdel2, bn_x3rd, bn_xmin);
    bn_divide_by_int_in_place(bn_xdel2, pixel_spans(ydots));
    bn_sub(bn_ydel2, bn_y3rd, bn_ymin);
    bn_divide_by_int_in_place(bn_ydel2, pixel_spans(xdots));
    // Compares the finished steps, so it has to follow the four divisions.
    bignum_closenuff(scratch);
    // Type 6 uses one constant for the whole image, converted here once; mandel_pixel_start_bignum
    // sets bn_param anew for each pixel.
    if (fractal_type == 6) {
        bf_to_bn(bn_param[0], param_values_big[0]);
        bf_to_bn(bn_param[1], param_values_big[1]);
    }
    return 1;
}

int16_t bigfloat_image_setup()
{
    BignumStackMark stack;
    const BigOffset scratch = alloc_stack(uint16_t(bflength + 2));
    bf_math = 2;
    const uint16_t* c = view_corners_big;  // xmin xmax ymin ymax x3rd y3rd
    bf_sub_safe(bf_xdel, c[1], c[4]);
    bf_divide_by_int_in_place(bf_xdel, pixel_spans(xdots));
    bf_sub_safe(bf_ydel, c[3], c[5]);
    bf_divide_by_int_in_place(bf_ydel, pixel_spans(ydots));
    bf_sub_safe(bf_xdel2, c[4], c[0]);
    bf_divide_by_int_in_place(bf_xdel2, pixel_spans(ydots));
    bf_sub_safe(bf_ydel2, c[5], c[2]);
    bf_divide_by_int_in_place(bf_ydel2, pixel_spans(xdots));
    bigfloat_closenuff(scratch);
    // Comparing the truncated power with p3 below tells whether the parameter is a whole number:
    // 2.5 becomes 2 and differs.
    int_power = int16_t(std::trunc(param_values[2]));
    const double p3 = param_values[2];
    switch (fractal_type) {
    case 53:  // *manzpower
        load_pi();
        if (int_power == p3 && (int_power & 1) != 0)
            current_symmetry = XYAXIS_NOPARM;
        // Comes after the odd-power test so that an imaginary part in the exponent overrides the
        // symmetry chosen there.
        if (param_values[3] != 0)
            current_symmetry = NOSYM;
        break;
    case 54:  // *julzpower
        load_pi();
        bf_copy(bf_param[0], param_values_big[0]);
        bf_copy(bf_param[1], param_values_big[1]);
        // The symmetry survives only for an even whole real power, where z and -z have the same
        // power: 2 keeps it, while 3 and 2.5 lose it.
        if ((int_power & 1) != 0 || param_values[3] != 0 || int_power != p3)
            current_symmetry = NOSYM;
        break;
    case 172:  // dividebrot5
        load_pi();
        // Replaces the power taken from parameter 2 above: a parameter 0 of 5 gives -3.
        int_power = int16_t(2 - int16_t(std::trunc(param_values[0])));
        // The small addend keeps the divisor from being zero at z = 0 when parameter 1 is 0.
        dividebrot5_offset = param_values[1] + 1e-20;
        break;
    default:
        break;
    }
    return 1;
}

// ---- conversions to double ----

DoubleComplex* bignum_point_to_float(const BigOffset pair[2])
{
    // The result lives in a static, so the next call overwrites it; copy the point if it must
    // last.
    static DoubleComplex point;
    point.x = double(bn_to_long_double(pair[0]));
    point.y = double(bn_to_long_double(pair[1]));
    return &point;
}

// Has a static of its own, so a result of bignum_point_to_float is not disturbed.
DoubleComplex* bigfloat_point_to_float(const BigOffset pair[2])
{
    static DoubleComplex point;
    point.x = double(bf_to_long_double(pair[0]));
    point.y = double(bf_to_long_double(pair[1]));
    return &point;
}

void restore_float_view_from_bigfloat()
{
    // The pointers must stay in the order of view_corners_big, since one index walks both.
    double* corners[6] = {&view_xmin, &view_xmax, &view_ymin, &view_ymax, &view_x3rd, &view_y3rd};
    for (int i = 0; i < 6; ++i)
        *corners[i] = double(bf_to_long_double(view_corners_big[i]));
    // A Bigfloat has no negative zero: a parameter of -0 keeps its sign.
    for (int16_t i = 0; i < 10; ++i) {
        // Parameters the type does not prompt for keep their present double value.
        if (!param_prompt_for_type(fractal_type, i, nullptr))
            continue;
        const double value = double(bf_to_long_double(param_values_big[i]));
        if (!(value == 0 && param_values[i] == 0))
            param_values[i] = value;
    }
}
