#include "formulas/fast_float_loop.h"

#include <cmath>
#include <cstring>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/log_map.h"
#include "engine/watch.h"
#include "state/keyword_state.h"
#include "formulas/later_routines.h"
#include "formulas/type_table.h"
#include "formulas/x87.h"
#include "services/display_hooks.h"
#include "state/run_state.h"
#include "services/later_routines.h"
#include "formulas/pixel_coordinates.h"

int32_t fpu387_inside_colour = 0, fpu387_periodic_colour = 0;
int32_t fpu_inside_colour = 0, fpu_periodic_colour = 0;
DoubleComplex fpu_saved_z = {0, 0};
int32_t fpu_save_mask = 1;
int16_t old_outside_rounding = 0;

namespace {

using ld = long double;

constexpr int16_t julia_float_type = 6;
constexpr double pi_double = 3.141592653589793;

void setup_colours(int32_t* inside_colour, int32_t* periodic_colour)
{
    *inside_colour = inside >= 0 ? inside : maxiter;
    *periodic_colour = periodicity_check < 0 ? 7 : *inside_colour;
}

// Polling at the pixel start; false when the pixel is to end with -1.
bool poll_at_pixel_start(bool short_interval, int16_t long_interval)
{
    keyboard_check_countdown = static_cast<int16_t>(keyboard_check_countdown - 1);
    if (keyboard_check_countdown >= 0) return true;
    int16_t interval = short_interval ? 10 : long_interval;
    if (!short_interval && dot_mode == 11) interval = static_cast<int16_t>(interval / 2 / 2);
    keyboard_check_countdown = interval;
    int16_t r = poll_events();
    if (r == 0) return true;
    keyboard_check_countdown = 0;
    if (r == 111 || r == 79) {
        wait_for_event();
        show_orbit = static_cast<int16_t>(1 - show_orbit);
        return true;
    }
    return false;
}

int32_t interrupted()
{
    pixel_iterations = -1;
    return -1;
}

// Start values: z0 and the added constant.
void start_values(ld& x, ld& y, ld& cx, ld& cy, uint32_t& counter)
{
    if (fractal_type == julia_float_type) {
        x = pixel_point_float.x;
        y = pixel_point_float.y;
        cx = param1_float.x;
        cy = param1_float.y;
        counter = static_cast<uint32_t>(maxiter);
    } else {
        x = static_cast<ld>(pixel_point_float.x) + param1_float.x;
        y = static_cast<ld>(pixel_point_float.y) + param1_float.y;
        cx = pixel_point_float.x;
        cy = pixel_point_float.y;
        counter = static_cast<uint32_t>(maxiter - 1);
    }
}

// The outside colouring modes, computed under truncation; atan2 supplied
// by the unit.
int32_t outside_color(ld x, ld y, int32_t n, ld (*atan2_fn)(ld, ld))
{
    if (outside == -4 && y == 0) return n;
    X87Truncation chop;
    ld vx = chop.begin(x);
    ld vy = chop.begin(y);
    const bool modes_2_to_5 = outside <= -2 && outside >= -5;
    const ld offset = (modes_2_to_5 && (old_outside_rounding & 1)) ? 0.5L : 0.0L;
    ld v;
    ld base = 0;
    switch (outside) {
    case -2: v = vx - offset; base = n + 7; break;
    case -3: v = vy - offset; base = n + 7; break;
    case -4: v = static_cast<ld>(n) * vx / vy - offset; break;
    case -5: v = (vx + vy) - offset; base = n; break;
    case -6: {
        ld a = atan2_fn(vy, vx);
        if (a < 0) a = -a;
        v = a * atan_outside_scale / pi_double;
        break;
    }
    default: v = 0; base = n; break;
    }
    v = chop.end(v);   // the value is final before the rounding comes back
    int32_t r = static_cast<int32_t>(base) + static_cast<int32_t>(v);   // toward zero
    if (static_cast<uint32_t>(r) > static_cast<uint32_t>(maxiter)) r = 0;
    if (release >= 1961 && r == 0) r = 1;
    return r;
}

ld atan2_387(ld y, ld x) { return x87_fpatan(y, x); }
ld atan2_87(ld, ld) { return fpu87_atan2(); }

}  // namespace

int32_t fpu387_outside_color(long double x, long double y, int32_t n) { return outside_color(x, y, n, atan2_387); }
int32_t fpu_outside_color(long double x, long double y, int32_t n) { return outside_color(x, y, n, atan2_87); }

namespace {

int32_t finish(int32_t result)
{
    pixel_iterations = result;
    if (orbit_point_count != 0) erase_orbit();
    return result;
}

bool halves_below(uint32_t counter, uint32_t start)
{
    return (counter >> 16) < (start >> 16) || ((counter >> 16) == (start >> 16) && (counter & 0xFFFF) < (start & 0xFFFF));
}

// The plain iteration while the counter stays at or above the periodicity
// start: 1 escaped (z is the escaped value), 0 the counter ran out, 2 the
// counter went below the start.  The added constant is a double (a pixel
// coordinate or a parameter), which the unit adds from memory exactly.
struct PlainRun {
    ld x, y, limit;
    double cx, cy;
    uint32_t counter, start;
};

// At most m >= 1 iterations on the register stack: for each, the escape test
// on x^2 + y^2 >= limit, then z := (x^2 - y^2 + cx, (xy + xy) + cy).  Returns
// the count left at the escape (m at the first test), or 0 when all m ran;
// x and y are the escaped or the last value.
//
// The unit's two-operand instructions overwrite one operand, and a register
// copy costs as much as an addition on the critical path.  So two copies of
// x and of y are kept, each new value is produced twice by its last
// addition, and every value in the chain comes straight from arithmetic.
// cx and cy sit on the stack beside the limit: with them read from memory
// the loop measured 3 % slower on an Intel Xeon (Skylake), where every
// addition of the unit goes through one port, and the copies cost fewer
// exchanges laid out as x y x y.  Stack at the loop top: xa ya xb yb L cx cy.
uint32_t plain_iterations_387(ld& x, ld& y, ld limit, const double* cx, const double* cy, uint32_t m)
{
    uint32_t n = m;
    asm volatile(
        "fldl (%[cy])\n\t"
        "fldl (%[cx])\n\t"
        "fldt %[limit]\n\t"
        "fldt %[y]\n\t"
        "fldt %[x]\n\t"
        "fld %%st(1)\n\t"
        "fld %%st(1)\n\t"            // xa ya xb yb L cx cy
        ".p2align 6\n"
        "1:\n\t"
        "fmul %%st(0), %%st\n\t"     // x2 ya xb yb L cx cy
        "fxch %%st(1)\n\t"           // ya x2 xb yb L cx cy
        "fmul %%st(0), %%st\n\t"     // y2 x2 xb yb L cx cy
        "fld %%st(1)\n\t"            // x2 y2 x2 xb yb L cx cy
        "fadd %%st(1), %%st\n\t"     // s y2 x2 xb yb L cx cy
        "fcomip %%st(5), %%st\n\t"   // y2 x2 xb yb L cx cy
        "jae 2f\n\t"                 // s >= L (an unordered s goes on)
        "fsubrp %%st, %%st(1)\n\t"   // d = x2 - y2, xb yb L cx cy
        "fxch %%st(1)\n\t"           // xb d yb L cx cy
        "fmulp %%st, %%st(2)\n\t"    // d xy L cx cy
        "fld %%st(3)\n\t"            // cx d xy L cx cy
        "fadd %%st(1), %%st\n\t"     // xb' d xy L cx cy
        "fxch %%st(1)\n\t"           // d xb' xy L cx cy
        "fadd %%st(4), %%st\n\t"     // xa' xb' xy L cx cy
        "fxch %%st(2)\n\t"           // xy xb' xa' L cx cy
        "fadd %%st(0), %%st\n\t"     // t = xy + xy
        "fld %%st(5)\n\t"            // cy t xb' xa' L cx cy
        "fadd %%st(1), %%st\n\t"     // yb' t xb' xa' L cx cy
        "fxch %%st(1)\n\t"           // t yb' xb' xa' L cx cy
        "fadd %%st(6), %%st\n\t"     // ya' yb' xb' xa' L cx cy
        "fxch %%st(3)\n\t"           // xa' yb' xb' ya' L cx cy
        "sub $1, %[n]\n\t"
        "jnz 1b\n\t"
        "fstpt %[x]\n\t"             // all ran: ya xb yb L cx cy
        "fstpt %[y]\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "jmp 3f\n"
        "2:\n\t"                     // escaped: y2 x2 xb yb L cx cy
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstpt %[x]\n\t"
        "fstpt %[y]\n"
        "3:\n\t"                     // L cx cy
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        : [n] "+r"(n), [x] "+m"(x), [y] "+m"(y)
        : [limit] "m"(limit), [cx] "r"(cx), [cy] "r"(cy)
        : "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return n;
}

// The same iteration in C, for a counter that starts at 0 with the start 0
// (it wraps round and runs on until an escape or the count 1).
int plain_run_wrapping(PlainRun& r)
{
    ld x = r.x, y = r.y;
    const ld cx = r.cx, cy = r.cy, limit = r.limit;
    uint32_t counter = r.counter;
    int end = 2;
    for (; counter >= r.start; --counter) {
        ld x2 = x * x, y2 = y * y;
        if (x2 + y2 >= limit) {
            end = 1;
            break;
        }
        ld xy = x * y;
        y = xy + xy + cy;
        x = x2 - y2 + cx;
        if (counter == 1) {
            counter = 0;
            end = 0;
            break;
        }
    }
    r.x = x;
    r.y = y;
    r.counter = counter;
    return end;
}

// Counts from the counter down to max(start, 1); the count 1 ends the pixel,
// a count below the start hands over to the periodicity loop.
int plain_run_387(PlainRun& r)
{
    if (r.counter < r.start) return 2;
    if (r.counter == 0) return plain_run_wrapping(r);
    const uint32_t last = r.start > 1 ? r.start : 1;
    const uint32_t m = r.counter - last + 1;
    const uint32_t left = plain_iterations_387(r.x, r.y, r.limit, &r.cx, &r.cy, m);
    if (left != 0) {
        r.counter = last + left - 1;
        return 1;
    }
    r.counter = last - 1;
    return last == 1 ? 0 : 2;
}

// The iteration below the periodicity start, on the register stack.  For
// each step, in this order: x^2, y^2 and the escape test on
// x^2 + y^2 >= limit; when the counter has a bit of the mask set, the
// periodicity test |x - sx| <= tol and |y - sy| <= tol, else the save of
// (x, y) into (sx, sy) with the save countdown; then, unless escaped,
// z := (x^2 - y^2 + cx, (xy + xy) + cy) and the counter falls by one.  The
// save that ends the countdown widens the mask and restarts the countdown
// here too, on the stack; only when it falls on a counter with its low 16
// bits clear, where the caller polls, is that step left to the caller,
// whole.  Each return costs the 80-bit values a trip through memory, so
// the loop comes back as seldom as that.  The limit, the tolerance and the
// constant are doubles, which the unit holds or reads from memory exactly.
//
// As in the plain loop, two copies of x are kept so that the values of the
// recurrence come straight from arithmetic, but y is kept once: the new y is
// (x + x) y + cy, which is the plain loop's (x y + x y) + cy to the bit: a
// doubling is exact and commutes with the rounding of a product that stays
// normal.  (While the sum of the squares is below the limit nothing
// overflows; a product below the normal range needs an orbit falling to 0
// with c = 0, which stays whatever its last bits and leaves the double z 0.)
// That is one addition a step fewer on the unit's one addition port, which
// the test's subtraction also needs: a checking step measured 1.26 times the
// x87 chain with two copies of y and 1.17 with one, on an Intel Xeon
// (Skylake), where the plain step measures 1.16.  The periodicity test works
// on copies off the chain.  The tolerance sits on the stack, so that the
// test is an fcomip, not a compare with memory and a status-word read; sy,
// needed only when x matched, lives in memory as an 80-bit value.
// Stack at the loop top: xa xb y sx T L.
enum PeriodicEnd : uint32_t {
    PERIODIC_SAVE_STEP = 0,   // the caller takes this step, with its save and poll
    PERIODIC_FOUND = 1,       // the orbit came back within the tolerance
    PERIODIC_ESCAPED = 2,     // x, y are the escaped value
    PERIODIC_COUNT_OUT = 3,   // the counter reached 0 after a step
};

struct PeriodicRun {
    ld x, y, sx, sy;
    double limit, tol, cx, cy;
    uint32_t counter, mask, countdown;
};

uint32_t periodic_iterations_387(PeriodicRun& r)
{
    uint32_t end;
    uint32_t escaped;
    uint32_t n = r.counter, countdown = r.countdown, mask = r.mask;
    const ld tol = r.tol;   // a double: exact on the unit
    asm volatile(
        "fldl %[limit]\n\t"
        "fldt %[tol]\n\t"
        "fldt %[sx]\n\t"
        "fldt %[y]\n\t"
        "fldt %[x]\n\t"
        "fld %%st(0)\n\t"             // xa xb y sx T L
        "jmp 1f\n\t"
        ".p2align 6\n"
        "1:\n\t"
        "test %[mask], %[n]\n\t"
        "jz 5f\n\t"
        "fmul %%st(0), %%st\n\t"      // x2 xb y sx T L
        "fld %%st(2)\n\t"             // yc x2 xb y sx T L
        "fxch %%st(3)\n\t"            // y x2 xb yc sx T L
        "fmul %%st(0), %%st\n\t"      // y2 x2 xb yc sx T L
        "fld %%st(1)\n\t"
        "fadd %%st(1), %%st\n\t"      // s y2 x2 xb yc sx T L
        "fcomip %%st(7), %%st\n\t"    // y2 x2 xb yc sx T L
        "setae %b[esc]\n\t"           // s >= L, ordered
        "fld %%st(2)\n\t"
        "fsub %%st(5), %%st\n\t"      // x - sx
        "fabs\n\t"
        "fcomip %%st(6), %%st\n\t"    // against T
        "jbe 13f\n"                    // not greater, or unordered: out of the way
        "3:\n\t"
        "testb %b[esc], %b[esc]\n\t"
        "jnz 8f\n"
        "4:\n\t"                      // y2 x2 xb yc sx T L
        "fsubrp %%st, %%st(1)\n\t"    // d xb yc sx T L
        "fxch %%st(1)\n\t"            // xb d yc
        "fadd %%st(0), %%st\n\t"      // 2x d yc
        "fmulp %%st, %%st(2)\n\t"     // d 2xy sx T L
        "fldl %[cx]\n\t"
        "fadd %%st(1), %%st\n\t"      // xb' d 2xy
        "fxch %%st(1)\n\t"
        "faddl %[cx]\n\t"             // xa' xb' 2xy
        "fxch %%st(2)\n\t"            // 2xy xb' xa'
        "faddl %[cy]\n\t"             // y' xb' xa'
        "fxch %%st(2)\n\t"            // xa' xb' y' sx T L
        "sub $1, %[n]\n\t"
        "jnz 1b\n\t"
        "mov $3, %[end]\n\t"
        "jmp 7f\n"
        "5:\n\t"                      // a save step: the caller's when it may poll
        "cmpw $1, %w[cd]\n\t"
        "jne 11f\n\t"
        "testw %w[n], %w[n]\n\t"
        "jz 9f\n"
        "11:\n\t"
        "fmul %%st(0), %%st\n\t"
        "fld %%st(2)\n\t"
        "fxch %%st(3)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fld %%st(1)\n\t"
        "fadd %%st(1), %%st\n\t"
        "fcomip %%st(7), %%st\n\t"    // y2 x2 xb yc sx T L
        "setae %b[esc]\n\t"
        "fld %%st(2)\n\t"             // sx := x, sy := y
        "fstp %%st(5)\n\t"
        "fld %%st(3)\n\t"
        "fstpt %[sy]\n\t"
        "subw $1, %w[cd]\n\t"
        "jnz 12f\n\t"
        "lea 1(%[mask], %[mask]), %[mask]\n\t"   // the countdown's end widens the mask
        "movw %[interval], %w[cd]\n"
        "12:\n\t"
        "testb %b[esc], %b[esc]\n\t"
        "jz 4b\n"
        "8:\n\t"
        "mov $2, %[end]\n"
        "6:\n\t"                      // y2 x2 xb yc sx T L
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"            // xb yc sx T L
        "jmp 10f\n"
        "13:\n\t"                     // x close or unordered
        "jp 3b\n\t"                   // unordered
        "fldt %[sy]\n\t"              // sy y2 x2 xb yc sx T L
        "fsubr %%st(4), %%st\n\t"     // y - sy
        "fabs\n\t"
        "fcomip %%st(6), %%st\n\t"
        "ja 3b\n\t"                   // greater
        "jp 3b\n\t"                   // unordered
        "mov $1, %[end]\n\t"
        "jmp 6b\n"
        "9:\n\t"
        "mov $0, %[end]\n"
        "7:\n\t"                      // xa xb y sx T L
        "fstp %%st(0)\n"              // xb y sx T L
        "10:\n\t"
        "fstpt %[x]\n\t"
        "fstpt %[y]\n\t"
        "fstpt %[sx]\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        : [n] "+r"(n), [cd] "+r"(countdown), [mask] "+r"(mask), [end] "=&r"(end), [esc] "=&q"(escaped),
          [x] "+m"(r.x), [y] "+m"(r.y), [sx] "+m"(r.sx), [sy] "+m"(r.sy)
        : [limit] "m"(r.limit), [tol] "m"(tol), [cx] "m"(r.cx), [cy] "m"(r.cy),
          [interval] "m"(periodicity_save_interval)
        : "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    r.counter = n;
    r.countdown = countdown;
    r.mask = mask;
    return end;
}

}  // namespace

void mandel_fpu387_setup()
{
    setup_colours(&fpu387_inside_colour, &fpu387_periodic_colour);
    periodicity_start = 0;
}

void mandel_fpu_setup()
{
    setup_colours(&fpu_inside_colour, &fpu_periodic_colour);
    periodicity_start = 0;
}

long double fpu87_atan2()
{
    uint64_t bx, by;
    std::memcpy(&bx, &z_new_float.x, sizeof bx);
    std::memcpy(&by, &z_new_float.y, sizeof by);
    if ((bx >> 48) == 0 && (by >> 48) == 0) return 0;
    ld x = z_new_float.x, y = z_new_float.y;
    ld ax = std::fabs(x), ay = std::fabs(y);
    ld pi = x87_pi();
    ld a;
    if (ax == ay) a = pi / 4;
    else if (ax > ay) a = std::atan(ay / ax);
    else a = pi / 2 - std::atan(ax / ay);
    if (x < 0) a = pi - a;
    return y < 0 ? -a : a;
}

int32_t mandel_fpu387_iterate()
{
    if (periodicity_check == 0) periodicity_start = 0;
    else if (pixel_run_restart) periodicity_start = maxiter - 250;
    orbit_point_count = 0;
    if (!poll_at_pixel_start(show_orbit || (orbitdelay != 0 && showdot >= 0), 5000)) return interrupted();

    ld x, y, cx, cy;
    uint32_t counter;
    start_values(x, y, cx, cy, counter);
    const DoubleComplex c_plain = {static_cast<double>(cx), static_cast<double>(cy)};   // doubles, exactly
    const ld limit = escape_limit;
    const ld tol = periodicity_tolerance;
    const uint32_t start = static_cast<uint32_t>(periodicity_start);
    ld sx = 0, sy = 0;
    uint32_t mask = 1;
    int16_t countdown = 1;

    // z1 without a test.
    {
        ld nx = x * x - y * y + cx;
        y = 2 * x * y + cy;
        x = nx;
    }
    ld x2, y2;
    bool escaped;
    // While the counter is at or above the periodicity start and no orbit is
    // shown, the plain iteration; the counter only falls, so once.
    if (!show_orbit) {
        PlainRun run = {x, y, limit, c_plain.x, c_plain.y, counter, start};
        int end = plain_run_387(run);
        x = run.x;
        y = run.y;
        counter = run.counter;
        if (end != 2) {
            escaped = end == 1;
            x2 = x * x;
            y2 = y * y;
            goto done;
        }
    }
    for (;;) {
        if (!show_orbit && counter < start) {
            // The steps run on the register stack, but for a save that ends
            // the countdown and may poll, which comes back here.
            PeriodicRun run = {x, y, sx, sy, escape_limit, periodicity_tolerance, c_plain.x, c_plain.y,
                               counter, mask, static_cast<uint32_t>(countdown)};
            const uint32_t end = periodic_iterations_387(run);
            x = run.x;
            y = run.y;
            sx = run.sx;
            sy = run.sy;
            counter = run.counter;
            countdown = static_cast<int16_t>(run.countdown);
            mask = run.mask;
            if (end == PERIODIC_FOUND) {
                periodicity_start = -1;
                escape_iterations = maxiter;
                z_new_float = {static_cast<double>(x), static_cast<double>(y)};
                return finish(fpu387_periodic_colour);
            }
            if (end != PERIODIC_SAVE_STEP) {
                escaped = end == PERIODIC_ESCAPED;
                x2 = x * x;
                y2 = y * y;
                goto done;
            }
        }
        x2 = x * x;
        y2 = y * y;
        escaped = x2 + y2 >= limit;
        if (counter < start) {
            if (counter & mask) {
                if (std::fabs(x - sx) <= tol && std::fabs(y - sy) <= tol) {
                    periodicity_start = -1;
                    escape_iterations = maxiter;
                    z_new_float = {static_cast<double>(x), static_cast<double>(y)};
                    return finish(fpu387_periodic_colour);
                }
            } else {
                sx = x;
                sy = y;
                if (--countdown == 0) {
                    mask = 2 * mask + 1;
                    countdown = periodicity_save_interval;
                    if ((counter & 0xFFFF) == 0 && poll_events() != 0) return interrupted();
                }
            }
        }
        if (escaped) break;
        y = 2 * x * y + cy;
        x = x2 - y2 + cx;
        if (show_orbit) {
            z_new_float = {static_cast<double>(x), static_cast<double>(y)};
            plot_orbit_point_float(z_new_float.x, z_new_float.y, -1);
        }
        if (--counter == 0) break;
    }
done:
    z_new_float = {static_cast<double>(x), static_cast<double>(y)};
    if (!escaped) {
        periodicity_start = -1;
        escape_iterations = maxiter;
        return finish(fpu387_inside_colour);
    }
    modulus_sq = static_cast<double>(x2 + y2);
    periodicity_start = counter >= 10 ? static_cast<int32_t>(counter - 10) : 0;
    int32_t n = maxiter - static_cast<int32_t>(counter);
    if (n == 0) n = 1;
    escape_iterations = n;
    keyboard_check_countdown = static_cast<int16_t>(keyboard_check_countdown - n);
    int32_t result;
    if (outside == -1) result = n;
    else if (outside >= 0) result = outside;
    else result = fpu387_outside_color(x, y, n);
    return finish(result);
}

int32_t mandel_fpu87_iterate()
{
    if (periodicity_check == 0 || inside == -59) periodicity_start = 0;
    else if (pixel_run_restart) periodicity_start = maxiter - 250;
    orbit_point_count = 0;
    fpu_saved_z = {0, 0};
    fpu_save_mask = periodicity_initial_mask;
    int16_t countdown = 1;
    if (!poll_at_pixel_start(show_orbit != 0, 1000)) return interrupted();

    ld x, y, cx, cy;
    uint32_t counter;
    start_values(x, y, cx, cy, counter);
    const ld limit = escape_limit;
    const ld tol = periodicity_tolerance;
    const uint32_t start = static_cast<uint32_t>(periodicity_start);
    {
        ld nx = x * x - y * y + cx;
        y = 2 * x * y + cy;
        x = nx;
    }
    ld x2 = 0, y2 = 0;
    bool escaped = false;
    for (;;) {
        if (outside <= -2) z_new_float = {static_cast<double>(x), static_cast<double>(y)};
        if ((counter & 0x3FFF) == 0 && poll_events() != 0) return interrupted();
        if (halves_below(counter, start)) {
            if (counter & static_cast<uint32_t>(fpu_save_mask)) {
                if (std::fabs(x - fpu_saved_z.x) <= tol && std::fabs(y - fpu_saved_z.y) <= tol) {
                    periodicity_start = -1;
                    escape_iterations = maxiter;
                    keyboard_check_countdown =
                        static_cast<int16_t>(keyboard_check_countdown - (maxiter - static_cast<int32_t>(counter)));
                    return finish(fpu_periodic_colour);
                }
            } else {
                fpu_saved_z = {static_cast<double>(x), static_cast<double>(y)};
                if (--countdown == 0) {
                    fpu_save_mask = 2 * fpu_save_mask + 1;
                    countdown = periodicity_save_interval;
                }
            }
        }
        if (show_orbit) plot_orbit_point_float(static_cast<double>(x), static_cast<double>(y), -1);
        x2 = x * x;
        y2 = y * y;
        if (potential_on) modulus_sq = static_cast<double>(x2 + y2);
        if (x2 + y2 > limit) {
            escaped = true;
            break;
        }
        y = 2 * x * y + cy;
        x = x2 - y2 + cx;
        if (--counter == 0) break;
    }
    if (!escaped) {
        periodicity_start = -1;
        escape_iterations = maxiter;
        keyboard_check_countdown = static_cast<int16_t>(keyboard_check_countdown - maxiter);
        return finish(fpu_inside_colour);
    }
    periodicity_start = counter >= 10 ? static_cast<int32_t>(counter - 10) : 0;
    int32_t n = maxiter - static_cast<int32_t>(counter);
    if (n == 0) n = 1;
    escape_iterations = n;
    keyboard_check_countdown = static_cast<int16_t>(keyboard_check_countdown - n);
    int32_t result;
    if (outside == -1) result = n;
    else if (outside >= 0) result = outside;
    else result = fpu_outside_color(x, y, n);
    return finish(result);
}

int16_t escape_time_pixel_fast_float()
{
    if (invert_mode) {
        invert_pixel_coordinate(&pixel_point_float);
    } else {
        pixel_point_float.x = *pixel_coord_fns.real_float();
        pixel_point_float.y = *pixel_coord_fns.imag_float();
    }
    int32_t r = fpu_mandel_loop();
    if (r < 0) {
        pixel_color = static_cast<int16_t>(pixel_iterations);
        return pixel_color;
    }
    if (potential_on) pixel_iterations = potential_color(modulus_sq, escape_iterations);
    if ((log_table != nullptr || log_table_on_the_fly) &&
        (escape_iterations < maxiter || (inside < 0 && pixel_iterations == maxiter)))
        pixel_iterations = log_map_color(pixel_iterations);
    pixel_color = fold_color(pixel_iterations);
    if (pixel_color <= 0 && drawing_mode == 'b' && debugflag != 470) pixel_color = 1;
    plot_hook(pixel_col, pixel_row, pixel_color);
    return pixel_color;
}
