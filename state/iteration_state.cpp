/*
 * Gives the shared orbit state its start values, once in doubles and once in fixed point. The
 * double escape limits start at usable values, while their fixed-point counterparts start at 0 and
 * depend on the shift in use.
 */
#include "state/iteration_state.h"


DoubleComplex z_old_float{0, 0}, z_new_float{0, 0};
double square_re = 0, square_im = 0, modulus_sq = 0;
// These two change together: the root is the square root of the limit, here 2 for 4.
double escape_limit = 4.0, escape_root = 2.0;
DoubleComplex param1_float{0, 0}, param2_float{0, 0};
DoubleComplex pixel_point_float{0, 0};
DoubleComplex* current_param_float = &param1_float;
DoubleComplex orbit_aux_float{0, 0}, prev_z_float{0, 0}, vorks_factor_float{0, 0};
uint8_t init_orbit_mode = 0;
DoubleComplex init_orbit_value{0, 0};

FixedComplex z_old_fixed{0, 0}, z_new_fixed{0, 0};
int32_t square_re_fixed = 0, square_im_fixed = 0, modulus_sq_fixed = 0;
int32_t escape_limit_fixed = 0, escape_root_fixed = 0;
// 8 * 65536 = 524288 stands for 8.0 only with 16 fraction bits; another shift needs another value.
int32_t fixed_fn_limit = 8 * 65536;
int32_t fixed_half = 0;
FixedComplex param1_fixed{0, 0}, param2_fixed{0, 0};
FixedComplex pixel_point_fixed{0, 0};
FixedComplex* current_param_fixed = &param1_fixed;
FixedComplex orbit_aux_fixed{0, 0}, prev_z_fixed{0, 0}, vorks_factor_fixed{0, 0};
FixedComplex init_orbit_fixed{0, 0};

int16_t int_power = 2;
int16_t type_degree = 0;
DoubleComplex vorks_exponent_minus_one{0, 0};
int32_t unity_one_fixed = 0, unity_two_fixed = 0;
double quat_c1 = 0, quat_c2 = 0, quat_c3 = 0, quat_c4 = 0;
DoubleComplex magnet2_a{0, 0}, magnet2_b{0, 0}, magnet2_c{0, 0};
int16_t bf_math = 0;

double inversion_radius = 0, inversion_center_x = 0, inversion_center_y = 0;
// A namespace-scope const is local to its source file by default; the extern declaration in the
// included header makes these two visible elsewhere.
const double tiny_value = 1.1754943508222875e-38;
const double huge_value = 3.4028234663852886e38;
