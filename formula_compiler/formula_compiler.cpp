/*
 * Translates formula text into a list of operation functions, with separate lists of the variables
 * that loads and stores use. compile_formula scans the text once into work, where an operation
 * carries a precedence number lowered by nesting, and emit_ops_by_precedence turns that list into
 * postfix order. Variables share one table: predefined ones first, then names and constants as the
 * scan meets them. Running out of room sets too_large, which ends the scan and fails the compile.
 * For fixed-point arithmetic, formula_fixed_values_fit also records whether known values and
 * divisions stay in range; a false value does not fail the compile.
 */
#include "formula_compiler/formula_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "state/engine_state.h"
#include "files/corner_conversions.h"
#include "files/image_info.h"
#include "files/keyword_rows_view.h"
#include "files/save_names.h"
#include "formula_compiler/formula_errors.h"
#include "formulas/functions/formula_ops.h"
#include "formulas/functions/slot_access.h"
#include "formulas/mefloat.h"
#include "formula_compiler/formula_loader.h"

uint16_t Max_Ops = default_max_ops;
uint16_t Max_Args = default_max_args;
int32_t total_formula_mem = 0;
FormulaBlock* formula_memory = nullptr;
FormulaOpFn* formula_ops = nullptr;
FormulaVariableName* formula_var_names = nullptr;
FormulaValue formula_stack_area[formula_stack_slots + 2] = {};
uint16_t vsp = 0;
uint16_t posp = 0;
int16_t op_end = 0;
int16_t init_op_index = 0, init_load_index = 0, init_store_index = 0;
int16_t formula_stack_depth = 0;
uint16_t formula_load_count = 0, formula_store_count = 0;
const char* formula_text = nullptr;
bool formula_fixed_values_fit = true;

// The addresses of these two are answers of find_function_op, so they must stay distinct functions
// although both bodies are empty.
void no_function_marker() {}
void unknown_function_marker() {}

namespace {
// An entry with a null fn ends a statement. Its prec is 15 or 16, above that of the operators, so
// it closes whatever is still waiting.
struct WorkEntry {
    FormulaOpFn fn;
    int16_t prec;
};

// Limits of the block being compiled into.
struct Capacity {
    size_t ops, loads, stores, vars;
};

std::vector<WorkEntry> work;
Capacity cap;
// Per predefined variable: its start value fits the fixed-point range (always
// true in the other modes).
bool predefined_fits[predefined_variable_count];
bool too_large = false;
// Both lower precedence numbers through P: paren_level counts open brackets and |...| pairs,
// assign_depth the "=" signs of the current statement.
int16_t paren_level = 0, assign_depth = 0;
bool operand_expected = true;
size_t emit_cursor = 0;

bool same_name(const char* a, const char* b, int16_t len)
{
    // Compares len characters and no lengths, so callers check the lengths themselves; otherwise
    // "sin" would match the start of "sinh". The casts keep tolower defined for negative char
    // values.
    for (int16_t i = 0; i < len; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool starts_number(const char* p) { return std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'; }

// Length of the number at p (digits, ".", an exponent with its sign).
int16_t number_length(const char* p)
{
    const char* q = p;
    while (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.')
        ++q;
    if (*q == 'e' || *q == 'E') {
        ++q;
        if (*q == '+' || *q == '-')
            ++q;
        while (std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
    }
    return static_cast<int16_t>(q - p);
}

void add_work(FormulaOpFn fn, int16_t prec)
{
    if (work.size() >= cap.ops) {
        too_large = true;
        return;
    }
    work.push_back({fn, prec});
}

// Lower numbers bind tighter. The values passed as k run from 1 to 7, so a step of 15 puts
// whatever is inside a bracket, or right of an "=", ahead of what is outside: the + in a*(b+c)
// gets 4 - 15 = -11 and is emitted before the * with 3.
int16_t P(int16_t k) { return static_cast<int16_t>(k - 15 * (paren_level + assign_depth)); }

// A double times fixed_fudge converts to a 32-bit fixed-point value.
bool fits_fixed(double x) { return fixed_scaled_in_range(x * fixed_fudge); }

// An integer shifted left by fixed_shift lies inside the 32-bit range.
bool fits_fixed_integer(int32_t n)
{
    // Computed in 64 bits so that the test itself cannot overflow: with a shift of 24, 127 gives
    // 2130706432 and fits, while 128 gives 2147483648 and does not.
    const int64_t shifted = int64_t(n) * (int64_t(1) << fixed_shift);
    return shifted >= INT32_MIN && shifted <= INT32_MAX;
}

void set_value(FormulaValue& v, double x, double y)
{
    std::memset(&v, 0, sizeof v);
    switch (arith_mode) {
    case ARITH_MEFLOAT: {
        formula_slot::set_me(v, *float_complex_to_mefloat({x, y}));
        break;
    }
    case ARITH_FIXED:
        v.l.x = fixed_from_scaled(x * fixed_fudge);
        v.l.y = fixed_from_scaled(y * fixed_fudge);
        break;
    default:
        v.d = {x, y};
    }
}

// Integer values shifted by fixed_shift in fixed mode.
void set_integer_value(FormulaValue& v, int32_t x, int32_t y)
{
    if (arith_mode == ARITH_FIXED) {
        std::memset(&v, 0, sizeof v);
        // The shift is done on unsigned values, where bits lost at the top are well defined;
        // predefined_fits records for which variables that happens.
        v.l.x = static_cast<int32_t>(static_cast<uint32_t>(x) << fixed_shift);
        v.l.y = static_cast<int32_t>(static_cast<uint32_t>(y) << fixed_shift);
    } else {
        set_value(v, x, y);
    }
}

void emit_ops_by_precedence()
{
    // Emits one entry after those behind it that bind tighter, which yields postfix order. For
    // a+b*c the precedences are 1, 4, 1, 3, 1: a goes out at once, + waits for b and *, and *
    // waits for c, giving a b c * +. The comparison is strict, so equal operators group from the
    // left: a-b-c is (a-b)-c.
    const WorkEntry self = work[emit_cursor++];
    while (emit_cursor < work.size() && self.prec > work[emit_cursor].prec)
        emit_ops_by_precedence();
    if (self.fn)
        formula_ops[op_index++] = self.fn;
}

// The complex constant's inside: a number (with its "-") directly after
// "(", then ",", optional white space, another number and ")".  Returns the
// length up to the end of the second number, 0 when it is not one.
int16_t complex_constant_length(const char* text)
{
    // The first test keeps text[-1] inside the formula. In "(-1.5, 2)", starting at the "-", the
    // result is 7: the ")" is checked but not counted, so the scan still meets it and lowers
    // paren_level again.
    if (text == formula_text || text[-1] != '(')
        return 0;
    const char* p = text;
    if (*p == '-')
        ++p;
    if (!starts_number(p))
        return 0;
    p += number_length(p);
    if (*p != ',')
        return 0;
    ++p;
    p += count_white_space(p);
    if (*p == '-')
        ++p;
    if (!starts_number(p))
        return 0;
    p += number_length(p);
    if (*p != ')')
        return 0;
    return static_cast<int16_t>(p - text);
}

void note_use(uint16_t index)
{
    switch (index) {
    case VAR_P1: formula_uses_p1 = 1; break;
    case VAR_P2: formula_uses_p2 = 1; break;
    case VAR_P3: formula_uses_p3 = 1; break;
    case VAR_ISMAND: uses_ismand = 1; break;
    case VAR_P4: formula_uses_p4 = 1; break;
    case VAR_P5: formula_uses_p5 = 1; break;
    case VAR_RAND: formula_rand_seed_clock(); break;
    }
}

void set_predefined_values()
{
    FormulaValue* v = formula_vars;
    for (uint16_t i = 0; i < predefined_variable_count; ++i) {
        formula_var_names[i] = {predefined_variable_names[i],
                                static_cast<int16_t>(std::strlen(predefined_variable_names[i]))};
        std::memset(&v[i], 0, sizeof v[i]);
    }
    set_value(v[VAR_P1], param_values[0], param_values[1]);
    set_value(v[VAR_P2], param_values[2], param_values[3]);
    set_value(v[VAR_P3], param_values[4], param_values[5]);
    set_value(v[VAR_P4], param_values[6], param_values[7]);
    set_value(v[VAR_P5], param_values[8], param_values[9]);
    set_value(v[VAR_PI], std::atan(1.0) * 4, 0);
    set_value(v[VAR_E], std::exp(1.0), 0);
    set_integer_value(v[VAR_SCRNMAX], xdots, ydots);
    set_integer_value(v[VAR_MAXIT], maxiter, 0);
    set_integer_value(v[VAR_ISMAND], ismand, 0);
    double cx = 0, cy = 0, xmag = 0, rot = 0, skew = 0;
    long double mag = 0;
    corners_to_center_mag(&cx, &cy, &mag, &xmag, &rot, &skew);
    set_value(v[VAR_CENTER], cx, cy);
    set_value(v[VAR_MAGXMAG], static_cast<double>(mag), xmag);
    set_value(v[VAR_ROTSKEW], rot, skew);
    vsp = predefined_variable_count;

    // Which start values a fixed-point program can hold: the parameters and
    // the real constants as scaled, the integers as shifted (scrnpix per
    // pixel, up to the last column and row).
    const bool fixed = arith_mode == ARITH_FIXED;
    const auto fit = [fixed](double x, double y) { return !fixed || (fits_fixed(x) && fits_fixed(y)); };
    const auto fit_int = [fixed](int32_t x, int32_t y) {
        return !fixed || (fits_fixed_integer(x) && fits_fixed_integer(y));
    };
    // Entries not set below, such as those of pi and e, stay true. A false entry has an effect
    // only once the formula mentions the variable, which find_or_add_variable checks.
    for (bool& f : predefined_fits)
        f = true;
    predefined_fits[VAR_P1] = fit(param_values[0], param_values[1]);
    predefined_fits[VAR_P2] = fit(param_values[2], param_values[3]);
    predefined_fits[VAR_P3] = fit(param_values[4], param_values[5]);
    predefined_fits[VAR_P4] = fit(param_values[6], param_values[7]);
    predefined_fits[VAR_P5] = fit(param_values[8], param_values[9]);
    predefined_fits[VAR_SCRNMAX] = fit_int(xdots, ydots);
    // Column numbers end at xdots - 1, so with a shift of 24 a width of 128 fits for VAR_SCRNPIX
    // but not for VAR_SCRNMAX.
    predefined_fits[VAR_SCRNPIX] = fit_int(xdots - 1, ydots - 1);
    predefined_fits[VAR_MAXIT] = fit_int(maxiter, 0);
    predefined_fits[VAR_ISMAND] = fit_int(ismand, 0);
    predefined_fits[VAR_CENTER] = fit(cx, cy);
    predefined_fits[VAR_MAGXMAG] = fit(static_cast<double>(mag), xmag);
    predefined_fits[VAR_ROTSKEW] = fit(rot, skew);
}

// ---- Divisions by values known before the image ----
//
// A fixed-point division squares its divisor's parts and divides each by
// the sum: a divisor whose squared size is 128 or more, or so small that
// its reciprocal is, overflows, and so does a quotient of 128 or more.
// Where the divisor (and the dividend) come from values the image fixes
// before it starts, every pixel would meet that overflow: the formula must
// run in floating point.  The program is walked with the range of each
// value on the stack that such values give (constants, the parameters,
// scrnmax, maxit and the like exactly, scrnpix, whitesq and pixel over the
// image); what comes from z or a variable is not known.

struct Range {
    // A default Range is unknown, and sums and products made from it are unknown too. x is the
    // real part and y the imaginary part, with both ends included.
    bool known = false;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
};

Range point(double x, double y) { return {true, x, x, y, y}; }

double largest(double lo, double hi) { return std::max(std::fabs(lo), std::fabs(hi)); }
// A range that contains zero has 0 as its smallest magnitude: -3..2 gives 0, while -5..-2 gives 2.
double smallest(double lo, double hi) { return lo <= 0 && hi >= 0 ? 0 : std::min(std::fabs(lo), std::fabs(hi)); }

void product(double alo, double ahi, double blo, double bhi, double& lo, double& hi)
{
    // The extremes of a product lie at the ends of the two ranges: -1..2 times 3..4 gives -3, -4,
    // 6 and 8, so the result is -4..8.
    const double p[4] = {alo * blo, alo * bhi, ahi * blo, ahi * bhi};
    lo = *std::min_element(p, p + 4);
    hi = *std::max_element(p, p + 4);
}

Range add_ranges(const Range& a, const Range& b, double sign)
{
    if (!a.known || !b.known)
        return {};
    if (sign > 0)
        return {true, a.xlo + b.xlo, a.xhi + b.xhi, a.ylo + b.ylo, a.yhi + b.yhi};
    return {true, a.xlo - b.xhi, a.xhi - b.xlo, a.ylo - b.yhi, a.yhi - b.ylo};
}

Range multiply_ranges(const Range& a, const Range& b)
{
    if (!a.known || !b.known)
        return {};
    // Bounds the real part ax*bx - ay*by and the imaginary part ax*by + ay*bx. The four products
    // are treated as independent, so the range can be wider than the values reached: squaring a
    // real -1..1 gives -1..1, not 0..1.
    double xx_lo, xx_hi, yy_lo, yy_hi, xy_lo, xy_hi, yx_lo, yx_hi;
    product(a.xlo, a.xhi, b.xlo, b.xhi, xx_lo, xx_hi);
    product(a.ylo, a.yhi, b.ylo, b.yhi, yy_lo, yy_hi);
    product(a.xlo, a.xhi, b.ylo, b.yhi, xy_lo, xy_hi);
    product(a.ylo, a.yhi, b.xlo, b.xhi, yx_lo, yx_hi);
    return {true, xx_lo - yy_hi, xx_hi - yy_lo, xy_lo + yx_lo, xy_hi + yx_hi};
}

bool beyond(double v) { return !fits_fixed(v) || !fits_fixed(-v); }

// The quotient's range; `fits` false when the division overflows for some
// of the values.  An unknown divisor, or one that may be zero, gives an
// unknown quotient.
Range divide_ranges(const Range& a, const Range& b, bool& fits)
{
    if (!b.known)
        return {};
    // With a limit of 128, a divisor of 12 is refused here because its square is 144.
    const double x2 = largest(b.xlo, b.xhi) * largest(b.xlo, b.xhi);
    const double y2 = largest(b.ylo, b.yhi) * largest(b.ylo, b.yhi);
    if (beyond(x2) || beyond(y2) || beyond(x2 + y2)) {
        fits = false;
        return {};
    }
    // The smallest squared size gives the largest reciprocal: a divisor of 0.005 has the square
    // 0.000025 and the reciprocal 200, beyond a limit of 128. A divisor range that contains zero
    // yields an unknown quotient, not a refusal.
    const double least = smallest(b.xlo, b.xhi) * smallest(b.xlo, b.xhi) +
                         smallest(b.ylo, b.yhi) * smallest(b.ylo, b.yhi);
    if (least <= 0)
        return {};
    // The reciprocal (x, -y) / (x*x + y*y), exact for a single divisor.
    Range r;
    if (b.xlo == b.xhi && b.ylo == b.yhi) {
        r = point(b.xlo / least, -b.ylo / least);
    } else {
        // For a true range, the largest part over the smallest squared size bounds the
        // reciprocal's magnitude; its sign is given up by taking both.
        const double rx = largest(b.xlo, b.xhi) / least, ry = largest(b.ylo, b.yhi) / least;
        r = {true, -rx, rx, -ry, ry};
    }
    if (beyond(largest(r.xlo, r.xhi)) || beyond(largest(r.ylo, r.yhi))) {
        fits = false;
        return {};
    }
    // The divisor was judged before this point, so its checks also count for an unknown dividend.
    // The partial products are tested beside the quotient because they can cancel: 100*2 - 100*2
    // is 0, yet 200 is out of range.
    const Range q = multiply_ranges(a, r);
    if (q.known && (beyond(largest(q.xlo, q.xhi)) || beyond(largest(q.ylo, q.yhi)) ||
                    beyond(largest(a.xlo, a.xhi) * largest(r.xlo, r.xhi)) ||
                    beyond(largest(a.ylo, a.yhi) * largest(r.ylo, r.yhi)) ||
                    beyond(largest(a.xlo, a.xhi) * largest(r.ylo, r.yhi)) ||
                    beyond(largest(a.ylo, a.yhi) * largest(r.xlo, r.xhi))))
        fits = false;
    return q;
}

bool is_constant_name(const FormulaVariableName& n)
{
    // Constants keep their source text as their name, so a leading digit, point or "-" before one
    // of these tells them from variables.
    return n.name != nullptr && n.length > 0 &&
           (starts_number(n.name) || (n.name[0] == '-' && n.length > 1 && starts_number(n.name + 1)));
}

// The range of variable `index` over the image, as the fixed-point program
// holds it; unknown for z, LastSqr, rand, the formula's own variables and
// any predefined value the formula stores into.
Range variable_range(uint16_t index, const std::vector<bool>& stored)
{
    if (stored[index])
        return {};
    const FormulaValue& v = formula_vars[index];
    const Range held = point(v.l.x / fixed_fudge, v.l.y / fixed_fudge);
    if (index >= predefined_variable_count)
        return is_constant_name(formula_var_names[index]) ? held : Range{};
    switch (index) {
    case VAR_Z:
    case VAR_LASTSQR:
    case VAR_RAND:
        return {};
    case VAR_SCRNPIX:
        return {true, 0, double(xdots - 1), 0, double(ydots - 1)};
    case VAR_WHITESQ:
        return {true, 0, 1, 0, 0};
    case VAR_PIXEL: {
        if (invert_mode != 0)
            return {};
        // The view is a parallelogram given by three corners; the fourth is min + max - third.
        // Positions vary linearly across it, so the extremes lie at the corners.
        const double xs[4] = {double(view_xmin), double(view_xmax), double(view_x3rd),
                              double(view_xmin) + double(view_xmax) - double(view_x3rd)};
        const double ys[4] = {double(view_ymin), double(view_ymax), double(view_y3rd),
                              double(view_ymin) + double(view_ymax) - double(view_y3rd)};
        return {true, *std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                *std::max_element(ys, ys + 4)};
    }
    default:
        return held;
    }
}

// False when a division of the compiled fixed-point program overflows for
// values known before the image.
bool known_divisions_fit()
{
    // Runs the emitted operations on ranges in place of values, straight through without following
    // jumps, so divisions in either branch of an if are judged. One pass is enough for an iterated
    // formula because stored variables count as unknown from the start.
    std::vector<bool> stored(vsp, false);
    for (uint16_t k = 0; k < formula_store_count; ++k) {
        // Stores are marked before the walk, since a store late in the program changes what an
        // earlier load sees in the next iteration.
        const ptrdiff_t at = formula_memory->store_refs[k] - formula_vars;
        if (at >= 0 && at < vsp)
            stored[size_t(at)] = true;
    }
    const FormulaOpFn* const slot = formula_op_slots;
    auto is = [slot](FormulaOpFn f, int16_t s) { return f == slot[s]; };
    // One unknown value stands for the base slot, at the start and again after a clear.
    std::vector<Range> stack(1);
    uint16_t loads = 0;
    bool fits = true;
    auto pop = [&stack]() {
        if (stack.empty())
            return Range{};
        const Range r = stack.back();
        stack.pop_back();
        return r;
    };
    for (int16_t k = 0; k < op_end; ++k) {
        const FormulaOpFn f = formula_ops[k];
        if (f == formula_load) {
            Range r;
            if (loads < formula_load_count) {
                // Loads are emitted in the order of the text, so the nth load operation belongs to
                // the nth entry of load_refs.
                const ptrdiff_t at = formula_memory->load_refs[loads] - formula_vars;
                if (at >= 0 && at < vsp)
                    r = variable_range(uint16_t(at), stored);
            }
            ++loads;
            stack.push_back(r);
            continue;
        }
        if (f == formula_store)
            continue;
        if (f == formula_clear || f == formula_end_init) {
            stack.assign(1, Range{});
            continue;
        }
        if (is(f, SLOT_ADD) || is(f, SLOT_SUB) || is(f, SLOT_MUL) || is(f, SLOT_DIV) || is(f, SLOT_PWR) ||
            is(f, SLOT_LT) || is(f, SLOT_GT) || is(f, SLOT_LTE) || is(f, SLOT_GTE) || is(f, SLOT_EQ) ||
            is(f, SLOT_NE) || is(f, SLOT_OR) || is(f, SLOT_AND)) {
            // The right operand is on top and must be popped first; the other way round, a-b and
            // a/b would be judged as b-a and b/a.
            const Range b = pop(), a = pop();
            Range r;
            if (is(f, SLOT_ADD))
                r = add_ranges(a, b, 1);
            else if (is(f, SLOT_SUB))
                r = add_ranges(a, b, -1);
            else if (is(f, SLOT_MUL))
                r = multiply_ranges(a, b);
            else if (is(f, SLOT_DIV))
                r = divide_ranges(a, b, fits);
            stack.push_back(r);
            continue;
        }
        // One-operand operations replace the top.
        Range top = pop();
        Range r;
        if (top.known) {
            if (is(f, SLOT_NEG))
                r = {true, -top.xhi, -top.xlo, -top.yhi, -top.ylo};
            else if (is(f, SLOT_REAL))
                r = {true, top.xlo, top.xhi, 0, 0};
            else if (is(f, SLOT_IMAG))
                r = {true, top.ylo, top.yhi, 0, 0};
            else if (is(f, SLOT_CONJ))
                r = {true, top.xlo, top.xhi, -top.yhi, -top.ylo};
            else if (is(f, SLOT_FLIP))
                r = {true, top.ylo, top.yhi, top.xlo, top.xhi};
            else if (is(f, SLOT_SQR))
                r = multiply_ranges(top, top);
            else if (is(f, SLOT_MOD)) {
                // SLOT_MOD is taken as the squared size x*x + y*y, not its root: a real 3..4 gives
                // 9..16.
                const double x = largest(top.xlo, top.xhi), y = largest(top.ylo, top.yhi);
                const double sx = smallest(top.xlo, top.xhi), sy = smallest(top.ylo, top.yhi);
                r = {true, sx * sx + sy * sy, x * x + y * y, 0, 0};
            }
        }
        stack.push_back(r);
    }
    return fits;
}
}  // namespace

int16_t count_white_space(const char* text)
{
    int16_t n = 0;
    while (text[n] == ' ' || text[n] == '\t' || text[n] == '\r' || text[n] == '\n')
        ++n;
    return n;
}

int16_t jump_keyword_id(const char* text, int16_t length)
{
    static const char* const words[4] = {"if", "elseif", "else", "endif"};
    // Comparing the lengths keeps "else" from matching the start of "elseif". The results 1 to 4
    // follow the order of words, on which the switch in compile_formula relies.
    for (int16_t i = 0; i < 4; ++i)
        if (static_cast<size_t>(length) == std::strlen(words[i]) && same_name(text, words[i], length))
            return static_cast<int16_t>(i + 1);
    return 0;
}

int16_t fn_slot_number(const char* text, int16_t length)
{
    if (length == 3 && same_name(text, "fn", 2) && text[2] >= '1' && text[2] <= '4')
        return static_cast<int16_t>(text[2] - '0');
    return 0;
}

FormulaOpFn find_function_op(const char* text, int16_t length)
{
    const char* after = text + length;
    after += count_white_space(after);
    // A name counts as a function when "(" follows it, with white space allowed between; otherwise
    // it is left to the variables. An unlisted name before "(" gets the unknown marker, which
    // compile_formula adds like an operation.
    if (*after != '(')
        return no_function_marker;
    for (const FunctionNameEntry& f : function_name_table)
        if (static_cast<size_t>(length) == std::strlen(f.name) && same_name(text, f.name, length)) {
            const int16_t n = fn_slot_number(text, length);
            if (n > formula_max_fn)
                formula_max_fn = n;
            return formula_op_slots[f.slot];
        }
    return unknown_function_marker;
}

FormulaValue* find_or_add_variable(const char* text, int16_t length)
{
    // True at the first number of a constant like (1,2) or (-1,2), whose "-" has already been
    // scanned in the second case. Such a constant gets a slot of its own, because its first number
    // alone would match an existing real constant 1.
    const bool complex_inside = complex_constant_length(text) != 0 ||
                                (text[0] != '-' && text > formula_text && text[-1] == '-' &&
                                 complex_constant_length(text - 1) != 0);
    for (uint16_t i = 0; i < vsp; ++i) {
        const FormulaVariableName& n = formula_var_names[i];
        if (n.name && n.length == length && same_name(n.name, text, length)) {
            note_use(i);
            if (i < predefined_variable_count && !predefined_fits[i])
                formula_fixed_values_fit = false;
            if (!complex_inside)
                return &formula_vars[i];
        }
    }
    if (vsp >= cap.vars) {
        too_large = true;
        return nullptr;
    }
    FormulaVariableName& name = formula_var_names[vsp];
    FormulaValue& value = formula_vars[vsp];
    std::memset(&value, 0, sizeof value);
    // The name points into the formula text, so the text must stay in memory as long as
    // formula_var_names is used.
    name = {text, length};
    const bool number = starts_number(text) || (text[0] == '-' && starts_number(text + 1));
    if (number) {
        // A sign directly before a new constant becomes part of it: the waiting negation is taken
        // back and the name starts at the "-". With a blank between, as in "- 3", the negation
        // stays an operation.
        if (!work.empty() && work.back().fn == formula_op_slots[SLOT_NEG] && text > formula_text && text[-1] == '-') {
            work.pop_back();
            name.name = text - 1;
            name.length = static_cast<int16_t>(length + 1);
        }
        double x = std::strtod(name.name, nullptr), y = 0;
        const int16_t clen = complex_constant_length(name.name);
        if (clen) {
            // For "-1.5, 2" this passes the sign, 1.5, the comma and the blank, and reads 2 as the
            // imaginary part. The name's length then covers both numbers, which carries the scan
            // past the second.
            const char* p = name.name;
            if (*p == '-')
                ++p;
            p += number_length(p) + 1;
            p += count_white_space(p);
            y = std::strtod(p, nullptr);
            name.length = clen;
        }
        set_value(value, x, y);
        if (arith_mode == ARITH_FIXED && !(fits_fixed(x) && fits_fixed(y)))
            formula_fixed_values_fit = false;
    }
    ++vsp;
    return &value;
}

int16_t compile_formula(const char* text, int16_t final_pass)
{
    (void)final_pass;   // the work area is its own vector in either pass
    formula_uses_rand = 0;
    srand_called = 0;
    formula_has_jumps = 0;
    jump_index = 0;
    assign_depth = 0;
    too_large = false;
    formula_fixed_values_fit = true;
    if (!formula_memory || !text) {
        show_parse_error(12);
        return 1;
    }
    formula_text = text;
    cap = {Max_Ops, formula_memory->load_refs.size(), formula_memory->store_refs.size(), Max_Args};
    work.clear();
    work.reserve(cap.ops);
    int16_t mod_level = 999;
    int16_t mod_stack[20];
    int mod_depth = 0;

    fill_formula_op_slots(arith_mode);
    if (arith_mode == ARITH_FIXED) {
        fixed_shift_less16 = static_cast<int16_t>(fixed_shift - 16);
        fixed_shift_back = static_cast<int16_t>(32 - fixed_shift);
    }
    formula_max_fn = 0;
    // Sets vsp just past the predefined variables, so it must run before the first lookup; names
    // and constants of an earlier compile are dropped by it.
    set_predefined_values();
    Storeptr = Loadptr = op_index = 0;
    paren_level = 0;
    LastInitOp = 0;
    posp = 0;
    operand_expected = true;

    const int16_t if_slot_prec = 1;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n && !too_large;) {
        const char c = text[i];
        switch (c) {
        case ' ': case '\t': case '\r': case '\n':
            ++i;
            continue;
        case '(':
            ++paren_level;
            ++i;
            continue;
        case ')':
            --paren_level;
            ++i;
            continue;
        case ',':
        case ';':
            // An empty statement adds nothing. Otherwise the null entry ends the waiting operators
            // before formula_clear; without it, a precedence of -30000 would bind tighter than
            // such an operator and put the clear ahead of it.
            if (!operand_expected) {
                add_work(nullptr, 15);
                add_work(formula_clear, -30000);
                paren_level = assign_depth = 0;
                operand_expected = true;
            }
            ++i;
            continue;
        case ':':
            add_work(nullptr, 15);
            add_work(formula_end_init, -30000);
            paren_level = assign_depth = 0;
            LastInitOp = 10000;
            operand_expected = true;
            ++i;
            continue;
        case '+':
            add_work(formula_op_slots[SLOT_ADD], P(4));
            operand_expected = true;
            ++i;
            continue;
        case '-':
            // Where an operand is expected the "-" negates, binding as tightly as "^"; after an
            // operand it subtracts.
            if (operand_expected)
                add_work(formula_op_slots[SLOT_NEG], P(2));
            else
                add_work(formula_op_slots[SLOT_SUB], P(4));
            operand_expected = true;
            ++i;
            continue;
        case '*':
            add_work(formula_op_slots[SLOT_MUL], P(3));
            operand_expected = true;
            ++i;
            continue;
        case '/':
            add_work(formula_op_slots[SLOT_DIV], P(3));
            operand_expected = true;
            ++i;
            continue;
        case '^':
            add_work(formula_op_slots[SLOT_PWR], P(2));
            operand_expected = true;
            ++i;
            continue;
        case '<':
        case '>': {
            const bool eq = text[i + 1] == '=';
            const int16_t slot = c == '<' ? (eq ? SLOT_LTE : SLOT_LT) : (eq ? SLOT_GTE : SLOT_GT);
            add_work(formula_op_slots[slot], P(6));
            i += eq ? 2 : 1;
            operand_expected = true;
            continue;
        }
        case '!':
            add_work(formula_op_slots[SLOT_NE], P(6));
            i += 2;
            operand_expected = true;
            continue;
        case '&':
            add_work(formula_op_slots[SLOT_AND], P(7));
            i += 2;
            operand_expected = true;
            continue;
        case '=':
            if (text[i + 1] == '=') {
                add_work(formula_op_slots[SLOT_EQ], P(6));
                i += 2;
                operand_expected = true;
                continue;
            }
            if (!work.empty() && Loadptr > 0 && Storeptr < static_cast<int16_t>(cap.stores)) {
                // The name before "=" was scanned as a load, so that load becomes a store and its
                // reference moves to store_refs. In z=z*z+c the store gets 5, while the right
                // side, one assign_depth deeper, gets at most 4 - 15 = -11, so the store is
                // emitted last.
                work.back() = {formula_store, P(5)};
                --Loadptr;
                formula_memory->store_refs[Storeptr++] = formula_memory->load_refs[Loadptr];
            } else {
                too_large = Storeptr >= static_cast<int16_t>(cap.stores);
            }
            ++assign_depth;
            operand_expected = true;
            ++i;
            continue;
        case '|':
            if (text[i + 1] == '|') {
                add_work(formula_op_slots[SLOT_OR], P(7));
                i += 2;
                operand_expected = true;
                continue;
            }
            // The same sign opens and closes a pair. In |z| the first sets mod_level to 0 and
            // paren_level to 1, and the second closes because 1 - 1 is 0. Inside further brackets
            // paren_level is higher, so a "|" there opens a new pair and mod_stack keeps the outer
            // level.
            if (paren_level - 1 == mod_level) {
                --paren_level;
                mod_level = mod_depth > 0 ? mod_stack[--mod_depth] : 999;
            } else {
                if (mod_depth >= 20) {
                    too_large = true;
                    continue;
                }
                mod_stack[mod_depth++] = mod_level;
                add_work(formula_op_slots[SLOT_MOD], P(2));
                mod_level = paren_level;
                ++paren_level;
            }
            operand_expected = true;
            ++i;
            continue;
        default:
            break;
        }
        // A name or a number.
        const char* start = text + i;
        int16_t len;
        if (starts_number(start)) {
            len = number_length(start);
        } else {
            len = 0;
            while (std::isalnum(static_cast<unsigned char>(start[len])) || start[len] == '.' || start[len] == '_')
                ++len;
            if (len == 0)
                len = 1;   // a character the prescan lets through: pass over it
        }
        operand_expected = false;
        // Tested before the functions, because the "(" after "if" would make it an unknown
        // function.
        if (const int16_t jump = jump_keyword_id(start, len)) {
            formula_has_jumps = 1;
            auto add_record = [&](int16_t kind) {
                if (jump_index >= max_jump_records) {
                    too_large = true;
                    return;
                }
                jump_records[jump_index++] = {kind, 0, 0, 0, 0};
            };
            switch (jump) {
            case 1:
                add_record(1);
                // This precedence is given without P, so the condition inside the following
                // brackets has lower numbers and is emitted before the jump that tests it.
                add_work(formula_op_slots[SLOT_JUMP_IF_FALSE], if_slot_prec);
                operand_expected = true;
                break;
            case 2:
                // An elseif adds two jumps and so takes two records: one for the formula_jump that
                // ends the branch before it, one for the test of its own condition. The null entry
                // and the clear between them let the condition start as a new statement.
                add_record(2);
                add_record(2);
                add_work(formula_jump, 1);
                add_work(nullptr, 15);
                add_work(formula_clear, -30000);
                add_work(formula_op_slots[SLOT_JUMP_IF_FALSE], 1);
                operand_expected = true;
                break;
            case 3:
                add_record(3);
                add_work(formula_jump, 1);
                break;
            case 4:
                add_record(4);
                add_work(formula_jump_skip, 1);
                break;
            }
            i += len;
            continue;
        }
        const FormulaOpFn fn = find_function_op(start, len);
        if (fn != no_function_marker) {
            add_work(fn, P(1));
            operand_expected = true;
            i += len;
            continue;
        }
        // vsp grows when a new slot is made. For a reused slot the name points to an earlier place
        // in the text, so the scan then advances by len instead.
        const uint16_t before = vsp;
        FormulaValue* v = find_or_add_variable(start, len);
        if (!v)
            break;
        if (Loadptr >= static_cast<int16_t>(cap.loads)) {
            too_large = true;
            break;
        }
        formula_memory->load_refs[Loadptr++] = v;
        add_work(formula_load, P(1));
        const FormulaVariableName& name = formula_var_names[v - formula_vars];
        // A new constant may run past the scanned text (a complex constant).
        i = vsp != before ? static_cast<size_t>(name.name + name.length - text) : i + len;
    }
    if (!too_large)
        add_work(nullptr, 16);
    if (too_large) {
        work.clear();
        show_formula_too_large();
        return 1;
    }
    posp = static_cast<uint16_t>(work.size());
    formula_load_count = static_cast<uint16_t>(Loadptr);
    formula_store_count = static_cast<uint16_t>(Storeptr);
    op_end = static_cast<int16_t>(posp);
    op_index = 0;
    emit_cursor = 0;
    while (emit_cursor < work.size()) {
        // Statement ends surface here because no operator has a precedence above 15; they are
        // passed over and produce no operation.
        if (work[emit_cursor].fn == nullptr) {
            ++emit_cursor;
            --op_end;
            continue;
        }
        emit_ops_by_precedence();
    }
    op_end = op_index;
    // The deepest stack slot the program reaches: each statement starts at
    // the base slot; loads push, two-operand operations pop.
    int depth = 0, deepest = 0;
    static const int16_t pops[] = {SLOT_ADD, SLOT_SUB, SLOT_MUL, SLOT_DIV, SLOT_PWR, SLOT_LT, SLOT_GT,
                                   SLOT_LTE, SLOT_GTE, SLOT_EQ, SLOT_NE, SLOT_OR, SLOT_AND};
    for (int16_t k = 0; k < op_end; ++k) {
        const FormulaOpFn f = formula_ops[k];
        if (f == formula_load) {
            // For a+b*c the depth runs 1, 2, 3, 2, 1, so the deepest is 3. Operations that are not
            // in pops leave the depth unchanged.
            deepest = std::max(deepest, ++depth);
        } else if (f == formula_clear || f == formula_end_init) {
            depth = 0;
        } else {
            for (int16_t s : pops)
                if (f == formula_op_slots[s]) {
                    --depth;
                    break;
                }
        }
    }
    formula_stack_depth = static_cast<int16_t>(deepest);
    work.clear();
    if (deepest >= formula_stack_slots) {
        show_formula_too_large();
        return 1;
    }
    // Comes last because the walk needs the emitted operations and the load and store counts saved
    // above.
    if (arith_mode == ARITH_FIXED && !known_divisions_fit())
        formula_fixed_values_fit = false;
    Loadptr = Storeptr = op_index = 0;
    return 0;
}
