/*
 * Draws bifurcation diagrams: each image column stands for one rate, and the populations its orbit
 * visits are counted per row and plotted as colours. bifurcation_draw sets up the scales and the
 * filter, then for each column sets the rate, runs bifurcation_column, and plots and clears the
 * counters. The map is the current type's orbit_step, which is passed null pointers and works on
 * the shared population and rate, in their float or fixed form as integer_math says. The scales
 * and bif_fixed_pi therefore have to be set before the first step.
 */
#include "special/bifurcation.h"
#include "special/resume_words.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/resume.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_slots.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/timing.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/formula_state.h"

double bif_population = 0, bif_rate = 0;
int32_t bif_population_fixed = 0, bif_rate_fixed = 0;
int32_t bif_fixed_pi = 0;
int16_t bif_beta = 2;

namespace {

uint16_t* visits = nullptr;      // one counter per image row
uint32_t filter_cycles = 1000;
bool half_time = false;
double bottom_value = 0;         // the plane value of the last row
int32_t bottom_value_fixed = 0;
double row_step = 0;             // y step per row
int32_t row_step_fixed = 0;

// The period detector.
struct PeriodDetector {
    // The -1 is not compared when the steps count from 0, because step 0 saves a population first.
    double saved = -1, closeness = 0;
    int32_t saved_fixed = -1, closeness_fixed = 0;
    uint32_t mask = 1;
    int countdown = 1;
    void reset()
    {
        countdown = 1;
        mask = 1;
        saved = -1;
        saved_fixed = -1;
        // Two populations within an eighth of a row count as equal. In fixed point a row step
        // below 8 units gives 0, so they must then match exactly.
        closeness = 0.125 * row_step;
        closeness_fixed = row_step_fixed / 8;
    }
    // True when the orbit is periodic at step i.
    bool periodic(uint32_t i)
    {
        // Saves at steps whose masked bits are 0 and compares at the others. Step 0 saves and
        // widens the mask to 3; steps 4, 8, 12 and 16 save again, and the last widens it to 7. The
        // growing gap between saves lets longer periods be found.
        if ((mask & i) == 0) {
            saved = bif_population;
            saved_fixed = bif_population_fixed;
            if (--countdown == 0) {
                mask = 2 * mask + 1;
                countdown = 4;
            }
            return false;
        }
        // The difference is taken in 64 bits, since two 32-bit populations can lie further apart
        // than 32 bits hold.
        if (integer_math)
            return std::llabs(int64_t(saved_fixed) - bif_population_fixed) <= closeness_fixed;
        return std::fabs(saved - bif_population) <= closeness;
    }
} detector;

double fn1_float(double x)
{
    // The chosen function takes its argument from the operand on top and leaves its result there,
    // so the population goes in as a real number and only the real part comes back.
    operand_top->d = DoubleComplex{x, 0.0};
    chosen_fn_float[0]();
    return operand_top->d.x;
}

int32_t fn1_fixed(int32_t x)
{
    operand_top->l = FixedComplex{x, 0};
    chosen_fn_fixed[0]();
    return operand_top->l.x;
}

int32_t fm(int32_t a, int32_t b) { return fixed_multiply(a, b, fixed_shift); }

// A NaN compares false here and so does not end the orbit; row_of_population then keeps it out of
// the counters.
int16_t float_escaped() { return std::fabs(bif_population) > 100000 ? 1 : 0; }

bool step()
{
    return current_type_entry->orbit_step(nullptr, nullptr, nullptr) != 0;
}

// The row of the current population, or -1 outside the image.  The quotient
// is taken in the arithmetic in use and compared in double, so that a far
// value never wraps into the image.
int row_of_population()
{
    double row;
    if (integer_math) {
        // A step of 0 would be a division by zero below.
        if (row_step_fixed == 0)
            return -1;
        const int64_t q = (int64_t(bif_population_fixed) - bottom_value_fixed) / row_step_fixed;
        row = double(ydots - 1) - double(q);
    } else {
        // Rows count down from the top: with 200 rows, a population 10.5 steps above the bottom
        // value falls in row 199 - 10 = 189.
        row = double(ydots - 1) - std::trunc((bif_population - bottom_value) / row_step);
    }
    // Written as a negated test so that a NaN is rejected too.
    if (!(row >= 0 && row < ydots))
        return -1;
    return int(row);
}

// The start column from the resume data; 0 when the data is not a column.
int16_t resumed_column()
{
    // The single word is the column that bifurcation_draw stored when it was interrupted.
    int16_t column = 0;
    if (!read_resume_words(&column, 1))
        return 0;
    return column >= 0 && column < xdots ? column : int16_t(0);
}

}  // namespace

void bifurcation_column()
{
    if (integer_math)
        bif_population_fixed = param_values[1] == 0 ? int32_t(0.66 * fixed_one)
                                                    : trunc_to_s32(param_values[1] * fixed_one);
    else
        bif_population = param_values[1] == 0 ? 0.66 : param_values[1];
    // The fixed-point steps return this flag as their escape result, so one left set by an earlier
    // column would end this one at once.
    overflow_flag = 0;

    for (uint32_t i = 0; i < filter_cycles; ++i)
        if (step())
            return;
    // The first half of the filter has run. If the orbit is already periodic, the second half is
    // skipped; otherwise it runs now.
    if (half_time) {
        detector.reset();
        bool found = false;
        for (int32_t i = 0; i < maxiter && !found; ++i) {
            if (step())
                return;
            found = detector.periodic(uint32_t(i));
        }
        if (!found)
            for (uint32_t i = 0; i < filter_cycles; ++i)
                if (step())
                    return;
    }
    if (periodicity_check)
        detector.reset();
    for (int32_t i = 0; i < maxiter; ++i) {
        if (step())
            return;
        const int row = row_of_population();
        if (row >= 0)
            ++visits[row];
        // The orbit is back at the saved population, which was counted before, so this visit is
        // taken back. For an orbit at rest, step 0 counts 1, step 1 makes it 2, and this returns
        // it to 1.
        if (periodicity_check && detector.periodic(uint32_t(i))) {
            if (row >= 0)
                --visits[row];
            return;
        }
    }
}

// The negated test lets a NaN through, and bifurcation_draw then takes the default of 1000 cycles
// for it.
bool bifurcation_filter_cycles_drawn(double p) { return !(std::trunc(p) > 4294967295.0); }

int16_t bifurcation_draw()
{
    // Filter cycles that no 32-bit count holds would keep a column going
    // past any end.
    if (!bifurcation_filter_cycles_drawn(param_values[0])) {
        show_engine_message(0, "Filter Cycles must be at most 4294967295");
        calc_status = 3;
        return -1;
    }
    int16_t start = 0;
    if (resuming) {
        start = resumed_column();
        resume_free();
    }
    visits = static_cast<uint16_t*>(alloc_global_block(int32_t(ydots) * 2));
    if (visits == nullptr) {
        show_engine_message(0, "Insufficient free memory for calculation.");
        calc_status = 3;
        return -1;
    }
    bif_fixed_pi = int32_t(std::trunc(fixed_one * std::numbers::pi));
    int16_t background = 0;
    // With two colours, inside and background are made to differ, so that visited rows stand out:
    // inside 0 gets background 1, any other inside becomes 1 on background 0.
    if (color_count == 2) {
        if (inside != 0)
            inside = 1;
        else
            background = 1;
    }
    filter_cycles = param_values[0] > 0 ? uint32_t(std::trunc(param_values[0])) : 1000u;
    // Compared in 64 bits, so that a count above the signed 32-bit range does not turn negative.
    half_time = periodicity_check != 0 && int64_t(filter_cycles) > maxiter;
    // Two halves plus the detection pass make up the cycles asked for: 1000 cycles with maxiter
    // 150 give 425, and 425 + 150 + 425 = 1000.
    if (half_time)
        filter_cycles = (filter_cycles - uint32_t(maxiter) + 1) / 2;
    row_step = double(pixel_steps[2]);
    row_step_fixed = pixel_steps_fixed[2];
    bottom_value = view_ymax - (ydots - 1) * row_step;
    // The product is taken unsigned so that it wraps instead of overflowing a signed value.
    bottom_value_fixed = wrap_sub(view_corners_fixed[3], int32_t(uint32_t(ydots - 1) * uint32_t(row_step_fixed)));

    for (int16_t column = start; column < xdots; ++column) {
        if (poll_events() != 0) {
            free_global_block(visits);
            visits = nullptr;
            // This column has not been computed yet, so a resumed drawing starts with it.
            if (resume_alloc(10, 1) == 0)
                resume_put(2, &column, 0);
            return -1;
        }
        if (integer_math)
            bif_rate_fixed = wrap_add(view_corners_fixed[0], int32_t(uint32_t(column) * uint32_t(pixel_steps_fixed[0])));
        else
            bif_rate = view_xmin + column * double(pixel_steps[0]);
        bifurcation_column();
        // The counts become colours, capped at the last one: with 256 colours, 300 visits plot as
        // 255. Each counter is cleared for the next column.
        for (int row = ydots - 1; row >= 0; --row) {
            int16_t color;
            if (color_count == 2)
                color = visits[row] != 0 ? inside : background;
            else
                color = visits[row] > uint16_t(color_count - 1) ? int16_t(color_count - 1) : int16_t(visits[row]);
            plot_hook(column, int16_t(row), color);
            visits[row] = 0;
        }
    }
    free_global_block(visits);
    visits = nullptr;
    calc_status = 4;
    return 0;
}

int16_t bifmay_beta(double p) { return int16_t(whole_within(p, 2, INT16_MAX, 2)); }

int16_t bifmay_setup()
{
    // The May steps read bif_beta, so it is set before the drawing; the value used is also written
    // back to the parameter.
    bif_beta = bifmay_beta(param_values[2]);
    param_values[2] = bif_beta;
    time_operation(TIMED_CALCULATION, bifurcation_draw);
    return 0;
}

// ---- The maps ----

int16_t bifurcation_step_float(void*, void*, void*)
{
    const double t = fn1_float(bif_population);
    bif_population = bif_population + ((1 - t) * bif_rate) * t;
    return float_escaped();
}

// t - t * t is the float map's (1 - t) * t. Escape is signalled by the overflow flag instead of a
// size test.
int16_t bifurcation_step_fixed(void*, void*, void*)
{
    const int32_t t = fn1_fixed(bif_population_fixed);
    bif_population_fixed = wrap_add(bif_population_fixed, fm(wrap_sub(t, fm(t, t)), bif_rate_fixed));
    return overflow_flag;
}

int16_t biflambda_step_float(void*, void*, void*)
{
    // Unlike the map above, the old population is not added: t = 0.5 at rate 2 gives 0.5.
    const double t = fn1_float(bif_population);
    bif_population = ((1 - t) * bif_rate) * t;
    return float_escaped();
}

int16_t biflambda_step_fixed(void*, void*, void*)
{
    const int32_t t = fn1_fixed(bif_population_fixed);
    bif_population_fixed = fm(wrap_sub(t, fm(t, t)), bif_rate_fixed);
    return overflow_flag;
}

int16_t bif_plus_sinpi_step_float(void*, void*, void*)
{
    bif_population = bif_population + bif_rate * fn1_float(bif_population * std::numbers::pi);
    return float_escaped();
}

int16_t bif_plus_sinpi_step_fixed(void*, void*, void*)
{
    // The population is scaled by pi before the function is applied, using the constant that
    // bifurcation_draw derives from fixed_one.
    const int32_t t = fn1_fixed(fm(bif_population_fixed, bif_fixed_pi));
    bif_population_fixed = wrap_add(bif_population_fixed, fm(bif_rate_fixed, t));
    return overflow_flag;
}

int16_t bif_eq_sinpi_step_float(void*, void*, void*)
{
    bif_population = bif_rate * fn1_float(bif_population * std::numbers::pi);
    return float_escaped();
}

int16_t bif_eq_sinpi_step_fixed(void*, void*, void*)
{
    bif_population_fixed = fm(bif_rate_fixed, fn1_fixed(fm(bif_population_fixed, bif_fixed_pi)));
    return overflow_flag;
}

int16_t bifstewart_step_float(void*, void*, void*)
{
    const double t = fn1_float(bif_population);
    bif_population = (bif_rate * t) * t - 1;
    return float_escaped();
}

int16_t bifstewart_step_fixed(void*, void*, void*)
{
    const int32_t t = fn1_fixed(bif_population_fixed);
    bif_population_fixed = wrap_sub(fm(fm(t, t), bif_rate_fixed), fixed_one);
    return overflow_flag;
}

int16_t bifmay_step_float(void*, void*, void*)
{
    // The negative power divides by (1 + population) to beta: population 1, rate 8 and beta 2 give
    // 8 / 4 = 2.
    bif_population = (bif_rate * bif_population) * std::pow(1 + bif_population, -double(bif_beta));
    return float_escaped();
}

int16_t bifmay_step_fixed(void*, void*, void*)
{
    FixedComplex power;
    // Base and exponent are passed as fixed-point complex numbers without an imaginary part, and
    // the real part of the power is the divisor.
    complex_power_fixed(FixedComplex{wrap_add(fixed_one, bif_population_fixed), 0},
                        FixedComplex{int32_t(uint32_t(bif_beta) << fixed_shift), 0}, &power);
    bif_population_fixed = fixed_divide(fm(bif_rate_fixed, bif_population_fixed), power.x, fixed_shift);
    return overflow_flag;
}
