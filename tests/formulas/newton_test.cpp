/*
 * Exercises Newton and Halley root finding in double and in MeFloat arithmetic. A test picks a
 * type and its parameters, runs the image setup, which may move to the other arithmetic's row and
 * correct the degree, then loads a start value and calls the step function until it reports the
 * end of the orbit. All of this passes through globals, which is why the steps are called with
 * null arguments and the fixture saves and restores state. The double row serves as the reference
 * for the MeFloat row, chiefly through equal iteration counts on the axes.
 */
#include "formulas/newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "services/machine.h"
#include "formulas/pixel_coordinates.h"

namespace {

// Gives each test a known machine, a 386 with a 387, and puts the changed globals back afterwards,
// also when an ASSERT ends a test early.
class RootFinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_cpu_ = cpu_type;
        saved_fpu_ = fpu_type;
        saved_debug_ = debugflag;
        saved_release_ = release;
        saved_float_ = float_requested;
        saved_type_ = fractal_type;
        saved_entry_ = current_type_entry;
        saved_ops_ = mefloat_ops;
        std::memcpy(saved_params_, param_values, sizeof saved_params_);
        cpu_type = 386;
        fpu_type = 387;
        debugflag = 0;
        release = 2004;
        invert_mode = 0;
    }
    void TearDown() override
    {
        cpu_type = saved_cpu_;
        fpu_type = saved_fpu_;
        debugflag = saved_debug_;
        release = saved_release_;
        float_requested = saved_float_;
        fractal_type = saved_type_;
        current_type_entry = saved_entry_;
        mefloat_ops = saved_ops_;
        std::memcpy(param_values, saved_params_, sizeof saved_params_);
        // One test installs an allocator that fails; left in place, it would limit the degree in
        // later tests.
        newton_root_alloc = std::malloc;
        basin_mode = 0;
    }
    // Call this before an image setup, and again before the next one: setups rewrite fractal_type,
    // current_type_entry and param_values[0]. The parameters go both into param_values and into
    // the two complex constants, so the copies agree at the start.
    void use_type(int16_t t, double p1, double p2 = 0, double p3 = 0, double p4 = 0)
    {
        fractal_type = t;
        current_type_entry = &fractalspecific[t];
        param_values[0] = p1;
        param_values[1] = p2;
        param_values[2] = p3;
        param_values[3] = p4;
        param1_float = {p1, p2};
        param2_float = {p3, p4};
    }
    // Iterates one orbit with a step; returns the iteration at which it
    // ended (0 when it ran to maxiter).
    static int run(OrbitStepFn step, int maxiter)
    {
        // Counting from 1 keeps 0 free to mean that the orbit did not end.
        for (int i = 1; i <= maxiter; ++i)
            if (step(nullptr, nullptr, nullptr)) return i;
        return 0;
    }

private:
    int16_t saved_cpu_, saved_fpu_, saved_debug_, saved_release_, saved_float_, saved_type_;
    FractalTypeEntry* saved_entry_;
    MeFloatOps saved_ops_;
    double saved_params_[10];
};

TEST_F(RootFinding, SetUpsChooseTheRowAndTheDegree)
{
    // For Newton the coprocessor decides: fpu 387 selects the double row and 0 the MeFloat row,
    // whichever row was asked for.
    struct Case {
        int16_t type, fpu, debug;
        double p1;
        int16_t row, degree;
    } cases[] = {
        {TYPE_NEWTON_MEFLOAT, 387, 0, 3, TYPE_NEWTON_FLOAT, 3},
        {TYPE_NEWTBASIN_MEFLOAT, 387, 0, 4, TYPE_NEWTBASIN_FLOAT, 4},
        {TYPE_NEWTON_FLOAT, 0, 0, 1, TYPE_NEWTON_MEFLOAT, 3},      // no coprocessor; degree 1 gives 3
        {TYPE_NEWTBASIN_FLOAT, 0, 0, 0, TYPE_NEWTBASIN_MEFLOAT, 3},
        {TYPE_NEWTON_MEFLOAT, 387, 1010, 5, TYPE_NEWTON_MEFLOAT, 5}, // debugflag 1010 keeps the row
    };
    for (const auto& c : cases) {
        fpu_type = c.fpu;
        debugflag = c.debug;
        use_type(c.type, c.p1);
        EXPECT_EQ(newton_image_setup(), 1);
        EXPECT_EQ(fractal_type, c.row) << c.type;
        // The number and the row pointer have to move together, or later code would use one type's
        // number with another's entry.
        EXPECT_EQ(current_type_entry, &fractalspecific[c.row]);
        EXPECT_EQ(type_degree, c.degree);
        // The corrected degree is written back to the parameter: a request for 0 or 1 leaves 3
        // there.
        EXPECT_EQ(param_values[0], c.degree);
        // The threshold shrinks as the degree grows: about 0.314 for degree 3 and 0.236 for degree
        // 4.
        EXPECT_DOUBLE_EQ(newton_threshold, 0.9424777960769379 / c.degree);
        EXPECT_EQ(current_symmetry, c.degree % 4 ? XAXIS : XYAXIS);
    }
    // Halley follows float_requested instead: fpu_type stays 387 from the last case, yet the
    // MeFloat row is chosen. Its lowest degree is 2, so 1 is raised to 2.
    float_requested = 0;
    use_type(TYPE_HALLEY_FLOAT, 1);
    halley_image_setup();
    EXPECT_EQ(fractal_type, TYPE_HALLEY_MEFLOAT);
    EXPECT_EQ(type_degree, 2);
    EXPECT_EQ(param_values[0], 2);
    EXPECT_EQ(current_symmetry, XYAXIS);
    EXPECT_EQ(periodicity_check, 0);
    float_requested = 1;
    use_type(TYPE_HALLEY_MEFLOAT, 5);
    halley_image_setup();
    EXPECT_EQ(fractal_type, TYPE_HALLEY_FLOAT);
    // Order 5 gives 5 * 6 = 30, the factor in the second derivative of z^6 - z.
    EXPECT_EQ(halley_order_product, 30.0);
    EXPECT_EQ(current_symmetry, XAXIS);
}

TEST_F(RootFinding, BasinRootsAndTheHeapFallBack)
{
    use_type(TYPE_NEWTBASIN_FLOAT, 4);
    newton_image_setup();
    // Root k lies at angle 2 * pi * k / degree, so the order is 1, i, -1, -i. The basin colours
    // depend on this numbering.
    const double expect[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(newton_roots[k].x, expect[k][0], 1e-15);
        EXPECT_NEAR(newton_roots[k].y, expect[k][1], 1e-15);
    }
    EXPECT_EQ(basin_mode, 1);

    // A second parameter of 1 selects the striped colouring, seen as basin_mode 2 instead of 1.
    use_type(TYPE_NEWTBASIN_FLOAT, 20, 1);
    newton_image_setup();
    EXPECT_EQ(type_degree, 20);
    EXPECT_EQ(basin_mode, 2);
    EXPECT_NEAR(newton_roots[19].y, std::sin(2 * M_PI * 19 / 20), 1e-15);

    // When the allocation fails, setup still succeeds but falls back to 16 roots and stores 16 as
    // the parameter as well. The MeFloat row below does the same for degree 24.
    newton_root_alloc = [](std::size_t) -> void* { return nullptr; };
    use_type(TYPE_NEWTBASIN_FLOAT, 20);
    newton_image_setup();
    EXPECT_EQ(type_degree, 16);
    EXPECT_EQ(param_values[0], 16);
    fpu_type = 0;
    use_type(TYPE_NEWTBASIN_FLOAT, 24);
    newton_image_setup();
    EXPECT_EQ(fractal_type, TYPE_NEWTBASIN_MEFLOAT);
    EXPECT_EQ(type_degree, 16);
}

TEST_F(RootFinding, DoubleNewtonBasinColours)
{
    use_type(TYPE_NEWTBASIN_FLOAT, 4, 1);   // stripes
    newton_image_setup();
    struct Case {
        int32_t iterations;
        // The colour is k + 1, so root 2 gives 3. With stripes an odd iteration count adds 8: 5
        // gives 11, while 6 stays at 3.
        int32_t color;
    } cases[] = {{5, 8 + 2 + 1}, {6, 3}};
    for (const auto& c : cases) {
        z_old_float = {-1.0, 1e-9};   // at the root -1 (k = 2)
        // The step reads the iteration count here and overwrites it with the colour, so it has to
        // be set anew for each case.
        pixel_iterations = c.iterations;
        EXPECT_EQ(newton_step_float(nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(pixel_iterations, c.color);
        EXPECT_EQ(z_new_float.x, -1.0);
    }
    use_type(TYPE_NEWTON_FLOAT, 3);
    newton_image_setup();
    z_old_float = {0, 0};   // zero derivative ends the orbit
    EXPECT_EQ(newton_step_float(nullptr, nullptr, nullptr), 1);
    z_old_float = {2, 0};
    EXPECT_EQ(newton_step_float(nullptr, nullptr, nullptr), 0);
    // For z^3 - 1 the step is (2z^3 + 1) / (3z^2), which at 2 is 17 / 12. An unfinished step
    // leaves its result in z_old_float, ready for the next call.
    EXPECT_NEAR(z_old_float.x, (2 * 8.0 + 1) / (3 * 4.0), 1e-15);
}

TEST_F(RootFinding, MeFloatNewtonEdges)
{
    // Both processor types are tried, with setup run again after each change of cpu_type.
    for (int16_t cpu : {386, 286}) {
        cpu_type = cpu;
        fpu_type = 0;
        use_type(TYPE_NEWTON_FLOAT, 3);
        newton_image_setup();
        // The lines below load z_mefloat and call the MeFloat step directly, so they mean nothing
        // if setup chose the double row.
        ASSERT_EQ(fractal_type, TYPE_NEWTON_MEFLOAT);
        // At 1 + 0i: d = 0 at the first step, no new value.
        z_mefloat = *float_complex_to_mefloat({1, 0});
        // The 9s are markers: finding one intact proves that the step ended before storing a new
        // value.
        z_new_float = {9, 9};
        EXPECT_EQ(newton_step_mefloat(nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(z_new_float.x, 9);
        // At 0: t = 0, m = 0, the division by zero flags an overflow.
        z_mefloat = *float_complex_to_mefloat({0, 0});
        EXPECT_EQ(newton_step_mefloat(nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(mefloat_overflow, 1);

        use_type(TYPE_NEWTBASIN_FLOAT, 3);
        newton_image_setup();
        const double r1x = -0.5, r1y = std::sqrt(3.0) / 2;   // root k = 1
        z_mefloat = *float_complex_to_mefloat({r1x + 1e-6, r1y});
        pixel_iterations = 7;
        EXPECT_EQ(newton_step_mefloat(nullptr, nullptr, nullptr), 1);
        // Plain basin colouring ignores the count of 7 and gives k + 1 = 2; with stripes the odd
        // count makes it 2 + 8 = 10.
        EXPECT_EQ(pixel_iterations, 2);
        use_type(TYPE_NEWTBASIN_FLOAT, 3, 1);
        newton_image_setup();
        z_mefloat = *float_complex_to_mefloat({r1x, r1y + 1e-6});
        pixel_iterations = 7;
        newton_step_mefloat(nullptr, nullptr, nullptr);
        EXPECT_EQ(pixel_iterations, 10);
    }
}

TEST_F(RootFinding, MeFloatAndDoubleNewtonCountsAgreeOnTheRealAxis)
{
    // A point exactly on the real axis has an exactly zero imaginary part.
    for (double x : {0.7, 1.8, -0.4, -2.5}) {
        // The previous pass left fpu_type at 0, so it is set again before the double row is
        // prepared.
        fpu_type = 387;
        use_type(TYPE_NEWTON_FLOAT, 3);
        newton_image_setup();
        z_old_float = {x, 0};
        int n_double = run(newton_step_float, 500);
        fpu_type = 0;
        use_type(TYPE_NEWTON_FLOAT, 3);
        newton_image_setup();
        z_mefloat = *float_complex_to_mefloat({x, 0});
        int n_mefloat = run(newton_step_mefloat, 500);
        // Two orbits that never end would both return 0 and compare equal; this line rules that
        // out, and also orbits that end at the first step.
        EXPECT_GT(n_double, 1) << x;
        EXPECT_EQ(n_mefloat, n_double) << x;
    }
}

TEST_F(RootFinding, HalleyRealAxisPixelConvergesInMeFloatWithTheDoubleCount)
{
    // The default halley view (order 6, relaxation 1, epsilon 0.0001) at
    // 201x151 has its middle row exactly on the real axis.
    for (double x : {0.62, 1.3, -0.85, 0.3}) {
        // Both rows get the same parameters, and setup runs again after float_requested changes
        // because that flag picks the row.
        float_requested = 1;
        use_type(TYPE_HALLEY_FLOAT, 6, 1.0, 0.0001, 0.0);
        halley_image_setup();
        z_old_float = {x, 0};
        int n_double = run(halley_step_float, 256);
        float_requested = 0;
        use_type(TYPE_HALLEY_MEFLOAT, 6, 1.0, 0.0001, 0.0);
        halley_image_setup();
        z_mefloat = *float_complex_to_mefloat({x, 0});
        int n_mefloat = run(halley_step_mefloat, 256);
        EXPECT_GT(n_double, 1) << x;
        EXPECT_EQ(n_mefloat, n_double) << x;
        // The imaginary part stays exactly zero here, and converting a zero raises the flag. The
        // step must not leave it raised, or a converging pixel would look like an overflow.
        EXPECT_EQ(mefloat_overflow, 0) << x;
    }
    // The conversion itself still flags a zero for every other caller.
    mefloat_overflow = 0;
    MeFloat zero = {0, 0};
    mefloat_to_double(zero);
    EXPECT_EQ(mefloat_overflow, 1);
}

TEST_F(RootFinding, ZeroPartsWithAnySignOrExponentWordDoNotEscape)
{
    // A part whose mantissa is 0 is zero whatever its sign and exponent word
    // say: axis pixels converge with the double row's count.
    struct Case {
        bool halley;
        double x, y;       // one of them is 0: that part gets the zero word below
        // Stored as the exponent word beside a zero mantissa: 0x8000 is a negative zero, while
        // 0x3FFF and 0xBFFF are the words that 1.0 and -1.0 carry.
        uint16_t zero_word;
    } cases[] = {{false, 1.3, 0, 0x8000}, {false, -0.7, 0, 0x3FFF}, {true, 0.62, 0, 0x8000},
                 {true, 1.3, 0, 0xBFFF}, {true, 0, 1.3, 0x8000}, {true, 0, -0.85, 0x4001}};
    for (const auto& c : cases) {
        if (c.halley) {
            float_requested = 1;
            use_type(TYPE_HALLEY_FLOAT, 6, 1.0, 0.0001, 0.0);
            halley_image_setup();
        } else {
            fpu_type = 387;
            use_type(TYPE_NEWTON_FLOAT, 3);
            newton_image_setup();
        }
        z_old_float = {c.x, c.y};
        const int n_double = run(c.halley ? halley_step_float : newton_step_float, 256);
        if (c.halley) {
            float_requested = 0;
            use_type(TYPE_HALLEY_MEFLOAT, 6, 1.0, 0.0001, 0.0);
            halley_image_setup();
        } else {
            fpu_type = 0;
            use_type(TYPE_NEWTON_FLOAT, 3);
            newton_image_setup();
        }
        z_mefloat = *float_complex_to_mefloat({c.x, c.y});
        // A reference, so the assignment below changes z_mefloat itself before the orbit starts.
        MeFloat& zero_part = c.x == 0 ? z_mefloat.x : z_mefloat.y;
        zero_part = MeFloat{c.zero_word, 0};
        const int n_mefloat = run(c.halley ? halley_step_mefloat : newton_step_mefloat, 256);
        EXPECT_GT(n_double, 1) << c.x << "," << c.y;
        EXPECT_EQ(n_mefloat, n_double) << c.x << "," << c.y << " word " << c.zero_word;
    }
}

TEST_F(RootFinding, HalleyConvergedOrbitKeepsTheOldValue)
{
    float_requested = 0;
    use_type(TYPE_HALLEY_MEFLOAT, 6, 1.0, 0.0001, 0.0);
    halley_image_setup();
    MeFloatComplex at_root = *float_complex_to_mefloat({0.5, std::sqrt(3.0) / 2});   // a sixth root of unity
    z_mefloat = at_root;
    EXPECT_EQ(halley_step_mefloat(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(z_mefloat.x, at_root.x);
    EXPECT_EQ(z_mefloat.y, at_root.y);
    // The step's result is still available in double form; only z_mefloat keeps its old value.
    EXPECT_NEAR(z_new_float.x, 0.5, 1e-8);

    // Older releases leave the imaginary part of the pixel as it was.
    pixel_coord_fns.real_float = [] {
        // The function returns a pointer, so the value must be static to outlive the call.
        static double v = 0.25;
        return &v;
    };
    pixel_coord_fns.imag_float = [] {
        static double v = -0.75;
        return &v;
    };
    // Release 2003 sets only the real part, so the 5 in y survives; from the same start, 2004
    // replaces it with -0.75.
    release = 2003;
    pixel_point_float = {5, 5};
    halley_pixel_start_mefloat();
    EXPECT_EQ(pixel_point_float.x, 0.25);
    EXPECT_EQ(pixel_point_float.y, 5);
    release = 2004;
    halley_pixel_start_mefloat();
    EXPECT_EQ(pixel_point_float.y, -0.75);
    // TearDown does not restore the coordinate functions, so the replacements are removed here.
    select_pixel_coord_fns();
}

TEST_F(RootFinding, DoubleHalleyFindsTheRootsOfZ7MinusZ)
{
    float_requested = 1;
    // The tight epsilon of 1e-12 makes the orbit end close enough to a root for the residual check
    // below.
    use_type(TYPE_HALLEY_FLOAT, 6, 1.0, 1e-12, 0.0);
    halley_image_setup();
    for (std::complex<double> z0 : {std::complex<double>(0.9, 0.2), std::complex<double>(-0.3, 0.1),
                                    std::complex<double>(-1.1, -0.6)}) {
        z_old_float = {z0.real(), z0.imag()};
        ASSERT_GT(run(halley_step_float, 200), 0);
        std::complex<double> z(z_new_float.x, z_new_float.y);
        // Testing the residual accepts whichever of the seven roots, 0 or a sixth root of unity,
        // the start value leads to.
        EXPECT_LT(std::abs(std::pow(z, 7) - z), 1e-5) << z0;
    }
}

}  // namespace
