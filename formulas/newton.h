// The root-finding types: Newton's method for z^n - 1 (plain and coloured by
// basin) and Halley's method for z^(n+1) - z, in double precision and in
// mantissa-exponent floats.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"
#include "formulas/mefloat.h"

// Row indexes of the root-finding types.
constexpr int16_t TYPE_NEWTBASIN_FLOAT = 2;
constexpr int16_t TYPE_NEWTON_FLOAT = 5;
constexpr int16_t TYPE_NEWTON_MEFLOAT = 66;
constexpr int16_t TYPE_NEWTBASIN_MEFLOAT = 67;
constexpr int16_t TYPE_HALLEY_MEFLOAT = 137;
constexpr int16_t TYPE_HALLEY_FLOAT = 138;

// Up to this many roots live in a static area; more take a heap block.
constexpr int16_t static_root_count = 16;

extern double newton_inverse_degree;   // 1/n
extern double newton_scale;            // (n - 1)/n
extern double newton_threshold;        // 0.3 pi / n (complexnewton: 0.001)
extern int16_t newton_no_root_color;
extern DoubleComplex* newton_roots;            // n roots of unity
extern MeFloatComplex* newton_roots_mefloat;   // the same as mantissa-exponent pairs
extern double halley_order_plus_one;           // n + 1
extern double halley_order_product;            // n (n + 1)

struct NewtonMeFloatConstants {
    MeFloat inverse_degree;   // 1/n
    MeFloat scale;            // (n - 1)/n
    MeFloat tolerance;
    MeFloat one;
};
struct HalleyMeFloatConstants {
    MeFloat order_plus_one;
    MeFloat order_product;
    MeFloatComplex relaxation;
    MeFloat epsilon;
    MeFloat one;
};
extern NewtonMeFloatConstants newton_mefloat_constants;
extern HalleyMeFloatConstants halley_mefloat_constants;

// The current orbit value of the mantissa-exponent rows.
extern MeFloatComplex z_mefloat;

// Allocation of the heap root tables; tests may make it fail (returns null).
extern void* (*newton_root_alloc)(std::size_t bytes);

int16_t newton_image_setup();
int16_t halley_image_setup();
// The degree Newton's set-up takes from parameter 1 (its whole part; below
// 2, or beyond the 16-bit degree, 3) and the order Halley's takes (the same,
// 2 in place of 3).  The set-ups write them back as parameter 1.
int16_t newton_degree(double p);
int16_t halley_order(double p);
int16_t newton_step_float(void*, void*, void*);
int16_t halley_step_float(void*, void*, void*);
int16_t newton_pixel_start_mefloat();
int16_t halley_pixel_start_mefloat();
int16_t newton_step_mefloat(void*, void*, void*);
int16_t halley_step_mefloat(void*, void*, void*);
