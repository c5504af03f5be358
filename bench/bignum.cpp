// Deep zooms in arbitrary precision: a 64 x 48 *mandel 2^-100 wide (about
// 8e-31) with maxiter 1000 at 30, 60 and 120 digits (bignum); the same about
// i at magnifications of about 1e20, 1e40 and 1e80 (2^-65, 2^-132 and 2^-265
// wide) at the 24, 44 and 84 digits the program chooses for them; and
// *manzpower (parameter 3 = 2, its step a complex power through the
// logarithm, the arctangent, the exponential and the sine and cosine) at 30
// digits.  Each image is first checked against the reference of
// tools/deep_zoom_reference.py (the recorded hash of the bignum images, the
// unflagged counts of the decimal *manzpower orbits).
// Reported: ns per pixel-iteration (time / the sum of the pixels' escape
// iterations), the ratio to the 30-digit *mandel, and, when the bench is
// built with MPFR, the same loop written with MPFR at the same precision and
// our time per iteration over MPFR's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef PELGRAVE_HAVE_MPFR
#include <mpfr.h>

#include "bench/mpfr/mpfr_orbit.h"
#endif

#include "bench/quiet_engine.h"
#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/resume.h"
#include "files/keyword_rows_view.h"
#include "formulas/bignum/bignum.h"
#include "formulas/bignum/bignum_fractals.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

namespace {

constexpr int16_t WIDTH = 64, HEIGHT = 48;
constexpr int32_t MAXITER = 1000;

struct Reference {
    int16_t decimals = 0, bflength = 0;
    uint64_t hash = 0;
    double iterations = 0;
    std::vector<std::string> corners;   // six Bigfloats
    std::vector<std::string> texts;     // four exact decimals (the *mandel rows)
    std::vector<std::pair<int, int>> counts;   // count, flag (the *manzpower row)
};

std::vector<Reference> references(const char* kind)
{
    std::ifstream in(std::string(PELGRAVE_TEST_DATA) + "/bignum/deep_zoom.txt");
    std::vector<Reference> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string word;
        f >> word;
        if (word != kind)
            continue;
        Reference r;
        f >> r.decimals >> r.bflength;
        if (word == "bench_mandel") {
            std::string hash;
            f >> hash;
            r.hash = std::stoull(hash, nullptr, 16);
        }
        f >> r.iterations;
        for (int i = 0; i < 6; ++i) {
            std::string c;
            f >> c;
            r.corners.push_back(c);
        }
        std::string t;
        while (f >> t) {
            const size_t colon = t.find(':');
            if (colon == std::string::npos)
                r.texts.push_back(t);
            else
                r.counts.emplace_back(std::stoi(t.substr(0, colon)), std::stoi(t.substr(colon + 1)));
        }
        out.push_back(r);
    }
    return out;
}

uint64_t image_hash()
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < ydots; ++y)
        for (int x = 0; x < xdots; ++x)
            h = (h ^ uint8_t(dib_get_pixel(int16_t(x), int16_t(y)))) * 1099511628211ull;
    return h;
}

void put(BigOffset at, const std::string& hex)
{
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        *bignum_bytes(uint32_t(at + i / 2), 1) = uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16));
}

// One render of the reference view in the type; 0 when it completed.
int render_once(int16_t type, const Reference& r)
{
    fractal_type = type;
    current_type_entry = &fractalspecific[type];
    load_type_defaults();
    float_requested = 1;
    passes = '1';
    periodicity = 0;
    inside = 0;
    outside = -1;
    bailout = 0;
    maxiter = MAXITER;
    bfdigits = r.decimals;
    set_bignum_precision(r.decimals);
    double* corners[6] = {&view_xmin, &view_xmax, &view_ymin, &view_ymax, &view_x3rd, &view_y3rd};
    for (int i = 0; i < 6; ++i) {
        put(view_corners_big[i], r.corners[size_t(i)]);
        *corners[i] = double(bf_to_long_double(view_corners_big[i]));
    }
    for (int k = 0; k < 10; ++k)
        long_double_to_bf(param_values_big[k], param_values[k]);
    calc_status = 0;
    resume_free();
    setup_image_math();
    compute_image();
    return calc_status == 4 ? 0 : -1;
}

// The image against its reference; an empty text when it matches.
std::string check(int16_t type, const Reference& r)
{
    if (render_once(type, r) != 0)
        return "the image did not complete";
    if (bflength != r.bflength)
        return "another precision than the reference's";
    if (!r.counts.empty()) {
        for (size_t i = 0; i < r.counts.size(); ++i) {
            if (r.counts[i].second)
                continue;
            const int c = r.counts[i].first, want = c >= 256 ? ((c - 1) % 255) + 1 : c;
            const int got = dib_get_pixel(int16_t(i % xdots), int16_t(i / xdots));
            if (got != want) {
                static char text[120];
                std::snprintf(text, sizeof text, "pixel %d,%d is %d where the decimal reference has %d",
                              int(i % xdots), int(i / xdots), got, want);
                return text;
            }
        }
        return "";
    }
    return image_hash() == r.hash ? "" : "the image hash differs from the reference";
}

double mandel30_ns = 0;
std::map<int, double> ours_ns;  // by digits

// The quiet engine with an image of its own and the type table kept; both
// given back, and arbitrary precision off, at the end of the scope.
struct BenchImage {
    std::vector<uint8_t> bits;
    FractalTypeEntry saved[num_fractal_types + 1];
    BenchImage()
    {
        set_up_quiet_engine(WIDTH, HEIGHT);
        bits.resize(static_cast<size_t>(image_bytes));
        image_bits = bits.data();
        reset_display_hooks();
        std::memcpy(saved, fractalspecific, sizeof saved);
    }
    ~BenchImage()
    {
        std::memcpy(fractalspecific, saved, sizeof saved);
        image_bits = nullptr;
        reset_bignum_precision();
        bfdigits = 0;
    }
};

void run(benchmark::State& state, int16_t type, const Reference& r)
{
    BenchImage image;
    const std::string problem = check(type, r);
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
    const uint64_t hash = image_hash();
    for (auto _ : state) {
        render_once(type, r);
        state.PauseTiming();
        if (image_hash() != hash)
            state.SkipWithError("the image differs from the first render");
        state.ResumeTiming();
    }
    state.counters["iterations"] = r.iterations;
}

// ns per iteration measured directly (the best of some renders), for the
// ratios.
double measure_ns(int16_t type, const Reference& r, int repeats = 3)
{
    BenchImage image;
    double best = 1e300;
    for (int k = 0; k < repeats; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        render_once(type, r);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / r.iterations);
    }
    return best;
}

const Reference& mandel_ref(int digits)
{
    static const std::vector<Reference> all = references("bench_mandel");
    for (const Reference& r : all)
        if (r.decimals == digits)
            return r;
    static Reference none;
    return none;
}

void mandel(benchmark::State& state)
{
    const int digits = int(state.range(0));
    const Reference& r = mandel_ref(digits);
    if (r.corners.empty()) {
        state.SkipWithError("no reference row");
        return;
    }
    run(state, 4, r);
    const double ns = measure_ns(4, r);
    if (digits == 30)
        mandel30_ns = ns;
    ours_ns[digits] = ns;
    state.counters["measured_ns_per_iteration"] = ns;
    if (mandel30_ns > 0)
        state.counters["ratio_to_30_digits"] = ns / mandel30_ns;
}

void manzpower(benchmark::State& state)
{
    static const std::vector<Reference> all = references("bench_manzpower");
    if (all.empty()) {
        state.SkipWithError("no reference row");
        return;
    }
    run(state, 53, all[0]);
    const double ns = measure_ns(53, all[0], 1);
    state.counters["measured_ns_per_iteration"] = ns;
    if (mandel30_ns > 0)
        state.counters["ratio_to_30_digit_mandel"] = ns / mandel30_ns;
}

#ifdef PELGRAVE_HAVE_MPFR
// The same loop with MPFR numbers of the bignum's fraction bits: z := z^2 + c
// from z = c, escaped when x^2 + y^2 >= 4, over the same pixel points.
double mpfr_loop(const Reference& r, int bits, double* iterations)
{
    mpfr_t xmin, xmax, ymin, ymax, dx, dy, cx, cy;
    for (mpfr_ptr v : {xmin, xmax, ymin, ymax, dx, dy, cx, cy})
        mpfr_init2(v, bits);
    mpfr_set_str(xmin, r.texts[0].c_str(), 10, MPFR_RNDN);
    mpfr_set_str(xmax, r.texts[1].c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ymin, r.texts[2].c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ymax, r.texts[3].c_str(), 10, MPFR_RNDN);
    mpfr_sub(dx, xmax, xmin, MPFR_RNDZ);
    mpfr_div_ui(dx, dx, WIDTH - 1, MPFR_RNDZ);
    mpfr_sub(dy, ymax, ymin, MPFR_RNDZ);
    mpfr_div_ui(dy, dy, HEIGHT - 1, MPFR_RNDZ);
    MpfrOrbit orbit(bits);
    double total = 0;
    for (int row = 0; row < HEIGHT; ++row)
        for (int col = 0; col < WIDTH; ++col) {
            mpfr_mul_ui(cx, dx, unsigned(col), MPFR_RNDZ);
            mpfr_add(cx, cx, xmin, MPFR_RNDZ);
            mpfr_mul_ui(cy, dy, unsigned(row), MPFR_RNDZ);
            mpfr_sub(cy, ymax, cy, MPFR_RNDZ);
            total += double(orbit.count(cx, cy, MAXITER));
        }
    for (mpfr_ptr v : {xmin, xmax, ymin, ymax, dx, dy, cx, cy})
        mpfr_clear(v);
    *iterations = total;
    return total;
}

void mpfr(benchmark::State& state)
{
    const int digits = int(state.range(0));
    const Reference& r = mandel_ref(digits);
    // The bignum's fraction bits: 8 (bnlength - intlength), intlength 1.
    const int bits = 8 * (r.bflength - 4 - 1);
    double iterations = 0;
    for (auto _ : state)
        mpfr_loop(r, bits, &iterations);
    state.counters["iterations"] = iterations;
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        mpfr_loop(r, bits, &iterations);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / iterations);
    }
    state.counters["measured_ns_per_iteration"] = best;
    const double ours = ours_ns[digits];
    if (ours > 0)
        state.counters["ours_over_mpfr"] = ours / best;
}
#endif

}  // namespace

// Each *mandel row, then (with MPFR) the MPFR loop at its precision.
#ifdef PELGRAVE_HAVE_MPFR
#define MANDEL_AND_MPFR(digits)                                             \
    BENCHMARK(mandel)->Arg(digits)->Unit(benchmark::kMillisecond);          \
    BENCHMARK(mpfr)->Arg(digits)->Unit(benchmark::kMillisecond)
#else
#define MANDEL_AND_MPFR(digits) BENCHMARK(mandel)->Arg(digits)->Unit(benchmark::kMillisecond)
#endif
MANDEL_AND_MPFR(30);
MANDEL_AND_MPFR(60);
MANDEL_AND_MPFR(120);
MANDEL_AND_MPFR(24);
MANDEL_AND_MPFR(44);
MANDEL_AND_MPFR(84);
BENCHMARK(manzpower)->Iterations(1)->Unit(benchmark::kMillisecond);
