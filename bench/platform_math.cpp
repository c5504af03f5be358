// Each math wrapper against the bare library call, on arguments without errors.
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
// Arguments spread over a usable range so that no call is folded away.
double g_args[256];
// The constructor of g_fill runs during static initialisation, so the table is ready before main
// starts a benchmark. The values go from 0.01 to 3.1465; being positive, they suit log, sqrt and
// pow with any exponent.
struct Fill {
    Fill()
    {
        for (int i = 0; i < 256; ++i) g_args[i] = 0.01 + i * 0.0123;
    }
} g_fill;

// The function is a template argument, so its address is known at compile time and no pointer is
// loaded in the loop.
template <double (*F)(double)>
void unary(benchmark::State& state)
{
    unsigned i = 0;
    for (auto _ : state) {
        // The mask wraps the index at 256, and an unsigned counter may overflow without harm.
        double r = F(g_args[i++ & 255]);
        benchmark::DoNotOptimize(r);
    }
}

template <double (*F)(double, double)>
void binary(benchmark::State& state)
{
    unsigned i = 0;
    for (auto _ : state) {
        // The second argument runs 7 places ahead and wraps too: i = 250 pairs entry 250 with
        // entry 1. No entry is zero, so fmod has a valid divisor.
        double r = F(g_args[i & 255], g_args[(i + 7) & 255]);
        ++i;
        benchmark::DoNotOptimize(r);
    }
}

double bare_sin(double x) { return std::sin(x); }
double bare_cos(double x) { return std::cos(x); }
double bare_tan(double x) { return std::tan(x); }
// Dividing by 4 brings the largest argument down to 0.787, inside the domain of asin and acos. The
// wrapper versions divide as well, so the pair differs in the library call alone.
double bare_asin(double x) { return std::asin(x / 4.0); }
double wrap_asin(double x) { return rt_asin(x / 4.0); }
double bare_acos(double x) { return std::acos(x / 4.0); }
double wrap_acos(double x) { return rt_acos(x / 4.0); }
double bare_atan(double x) { return std::atan(x); }
double bare_sinh(double x) { return std::sinh(x); }
double bare_cosh(double x) { return std::cosh(x); }
double bare_tanh(double x) { return std::tanh(x); }
double bare_exp(double x) { return std::exp(x); }
double bare_log(double x) { return std::log(x); }
double bare_log10(double x) { return std::log10(x); }
double bare_sqrt(double x) { return std::sqrt(x); }
double bare_pow(double x, double y) { return std::pow(x, y); }
double bare_atan2(double y, double x) { return std::atan2(y, x); }
double bare_fmod(double x, double y) { return std::fmod(x, y); }
}   // namespace

// PAIR1(sin) registers unary<bare_sin> as "bare_sin" and unary<rt_sin> as "wrapper_sin", so both
// functions must exist under these names.
#define PAIR1(name)                                                     \
    BENCHMARK(unary<bare_##name>)->Name("bare_" #name);                 \
    BENCHMARK(unary<rt_##name>)->Name("wrapper_" #name);
#define PAIR2(name)                                                     \
    BENCHMARK(binary<bare_##name>)->Name("bare_" #name);                \
    BENCHMARK(binary<rt_##name>)->Name("wrapper_" #name);

PAIR1(sin)
PAIR1(cos)
PAIR1(tan)
BENCHMARK(unary<bare_asin>)->Name("bare_asin");
// Registered by hand because PAIR1 would pick rt_asin itself, which would then get arguments up to
// 3.1465.
BENCHMARK(unary<wrap_asin>)->Name("wrapper_asin");
BENCHMARK(unary<bare_acos>)->Name("bare_acos");
BENCHMARK(unary<wrap_acos>)->Name("wrapper_acos");
PAIR1(atan)
PAIR1(sinh)
PAIR1(cosh)
PAIR1(tanh)
PAIR1(exp)
PAIR1(log)
PAIR1(log10)
PAIR1(sqrt)
PAIR2(pow)
PAIR2(atan2)
PAIR2(fmod)
