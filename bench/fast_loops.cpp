// The fast Mandelbrot loops against a textbook double loop.
//
// Scene: the default mandel view, 1024 x 768, maxiter 1000, one pass.  Every
// pixel is computed in row order by the pixel routine the image set-up
// installs (a run restart per row, no symmetry, no pending event), plotting
// to memory.  Routines: the fast fixed-point loop (shift 29), the x87 loop
// (387), and the standard escape-time routine on *mandel and on mandel
// (debugflag 90).  The reference is a textbook double loop over the same
// coordinates in this binary.
//
// Reported per routine: ns per iteration (best image time / sum of escape_iterations,
// with periodicity off), its ratio to the textbook loop and to the x87 chain
// of bench/arithmetic_latency.cpp measured in the same run (the floor of the
// 387 loop); and the time per image with the default periodicity.  Before timing, each image's hash is
// compared with the one recorded from the tested build.
//
// Second scene: the boundary view (corners -0.75/-0.73/0.1/0.12, 1024 x 768,
// maxiter 1000), drawn by the whole image driver with passes=1 and with
// guessing, fixed point and float.  Each round draws the image with
// periodicity off and then on; reported are the median and the best of the
// on/off ratios of the rounds.  Before timing, both images must hold more
// than one colour, equal each other (periodicity only finds orbits that stay)
// and match the hash recorded from the tested build.
//
// Third scene: the fixed-point 386 loop alone on orbits that stay, stretches
// of 32,767 steps and runs of whole pixels, with periodicity checking off and
// on (see fixed_check_step below): what a step that checks costs against a
// plain one, and a checking pixel against a plain one.  And the 387 loop the
// same way (float_check_step).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/quiet_engine.h"
#include "bench/step_chains.h"
#include "engine/escape_time.h"
#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "state/keyword_state.h"
#include "formulas/escape_tests.h"
#include "formulas/fast_fixed_loop.h"
#include "formulas/fast_float_loop.h"
#include "state/iteration_state.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "services/machine.h"

namespace {

constexpr int16_t width = 1024, height = 768;
constexpr int32_t iteration_limit = 1000;

std::vector<uint8_t> image(size_t(width) * height);
void memory_plot(int16_t x, int16_t y, int16_t color) { image[size_t(y) * width + x] = uint8_t(color); }

uint64_t image_hash()
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : image) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct Routine {
    const char* name;
    int16_t type;        // 0 mandel, 4 *mandel
    int16_t debug;       // 90: the standard routine
    int16_t (*expected)();
    uint64_t hash_periodicity_off;
    uint64_t hash_periodicity_on;
};

// Hashes recorded from the tested build.
const Routine routines[] = {
    {"fast_fixed", 0, 0, escape_time_pixel_fast_fixed, 0xb246a68f3fc0aa63ull, 0x5bb2b53f765fc42cull},
    {"fast_float", 4, 0, escape_time_pixel_fast_float, 0xe94af66a4953f3bfull, 0x90fa1948bf0e5aa3ull},
    {"standard_float", 4, 90, escape_time_pixel, 0x505f13c2fb540da7ull, 0xee86eedefb0e4b6full},
    {"standard_fixed", 0, 90, escape_time_pixel, 0xccc268941ffcf62eull, 0x9ef000b260b818b7ull},
};

FractalTypeEntry saved_rows[num_fractal_types + 1];
std::vector<uint8_t> bitmap;

// The engine's set-up for the routine's image; false when the expected
// pixel routine was not installed.
bool prepare(const Routine& r, int16_t periodicity_setting)
{
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
    set_up_quiet_engine(width, height);
    bitmap.assign(static_cast<size_t>(image_bytes), 0);
    image_bits = bitmap.data();
    reset_display_hooks();
    debugflag = r.debug;
    fractal_type = r.type;
    current_type_entry = &fractalspecific[r.type];
    load_type_defaults();
    float_requested = fractalspecific[r.type].isinteger == 0 ? 1 : 0;
    passes = '1';
    periodicity = periodicity_setting;
    maxiter = iteration_limit;
    calc_status = 0;
    resume_free();
    setup_image_math();
    // One image through the driver sets every per-image value and leaves
    // the pixel routine the type's set-up installed.
    compute_image();
    return calc_status == 4 && pixel_routine == r.expected;
}

// Every pixel in row order, plotting to memory; the sum of escape_iterations.
int64_t render_rows()
{
    plot_hook = memory_plot;
    int64_t total = 0;
    for (int16_t row = 0; row < height; ++row) {
        pixel_row = row;
        for (int16_t col = 0; col < width; ++col) {
            pixel_col = col;
            pixel_run_restart = col == 0;
            pixel_routine();
            total += escape_iterations;
        }
    }
    return total;
}

// The textbook loop over the same coordinates.
struct Plane {
    std::vector<double> x, y;
};
Plane plane_coordinates()
{
    Plane p;
    p.x.resize(width);
    p.y.resize(height);
    pixel_row = 0;
    for (int16_t col = 0; col < width; ++col) {
        pixel_col = col;
        p.x[col] = *pixel_coord_fns.real_float();
    }
    pixel_col = 0;
    for (int16_t row = 0; row < height; ++row) {
        pixel_row = row;
        p.y[row] = *pixel_coord_fns.imag_float();
    }
    return p;
}

int64_t textbook_image(const Plane& p)
{
    int64_t total = 0;
    for (int row = 0; row < height; ++row) {
        const double cy = p.y[row];
        for (int col = 0; col < width; ++col) {
            const double cx = p.x[col];
            double x = 0, y = 0;
            int32_t i = 0;
            for (; i < iteration_limit; ++i) {
                double x2 = x * x, y2 = y * y;
                if (x2 + y2 >= 4.0) break;
                y = 2 * x * y + cy;
                x = x2 - y2 + cx;
            }
            total += i;
            image[size_t(row) * width + col] = uint8_t(i);
        }
    }
    return total;
}

// Best of three images; measured right after each routine's runs, so that
// both see the same load on a shared machine.
double measure_textbook()
{
    prepare(routines[1], 0);
    Plane p = plane_coordinates();
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        int64_t n = textbook_image(p);
        auto t1 = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / double(n);
        if (ns < best) best = ns;
    }
    return best;
}

bool check_hash(benchmark::State& state, const Routine& r, int16_t periodicity_setting, uint64_t expected)
{
    uint64_t h = image_hash();
    if (h != expected) {
        char text[160];
        std::snprintf(text, sizeof text, "%s periodicity %d: image hash %016llx, recorded %016llx", r.name,
                      periodicity_setting, static_cast<unsigned long long>(h), static_cast<unsigned long long>(expected));
        state.SkipWithError(text);
        std::fprintf(stderr, "%s\n", text);
        std::exit(1);   // a changed image fails the run
    }
    return true;
}

// ns per iteration with periodicity off (best of at least three images), and
// its ratio to the textbook loop.
void per_iteration(benchmark::State& state, const Routine& r)
{
    std::memcpy(saved_rows, fractalspecific, sizeof saved_rows);
    if (!prepare(r, 0)) {
        state.SkipWithError("the image set-up chose another pixel routine");
        return;
    }
    render_rows();
    if (!check_hash(state, r, 0, r.hash_periodicity_off)) return;
    // The best image, as for the textbook loop: on a shared machine the
    // other images measure the neighbours' load.
    double ns = 1e300;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const int64_t n = render_rows();
        auto t1 = std::chrono::steady_clock::now();
        const double image_ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / double(n);
        if (image_ns < ns) ns = image_ns;
    }
    const double reference = measure_textbook();
    // The x87 floor of one step, measured now too (bench/arithmetic_latency.cpp).
    double floor = 1e300;
    for (int k = 0; k < 3; ++k)
        floor = std::min(floor, step_chain_ns(x87_step_chain));
    state.counters["ns_per_iteration"] = ns;
    state.counters["textbook_ns_per_iteration"] = reference;
    state.counters["ratio"] = ns / reference;
    state.counters["x87_floor_ns"] = floor;
    state.counters["ratio_to_x87_floor"] = ns / floor;
    state.SetLabel(r.name);
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
}

// Time per image with the default periodicity.
void per_image(benchmark::State& state, const Routine& r)
{
    std::memcpy(saved_rows, fractalspecific, sizeof saved_rows);
    if (!prepare(r, 1)) {
        state.SkipWithError("the image set-up chose another pixel routine");
        return;
    }
    render_rows();
    if (!check_hash(state, r, 1, r.hash_periodicity_on)) return;
    for (auto _ : state) render_rows();
    state.SetLabel(r.name);
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
}

void textbook(benchmark::State& state)
{
    std::memcpy(saved_rows, fractalspecific, sizeof saved_rows);
    prepare(routines[1], 0);
    Plane p = plane_coordinates();
    int64_t total = 0;
    for (auto _ : state) total += textbook_image(p);
    state.counters["iterations_per_image"] = double(total) / double(state.iterations());
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The boundary view through the image driver.
struct BoundaryCase {
    const char* name;
    int16_t type;     // 0 mandel (fixed point), 4 *mandel
    char passes;      // '1' or 'g'
    int16_t (*expected)();
    uint64_t hash;    // of the image bits, the same with periodicity on and off
};

const BoundaryCase boundary_cases[] = {
    {"fixed_passes_1", 0, '1', escape_time_pixel_fast_fixed, 0x62d0d6627df7bfefull},
    {"float_passes_1", 4, '1', escape_time_pixel_fast_float, 0x9ec258c8457eb8f6ull},
    {"fixed_guessing", 0, 'g', escape_time_pixel_fast_fixed, 0x9b58f5df4ed9d8a6ull},
    {"float_guessing", 4, 'g', escape_time_pixel_fast_float, 0x59edf5772b6d4a72ull},
};

uint64_t bitmap_hash()
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bitmap) h = (h ^ b) * 1099511628211ull;
    return h;
}

bool bitmap_has_two_colours()
{
    return std::any_of(bitmap.begin(), bitmap.end(), [](uint8_t b) { return b != bitmap.front(); });
}

// One whole boundary image with the given periodicity; seconds, or a
// negative value when the driver did not finish with the expected routine.
double boundary_image(const BoundaryCase& c, int16_t periodicity_setting)
{
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
    set_up_quiet_engine(width, height);
    bitmap.assign(static_cast<size_t>(image_bytes), 0);
    image_bits = bitmap.data();
    reset_display_hooks();
    debugflag = 0;
    fractal_type = c.type;
    current_type_entry = &fractalspecific[c.type];
    load_type_defaults();
    view_xmin = view_x3rd = -0.75;
    view_xmax = -0.73;
    view_ymin = view_y3rd = 0.1;
    view_ymax = 0.12;
    float_requested = fractalspecific[c.type].isinteger == 0 ? 1 : 0;
    passes = c.passes;
    periodicity = periodicity_setting;
    maxiter = iteration_limit;
    calc_status = 0;
    resume_free();
    setup_image_math();
    auto t0 = std::chrono::steady_clock::now();
    compute_image();
    auto t1 = std::chrono::steady_clock::now();
    if (calc_status != 4 || pixel_routine != c.expected) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

void boundary_fail(benchmark::State& state, const BoundaryCase& c, const char* what, uint64_t h)
{
    char text[200];
    std::snprintf(text, sizeof text, "boundary %s: %s (hash %016llx, recorded %016llx)", c.name, what,
                  static_cast<unsigned long long>(h), static_cast<unsigned long long>(c.hash));
    state.SkipWithError(text);
    std::fprintf(stderr, "%s\n", text);
    std::exit(1);   // a changed image fails the run
}

// Periodicity on against off, round by round.
void boundary_periodicity(benchmark::State& state, const BoundaryCase& c)
{
    std::memcpy(saved_rows, fractalspecific, sizeof saved_rows);
    if (boundary_image(c, 0) < 0) boundary_fail(state, c, "the driver chose another pixel routine", 0);
    const uint64_t off = bitmap_hash();
    if (!bitmap_has_two_colours()) boundary_fail(state, c, "the image with periodicity off is one colour", off);
    if (boundary_image(c, 1) < 0) boundary_fail(state, c, "the driver chose another pixel routine", 0);
    const uint64_t on = bitmap_hash();
    if (on != off) boundary_fail(state, c, "periodicity on draws another image than off", on);
    if (off != c.hash) boundary_fail(state, c, "the image changed", off);
    std::vector<double> ratios, on_times, off_times;
    for (auto _ : state) {
        const double t_off = boundary_image(c, 0);
        const double t_on = boundary_image(c, 1);
        off_times.push_back(t_off);
        on_times.push_back(t_on);
        ratios.push_back(t_on / t_off);
    }
    state.counters["on_over_off_median"] = median(ratios);
    state.counters["on_over_off_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["on_over_off_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["off_s_median"] = median(off_times);
    state.counters["on_s_median"] = median(on_times);
    state.SetLabel(c.name);
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
}

}  // namespace

BENCHMARK(textbook)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_iteration, fast_fixed, routines[0])->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(per_iteration, fast_float, routines[1])->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(per_iteration, standard_float, routines[2])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_iteration, standard_fixed, routines[3])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_image, fast_fixed, routines[0])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_image, fast_float, routines[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_image, standard_float, routines[2])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(per_image, standard_fixed, routines[3])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(boundary_periodicity, fixed_passes_1, boundary_cases[0])->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK_CAPTURE(boundary_periodicity, float_passes_1, boundary_cases[1])->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK_CAPTURE(boundary_periodicity, fixed_guessing, boundary_cases[2])->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK_CAPTURE(boundary_periodicity, float_guessing, boundary_cases[3])->Unit(benchmark::kSecond)->Iterations(5);

namespace {
// Fixed-point steps on an orbit that stays, with periodicity checking off
// (threshold 0) and on.  Stretches of 32,767 steps: one in the main cardioid
// checked against a saved value far away with a mask of all ones (every
// step compares, none saves), and the real axis at -1.8 with the masks and
// saves of a 1,000-iteration image and tolerance 0.  And whole pixels: 1,000
// steps on the real axis at -1.8 from a pixel's start (mask 9, one save to
// the first widening), 32 of them in a row, which adds what a checking
// pixel costs besides its steps: the first steps, the calls and the
// widenings.  Reported: ns per step, and the checked/plain ratios, medians
// of rounds.
enum class Stretch { compare_only, with_saves, pixels };
struct StretchEnd {
    double ns;
    FixedComplex z;
};
StretchEnd fixed_stretch(bool checked, Stretch kind)
{
    const bool on_axis = kind != Stretch::compare_only;
    const int32_t steps = kind == Stretch::pixels ? 1000 : 32767;
    const int runs = kind == Stretch::pixels ? 32 : 1;
    auto start = [&] {
        fast_z_fixed = on_axis ? FixedComplex{int32_t(-1.8 * (1 << 29)), 0}
                               : FixedComplex{int32_t(-0.1 * (1 << 29)), int32_t(0.1 * (1 << 29))};
        fast_c_fixed = fast_z_fixed;
        fast_escape_limit_fixed = int32_t(0x80000000u);
        periodicity_tolerance_fixed = on_axis ? 0 : 1 << 10;
        periodicity_save_interval = 4;
        fast_counter = steps;
        fast_periodicity_threshold = checked ? int32_t(0x7FFFFFFF) : 0;
        fast_save_mask = on_axis ? 9 : -1;
        fast_save_countdown = on_axis ? 1 : 2;
        fast_saved_z_fixed = {0x40000000, 0x40000000};
        fast_found_periodic = 0;
    };
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
        start();
        mandel_fixed_iterate386_full();
    }
    auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(steps) * runs), fast_z_fixed};
}
void fixed_check_step(benchmark::State& state)
{
    constexpr Stretch kinds[] = {Stretch::compare_only, Stretch::with_saves, Stretch::pixels};
    for (Stretch kind : kinds) {
        const StretchEnd plain = fixed_stretch(false, kind), checked = fixed_stretch(true, kind);
        // Both runs must stay to the end and reach the same value.
        if (fast_counter != 0 || fast_found_periodic || plain.z.x != checked.z.x || plain.z.y != checked.z.y) {
            state.SkipWithError("the checked stretch ended elsewhere than the plain one");
            std::fprintf(stderr, "fixed_check_step: the checked stretch ended elsewhere than the plain one\n");
            std::exit(1);
        }
    }
    std::vector<double> plain_ns, ratios[3];
    for (auto _ : state) {
        double best[3][2] = {{1e9, 1e9}, {1e9, 1e9}, {1e9, 1e9}};   // [kind][checked]
        for (int i = 0; i < 200; ++i)
            for (int k = 0; k < 3; ++k)
                for (int checked = 0; checked < 2; ++checked)
                    best[k][checked] = std::min(best[k][checked], fixed_stretch(checked, kinds[k]).ns);
        plain_ns.push_back(best[0][0]);
        for (int k = 0; k < 3; ++k) ratios[k].push_back(best[k][1] / best[k][0]);
    }
    state.counters["plain_ns_per_step"] = median(plain_ns);
    state.counters["compare_only_ratio"] = median(ratios[0]);
    state.counters["with_saves_ratio"] = median(ratios[1]);
    state.counters["pixels_ratio"] = median(ratios[2]);
}
}  // namespace

BENCHMARK(fixed_check_step)->Iterations(9);

namespace {
// The 387 loop on one pixel that stays: c = -1.8 on the real axis, a million
// iterations, with periodicity off and on with a tolerance of 0, so that the
// checking steps (all but the first 250) compare or save and never find (the
// orbit does not come back exactly).  Reported: ns per step of each, the
// checked/plain ratio and each against the x87 chain measured in the same
// round; medians of rounds, each round the best of 5 pixels.
double float_pixel_ns(bool checked)
{
    constexpr int32_t steps = 1000000;
    maxiter = steps;
    periodicity_check = checked ? 1 : 0;
    periodicity_tolerance = 0;
    pixel_point_float = {-1.8, 0.0};
    pixel_run_restart = 1;
    keyboard_check_countdown = 30000;
    auto t0 = std::chrono::steady_clock::now();
    const int32_t colour = mandel_fpu387_iterate();
    auto t1 = std::chrono::steady_clock::now();
    if (escape_iterations != steps || colour < 0) {
        std::fprintf(stderr, "float_check_step: the pixel did not stay to its end (%d)\n", colour);
        std::exit(1);
    }
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / steps;
}
void float_check_step(benchmark::State& state)
{
    std::memcpy(saved_rows, fractalspecific, sizeof saved_rows);
    if (!prepare(routines[1], 1)) {
        state.SkipWithError("the image set-up chose another pixel routine");
        return;
    }
    std::vector<double> ratios, plain_floor, checked_floor;
    for (auto _ : state) {
        double best[2] = {1e9, 1e9};
        for (int i = 0; i < 5; ++i)
            for (int checked = 0; checked < 2; ++checked)
                best[checked] = std::min(best[checked], float_pixel_ns(checked != 0));
        double floor = 1e300;
        for (int k = 0; k < 3; ++k) floor = std::min(floor, step_chain_ns(x87_step_chain));
        ratios.push_back(best[1] / best[0]);
        plain_floor.push_back(best[0] / floor);
        checked_floor.push_back(best[1] / floor);
    }
    state.counters["checked_over_plain"] = median(ratios);
    state.counters["plain_over_x87_floor"] = median(plain_floor);
    state.counters["checked_over_x87_floor"] = median(checked_floor);
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
}
}  // namespace

BENCHMARK(float_check_step)->Iterations(9)->Unit(benchmark::kMillisecond);
