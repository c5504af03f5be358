// Fused runs of formula operations (see fused_ops.h).  Each one does the
// arithmetic of the separate operations in the same order with the same
// routines; only the calls between them, the pointer moves and the round
// trips through the operand stack are saved.
#include "formulas/functions/fused_ops.h"

#include <cmath>
#include <cstring>

#include "engine/escape_time.h"
#include "state/engine_state.h"
#include "files/keyword_rows_files.h"
#include "formula_compiler/formula_compiler.h"
#include "formula_compiler/formula_loader.h"
#include "formulas/fixed_point.h"
#include "formulas/functions/relations.h"
#include "formulas/functions/slot_access.h"
#include "formulas/kernels.h"
#include "formulas/mefloat.h"
#include "formulas/type_table.h"
#include "services/machine.h"

using namespace formula_slot;

// Packing the parts into vector registers lengthens the chain from one
// step's z to the next; the parts stay in general registers.
#pragma GCC optimize("no-tree-slp-vectorize")

namespace {

// fixed_multiply at fixed_shift, inline: the 386's arithmetic shift of the
// 64-bit product, or the 16-bit processors' truncated product of the
// magnitudes; overflow gives 2147483647 and sets overflow_flag.
template <bool P386>
inline int32_t fm(int32_t a, int32_t b, int shift)
{
    if constexpr (P386) {
        const int64_t r = (static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> shift;
        if (r < INT32_MIN || r > INT32_MAX) [[unlikely]] {
            overflow_flag = 1;
            return 2147483647;
        }
        return static_cast<int32_t>(r);
    } else {
        const auto magnitude = [](int32_t v) {
            return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
        };
        const bool negative = (a < 0) != (b < 0);
        const uint64_t m = (magnitude(a) * magnitude(b)) >> shift;
        if (m >= 0x80000000ull) [[unlikely]] {
            overflow_flag = 1;
            return 2147483647;
        }
        const int32_t r = static_cast<int32_t>(m);
        return negative ? -r : r;
    }
}

// A slot as two 8-byte halves.  The runs move slots half by half, so that a
// read of a slot is served from the writes before it (a 16-byte read of two
// smaller writes waits for them to reach the cache).
struct Halves {
    uint64_t lo, hi;
};
inline Halves read(const FormulaValue* v)
{
    Halves h;
    std::memcpy(&h.lo, v->raw, 8);
    std::memcpy(&h.hi, v->raw + 8, 8);
    return h;
}
inline void write(FormulaValue* v, Halves h)
{
    std::memcpy(v->raw, &h.lo, 8);
    std::memcpy(v->raw + 8, &h.hi, 8);
}
// The fixed-point value in the low half: x in the low 32 bits, y above.
inline int32_t part_x(uint64_t lo) { return static_cast<int32_t>(static_cast<uint32_t>(lo)); }
inline int32_t part_y(uint64_t lo) { return static_cast<int32_t>(static_cast<uint32_t>(lo >> 32)); }
inline uint64_t fixed_low(int32_t x, int32_t y)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(x)) | (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}

// A fixed-point run in the processor's form: the 386's or the 16-bit one.
template <FormulaOpFn On386, FormulaOpFn On16>
void by_processor()
{
    if (cpu_type == 386)
        On386();
    else
        On16();
}

// ---- load load mul load add store ----

template <bool P386>
inline void mul_add_store_fixed_on()
{
    FormulaValue* const t = operand_top;
    FormulaValue* const* const loads = load_refs + Loadptr;
    const Halves a = read(loads[0]);
    const Halves b = read(loads[1]);
    const Halves c = read(loads[2]);
    const int shift = fixed_shift;
    const int32_t ax = part_x(a.lo), ay = part_y(a.lo), bx = part_x(b.lo), by = part_y(b.lo);
    const int32_t px = wrap_sub(fm<P386>(ax, bx, shift), fm<P386>(ay, by, shift));
    const int32_t py = wrap_add(fm<P386>(ay, bx, shift), fm<P386>(ax, by, shift));
    const Halves r = {fixed_low(wrap_add(px, part_x(c.lo)), wrap_add(py, part_y(c.lo))), a.hi};
    write(t + 2, c);
    write(t + 1, r);
    write(store_refs[Storeptr], r);
    operand_top = t + 1;
    operand_next = t;
    Loadptr = static_cast<int16_t>(Loadptr + 3);
    ++Storeptr;
    op_index = static_cast<int16_t>(op_index + 5);
}

constexpr FormulaOpFn mul_add_store_fixed = by_processor<mul_add_store_fixed_on<true>, mul_add_store_fixed_on<false>>;

// The double and mantissa-exponent runs keep their values on the stack
// slots, as the separate operations do.
template <void (*Multiply)(FormulaValue*, FormulaValue*), void (*Add)(FormulaValue*, FormulaValue*)>
void mul_add_store()
{
    FormulaValue* const t = operand_top;
    FormulaValue* const* const loads = load_refs + Loadptr;
    write(t + 1, read(loads[0]));
    write(t + 2, read(loads[1]));
    Multiply(t + 1, t + 2);
    write(t + 2, read(loads[2]));
    Add(t + 1, t + 2);
    write(store_refs[Storeptr], read(t + 1));
    operand_top = t + 1;
    operand_next = t;
    Loadptr = static_cast<int16_t>(Loadptr + 3);
    ++Storeptr;
    op_index = static_cast<int16_t>(op_index + 5);
}

void multiply_float(FormulaValue* a, FormulaValue* b) { fpu_complex_multiply(&a->d, &b->d, &a->d); }
void add_float(FormulaValue* a, FormulaValue* b)
{
    a->d.x += b->d.x;
    a->d.y += b->d.y;
}
void multiply_mefloat(FormulaValue* a, FormulaValue* b) { set_me(*a, *mefloat_complex_multiply(me(*a), me(*b))); }
void add_mefloat(FormulaValue* a, FormulaValue* b) { set_me(*a, *mefloat_complex_add(me(*a), me(*b))); }

// ---- clear load mod load <relation> ----

using formula_relation::Rel;

template <bool P386, Rel R>
inline void mod_compare_fixed_on()
{
    FormulaValue* const base = formula_stack;
    FormulaValue* const* const loads = load_refs + Loadptr;
    write(base, read(operand_top));
    const Halves a = read(loads[0]);
    const Halves b = read(loads[1]);
    const int shift = fixed_shift;
    const int32_t ax = part_x(a.lo), ay = part_y(a.lo);
    const int32_t m = wrap_add(fm<P386>(ax, ax, shift), fm<P386>(ay, ay, shift));
    if (m < 0)
        overflow_flag = 1;
    write(base + 1, {fixed_low(formula_relation::holds_fixed(m, part_x(b.lo), R) ? static_cast<int32_t>(1u << shift) : 0, 0), a.hi});
    write(base + 2, b);
    operand_top = base + 1;
    operand_next = base;
    Loadptr = static_cast<int16_t>(Loadptr + 2);
    op_index = static_cast<int16_t>(op_index + 4);
}

template <Rel R>
constexpr FormulaOpFn mod_compare_fixed = by_processor<mod_compare_fixed_on<true, R>, mod_compare_fixed_on<false, R>>;

// The double and mantissa-exponent runs end in the comparison operation
// itself.
template <void (*Modulus)(FormulaValue*), FormulaOpFn Compare>
void mod_compare()
{
    FormulaValue* const base = formula_stack;
    FormulaValue* const* const loads = load_refs + Loadptr;
    write(base, read(operand_top));
    write(base + 1, read(loads[0]));
    Modulus(base + 1);
    write(base + 2, read(loads[1]));
    operand_top = base + 2;
    operand_next = base + 1;
    Loadptr = static_cast<int16_t>(Loadptr + 2);
    Compare();
    op_index = static_cast<int16_t>(op_index + 4);
}

void modulus_float(FormulaValue* v)
{
    const double x = v->d.x, y = v->d.y;
    double m = y * y;
    m += x * x;
    v->d = {m, 0.0};
}
void modulus_mefloat(FormulaValue* v)
{
    const MeFloat m = *mefloat_complex_modulus(me(*v));
    set_me_x(*v, m);
    set_me_y(*v, me_zero);
}

// Products at fixed_shift.  Checked, each is fm's (out of range: 2147483647
// and overflow_flag set).  Unchecked, they are formed without fm's test and
// one range test is made for all of them: false when one lies out of range,
// the products then being of no use.
template <bool P386, bool Checked, size_t N>
inline bool fixed_products(const int32_t (&a)[N], const int32_t (&b)[N], int shift, int32_t (&out)[N])
{
    if constexpr (Checked) {
        for (size_t k = 0; k < N; ++k)
            out[k] = fm<P386>(a[k], b[k], shift);
        return true;
    }
    // Below 2^32 exactly when every product is in range.
    uint64_t excess = 0;
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) {
        if constexpr (P386) {
            const int64_t r = (static_cast<int64_t>(a[k]) * static_cast<int64_t>(b[k])) >> shift;
            out[k] = static_cast<int32_t>(r);
            excess |= static_cast<uint64_t>(r) + 0x80000000ull;
        } else {
            const auto magnitude = [](int32_t v) {
                return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
            };
            const uint64_t m = (magnitude(a[k]) * magnitude(b[k])) >> shift;
            const uint32_t low = static_cast<uint32_t>(m);
            out[k] = static_cast<int32_t>((a[k] < 0) != (b[k] < 0) ? 0u - low : low);
            excess |= m << 1;
        }
    }
    return (excess >> 32) == 0;
}

// The fixed-point quadratic's step and bailout in one.  Parts are read 4
// bytes at a time and values written 8 bytes at a time, so that each read
// is served from the write before it (the bailout reads the stored
// variable back that way).
inline int32_t read_part(const FormulaValue* v, int at)
{
    int32_t p;
    std::memcpy(&p, v->raw + at, 4);
    return p;
}
inline uint64_t read_half(const FormulaValue* v, int at)
{
    uint64_t h;
    std::memcpy(&h, v->raw + at, 8);
    return h;
}
inline void write_fixed(FormulaValue* v, int32_t x, int32_t y, uint64_t high)
{
    const uint64_t low = fixed_low(x, y);
    std::memcpy(v->raw, &low, 8);
    std::memcpy(v->raw + 8, &high, 8);
}

// The run's work on the stack from its top t, the loads from `loads` and
// the store into *store; the counters are the caller's.  1 when the relation
// holds, 0 when not.  Unchecked, -1 with nothing written when a product of
// the step is out of range: the checked run is then the one to make.
// Always inlined: the call and its register saves cost about 5 % of a
// formula step.
template <bool P386, Rel R, bool Checked>
[[gnu::always_inline]] inline int quadratic_fixed_core(FormulaValue* const t, FormulaValue* const* const loads,
                                                       FormulaValue* const* const store)
{
    const int shift = fixed_shift;
    const FormulaValue* const a = loads[0];
    const FormulaValue* const b = loads[1];
    const FormulaValue* const c = loads[2];
    const int32_t ax = read_part(a, 0), ay = read_part(a, 4);
    // The cross products ay*bx and ax*by, one product when a square.
    int32_t p[4];
    if (a == b) {
        int32_t s[3];
        if (!fixed_products<P386, Checked>({ax, ay, ax}, {ax, ay, ay}, shift, s)) [[unlikely]]
            return -1;
        p[0] = s[0], p[1] = s[1], p[2] = p[3] = s[2];
    } else {
        const int32_t bx = read_part(b, 0), by = read_part(b, 4);
        if (!fixed_products<P386, Checked>({ax, ay, ay, ax}, {bx, by, bx, by}, shift, p)) [[unlikely]]
            return -1;
    }
    const int32_t cx = read_part(c, 0), cy = read_part(c, 4);
    const uint64_t ah = read_half(a, 8);
    const int32_t rx = wrap_add(wrap_sub(p[0], p[1]), cx), ry = wrap_add(wrap_add(p[2], p[3]), cy);
    FormulaValue* const base = formula_stack;
    // From the stack base (an orbit's run starts there) the bailout's
    // writes below cover the step's.
    if (t != base) {
        write_fixed(t + 2, cx, cy, read_half(c, 8));
        write_fixed(t + 1, rx, ry, ah);
    }
    write_fixed(*store, rx, ry, ah);
    // clear: the top (t + 1, just written) to the stack base.
    write_fixed(base, rx, ry, ah);
    const FormulaValue* const e = loads[3];
    const int32_t ex = read_part(e, 0), ey = read_part(e, 4);
    int32_t q[2];
    if (!fixed_products<P386, Checked>({ex, ey}, {ex, ey}, shift, q)) [[unlikely]]
        fixed_products<P386, true>({ex, ey}, {ex, ey}, shift, q);
    const int32_t m = wrap_add(q[0], q[1]);
    if (m < 0)
        overflow_flag = 1;
    const FormulaValue* const f = loads[4];
    const uint64_t fl = read_half(f, 0);
    const bool holds = formula_relation::holds_fixed(m, part_x(fl), R);
    write_fixed(base + 1, holds ? static_cast<int32_t>(1u << shift) : 0, 0, read_half(e, 8));
    write(base + 2, {fl, read_half(f, 8)});
    operand_top = base + 1;
    operand_next = base;
    return holds ? 1 : 0;
}

// A routine called where it is rare: kept out of its caller's way.
template <auto Routine>
[[gnu::noinline, gnu::cold]] auto out_of_line()
{
    return Routine();
}

// The run as an entry of the operation list.  Unchecked, a product out of
// range makes the checked run instead.
template <bool P386, Rel R, bool Checked = false>
inline void quadratic_fixed_on()
{
    if constexpr (!Checked) {
        if (quadratic_fixed_core<P386, R, false>(operand_top, load_refs + Loadptr, store_refs + Storeptr) < 0)
            [[unlikely]]
            return out_of_line<quadratic_fixed_on<P386, R, true>>();
    } else {
        quadratic_fixed_core<P386, R, true>(operand_top, load_refs + Loadptr, store_refs + Storeptr);
    }
    Loadptr = static_cast<int16_t>(Loadptr + 5);
    ++Storeptr;
    op_index = static_cast<int16_t>(op_index + 10);
}

template <Rel R>
constexpr FormulaOpFn quadratic_fixed = by_processor<quadratic_fixed_on<true, R>, quadratic_fixed_on<false, R>>;

// The two runs one after the other: the quadratic's step and its bailout.
template <FormulaOpFn Step, FormulaOpFn Bailout>
void step_and_bailout()
{
    Step();
    ++op_index;
    Bailout();
}

inline DoubleComplex read_double(const FormulaValue* v)
{
    DoubleComplex d;
    std::memcpy(&d.x, v->raw, 8);
    std::memcpy(&d.y, v->raw + 8, 8);
    return d;
}
inline void write_double(FormulaValue* v, double x, double y)
{
    std::memcpy(v->raw, &x, 8);
    std::memcpy(v->raw + 8, &y, 8);
}

// The double quadratic's step and bailout in one: the product with the
// multiply kernel's arithmetic (80-bit parts, each rounded to double), the
// sum and the modulus in double, the comparison as the comparison
// operations make it (a NaN: "<", "<=" and "==" true, the others false).
template <Rel R>
void quadratic_float()
{
    FormulaValue* const t = operand_top;
    FormulaValue* const* const loads = load_refs + Loadptr;
    FormulaValue* const d = store_refs[Storeptr];
    const DoubleComplex a = read_double(loads[0]);
    const DoubleComplex b = read_double(loads[1]);
    const DoubleComplex c = read_double(loads[2]);
    const long double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    const double px = static_cast<double>(ax * bx - ay * by);
    const double py = static_cast<double>(ay * bx + ax * by);
    const double rx = px + c.x, ry = py + c.y;
    FormulaValue* const base = formula_stack;
    if (t != base) {
        write_double(t + 2, c.x, c.y);
        write_double(t + 1, rx, ry);
    }
    write_double(d, rx, ry);
    write_double(base, rx, ry);
    const FormulaValue* const e = loads[3];
    const FormulaValue* const f = loads[4];
    const DoubleComplex ev = e == d ? DoubleComplex{rx, ry} : read_double(e);
    const DoubleComplex fv = f == d ? DoubleComplex{rx, ry} : read_double(f);
    double m = ev.y * ev.y;
    m += ev.x * ev.x;
    write_double(base + 1, formula_relation::holds_float(m, fv.x, R) ? 1.0 : 0.0, 0.0);
    write_double(base + 2, fv.x, fv.y);
    operand_top = base + 1;
    operand_next = base;
    Loadptr = static_cast<int16_t>(Loadptr + 5);
    ++Storeptr;
    op_index = static_cast<int16_t>(op_index + 10);
}

// formula_orbit for an orbit part that is one fused run alone, in each
// arithmetic: the restart of the counters, the draw of rand, the run, z
// copied out and the result.
void z_out_float() { z_old_float = z_new_float = formula_vars[formula_var_z].d; }
int16_t result_float() { return formula_true_float(*operand_top) ? 0 : 1; }
void z_out_mefloat()
{
    z_old_float = *mefloat_complex_to_float(me(formula_vars[formula_var_z]));
    z_new_float = z_old_float;
}
int16_t result_mefloat()
{
    const MeFloat x = me_x(*operand_top);
    return (x.exp == 0 && x.mant == 0) ? 1 : 0;
}

template <FormulaOpFn Run, void (*Rand)(), void (*ZOut)(), int16_t (*Result)()>
int16_t whole_orbit()
{
    if (formulaname[0] == 0 || overflow_flag)
        return 1;
    restart_orbit_counters();
    if (srand_called || formula_uses_rand)
        Rand();
    operand_top = formula_stack;
    operand_next = formula_stack - 1;
    Run();
    ++op_index;
    ZOut();
    return Result();
}

// formula_orbit's whole work for the fixed-point quadratic alone after the
// draw of rand: the counters, the run from the stack base, z copied out and
// the result.  Unchecked, a product out of range makes the checked one
// instead.
template <bool P386, Rel R, bool Checked = false>
inline int16_t quadratic_fixed_orbit_run()
{
    // The counters first: the run does not read them.
    const int16_t li = init_load_index, si = init_store_index;
    Loadptr = static_cast<int16_t>(li + 5);
    Storeptr = static_cast<int16_t>(si + 1);
    op_index = static_cast<int16_t>(init_op_index + 11);
    const int holds = quadratic_fixed_core<P386, R, Checked>(formula_stack, load_refs + li, store_refs + si);
    if constexpr (!Checked) {
        if (holds < 0) [[unlikely]]
            return out_of_line<quadratic_fixed_orbit_run<P386, R, true>>();
    }
    // z copied out 8 bytes at a time (two 4-byte writes read back as one
    // would wait for both to reach the cache).
    uint64_t z;
    std::memcpy(&z, formula_vars[formula_var_z].raw, 8);
    std::memcpy(&z_new_fixed, &z, 8);
    std::memcpy(&z_old_fixed, &z, 8);
    return (overflow_flag || holds == 0) ? 1 : 0;
}

// formula_orbit's whole work for the fixed-point quadratic alone, from its
// first test to its result, on one processor's multiply: formula_orbit
// jumps here once it has found the orbit part to be this run alone.
template <bool P386, Rel R>
int16_t quadratic_fixed_orbit()
{
    if (formulaname[0] == 0 || overflow_flag)
        return 1;
    // The processor is the one the orbit was set up for, unless it was
    // changed since.
    if ((cpu_type == 386) != P386) [[unlikely]]
        return quadratic_fixed_orbit<!P386, R>();
    jump_index = init_jump_index;
    if (srand_called || formula_uses_rand) [[unlikely]]
        formula_rand_fixed();
    return quadratic_fixed_orbit_run<P386, R>();
}

// ---- Runs of whole orbit steps ----

// The fixed-point quadratic's steps of counts n up to last - 1 made in
// registers, for z = z*z + c, |z| <relation> b with c and b not z: each
// while it is one that goes on (every product in range, the modulus not
// negative, the relation holding) and finds no cycle.  The squares of the
// bailout are those of the next step's z, so each step forms three
// products.  z is written back; the count of the first step not made.
template <bool P386, Rel R>
int32_t quadratic_fixed_register_steps(int32_t n, int32_t last, PeriodicitySaves& saves, FixedComplex& saved)
{
    FormulaValue* const* const loads = load_refs + init_load_index;
    FormulaValue* const zv = loads[0];
    const int shift = fixed_shift;
    int32_t x = read_part(zv, 0), y = read_part(zv, 4);
    int32_t squares[2];
    if (!fixed_products<P386, false>({x, y}, {x, y}, shift, squares))
        return n;
    int32_t xx = squares[0], yy = squares[1];
    const int32_t cx = read_part(loads[2], 0), cy = read_part(loads[2], 4), bound = read_part(loads[4], 0);
    const int32_t check_after = periodicity_start;
    for (; n < last; ++n) {
        // In range with both squares: |x y| <= (x^2 + y^2) / 2.
        int32_t xy[1];
        fixed_products<P386, false>({x}, {y}, shift, xy);
        const int32_t rx = wrap_add(wrap_sub(xx, yy), cx), ry = wrap_add(wrap_add(xy[0], xy[0]), cy);
        int32_t q[2];
        if (!fixed_products<P386, false>({rx, ry}, {rx, ry}, shift, q))
            break;
        const int32_t m = wrap_add(q[0], q[1]);
        if (m < 0 || !formula_relation::holds_fixed(m, bound, R))
            break;
        if (n > check_after) {
            if (saves.saves_at(n))
                saved = {rx, ry};
            else if (same_fixed_point(saved, {rx, ry}))
                break;
        }
        x = rx, y = ry, xx = q[0], yy = q[1];
    }
    const uint64_t z = fixed_low(x, y);
    std::memcpy(zv->raw, &z, 8);
    return n;
}

// The run of the fixed-point quadratic's whole orbit steps
// (FixedOrbitRunFn).  The steps that the registers do not make, and the
// run's last, are made by the orbit step itself, so that the run leaves the
// machine as it does.  The registers make a step only while the orbit step
// would run the pixel's fused orbit with nothing before it: the formula
// set-up and the orbit unchanged, no overflow, no rand.
template <Rel R>
OrbitRunEnd quadratic_fixed_steps(int32_t* count, int32_t end, PeriodicitySaves* saves, FixedComplex* saved)
{
    FractalTypeEntry* const type = current_type_entry;
    for (int32_t n = *count;; ++n) {
        if (n < end - 1 && pixel_fixed_run == quadratic_fixed_steps<R> && formula_pixel_orbit_fused() &&
            type->orbit_step == formula_orbit && formulaname[0] != 0 && !overflow_flag && !srand_called &&
            !formula_uses_rand)
            n = cpu_type == 386 ? quadratic_fixed_register_steps<true, R>(n, end - 1, *saves, *saved)
                                : quadratic_fixed_register_steps<false, R>(n, end - 1, *saves, *saved);
        *count = n;
        if (type->orbit_step(nullptr, nullptr, nullptr) == 1 || overflow_flag)
            return OrbitRunEnd::escaped;
        if (n > periodicity_start) {
            if (saves->saves_at(n))
                *saved = z_new_fixed;
            else if (same_fixed_point(*saved, z_new_fixed))
                return OrbitRunEnd::cycle;
        }
        if (n >= end - 1)
            return OrbitRunEnd::done;
    }
}

struct Run {
    FormulaOpFn ops[11];
    int length;
    FormulaOpFn fused;
    // The whole orbit step, and where it differs the one for the 16-bit
    // processors' multiply.
    FusedOrbitFn orbit, orbit_16 = nullptr;
    // The run of whole orbit steps, where there is one.
    FixedOrbitRunFn fixed_run = nullptr;
};

// The quadratic's whole orbit part, z = z*z + c and |z| against the bound,
// in one arithmetic.
constexpr Run quadratic_run(FormulaOpFn mul, FormulaOpFn add, FormulaOpFn mod, FormulaOpFn compare, FormulaOpFn fused,
                            FusedOrbitFn orbit, FusedOrbitFn orbit_16 = nullptr, FixedOrbitRunFn fixed_run = nullptr)
{
    return {{formula_load, formula_load, mul, formula_load, add, formula_store, formula_clear, formula_load, mod,
             formula_load, compare},
            11,
            fused,
            orbit,
            orbit_16,
            fixed_run};
}

template <Rel R, FormulaOpFn Compare>
constexpr Run quadratic_fixed_run()
{
    return quadratic_run(formula_mul_fixed, formula_add_fixed, formula_mod_fixed, Compare, quadratic_fixed<R>,
                         quadratic_fixed_orbit<true, R>, quadratic_fixed_orbit<false, R>, quadratic_fixed_steps<R>);
}

template <Rel R, FormulaOpFn Compare>
constexpr Run quadratic_float_run()
{
    return quadratic_run(formula_mul_float, formula_add_float, formula_mod_float, Compare, quadratic_float<R>,
                         whole_orbit<quadratic_float<R>, formula_rand_float, z_out_float, result_float>);
}

template <FormulaOpFn Compare>
constexpr Run quadratic_mefloat_run()
{
    constexpr FormulaOpFn step =
        step_and_bailout<mul_add_store<multiply_mefloat, add_mefloat>, mod_compare<modulus_mefloat, Compare>>;
    return quadratic_run(formula_mul_mefloat, formula_add_mefloat, formula_mod_mefloat, Compare, step,
                         whole_orbit<step, formula_rand_mefloat, z_out_mefloat, result_mefloat>);
}

// |z| against the bound: clear load mod load <relation>.
constexpr Run bailout_run(FormulaOpFn mod, FormulaOpFn compare, FormulaOpFn fused)
{
    return {{formula_clear, formula_load, mod, formula_load, compare}, 5, fused, nullptr};
}

// The longest runs first.
const Run runs[] = {
    quadratic_fixed_run<Rel::LT, formula_lt_fixed>(),
    quadratic_fixed_run<Rel::GT, formula_gt_fixed>(),
    quadratic_fixed_run<Rel::LE, formula_lte_fixed>(),
    quadratic_fixed_run<Rel::GE, formula_gte_fixed>(),
    quadratic_fixed_run<Rel::EQ, formula_eq_fixed>(),
    quadratic_fixed_run<Rel::NE, formula_ne_fixed>(),
    quadratic_float_run<Rel::LT, formula_lt_float>(),
    quadratic_float_run<Rel::GT, formula_gt_float>(),
    quadratic_float_run<Rel::LE, formula_lte_float>(),
    quadratic_float_run<Rel::GE, formula_gte_float>(),
    quadratic_float_run<Rel::EQ, formula_eq_float>(),
    quadratic_float_run<Rel::NE, formula_ne_float>(),
    quadratic_mefloat_run<formula_lt_mefloat>(),
    quadratic_mefloat_run<formula_gt_mefloat>(),
    quadratic_mefloat_run<formula_lte_mefloat>(),
    quadratic_mefloat_run<formula_gte_mefloat>(),
    quadratic_mefloat_run<formula_eq_mefloat>(),
    quadratic_mefloat_run<formula_ne_mefloat>(),
    {{formula_load, formula_load, formula_mul_fixed, formula_load, formula_add_fixed, formula_store}, 6,
     mul_add_store_fixed, nullptr},
    {{formula_load, formula_load, formula_mul_float, formula_load, formula_add_float, formula_store}, 6,
     mul_add_store<multiply_float, add_float>, nullptr},
    {{formula_load, formula_load, formula_mul_mefloat, formula_load, formula_add_mefloat, formula_store}, 6,
     mul_add_store<multiply_mefloat, add_mefloat>, nullptr},
    bailout_run(formula_mod_fixed, formula_lt_fixed, mod_compare_fixed<Rel::LT>),
    bailout_run(formula_mod_fixed, formula_gt_fixed, mod_compare_fixed<Rel::GT>),
    bailout_run(formula_mod_fixed, formula_lte_fixed, mod_compare_fixed<Rel::LE>),
    bailout_run(formula_mod_fixed, formula_gte_fixed, mod_compare_fixed<Rel::GE>),
    bailout_run(formula_mod_fixed, formula_eq_fixed, mod_compare_fixed<Rel::EQ>),
    bailout_run(formula_mod_fixed, formula_ne_fixed, mod_compare_fixed<Rel::NE>),
    bailout_run(formula_mod_float, formula_lt_float, mod_compare<modulus_float, formula_lt_float>),
    bailout_run(formula_mod_float, formula_gt_float, mod_compare<modulus_float, formula_gt_float>),
    bailout_run(formula_mod_float, formula_lte_float, mod_compare<modulus_float, formula_lte_float>),
    bailout_run(formula_mod_float, formula_gte_float, mod_compare<modulus_float, formula_gte_float>),
    bailout_run(formula_mod_float, formula_eq_float, mod_compare<modulus_float, formula_eq_float>),
    bailout_run(formula_mod_float, formula_ne_float, mod_compare<modulus_float, formula_ne_float>),
    bailout_run(formula_mod_mefloat, formula_lt_mefloat, mod_compare<modulus_mefloat, formula_lt_mefloat>),
    bailout_run(formula_mod_mefloat, formula_gt_mefloat, mod_compare<modulus_mefloat, formula_gt_mefloat>),
    bailout_run(formula_mod_mefloat, formula_lte_mefloat, mod_compare<modulus_mefloat, formula_lte_mefloat>),
    bailout_run(formula_mod_mefloat, formula_gte_mefloat, mod_compare<modulus_mefloat, formula_gte_mefloat>),
    bailout_run(formula_mod_mefloat, formula_eq_mefloat, mod_compare<modulus_mefloat, formula_eq_mefloat>),
    bailout_run(formula_mod_mefloat, formula_ne_mefloat, mod_compare<modulus_mefloat, formula_ne_mefloat>),
};

}  // namespace

FormulaOpFn fused_run_at(const FormulaOpFn* ops, int at, int end, int* length)
{
    for (const Run& run : runs) {
        if (end - at < run.length)
            continue;
        bool same = true;
        for (int k = 0; k < run.length && same; ++k)
            same = ops[at + k] == run.ops[k];
        if (same) {
            *length = run.length;
            return run.fused;
        }
    }
    return nullptr;
}

namespace {

// The run whose fused operation `fused` is; nullptr for none.
const Run* run_of(FormulaOpFn fused)
{
    for (const Run& run : runs)
        if (run.fused == fused)
            return &run;
    return nullptr;
}

}  // namespace

FusedOrbitFn fused_orbit_of(FormulaOpFn fused)
{
    const Run* run = run_of(fused);
    if (!run)
        return nullptr;
    return run->orbit_16 && cpu_type != 386 ? run->orbit_16 : run->orbit;
}

FixedOrbitRunFn fused_fixed_run_of(FormulaOpFn fused)
{
    const Run* run = run_of(fused);
    return run ? run->fixed_run : nullptr;
}

bool fixed_run_applies(FormulaValue* const* loads, FormulaValue* const* store)
{
    FormulaValue* const z = &formula_vars[formula_var_z];
    return *store == z && loads[0] == z && loads[1] == z && loads[3] == z && loads[2] != z && loads[4] != z;
}
