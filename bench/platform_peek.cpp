// The engine's poll on an empty queue: one acquire load, no lock, no system call.
#include "platform/headless.h"
#include "platform/windows.h"

#include <benchmark/benchmark.h>

static void EmptyPeekMessage(benchmark::State& state)
{
    reset_window_manager();
    headless::reset();
    MSG m;
    for (auto _ : state) {
        BOOL r = PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(EmptyPeekMessage);

static void PeekWithOnePostedMessage(benchmark::State& state)
{
    reset_window_manager();
    headless::reset();
    MSG m;
    for (auto _ : state) {
        PostMessage(0, WM_USER, 0, 0);
        BOOL r = PeekMessage(&m, 0, 0, 0, PM_REMOVE);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(PeekWithOnePostedMessage);
