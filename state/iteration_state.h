// The iteration state shared by orbit steps, escape tests and pixel starts
// (they take no arguments), in a double and a fixed-point version; the
// pixel-coordinate functions and circle inversion.
#pragma once
#include <cstdint>

struct DoubleComplex {
    double x;   // real part
    double y;   // imaginary part
};

// Fixed point: each part stands for v / 2^fixed_shift.
struct FixedComplex {
    int32_t x;
    int32_t y;
};

// ---- Double version ----
extern DoubleComplex z_old_float;        // current orbit value
extern DoubleComplex z_new_float;        // next orbit value, written by the steps
extern double square_re, square_im;      // x^2, y^2 of the last tested value
extern double modulus_sq;                // x^2 + y^2 of the last tested value
extern double escape_limit;              // escape limit of the image
extern double escape_root;               // sqrt(escape_limit)
extern DoubleComplex* current_param_float;   // &param1_float or &pixel_point_float
extern DoubleComplex param1_float;       // parameters 1 + 2i
extern DoubleComplex param2_float;       // parameters 3 + 4i
extern DoubleComplex pixel_point_float;  // plane point of the pixel
extern DoubleComplex orbit_aux_float;    // per-type companion value of the orbit
extern DoubleComplex prev_z_float;       // previous orbit value (phoenix)
extern DoubleComplex vorks_factor_float; // factor k of the vorks types
extern uint8_t init_orbit_mode;          // keyword initorbit: 0 off, 1 value, 2 pixel
extern DoubleComplex init_orbit_value;

// ---- Fixed-point version ----
extern FixedComplex z_old_fixed, z_new_fixed;
extern int32_t square_re_fixed, square_im_fixed, modulus_sq_fixed;
extern int32_t escape_limit_fixed;
extern int32_t escape_root_fixed;
extern int32_t fixed_fn_limit;           // 8.0 at shift 16
extern int32_t fixed_half;               // fixed_one / 2
extern FixedComplex* current_param_fixed;
extern FixedComplex param1_fixed, param2_fixed;
extern FixedComplex pixel_point_fixed;
extern FixedComplex orbit_aux_fixed;
extern FixedComplex prev_z_fixed;
extern FixedComplex vorks_factor_fixed;
extern FixedComplex init_orbit_fixed;

// ---- Further shared values ----
extern int16_t int_power;                // integer exponent of the power types
extern int16_t type_degree;              // Newton, Halley and phoenix degree
extern DoubleComplex vorks_exponent_minus_one;   // (parameter 3 - 1, parameter 4)
extern int32_t unity_one_fixed, unity_two_fixed;
extern double quat_c1, quat_c2, quat_c3, quat_c4;   // quaternion constant
extern DoubleComplex magnet2_a, magnet2_b, magnet2_c;   // 3(c-1), 3(c-2), (c-1)(c-2)
extern int16_t bf_math;                  // arbitrary precision: 0 off, 1 bignum, 2 Bigfloat

// ---- Circle inversion ----
extern double inversion_radius, inversion_center_x, inversion_center_y;
extern const double tiny_value;   // smallest normal float, as a double
extern const double huge_value;   // largest float, as a double
