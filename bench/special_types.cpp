// The self-drawing types on a 640 x 480 256-colour image: a high-order
// L-system (the snowflake at orders 7 and 9: its draw-pass steps per second)
// and the default julibrot in both arithmetics (ms per image).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench/banded_image.h"
#include "bench/quiet_engine.h"
#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/resume.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "special/lsystem.h"
#include "state/keyword_state.h"

namespace {

using bench_image::Scratch;

// Compares whole names, so "julibrot" and "*julibrot" are different entries, and skips entries
// without a name. Callers must pass a name the table holds, since render() uses the result as an
// index.
int16_t type_named(const char* name)
{
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (fractalspecific[t].name != nullptr && std::strcmp(fractalspecific[t].name, name) == 0)
            return t;
    return -1;
}

// Installed as load_color_map_file while the julibrot runs, so that drawing reads no map file.
int16_t no_map(char*) { return 0; }

// One image of the type; false when it did not complete.
bool render(std::vector<uint8_t>& bits, int16_t type, double order)
{
    std::memset(bits.data(), 0, bits.size());
    fractal_type = type;
    current_type_entry = &fractalspecific[type];
    load_type_defaults();
    float_requested = fractalspecific[type].isinteger == 0 ? 1 : 0;
    // Must follow load_type_defaults, or the default would replace it. A negative order, as the
    // julibrot passes, keeps the type's own first parameter.
    if (order >= 0)
        param_values[0] = order;
    // Together with resume_free this makes compute_image start a new picture instead of carrying
    // on with the last one.
    calc_status = 0;
    resume_free();
    setup_image_math();
    compute_image();
    return calc_status == 4;
}

void lsystem(benchmark::State& state)
{
    // Static, so the runs for both orders share one directory.
    static Scratch s("lsystem");
    // The temporary stream is closed at the end of this statement, so the definition is on disk
    // before the first render looks for it.
    std::ofstream(s.dir + "/bench.l") << "snow {\n angle 6\n axiom f--f--f\n f=f+f--f+f\n}\n";
    std::snprintf(lfile, sizeof lfile, "%s/bench.l", s.dir.c_str());
    std::snprintf(lname, sizeof lname, "snow");
    set_up_quiet_engine(640, 480);
    std::vector<uint8_t> bits(static_cast<size_t>(image_bytes));
    image_bits = bits.data();
    reset_display_hooks();
    const int order = int(state.range(0));
    for (auto _ : state)
        if (!render(bits, type_named("lsystem"), order))
            state.SkipWithError("the figure did not complete");
    image_bits = nullptr;
    // The axiom has three f and the rule turns one f into four, so order 7 draws 3 * 4^7 = 49,152
    // steps and order 9 draws 786,432.
    const double steps = 3.0 * std::pow(4.0, order);
    state.counters["steps"] = benchmark::Counter(steps);
    state.counters["steps_per_second"] =
        benchmark::Counter(steps * double(state.iterations()), benchmark::Counter::kIsRate);
}

void julibrot(benchmark::State& state, const char* type)
{
    set_up_quiet_engine(640, 480);
    std::vector<uint8_t> bits(static_cast<size_t>(image_bytes));
    image_bits = bits.data();
    reset_display_hooks();
    // The loader is a global hook; it is kept here and put back after the loop.
    auto* saved_loader = load_color_map_file;
    load_color_map_file = no_map;
    // A copy of the whole type table, written back at the end so that changes made to entries
    // while drawing don't reach later benchmarks.
    FractalTypeEntry saved[num_fractal_types + 1];
    std::memcpy(saved, fractalspecific, sizeof saved);
    for (auto _ : state) {
        // Set again before each render, so no picture depends on what the previous one left in
        // these globals.
        julibrot_orbit_type = 1;
        julibrot_3d_mode = 0;
        julibrot_view = {128, 8, 8, 7, 10, 24, 2.5f};
        if (!render(bits, type_named(type), -1))
            state.SkipWithError("the image did not complete");
    }
    std::memcpy(fractalspecific, saved, sizeof saved);
    load_color_map_file = saved_loader;
    image_bits = nullptr;
}

// The starred name in the next function selects the floating-point entry, the plain one here the
// fixed-point entry; the rest of the run is identical.
void julibrot_fixed(benchmark::State& s) { julibrot(s, "julibrot"); }
void julibrot_double(benchmark::State& s) { julibrot(s, "*julibrot"); }

}  // namespace

BENCHMARK(lsystem)->Arg(7)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(julibrot_fixed)->Unit(benchmark::kMillisecond);
BENCHMARK(julibrot_double)->Unit(benchmark::kMillisecond);
