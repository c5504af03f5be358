// The transcendental formula operations: their stated edge results, the
// tangent family's zero denominators by release, the wrappers' overflow,
// and agreement of all seventeen functions across the three arithmetics.
#include <complex>
#include <limits>
#include <vector>

#include "formulas/functions/formula_ops_fixture.h"

namespace {

using namespace formula_ops_test;

struct Fn {
    const char* name;
    Ops ops;
};
const Fn functions[] = {
    {"sin", {{formula_sin_float, formula_sin_mefloat, formula_sin_fixed}}},
    {"cos", {{formula_cos_float, formula_cos_mefloat, formula_cos_fixed}}},
    {"cosxx", {{formula_cosxx_float, formula_cosxx_mefloat, formula_cosxx_fixed}}},
    {"sinh", {{formula_sinh_float, formula_sinh_mefloat, formula_sinh_fixed}}},
    {"cosh", {{formula_cosh_float, formula_cosh_mefloat, formula_cosh_fixed}}},
    {"tan", {{formula_tan_float, formula_tan_mefloat, formula_tan_fixed}}},
    {"tanh", {{formula_tanh_float, formula_tanh_mefloat, formula_tanh_fixed}}},
    {"cotan", {{formula_cotan_float, formula_cotan_mefloat, formula_cotan_fixed}}},
    {"cotanh", {{formula_cotanh_float, formula_cotanh_mefloat, formula_cotanh_fixed}}},
    {"asin", {{formula_asin_float, formula_asin_mefloat, formula_asin_fixed}}},
    {"asinh", {{formula_asinh_float, formula_asinh_mefloat, formula_asinh_fixed}}},
    {"acos", {{formula_acos_float, formula_acos_mefloat, formula_acos_fixed}}},
    {"acosh", {{formula_acosh_float, formula_acosh_mefloat, formula_acosh_fixed}}},
    {"atan", {{formula_atan_float, formula_atan_mefloat, formula_atan_fixed}}},
    {"atanh", {{formula_atanh_float, formula_atanh_mefloat, formula_atanh_fixed}}},
    {"log", {{formula_log_float, formula_log_mefloat, formula_log_fixed}}},
    {"exp", {{formula_exp_float, formula_exp_mefloat, formula_exp_fixed}}},
};
const Ops& ops_of(const char* name)
{
    for (const Fn& f : functions)
        if (std::string(f.name) == name) return f.ops;
    ADD_FAILURE() << name;
    return functions[0].ops;
}

// An independent reference for each function on std::complex.  The inverse
// cosines take the branch of the formulas z + sqrt(z^2 - 1) (the negative of
// the library's acos, and its acosh off the left half-plane).
std::complex<double> reference(const std::string& name, std::complex<double> z)
{
    using C = std::complex<double>;
    if (name == "sin") return std::sin(z);
    if (name == "cos") return std::cos(z);
    if (name == "cosxx") return std::conj(std::cos(z));
    if (name == "sinh") return std::sinh(z);
    if (name == "cosh") return std::cosh(z);
    if (name == "tan") return std::tan(z);
    if (name == "tanh") return std::tanh(z);
    if (name == "cotan") return C(1) / std::tan(z);
    if (name == "cotanh") return C(1) / std::tanh(z);
    if (name == "asin") return std::asin(z);
    if (name == "asinh") return std::asinh(z);
    if (name == "acos") return C(0, -1) * std::log(z + std::sqrt(z * z - C(1)));
    if (name == "acosh") return std::log(z + std::sqrt(z * z - C(1)));
    if (name == "atan") return std::atan(z);
    if (name == "atanh") return std::atanh(z);
    if (name == "log") return std::log(z);
    return std::exp(z);
}

TEST_F(FormulaOpsTest, StatedResults)
{
    const double pi = 3.14159265358979323846;
    const struct {
        const char* fn;
        Z z, want;
        double tol_fixed;
    } cases[] = {
        {"sin", {0, 0}, {0, 0}, 0},     {"cos", {0, 0}, {1, 0}, 0},   {"log", {0, 0}, {0, 0}, 0},
        {"log", {-1, 0}, {0, pi}, 1e-4}, {"exp", {0, 0}, {1, 0}, 0}, {"atanh", {1, 0}, {1, 0}, 0},
        {"atanh", {-1, 0}, {-1, 0}, 0}, {"atan", {0, 1}, {0, 1}, 0},
    };
    for (const auto& c : cases) {
        for (Arith a : {D, M, F}) {
            for (int16_t shift : {16, 24}) {
                if (a != F && shift != 16) continue;
                SCOPED_TRACE(std::string(c.fn) + " in " + arith_name(a) + " shift " + std::to_string(shift));
                set_shift(shift);
                overflow_flag = 0;
                const Z got = run1(a, ops_of(c.fn).op[a], c.z);
                const double tol = a == F ? c.tol_fixed : a == M ? 1e-9 : 1e-15;
                EXPECT_NEAR(got.x, c.want.x, tol);
                EXPECT_NEAR(got.y, c.want.y, tol);
                EXPECT_EQ(overflow_flag, 0);
            }
        }
    }
    // atan(i) has a negative zero real part in double.
    const Z at = run1(D, formula_atan_float, {0, 1});
    EXPECT_TRUE(std::signbit(at.x));

    // cosxx(1 + i) is the conjugate of cos(1 + i) in every arithmetic.
    for (Arith a : {D, M, F}) {
        SCOPED_TRACE(arith_name(a));
        set_shift(16);
        const Z c = run1(a, ops_of("cos").op[a], {1, 1});
        const Z cx = run1(a, ops_of("cosxx").op[a], {1, 1});
        EXPECT_EQ(cx.x, c.x);
        EXPECT_EQ(cx.y, -c.y);
        EXPECT_NEAR(c.x, std::cos(std::complex<double>(1, 1)).real(), a == F ? 1e-3 : 1e-9);
        EXPECT_NEAR(c.y, std::cos(std::complex<double>(1, 1)).imag(), a == F ? 1e-3 : 1e-9);
    }
}

// tan(pi/2): d = cosh 0 + cos pi is exactly 0, so the doubled argument stays;
// only parameters after release 1920 report it.
TEST_F(FormulaOpsTest, DoubleTangentOfAQuarterTurn)
{
    const double pi = 3.14159265358979323846;
    for (int16_t rel : {2004, 1900}) {
        for (Arith a : {D, M}) {
            SCOPED_TRACE(std::string(arith_name(a)) + " release " + std::to_string(rel));
            release = rel;
            overflow_flag = 0;
            const Z got = run1(a, a == D ? formula_tan_float : formula_tan_mefloat, {pi / 2, 0});
            EXPECT_NEAR(got.x, pi, a == D ? 0 : 1e-9);
            EXPECT_EQ(got.y, 0.0);
            EXPECT_EQ(overflow_flag, rel > 1920 ? 1 : 0);
        }
    }
}

// cotan(0) and cotanh(0) in fixed point: cosh 0 - cos 0 is 0 in 16.16.
TEST_F(FormulaOpsTest, FixedTangentFamilyZeroDenominator)
{
    for (FormulaOpFn op : {formula_cotan_fixed, formula_cotanh_fixed}) {
        for (int16_t rel : {2004, 1900}) {
            for (int16_t shift : {16, 24}) {
                SCOPED_TRACE(std::to_string(rel) + " shift " + std::to_string(shift));
                set_shift(shift);
                release = rel;
                overflow_flag = 0;
                reset();
                push(F, {0, 0});
                operand_top->l = {0, 3};   // below one 16.16 unit at shift 24: still 0 there
                if (shift == 16) operand_top->l.y = 0;
                const FixedComplex before = operand_top->l;
                op();
                EXPECT_EQ(operand_top->l.x, before.x);
                EXPECT_EQ(operand_top->l.y, before.y);
                EXPECT_EQ(overflow_flag, rel > 1920 ? 1 : 0);
            }
        }
    }
    // With a flag already set, release 2004 leaves the top and keeps the flag.
    set_shift(16);
    release = 2004;
    overflow_flag = 1;
    reset();
    push(F, {0.5, 0.25});
    const FixedComplex before = operand_top->l;
    formula_tan_fixed();
    EXPECT_EQ(operand_top->l.x, before.x);
    EXPECT_EQ(operand_top->l.y, before.y);
    // ... while release 1900 computes on.
    release = 1900;
    formula_tan_fixed();
    EXPECT_NEAR(get(*operand_top, F).x, std::tan(std::complex<double>(0.5, 0.25)).real(), 1e-3);
}

// Fixed asin(2) goes through the double function and back; a result beyond
// 2147483647 / 2^shift sets the flag.
TEST_F(FormulaOpsTest, FixedThroughDouble)
{
    set_shift(16);
    const Z d = run1(D, formula_asin_float, {2, 0});
    overflow_flag = 0;
    const Z f = run1(F, formula_asin_fixed, {2, 0});
    EXPECT_EQ(overflow_flag, 0);
    EXPECT_NEAR(f.x, d.x, 2.0 / fixed_one);
    EXPECT_NEAR(f.y, d.y, 2.0 / fixed_one);
    EXPECT_NEAR(d.x, 1.5707963267948966, 1e-9);

    set_shift(24);   // the limit is just below 128: e^4.9 fits, e^4.86 fits, e^4.9 = 134 does not
    overflow_flag = 0;
    run1(F, formula_exp_fixed, {4.8, 0});   // 121.5
    EXPECT_EQ(overflow_flag, 0);
    run1(F, formula_exp_fixed, {4.9, 0});   // 134.3
    EXPECT_EQ(overflow_flag, 1);
    EXPECT_NEAR(operand_top->d.x, std::exp(4.9), 1e-5);
}

// All seventeen functions agree with double, and double with std::complex,
// over a grid of arguments away from the poles and branch cuts.
TEST_F(FormulaOpsTest, ThreeArithmeticsAgreeOverAGrid)
{
    const double xs[] = {-1.3, -0.45, 0.3, 1.1};
    const double ys[] = {-0.7, 0.2, 0.9};
    for (const Fn& fn : functions) {
        for (double x : xs) {
            for (double y : ys) {
                SCOPED_TRACE(std::string(fn.name) + " of " + std::to_string(x) + " " + std::to_string(y));
                set_shift(16);
                overflow_flag = 0;
                const Z d = run1(D, fn.ops.op[D], {x, y});
                const std::complex<double> r = reference(fn.name, {x, y});
                EXPECT_NEAR(d.x, r.real(), 1e-12 * (1 + std::abs(r)));
                EXPECT_NEAR(d.y, r.imag(), 1e-12 * (1 + std::abs(r)));
                const Z m = run1(M, fn.ops.op[M], {x, y});
                EXPECT_NEAR(m.x, d.x, 1e-8 * (1 + std::abs(r)));
                EXPECT_NEAR(m.y, d.y, 1e-8 * (1 + std::abs(r)));
                for (int16_t shift : {16, 24}) {
                    SCOPED_TRACE(shift);
                    set_shift(shift);
                    const Z f = run1(F, fn.ops.op[F], {x, y});
                    // The 16.16 kernels carry about four decimals; the
                    // tangent family divides by d, which can be near 0.2.
                    const double tol = 2e-3 * (1 + std::abs(r) * std::abs(r));
                    EXPECT_NEAR(f.x, d.x, tol);
                    EXPECT_NEAR(f.y, d.y, tol);
                }
                EXPECT_EQ(overflow_flag, 0);
            }
        }
    }
}

}  // namespace
