// Stand-ins for the run-time library of the 16-bit system: its random
// generator, its math functions with their error hook, and a private
// temporary directory.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>

// ---- rand / srand ----
// Our own exact generator: state := state * 214013 + 2531011 (mod 2^32),
// result = bits 16..30 (0..32767).  srand sets the state to the low 16 bits
// of its argument, zero-extended; the state starts at 1.  These replace the
// host library's rand and srand in the whole program.
extern "C" int rand(void) noexcept;
extern "C" void srand(unsigned int seed) noexcept;
uint32_t rand_state();
void set_rand_state(uint32_t state);

// ---- Math functions with the error hook ----
// Each wrapper computes the host function, detects an error by tests on the
// arguments and the result (never errno or the floating-point environment)
// and, on an error, calls the installed handler with the record below and
// returns the record's `retval` as the handler left it.  Underflow is no
// error (exp(-1000) is 0).
enum MathErrorKind : int16_t {
    MATH_DOMAIN = 1, MATH_SING = 2, MATH_OVERFLOW = 3, MATH_UNDERFLOW = 4, MATH_TLOSS = 5, MATH_PLOSS = 6
};
struct MathException {
    int16_t type = 0;            // MathErrorKind
    const char* name = "";       // "sin", "log" ...
    double arg1 = 0.0;
    double arg2 = 0.0;
    double retval = 0.0;         // what the wrapper returns; the handler may change it
};
using MathErrorHandler = int (*)(MathException*);
// Installs the handler (null: the default), returns the previous one.
MathErrorHandler set_math_error_handler(MathErrorHandler handler);
// The default handler: the replacement results of the program's handler
// (domain error with an infinite or NaN argument: 0 in sin, 1 in cos and log;
// total loss in sin or cos: 0.5; every other error: 1), without logging.
int default_math_error_handler(MathException* e);
// Errors reported since the start (all wrappers).
int32_t math_error_count();

double rt_sin(double x);
double rt_cos(double x);
double rt_tan(double x);
double rt_asin(double x);
double rt_acos(double x);
double rt_atan(double x);
double rt_atan2(double y, double x);
double rt_sinh(double x);
double rt_cosh(double x);
double rt_tanh(double x);
double rt_exp(double x);
double rt_log(double x);
double rt_log10(double x);
double rt_pow(double x, double y);
double rt_sqrt(double x);
double rt_fmod(double x, double y);
double rt_hypot(double x, double y);
// Long double forms (the extended arithmetic); the record carries doubles.
long double rt_sinl(long double x);
long double rt_cosl(long double x);
long double rt_expl(long double x);
long double rt_logl(long double x);
long double rt_powl(long double x, long double y);
long double rt_sqrtl(long double x);
long double rt_atan2l(long double y, long double x);

// ---- Private temporary directory ----
// Made with mkdtemp ("pelgrave-XXXXXX") under `parent` when it is a usable
// directory, else under TMPDIR, else /tmp; removed with its contents at
// exit.  The same directory is returned on later calls.  Empty on failure.
const std::string& private_temp_dir(const char* parent = nullptr);
// Removes it now (also done at exit).
void remove_private_temp_dir();
