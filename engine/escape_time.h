// The standard escape-time pixel routine and its colouring companions.
#pragma once
#include <cstdint>

#include "formulas/fixed_point.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"

// Carried between pixels: the iteration from which the next pixel checks
// periodicity.
extern int32_t periodicity_start;
// Spacing of the saved orbit value (set per image by compute_image).
extern int16_t periodicity_save_interval;
extern int32_t periodicity_initial_mask;
// Scale of the atan colouring modes: color_count after release 2002, else 180.
extern int16_t atan_outside_scale;
// The escape limit compute_image recorded (the old distance estimator
// restores it).
extern double recorded_escape_limit;
// Cycle length found by periodicity checking for the last pixel, -1 none.
extern int32_t last_cycle_length;

// Inside and outside mode values.
constexpr int16_t INSIDE_MAXITER = -1, INSIDE_ZMAG = -59, INSIDE_BOF60 = -60, INSIDE_BOF61 = -61,
                  INSIDE_EPSCROSS = -100, INSIDE_STARTRAIL = -101, INSIDE_PERIOD = -102,
                  INSIDE_FMOD = -103, INSIDE_ATAN = -104;
constexpr int16_t OUTSIDE_ITER = -1, OUTSIDE_REAL = -2, OUTSIDE_IMAG = -3, OUTSIDE_MULT = -4,
                  OUTSIDE_SUMM = -5, OUTSIDE_ATAN = -6, OUTSIDE_FMOD = -7, OUTSIDE_TDIS = -8;

// The periodicity check's saves within a pixel: the orbit value is saved on
// the counts whose bits under `mask` are all clear, the mask widening every
// periodicity_save_interval saves; the other counts compare with it.
struct PeriodicitySaves {
    int32_t mask;
    int32_t countdown;
    int32_t saved_count;   // the count of the last save

    // Whether count n saves (the save's bookkeeping done) or compares.
    bool saves_at(int32_t n)
    {
        if ((n & mask) != 0)
            return false;
        saved_count = n;
        if (--countdown == 0) {
            mask = 2 * mask + 1;
            countdown = periodicity_save_interval;
        }
        return true;
    }
};

// A fixed-point orbit value within the periodicity tolerance of the saved
// one, part by part.
inline bool same_fixed_point(FixedComplex saved, FixedComplex z)
{
    return wrap_abs(wrap_sub(saved.x, z.x)) < periodicity_tolerance_fixed
           && wrap_abs(wrap_sub(saved.y, z.y)) < periodicity_tolerance_fixed;
}

// A run of a fixed-point orbit's steps in one call, for a pixel whose steps
// nothing else looks at (no colouring, orbit display or estimator): the
// steps of counts *count up to end - 1, each followed by the periodicity
// check on the counts past periodicity_start, as the escape-time pixel
// makes them one at a time.  It ends at a step that escapes or overflows
// and at one that finds a cycle, with *count at that step, or after the
// step of count end - 1; it leaves the orbit's state as that step does.
enum class OrbitRunEnd : uint8_t { done, escaped, cycle };
using FixedOrbitRunFn = OrbitRunEnd (*)(int32_t* count, int32_t end, PeriodicitySaves* saves, FixedComplex* saved);
// The run a type's pixel start offers for the pixel; the escape-time pixel
// clears it before the start.
extern FixedOrbitRunFn pixel_fixed_run;
// The same for an orbit in doubles (the steps leave z_new_float), compared
// with *saved by the floating-point tolerance; offered and cleared alike.
using FloatOrbitRunFn = OrbitRunEnd (*)(int32_t* count, int32_t end, PeriodicitySaves* saves, DoubleComplex* saved);
extern FloatOrbitRunFn pixel_float_run;

int16_t escape_time_pixel();
double bailout_magnitude();
void decomposition_color();
int16_t potential_color(double magnitude, int32_t count);
// The iteration count folded into a palette colour (colour 0 only for
// counts below color_count).
int16_t fold_color(int32_t count);
