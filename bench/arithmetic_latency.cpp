// The floor under the escape-time loops: how long one Mandelbrot step's
// critical path takes on this processor when nothing else is in the way.
// The real part's new value is x*x - y*y + cx, a multiply then two
// dependent additions, and the imaginary part's (x+x)*y + cy has the same
// length.  The 387 loop must do them in 80-bit x87 arithmetic, the textbook
// loop in SSE double; each benchmark runs a chain of such multiply, subtract,
// add triples with every operation waiting for the one before, and reports
// the time of one triple.  The ratio of the two is the least the 387 loop
// can take over the textbook loop per iteration, whatever the code around
// the chain does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr long triples_per_round = 8;

// Multiply by 1, subtract 0, add 0: the values stay normal and the same, so
// each instruction's time is its latency.
void x87_chain(long rounds)
{
    asm volatile(
        "fldz\n\t"
        "fld1\n\t"
        "fld1\n"                                  // v 1 0
        "1:\n\t"
        ".rept 8\n\t"
        "fmul %%st(1), %%st\n\t"
        "fsub %%st(2), %%st\n\t"
        "fadd %%st(2), %%st\n\t"
        ".endr\n\t"
        "dec %0\n\t"
        "jnz 1b\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)\n\t"
        "fstp %%st(0)"
        : "+r"(rounds));
}

void sse_chain(long rounds)
{
    double v = 1.0;
    const double one = 1.0, zero = 0.0;
    asm volatile(
        "1:\n\t"
        ".rept 8\n\t"
        "mulsd %2, %1\n\t"
        "subsd %3, %1\n\t"
        "addsd %3, %1\n\t"
        ".endr\n\t"
        "dec %0\n\t"
        "jnz 1b"
        : "+r"(rounds), "+x"(v)
        : "x"(one), "x"(zero));
}

double triple_ns(void (*chain)(long))
{
    constexpr long rounds = 20000000;
    const auto t0 = std::chrono::steady_clock::now();
    chain(rounds);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           static_cast<double>(rounds * triples_per_round);
}

void BM_step_chain(benchmark::State& state)
{
    double x87 = 1e300, sse = 1e300;
    for (auto _ : state) {
        x87 = std::min(x87, triple_ns(x87_chain));
        sse = std::min(sse, triple_ns(sse_chain));
    }
    state.counters["x87_ns_per_step"] = x87;
    state.counters["sse_ns_per_step"] = sse;
    state.counters["x87_to_sse_ratio"] = x87 / sse;
}

}  // namespace

BENCHMARK(BM_step_chain)->Iterations(5)->Unit(benchmark::kMillisecond);
