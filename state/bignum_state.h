// The lengths of the arbitrary-precision numbers, the work-stack marks and
// the offsets of the 22 corner-block Bigfloats.  Set by the precision
// setters and the segment layout (formulas/bignum/); read by the image
// files, the engine, the shell and the screens.
#pragma once
#include <cstdint>

extern int16_t decimals;          // decimal digits requested
extern int16_t intlength;         // integer bytes of a bignum: 1, 2 or 4
extern int16_t bnlength;          // bytes of a bignum, a multiple of 4 (0 while arbitrary precision is off)
extern int16_t product_guard;     // low bytes kept by truncated products: 4 when bnlength is 4, else 8
extern int16_t bn_result_length;  // bnlength + product_guard
extern int16_t product_offset;    // product_guard - intlength
extern int16_t bflength;          // mantissa bytes of a Bigfloat: bnlength + 4
extern int16_t bf_result_length;  // bflength + product_guard
extern int16_t bf_decimals;       // decimal digits a Bigfloat carries
extern int16_t bignum_step;       // 4 while lengths are set, else 0
extern int16_t saved_bflength;    // length of a corner block moved aside during a layout, 0 for none

// Work stack, relative to bignum_area_base (the top is an offset).
extern uint16_t bignum_stack_top;
extern int32_t bignum_stack_bottom;
extern int32_t bignum_stack_limit;
extern int32_t bignum_stack_high_water;
extern uint16_t bignum_area_base;  // 0xFFFF until the first layout, then 0

// The corner block at the top of the segment: view corners (xmin, xmax,
// ymin, ymax, x3rd, y3rd), parameters 1 to 10, and the corners saved by the
// zoom preview, all Bigfloats of bflength + 2 bytes.
extern uint16_t view_corners_big[6];
extern uint16_t param_values_big[10];
extern uint16_t saved_corners_big[6];
