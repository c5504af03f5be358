// Points per second of the orbit drawings against a bare loop of the same
// step in this binary: the 2D driver with *lorenz (double) and lorenz
// (fixed point), the 2D IFS drawing and the inverse-Julia random walk.  The
// drawings poll for events and map and plot every point; the bare loops only
// step (the walk's step plots by itself, so its bare loop leaves out only
// the poll).  Each drawing's rate over its bare loop's is "share_of_bare"
// (1 would mean polling and plotting cost nothing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/quiet_engine.h"
#include "engine/calc_setup.h"
#include "engine/resume.h"
#include "files/ifs_reader.h"
#include "files/keyword_rows_view.h"
#include "formulas/fixed_point.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "special/inverse_julia.h"
#include "special/orbits.h"
#include "state/keyword_state.h"

namespace {

// Draws an orbit type again and again into a memory bitmap, then runs the same arithmetic without
// the driver and reports the ratio of the two rates. Image prepares the engine and the buffer,
// use() selects a type, draw_once() makes one timed picture and rate_of() times the bare loop.
// Everything passes through engine globals, so Image must exist before use(), and the bare loops
// run last, on the type and start values the drawings left. An unknown type name aborts the
// program.
int16_t type_named(const char* name)
{
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if (fractalspecific[t].name != nullptr && std::strcmp(fractalspecific[t].name, name) == 0)
            return t;
    std::abort();
}

// A triangle of three half-size maps.
float triangle[IFS_BLOCK_REALS] = {0.5f, 0, 0, 0.5f, 0, 0, 0.333f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0.333f,
                                   0.5f, 0, 0, 0.5f, 0.25f, 0.5f, 0.334f};

// Owns the bitmap that image_bits points to, so it must outlive the drawings; the destructor
// clears the global before the vector is freed.
struct Image {
    std::vector<uint8_t> bits;
    Image()
    {
        // Comes first because image_bytes is computed here from the size.
        set_up_quiet_engine(640, 480);
        bits.assign(size_t(image_bytes), 0);
        image_bits = bits.data();
        reset_display_hooks();
    }
    ~Image() { image_bits = nullptr; }
};

void use(const char* name, int32_t iterations)
{
    // The table entry must be chosen before the defaults are loaded, and the defaults before the
    // values below that adjust them.
    fractal_type = type_named(name);
    current_type_entry = &fractalspecific[fractal_type];
    load_type_defaults();
    // An entry with isinteger 0 is a floating-point one, so the arithmetic requested follows the
    // type that was named.
    float_requested = current_type_entry->isinteger == 0 ? 1 : 0;
    // With the third corner at the minimum of both axes the view is an upright rectangle, neither
    // turned nor skewed.
    view_x3rd = view_xmin;
    view_y3rd = view_ymin;
    maxiter = iterations;
    calc_status = 0;
    resuming = 0;
    setup_image_math();
    // Set after setup_image_math so that points go straight to the bitmap writer whatever the
    // set-up left in the hook.
    plot_hook = write_pixel_hook;
}

// One drawing: its points.
int64_t draw_once(Image& image)
{
    std::memset(image.bits.data(), 0, image.bits.size());
    calc_status = 1;
    pixel_iterations = 0;
    // A set-up that returns 0 ends the drawing with a count of 0, which lowers the reported rate.
    if (current_type_entry->image_setup != nullptr && current_type_entry->image_setup() == 0)
        return pixel_iterations;
    current_type_entry->calc_routine();
    return pixel_iterations;
}

// Points per second of a bare loop, timed here over a few rounds.
double rate_of(const std::function<int64_t()>& round)
{
    // Five rounds are timed as one span, so the result is total points over total seconds, not a
    // mean of five rates.
    const auto t0 = std::chrono::steady_clock::now();
    int64_t points = 0;
    for (int i = 0; i < 5; ++i)
        points += round();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(points) / seconds;
}

void drawing(benchmark::State& state, const char* type, int32_t iterations, const std::function<int64_t()>& bare)
{
    Image image;
    if (std::strcmp(type, "ifs") == 0) {
        ifs_definition = triangle;
        ifs_map_count = 3;
        ifs_is_3d = 0;
    }
    use(type, iterations);
    if (std::strcmp(type, "ifs") == 0) {
        // Comes after use(), which loads the type's defaults and copies its corners. The unit
        // square just holds the figure: the three maps have their fixed points at (0, 0), (1, 0)
        // and (0.5, 1).
        view_xmin = view_x3rd = view_ymin = view_y3rd = 0;
        view_xmax = view_ymax = 1;
    }
    int64_t points = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        points += draw_once(image);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double bare_rate = rate_of(bare);
    state.counters["points_per_s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    // 40 million points a second drawn against 100 million bare give 0.4.
    state.counters["share_of_bare"] = double(points) / seconds / bare_rate;
    // Drops the global's pointer to the static table, so a later benchmark doesn't find this
    // definition installed.
    if (ifs_definition == triangle)
        ifs_definition = nullptr;
}

template <class T>
int64_t bare_step_round(int32_t iterations)
{
    // The same number as the drawings' point limit: 200 * 1024 + 1 = 204,801.
    const int64_t n = int64_t(iterations) * 1024 + 1;
    const OrbitStepFn step = current_type_entry->orbit_step;
    T v[3];
    // The size of T picks the start values: 8 bytes for double, otherwise the fixed-point set.
    for (int i = 0; i < 3; ++i)
        v[i] = sizeof(T) == 8 ? T(orbit_state.start[i]) : T(orbit_state.start_fixed[i]);
    // The step takes its pointers in the order first, third, second; passing them in array order
    // would swap two coordinates.
    for (int64_t k = 0; k < n; ++k)
        step(&v[0], &v[2], &v[1]);
    benchmark::DoNotOptimize(v);
    return n;
}

int64_t bare_ifs_round(int32_t iterations)
{
    int32_t maps[21];
    for (int i = 0; i < 21; ++i)
        maps[i] = trunc_to_s32(double(triangle[i]) * fixed_one);
    const int64_t n = int64_t(iterations) * 1024 + 1;
    const int32_t unit = fixed_one / 32767;
    // Reseeding makes each round follow the same sequence of maps.
    srand(1);
    int32_t x = 0, y = 0;
    for (int64_t k = 0; k < n; ++k) {
        const int32_t r = rand() * unit;
        int k2 = 0;
        int32_t sum = maps[6];
        // Picks a map by running total of the probabilities 0.333, 0.333 and 0.334: for r at 0.5
        // the first total is too small, the second, 0.666, is enough, so map 1 is used. The bound
        // k2 < 2 leaves any rounding remainder to the last map.
        while (sum < r && k2 < 2) {
            ++k2;
            sum += maps[k2 * 7 + 6];
        }
        const int32_t* m = maps + k2 * 7;
        // Held in nx because the y line still needs the old x.
        const int32_t nx = fixed_multiply(m[0], x, fixed_shift) + fixed_multiply(m[1], y, fixed_shift) + m[4];
        y = fixed_multiply(m[2], x, fixed_shift) + fixed_multiply(m[3], y, fixed_shift) + m[5];
        x = nx;
    }
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    return n;
}

void walk(benchmark::State& state, int32_t iterations)
{
    Image image;
    miim_method = 2;
    batch = 1;   // the walk ends at the point limit
    use("*julia_inverse", iterations);
    // The walk's points are taken from this formula, not read back from the engine.
    const int64_t n = int64_t(iterations) * 1024 + 1;
    int64_t points = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memset(image.bits.data(), 0, image.bits.size());
        // Run before every walk so that each starts from a fresh set-up.
        current_type_entry->image_setup();
        inverse_julia_draw();
        points += n;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Clears and sets up as the timed loop does, so both rates carry the same overhead.
    const double bare_rate = rate_of([&] {
        std::memset(image.bits.data(), 0, image.bits.size());
        current_type_entry->image_setup();
        for (int64_t k = 0; k < n; ++k)
            inverse_julia_step_float(nullptr, nullptr, nullptr);
        return n;
    });
    // Puts the globals back to 0, as later benchmarks in the same process would otherwise inherit
    // them.
    batch = 0;
    miim_method = 0;
    state.counters["points_per_s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["share_of_bare"] = double(points) / seconds / bare_rate;
}

constexpr int32_t iterations = 200;   // 204,801 points a drawing

// The number type of the bare round must match the named type's step function: double for the
// starred name, int32_t for the plain one in the next line.
void lorenz_float(benchmark::State& s) { drawing(s, "*lorenz", iterations, [] { return bare_step_round<double>(iterations); }); }
void lorenz_fixed(benchmark::State& s) { drawing(s, "lorenz", iterations, [] { return bare_step_round<int32_t>(iterations); }); }
void ifs_2d(benchmark::State& s) { drawing(s, "ifs", iterations, [] { return bare_ifs_round(iterations); }); }
void julia_walk(benchmark::State& s) { walk(s, iterations); }

}  // namespace

BENCHMARK(lorenz_float)->Unit(benchmark::kMillisecond);
BENCHMARK(lorenz_fixed)->Unit(benchmark::kMillisecond);
BENCHMARK(ifs_2d)->Unit(benchmark::kMillisecond);
BENCHMARK(julia_walk)->Unit(benchmark::kMillisecond);
