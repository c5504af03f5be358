// The Lyapunov type: each pixel is coloured by the exponent of the logistic
// map x -> r x (1 - x), the rate switching between the pixel's y and x in the
// sequence of parameter 1.  The exponent runs in long double; the population
// is carried from pixel to pixel.
#include "special/lyapunov.h"

#include <cfenv>
#include <cmath>

#include "formulas/fixed_point.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

// Colours pixels by how fast a repeated logistic map settles. Setup turns the first parameter into
// a sequence of 1s and 0s, which tells each step whether to use the y or the x rate. The draw
// routine picks a starting population, gets the pixel's two rates and maps the exponent to a
// colour. The population and last rate are globals that survive from pixel to pixel, so the order
// in which pixels are drawn can change the image.
int16_t lyapunov_sequence[18] = {1, 0};
int16_t lyapunov_sequence_length = 2;
int32_t filter_cycles = 0;
double population = 0.5;
double last_rate = 0.0;

namespace {

constexpr long double ESCAPE = 100000.0L;
constexpr long double UPPER = 22026.4657948L;      // e^10
constexpr long double LOWER = 4.53999297625e-05L;  // e^-10

// With rand() in 0 to 32767 the result lies strictly between 0 and 1, avoiding both values that
// the map sends to 0.
double random_population() { return double(rand() + 1) / 32769.0; }

bool beyond(double x) { return x == 0.0 || x == 1.0 || std::fabs(x) > 100000.0; }

// Counts the steps of one exponent: the escape test after the first step,
// then after every fifth.
struct EscapeClock {
    int countdown = 1;
    bool due()
    {
        if (--countdown > 0)
            return false;
        countdown = 5;
        return true;
    }
    // The countdown is 5 only right after a test, so another value means steps have run since, or
    // none at all.
    bool untested() const { return countdown != 5; }
};

}  // namespace

int16_t lyapunov_setup()
{
    filter_cycles = trunc_to_s32(std::trunc(param_values[2]));
    // A zero filter count means half of maxiter, the same number of cycles as the measured part.
    if (filter_cycles == 0)
        filter_cycles = maxiter / 2;

    int32_t s = trunc_to_s32(std::trunc(param_values[0]));
    if (release < 1732)
        s &= 0xFFFF;
    // Bits 0 to 14 are read singly, and position 15 stands for whether any higher bit is set. The
    // sequence thus holds at most 1 + 16 + 1 = 18 entries, the array's size.
    auto test = [s](int n) -> int16_t {
        if (n <= 14)
            return int16_t((uint32_t(s) >> n) & 1);
        if (n == 15)
            return (uint32_t(s) >> 15) != 0 ? 1 : 0;
        return 0;
    };
    int16_t length = 0;
    // The bits are framed by a leading 1 and a trailing 0: parameter 0 gives 1 0, and 5 (binary
    // 101) gives 1 1 0 1 0.
    lyapunov_sequence[length++] = 1;
    int highest = -1;
    for (int n = 31; n >= 0 && highest < 0; --n)
        if (test(n))
            highest = n;
    for (int n = highest; n >= 0; --n)
        lyapunov_sequence[length++] = test(n);
    lyapunov_sequence[length++] = 0;
    lyapunov_sequence_length = length;

    if (release < 1732)
        for (int16_t i = 0; i < length; ++i)
            lyapunov_sequence[i] = int16_t(1 - lyapunov_sequence[i]);
    if (release < 1731) {
        drawing_mode = '1';
        if (inside == 1)
            inside = 0;
    }
    if (inside < 0) {
        show_engine_message(0, "Sorry, inside options other than inside=nnn are not supported by the lyapunov");
        inside = 1;
    }
    if (passes == 'o') {
        passes = '1';
        drawing_mode = '1';
    }
    return 1;
}

// Returns 0 for an escape, a zero product or a positive exponent, and otherwise a colour from 1
// up. The return paths store x back into population first, so the next pixel can go on from it.
int32_t lyapunov_exponent(double y_rate, double x_rate)
{
    const long double ry = y_rate, rx = x_rate;
    long double x = population;
    EscapeClock clock;
    auto escaped = [&]() {
        if (std::fabs(x) > ESCAPE) {
            population = double(x);
            return true;
        }
        return false;
    };
    // These cycles only let the population settle; they do not enter the exponent.
    for (int32_t c = 0; c < filter_cycles; ++c)
        for (int16_t i = 0; i < lyapunov_sequence_length; ++i) {
            const long double r = lyapunov_sequence[i] ? ry : rx;
            x = r * (x - x * x);
            if (clock.due() && escaped())
                return 0;
        }

    const int32_t passes_measured = maxiter / 2;
    long double total = 1.0L;
    int32_t shift = 0;
    for (int32_t c = 0; c < passes_measured; ++c) {
        for (int16_t i = 0; i < lyapunov_sequence_length; ++i) {
            const long double r = lyapunov_sequence[i] ? ry : rx;
            last_rate = double(r);
            x = r * (x - x * x);
            if (clock.due() && escaped())
                return 0;
            // Multiplies up the map's slope r - 2rx, so one logarithm at the end replaces one per
            // step.
            total *= std::fabs(r - 2.0L * r * x);
            if (total == 0.0L) {
                population = double(x);
                return 0;
            }
        }
        // Keeps the product within range while log(total) + shift stays the same: 1e6 becomes
        // about 45.4 with shift 10, and 3.8 + 10 is still 13.8.
        while (total > UPPER) {
            total *= LOWER;
            shift += 10;
        }
        while (total < LOWER) {
            total *= UPPER;
            shift -= 10;
        }
    }
    population = double(x);
    // Up to four last steps may have run since the previous escape test.
    if (clock.untested() && std::fabs(x) > ESCAPE)
        return 0;
    if (!(total > 0.0L))
        return 0;
    long double lambda = std::log(total) + shift;
    if (lambda > 0.0L)
        return 0;
    const long double steps = (long double)lyapunov_sequence_length * passes_measured;
    lambda = steps > 0 ? lambda / steps : 0.0L;
    const bool log_halves = (uint32_t(logmap) & 0xFFFF) != 0 && (uint32_t(logmap) >> 16) != 0;
    // An exponent of -ln 2 gives 1 - 0.5 = 0.5; with 256 colours that is 0.5 x 255 - 0.5 = 127,
    // and colour 128.
    const long double v = log_halves ? -lambda : 1.0L - std::exp(lambda);
    const long double scaled = v * (color_count - 1) - 0.5L;
    if (!(scaled < 2147483000.0L))
        return 2147483000;
    const int saved_round = std::fegetround();
    // nearbyint follows the current rounding mode, so it is set to nearest and then put back.
    std::fesetround(FE_TONEAREST);
    const long double rounded = std::nearbyint(scaled);
    std::fesetround(saved_round);
    return int32_t(rounded) + 1;
}

int16_t lyapunov_draw()
{
    if (poll_events() != 0)
        return -1;
    overflow_flag = 0;
    // A parameter of 1 means a random start for each pixel, another nonzero value a fixed start,
    // and 0 carries the population on unless it is unusable.
    if (param_values[1] == 1.0)
        population = random_population();
    else if (param_values[1] != 0.0)
        population = param_values[1];
    else if (beyond(population))
        population = random_population();

    plot_hook(pixel_col, pixel_row, 1);
    double x, y;
    if (invert_mode) {
        DoubleComplex inverted{};
        invert_pixel_coordinate(&inverted);
        x = inverted.x;
        y = inverted.y;
    } else {
        x = *pixel_coord_fns.real_float();
        y = *pixel_coord_fns.imag_float();
    }
    int32_t k = lyapunov_exponent(y, x);
    if (inside > 0 && k == 0)
        k = inside;
    else if (k >= color_count)
        k = color_count - 1;
    plot_hook(pixel_col, pixel_row, int16_t(k));
    return int16_t(k);
}

// Takes its input from the globals, not its arguments: it continues with the last rate the
// exponent loop used, and returns 1 on escape.
int16_t logistic_orbit_step(void*, void*, void*)
{
    population = population * (1.0 - population) * last_rate;
    return std::fabs(population) > 100000.0 ? 1 : 0;
}
