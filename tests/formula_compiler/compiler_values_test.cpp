// Compiled values in three arithmetics, the predefined variables, the
// constant rules and every capacity at its limit and one past it.
#include "files/corner_conversions.h"
#include "files/keyword_rows_view.h"
#include "frm_fixture.h"

namespace {
using namespace frm_test;

class CompilerValues : public FrmTest {
protected:
    // z after the initialisation part of "body:" and one orbit step of "z".
    DoubleComplex value(const std::string& expr, int16_t mode)
    {
        EXPECT_EQ(load_body("z = " + expr + ":\nz", mode), 0) << shown;
        run(1);
        return value_of(formula_vars[VAR_Z]);
    }
};

const int16_t modes[] = {ARITH_DOUBLE, ARITH_MEFLOAT, ARITH_FIXED};

TEST_F(CompilerValues, ExpressionsInThreeArithmetics)
{
    struct Case {
        const char* expr;
        double x, y, tolerance;
    } cases[] = {
        {"2^3^2", 64, 0, 1e-3},         // (2^3)^2
        {"-2^2", 4, 0, 1e-3},           // the constant -2 squared
        {"-(2)^2", 4, 0, 1e-3},         // (-2)^2 too: unary minus and "^" share a rank
        {"(1,2)", 1, 2, 1e-4},
        {"(-1,-2)", -1, -2, 1e-4},
        {"(1.5,-2)*2", 3, -4, 1e-4},
        {"1e-3*1000", 1, 0, 1e-2},
        {"-3", -3, 0, 1e-4},
        {"7-2-1", 4, 0, 1e-4},
        {"2+3*4", 14, 0, 1e-4},
        {"(2+3)*4", 20, 0, 1e-4},
        {"|(3,4)|", 25, 0, 1e-3},
        {"8/2/2", 2, 0, 1e-4},
        {"1 < 2 && 3 >= 3", 1, 0, 0},
        {"1 > 2 || 2 != 2", 0, 0, 0},
        {"(1,5) == (1,7)", 1, 0, 0},   // comparisons read real parts only
    };
    for (int16_t mode : modes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.expr) + " mode " + std::to_string(mode));
            const DoubleComplex v = value(c.expr, mode);
            EXPECT_NEAR(v.x, c.x, c.tolerance);
            EXPECT_NEAR(v.y, c.y, c.tolerance);
        }
}

TEST_F(CompilerValues, NumberCommaNumberIsComplexOnlyInsideParentheses)
{
    // z = z*z + 0.25 then 4 > |z|: condensed "+0.25,4>|z|" is a real 0.25.
    ASSERT_EQ(load_body("z = 0:\nz = z*z + 0.25\n4 > |z|"), 0) << shown;
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(re(VAR_Z), 0.25);
    EXPECT_EQ(im(VAR_Z), 0.0);
    EXPECT_EQ(program(), "load store endinit load load mul load add store clear load load mod gt");
    // The parenthesised form is one complex constant.
    ASSERT_EQ(load_body("z = 0:\nz = z*z + (0.25, 4)\n4 > |z|"), 0) << shown;
    run(1);
    EXPECT_EQ(re(VAR_Z), 0.25);
    EXPECT_EQ(im(VAR_Z), 4.0);
}

TEST_F(CompilerValues, ConstantRecords)
{
    // A real constant written twice shares a record; complex ones and those
    // that took in a "-" do not.
    ASSERT_EQ(load_body("a = 2 + 2, b = (1,1) + (1,1), c = -5 + -5"), 0) << shown;
    int twos = 0, ones = 0, fives = 0;
    for (uint16_t i = predefined_variable_count; i < vsp; ++i) {
        const std::string n(formula_var_names[i].name, formula_var_names[i].length);
        twos += n == "2";
        ones += n == "(1,1)" || n == "1,1";
        fives += n == "-5";
    }
    EXPECT_EQ(twos, 1);
    EXPECT_EQ(ones, 2);
    EXPECT_EQ(fives, 2);
    EXPECT_EQ(var("lastsqr"), VAR_LASTSQR);   // lastsqr names predefined variable 4
}

TEST_F(CompilerValues, PredefinedValuesInThreeArithmetics)
{
    for (int i = 0; i < 10; ++i) param_values[i] = 0.125 * (i + 1);
    ismand = 1;
    maxiter = 321;
    view_xmin = -1; view_xmax = 3; view_ymin = -1; view_ymax = 2; view_x3rd = -1; view_y3rd = -1;
    double cx, cy, xmag, rot, skew;
    long double mag;
    corners_to_center_mag(&cx, &cy, &mag, &xmag, &rot, &skew);
    struct Expect {
        int index;
        double x, y;
    } expected[] = {
        {VAR_P1, 0.125, 0.25}, {VAR_P2, 0.375, 0.5}, {VAR_P3, 0.625, 0.75}, {VAR_P4, 0.875, 1.0},
        {VAR_P5, 1.125, 1.25}, {VAR_PI, 3.14159265358979, 0}, {VAR_E, 2.71828182845905, 0},
        {VAR_SCRNMAX, 8, 6}, {VAR_MAXIT, 321, 0}, {VAR_ISMAND, 1, 0}, {VAR_CENTER, cx, cy},
        {VAR_MAGXMAG, static_cast<double>(mag), xmag}, {VAR_ROTSKEW, rot, skew}, {VAR_RAND, 0, 0},
    };
    for (int16_t mode : modes) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(load_body("z", mode), 0) << shown;
        for (const Expect& e : expected) {
            SCOPED_TRACE(predefined_variable_names[e.index]);
            const double tol = mode == ARITH_FIXED ? 1.0 / 65536 : 1e-9;
            EXPECT_NEAR(re(e.index), e.x, tol);
            EXPECT_NEAR(im(e.index), e.y, tol);
        }
    }
    ismand = 1;
}

TEST_F(CompilerValues, UseFlagsAndTheOldModulus)
{
    ASSERT_EQ(load_body("p1 = 1, z = fn3(z) + fn1(z)"), 0);
    EXPECT_EQ(formula_uses_p1, 1);
    EXPECT_EQ(formula_uses_p2, 0);
    EXPECT_EQ(formula_max_fn, 3);
    ASSERT_EQ(load_body("z = p4 + ismand"), 0);
    EXPECT_EQ(formula_uses_p4, 1);
    EXPECT_EQ(uses_ismand, 1);
    EXPECT_EQ(formula_uses_rand, 0);
    ASSERT_EQ(load_body("z = rand"), 0);
    EXPECT_EQ(formula_uses_rand, 1);
    release = 1826;
    ASSERT_EQ(load_body("|z|", ARITH_FIXED), 0);
    EXPECT_EQ(program(), "load modold");
    release = 1827;
    ASSERT_EQ(load_body("|z|", ARITH_FIXED), 0);
    EXPECT_EQ(program(), "load mod");
    ASSERT_EQ(load_body("|z|", ARITH_DOUBLE), 0);
    EXPECT_EQ(program(), "load mod");
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(CompilerValues, CapacitiesAtTheLimitAndOnePast)
{
    auto sum_of_variables = [](int n) {
        std::string s = "z = v0";
        for (int i = 1; i < n; ++i) s += "+v" + std::to_string(i);
        return s;
    };
    auto nested_bars = [](int n) { return "z = " + repeat("|(", n - 1) + "|z|" + repeat(")|", n - 1); };
    auto nested_sums = [](int values) {
        return "z = " + repeat("a+(", values - 1) + "1" + repeat(")", values - 1);
    };
    struct Case {
        const char* what;
        std::string body;
        bool fits;
    } cases[] = {
        {"920 variables", sum_of_variables(920 - 19), true},
        {"921 variables", sum_of_variables(921 - 19), false},
        {"2300 work entries", "z = -(1)" + repeat("+1", 1148), true},
        {"2301 work entries", "z = 1" + repeat("+1", 1149), false},
        {"1150 stores", repeat("a=", 1150) + "1", true},
        {"1151 stores", repeat("a=", 1151) + "1", false},
        {"20 modulus levels", nested_bars(20), true},
        {"21 modulus levels", nested_bars(21), false},
        {"19 stack values", nested_sums(19), true},
        {"20 stack values", nested_sums(20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t r = load_body(c.body);
        EXPECT_EQ(r == 0, c.fits) << shown.substr(0, 200);
        if (!c.fits) {
            EXPECT_EQ(shown, "Formula is too large: t in " + path("t.frm") + "\n");
        }
        if (c.fits) run(1);
    }
}
// Whether a formula's start values fit fixed point with 24 fraction bits
// (below 128): its constants and the predefined variables it names, at the
// values of the coming image.  A formula that does not load counts as
// fitting, silently: its own set-up reports it.
TEST_F(CompilerValues, StartValuesThatFixedPointCannotHold)
{
    const std::string counting = "z = pixel, n = 0:\nz = z*z + pixel, n = n + 1\n|z| < 4 && n < maxit";
    // Each row gives what differs from 150 iterations, 8 columns, 24
    // fraction bits, parameter 1 and the centre at 0.
    struct Case {
        const char* what;
        std::string body;
        bool fits = false;
        int32_t maxiter = 150;
        int16_t width = 8, shift = 24;
        double p1 = 0, center_x = 0;
    } cases[] = {
        {.what = "maxit 127", .body = counting, .fits = true, .maxiter = 127},
        {.what = "maxit 128", .body = counting, .maxiter = 128},
        {.what = "maxit 150", .body = counting},
        {.what = "maxit 150 in 16 bits", .body = counting, .fits = true, .shift = 16},
        {.what = "maxiter unnamed", .body = "z = pixel:\nz = z*z + pixel\n|z| < 4", .fits = true, .maxiter = 100000},
        {.what = "constant 127.5", .body = "z = pixel + 127.5:\nz", .fits = true},
        {.what = "constant -128", .body = "z = -128 + pixel:\nz", .fits = true},
        // Scaled just below -2^31: the conversion still truncates it to -2^31.
        {.what = "constant -128.00000001", .body = "z = -128.00000001 + pixel:\nz", .fits = true},
        {.what = "constant 128", .body = "z = pixel - 128:\nz"},
        {.what = "imaginary part -300", .body = "z = pixel + (1,-300):\nz"},
        {.what = "scrnmax of 8 columns", .body = "z = scrnpix/scrnmax:\nz", .fits = true},
        {.what = "scrnmax of 200 columns", .body = "z = scrnpix/scrnmax:\nz", .width = 200},
        {.what = "scrnpix of 200 columns", .body = "z = scrnpix:\nz", .width = 200},
        {.what = "p1 300", .body = "z = pixel + p1:\nz", .p1 = 300},
        {.what = "p1 300 unnamed", .body = "z = pixel + p2:\nz", .fits = true, .p1 = 300},
        {.what = "center 200", .body = "z = pixel + center:\nz", .center_x = 200},
        {.what = "no such entry", .body = "", .fits = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_file("t {\n" + c.body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "%s", c.body.empty() ? "nosuch" : "t");
        maxiter = c.maxiter;
        xdots = c.width;
        fixed_shift = c.shift;
        param_values[0] = c.p1;
        view_xmin = view_x3rd = c.center_x - 2;
        view_xmax = c.center_x + 2;
        arith_mode = ARITH_DOUBLE;
        testing::internal::CaptureStderr();
        EXPECT_EQ(formula_fits_fixed_point(), c.fits ? 1 : 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(arith_mode, ARITH_DOUBLE);   // the trial leaves the mode as it was
    }
}

// A fixed-point division overflows when its divisor's squared size is 128
// or more, when the divisor is so small that its reciprocal is, or when
// the quotient is; where the values come from what the image fixes before
// it starts, the formula must run in floating point.  Values that change
// as the formula runs (z, a variable, a predefined value stored into) and
// divisors that may be zero are not judged.
TEST_F(CompilerValues, DivisionsByValuesKnownBeforeTheImage)
{
    // Each row gives what differs from an image of 8 x 6, 100 iterations,
    // p1 0, the view -2..2 x -1.5..1.5.
    struct Case {
        const char* what;
        const char* divides;   // the initialisation part
        bool fits = false;
        int16_t width = 8, height = 6;
        int32_t maxiter = 100;
        double p1 = 0;
    } cases[] = {
        {.what = "scrnmax of 8 x 6", .divides = "z = scrnpix/scrnmax", .fits = true},
        {.what = "scrnmax of 8 x 8", .divides = "z = scrnpix/scrnmax", .height = 8},
        {.what = "scrnmax of 100 x 100", .divides = "z = scrnpix/scrnmax", .width = 100, .height = 100},
        {.what = "scrnmax scaled down", .divides = "z = scrnpix/(scrnmax*0.01)", .fits = true, .width = 100,
         .height = 100},
        {.what = "11", .divides = "z = z/11", .fits = true},
        {.what = "11.4", .divides = "z = z/11.4"},
        {.what = "11.4 imaginary", .divides = "z = z/(0,11.4)"},
        {.what = "0.1", .divides = "z = z/0.1", .fits = true},
        {.what = "0.001", .divides = "z = z/0.001"},
        {.what = "a quotient of 40", .divides = "z = pixel/0.05", .fits = true},
        {.what = "a quotient of 140", .divides = "z = scrnpix/0.05"},
        {.what = "p1 + 10", .divides = "z = z/(p1 + 10)", .fits = true},
        {.what = "p1 + 10 at p1 5", .divides = "z = z/(p1 + 10)", .p1 = 5},
        {.what = "maxit 11", .divides = "z = z/maxit", .fits = true, .maxiter = 11},
        {.what = "maxit 100", .divides = "z = z/maxit"},
        {.what = "scrnpix of 8 x 6", .divides = "z = 1/scrnpix", .fits = true},
        {.what = "scrnpix of 100 x 100", .divides = "z = 1/scrnpix", .width = 100, .height = 100},
        {.what = "may be zero", .divides = "z = z/pixel + z/whitesq", .fits = true},
        {.what = "p1 stored into", .divides = "p1 = z, z = z/p1", .fits = true, .p1 = 20},
        {.what = "a variable", .divides = "d = 20, z = z/d", .fits = true},
        {.what = "in the orbit", .divides = "z = pixel:\nz = z*z + pixel/(0,20)", .fits = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = c.divides + std::string(std::strchr(c.divides, ':') ? "\n|z| < 4" : ":\nz");
        use_file("t {\n" + body + "\n}\n");
        std::snprintf(formulaname, sizeof formulaname, "t");
        xdots = c.width;
        ydots = c.height;
        maxiter = c.maxiter;
        fixed_shift = 24;
        param_values[0] = c.p1;
        arith_mode = ARITH_DOUBLE;
        EXPECT_EQ(formula_fits_fixed_point(), c.fits ? 1 : 0);
    }
}
}  // namespace
