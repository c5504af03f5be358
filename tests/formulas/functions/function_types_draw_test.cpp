// Every escape-time type built on fn1..fn4 draws a whole image headless, in
// fixed point and in double, with the start-up functions and with a table of
// other functions; each image finishes and repeats exactly.  The double
// images of the julia-like function types match an iteration of our own on
// std::complex at pixels whose neighbours all agree.
#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/escape_time.h"
#include "engine/harness.h"   // its body is built into this program by another test
#include "files/keyword_state.h"
#include "formula_compiler/formula_state.h"
#include "formulas/fn_table.h"
#include "formulas/iteration_state.h"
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

// Our own iteration of the julia-like double rows.
using C = std::complex<double>;
struct Reference {
    const char* name;
    std::function<C(C, const std::vector<std::function<C(C)>>&)> step;
};

int reference_count(const Reference& r, C z, const std::vector<std::function<C(C)>>& fn, double bailout, int max)
{
    for (int n = 1; n <= max; ++n) {
        z = r.step(z, fn);
        if (!(std::norm(z) < bailout)) return n;
    }
    return 0;   // inside: colour 0
}

TEST_F(FunctionTypesDraw, DoubleRowsMatchAReferenceAwayFromBoundaries)
{
    const std::function<C(C)> fsin = [](C z) { return std::sin(z); };
    const std::function<C(C)> fsqr = [](C z) { return z * z; };
    const std::function<C(C)> fexp = [](C z) { return std::exp(z); };
    const std::function<C(C)> fcosh = [](C z) { return std::cosh(z); };
    const Reference refs[] = {
        {"*fn*z+z", [](C z, const auto& f) { return f[0](z) * z + z; }},
        {"*fn+fn", [](C z, const auto& f) { return f[0](z) + f[1](z); }},
        {"*sqr(fn)", [](C z, const auto& f) { C t = f[0](z); return t * t; }},
        {"*fn*fn", [](C z, const auto& f) { return f[0](z) * f[1](z); }},
        {"*fn(z*z)", [](C z, const auto& f) { return f[0](z * z); }},
        {"*julfn+zsqrd", [](C z, const auto& f) { return f[0](z) + z * z + C(-0.5, 0.5); }},
    };
    const struct {
        const char* names[2];
        std::vector<std::function<C(C)>> fns;
    } choices[] = {
        {{"sin", "sqr"}, {fsin, fsqr}},
        {{"exp", "cosh"}, {fexp, fcosh}},
    };
    for (const Reference& r : refs) {
        int16_t type = -1;
        for (int16_t t = 0; t < num_fractal_types; ++t)
            if (std::string(fractalspecific[t].name) == r.name) type = t;
        ASSERT_GE(type, 0) << r.name;
        for (const auto& choice : choices) {
            SCOPED_TRACE(std::string(r.name) + " with " + choice.names[0] + ", " + choice.names[1]);
            select_trig_function(0, choice.names[0]);
            select_trig_function(1, choice.names[1]);
            prepare(type);
            render();
            ASSERT_EQ(calc_status, 4);
            const std::vector<uint8_t> image = snapshot();
            // The plane points the image used, and our count at each.
            std::vector<int> counts(size_t(xdots) * ydots);
            for (int16_t row = 0; row < ydots; ++row) {
                for (int16_t col = 0; col < xdots; ++col) {
                    pixel_col = col;
                    pixel_row = row;
                    const C z0(*pixel_coord_fns.real_float(), *pixel_coord_fns.imag_float());
                    counts[size_t(row) * xdots + col] = reference_count(r, z0, choice.fns, escape_limit, maxiter);
                }
            }
            int compared = 0, differing = 0;
            for (int row = 1; row + 1 < ydots; ++row) {
                for (int col = 1; col + 1 < xdots; ++col) {
                    const int c = counts[size_t(row) * xdots + col];
                    bool calm = true;
                    for (int dr = -1; dr <= 1; ++dr)
                        for (int dc = -1; dc <= 1; ++dc) calm = calm && counts[size_t(row + dr) * xdots + col + dc] == c;
                    if (!calm) continue;
                    ++compared;
                    if (image[size_t(row) * xdots + col] != c) {
                        if (differing++ < 3)
                            ADD_FAILURE() << "pixel " << col << "," << row << ": image " << int(image[size_t(row) * xdots + col])
                                          << ", reference " << c;
                    }
                }
            }
            EXPECT_GT(compared, 100);
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
