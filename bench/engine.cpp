// Whole images of the default Mandelbrot and Julia views at 1024 x 768 in
// every drawing method, with maxiter 150 and 1000: time per image, pixels
// computed and iterations.  "standard" runs the standard escape-time pixel
// routine (debugflag 90); "fast" lets the image set-ups choose the fast
// loops.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/quiet_engine.h"
#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "state/keyword_state.h"
#include "formulas/escape_tests.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "services/machine.h"

namespace {

int64_t pixels_computed = 0;
int64_t iterations = 0;
TypeRoutineFn real_setup = nullptr;
int16_t (*real_pixel)() = nullptr;

// Stands in for the pixel routine and adds up its work. Pixels that a drawing method fills without
// calling the routine are not counted. The count is read after the real call, which leaves it in
// escape_iterations.
int16_t counting_pixel()
{
    const int16_t c = real_pixel();
    ++pixels_computed;
    iterations += escape_iterations;
    return c;
}

// The real set-up chooses the pixel routine, so the wrapper can go in only after it has run, and
// again for each image.
int16_t counting_setup()
{
    const int16_t r = real_setup();
    real_pixel = pixel_routine;
    pixel_routine = counting_pixel;
    return r;
}

void render(benchmark::State& state, int16_t type, bool fast)
{
    const char modes[] = {'1', '2', '3', 'g', 'b', 't', 'd'};
    // The first benchmark argument is an index from 0 to 6 into modes, the second the iteration
    // limit.
    const char mode = modes[state.range(0)];
    const int32_t limit = int32_t(state.range(1));

    set_up_quiet_engine(1024, 768);
    std::vector<uint8_t> bits(static_cast<size_t>(image_bytes));
    // The engine only borrows this local buffer, so the pointer is cleared before render returns.
    image_bits = bits.data();
    reset_display_hooks();

    FractalTypeEntry saved[num_fractal_types + 1];
    std::memcpy(saved, fractalspecific, sizeof saved);
    int64_t total_pixels = 0, total_iterations = 0;
    for (auto _ : state) {
        // Clearing the bitmap and resetting the keywords stay outside the measured time; the math
        // set-up and the drawing are inside it.
        state.PauseTiming();
        std::memset(bits.data(), 0, bits.size());
        debugflag = fast ? 0 : 90;
        fractal_type = type;
        current_type_entry = &fractalspecific[type];
        load_type_defaults();
        float_requested = 0;
        passes = mode;
        periodicity = 1;
        maxiter = limit;
        calc_status = 0;
        resume_free();
        pixels_computed = iterations = 0;
        state.ResumeTiming();

        setup_image_math();
        // Read after setup_image_math, so the entry wrapped is the one that call leaves current.
        real_setup = current_type_entry->image_setup;
        current_type_entry->image_setup = counting_setup;
        compute_image();

        state.PauseTiming();
        // Without this, the next round could save counting_setup as real_setup, and it would call
        // itself without end.
        current_type_entry->image_setup = real_setup;
        if (calc_status != 4)
            state.SkipWithError("the image did not complete");
        total_pixels += pixels_computed;
        total_iterations += iterations;
        state.ResumeTiming();
    }
    std::memcpy(fractalspecific, saved, sizeof saved);
    image_bits = nullptr;
    // state.iterations() is the number of images drawn, not escape iterations, so both counters
    // are averages per image.
    state.counters["pixels"] = benchmark::Counter(double(total_pixels) / double(state.iterations()));
    state.counters["iterations"] = benchmark::Counter(double(total_iterations) / double(state.iterations()));
    state.SetLabel(std::string("mode ") + mode);
}

void mandel_standard(benchmark::State& s) { render(s, 0, false); }
void julia_standard(benchmark::State& s) { render(s, 1, false); }
void mandel_fast(benchmark::State& s) { render(s, 0, true); }
void julia_fast(benchmark::State& s) { render(s, 1, true); }

// Gives each benchmark 14 argument pairs; {4, 1000}, for example, draws mode 'b' with maxiter
// 1000. The bound 7 must match the length of modes in render.
void modes_and_limits(benchmark::internal::Benchmark* b)
{
    for (int mode = 0; mode < 7; ++mode)
        for (int limit : {150, 1000})
            b->Args({mode, limit});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(mandel_standard)->Apply(modes_and_limits);
BENCHMARK(julia_standard)->Apply(modes_and_limits);
BENCHMARK(mandel_fast)->Apply(modes_and_limits);
BENCHMARK(julia_fast)->Apply(modes_and_limits);
