/*
 * Decides whether the newest orbit point has escaped, with one test for each pairing of a bailout
 * kind and an arithmetic. The float and fixed tests leave the squares and their sum in shared
 * globals, return 1 on escape, and otherwise copy the new point to the old one and return 0.
 * set_bailout_test_routines points one function pointer per arithmetic at the chosen kind, taking
 * the processor and debugflag into account.
 */
#include "formulas/escape_tests.h"

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "services/machine.h"

namespace {
// The order is that of the entries in TEST_SET_TABLE, so a kind's value is also its index in the
// tables; keep the two in step.
enum Kind { MOD, REAL, IMAG, OR, AND, MANH, MANR };

// One body serves the portable and the x87 double test of each kind.
template <Kind k>
int16_t float_test()
{
    const double x = z_new_float.x, y = z_new_float.y;
    // The squares and their sum are stored for every kind, even those that compare something else,
    // and also when the point escapes.
    square_im = y * y;
    square_re = x * x;
    modulus_sq = square_re + square_im;
    bool escaped;   // a NaN compares false: never escaped
    switch (k) {
    case MOD: escaped = modulus_sq >= escape_limit; break;
    case REAL: escaped = square_re >= escape_limit; break;
    case IMAG: escaped = square_im >= escape_limit; break;
    case OR: escaped = square_re >= escape_limit || square_im >= escape_limit; break;
    case AND: escaped = square_re >= escape_limit && square_im >= escape_limit; break;
    // The sum is squared so that it can be held against the same limit as the squared modulus.
    // With limit 4, the point (1.5, -1) has sum 2.5 and 6.25 escapes, while MOD sees 3.25 and MANR
    // sees 0.25, and neither does.
    case MANH: {
        double s = (x < 0 ? -x : x) + (y < 0 ? -y : y);
        escaped = s * s >= escape_limit;
        break;
    }
    default: {
        double s = x + y;
        escaped = s * s >= escape_limit;
        break;
    }
    }
    if (escaped)
        return 1;
    // Reached only without escape, so after an escape z_old_float still holds the previous point.
    z_old_float = z_new_float;
    return 0;
}

using Multiply = int32_t (*)(int32_t, int32_t, int16_t);

// The multiply routine is a template argument, so the two fixed-point sets share this body and
// differ only in fm.
template <Kind k, Multiply fm>
int16_t fixed_test()
{
    const int32_t x = z_new_fixed.x, y = z_new_fixed.y;
    square_re_fixed = fm(x, x, fixed_shift);
    square_im_fixed = fm(y, y, fixed_shift);
    modulus_sq_fixed = wrap_add(square_re_fixed, square_im_fixed);
    // Comparing unsigned keeps a sum that wrapped into the sign bit large. With 29 fraction bits,
    // 3.0 + 3.0 is 3221225472, negative as a signed word, yet it still reaches a limit of
    // 2147483648 (4.0).
    const uint32_t limit = static_cast<uint32_t>(escape_limit_fixed);
    auto reaches = [limit](int32_t v) { return static_cast<uint32_t>(v) >= limit; };
    bool escaped;
    switch (k) {
    case MOD: escaped = reaches(modulus_sq_fixed); break;
    case REAL: escaped = reaches(square_re_fixed); break;
    case IMAG: escaped = reaches(square_im_fixed); break;
    case OR: escaped = reaches(square_im_fixed) || reaches(square_re_fixed); break;
    case AND: escaped = reaches(square_im_fixed) && reaches(square_re_fixed); break;
    case MANH: {
        // The one fixed sum that does not wrap: an overflow escapes at once.
        int32_t s;
        // This exit leaves z_old_fixed untouched, and overflow_flag is set only here.
        if (__builtin_add_overflow(wrap_abs(x), wrap_abs(y), &s)) {
            overflow_flag = 1;
            return 1;
        }
        // The sum overwrites the old x even when the point then escapes; without escape the copy
        // at the end replaces it. MANR does the same.
        z_old_fixed.x = s;
        escaped = reaches(fm(s, s, fixed_shift));
        break;
    }
    default: {
        // Unlike MANH this sum wraps silently and leaves overflow_flag alone.
        int32_t s = wrap_add(x, y);
        z_old_fixed.x = s;
        escaped = reaches(fm(s, s, fixed_shift));
        break;
    }
    }
    if (escaped)
        return 1;
    z_old_fixed = z_new_fixed;
    return 0;
}
}

// Defines four functions for one kind. The float and fpu versions have the same body; the fixed
// ones differ in their multiply. The names built from the suffix are those TEST_SET_TABLE puts
// together.
#define ESCAPE_TEST_SET(kind, suffix)                                                       \
    int16_t escape_test_float_##suffix() { return float_test<kind>(); }                      \
    int16_t escape_test_fpu_##suffix() { return float_test<kind>(); }                        \
    int16_t escape_test_fixed_##suffix() { return fixed_test<kind, fixed_multiply_16bit>(); } \
    int16_t escape_test_fixed386_##suffix() { return fixed_test<kind, fixed_multiply_386>(); }

ESCAPE_TEST_SET(MOD, mod)
ESCAPE_TEST_SET(REAL, real)
ESCAPE_TEST_SET(IMAG, imag)
ESCAPE_TEST_SET(OR, or)
ESCAPE_TEST_SET(AND, and)
ESCAPE_TEST_SET(MANH, manh)
ESCAPE_TEST_SET(MANR, manr)

#define TEST_SET_TABLE(prefix)                                                                 \
    {prefix##_mod, prefix##_real, prefix##_imag, prefix##_or, prefix##_and, prefix##_manh, \
     prefix##_manr}

const EscapeTestFn escape_tests_float[7] = TEST_SET_TABLE(escape_test_float);
const EscapeTestFn escape_tests_fpu[7] = TEST_SET_TABLE(escape_test_fpu);
const EscapeTestFn escape_tests_fixed[7] = TEST_SET_TABLE(escape_test_fixed);
const EscapeTestFn escape_tests_fixed386[7] = TEST_SET_TABLE(escape_test_fixed386);
const EscapeTestFn escape_tests_bignum[7] = TEST_SET_TABLE(escape_test_bignum);
const EscapeTestFn escape_tests_bigfloat[7] = TEST_SET_TABLE(escape_test_bigfloat);

// These start on the MOD tests, so the pointers can be called before any selection is made.
EscapeTestFn escape_test_float_ptr = escape_test_float_mod;
EscapeTestFn escape_test_fixed_ptr = escape_test_fixed_mod;
EscapeTestFn escape_test_bignum_ptr = escape_test_bignum_mod;
EscapeTestFn escape_test_bigfloat_ptr = escape_test_bigfloat_mod;

void set_bailout_test_routines(int16_t test)
{
    // A number outside 1 to 6 selects entry 0, the modulus test, which keeps the index inside the
    // seven-entry tables.
    const int t = (test >= 1 && test <= 6) ? test : 0;
    // debugflag 72 forces the portable float set even with a coprocessor, and 8088 below does the
    // same for the 16-bit multiply on a 386 or later.
    escape_test_float_ptr = (fpu_type >= 287 && debugflag != 72) ? escape_tests_fpu[t] : escape_tests_float[t];
    escape_test_fixed_ptr = (cpu_type >= 386 && debugflag != 8088) ? escape_tests_fixed386[t] : escape_tests_fixed[t];
    escape_test_bignum_ptr = escape_tests_bignum[t];
    escape_test_bigfloat_ptr = escape_tests_bigfloat[t];
}

// Restores the initial pointers without looking at fpu_type, cpu_type or debugflag, so a 386 gets
// the 16-bit multiply until set_bailout_test_routines runs again.
void install_default_escape_tests()
{
    escape_test_float_ptr = escape_test_float_mod;
    escape_test_fixed_ptr = escape_test_fixed_mod;
    escape_test_bignum_ptr = escape_test_bignum_mod;
    escape_test_bigfloat_ptr = escape_test_bigfloat_mod;
}
