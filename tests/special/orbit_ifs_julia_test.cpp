// IFS drawing, inverse Julia with its point queue, and the 3D orbits.
#include "special/orbit_fixture.h"

#include <cmath>
#include <complex>
#include <set>

#include "engine/compute_image.h"
#include "files/keyword_rows_files.h"
#include "platform/memory.h"

using namespace orbit_test;

namespace {

class OrbitIfs : public OrbitTest {
protected:
    void unit_view()
    {
        view_xmin = view_x3rd = view_ymin = view_y3rd = -0.05;
        view_xmax = view_ymax = 1.05;
    }
    // Two halving 3D maps, towards 0 and towards (4, 4, 4), in the stereo mode.
    void draw_3d_ifs(int16_t stereo)
    {
        choose("ifs");
        float_requested = 1;
        use_ifs({{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f},
                 {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 4, 4, 4, 0.5f}},
                true);
        glasses_stereo = stereo;
        color_count = 16;
        maxiter = 1;
        draw();
    }
    static std::pair<std::vector<Plot>, std::vector<Plot>> by_eye()
    {
        std::pair<std::vector<Plot>, std::vector<Plot>> eyes;
        for (const Plot& p : plots)
            (p.eye == 1 ? eyes.first : eyes.second).push_back(p);
        return eyes;
    }
    std::set<std::pair<int, int>> lit() const
    {
        std::set<std::pair<int, int>> s;
        for (const Plot& p : plots)
            s.insert({p.x, p.y});
        return s;
    }
};

// Constant 2D maps to a point (a = b = c = d = 0).
std::vector<float> to_point(float x, float y, float p) { return {0, 0, 0, 0, x, y, p}; }
std::vector<float> to_point_3d(float x, float y, float z, float p) { return {0, 0, 0, 0, 0, 0, 0, 0, 0, x, y, z, p}; }

}  // namespace

// ---- IFS ----

TEST_F(OrbitIfs, FirstDrawPicksTheMapWhoseRunningSumReachesIt)
{
    // The first random number after seeding with 1 is 41; times the unit 2
    // that is 82 of 65,536: a first map of 0.001 (65) is passed over, one of
    // 0.0015 (98) is taken.
    struct Case {
        float p0;
        float want_x;
    };
    for (const Case& c : {Case{0.001f, 0.9f}, Case{0.0015f, 0.1f}}) {
        SCOPED_TRACE(c.p0);
        choose("ifs");
        unit_view();
        use_ifs({to_point(0.1f, 0.1f, c.p0), to_point(0.9f, 0.9f, 1 - c.p0)}, false);
        maxiter = 1;
        draw();
        ASSERT_FALSE(plots.empty());
        EXPECT_EQ(plots[0].x, column_of(c.want_x));
    }
}

TEST_F(OrbitIfs, ColouringByMapAndByDensity)
{
    // Map colouring with 2 colours: map 0 gives colour 1, map 1 would give 2
    // and is not plotted.  Map 0 halves towards the origin, map 1 towards 1.
    choose("ifs");
    unit_view();
    use_ifs({{0.5f, 0, 0, 0.5f, 0, 0, 0.5f}, {0.5f, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}}, false);
    param_values[0] = 1;
    color_count = 2;
    maxiter = 2;
    draw();
    ASSERT_GT(plots.size(), 500u);
    for (const Plot& p : plots) {
        ASSERT_EQ(p.color, 1);
    }
    // Density: one map onto a point; the pixel rises to color_count - 1 and stays.
    choose("ifs");
    unit_view();
    use_ifs({to_point(0.5f, 0.5f, 1)}, false);
    param_values[0] = 0;
    color_count = 16;
    maxiter = 1;
    draw();
    EXPECT_EQ(dib_get_pixel(column_of(0.5), row_of(0.5)), 15);
    EXPECT_EQ(plots.size(), 15u);
    // Two runs are the same.
    choose("ifs");
    use_ifs({{0.5f, 0, 0, 0.5f, 0, 0, 0.3f}, {0.5f, 0, 0, 0.5f, 4, 0, 0.3f}, {0.5f, 0, 0, 0.5f, 2, 4, 0.4f}}, false);
    maxiter = 3;
    color_count = 256;
    draw();
    const std::vector<Plot> first = plots;
    draw();
    EXPECT_EQ(plots, first);
    EXPECT_GT(first.size(), 1000u);
}

TEST_F(OrbitIfs, ZeroProbabilityEndsOnlyThe3DScan)
{
    for (bool three_d : {false, true}) {
        SCOPED_TRACE(three_d ? "3D" : "2D");
        choose("ifs");
        unit_view();
        float_requested = 1;
        if (three_d)
            use_ifs({to_point_3d(0.2f, 0.2f, 0, 0.3f), to_point_3d(0.5f, 0.5f, 0, 0), to_point_3d(0.8f, 0.8f, 0, 0.7f)},
                    true);
        else
            use_ifs({to_point(0.2f, 0.2f, 0.3f), to_point(0.5f, 0.5f, 0), to_point(0.8f, 0.8f, 0.7f)}, false);
        maxiter = 1;
        draw();
        // 2D: the first and the third map; 3D: the first only.
        EXPECT_EQ(lit().size(), three_d ? 1u : 2u);
        EXPECT_EQ(calc_status, 4);
    }
}

TEST_F(OrbitIfs, Stereo2DrawsBothEyesInOnePass)
{
    glasses_interocular = 3;
    draw_3d_ifs(2);
    const auto [left, right] = by_eye();
    EXPECT_GT(left.size(), 100u);
    EXPECT_GT(right.size(), 100u);
    EXPECT_EQ(two_eyes, 0);
    EXPECT_LE(pixel_iterations, 1025 + 1);   // one pass over the limit
}

TEST_F(OrbitIfs, PhotoStereoDrawsEachEyeOnce)
{
    // Stereo 3: one pass an eye.  The stereo driver's second run of the
    // set-up (which for IFS draws) must not start another drawing.
    draw_3d_ifs(3);
    const auto [left, right] = by_eye();
    ASSERT_GT(left.size(), 100u);
    EXPECT_EQ(left.size(), right.size());
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "First (Left Eye) image is complete");
}

TEST_F(OrbitIfs, NoMemoryForTheMapsAndNoEntry)
{
    choose("ifs");
    use_ifs({to_point(0.5f, 0.5f, 1)}, false);
    draw([] { script::cap_global_alloc(global_bytes_in_use() + 8); });
    script::cap_global_alloc(-1);
    ASSERT_EQ(headless::events_of(headless::EventKind::Box).size(), 1u);
    EXPECT_EQ(headless::events_of(headless::EventKind::Box)[0].text, "Insufficient memory for IFS");
    EXPECT_TRUE(plots.empty());
    EXPECT_EQ(calc_status, -1);

    // An entry that cannot be read: no valid image.
    ifs_definition = nullptr;
    std::snprintf(ifsfile, sizeof ifsfile, "/nonexistent/none.ifs");
    std::snprintf(ifs_name, sizeof ifs_name, "nosuch");
    choose("ifs");
    render();
    EXPECT_EQ(calc_status, -1);
}

// ---- Inverse Julia ----

class InverseJulia : public OrbitTest {
protected:
    void set_up(int16_t method, int16_t side, double cx, double cy)
    {
        choose("*julia_inverse");
        miim_method = method;
        miim_side = side;
        param_values[0] = cx;
        param_values[1] = cy;
        make_image(xdots, ydots, color_count);
        setup_image_math();
        write_pixel_hook = record_plot;
        plot_hook = record_plot;
        ASSERT_EQ(current_type_entry->image_setup(), 1);
    }
};

TEST_F(InverseJulia, SeedsOfEachMethod)
{
    // c = 0: s = 1, the fixed points are 1 and 0.
    struct Case {
        int16_t method, side;
        double first_x;   // the first point taken
    };
    for (const Case& c : {Case{0, 0, 1.0}, Case{1, 0, 0.0}, Case{1, 1, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " side " << c.side);
        set_up(c.method, c.side, 0, 0);
        EXPECT_EQ(point_queue.length, 2);
        double x, y;
        if (c.method == 0)
            point_queue_dequeue_float(x, y);
        else
            point_queue_pop_float(x, y);
        EXPECT_EQ(x, c.first_x);
        EXPECT_EQ(y, 0.0);
    }
    set_up(2, 0, 0, 0);
    EXPECT_EQ(z_new_float.x, 1.5);
    EXPECT_EQ(z_new_float.y, 0.0);
    EXPECT_EQ(point_queue.capacity, 0);
}

TEST_F(InverseJulia, MaxHitsAreClampedAndWrittenBack)
{
    for (const auto& [given, want] : std::vector<std::pair<double, double>>{{0, 1}, {-3, 1}, {300, 255}, {4.7, 4}}) {
        choose("*julia_inverse");
        param_values[2] = given;
        setup_image_math();
        current_type_entry->image_setup();
        EXPECT_EQ(param_values[2], want) << given;
        EXPECT_EQ(orbit_state.max_hits, want) << given;
    }
}

TEST_F(InverseJulia, DepthFirstVisitsTheChosenSideNext)
{
    const std::complex<double> c(-0.1, 0.2);
    for (int16_t side : {0, 1}) {
        SCOPED_TRACE(side);
        set_up(1, side, c.real(), c.imag());
        // The point taken first: (1 - s)/2 for left first, (1 + s)/2 for right.
        const std::complex<double> s = std::sqrt(1.0 - 4.0 * c);
        const std::complex<double> first = side == 0 ? (1.0 - s) / 2.0 : (1.0 + s) / 2.0;
        ASSERT_EQ(inverse_julia_step_float(nullptr, nullptr, nullptr), 1);
        EXPECT_NEAR(z_new_float.x, first.real(), 1e-6);
        EXPECT_NEAR(z_new_float.y, first.imag(), 1e-6);
        // Its preimages were pushed so that -z (left) or z (right) comes next.
        const std::complex<double> z = std::sqrt(std::complex<double>(float(first.real()), float(first.imag())) - c);
        double x, y;
        point_queue_pop_float(x, y);
        EXPECT_NEAR(x, side == 0 ? -z.real() : z.real(), 1e-6);
        EXPECT_NEAR(y, side == 0 ? -z.imag() : z.imag(), 1e-6);
    }
}

TEST_F(InverseJulia, NearlyFullRingKeepsOnlyTheNextPreimage)
{
    set_up(1, 0, 0, 0);
    point_queue_init(2048);
    while (point_queue_push_float(0.25, 0.0) == 1) {
    }
    ASSERT_EQ(point_queue.length, 2047);
    // Popping one leaves room for one: only -z is stored.
    ASSERT_EQ(inverse_julia_step_float(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(point_queue.length, 2047);
    double x, y;
    point_queue_pop_float(x, y);
    EXPECT_EQ(x, -0.5);
}

TEST_F(InverseJulia, NoStorageAtAnySizeSwitchesToTheWalkWithoutABeep)
{
    make_image(xdots, ydots, color_count);
    script::cap_global_alloc(global_bytes_in_use() + 2048 * 8 - 1);
    const size_t beeps = headless::events_of(headless::EventKind::Beep).size();
    choose("*julia_inverse");
    miim_method = 0;
    setup_image_math();
    current_type_entry->image_setup();
    script::cap_global_alloc(-1);
    EXPECT_EQ(miim_method, 2);
    EXPECT_EQ(point_queue.capacity, 0);
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Not enough memory: switching to random walk.\n");
    EXPECT_EQ(headless::events_of(headless::EventKind::Beep).size(), beeps);
    // The queue's own halving: 32,768 down to 2,048, then refused.
    script::cap_global_alloc(global_bytes_in_use() + 4096 * 8);
    EXPECT_EQ(point_queue_init(32768), 1);
    EXPECT_EQ(point_queue.capacity, 4096);
    point_queue_free();
    script::cap_global_alloc(-1);
    EXPECT_EQ(point_queue_init(1024), 0);
}

TEST_F(InverseJulia, QueueMethodsEndWhenEveryPixelIsHitAndTheWalkEndsInBatch)
{
    for (int16_t method : {0, 1}) {
        choose("*julia_inverse");
        miim_method = method;
        EXPECT_EQ(draw(), 0);
        EXPECT_EQ(calc_status, 4);
        EXPECT_GT(plots.size(), 100u);
        for (const Plot& p : plots)
            ASSERT_LE(p.color, 4);   // at most Max Hits a pixel
    }
    batch = 1;
    choose("julia_inverse");
    miim_method = 2;
    maxiter = 1;
    EXPECT_EQ(draw(), 0);
    batch = 0;
    EXPECT_GT(plots.size(), 100u);
    EXPECT_LE(plots.size(), 1025u);
}

// ---- 3D orbits ----

TEST_F(OrbitIfs, ThreeDOrbitPlotsNothingWhileMeasuring)
{
    // icons3d measures 2,000 points first.
    for (const auto& [limit_maxiter, plotted] : std::vector<std::pair<int32_t, bool>>{{1, false}, {3, true}}) {
        choose("icons3d");
        maxiter = limit_maxiter;
        EXPECT_EQ(draw(), 0);
        EXPECT_EQ(!plots.empty(), plotted) << limit_maxiter;
        EXPECT_EQ(calc_status, 4);
    }
}

TEST_F(OrbitIfs, StereoEyes)
{
    // Stereo 1 and 2: every projected point plotted for both eyes in one pass.
    for (int16_t stereo : {1, 2}) {
        SCOPED_TRACE(stereo);
        choose("*lorenz3d");
        glasses_stereo = stereo;
        glasses_interocular = 3;
        maxiter = 1;
        draw();
        const auto [left, right] = by_eye();
        EXPECT_GT(left.size(), 100u);
        EXPECT_GT(right.size(), 100u);
        EXPECT_EQ(two_eyes, 0);
    }
    // Stereo 3: a pass an eye, each the same orbit (no eye separation here).
    choose("*lorenz3d");
    glasses_stereo = 3;
    glasses_interocular = 0;
    maxiter = 1;
    draw();
    const auto [left, right] = by_eye();
    ASSERT_GT(left.size(), 100u);
    EXPECT_EQ(left, right);
}
