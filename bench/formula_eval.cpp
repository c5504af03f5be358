// The formula evaluators on three *formula entries (the quadratic, a sine
// and an if/else), 640x480 at maxiter 1000 over the default mandel view: the
// slow operation list against the fast evaluator, in ns per orbit step, with
// the ratio.  Before anything is timed, every image must hold more than one
// count, and the quadratic's must equal, pixel for pixel, a plain double
// loop of the same formula and the fast evaluator's image.
//
// Second part: the quadratic as a fixed-point formula against the built-in
// fast fixed-point loop, each a whole image of the same view through the
// image driver (passes=1, periodicity off, no symmetry), with the median of
// the rounds' time ratios: the formula with its runs of whole orbit steps,
// and one orbit step at a time.  The images must hold more than one colour,
// the formula's two must be the same, and the formula's and the loop's
// must nearly agree (the formula stops when |z| passes 4, the loop when it
// reaches it, so boundary pixels may differ by a count).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench/quiet_engine.h"
#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/escape_time.h"
#include "engine/resume.h"
#include "formulas/fast_fixed_loop.h"
#include "formulas/type_defaults.h"
#include "services/display_hooks.h"
#include "state/engine_state.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "formula_compiler/formula_loader.h"
#include "state/formula_state.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_table.h"
#include "services/machine.h"

namespace {

constexpr int width = 640, height = 480;
constexpr int32_t max_iterations = 1000;

const char* const bench_formulas =
    "quadratic {\n z = pixel:\n z = z*z + pixel\n |z| <= 4\n}\n"
    "sine {\n z = pixel:\n z = p1*sin(z) + pixel\n |z| < 50\n}\n"
    "branches {\n z = pixel:\n if (real(z) > 0)\n  z = z*z + pixel\n else\n  z = z*z - pixel*0.5\n endif\n"
    " |z| <= 4\n}\n";

std::vector<double> grid_x_col(width), grid_x_row(height), grid_y_row(height), grid_y_col(width);

// The default mandel view; the formula set-up fills the grids from it.
constexpr double view_left = -2.5, view_right = 1.5, view_bottom = -1.5, view_top = 1.5;

char file[64];
void remove_formula_file() { std::remove(file); }

void write_formula_file()
{
    static bool once = false;
    if (!once) {
        std::snprintf(file, sizeof file, "/tmp/formula_eval_%d.frm", static_cast<int>(getpid()));
        FILE* f = std::fopen(file, "w");
        std::fputs(bench_formulas, f);
        std::fclose(f);
        std::atexit(remove_formula_file);
        once = true;
    }
}

void prepare(const char* entry, bool fast)
{
    write_formula_file();
    view_xmin = view_x3rd = view_left;
    view_xmax = view_right;
    view_ymin = view_y3rd = view_bottom;
    view_ymax = view_top;
    pixel_steps[0] = (static_cast<long double>(view_right) - view_left) / (width - 1);
    pixel_steps[1] = 0;
    pixel_steps[2] = (static_cast<long double>(view_top) - view_bottom) / (height - 1);
    pixel_steps[3] = 0;
    coordinate_grids.x_by_col = grid_x_col.data();
    coordinate_grids.x_by_row = grid_x_row.data();
    coordinate_grids.y_by_row = grid_y_row.data();
    coordinate_grids.y_by_col = grid_y_col.data();
    use_grid = 1;
    select_pixel_coord_fns();
    xdots = width;
    ydots = height;
    maxiter = max_iterations;
    periodicity_check = 0;
    param_values[0] = 1.0;
    param_values[1] = 0.2;
    fpu_type = 387;
    batch = 1;
    std::snprintf(formulafile, sizeof formulafile, "%s", file);
    std::snprintf(formulaname, sizeof formulaname, "%s", entry);
    current_type_entry = &fractalspecific[73];
    init_formula_globals();
    debugflag = fast ? 0 : 90;
    if (formula_setup_float() != 1 || (fast_parser_active != 0) != fast) {
        std::fprintf(stderr, "formula %s did not load as wanted\n", entry);
        std::exit(1);
    }
    if (grid_x_col[width - 1] != view_right || grid_y_row[0] != view_top) {
        std::fprintf(stderr, "the formula set-up did not fill the grids from the view\n");
        std::exit(1);
    }
}

// The quadratic entry written out as a plain loop over the same grid, in the
// formula machine's double arithmetic: the complex product rounded to double
// from extended parts, the sum and the squared modulus (y*y, then + x*x) in
// double.  z = pixel, then z = z*z + pixel until |z| passes 4.
std::vector<int32_t> plain_quadratic_counts()
{
    std::vector<int32_t> counts;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const double cx = grid_x_col[col] + grid_x_row[row], cy = grid_y_row[row] + grid_y_col[col];
            double x = cx, y = cy;
            int32_t n = 0;
            while (n < max_iterations) {
                const long double lx = x, ly = y;
                const double px = static_cast<double>(lx * lx - ly * ly);
                const double py = static_cast<double>(ly * lx + lx * ly);
                x = px + cx;
                y = py + cy;
                double m = y * y;
                m += x * x;
                if (!(m <= 4.0)) break;
                ++n;
            }
            counts.push_back(n);
        }
    return counts;
}

bool constant(const std::vector<int32_t>& counts)
{
    for (int32_t c : counts)
        if (c != counts.front()) return false;
    return true;
}

// Every pixel of the image; the iteration counts, and their total.
int64_t render(std::vector<int32_t>* counts)
{
    int64_t total = 0;
    for (int16_t row = 0; row < height; ++row)
        for (int16_t col = 0; col < width; ++col) {
            pixel_col = col;
            pixel_row = row;
            overflow_flag = 0;
            current_type_entry->pixel_start();
            int32_t n = 0;
            while (n < max_iterations && current_type_entry->orbit_step(nullptr, nullptr, nullptr) == 0) ++n;
            total += n + 1;
            if (counts) counts->push_back(n);
        }
    return total;
}

std::map<std::string, double> slow_ns;

void run(benchmark::State& state, const char* entry, bool fast)
{
    prepare(entry, fast);
    std::vector<int32_t> counts;
    render(&counts);
    if (constant(counts)) {
        state.SkipWithError("the image holds one count only");
        return;
    }
    if (std::string(entry) == "quadratic") {
        const auto plain = plain_quadratic_counts();
        if (counts != plain) {
            state.SkipWithError("the quadratic image differs from the plain double loop");
            return;
        }
        std::vector<int32_t> other;
        prepare(entry, !fast);
        render(&other);
        if (counts != other) {
            state.SkipWithError("the fast quadratic image differs from the slow one");
            return;
        }
        prepare(entry, fast);
    }
    int64_t steps = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        steps += render(nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double ns = seconds * 1e9 / static_cast<double>(steps);
    state.counters["ns_per_iteration"] = ns;
    if (!fast)
        slow_ns[entry] = ns;
    else if (slow_ns.count(entry))
        state.counters["slow_to_fast_ratio"] = slow_ns[entry] / ns;
}

void BM_quadratic_slow(benchmark::State& s) { run(s, "quadratic", false); }
void BM_quadratic_fast(benchmark::State& s) { run(s, "quadratic", true); }
void BM_sine_slow(benchmark::State& s) { run(s, "sine", false); }
void BM_sine_fast(benchmark::State& s) { run(s, "sine", true); }
void BM_branches_slow(benchmark::State& s) { run(s, "branches", false); }
void BM_branches_fast(benchmark::State& s) { run(s, "branches", true); }

// ---- The fixed-point formula against the fast fixed-point loop ----

std::vector<uint8_t> driver_bitmap;
FractalTypeEntry saved_rows[num_fractal_types + 1];

// One whole image of the default view for the type through the driver
// (passes=1, periodicity off, no symmetry), left in driver_bitmap; its
// seconds, or a negative value when another pixel routine drew it.
double driver_image(int16_t type, int16_t (*expected)())
{
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
    set_up_quiet_engine(width, height);
    driver_bitmap.assign(static_cast<size_t>(image_bytes), 0);
    image_bits = driver_bitmap.data();
    reset_display_hooks();
    debugflag = 0;
    fractal_type = type;
    current_type_entry = &fractalspecific[type];
    load_type_defaults();
    view_xmin = view_x3rd = view_left;
    view_xmax = view_right;
    view_ymin = view_y3rd = view_bottom;
    view_ymax = view_top;
    write_formula_file();
    std::snprintf(formulafile, sizeof formulafile, "%s", file);
    std::snprintf(formulaname, sizeof formulaname, "%s", "quadratic");
    float_requested = 0;
    passes = '1';
    periodicity = 0;
    forced_symmetry = 0;
    maxiter = max_iterations;
    calc_status = 0;
    resume_free();
    setup_image_math();
    const auto t0 = std::chrono::steady_clock::now();
    compute_image();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const bool ok = calc_status == 4 && pixel_routine == expected && fractal_type == type && integer_math != 0;
    forced_symmetry = 999;
    return ok ? s : -1;
}

bool two_colours(const std::vector<uint8_t>& v)
{
    return std::any_of(v.begin(), v.end(), [&](uint8_t b) { return b != v.front(); });
}

// Image time of the formula over the loop's, round by round (the iteration
// counts differ by at most one a pixel, and at the boundary only).
void BM_quadratic_fixed_formula_vs_fixed_loop(benchmark::State& state)
{
    std::memcpy(saved_rows, fractalspecific, sizeof saved_rows);
    auto fail = [&](const char* what) {
        state.SkipWithError(what);
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    };
    if (driver_image(0, escape_time_pixel_fast_fixed) < 0) fail("mandel did not draw with the fast fixed-point loop");
    if (fixed_shift != 29) fail("the fixed-point loop does not work at 29 fraction bits");
    const std::vector<uint8_t> loop_image = driver_bitmap;
    formula_step_runs = false;
    if (driver_image(72, escape_time_pixel) < 0 || pixel_fixed_run) fail("the formula did not draw in fixed point");
    const std::vector<uint8_t> one_step_image = driver_bitmap;
    formula_step_runs = true;
    if (driver_image(72, escape_time_pixel) < 0 || !pixel_fixed_run)
        fail("the formula did not draw in fixed point with its runs of steps");
    const std::vector<uint8_t> formula_image = driver_bitmap;
    if (formula_image != one_step_image) fail("the formula's runs of steps draw another image than its single steps");
    if (!two_colours(loop_image) || !two_colours(formula_image)) fail("an image holds one colour only");
    size_t differ = 0;
    for (size_t i = 0; i < loop_image.size(); ++i) differ += loop_image[i] != formula_image[i];
    if (differ * 50 > loop_image.size()) fail("the fixed-point formula's image differs from the loop's in over 2% of the bytes");
    std::vector<double> ratios, one_step_ratios;
    double formula_s = 1e300, one_step_s = 1e300, loop_s = 1e300;
    for (auto _ : state) {
        const double f = driver_image(72, escape_time_pixel);
        formula_step_runs = false;
        const double g = driver_image(72, escape_time_pixel);
        formula_step_runs = true;
        const double l = driver_image(0, escape_time_pixel_fast_fixed);
        formula_s = std::min(formula_s, f);
        one_step_s = std::min(one_step_s, g);
        loop_s = std::min(loop_s, l);
        ratios.push_back(f / l);
        one_step_ratios.push_back(g / l);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(one_step_ratios.begin(), one_step_ratios.end());
    state.counters["formula_s"] = formula_s;
    state.counters["one_step_s"] = one_step_s;
    state.counters["loop_s"] = loop_s;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["one_step_ratio_median"] = one_step_ratios[one_step_ratios.size() / 2];
    state.counters["bytes_differing"] = static_cast<double>(differ);
    std::memcpy(fractalspecific, saved_rows, sizeof saved_rows);
}

}  // namespace

BENCHMARK(BM_quadratic_slow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_quadratic_fast)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sine_slow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sine_fast)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_branches_slow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_branches_fast)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_quadratic_fixed_formula_vs_fixed_loop)->Iterations(5)->Unit(benchmark::kMillisecond);
