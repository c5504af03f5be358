// The per-point routines of the "test" type, called by its own drawing loop.
#pragma once
#include <cstdint>

// Start hook: 0 lets the loop draw.
int16_t test_type_setup();
// The escape-time count of z -> z^2 + c from the start z, radius 2: the low
// 16 bits of the count, or inside_value when the limit is reached.
int16_t test_type_point(double c_re, double c_im, double z_re, double z_im, int32_t limit, int16_t inside_value);
// End hook.
void test_type_finish();
