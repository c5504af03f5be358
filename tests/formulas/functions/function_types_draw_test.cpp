// Every escape-time type built on fn1..fn4 draws a whole image headless, in
// fixed point and in double, with the start-up functions and with a table of
// other functions; each image finishes and repeats exactly.  The double
// images of the function types match an iteration of our own on
// std::complex at pixels whose neighbours all agree.
#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "support/engine_harness.h"
#include "state/keyword_state.h"
#include "state/formula_state.h"
#include "formulas/fn_table.h"
#include "state/iteration_state.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_table.h"

namespace {

using namespace engine_test;

class FunctionTypesDraw : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::memcpy(saved_fns_, trig_fn_index, sizeof saved_fns_);
    }
    void TearDown() override
    {
        std::memcpy(trig_fn_index, saved_fns_, sizeof saved_fns_);
        apply_trig_function(-1);
        EngineTest::TearDown();
    }
    void prepare(int16_t type)
    {
        xdots = 48;
        ydots = 36;
        use_type(type);
        maxiter = 150;
        passes = '1';
        inside = 0;
        outside = -1;
        periodicity_check = 0;
        release = 2004;
    }
    uint8_t saved_fns_[4];
};

std::vector<int16_t> function_rows()
{
    std::vector<int16_t> rows;
    for (int16_t t = 0; t < num_fractal_types; ++t)
        if ((fractalspecific[t].fractal_flags & FT_FN_COUNT) != 0 && fractalspecific[t].calc_routine == escape_time_pixel)
            rows.push_back(t);
    return rows;
}

void choose_all(const char* fn)
{
    for (int16_t k = 0; k < 4; ++k) select_trig_function(k, fn);
}

TEST_F(FunctionTypesDraw, EveryFunctionTypeFinishesAndRepeats)
{
    const std::vector<int16_t> rows = function_rows();
    int fixed_rows = 0, float_rows = 0;
    for (int16_t t : rows) (fractalspecific[t].isinteger ? fixed_rows : float_rows) += 1;
    EXPECT_GE(fixed_rows, 10);
    EXPECT_GE(float_rows, 10);

    const char* const fns[] = {"", "exp", "log", "recip", "tan", "zero", "one", "cabs", "floor", "asin", "sqrt"};
    for (int16_t t : rows) {
        for (const char* fn : fns) {
            SCOPED_TRACE(std::string(fractalspecific[t].name) + " with " + (*fn ? fn : "the start-up functions"));
            std::memcpy(trig_fn_index, "\x00\x06\x02\x03", 4);
            apply_trig_function(-1);
            if (*fn) choose_all(fn);
            testing::internal::CaptureStderr();
            prepare(t);
            render();
            const int16_t first_status = calc_status;
            const std::vector<uint8_t> first = snapshot();
            prepare(t);
            render();
            const std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_EQ(errors.find("not available"), std::string::npos) << errors;
            EXPECT_EQ(first_status, 4);
            EXPECT_EQ(calc_status, 4);
            EXPECT_EQ(first_difference(first, snapshot(), xdots), "");
        }
    }
}

// Our own iteration of the double function rows.  A row starts julia-like
// (z0 = the pixel, c = p1) or mandel-like (z0 = the pixel + p1, c = the
// pixel); the rows with an own escape rule test the parts of z before each
// step, the others the modulus of the new z.
using C = std::complex<double>;
using Fns = std::vector<std::function<C(C)>>;
enum class Start { JULIA, MANDEL };
// The orbit's constants: c, p1 and p2 as complex parameters, the pixel, and
// the vorks types' factor z0^(z0 - 1).
struct Orbit {
    C c, p1, p2, pixel, k;
};
struct Reference {
    const char* name;
    Start start;
    std::function<C(C, const Orbit&, const Fns&)> step;
    // The own escape rule by fn1's name, tested on z before a step; null for
    // the rows that end each step with a test of the new z.
    std::function<bool(C, const std::string&, double root)> escaped_before = nullptr;
    // That test of the new z; null for the modulus test.
    std::function<bool(C, double bailout, double root)> escaped_after = nullptr;
};

int reference_count(const Reference& r, C z, const Orbit& o, const Fns& fn, const std::string& fn1, double bailout,
                    double root, int max)
{
    for (int n = 1; n <= max; ++n) {
        if (r.escaped_before && r.escaped_before(z, fn1, root)) return n;
        z = r.step(z, o, fn);
        if (r.escaped_after ? r.escaped_after(z, bailout, root) : !r.escaped_before && !(std::norm(z) < bailout))
            return n;
    }
    return 0;   // inside: colour 0
}

// lambdafn and mandelfn: the part tests that the image set-up picks by fn1.
std::function<bool(C, const std::string&, double)> lambda_escape(bool mandel)
{
    return [mandel](C z, const std::string& fn1, double root) {
        const double ax = std::fabs(z.real()), ay = std::fabs(z.imag());
        if (fn1 == "sin" || fn1 == "cosxx" || (!mandel && fn1 == "cos")) return ay >= root;
        if (fn1 == "sinh" || fn1 == "cosh") return ax >= root;
        if (fn1 == "exp") return ay >= 1000 || ax >= 8;
        return ax >= root || ay >= root;
    };
}

// Compares the image with the reference counts at the pixels whose eight
// neighbours have the same count (far from any escape boundary).
struct Agreement {
    int compared = 0, differing = 0, escaped = 0;
};
Agreement compare_calm_pixels(const std::vector<uint8_t>& image, const std::vector<int>& counts)
{
    Agreement a;
    for (int row = 1; row + 1 < ydots; ++row) {
        for (int col = 1; col + 1 < xdots; ++col) {
            const int c = counts[size_t(row) * xdots + col];
            bool calm = true;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) calm = calm && counts[size_t(row + dr) * xdots + col + dc] == c;
            if (!calm) continue;
            ++a.compared;
            if (c != 0) ++a.escaped;
            if (image[size_t(row) * xdots + col] != c) {
                if (a.differing++ < 3)
                    ADD_FAILURE() << "pixel " << col << "," << row << ": image " << int(image[size_t(row) * xdots + col])
                                  << ", reference " << c;
            }
        }
    }
    return a;
}

TEST_F(FunctionTypesDraw, DoubleRowsMatchAReferenceAwayFromBoundaries)
{
    const std::function<C(C)> fsin = [](C z) { return std::sin(z); };
    const std::function<C(C)> fsqr = [](C z) { return z * z; };
    const std::function<C(C)> fexp = [](C z) { return std::exp(z); };
    const std::function<C(C)> fcosh = [](C z) { return std::cosh(z); };
    const std::function<C(C)> fsinh = [](C z) { return std::sinh(z); };
    const std::function<C(C)> ftan = [](C z) { return std::tan(z); };
    // The popcorn step on the four functions, ended by the modulus and both parts.
    const auto popcorn = [](C z, const Orbit& o, const Fns& f) {
        const double x = z.real(), y = z.imag();
        const C t1 = o.p1 * f[0](f[1](o.p2 * y) + y);
        const C t3 = o.p1 * f[2](f[3](o.p2 * x) + x);
        return C(x - t3.imag() - t1.real(), y - t3.real() - t1.imag());
    };
    const auto popcorn_escape = [](C z, double bailout, double root) {
        return !(std::norm(z) < bailout) || std::fabs(z.real()) > root || std::fabs(z.imag()) > root;
    };
    // quon's error: the new real part, not t.x, enters the imaginary part.
    const auto quon = [](C z, const Orbit& o, const Fns& f) {
        const C t = f[0](z);
        const double re = o.k.real() * t.real() - o.k.imag() * t.imag();
        return C(re, o.k.imag() * re - o.k.real() * t.imag()) + o.c;
    };
    const auto sqr_of_recip = [](C z, const Orbit&, const Fns& f) {
        C t = f[0](z);
        t = std::norm(t) != 0 ? C(1) / t : C(1e10, 1e10);
        return t * t;
    };
    const auto fn_or_fn = [](C z, const Orbit& o, const Fns& f) { return f[std::norm(z) >= o.p2.real() ? 1 : 0](z); };
    const Reference refs[] = {
        {"*fn*z+z", Start::JULIA, [](C z, const Orbit& o, const auto& f) { return o.p1 * f[0](z) * z + o.p2 * z; }},
        {"*fn+fn", Start::JULIA, [](C z, const Orbit& o, const auto& f) { return o.p1 * f[0](z) + o.p2 * f[1](z); }},
        {"*sqr(fn)", Start::JULIA, [](C z, const Orbit&, const auto& f) { C t = f[0](z); return t * t; }},
        {"*fn*fn", Start::JULIA, [](C z, const Orbit&, const auto& f) { return f[0](z) * f[1](z); }},
        {"*fn(z*z)", Start::JULIA, [](C z, const Orbit&, const auto& f) { return f[0](z * z); }},
        {"*julfn+zsqrd", Start::JULIA, [](C z, const Orbit& o, const auto& f) { return f[0](z) + z * z + o.c; }},
        {"*manfn+zsqrd", Start::MANDEL, [](C z, const Orbit& o, const auto& f) { return f[0](z) + z * z + o.c; }},
        {"*julfn+exp", Start::JULIA, [](C z, const Orbit& o, const auto& f) { return f[0](z) + std::exp(z) + o.c; }},
        {"*manfn+exp", Start::MANDEL, [](C z, const Orbit& o, const auto& f) { return f[0](z) + std::exp(z) + o.c; }},
        {"*sqr(1/fn)", Start::JULIA, sqr_of_recip},
        {"*fn(z)+fn(pix)", Start::MANDEL,
         [](C z, const Orbit& o, const auto& f) { return f[0](z) + o.p2 * f[1](o.pixel); }},
        {"*lambda(fn||fn)", Start::JULIA, [=](C z, const Orbit& o, const auto& f) { return o.c * fn_or_fn(z, o, f); }},
        {"*manlam(fn||fn)", Start::MANDEL, [=](C z, const Orbit& o, const auto& f) { return o.c * fn_or_fn(z, o, f); }},
        {"*julia(fn||fn)", Start::JULIA, [=](C z, const Orbit& o, const auto& f) { return fn_or_fn(z, o, f) + o.c; }},
        {"*mandel(fn||fn)", Start::MANDEL, [=](C z, const Orbit& o, const auto& f) { return fn_or_fn(z, o, f) + o.c; }},
        {"*lambdafn", Start::JULIA, [](C z, const Orbit& o, const auto& f) { return o.c * f[0](z); }, lambda_escape(false)},
        {"*mandelfn", Start::MANDEL, [](C z, const Orbit& o, const auto& f) { return o.c * f[0](z); }, lambda_escape(true)},
        {"*popcornjul", Start::JULIA, popcorn, nullptr, popcorn_escape},
        {"*vorksmandelpwr", Start::MANDEL, [](C z, const Orbit& o, const auto& f) { return o.k * f[0](z) + o.c; }},
        {"*quon's_error", Start::MANDEL, quon},
    };
    const struct {
        const char* names[4];
        Fns fns;
    } choices[] = {
        {{"sin", "sqr", "sinh", "cosh"}, {fsin, fsqr, fsinh, fcosh}},
        {{"exp", "cosh", "sin", "tan"}, {fexp, fcosh, fsin, ftan}},
    };
    for (const Reference& r : refs) {
        int16_t type = -1;
        for (int16_t t = 0; t < num_fractal_types; ++t)
            if (std::string(fractalspecific[t].name) == r.name) type = t;
        ASSERT_GE(type, 0) << r.name;
        for (const auto& choice : choices) {
            SCOPED_TRACE(std::string(r.name) + " with " + choice.names[0] + ", " + choice.names[1] + ", " +
                         choice.names[2] + ", " + choice.names[3]);
            for (int16_t k = 0; k < 4; ++k) select_trig_function(k, choice.names[k]);
            prepare(type);
            render();
            ASSERT_EQ(calc_status, 4);
            const std::vector<uint8_t> image = snapshot();
            const double* const dp = fractalspecific[type].param_default;
            const C p1(dp[0], dp[1]), p2(dp[2], dp[3]);
            // The plane points the image used, and our count at each.
            std::vector<int> counts(size_t(xdots) * ydots);
            for (int16_t row = 0; row < ydots; ++row) {
                for (int16_t col = 0; col < xdots; ++col) {
                    pixel_col = col;
                    pixel_row = row;
                    const C pixel(*pixel_coord_fns.real_float(), *pixel_coord_fns.imag_float());
                    const bool julia = r.start == Start::JULIA;
                    const C z0 = julia ? pixel : pixel + p1;
                    const Orbit o = {julia ? p1 : pixel, p1, p2, pixel, std::pow(z0, z0 - 1.0)};
                    counts[size_t(row) * xdots + col] =
                        reference_count(r, z0, o, choice.fns, choice.names[0], escape_limit, escape_root, maxiter);
                }
            }
            const auto [compared, differing, escaped] = compare_calm_pixels(image, counts);
            EXPECT_GT(compared, 100);
            EXPECT_EQ(differing, 0);
            EXPECT_GT(escaped, 0) << "the compared pixels include escaping orbits";
        }
    }
}

// The hypercomplex rows on four parts (x, y, z, t): fn1 of a = (x - t) +
// i(y + z) and of b = (x + t) + i(y - z) recombined, plus (c1, c2, c3, c4);
// the orbit ends when the squared modulus of the four parts is above the
// bailout.  hypercomplex starts at 0 with c = (pixel, p3, p4), hypercomplexj
// at (pixel, p5, p6) with c = p1..p4.
TEST_F(FunctionTypesDraw, HypercomplexRowsMatchAReference)
{
    struct Fn {
        const char* name;
        std::function<C(C)> f;
    };
    const Fn fns[] = {{"cosh", [](C z) { return std::cosh(z); }},
                      {"sqr", [](C z) { return z * z; }},
                      {"exp", [](C z) { return std::exp(z); }}};
    for (const char* row : {"hypercomplex", "hypercomplexj"}) {
        int16_t type = -1;
        for (int16_t t = 0; t < num_fractal_types; ++t)
            if (std::string(fractalspecific[t].name) == row) type = t;
        ASSERT_GE(type, 0) << row;
        const bool julia = std::string(row) == "hypercomplexj";
        for (const Fn& fn : fns) {
            SCOPED_TRACE(std::string(row) + " with " + fn.name);
            select_trig_function(0, fn.name);
            prepare(type);
            render();
            ASSERT_EQ(calc_status, 4);
            const std::vector<uint8_t> image = snapshot();
            std::vector<int> counts(size_t(xdots) * ydots);
            for (int16_t r = 0; r < ydots; ++r) {
                for (int16_t col = 0; col < xdots; ++col) {
                    pixel_col = col;
                    pixel_row = r;
                    const double px = *pixel_coord_fns.real_float(), py = *pixel_coord_fns.imag_float();
                    double q[4] = {0, 0, 0, 0};
                    double c[4] = {px, py, param_values[2], param_values[3]};
                    if (julia) {
                        q[0] = px, q[1] = py, q[2] = param_values[4], q[3] = param_values[5];
                        for (int k = 0; k < 4; ++k) c[k] = param_values[k];
                    }
                    int count = 0;
                    for (int n = 1; n <= maxiter; ++n) {
                        const C A = fn.f(C(q[0] - q[3], q[1] + q[2]));
                        const C B = fn.f(C(q[0] + q[3], q[1] - q[2]));
                        const double next[4] = {(A.real() + B.real()) / 2, (A.imag() + B.imag()) / 2,
                                                (A.imag() - B.imag()) / 2, (B.real() - A.real()) / 2};
                        double m = 0;
                        for (int k = 0; k < 4; ++k) {
                            q[k] = next[k] + c[k];
                            m += q[k] * q[k];
                        }
                        if (m > escape_limit) {
                            count = n;
                            break;
                        }
                    }
                    counts[size_t(r) * xdots + col] = count;
                }
            }
            const auto [compared, differing, escaped] = compare_calm_pixels(image, counts);
            EXPECT_GT(compared, 100);
            EXPECT_EQ(differing, 0);
            EXPECT_GT(escaped, 0) << "the compared pixels include escaping orbits";
        }
    }
}

}  // namespace
