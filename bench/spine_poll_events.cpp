// poll_events with an empty queue and no request: the cost the drawing code
// pays on every countdown poll.
#include <benchmark/benchmark.h>

#include "platform/headless.h"
#include "platform/windows.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"

static void BM_PollEventsEmptyQueue(benchmark::State& state)
{
    headless::reset();
    poll_mode = 1;
    int16_t sum = 0;
    for (auto _ : state) {
        sum = int16_t(sum + poll_events());
        benchmark::DoNotOptimize(sum);
    }
    if (sum != 0)
        state.SkipWithError("an event was pending");
}
BENCHMARK(BM_PollEventsEmptyQueue);
