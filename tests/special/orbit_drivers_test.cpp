// The 2D orbit drivers and the orbit steps: limits, colours, lines, the
// orbit file, the Kam torus in both arithmetics, resume records.
#include "special/orbit_fixture.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <set>

#include "engine/compute_image.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "special/threed_plot.h"
#include "support/scratch_dir.h"

using namespace orbit_test;

namespace {

class OrbitDrivers : public OrbitTest {};

// ---- Scripted orbits: the step walks a list of points ----
std::vector<std::array<double, 3>> walk;
size_t walk_at = 0;
int16_t walk_step(void* x, void* y, void* z)
{
    if (walk_at >= walk.size())
        return 1;
    *static_cast<double*>(x) = walk[walk_at][0];
    *static_cast<double*>(y) = walk[walk_at][1];
    *static_cast<double*>(z) = walk[walk_at][2];
    ++walk_at;
    return 0;
}

OrbitStepFn counted_inner = nullptr;
int counted_going_on = 0;
int16_t counted_step(void* x, void* y, void* z)
{
    const int16_t r = counted_inner(x, y, z);
    if (r == 0)
        ++counted_going_on;
    return r;
}

}  // namespace

TEST_F(OrbitDrivers, MaxiterZeroComputesOnePoint)
{
    // Henon starts at (1, 1); the float driver plots it, the fixed driver
    // never plots its first in-image point alone.
    struct Case {
        const char* type;
        size_t plotted;
    };
    for (const Case& c : {Case{"*henon", 1}, Case{"henon", 0}}) {
        SCOPED_TRACE(c.type);
        choose(c.type);
        view_xmin = view_x3rd = view_ymin = view_y3rd = -2.1;
        view_xmax = view_ymax = 2.1;
        maxiter = 0;
        EXPECT_EQ(draw(), 0);
        ASSERT_EQ(plots.size(), c.plotted);
        if (c.plotted == 1) {
            EXPECT_EQ(plots[0].x, column_of(1.0));
            EXPECT_EQ(plots[0].y, row_of(1.0));
        }
        EXPECT_EQ(calc_status, 4);
    }
}

TEST_F(OrbitDrivers, ColoursAdvanceOnEvery1001stPoint)
{
    struct Case {
        int16_t colors, inside;
        int first;   // the colour of points 1 to 1000
        bool wraps;  // with 2 colours every advance wraps to 1
    };
    for (const Case& c : {Case{256, 5, 5, false}, Case{256, 0, 2, false}, Case{2, 0, 1, true}, Case{2, 5, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.colors << " colours, inside " << c.inside);
        choose("*henon");
        color_count = c.colors;
        inside = c.inside;
        maxiter = 3;   // 3,073 points
        draw();
        ASSERT_GT(plots.size(), 2500u);
        for (const Plot& p : plots) {
            const int want = c.wraps ? 1 : c.first + p.point / 1001;
            ASSERT_EQ(p.color, want) << "point " << p.point;
        }
    }
}

TEST_F(OrbitDrivers, ReenteringOrbitStartsANewLineAndTheFileGetsTheStepsXAndY)
{
    // *lorenz shows the step's x and z and joins points by lines.
    test_support::ScratchDir dir("orbits");
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    choose("*lorenz");
    // One plane unit a pixel, pixel centres on whole numbers, y up.
    view_xmin = view_x3rd = -0.5;
    view_xmax = 62.5;
    view_ymin = view_y3rd = -0.5;
    view_ymax = 48.5;
    orbitsave = 1;
    walk = {{10, 7, 30}, {70, 8, 30}, {20, 9, 10}, {24, 10, 10}};
    walk_at = 0;
    current_type_entry->orbit_step = walk_step;
    draw();
    orbitsave = 0;
    std::filesystem::current_path(cwd);

    // The start (1, 1, 1) joined to (10, 30); (70, 30) lies outside, so
    // (20, 10) starts a new line, to (24, 10).
    std::set<std::pair<int, int>> lit;
    for (const Plot& p : plots)
        lit.insert({p.x, p.y});
    plots.clear();
    plot_hook = record_plot;
    plot_line_segment(10, 18, 1, 47, 2);
    plot_hook = record_plot;
    plot_line_segment(24, 38, 20, 38, 2);
    std::set<std::pair<int, int>> want{{20, 38}};
    for (const Plot& p : plots)
        want.insert({p.x, p.y});
    EXPECT_EQ(lit, want);
    std::ifstream raw(dir.file("orbits.raw"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(raw, l);)
        lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"pointlist x y z color", "10 7 0 15", "70 8 0 15", "20 9 0 15",
                                               "24 10 0 15"}));
}

TEST_F(OrbitDrivers, KamTorusOrbitsInBothArithmetics)
{
    // Step 0.1, stop 0.3, 10 points an orbit (11 with the one that starts
    // it): 0.1 + 0.1 + 0.1 passes 0.3 only in doubles.
    struct Case {
        const char* type;
        int orbits;
    };
    for (const Case& c : {Case{"*kamtorus", 2}, Case{"kamtorus", 3}}) {
        SCOPED_TRACE(c.type);
        choose(c.type);
        param_values[0] = 0.5;
        param_values[1] = 0.1;
        param_values[2] = 0.3;
        param_values[3] = 10;
        counted_inner = current_type_entry->orbit_step;
        counted_going_on = 0;
        current_type_entry->orbit_step = counted_step;
        draw();
        EXPECT_EQ(counted_going_on, 11 * c.orbits);
        EXPECT_EQ(calc_status, 4);
    }
    // A step of 0 or below becomes 0.01 and stays in the parameters.
    for (double step : {0.0, -1.0}) {
        choose("*kamtorus");
        param_values[1] = step;
        maxiter = 1;
        draw();
        EXPECT_EQ(param_values[1], 0.01);
    }
}

TEST_F(OrbitDrivers, StepEdgeCases)
{
    auto step = [](OrbitStepFn f, double x, double y, double z) {
        std::array<double, 3> v{x, y, z};
        f(&v[0], &v[1], &v[2]);
        return v;
    };
    // hopalong with x exactly 0 takes sign 0: new x = y.
    orbit_state.param_a = 0.4;
    orbit_state.param_b = 1;
    orbit_state.param_c = 0;
    EXPECT_EQ(step(hopalong_step_float, 0.0, 0.7, 5.0), (std::array<double, 3>{0.7, 0.4, 0.0}));

    // icons with lambda, alpha, beta, omega 0 and gamma 1 gives (Re w, -Im w)
    // for w = z^k: k 1 at degree 2.5, 2 at 3 and 3.5, 4 at 5.
    struct Icons {
        double degree;
        int k;
    };
    for (const Icons& c : {Icons{2.5, 1}, Icons{3, 2}, Icons{3.5, 2}, Icons{5, 4}}) {
        for (int i = 0; i < 6; ++i)
            param_values[i] = 0;
        param_values[3] = 1;
        param_values[5] = c.degree;
        orbit_state.icons_steps = icons_power_steps(c.degree);   // as the set-up takes it
        const std::complex<double> z(0.5, 0.25);
        const std::complex<double> w = std::pow(z, c.k);
        const auto v = step(icons_step_float, z.real(), z.imag(), 0);
        EXPECT_NEAR(v[0], w.real(), 1e-15) << c.degree;
        EXPECT_NEAR(v[1], -w.imag(), 1e-15) << c.degree;
        EXPECT_DOUBLE_EQ(v[2], std::norm(z));
    }

    // chip and quadruptwo: log(0) goes through the math wrappers, which give
    // a replacement value.
    for (OrbitStepFn f : {chip_step_float, quadruptwo_step_float}) {
        orbit_state.param_b = 1;
        orbit_state.param_c = 2;
        const int32_t errors = math_error_count();
        const auto v = step(f, 2.0, 0.5, 0);
        EXPECT_GT(math_error_count(), errors);
        EXPECT_TRUE(std::isfinite(v[0]));
    }
}

// ---- Resume ----

TEST_F(OrbitDrivers, InterruptedImageResumesToTheUninterruptedPixels)
{
    struct Case {
        const char* type;
        int stop_at;
        int allowed;   // the fixed driver leaves out its first in-image point after a resume
    };
    for (const Case& c : {Case{"*henon", 700, 0}, Case{"*lorenz", 2500, 0}, Case{"henon", 700, 1},
                          Case{"*kamtorus", 900, 0}}) {
        SCOPED_TRACE(c.type);
        choose(c.type);
        maxiter = 5;
        draw();
        const std::vector<uint8_t> whole = snapshot();
        const std::vector<Plot> whole_plots = plots;
        choose(c.type);
        maxiter = 5;
        stop_at = c.stop_at;
        EXPECT_EQ(draw(), -1);
        stop_at = 0;
        ASSERT_EQ(calc_status, 2);
        ASSERT_NE(snapshot(), whole);
        choose(c.type);
        maxiter = 5;
        EXPECT_EQ(draw(nullptr, true), 0);
        // The resumed run draws only the rest, point for point.
        ASSERT_LT(plots.size(), whole_plots.size());
        EXPECT_EQ(plots, std::vector<Plot>(whole_plots.end() - long(plots.size()), whole_plots.end()));
        int differ = 0;
        const std::vector<uint8_t> got = snapshot();
        for (size_t i = 0; i < got.size(); ++i)
            differ += got[i] != whole[i];
        EXPECT_LE(differ, c.allowed);
    }
}

TEST_F(OrbitDrivers, ABadResumeRecordStartsAfresh)
{
    // Float record: counter, colour, previous row and column, X, Y, Z,
    // kam count, kam orbit, point counter.
    struct Record {
        const char* what;
        int16_t counter, color, row, col;
        int extra_bytes;
    };
    for (const Record& r : {Record{"colour at color_count", 3, 256, -1, -1, 0}, Record{"negative colour", 3, -2, -1, -1, 0},
                            Record{"previous column outside", 3, 4, 10, 64, 0},
                            Record{"previous row outside", 3, 4, 50, 10, 0},
                            Record{"half a previous pixel", 3, 4, -1, 10, 0}, Record{"a byte short", 3, 4, -1, -1, -1},
                            Record{"a byte long", 3, 4, -1, -1, 1}}) {
        SCOPED_TRACE(r.what);
        choose("*henon");
        maxiter = 2;
        draw();
        const std::vector<uint8_t> fresh = snapshot();
        const std::vector<Plot> fresh_plots = plots;

        make_image(xdots, ydots, color_count);
        ASSERT_EQ(resume_alloc(100, 1), 0);
        int16_t counter = r.counter, color = r.color, row = r.row, col = r.col, kam = 0;
        double X = 0.3, Y = 0.1, Z = 0, kam_orbit = 0;
        int32_t points = 1000;
        uint8_t pad[2] = {0, 0};
        if (r.extra_bytes < 0)
            resume_put(2, &counter, 2, &color, 2, &row, 2, &col, 8, &X, 8, &Y, 8, &Z, 2, &kam, 8, &kam_orbit, 3,
                       &points, 0);
        else
            resume_put(2, &counter, 2, &color, 2, &row, 2, &col, 8, &X, 8, &Y, 8, &Z, 2, &kam, 8, &kam_orbit, 4,
                       &points, r.extra_bytes, pad, 0);
        choose("*henon");
        maxiter = 2;
        testing::internal::CaptureStderr();
        draw(nullptr, true);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("computing the image from the start"), std::string::npos);
        EXPECT_EQ(snapshot(), fresh);
        EXPECT_EQ(plots, fresh_plots);
        EXPECT_EQ(resume_handle, 0);
    }
}

// ---- Status at the end ----

TEST_F(OrbitDrivers, FinishedOrbitImageIsCompleteEvenWithACommandPending)
{
    choose("*henon");
    maxiter = 1;
    engine_test::interrupt_at_poll = 1;   // poll_engine_keys: a command from the first call on
    render();
    EXPECT_EQ(calc_status, 4);
}

TEST_F(OrbitDrivers, CollinearCornersDrawNothingAndEndTheImage)
{
    use_ifs({{0.5f, 0, 0, 0.5f, 0, 0, 1}}, false);
    for (const char* type : {"*henon", "henon", "*lorenz3d", "lorenz3d", "ifs", "dynamic", "mandelcloud",
                             "*julia_inverse", "julia_inverse"}) {
        SCOPED_TRACE(type);
        choose(type);
        maxiter = 1;
        const int16_t r = draw([] {
            view_x3rd = view_xmin;
            view_y3rd = view_ymax;   // the third corner on the top edge
        });
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(plots.empty());
        EXPECT_EQ(calc_status, 4);
    }
}
