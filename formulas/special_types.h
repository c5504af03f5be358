// Escape-time types outside the families: quaternion and hypercomplex sets,
// the Volterra-Lotka flow, escher_julia, dividebrot5 and Newton's method for
// a complex power.  All compute in double precision.
#pragma once
#include <cstdint>

#include "state/iteration_state.h"

// Four doubles; x + iy is the usual complex part.  Products follow
// i^2 = j^2 = -1, k^2 = +1, ij = ji = k.
struct HyperComplex {
    double x, y, z, t;
};

extern double dividebrot5_offset;      // parameter 2 + 1e-20
extern DoubleComplex cnewton_degree;   // a of z^a = r (3 + 0i at start)
extern DoubleComplex cnewton_root;     // r (1 + 0i at start)

// fn1 applied to a HyperComplex through its two complex components.
void hypercomplex_apply_fn(HyperComplex* h, HyperComplex* result);

int16_t quaternion_step_float(void*, void*, void*);
int16_t hypercomplex_step_float(void*, void*, void*);
int16_t volterra_lotka_step_float(void*, void*, void*);
int16_t escher_julia_step_float(void*, void*, void*);
int16_t dividebrot5_image_setup();
int16_t dividebrot5_pixel_start();
int16_t dividebrot5_step_float(void*, void*, void*);
int16_t complexnewton_image_setup();
int16_t complexnewton_step_float(void*, void*, void*);
int16_t complexbasin_step_float(void*, void*, void*);
