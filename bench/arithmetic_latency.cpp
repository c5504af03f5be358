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

#include "bench/step_chains.h"

namespace {

void BM_step_chain(benchmark::State& state)
{
    double x87 = 1e300, sse = 1e300;
    for (auto _ : state) {
        x87 = std::min(x87, step_chain_ns(x87_step_chain));
        sse = std::min(sse, step_chain_ns(sse_step_chain));
    }
    state.counters["x87_ns_per_step"] = x87;
    state.counters["sse_ns_per_step"] = sse;
    state.counters["x87_to_sse_ratio"] = x87 / sse;
}

}  // namespace

BENCHMARK(BM_step_chain)->Iterations(5)->Unit(benchmark::kMillisecond);
