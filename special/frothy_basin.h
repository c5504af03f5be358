// Frothy basins: the record of the attracting lines, kept from the first
// set-up until frothybasin_free at the end of the image.
#pragma once
#include <cstdint>

struct FrothRecord {
    int16_t repeat = 0;       // 1: the map is applied twice per step
    int16_t altcolor = 0;     // 1: shades by the share of maxiter
    int16_t attractors = 3;   // 2, 3 or 6
    int16_t shades = 0;       // (colors - 1) / max(attractors, 3)
    // a, halfa, top_x1..4, left_x1..4, right_x1..4
    double values[14] = {};
    // The same values with 28 fraction bits (integer math).
    int32_t fixed[14] = {};
};

// The current record (null before the first set-up and after the free).
const FrothRecord* froth_record();

// The colour of attractor n (1..) reached after the iterations, by the
// shading rules of the colour count; 0 for n = 0.  The count is widened to
// 64 bits, so counts above 65535 shade as their share of maxiter.
int16_t froth_color(int16_t attractor, int32_t iterations);

void frothybasin_free();

// Parameters 1 to 3 as the set-up takes and writes them back: from release
// 1822 on, the map's repeat (2, else 1) and the shading switch (0 or 1);
// before it, the constant a of 0.
void frothybasin_parameters_drawn(double p[3]);
