/*
 * Defines the number lengths, stack marks and block offsets, which describe no layout yet.
 */
#include "state/bignum_state.h"

int16_t decimals = 0;
int16_t intlength = 0;
int16_t bnlength = 0;
int16_t product_guard = 0;
int16_t bn_result_length = 0;
int16_t product_offset = 0;
int16_t bflength = 0;
int16_t bf_result_length = 0;
int16_t bf_decimals = 0;
int16_t bignum_step = 0;
int16_t saved_bflength = 0;

uint16_t bignum_stack_top = 0;
int32_t bignum_stack_bottom = 0;
int32_t bignum_stack_limit = 0;
int32_t bignum_stack_high_water = 0;
// Starts non-zero because a finished layout leaves 0 here, so 0 cannot mean "not laid out".
uint16_t bignum_area_base = 0xFFFF;

uint16_t view_corners_big[6] = {};
uint16_t param_values_big[10] = {};
uint16_t saved_corners_big[6] = {};
