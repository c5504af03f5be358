#include "formulas/fast_fixed_loop.h"

#include <algorithm>
#include <cstddef>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/log_map.h"
#include "engine/watch.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "state/run_state.h"
#include "services/later_routines.h"
#include "services/machine.h"
#include "formulas/pixel_coordinates.h"

FixedComplex fast_z_fixed = {0, 0};
FixedComplex fast_c_fixed = {0, 0};
int32_t fast_counter = 0;
int32_t fast_periodicity_threshold = 0;
FixedComplex fast_saved_z_fixed = {0, 0};
int32_t fast_save_mask = 1;
int16_t fast_save_countdown = 1;
uint8_t fast_found_periodic = 0;
int16_t fast_fixed_path_taken = 0;

namespace {

constexpr int16_t julia_type = 1;
constexpr int64_t square_limit = int64_t(1) << 60;   // 4.0 squared at 29 fraction bits

// Interval check inside a pixel: every 32,768 iterations.
bool poll_inside(uint32_t counter) { return (counter & 0x7FFF) == 0 && poll_events() != 0; }

// The counter value down to which the loop needs neither the periodicity
// step nor the interval poll: the next multiple of 32,768 at or below the
// counter, or the last value at or above the threshold.
uint32_t plain_run_bound(uint32_t counter, uint32_t threshold)
{
    uint32_t bound = counter & ~0x7FFFu;
    if (threshold != 0 && threshold - 1 > bound) bound = threshold - 1;
    return bound;
}

uint16_t hi(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16); }
uint16_t lo(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v)); }
int32_t with_hi(int32_t v, int32_t upper) { return static_cast<int32_t>((static_cast<uint32_t>(upper) << 16) | lo(v)); }

// The threshold test of the 16-bit paths: the halves compared separately.
bool halves_below_threshold()
{
    return hi(fast_periodicity_threshold) >= hi(fast_counter) && lo(fast_periodicity_threshold) >= lo(fast_counter);
}

bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }
bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Square of a 32-bit magnitude that stands for 4|v| (31 fraction bits) at 29
// fraction bits, from the 16-bit halves without the low-by-low product.
int64_t square_from_halves(uint32_t a)
{
    uint64_t h = a >> 16, l = a & 0xFFFF;
    return static_cast<int64_t>(((h * h << 32) + (h * l << 17) + (uint64_t(1) << 32)) >> 33);
}
// 2|x y| at 29 fraction bits from the magnitudes 4|x| and 4|y|.
int64_t cross_from_halves(uint32_t a, uint32_t b)
{
    uint64_t ah = a >> 16, al = a & 0xFFFF, bh = b >> 16, bl = b & 0xFFFF;
    return static_cast<int64_t>(((ah * bh << 32) + ((ah * bl + al * bh) << 16) + (uint64_t(1) << 31)) >> 32);
}

// One periodicity step of the slow tail, below the threshold: on counts
// inside the mask, whether (x, y) matches the saved value within tol (the
// differences compared at the width of W); otherwise the value is saved and
// the mask widens every periodicity_save_interval saves.
template <class W>
[[gnu::always_inline]] inline bool periodicity_step(uint32_t counter, uint32_t& mask, int16_t& countdown, int32_t x,
                                                    int32_t y, int32_t& sx, int32_t& sy, W tol)
{
    if (counter & mask) return static_cast<W>(x ^ sx) <= tol && static_cast<W>(y ^ sy) <= tol;
    sx = x;
    sy = y;
    if (--countdown == 0) {
        mask = 2 * mask + 1;
        countdown = periodicity_save_interval;
    }
    return false;
}

}  // namespace

void fixed_periodicity_check()
{
    if (fast_counter & fast_save_mask) {
        int32_t dx = fast_z_fixed.x ^ fast_saved_z_fixed.x, dy = fast_z_fixed.y ^ fast_saved_z_fixed.y;
        const int32_t tol = periodicity_tolerance_fixed;
        bool close = hi(dx) <= hi(tol) && lo(dx) <= lo(tol) && hi(dy) <= hi(tol) && lo(dy) <= lo(tol);
        if (!close) return;
        fast_found_periodic = 1;
        fast_counter = 1;
    }
    fast_saved_z_fixed = fast_z_fixed;
    if (--fast_save_countdown == 0) {
        fast_save_mask = 2 * fast_save_mask + 1;
        fast_save_countdown = periodicity_save_interval;
    }
}

// One step of the 386 path with 32-bit values: z := z*z + c, or false with z
// kept when z has escaped (a square too large, or |z|^2 at the limit).
[[gnu::always_inline]] inline bool full_step(int32_t& x, int32_t& y, uint32_t cx, uint32_t cy, uint32_t limit)
{
    const int64_t xx = int64_t(x) * x;
    const int64_t yy = int64_t(y) * y;
    if ((xx | yy) >= square_limit) return false;
    const uint32_t x2 = static_cast<uint32_t>(xx >> 29), y2 = static_cast<uint32_t>(yy >> 29);
    if (x2 + y2 >= limit) return false;
    const uint32_t xy2 = static_cast<uint32_t>((int64_t(x) * y) >> 28);
    x = static_cast<int32_t>(x2 - y2 + cx);
    y = static_cast<int32_t>(xy2 + cy);
    return true;
}

enum class CheckedEnd { stretch_done, escaped, periodic };

// Steps with the periodicity step after each, from the counter down to bound
// (above it); a periodic orbit ends with the counter at the value of the
// step that found it, an escape with z as before the step.
[[gnu::always_inline]] inline CheckedEnd checked_run(int32_t& x, int32_t& y, uint32_t& counter, uint32_t bound,
                                                     uint32_t cx, uint32_t cy, uint32_t limit, uint32_t& mask,
                                                     int16_t& countdown, int32_t& sx, int32_t& sy, uint32_t tol)
{
    for (; counter > bound; --counter) {
        if (!full_step(x, y, cx, cy, limit)) return CheckedEnd::escaped;
        if (periodicity_step(counter, mask, countdown, x, y, sx, sy, tol)) return CheckedEnd::periodic;
    }
    return CheckedEnd::stretch_done;
}

#if defined(__x86_64__)
// The 386 step on x86-64 in assembly, so that the plain run and the checked
// run each keep every value in a register whatever the compiler makes of the
// code around them, and a step that checks costs what a plain one does.
//
// x and y are the new value's sums in 64 bits, x2 - y2 + cx and
// (x y >> 28) + cy, not cut to 32 bits: their low halves are the 386 values.
// Without the sign extension a step's dependency chain (x x, its shift, + cx,
// - y2) takes 6 cycles instead of 7, and the checking run needs that slack
// for its compare and its save: with the sign extension a checking step
// measured 1.23 times a plain one, and no order of its instructions tried
// came below 1.14.  A sum stays below 2^32 in size (see asm_takes), so its
// square fits in 64 bits unsigned and the squares shift logically.  A sum
// that leaves 32 bits has a square of 2^62 or more and fails the escape
// test; the way out then cuts x and y to 32 bits and starts the run again
// (PELGRAVE_FIXED_CUT), so that such a sum never reaches the product x y.
// a, d and c take copies of x and y as the factors.
//
// On the processor measured (an AMD Zen 4) the speed of these loops hangs on
// details that change no result, each worth a cycle a step or more; they
// were found by timing orders of the same instructions against each other:
// - the instructions come in the order that measured fastest, the step's
//   two halves interleaved;
// - cx and cy are the base of the step's additions and stay out of rbp and
//   r13 (the constraint Q: rax, rbx, rcx or rdx), where the address would
//   carry a displacement: a step with one there measured 7 cycles;
// - the checking loop forms its escape sum with a displacement, as
//   a + d + 1 <= limit: a checking step then takes the chain's 6 cycles,
//   0.95 of a plain step, and 7 without it (in the plain loop the same
//   measured 7 cycles against 6.3);
// - each loop starts on 64 bytes.
//
// The squares and the escape test: x2 = xx >> 29 and y2 = yy >> 29, summed
// in 64 bits.  With a limit of at most 2^31 one test of the sum is the same
// as the two tests of full_step, since a square of 2^60 or more gives a half
// of 2^31 or more.
#define PELGRAVE_FIXED_SQUARES(limit)          \
    "mov %[x], %[a]\n\t"                       \
    "imul %[a], %[a]\n\t"                      \
    "mov %[y], %[d]\n\t"                       \
    "imul %[d], %[d]\n\t"                      \
    "shr $29, %[a]\n\t"                        \
    "shr $29, %[d]\n\t"                        \
    "lea (%[a],%[d]), %[f]\n\t"                \
    "cmp " limit ", %[f]\n\t"
// The new value from the squares in a and d.
#define PELGRAVE_FIXED_NEW_Z                   \
    "mov %[x], %[c]\n\t"                       \
    "imul %[y], %[c]\n\t"                      \
    "lea (%[cx],%[a]), %[x]\n\t"               \
    "sub %[d], %[x]\n\t"                       \
    "sar $28, %[c]\n\t"                        \
    "lea (%[cy],%[c]), %[y]\n\t"
// At 8, where the escape test failed: with x and y in 32 bits the orbit has
// escaped (on to the label 'escaped'); otherwise both are cut to 32 bits and
// the run starts again at 0 with the same counter.
#define PELGRAVE_FIXED_CUT(escaped)            \
    "8:\n\t"                                   \
    "movslq %k[x], %[a]\n\t"                   \
    "cmp %[a], %[x]\n\t"                       \
    "jne 10f\n\t"                              \
    "movslq %k[y], %[a]\n\t"                   \
    "cmp %[a], %[y]\n\t"                       \
    "je " escaped "\n"                          \
    "10:\n\t"                                  \
    "movslq %k[x], %[x]\n\t"                   \
    "movslq %k[y], %[y]\n\t"                   \
    "jmp 0b\n"

struct FixedOrbit {
    int64_t x, y;           // sign-extended on the way in; sums on the way out
    uint64_t cx, cy;        // sign-extended
    uint64_t limit;
    uint32_t counter;
};

// Whether the assembly takes the orbit: a limit of at most 2^31, which
// every shift of 29 bits or fewer gives, and a cy that keeps the sum
// (x y >> 28) + cy, at least cy - limit - 1, above -2^32.  x2 - y2 + cx
// stays within 2^32 for every cx.
bool asm_takes(uint32_t limit, int32_t cy) { return limit <= 0x80000000u && cy >= INT32_MIN + 2; }

// Steps from the counter down to bound (below it), no periodicity step and no
// poll; false when z escapes, with z as before that step.  The loop is
// rotated: the squares and the escape test of the next step close it.  The
// counter goes first; at the bound the step it counted is done on the way
// out (7).
[[gnu::noinline]] bool plain_run_386(FixedOrbit& o, uint32_t bound)
{
    int64_t x = o.x, y = o.y, a, c, d, f;
    uint32_t counter = o.counter;
    asm("0:\n\t" PELGRAVE_FIXED_SQUARES("%[lim]")
        "jae 8f\n\t"
        ".p2align 6\n"
        "1:\n\t"
        "dec %[cnt]\n\t"
        "cmp %[bound], %[cnt]\n\t"
        "je 7f\n\t"
        "mov %[x], %[c]\n\t"
        "lea (%[cx],%[a]), %[x]\n\t"
        "sub %[d], %[x]\n\t"
        "imul %[y], %[c]\n\t"
        "sar $28, %[c]\n\t"
        "lea (%[cy],%[c]), %[y]\n\t"
        "mov %[x], %[a]\n\t"
        "imul %[a], %[a]\n\t"
        "shr $29, %[a]\n\t"
        "mov %[y], %[d]\n\t"
        "imul %[d], %[d]\n\t"
        "shr $29, %[d]\n\t"
        "lea (%[a],%[d]), %[f]\n\t"
        "cmp %[lim], %[f]\n\t"
        "jb 1b\n\t" PELGRAVE_FIXED_CUT("11f")
        "7:\n\t" PELGRAVE_FIXED_NEW_Z
        "mov $1, %k[f]\n\t"
        "jmp 9f\n"
        "11:\n\t"
        "xor %k[f], %k[f]\n"
        "9:"
        : [x] "+r"(x), [y] "+r"(y), [cnt] "+r"(counter), [a] "=&r"(a), [c] "=&r"(c), [d] "=&r"(d), [f] "=&r"(f)
        : [cx] "Q"(o.cx), [cy] "Q"(o.cy), [lim] "r"(o.limit), [bound] "r"(bound)
        : "cc");
    o.x = x;
    o.y = y;
    o.counter = counter;
    return f != 0;
}

// Save points are the counters with no bit of the mask set.  The largest at
// or below v: a v that meets the mask at its highest bit k loses that bit and
// takes the bits below it that the mask leaves free.  Below a save point s
// the next is (s - 1) & ~mask.
uint32_t save_point_at_or_below(uint32_t v, uint32_t mask)
{
    const uint32_t met = v & mask;
    if (met == 0) return v;
    const uint32_t bit = uint32_t(1) << (31 - __builtin_clz(met));
    return (v & ~(bit | (bit - 1))) | (~mask & (bit - 1));
}

// The save point at which a countdown of n saves ends, counting from v down
// (v included); 0 when fewer than n are left above 0.  n is at least 1.
uint32_t widen_point(uint32_t v, uint32_t mask, uint32_t n)
{
    uint32_t s = save_point_at_or_below(v, mask);
    while (--n != 0 && s != 0) s = (s - 1) & ~mask;
    return s;
}

// The save points above lo and at or below hi.
uint32_t saves_between(uint32_t lo, uint32_t hi, uint32_t mask)
{
    uint32_t n = 0;
    for (uint32_t s = save_point_at_or_below(hi, mask); s > lo; s = (s - 1) & ~mask) ++n;
    return n;
}

// What the checking loop keeps in memory, behind one register, so that the
// limit and cy stay in registers and the sanitizers' frame still has a
// register for each operand: the tolerance, the counter of the last
// widening (0 for none), the next stop, the mask and the save interval.
// With the limit and cy read from memory instead, a checking step measured
// 1.4 % dearer than a plain one on one processor; this way it costs about
// the same.  The assembly uses the offsets.
struct CheckedMemory {
    uint32_t tol, anchor, stop, mask;
    uint16_t interval;
};
static_assert(offsetof(CheckedMemory, tol) == 0 && offsetof(CheckedMemory, anchor) == 4 &&
              offsetof(CheckedMemory, stop) == 8 && offsetof(CheckedMemory, mask) == 12 &&
              offsetof(CheckedMemory, interval) == 16);

// Steps below the threshold from the counter down to the next multiple of
// 32,768, each followed by the periodicity step; a periodic orbit ends with
// the counter at the value of the step that found it.
//
// The save takes no branch (a save point's exit from a loop would be
// mispredicted on long stretches): on a counter with no bit of the mask set,
// conditional moves save z.  The countdown of saves is not kept step by
// step: the save point where it ends (the widen point) is worked out ahead,
// and the loop leaves only at the next stop, the widen point or the next
// poll point, whichever comes first.  At a widen point the step saves, the
// mask widens and the next widen point is worked out (in the assembly, as
// widen_point does).  The countdown is counted back on the way out.  The
// caller sends only countdowns from 1 to the save interval here, so that
// working out a widen point takes a few save points, not thousands.
[[gnu::noinline]] CheckedEnd checked_run_386(FixedOrbit& o, uint32_t& mask, int16_t& countdown, int32_t& sx,
                                             int32_t& sy, uint32_t tol)
{
    int64_t x = o.x, y = o.y, a, c, d, f;
    const uint32_t start = o.counter;
    uint32_t counter = start;
    uint32_t px = static_cast<uint32_t>(sx), py = static_cast<uint32_t>(sy);
    const uint32_t stop = std::max(widen_point(counter, mask, static_cast<uint16_t>(countdown)), counter & ~0x7FFFu);
    CheckedMemory k{tol, 0, stop, mask, static_cast<uint16_t>(periodicity_save_interval)};
    asm("0:\n\t"
        "cmp 8(%[k]), %[cnt]\n\t"
        "je 4f\n\t" PELGRAVE_FIXED_SQUARES("%[lim]")
        "jae 8f\n\t"
        ".p2align 6\n"
        "1:\n\t"
        "mov %[x], %[c]\n\t"
        "lea (%[cx],%[a]), %[x]\n\t"
        "imul %[y], %[c]\n\t"
        "sub %[d], %[x]\n\t"
        "mov %[x], %[a]\n\t"
        "sar $28, %[c]\n\t"
        "lea (%[cy],%[c]), %[y]\n\t"
        "mov %[y], %[d]\n\t"
        "imul %[a], %[a]\n\t"
        "shr $29, %[a]\n\t"
        "imul %[d], %[d]\n\t"
        "shr $29, %[d]\n\t"
        // x against the saved x first, which is far on nearly every step.
        "mov %k[x], %k[f]\n\t"
        "xor %[sx], %k[f]\n\t"
        "cmp (%[k]), %k[f]\n\t"
        "jbe 6f\n\t"
        "3:\n"
        "test 12(%[k]), %[cnt]\n\t"
        "cmovz %k[x], %[sx]\n\t"
        "cmovz %k[y], %[sy]\n\t"
        "dec %[cnt]\n\t"
        "cmp 8(%[k]), %[cnt]\n\t"
        "je 4f\n\t"
        "lea 1(%[a],%[d]), %[f]\n\t"
        "cmp %[lim], %[f]\n\t"
        "jbe 1b\n\t" PELGRAVE_FIXED_CUT("11f")
        // x close: on a counter that compares, y decides.
        "6:\n\t"
        "test 12(%[k]), %[cnt]\n\t"
        "jz 3b\n\t"
        "mov %k[y], %k[f]\n\t"
        "xor %[sy], %k[f]\n\t"
        "cmp (%[k]), %k[f]\n\t"
        "ja 3b\n\t"
        "mov $2, %k[f]\n\t"
        "jmp 9f\n"
        // At the stop: a poll point ends the stretch; a widen point saves,
        // widens the mask (f), works out the next stop and goes on.
        "4:\n\t"
        "test $0x7FFF, %[cnt]\n\t"
        "jz 7f\n\t" PELGRAVE_FIXED_SQUARES("%[lim]")
        "jae 8b\n\t" PELGRAVE_FIXED_NEW_Z
        "mov %k[x], %[sx]\n\t"
        "mov %k[y], %[sy]\n\t"
        "mov 12(%[k]), %k[f]\n\t"
        "lea 1(%q[f],%q[f]), %k[f]\n\t"
        "mov %k[f], 12(%[k])\n\t"
        "mov %[cnt], 4(%[k])\n\t"
        // a: the largest save point at or below cnt - 1.
        "lea -1(%q[cnt]), %k[a]\n\t"
        "mov %k[a], %k[d]\n\t"
        "and %k[f], %k[d]\n\t"
        "jz 21f\n\t"
        "bsr %k[d], %k[d]\n\t"
        "xor %k[c], %k[c]\n\t"
        "bts %k[d], %k[c]\n\t"
        "lea -1(%q[c]), %k[d]\n\t"
        "add %k[c], %k[c]\n\t"
        "dec %k[c]\n\t"
        "not %k[c]\n\t"
        "and %k[c], %k[a]\n\t"
        "mov %k[f], %k[c]\n\t"
        "not %k[c]\n\t"
        "and %k[c], %k[d]\n\t"
        "or %k[d], %k[a]\n"
        "21:\n\t"
        // Down interval - 1 more save points, not below 0.
        "mov %k[f], %k[c]\n\t"
        "not %k[c]\n\t"
        "movzwl 16(%[k]), %k[f]\n"
        "22:\n\t"
        "dec %k[f]\n\t"
        "jz 23f\n\t"
        "test %k[a], %k[a]\n\t"
        "jz 23f\n\t"
        "dec %k[a]\n\t"
        "and %k[c], %k[a]\n\t"
        "jmp 22b\n"
        "23:\n\t"
        "lea -1(%q[cnt]), %k[d]\n\t"
        "and $0xFFFF8000, %k[d]\n\t"
        "cmp %k[d], %k[a]\n\t"
        "cmovb %k[d], %k[a]\n\t"
        "mov %k[a], 8(%[k])\n\t"
        "dec %[cnt]\n\t"
        "cmp 8(%[k]), %[cnt]\n\t"
        "je 4b\n\t" PELGRAVE_FIXED_SQUARES("%[lim]")
        "jb 1b\n\t"
        "jmp 8b\n"
        "7:\n\t"
        "xor %k[f], %k[f]\n\t"
        "jmp 9f\n"
        "11:\n\t"
        "mov $1, %k[f]\n"
        "9:"
        : [x] "+r"(x), [y] "+r"(y), [cnt] "+r"(counter), [sx] "+r"(px), [sy] "+r"(py), [a] "=&r"(a),
          [c] "=&r"(c), [d] "=&r"(d), [f] "=&r"(f)
        : [cx] "Q"(o.cx), [cy] "Q"(o.cy), [lim] "r"(o.limit), [k] "r"(&k)
        : "cc", "memory");
    // The steps that ran are those above the counter, down from the last
    // widening or from the start.
    mask = k.mask;
    const int16_t from = k.anchor != 0 ? periodicity_save_interval : countdown;
    const uint32_t top = k.anchor != 0 ? k.anchor - 1 : start;
    countdown = static_cast<int16_t>(from - static_cast<int16_t>(saves_between(counter, top, mask)));
    o.x = x;
    o.y = y;
    o.counter = counter;
    sx = static_cast<int32_t>(px);
    sy = static_cast<int32_t>(py);
    return f == 0 ? CheckedEnd::stretch_done : f == 1 ? CheckedEnd::escaped : CheckedEnd::periodic;
}
#undef PELGRAVE_FIXED_SQUARES
#undef PELGRAVE_FIXED_NEW_Z
#undef PELGRAVE_FIXED_CUT
#endif

// 386, values in 32-bit registers, 64-bit squares.
int16_t mandel_fixed_iterate386_full()
{
    int32_t x = fast_z_fixed.x, y = fast_z_fixed.y;
    const uint32_t cx = static_cast<uint32_t>(fast_c_fixed.x), cy = static_cast<uint32_t>(fast_c_fixed.y);
    const uint32_t limit = static_cast<uint32_t>(fast_escape_limit_fixed);
    const uint32_t tol = static_cast<uint32_t>(periodicity_tolerance_fixed);
    const uint32_t threshold = static_cast<uint32_t>(fast_periodicity_threshold);
    uint32_t counter = static_cast<uint32_t>(fast_counter);
    uint32_t mask = static_cast<uint32_t>(fast_save_mask);
    int16_t countdown = fast_save_countdown;
    int32_t sx = fast_saved_z_fixed.x, sy = fast_saved_z_fixed.y;
    int16_t result = 0;
#if defined(__x86_64__)
    const bool in_assembly = asm_takes(limit, static_cast<int32_t>(cy));
    auto orbit = [&] {
        return FixedOrbit{x, int64_t(y), static_cast<uint64_t>(int64_t(static_cast<int32_t>(cx))),
                          static_cast<uint64_t>(int64_t(static_cast<int32_t>(cy))), limit, counter};
    };
    auto take = [&](const FixedOrbit& o) {
        x = static_cast<int32_t>(o.x);
        y = static_cast<int32_t>(o.y);
        counter = o.counter;
    };
#endif
    for (;;) {
        // Iterations that need no periodicity step and no poll.
        const uint32_t bound = plain_run_bound(counter, threshold);
#if defined(__x86_64__)
        // A run of a few steps (after a pixel that stayed, one) is not worth
        // the call.
        if (in_assembly && counter > bound && counter - bound > 4) {
            FixedOrbit o = orbit();
            const bool stayed = plain_run_386(o, bound);
            take(o);
            if (!stayed) goto escaped;
        }
#endif
        for (; counter > bound; --counter) {
            if (!full_step(x, y, cx, cy, limit)) goto escaped;
        }
        if (counter == 0) break;
        // Below the threshold, down to the next poll: the same steps with
        // the periodicity step after each.  A failed square test leaves the
        // state as the tail below would.  The assembly takes the stretch
        // from its first step: with its step as fast as a plain one, taking
        // the first 16 steps in C++ instead measured 0.4 to 0.7 % slower in
        // whole images.  The C++ loop takes what the assembly leaves: other
        // processors, other limits, and countdowns outside 1 to the interval.
        if (counter < threshold) {
            const uint32_t poll_point = counter & ~0x7FFFu;
            CheckedEnd end = CheckedEnd::stretch_done;
#if defined(__x86_64__)
            if (in_assembly && counter > poll_point && countdown >= 1 && countdown <= periodicity_save_interval) {
                FixedOrbit o = orbit();
                end = checked_run_386(o, mask, countdown, sx, sy, tol);
                take(o);
            }
#endif
            if (end == CheckedEnd::stretch_done)
                end = checked_run(x, y, counter, poll_point, cx, cy, limit, mask, countdown, sx, sy, tol);
            if (end == CheckedEnd::escaped) goto escaped;
            if (end == CheckedEnd::periodic) {
                fast_found_periodic = 1;
                counter = 0;
                goto escaped;
            }
            if (counter == 0) break;
        }
        int64_t xx = int64_t(x) * x;
        if (xx >= square_limit) break;
        int64_t yy = int64_t(y) * y;
        if (yy >= square_limit) break;
        uint32_t x2 = static_cast<uint32_t>(xx >> 29), y2 = static_cast<uint32_t>(yy >> 29);
        if (x2 + y2 >= limit) break;
        uint32_t xy2 = static_cast<uint32_t>((int64_t(x) * y) >> 28);
        x = static_cast<int32_t>(x2 - y2 + cx);
        y = static_cast<int32_t>(xy2 + cy);
        if (counter < threshold && periodicity_step(counter, mask, countdown, x, y, sx, sy, tol)) {
            fast_found_periodic = 1;
            counter = 0;
            break;
        }
        if (poll_inside(counter)) {
            result = -1;
            break;
        }
        if (--counter == 0) break;
    }
escaped:
    fast_counter = static_cast<int32_t>(counter);
    fast_save_mask = static_cast<int32_t>(mask);
    fast_save_countdown = countdown;
    fast_saved_z_fixed = {sx, sy};
    fast_z_fixed = {x, y};
    return result;
}

// 386 with the upper halves only (13 fraction bits), sign-extended.
int16_t mandel_fixed_iterate386_short()
{
    int32_t x = static_cast<int16_t>(hi(fast_z_fixed.x)), y = static_cast<int16_t>(hi(fast_z_fixed.y));
    const int32_t cx = static_cast<int16_t>(hi(fast_c_fixed.x)), cy = static_cast<int16_t>(hi(fast_c_fixed.y));
    const uint16_t limit = hi(fast_escape_limit_fixed);
    const uint16_t tol = hi(periodicity_tolerance_fixed);
    const uint32_t threshold = static_cast<uint32_t>(fast_periodicity_threshold);
    uint32_t counter = static_cast<uint32_t>(fast_counter);
    uint32_t mask = static_cast<uint32_t>(fast_save_mask);
    int16_t countdown = fast_save_countdown;
    int32_t sx = static_cast<int16_t>(hi(fast_saved_z_fixed.x)), sy = static_cast<int16_t>(hi(fast_saved_z_fixed.y));
    int16_t result = 0;
    for (;;) {
        // Iterations that need no periodicity step and no poll.  Below the
        // escape test |x|, |y| < 2^14, so (2xy) >> 13 is xy >> 12.
        for (const uint32_t bound = plain_run_bound(counter, threshold); counter > bound; --counter) {
            uint32_t xx = static_cast<uint32_t>(x * x);
            uint32_t yy = static_cast<uint32_t>(y * y);
            if ((xx | yy) & 0xF0000000u) goto escaped;
            uint32_t x2 = xx >> 13, y2 = yy >> 13;
            if (static_cast<uint16_t>(x2 + y2) >= limit) goto escaped;
            int32_t xy2 = (x * y) >> 12;
            int32_t nx = static_cast<int32_t>(x2 - y2) + cx;
            int32_t ny = xy2 + cy;
            // The 16-bit truncation only matters when a sum leaves 16 bits;
            // kept off the common path.
            if (__builtin_expect(static_cast<uint32_t>(nx + 32768) > 0xFFFF || static_cast<uint32_t>(ny + 32768) > 0xFFFF, 0)) {
                nx = static_cast<int16_t>(static_cast<uint16_t>(nx));
                ny = static_cast<int16_t>(static_cast<uint16_t>(ny));
                asm volatile("" : "+r"(nx), "+r"(ny));
            }
            x = nx;
            y = ny;
        }
        if (counter == 0) break;
        // Below the threshold, down to the next poll: the tail's steps with
        // the periodicity step after each, in one loop.
        if (counter < threshold) {
            for (const uint32_t bound = counter & ~0x7FFFu; counter > bound;) {
                uint32_t xx = static_cast<uint32_t>(x * x);
                uint32_t yy = static_cast<uint32_t>(y * y);
                if ((xx | yy) & 0xF0000000u) goto escaped;
                uint32_t x2 = xx >> 13, y2 = yy >> 13;
                if (static_cast<uint16_t>(x2 + y2) >= limit) goto escaped;
                int32_t xy2 = static_cast<int32_t>(static_cast<uint32_t>(x * y) << 1) >> 13;
                x = static_cast<int16_t>(static_cast<uint16_t>(x2 - y2 + static_cast<uint32_t>(cx)));
                y = static_cast<int16_t>(static_cast<uint16_t>(xy2 + cy));
                if (periodicity_step(counter, mask, countdown, x, y, sx, sy, tol)) {
                    fast_found_periodic = 1;
                    counter = 0;
                    goto escaped;
                }
                --counter;
            }
            if (counter == 0) break;
        }
        uint32_t xx = static_cast<uint32_t>(x * x);
        if (xx & 0xF0000000u) break;
        uint32_t yy = static_cast<uint32_t>(y * y);
        if (yy & 0xF0000000u) break;
        uint32_t x2 = xx >> 13, y2 = yy >> 13;
        if (static_cast<uint16_t>(x2 + y2) >= limit) break;
        int32_t xy2 = static_cast<int32_t>(static_cast<uint32_t>(x * y) << 1) >> 13;
        x = static_cast<int16_t>(static_cast<uint16_t>(x2 - y2 + static_cast<uint32_t>(cx)));
        y = static_cast<int16_t>(static_cast<uint16_t>(xy2 + cy));
        if (counter < threshold && periodicity_step(counter, mask, countdown, x, y, sx, sy, tol)) {
            fast_found_periodic = 1;
            counter = 0;
            break;
        }
        if (poll_inside(counter)) {
            result = -1;
            break;
        }
        if (--counter == 0) break;
    }
escaped:
    fast_counter = static_cast<int32_t>(counter);
    fast_save_mask = static_cast<int32_t>(mask);
    fast_save_countdown = countdown;
    fast_saved_z_fixed = {with_hi(fast_saved_z_fixed.x, sx), with_hi(fast_saved_z_fixed.y, sy)};
    fast_z_fixed = {with_hi(fast_z_fixed.x, x), with_hi(fast_z_fixed.y, y)};
    return result;
}

// 16-bit registers: any signed overflow ends the pixel as escaped.
int16_t mandel_fixed_iterate16()
{
    int32_t x = static_cast<int16_t>(hi(fast_z_fixed.x)), y = static_cast<int16_t>(hi(fast_z_fixed.y));
    const int32_t cx = static_cast<int16_t>(hi(fast_c_fixed.x)), cy = static_cast<int16_t>(hi(fast_c_fixed.y));
    const uint16_t limit = hi(fast_escape_limit_fixed);
    for (;;) {
        int32_t tx = 2 * x, ty = 2 * y;
        if (!fits16(tx) || !fits16(ty)) break;
        int32_t x2 = (tx * tx) >> 15, y2 = (ty * ty) >> 15;
        if (!fits16(x2) || !fits16(y2)) break;
        int32_t s = x2 + y2;
        if (!fits16(s) || static_cast<uint16_t>(s) >= limit) break;
        if (--fast_counter == 0) break;
        int32_t xy = (tx * ty) >> 14;
        int32_t nx = x2 - y2 + cx, ny = xy + cy;
        if (!fits16(xy) || !fits16(nx) || !fits16(ny)) break;
        x = nx;
        y = ny;
        if (halves_below_threshold()) {
            fast_z_fixed = {with_hi(fast_z_fixed.x, x), with_hi(fast_z_fixed.y, y)};
            fixed_periodicity_check();
        }
        if (poll_inside(static_cast<uint32_t>(fast_counter))) return -1;
    }
    return 0;
}

// 32-bit values in memory, arithmetic on 16-bit halves; also the path of
// the orbit display.
int16_t mandel_fixed_iterate286()
{
    const int32_t cx = fast_c_fixed.x, cy = fast_c_fixed.y;
    for (;;) {
        int32_t x = fast_z_fixed.x, y = fast_z_fixed.y;
        uint32_t ax = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
        uint32_t ay = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
        if (ax >= (1u << 30) || ay >= (1u << 30)) break;
        uint32_t a = ax << 2, b = ay << 2;
        int64_t x2 = square_from_halves(a), y2 = square_from_halves(b);
        if (!fits32(x2 + y2)) break;
        if (--fast_counter == 0) break;
        int64_t nx = x2 - y2 + cx;
        if (!fits32(nx)) break;
        int64_t p = cross_from_halves(a, b);
        if (p >= (int64_t(1) << 31)) break;
        int64_t ny = ((x ^ y) < 0 ? -p : p) + cy;
        if (!fits32(ny)) break;
        fast_z_fixed = {static_cast<int32_t>(nx), static_cast<int32_t>(ny)};
        if (show_orbit) plot_orbit_point_fixed(fast_z_fixed.x, fast_z_fixed.y, -1);
        if (halves_below_threshold()) fixed_periodicity_check();
        if (poll_inside(static_cast<uint32_t>(fast_counter))) return -1;
    }
    return 0;
}

int32_t mandel_fixed_iterate()
{
    // 1. Where periodicity checking starts.
    if (periodicity_check == 0) fast_periodicity_threshold = 0;
    else if (pixel_run_restart) fast_periodicity_threshold = maxiter - 250;

    // 2. Start values.
    fast_counter = maxiter + 1;
    if (fractal_type == julia_type) {
        fast_z_fixed = fast_c_fixed;
        fast_c_fixed = param1_fixed;
    } else {
        fast_counter = maxiter;
        fast_z_fixed = {static_cast<int32_t>(static_cast<uint32_t>(param1_fixed.x) + static_cast<uint32_t>(fast_c_fixed.x)),
                        static_cast<int32_t>(static_cast<uint32_t>(param1_fixed.y) + static_cast<uint32_t>(fast_c_fixed.y))};
    }

    // 3. Periodicity state: the saved value's upper halves all ones.
    fast_found_periodic = 0;
    fast_save_mask = periodicity_initial_mask;
    fast_save_countdown = 1;
    fast_saved_z_fixed.x = with_hi(fast_saved_z_fixed.x, 0xFFFF);
    fast_saved_z_fixed.y = with_hi(fast_saved_z_fixed.y, 0xFFFF);
    orbit_point_count = 0;

    // 4. Polling between pixels.
    const bool shallow = static_cast<int16_t>(hi(delta_min_fixed)) > 8;
    keyboard_check_countdown = static_cast<int16_t>(keyboard_check_countdown - 1);
    if (keyboard_check_countdown < 0) {
        if (show_orbit || (orbitdelay != 0 && showdot >= 0)) {
            keyboard_check_countdown = 10;
        } else {
            int16_t interval = (cpu_type < 386 && !shallow) ? 500 : 5000;
            if (dot_mode == 11) interval = static_cast<int16_t>(interval / 2 / 2);
            keyboard_check_countdown = interval;
        }
        int16_t r = poll_events();
        if (r != 0) {
            keyboard_check_countdown = 0;
            if (r == 111 || r == 79) {
                wait_for_event();
                show_orbit = static_cast<int16_t>(1 - show_orbit);
            } else {
                pixel_iterations = -1;
                return -1;
            }
        }
    }

    // 5. Path choice.
    if (show_orbit) fast_fixed_path_taken = 3;
    else if (cpu_type >= 386) fast_fixed_path_taken = shallow ? 0 : 1;
    else fast_fixed_path_taken = shallow ? 2 : 3;
    int16_t status;
    switch (fast_fixed_path_taken) {
    case 0: status = mandel_fixed_iterate386_short(); break;
    case 1: status = mandel_fixed_iterate386_full(); break;
    case 2: status = mandel_fixed_iterate16(); break;
    default: status = mandel_fixed_iterate286(); break;
    }
    if (status < 0) {
        pixel_iterations = -1;
        return -1;
    }

    // 8. Exit.
    if (orbit_point_count != 0) erase_orbit();
    fast_periodicity_threshold = fast_counter - 10;
    int32_t n = maxiter - fast_counter;
    keyboard_check_countdown = static_cast<int16_t>(keyboard_check_countdown - n);
    if (n <= 0) n = 1;
    escape_iterations = n;
    int32_t result;
    if (n == maxiter) {
        fast_periodicity_threshold = maxiter;
        if (inside < 0) result = maxiter;
        else if (periodicity_check < 0 && fast_found_periodic == 1) result = 7;
        else result = inside;
    } else {
        result = outside < 0 ? n : outside;
    }
    pixel_iterations = result;
    return result;
}

int16_t escape_time_pixel_fast_fixed()
{
    fast_c_fixed = {pixel_coord_fns.real_fixed(), pixel_coord_fns.imag_fixed()};
    int32_t r = mandel_fixed_iterate();
    if (r < 0) {
        pixel_color = static_cast<int16_t>(pixel_iterations);
        return pixel_color;
    }
    if ((log_table != nullptr || log_table_on_the_fly) &&
        (escape_iterations < maxiter || (inside < 0 && pixel_iterations == maxiter)))
        pixel_iterations = log_map_color(pixel_iterations);
    pixel_color = fold_color(pixel_iterations);
    if (pixel_color <= 0 && drawing_mode == 'b' && debugflag != 470) pixel_color = 1;
    plot_hook(pixel_col, pixel_row, pixel_color);
    return pixel_color;
}
