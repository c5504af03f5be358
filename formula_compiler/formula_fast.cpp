#include "formula_compiler/formula_fast.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "state/engine_state.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "formula_compiler/formula_compiler.h"
#include "formula_compiler/formula_errors.h"
#include "engine/escape_time.h"
#include "formula_compiler/formula_loader.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/fn_table.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/kernels.h"
#include "formulas/later_routines.h"
#include "formulas/type_table.h"
#include "formulas/pixel_coordinates.h"

std::vector<FastEntry> fast_program;
int16_t fast_spill_count = 0;

namespace {
// The fast machine's value stack; slot 0 lies below the first value.
DoubleComplex fstack[48];
DoubleComplex* ftop = fstack;
int16_t fast_result = 0;
bool init_done = false;
const FastEntry* fast_start = nullptr;
FormulaValue* fast_z = nullptr;
FormulaValue scratch[2];

DoubleComplex& val(const FastEntry* e) { return e->operand->d; }

// The double multiply kernel's arithmetic, inline: extended products and
// sums, each part rounded once.
inline void multiply(DoubleComplex* a, const DoubleComplex& b)
{
    const long double ax = a->x, ay = a->y, bx = b.x, by = b.y;
    a->x = static_cast<double>(ax * bx - ay * by);
    a->y = static_cast<double>(ay * bx + ax * by);
}

// The comparisons of the double operations: with a NaN operand "<", "<="
// and "==" hold, the other three do not.
inline bool relation(double a, double b, int16_t r)
{
    const bool unordered = std::isnan(a) || std::isnan(b);
    switch (r) {
    case 0: return unordered || a < b;
    case 1: return unordered || a <= b;
    case 2: return !unordered && a > b;
    case 3: return !unordered && a >= b;
    case 4: return unordered || a == b;
    default: return !unordered && a != b;
    }
}

inline bool truth(double x) { return x < 0.0 || x > 0.0; }

int16_t relation_of(FormulaOpFn op)
{
    if (op == formula_lt_float) return 0;
    if (op == formula_lte_float) return 1;
    if (op == formula_gt_float) return 2;
    if (op == formula_gte_float) return 3;
    if (op == formula_eq_float) return 4;
    if (op == formula_ne_float) return 5;
    return -1;
}

// The double operation of the entry on the top value, through a slot pair
// of its own (the same kernel as the slow program).
void run_unary(FormulaOpFn op)
{
    scratch[1].d = *ftop;
    operand_top = &scratch[1];
    operand_next = &scratch[0];
    op();
    *ftop = scratch[1].d;
}
void run_binary(FormulaOpFn op)
{
    scratch[0].d = ftop[-1];
    scratch[1].d = ftop[0];
    operand_top = &scratch[1];
    operand_next = &scratch[0];
    op();
    --ftop;
    *ftop = scratch[0].d;
}

const FastEntry* f_load(const FastEntry* e)
{
    *++ftop = val(e);
    return e + 1;
}
const FastEntry* f_load_twice(const FastEntry* e)
{
    ftop[1] = val(e);
    ftop[2] = val(e);
    ftop += 2;
    return e + 1;
}
const FastEntry* f_real_const(const FastEntry* e)
{
    *++ftop = {val(e).x, 0.0};
    return e + 1;
}
const FastEntry* f_load_real(const FastEntry* e)
{
    *++ftop = {val(e).x, 0.0};
    return e + 1;
}
const FastEntry* f_load_imag(const FastEntry* e)
{
    *++ftop = {val(e).y, 0.0};
    return e + 1;
}
const FastEntry* f_load_conj(const FastEntry* e)
{
    *++ftop = {val(e).x, -val(e).y};
    return e + 1;
}
const FastEntry* f_store_pop(const FastEntry* e)
{
    val(e) = *ftop;
    ftop = fstack;
    return e + 1;
}
const FastEntry* f_store_keep(const FastEntry* e)
{
    val(e) = *ftop;
    return e + 1;
}
const FastEntry* f_store_dup(const FastEntry* e)
{
    val(e) = *ftop;
    ftop[1] = ftop[0];
    ++ftop;
    return e + 1;
}
const FastEntry* f_clear(const FastEntry* e)
{
    ftop = fstack;
    return e + 1;
}
const FastEntry* f_end_init(const FastEntry* e)
{
    ftop = fstack;
    init_done = true;
    init_jump_index = jump_index;
    fast_start = e + 1;
    return nullptr;
}
const FastEntry* f_end(const FastEntry*)
{
    fast_result = truth(ftop->x) ? 0 : 1;
    ftop = fstack;
    return nullptr;
}
const FastEntry* f_unary(const FastEntry* e)
{
    run_unary(e->op);
    return e + 1;
}
const FastEntry* f_binary(const FastEntry* e)
{
    run_binary(e->op);
    return e + 1;
}
const FastEntry* f_add(const FastEntry* e)
{
    ftop[-1].x += ftop[0].x;
    ftop[-1].y += ftop[0].y;
    --ftop;
    return e + 1;
}
const FastEntry* f_sub(const FastEntry* e)
{
    ftop[-1].x -= ftop[0].x;
    ftop[-1].y -= ftop[0].y;
    --ftop;
    return e + 1;
}
const FastEntry* f_mul(const FastEntry* e)
{
    multiply(&ftop[-1], ftop[0]);
    --ftop;
    return e + 1;
}
void divide_into(DoubleComplex* a, const DoubleComplex& b)
{
    if (b.x == 0.0 && b.y == 0.0) {
        *a = {1e300, 1e300};
        if (release > 1920)
            overflow_flag = 1;
        return;
    }
    DoubleComplex d = b;
    fpu_complex_divide(a, &d, a);
}
const FastEntry* f_div(const FastEntry* e)
{
    divide_into(&ftop[-1], ftop[0]);
    --ftop;
    return e + 1;
}
const FastEntry* f_pwr(const FastEntry* e)
{
    if (ftop[-1].x == 0.0 && ftop[-1].y == 0.0) {
        ftop[-1] = power_zero_compat ? DoubleComplex{1.0, 0.0} : DoubleComplex{0.0, 0.0};
        --ftop;
        return e + 1;
    }
    ftop[-1] = *complex_power(ftop[-1], ftop[0]);
    --ftop;
    return e + 1;
}
// The top to a real exponent read from memory (a constant, or an operand's
// real part), through the same power routine.
const FastEntry* f_pwr_real(const FastEntry* e)
{
    if (ftop->x == 0.0 && ftop->y == 0.0) {
        *ftop = power_zero_compat ? DoubleComplex{1.0, 0.0} : DoubleComplex{0.0, 0.0};
        return e + 1;
    }
    *ftop = *complex_power(*ftop, DoubleComplex{val(e).x, 0.0});
    return e + 1;
}
const FastEntry* f_square_loaded(const FastEntry* e)
{
    *++ftop = val(e);
    multiply(ftop, val(e));
    return e + 1;
}
const FastEntry* f_square_stored(const FastEntry* e)
{
    val(e) = *ftop;
    const DoubleComplex b = *ftop;
    multiply(ftop, b);
    return e + 1;
}
const FastEntry* f_add_mem(const FastEntry* e)
{
    ftop->x += val(e).x;
    ftop->y += val(e).y;
    return e + 1;
}
const FastEntry* f_sub_mem(const FastEntry* e)
{
    ftop->x -= val(e).x;
    ftop->y -= val(e).y;
    return e + 1;
}
const FastEntry* f_mul_mem(const FastEntry* e)
{
    multiply(ftop, val(e));
    return e + 1;
}
const FastEntry* f_mul_recip(const FastEntry* e)
{
    // Both parts times the reciprocal of the constant, rounded once.
    const double k = val(e).x;
    ftop->x *= k;
    ftop->y *= k;
    return e + 1;
}
void modulus_of_top()
{
    const double x = ftop->x, y = ftop->y;
    double m = y * y;
    m += x * x;
    *ftop = {m, 0.0};
}
const FastEntry* f_mod(const FastEntry* e)
{
    modulus_of_top();
    return e + 1;
}
const FastEntry* f_load_mod(const FastEntry* e)
{
    *++ftop = val(e);
    modulus_of_top();
    return e + 1;
}
const FastEntry* f_store_mod(const FastEntry* e)
{
    val(e) = *ftop;
    modulus_of_top();
    return e + 1;
}
// The square of the top with the squaring operation's arithmetic; LastSqr
// gets only its real part, and only when some load reads it.
FormulaValue* fast_last_sqr = nullptr;
inline void square_top()
{
    DoubleComplex& v = *ftop;
    const double xx = v.x * v.x, yy = v.y * v.y;
    v.y = v.x * 2.0 * v.y;
    v.x = xx - yy;
    if (fast_last_sqr)
        fast_last_sqr->d.x = yy + xx;
}
const FastEntry* f_sqr(const FastEntry* e)
{
    square_top();
    return e + 1;
}
const FastEntry* f_load_sqr(const FastEntry* e)
{
    *++ftop = val(e);
    square_top();
    return e + 1;
}
const FastEntry* f_store_sqr(const FastEntry* e)
{
    val(e) = *ftop;
    square_top();
    return e + 1;
}
const FastEntry* f_recip(const FastEntry* e)
{
    const double x = ftop->x, y = ftop->y;
    const double d = y * y + x * x;
    if (std::fabs(d) <= DBL_MIN) {
        // A tiny divisor keeps the value as the slow reciprocal does; only
        // the reciprocal of 0 itself becomes 1e300 + 1e300i.
        if (x == 0.0 && y == 0.0)
            *ftop = {1e300, 1e300};
        if (release > 1920)
            overflow_flag = 1;
        return e + 1;
    }
    *ftop = {x / d, -(y / d)};
    return e + 1;
}
const FastEntry* f_trunc(const FastEntry* e)
{
    *ftop = {std::trunc(ftop->x), std::trunc(ftop->y)};
    return e + 1;
}
const FastEntry* f_compare(const FastEntry* e)
{
    ftop[-1] = {relation(ftop[-1].x, ftop[0].x, e->relation) ? 1.0 : 0.0, 0.0};
    --ftop;
    return e + 1;
}
const FastEntry* f_compare_mem(const FastEntry* e)
{
    *ftop = {relation(ftop->x, val(e).x, e->relation) ? 1.0 : 0.0, 0.0};
    return e + 1;
}
const FastEntry* f_end_compare(const FastEntry* e)
{
    fast_result = relation(ftop[-1].x, ftop[0].x, e->relation) ? 0 : 1;
    ftop = fstack;
    return nullptr;
}
const FastEntry* f_end_compare_mem(const FastEntry* e)
{
    fast_result = relation(ftop->x, val(e).x, e->relation) ? 0 : 1;
    ftop = fstack;
    return nullptr;
}
// The square z*z with the multiply kernel's arithmetic.  The imaginary part
// y*x + x*y is taken as (y + y)*x: in the extended format doubling is exact
// and a double's product can neither overflow nor underflow, so both round
// to the same value, NaNs and signed zeros included.  The doubling starts as
// soon as y is loaded, off the path through the real part's subtraction.
inline DoubleComplex square_of(const DoubleComplex& z)
{
    const long double x = z.x, y = z.y;
    const long double twice_y = y + y;
    return {static_cast<double>(x * x - y * y), static_cast<double>(twice_y * x)};
}

// z*z + c stored and its modulus compared at the end, in one call: the four
// fragments square_loaded, add_mem, store_mod and end_compare_mem run one
// after the other, in their own arithmetic; the value stored is left in
// *stored, and the result is the end comparison's.
// The parts are added apart (no packed add, so each part's rounding to
// double goes straight from its own store to its own add).  With
// whole_store the value is stored in one piece, so that a later read of the
// whole value is forwarded from the store; else part by part, so that the
// next step's loads of the parts are each forwarded from their own store
// without waiting for the other part.
[[gnu::always_inline]] inline int16_t square_add_store_mod_end(const DoubleComplex& z, const DoubleComplex& c,
                                                               DoubleComplex* out, const double& limit,
                                                               int16_t rel, bool whole_store,
                                                               DoubleComplex* stored)
{
    DoubleComplex t = square_of(z);
    t.x += c.x;
    t.y += c.y;
    if (whole_store) {
        _mm_storeu_pd(&out->x, _mm_set_pd(t.y, t.x));
    } else {
        out->x = t.x;
        out->y = t.y;
    }
    *stored = t;
    double m = t.y * t.y;
    m += t.x * t.x;
    return relation(m, limit, rel) ? 0 : 1;
}
[[gnu::optimize("no-tree-slp-vectorize")]] const FastEntry* f_fused_square_add_store_mod_end(const FastEntry* e)
{
    DoubleComplex stored;
    fast_result =
        square_add_store_mod_end(val(e), val(e + 1), &val(e + 2), val(e + 3).x, e[3].relation, true, &stored);
    ftop = fstack;
    return nullptr;
}

// When the orbit part is that fused run alone and stores z, the orbit step
// is one of these routines: fast_formula_orbit's work with the run's end
// comparison fixed, without the fragment call, z stored part by part and
// copied out from the registers in one piece (the drivers read it whole).
// A step that does not start at the run is left to fast_formula_orbit:
// with LastInitOp 0 (as a slow pixel start leaves it for an entry that
// opens with ":") a pixel's first step starts at the program's first entry.
struct WholeQuadratic {
    const FastEntry* run;
    const DoubleComplex* z;
    const DoubleComplex* c;
    DoubleComplex* out;
    const double* limit;
};
WholeQuadratic whole_quadratic;

template <int16_t Rel>
[[gnu::optimize("no-tree-slp-vectorize")]] int16_t whole_quadratic_orbit(void*, void*, void*)
{
    const WholeQuadratic& q = whole_quadratic;
    if (fast_start != q.run) [[unlikely]]
        return fast_formula_orbit(nullptr, nullptr, nullptr);
    jump_index = init_jump_index;
    DoubleComplex stored;
    const int16_t result = square_add_store_mod_end(*q.z, *q.c, q.out, *q.limit, Rel, false, &stored);
    fast_result = result;
    ftop = fstack;
    _mm_storeu_pd(&z_new_float.x, _mm_set_pd(stored.y, stored.x));
    return result;
}
constexpr OrbitStepFn whole_quadratic_orbits[] = {whole_quadratic_orbit<0>, whole_quadratic_orbit<1>,
                                                  whole_quadratic_orbit<2>, whole_quadratic_orbit<3>};

// The steps of whole_quadratic_orbit<Rel> from *count up to end - 1 in one
// call, each followed by the escape-time pixel's periodicity check past
// periodicity_start, for an orbit whose z is the value squared and stored
// and whose added value and bound are others: z, c and the bound stay in
// registers, and the step's results are written back once, as the last
// step leaves them.
template <int16_t Rel>
[[gnu::optimize("no-tree-slp-vectorize")]] OrbitRunEnd whole_quadratic_run(int32_t* count, int32_t end,
                                                                          PeriodicitySaves* saves,
                                                                          DoubleComplex* saved)
{
    const WholeQuadratic& q = whole_quadratic;
    DoubleComplex z = *q.z;
    const DoubleComplex c = *q.c;
    const double limit = *q.limit;
    const int32_t start = periodicity_start;
    const double tol = periodicity_tolerance;
    DoubleComplex s = *saved;
    int32_t n = *count;
    OrbitRunEnd how = OrbitRunEnd::done;
    int16_t result = 0;
    for (;; ++n) {
        DoubleComplex t = square_of(z);
        t.x += c.x;
        t.y += c.y;
        z = t;
        double m = t.y * t.y;
        m += t.x * t.x;
        if (!relation(m, limit, Rel)) {
            result = 1;
            how = OrbitRunEnd::escaped;
            break;
        }
        if (n > start) {
            if (saves->saves_at(n)) {
                s = t;
            } else if (std::fabs(s.x - t.x) < tol && std::fabs(s.y - t.y) < tol) {
                how = OrbitRunEnd::cycle;
                break;
            }
        }
        if (n >= end - 1)
            break;
    }
    *count = n;
    *saved = s;
    q.out->x = z.x;
    q.out->y = z.y;
    jump_index = init_jump_index;
    fast_result = result;
    ftop = fstack;
    _mm_storeu_pd(&z_new_float.x, _mm_set_pd(z.y, z.x));
    return how;
}
constexpr FloatOrbitRunFn whole_quadratic_runs[] = {whole_quadratic_run<0>, whole_quadratic_run<1>,
                                                    whole_quadratic_run<2>, whole_quadratic_run<3>};

// The whole-orbit routine for a fast program without jumps that ends in the
// fused run storing z, or null.
OrbitStepFn whole_orbit_routine()
{
    const size_t n = fast_program.size();
    if (formula_has_jumps || n < 4)
        return nullptr;
    const FastEntry* w = &fast_program[n - 4];
    if (w->fn != f_fused_square_add_store_mod_end || w[2].operand != &formula_vars[VAR_Z] || w[3].relation < 0 ||
        w[3].relation > 3)
        return nullptr;
    whole_quadratic = {w, &w[0].operand->d, &w[1].operand->d, &w[2].operand->d, &w[3].operand->d.x};
    return whole_quadratic_orbits[w[3].relation];
}
}  // namespace

bool fast_orbit_step(OrbitStepFn step)
{
    return step == fast_formula_orbit ||
           std::find(std::begin(whole_quadratic_orbits), std::end(whole_quadratic_orbits), step) !=
               std::end(whole_quadratic_orbits);
}

namespace {
// The ending "&&" and "||": the real parts' truth, stop when false.
const FastEntry* f_end_logic(const FastEntry* e)
{
    const bool a = truth(ftop[-1].x), b = truth(ftop[0].x);
    fast_result = (e->relation == 6 ? (a && b) : (a || b)) ? 0 : 1;
    ftop = fstack;
    return nullptr;
}
const FastEntry* f_jump(const FastEntry*)
{
    const JumpRecord& r = jump_records[jump_index];
    jump_index = r.next;
    return fast_program.data() + r.op_index + 1;
}
const FastEntry* f_jif(const FastEntry* e)
{
    if (!truth(ftop->x))
        return f_jump(e);
    ++jump_index;
    return e + 1;
}
const FastEntry* f_skip(const FastEntry* e)
{
    ++jump_index;
    return e + 1;
}
const FastEntry* f_nothing(const FastEntry* e) { return e + 1; }

// Products by a real: the multiply kernel's arithmetic with a right
// operand whose imaginary part is 0, so signed zeros, infinities and NaNs
// come out as the full product gives them.
inline void multiply_by_real(DoubleComplex* a, double c) { multiply(a, DoubleComplex{c, 0.0}); }
const FastEntry* f_mul_real(const FastEntry* e)
{
    multiply_by_real(ftop, val(e).x);
    return e + 1;
}
const FastEntry* f_mul_imag_part(const FastEntry* e)
{
    multiply_by_real(ftop, val(e).y);
    return e + 1;
}
const FastEntry* f_double_parts(const FastEntry* e)
{
    multiply_by_real(ftop, 2.0);
    return e + 1;
}
const FastEntry* f_load_times_two(const FastEntry* e)
{
    *++ftop = val(e);
    multiply_by_real(ftop, 2.0);
    return e + 1;
}
// Doubling by a sum: v + v on each part.
const FastEntry* f_load_doubled(const FastEntry* e)
{
    const DoubleComplex v = val(e);
    *++ftop = {v.x + v.x, v.y + v.y};
    return e + 1;
}
const FastEntry* f_store_double(const FastEntry* e)
{
    val(e) = *ftop;
    ftop->x += ftop->x;
    ftop->y += ftop->y;
    return e + 1;
}
const FastEntry* f_load_abs_real(const FastEntry* e)
{
    *++ftop = {std::fabs(val(e).x), 0.0};
    return e + 1;
}
const FastEntry* f_load_abs_imag(const FastEntry* e)
{
    *++ftop = {std::fabs(val(e).y), 0.0};
    return e + 1;
}
const FastEntry* f_flip_real(const FastEntry* e)
{
    *ftop = {0.0, ftop->x};
    return e + 1;
}
const FastEntry* f_flip_imag(const FastEntry* e)
{
    *ftop = {0.0, ftop->y};
    return e + 1;
}
const FastEntry* f_load_flip_real(const FastEntry* e)
{
    *++ftop = {0.0, val(e).x};
    return e + 1;
}
const FastEntry* f_load_flip_imag(const FastEntry* e)
{
    *++ftop = {0.0, val(e).y};
    return e + 1;
}
// The value below kept when the comparison with memory holds, else 0: the
// product by 1 or 0 in the multiply kernel's arithmetic.
const FastEntry* f_keep_if(const FastEntry* e)
{
    const bool holds = relation(ftop->x, val(e).x, e->relation);
    --ftop;
    multiply_by_real(ftop, holds ? 1.0 : 0.0);
    return e + 1;
}
const FastEntry* f_mod_diff(const FastEntry* e)
{
    ftop->x -= val(e).x;
    ftop->y -= val(e).y;
    modulus_of_top();
    return e + 1;
}
// The ending "<=" against memory joined with the "&&" that follows it.
const FastEntry* f_end_lte_and(const FastEntry* e)
{
    const bool a = truth(ftop[-1].x), b = relation(ftop->x, val(e).x, 1);
    fast_result = a && b ? 0 : 1;
    ftop = fstack;
    return nullptr;
}
const FastEntry* f_one(const FastEntry* e)
{
    *ftop = {1.0, 0.0};
    return e + 1;
}
// A real value from memory added to or subtracted from the top: the
// imaginary part meets the real value's 0 as the full sum does.
const FastEntry* f_add_real(const FastEntry* e)
{
    ftop->x += val(e).x;
    ftop->y += 0.0;
    return e + 1;
}
const FastEntry* f_sub_real(const FastEntry* e)
{
    ftop->x -= val(e).x;
    ftop->y -= 0.0;
    return e + 1;
}
const FastEntry* f_add_imag_part(const FastEntry* e)
{
    ftop->x += val(e).y;
    ftop->y += 0.0;
    return e + 1;
}
const FastEntry* f_sub_imag_part(const FastEntry* e)
{
    ftop->x -= val(e).y;
    ftop->y -= 0.0;
    return e + 1;
}

// ---- Translation ----

struct Row {
    FormulaOpFn op;
    int8_t needed, free, change;
};

enum : int8_t { EMPTIES = 127 };

std::vector<Row> fast_rows()
{
    std::vector<Row> rows = {
        {formula_load, 0, 2, 2},         {formula_clear, 0, 0, EMPTIES}, {formula_end_init, 0, 0, EMPTIES},
        {formula_add_float, 4, 0, -2},   {formula_sub_float, 4, 0, -2},  {formula_lt_float, 4, 0, -2},
        {formula_lte_float, 4, 0, -2},   {formula_gt_float, 4, 0, -2},   {formula_gte_float, 4, 0, -2},
        {formula_eq_float, 4, 0, -2},    {formula_ne_float, 4, 0, -2},   {formula_and_float, 4, 0, -2},
        {formula_or_float, 4, 0, -2},    {formula_mul_float, 4, 2, -2},  {formula_div_float, 4, 2, -2},
        {formula_pwr_float, 4, 2, -2},   {formula_store, 2, 0, 0},       {formula_mod_float, 2, 0, 0},
        {formula_flip_float, 2, 0, 0},   {formula_real_float, 2, 0, 0},  {formula_imag_float, 2, 0, 0},
        {formula_conj_float, 2, 0, 0},   {formula_neg_float, 2, 0, 0},   {formula_abs_float, 2, 0, 0},
        {formula_ident, 2, 0, 0},        {formula_zero_float, 2, 0, 0},  {formula_one_float, 2, 0, 0},
        {formula_cabs_float, 2, 0, 0},   {formula_floor_float, 2, 0, 0}, {formula_ceil_float, 2, 0, 0},
        {formula_trunc_float, 2, 0, 0},  {formula_round_float, 2, 0, 0},
        {formula_jump_if_true_float, 2, 0, 0}, {formula_jump_if_false_float, 2, 0, 0},
        {formula_sqr_float, 2, 2, 0},    {formula_sin_float, 2, 2, 0},   {formula_cos_float, 2, 2, 0},
        {formula_sinh_float, 2, 2, 0},   {formula_cosh_float, 2, 2, 0},  {formula_cosxx_float, 2, 2, 0},
        {formula_tan_float, 2, 2, 0},    {formula_tanh_float, 2, 2, 0},  {formula_cotan_float, 2, 2, 0},
        {formula_cotanh_float, 2, 2, 0}, {formula_log_float, 2, 2, 0},   {formula_exp_float, 2, 2, 0},
        {formula_recip_float, 2, 2, 0},  {formula_sqrt_float, 2, 2, 0},  {formula_asin_float, 2, 4, 0},
        {formula_acos_float, 2, 4, 0},   {formula_asinh_float, 2, 4, 0}, {formula_acosh_float, 2, 4, 0},
        {formula_atan_float, 2, 4, 0},   {formula_atanh_float, 2, 4, 0}, {formula_jump, 0, 0, 0},
        {formula_jump_skip, 0, 0, 0},
    };
    return rows;
}

struct Translator {
    int regs = 0;
    int spills = 0;
    int peak_spills = 0;
    bool failed = false;
    bool last_sqr_read = false;
    bool last_sqr_stored = false;
    bool never_stored[19] = {};
    std::vector<bool> spill_before;   // per entry: a spill was emitted right before it
    int16_t loads = 0, stores = 0;

    bool folding() const { return debugflag != 322; }

    FastEntry* prev() { return fast_program.empty() ? nullptr : &fast_program.back(); }

    void emit(FastFragment fn, int16_t kind, FormulaValue* operand = nullptr, FormulaOpFn op = nullptr,
              bool spilled = false)
    {
        fast_program.push_back({fn, operand, op, kind, -1});
        spill_before.push_back(spilled);
    }

    // Removes the previous entry for a fold, undoing a spill emitted for it.
    void drop_prev()
    {
        const bool spilled = spill_before.back();
        fast_program.pop_back();
        spill_before.pop_back();
        if (spilled && !fast_program.empty() && fast_program.back().kind == FK_SPILL) {
            fast_program.pop_back();
            spill_before.pop_back();
            --spills;
            regs += 2;
        }
    }

    bool is_real_const(FormulaValue* v) const
    {
        const long index = v - formula_vars;
        if (index >= predefined_variable_count)
            return formula_var_names[index].name != nullptr &&
                   (formula_var_names[index].name[0] == '-' || formula_var_names[index].name[0] == '.' ||
                    (formula_var_names[index].name[0] >= '0' && formula_var_names[index].name[0] <= '9') ||
                    formula_var_names[index].name[0] == '(') &&
                   v->d.y == 0.0 && !stored_anywhere(v);
        const bool param = index == VAR_P1 || index == VAR_P2 || index == VAR_P3 || index == VAR_P4 ||
                           index == VAR_P5;
        return param && never_stored[index] && v->d.y == 0.0;
    }
    static bool stored_anywhere(FormulaValue* v)
    {
        for (int16_t k = 0, s = 0; k < op_end; ++k)
            if (formula_ops[k] == formula_store && store_refs[s++] == v)
                return true;
        return false;
    }

    // A product whose left operand is a real load directly below the
    // right operand's load.
    bool left_is_real() const
    {
        if (fast_program.size() < 2 || spill_before.back())
            return false;
        const int16_t k = fast_program[fast_program.size() - 2].kind;
        return k == FK_REAL_CONST || k == FK_REAL_PART;
    }
    // The left real load becomes a full load of the right operand, then both
    // parts are multiplied by the left's real part (a constant 2.0 makes the
    // two one doubled load).  The product commutes exactly.
    void fold_real_left_product()
    {
        FormulaValue* right = fast_program.back().operand;
        drop_prev();
        FastEntry& left = fast_program.back();
        FormulaValue* a = left.operand;
        if (left.kind == FK_REAL_CONST && a->d.x == 2.0) {
            left = {f_load_times_two, right, nullptr, FK_LOAD_TIMES_TWO, -1};
            return;
        }
        left = {f_load, right, nullptr, FK_LOAD, -1};
        emit(f_mul_real, FK_MUL_REAL, a);
    }

    void translate(FormulaOpFn op, const Row& row, bool last)
    {
        // Registers: reload or spill for room.
        bool spilled = false;
        if (regs < row.needed) {
            if (spills == 0) {
                show_formula_message("FATAL INTERNAL PARSER ERROR!");
                failed = true;
                return;
            }
            emit(f_nothing, FK_RELOAD);
            --spills;
            regs += 2;
        } else if (regs > 8 - row.free) {
            const int excess = regs - (8 - row.free);
            if (excess == 2 && (regs == 8 || regs == 6)) {
                emit(f_nothing, FK_SPILL);
                ++spills;
                regs -= 2;
                spilled = true;
            } else if (excess == 4) {
                emit(f_nothing, FK_SPILL);
                emit(f_nothing, FK_SPILL);
                spills += 2;
                regs -= 4;
                spilled = true;
            } else {
                show_formula_message("FATAL INTERNAL PARSER ERROR!");
                failed = true;
                return;
            }
            peak_spills = std::max(peak_spills, spills);
            if (spills > 16) {
                failed = true;
                return;
            }
        }
        FormulaValue* operand = nullptr;
        if (op == formula_store)
            operand = store_refs[stores++];
        else if (op == formula_load)
            operand = load_refs[loads++];
        FastEntry* p = spilled || !folding() ? nullptr : prev();
        const int16_t pk = p ? p->kind : -1;
        auto replace = [&](FastFragment fn, int16_t kind, FormulaValue* operand_kept, FormulaOpFn kop = nullptr) {
            drop_prev();
            emit(fn, kind, operand_kept, kop);
        };
        if (op == formula_load) {
            if (pk == FK_LOAD && p->operand == operand)
                replace(f_load_twice, FK_LOAD_TWICE, operand);
            else if (pk == FK_STORE_POP && p->operand == operand)
                replace(f_store_keep, FK_STORE_KEEP, operand);
            else if (pk == FK_STORE_KEEP && p->operand == operand)
                replace(f_store_dup, FK_STORE_DUP, operand);
            else if (folding() && is_real_const(operand))
                emit(f_real_const, FK_REAL_CONST, operand, nullptr, spilled);
            else
                emit(f_load, FK_LOAD, operand, nullptr, spilled);
        } else if (op == formula_store) {
            emit(f_store_keep, FK_STORE_KEEP, operand, nullptr, spilled);
        } else if (op == formula_clear) {
            if (last)
                emit(f_end, FK_END);
            else if (pk == FK_STORE_KEEP)
                replace(f_store_pop, FK_STORE_POP, p->operand);
            else
                emit(f_clear, FK_CLEAR);
        } else if (op == formula_end_init) {
            emit(f_end_init, FK_END_INIT);
        } else if (op == formula_add_float) {
            if (pk == FK_LOAD_TWICE)
                replace(f_load_doubled, FK_LOAD_DOUBLED, p->operand);
            else if (pk == FK_STORE_DUP)
                replace(f_store_double, FK_STORE_DOUBLE, p->operand);
            else if (pk == FK_LOAD || pk == FK_REAL_CONST)
                replace(f_add_mem, FK_ADD_MEM, p->operand);
            else if (pk == FK_REAL_PART)
                replace(f_add_real, FK_ADD_REAL, p->operand);
            else if (pk == FK_LOAD_IMAG)
                replace(f_add_imag_part, FK_ADD_IMAG_PART, p->operand);
            else
                emit(f_add, FK_ADD, nullptr, nullptr, spilled);
        } else if (op == formula_sub_float) {
            if (pk == FK_LOAD || pk == FK_REAL_CONST)
                replace(f_sub_mem, FK_SUB_MEM, p->operand);
            else if (pk == FK_REAL_PART)
                replace(f_sub_real, FK_SUB_REAL, p->operand);
            else if (pk == FK_LOAD_IMAG)
                replace(f_sub_imag_part, FK_SUB_IMAG_PART, p->operand);
            else
                emit(f_sub, FK_SUB, nullptr, nullptr, spilled);
        } else if (op == formula_mul_float) {
            if (pk == FK_LOAD_TWICE)
                replace(f_square_loaded, FK_SQUARE_LOADED, p->operand);
            else if (pk == FK_STORE_DUP)
                replace(f_square_stored, FK_SQUARE_STORED, p->operand);
            else if (pk == FK_LOAD && left_is_real())
                fold_real_left_product();
            else if (pk == FK_LOAD)
                replace(f_mul_mem, FK_MUL_MEM, p->operand);
            else if (pk == FK_REAL_CONST && p->operand->d.x == 2.0)
                replace(f_double_parts, FK_DOUBLE_PARTS, nullptr);
            else if (pk == FK_REAL_CONST || pk == FK_REAL_PART)
                replace(f_mul_real, FK_MUL_REAL, p->operand);
            else if (pk == FK_LOAD_IMAG)
                replace(f_mul_imag_part, FK_MUL_IMAG, p->operand);
            else if (pk == FK_COMPARE_MEM && (p->relation == 0 || p->relation == 1)) {
                const int16_t r = p->relation;
                replace(f_keep_if, FK_KEEP_IF, p->operand);
                fast_program.back().relation = r;
            } else
                emit(f_mul, FK_MUL, nullptr, nullptr, spilled);
        } else if (op == formula_div_float) {
            if (pk == FK_REAL_CONST && vsp < Max_Args - 1 && p->operand->d.x != 0.0) {
                // A record 1/c + 0i of its own (no name).
                FormulaValue& r = formula_vars[vsp];
                formula_var_names[vsp] = {nullptr, 0};
                std::memset(&r, 0, sizeof r);
                r.d = {1.0 / p->operand->d.x, 0.0};
                ++vsp;
                replace(f_mul_recip, FK_MUL_RECIP, &r);
            } else {
                emit(f_div, FK_DIV, nullptr, nullptr, spilled);
            }
        } else if (op == formula_pwr_float) {
            if (pk == FK_REAL_CONST && p->operand->d.x == 1.0)
                drop_prev();   // z^1 is z
            else if (pk == FK_REAL_CONST && p->operand->d.x == 0.0)
                replace(f_one, FK_ONE, nullptr);
            else if (pk == FK_REAL_CONST || pk == FK_REAL_PART)
                replace(f_pwr_real, FK_PWR_REAL, p->operand);
            else
                emit(f_pwr, FK_PWR, nullptr, nullptr, spilled);
        } else if (op == formula_mod_float) {
            if (pk == FK_LOAD)
                replace(f_load_mod, FK_LOAD_MOD, p->operand);
            else if (pk == FK_STORE_KEEP)
                replace(f_store_mod, FK_STORE_MOD, p->operand);
            else if (pk == FK_SUB_MEM)
                replace(f_mod_diff, FK_MOD_DIFF, p->operand);
            else
                emit(f_mod, FK_MOD, nullptr, nullptr, spilled);
        } else if (op == formula_sqr_float) {
            if (pk == FK_LOAD)
                replace(f_load_sqr, FK_LOAD_SQR, p->operand);
            else if (pk == FK_STORE_KEEP)
                replace(f_store_sqr, FK_STORE_SQR, p->operand);
            else
                emit(f_sqr, FK_SQR, nullptr, nullptr, spilled);
        } else if (op == formula_recip_float) {
            emit(f_recip, FK_RECIP, nullptr, nullptr, spilled);
        } else if (op == formula_trunc_float) {
            emit(f_trunc, FK_TRUNC, nullptr, nullptr, spilled);
        } else if (op == formula_lt_float || op == formula_lte_float || op == formula_gt_float ||
                   op == formula_gte_float || op == formula_eq_float || op == formula_ne_float) {
            if (pk == FK_LOAD || pk == FK_REAL_CONST || pk == FK_REAL_PART)
                replace(f_compare_mem, FK_COMPARE_MEM, p->operand, op);
            else
                emit(f_compare, FK_COMPARE, nullptr, op, spilled);
            fast_program.back().relation = relation_of(op);
        } else if (op == formula_and_float || op == formula_or_float) {
            emit(f_binary, FK_BINARY, nullptr, op, spilled);
            fast_program.back().relation = op == formula_and_float ? 6 : 7;
        } else if (op == formula_real_float && pk == FK_LOAD) {
            replace(f_load_real, FK_REAL_PART, p->operand);
        } else if (op == formula_imag_float && pk == FK_LOAD) {
            replace(f_load_imag, FK_LOAD_IMAG, p->operand);
        } else if (op == formula_flip_float && pk == FK_UNARY && p->op == formula_real_float) {
            replace(f_flip_real, FK_FLIP_REAL, nullptr);
        } else if (op == formula_flip_float && pk == FK_UNARY && p->op == formula_imag_float) {
            replace(f_flip_imag, FK_FLIP_IMAG, nullptr);
        } else if (op == formula_flip_float && pk == FK_REAL_PART) {
            replace(f_load_flip_real, FK_LOAD_FLIP_REAL, p->operand);
        } else if (op == formula_flip_float && pk == FK_LOAD_IMAG) {
            replace(f_load_flip_imag, FK_LOAD_FLIP_IMAG, p->operand);
        } else if (op == formula_abs_float && pk == FK_REAL_PART) {
            replace(f_load_abs_real, FK_LOAD_ABS_REAL, p->operand);
        } else if (op == formula_abs_float && pk == FK_LOAD_IMAG) {
            replace(f_load_abs_imag, FK_LOAD_ABS_IMAG, p->operand);
        } else if (op == formula_conj_float && pk == FK_LOAD) {
            replace(f_load_conj, FK_LOAD_CONJ, p->operand);
        } else if (op == formula_jump_if_false_float) {
            emit(f_jif, FK_JIF, nullptr, nullptr, spilled);
        } else if (op == formula_jump) {
            emit(f_jump, FK_JUMP);
        } else if (op == formula_jump_skip) {
            emit(f_skip, FK_SKIP);
        } else if (op == formula_ident) {
            emit(f_nothing, FK_IDENT);
        } else if (row.needed == 4) {
            emit(f_binary, FK_BINARY, nullptr, op, spilled);
        } else {
            emit(f_unary, FK_UNARY, nullptr, op, spilled);
        }
        if (row.change == EMPTIES)
            regs = 0;
        else
            regs += row.change;
        if (regs < 0 || regs > 8)
            failed = true;
    }
};

int16_t renumber_fast_jumps()
{
    static int16_t positions[max_jump_records + 2][3];
    int16_t count = 0;
    bool second = false;
    for (size_t k = 0; k < fast_program.size(); ++k) {
        if (count >= jump_index)
            break;
        const int16_t kind = fast_program[k].kind;
        int16_t expected = -1;
        switch (jump_records[count].kind) {
        case 1: expected = FK_JIF; break;
        case 2: expected = second ? FK_JIF : FK_JUMP; break;
        case 3: expected = FK_JUMP; break;
        case 4: expected = FK_SKIP; break;
        }
        if (kind == expected) {
            positions[count][0] = static_cast<int16_t>(k);
            positions[count][1] = positions[count][2] = 0;
            if (jump_records[count].kind == 2)
                second = !second;
            ++count;
        }
    }
    return resolve_jump_targets(count, positions);
}
}  // namespace

int16_t translate_to_fast_ops()
{
    const std::vector<Row> rows = fast_rows();
    Translator t;
    // Which values the program reads and writes.
    for (int i = 0; i < 19; ++i)
        t.never_stored[i] = true;
    {
        int16_t l = 0, s = 0;
        for (int16_t k = 0; k < op_end; ++k) {
            if (formula_ops[k] == formula_load && load_refs[l++] == &formula_vars[VAR_LASTSQR])
                t.last_sqr_read = true;
            if (formula_ops[k] == formula_store) {
                FormulaValue* target = store_refs[s++];
                const long index = target - formula_vars;
                if (index >= 0 && index < 19)
                    t.never_stored[index] = false;
                if (index == VAR_LASTSQR)
                    t.last_sqr_stored = true;
            }
        }
    }
    std::vector<FormulaOpFn> program(formula_ops, formula_ops + op_end);
    if (program.empty() || program.back() != formula_clear)
        program.push_back(formula_clear);
    fast_program.clear();
    fast_program.reserve(Max_Ops + 8);
    for (size_t k = 0; k < program.size() && !t.failed; ++k) {
        const FormulaOpFn op = program[k];
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (r.op == op) {
                row = &r;
                break;
            }
        if (!row)
            return 1;   // no fragment: the slow routines stay installed
        if (op == formula_ident && t.folding())
            continue;
        t.translate(op, *row, k + 1 == program.size());
        if (fast_program.size() > Max_Ops)
            t.failed = true;
    }
    fast_spill_count = static_cast<int16_t>(t.peak_spills);
    if (t.failed) {
        fast_program.clear();
        return 1;
    }
    // The end fold: a comparison before the end fragment ends the program.
    if (t.folding() && fast_program.size() >= 2 && fast_program.back().kind == FK_END) {
        FastEntry& before = fast_program[fast_program.size() - 2];
        // "<", "<=" and ">" in both forms, ">=" against memory.
        const bool listed = before.relation >= 0 && before.relation <= 3 &&
                            (before.kind == FK_COMPARE_MEM || (before.kind == FK_COMPARE && before.relation != 3));
        if (listed) {
            const bool mem = before.kind == FK_COMPARE_MEM;
            before.fn = mem ? f_end_compare_mem : f_end_compare;
            before.kind = mem ? FK_END_COMPARE_MEM : FK_END_COMPARE;
            fast_program.pop_back();
        } else if (before.kind == FK_BINARY && before.relation == 6 && fast_program.size() >= 3 &&
                   fast_program[fast_program.size() - 3].kind == FK_COMPARE_MEM &&
                   fast_program[fast_program.size() - 3].relation == 1) {
            FastEntry& lte = fast_program[fast_program.size() - 3];
            lte.fn = f_end_lte_and;
            lte.kind = FK_END_LTE_AND;
            fast_program.pop_back();
            fast_program.pop_back();
        } else if (before.kind == FK_BINARY && (before.relation == 6 || before.relation == 7)) {
            before.fn = f_end_logic;
            before.kind = FK_END_LOGIC;
            fast_program.pop_back();
        }
    }
    op_end = static_cast<int16_t>(fast_program.size());
    // Straight-line runs of fragments that always follow each other are
    // called as one; the entries stay, so the program reads as before.
    if (!formula_has_jumps) {
        for (size_t i = 0; i + 3 < fast_program.size(); ++i) {
            FastEntry* w = &fast_program[i];
            if (w[0].kind == FK_SQUARE_LOADED && w[1].kind == FK_ADD_MEM && w[2].kind == FK_STORE_MOD &&
                w[3].kind == FK_END_COMPARE_MEM)
                w[0].fn = f_fused_square_add_store_mod_end;
        }
    }
    formula_vars[VAR_LASTSQR].d.y = 0.0;
    fast_last_sqr = (t.last_sqr_read || !t.folding()) ? &formula_vars[VAR_LASTSQR] : nullptr;
    if (formulaname[0] != 0 && !(formula_has_jumps && renumber_fast_jumps() != 0)) {
        current_type_entry->pixel_start = fast_formula_pixel_init;
        const OrbitStepFn whole = whole_orbit_routine();
        current_type_entry->orbit_step = whole ? whole : fast_formula_orbit;
        fast_parser_active = 1;
    } else {
        current_type_entry->pixel_start = formula_fail_pixel_stub;
        current_type_entry->orbit_step = formula_fail_stub;
    }
    fast_z = &formula_vars[VAR_Z];
    return 1;
}

int16_t fast_formula_pixel_init()
{
    FormulaValue* v = formula_vars;
    v[VAR_WHITESQ].d = {((pixel_row + pixel_col) & 1) ? 1.0 : 0.0, 0.0};
    v[VAR_SCRNPIX].d = {static_cast<double>(pixel_col), static_cast<double>(pixel_row)};
    jump_index = 0;
    if (invert_mode != 0) {
        invert_pixel_coordinate(&z_old_float);
        v[VAR_PIXEL].d = z_old_float;
    } else if (use_grid) {
        v[VAR_PIXEL].d = {coordinate_grids.x_by_col[pixel_col] + coordinate_grids.x_by_row[pixel_row],
                          coordinate_grids.y_by_row[pixel_row] + coordinate_grids.y_by_col[pixel_col]};
    } else {
        v[VAR_PIXEL].d = {static_cast<double>(view_xmin + pixel_col * pixel_steps[0] + pixel_row * pixel_steps[1]),
                          static_cast<double>(view_ymax - pixel_row * pixel_steps[2] - pixel_col * pixel_steps[3])};
    }
    ftop = fstack;
    fast_start = fast_program.data();
    if (LastInitOp != 0) {
        init_done = false;
        const FastEntry* e = fast_program.data();
        while (e)
            e = e->fn(e);
        if (!init_done)
            fast_start = fast_program.data();   // cannot happen: the ":" entry ends the run
    } else {
        init_jump_index = jump_index;
    }
    z_old_float = fast_z->d;
    // The run of whole steps, for an orbit step of the fused run that starts
    // where the pixel's steps start, squares z and adds another value, and
    // compares with a bound other than z.
    const OrbitStepFn step = current_type_entry->orbit_step;
    const WholeQuadratic& q = whole_quadratic;
    if (formula_step_runs && fast_start == q.run && q.z == q.out && q.c != q.out && q.limit != &q.out->x) {
        for (int r = 0; r < 4; ++r)
            if (step == whole_quadratic_orbits[r])
                pixel_float_run = whole_quadratic_runs[r];
    }
    return 0;
}

int16_t fast_formula_orbit(void*, void*, void*)
{
    ftop = fstack;
    jump_index = init_jump_index;
    const FastEntry* e = fast_start;
    while (e)
        e = e->fn(e);
    z_new_float = fast_z->d;
    return fast_result;
}

std::string fast_program_text()
{
    static const char* const names[] = {
        "load", "load_twice", "real_const", "real_part", "store_pop", "store_keep", "store_dup", "clear",
        "end_init", "end", "unary", "binary", "add", "sub", "mul", "div", "pwr", "square_loaded",
        "square_stored", "add_mem", "sub_mem", "mul_mem", "mul_recip", "mod", "load_mod", "store_mod", "sqr",
        "recip", "trunc", "compare", "compare_mem", "end_compare", "end_compare_mem", "jif", "jump", "skip",
        "spill", "reload", "ident", "load_imag", "load_conj", "load_sqr", "store_sqr", "end_logic", "pwr_real",
        "mul_real", "double_parts", "load_times_two", "load_doubled", "store_double", "load_abs_real",
        "load_abs_imag", "flip_real", "flip_imag", "load_flip_real", "load_flip_imag", "keep_if", "mod_diff",
        "end_lte_and", "one", "mul_imag", "add_real", "sub_real", "add_imag_part", "sub_imag_part",
    };
    std::string s;
    for (const FastEntry& e : fast_program) {
        if (!s.empty())
            s += " ";
        s += names[e.kind];
    }
    return s;
}
