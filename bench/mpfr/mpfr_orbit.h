// The plain Mandelbrot loop in MPFR numbers that the deep-zoom benchmarks
// compare with: z := z^2 + c from z = c, escaped when x^2 + y^2 >= 4, each
// operation rounded toward zero at the orbit's precision.
#pragma once
#include <mpfr.h>

class MpfrOrbit {
public:
    explicit MpfrOrbit(mpfr_prec_t bits)
    {
        for (mpfr_ptr v : {x_, y_, x2_, y2_, t_})
            mpfr_init2(v, bits);
    }
    ~MpfrOrbit()
    {
        for (mpfr_ptr v : {x_, y_, x2_, y2_, t_})
            mpfr_clear(v);
    }
    MpfrOrbit(const MpfrOrbit&) = delete;
    MpfrOrbit& operator=(const MpfrOrbit&) = delete;

    // The count of c's orbit: the iteration it escaped at, maxiter when it
    // did not.
    long count(mpfr_srcptr cx, mpfr_srcptr cy, long maxiter)
    {
        mpfr_set(x_, cx, MPFR_RNDZ);
        mpfr_set(y_, cy, MPFR_RNDZ);
        mpfr_sqr(x2_, x_, MPFR_RNDZ);
        mpfr_sqr(y2_, y_, MPFR_RNDZ);
        long n = 0;
        while (++n < maxiter) {
            mpfr_mul(t_, x_, y_, MPFR_RNDZ);
            mpfr_mul_2ui(t_, t_, 1, MPFR_RNDZ);
            mpfr_add(y_, t_, cy, MPFR_RNDZ);
            mpfr_sub(x_, x2_, y2_, MPFR_RNDZ);
            mpfr_add(x_, x_, cx, MPFR_RNDZ);
            mpfr_sqr(x2_, x_, MPFR_RNDZ);
            mpfr_sqr(y2_, y_, MPFR_RNDZ);
            mpfr_add(t_, x2_, y2_, MPFR_RNDZ);
            if (mpfr_cmp_ui(t_, 4) >= 0)
                break;
        }
        return n;
    }

private:
    mpfr_t x_, y_, x2_, y2_, t_;
};
