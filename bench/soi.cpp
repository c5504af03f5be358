// The synchronous-orbit method against one pass: the default Mandelbrot
// view at 640 x 480 with maxiter 1000, drawn with passes=s in double and in
// extended precision (debugflag 3444), and with passes=1 (the set-up's own
// choice of arithmetic, and forced floating point).  A first, untimed render
// gives each image's hash; every timed render must give the same image.
// Reported: time per image and the pixels computed (pixel finishes of the
// method, or calls of the pixel routine).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/quiet_engine.h"
#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/soi.h"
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
TypeRoutineFn real_setup = nullptr;
int16_t (*real_pixel)() = nullptr;

int16_t counting_pixel()
{
    ++pixels_computed;
    return real_pixel();
}

int16_t counting_setup()
{
    const int16_t r = real_setup();
    real_pixel = pixel_routine;
    pixel_routine = counting_pixel;
    return r;
}

int32_t counting_finish(double cr, double ci, double zr, double zi, int32_t n)
{
    ++pixels_computed;
    return soi_finish_float(cr, ci, zr, zi, n);
}

int32_t counting_finish_ld(long double cr, long double ci, long double zr, long double zi, int32_t n)
{
    ++pixels_computed;
    return soi_iterate_point_ld(cr, ci, zr, zi, n);
}

uint64_t image_hash(const std::vector<uint8_t>& bits)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bits)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

enum Kind { SOI_DOUBLE, SOI_EXTENDED, ONE_PASS, ONE_PASS_FLOAT };

// One render of the default mandel; the image's hash, or 0 when it did not
// complete.
uint64_t render_once(Kind kind, std::vector<uint8_t>& bits)
{
    std::memset(bits.data(), 0, bits.size());
    fractal_type = 0;
    current_type_entry = &fractalspecific[0];
    load_type_defaults();
    debugflag = kind == SOI_EXTENDED ? 3444 : 0;
    float_requested = kind == ONE_PASS_FLOAT ? 1 : 0;
    passes = kind == SOI_DOUBLE || kind == SOI_EXTENDED ? 's' : '1';
    periodicity = 1;
    maxiter = 1000;
    calc_status = 0;
    soi_last_inside = 0;
    resume_free();
    setup_image_math();
    real_setup = current_type_entry->image_setup;
    current_type_entry->image_setup = counting_setup;
    compute_image();
    current_type_entry->image_setup = real_setup;
    return calc_status == 4 ? image_hash(bits) : 0;
}

void render(benchmark::State& state, Kind kind)
{
    set_up_quiet_engine(640, 480);
    std::vector<uint8_t> bits(static_cast<size_t>(image_bytes));
    image_bits = bits.data();
    reset_display_hooks();
    soi_finish = counting_finish;
    soi_finish_ld = counting_finish_ld;

    FractalTypeEntry saved[num_fractal_types + 1];
    std::memcpy(saved, fractalspecific, sizeof saved);
    const uint64_t hash = render_once(kind, bits);
    if (hash == 0)
        state.SkipWithError("the image did not complete");
    int64_t total_pixels = 0;
    for (auto _ : state) {
        pixels_computed = 0;
        const uint64_t h = render_once(kind, bits);
        state.PauseTiming();
        if (h != hash)
            state.SkipWithError("the image differs from the first render");
        total_pixels += pixels_computed;
        state.ResumeTiming();
    }
    std::memcpy(fractalspecific, saved, sizeof saved);
    soi_finish = soi_finish_float;
    soi_finish_ld = soi_iterate_point_ld;
    image_bits = nullptr;
    state.counters["pixels"] = benchmark::Counter(double(total_pixels) / double(state.iterations()));
    char label[40];
    std::snprintf(label, sizeof label, "hash %016llx", static_cast<unsigned long long>(hash));
    state.SetLabel(label);
}

void soi_double(benchmark::State& s) { render(s, SOI_DOUBLE); }
void soi_extended(benchmark::State& s) { render(s, SOI_EXTENDED); }
void one_pass(benchmark::State& s) { render(s, ONE_PASS); }
void one_pass_float(benchmark::State& s) { render(s, ONE_PASS_FLOAT); }

}  // namespace

BENCHMARK(soi_double)->Unit(benchmark::kMillisecond);
BENCHMARK(soi_extended)->Unit(benchmark::kMillisecond);
BENCHMARK(one_pass)->Unit(benchmark::kMillisecond);
BENCHMARK(one_pass_float)->Unit(benchmark::kMillisecond);
