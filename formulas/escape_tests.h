// Escape (bailout) tests: seven tests, each as a portable double, an x87
// double, a 16-bit fixed and a 386 fixed routine, behind one pointer per
// arithmetic.  Every test stores the squares of the new value, copies the
// new value into the old one when the orbit goes on, and returns 1 escaped /
// 0 go on.
#pragma once
#include <cstdint>

using EscapeTestFn = int16_t (*)();

// The current test of each arithmetic; orbit steps end by calling them.
extern EscapeTestFn escape_test_float_ptr;
extern EscapeTestFn escape_test_fixed_ptr;
extern EscapeTestFn escape_test_bignum_ptr;
extern EscapeTestFn escape_test_bigfloat_ptr;

// Test numbers.
constexpr int16_t BAILOUT_MOD = 0;
constexpr int16_t BAILOUT_REAL = 1;
constexpr int16_t BAILOUT_IMAG = 2;
constexpr int16_t BAILOUT_OR = 3;
constexpr int16_t BAILOUT_AND = 4;
constexpr int16_t BAILOUT_MANH = 5;
constexpr int16_t BAILOUT_MANR = 6;

// Portable double.
int16_t escape_test_float_mod();
int16_t escape_test_float_real();
int16_t escape_test_float_imag();
int16_t escape_test_float_or();
int16_t escape_test_float_and();
int16_t escape_test_float_manh();
int16_t escape_test_float_manr();
// x87 double (the same results as the portable set).
int16_t escape_test_fpu_mod();
int16_t escape_test_fpu_real();
int16_t escape_test_fpu_imag();
int16_t escape_test_fpu_or();
int16_t escape_test_fpu_and();
int16_t escape_test_fpu_manh();
int16_t escape_test_fpu_manr();
// Fixed point, 16-bit processors.
int16_t escape_test_fixed_mod();
int16_t escape_test_fixed_real();
int16_t escape_test_fixed_imag();
int16_t escape_test_fixed_or();
int16_t escape_test_fixed_and();
int16_t escape_test_fixed_manh();
int16_t escape_test_fixed_manr();
// Fixed point, 386.
int16_t escape_test_fixed386_mod();
int16_t escape_test_fixed386_real();
int16_t escape_test_fixed386_imag();
int16_t escape_test_fixed386_or();
int16_t escape_test_fixed386_and();
int16_t escape_test_fixed386_manh();
int16_t escape_test_fixed386_manr();
// Bignum and Bigfloat members (arbitrary precision comes later).
int16_t escape_test_bignum_mod();
int16_t escape_test_bignum_real();
int16_t escape_test_bignum_imag();
int16_t escape_test_bignum_or();
int16_t escape_test_bignum_and();
int16_t escape_test_bignum_manh();
int16_t escape_test_bignum_manr();
int16_t escape_test_bigfloat_mod();
int16_t escape_test_bigfloat_real();
int16_t escape_test_bigfloat_imag();
int16_t escape_test_bigfloat_or();
int16_t escape_test_bigfloat_and();
int16_t escape_test_bigfloat_manh();
int16_t escape_test_bigfloat_manr();

// The sets, one routine per test in the order mod, real, imag, or, and,
// manh, manr.
extern const EscapeTestFn escape_tests_float[7];
extern const EscapeTestFn escape_tests_fpu[7];
extern const EscapeTestFn escape_tests_fixed[7];
extern const EscapeTestFn escape_tests_fixed386[7];
extern const EscapeTestFn escape_tests_bignum[7];
extern const EscapeTestFn escape_tests_bigfloat[7];

// Installs the four pointers for test t (anything but 1..6 means mod):
// x87 set when fpu_type >= 287 and debugflag != 72, else portable; 386 set
// when cpu_type >= 386 and debugflag != 8088, else 16-bit.
void set_bailout_test_routines(int16_t test);

// The installation that resetting the fractal defaults makes: portable
// double mod, 16-bit fixed mod, bignum and Bigfloat mod, whatever the
// processor.  The pointers start at this installation.
void install_default_escape_tests();
