// The Orbits drawing mode 'o' and the grid-of-orbits types.
#include "special/orbit_fixture.h"

#include <map>
#include <set>

#include "engine/compute_image.h"
#include "engine/drawing.h"
#include "engine/work_list.h"

using namespace orbit_test;

namespace {

std::vector<std::pair<int16_t, int16_t>> starts;
TypeRoutineFn inner_start = nullptr;
int16_t recording_start()
{
    starts.push_back({pixel_col, pixel_row});
    return inner_start();
}

int step_calls = 0;
OrbitStepFn inner_step = nullptr;
int16_t counting_step(void* x, void* y, void* z)
{
    ++step_calls;
    return inner_step(x, y, z);
}

struct StepPlot {
    int16_t x, y, color;
    int n;   // the orbit step after which it was plotted
};
std::vector<StepPlot> step_plots;
void record_step_plot(int16_t x, int16_t y, int16_t color) { step_plots.push_back({x, y, color, step_calls - 1}); }

class OrbitsMode : public OrbitTest {
protected:
    void SetUp() override
    {
        OrbitTest::SetUp();
        starts.clear();
        step_plots.clear();
        step_calls = 0;
        forced_symmetry = 0;   // one item over the whole image
        maxiter = 20;
    }
    // The escape-time type in mode 'o' through the engine, start points and
    // steps recorded.
    int16_t render_orbits(const char* type, char mode, bool wrap = true)
    {
        choose(type);
        passes = 'o';
        orbitdrawmode = mode;
        make_image(xdots, ydots, color_count);
        calc_status = 0;
        setup_image_math();
        if (wrap)
            wrap_current_row();
        return compute_image();
    }
    // The set-up of mode 'o' has already made the floating-point row current.
    void wrap_current_row()
    {
        FractalTypeEntry* row = current_type_entry;
        if (row->pixel_start != recording_start) {
            inner_start = row->pixel_start;
            row->pixel_start = recording_start;
            inner_step = row->orbit_step;
            row->orbit_step = counting_step;
        }
    }
    // One orbit plotted from the plane point (x, y) of the default view.
    void plot_one(double x, double y)
    {
        pixel_col = column_of(x);
        pixel_row = row_of(y);
        step_calls = 0;
        ASSERT_EQ(orbit_over_image_plot(), 0);
    }
    void set_up_plot(const char* type, void (*view)() = nullptr)
    {
        choose(type);
        if (view != nullptr)
            view();
        passes = 'o';
        make_image(xdots, ydots, color_count);
        setup_image_math();
        wrap_current_row();
        ASSERT_EQ(orbit_over_image_setup(), 1);
        plot_hook = record_step_plot;
        step_plots.clear();
    }
};

}  // namespace

TEST_F(OrbitsMode, StartPointsOfTheThreeOrders)
{
    // Line: one start a column along the diagonal of a 640 x 480 item.
    xdots = 640;
    ydots = 480;
    maxiter = 2;
    render_orbits("mandel", 'l');
    ASSERT_EQ(starts.size(), 640u);
    EXPECT_EQ(starts.front(), (std::pair<int16_t, int16_t>{0, 0}));
    EXPECT_EQ(starts.back(), (std::pair<int16_t, int16_t>{639, 479}));
    for (size_t i = 1; i < starts.size(); ++i) {
        ASSERT_EQ(starts[i].first, starts[i - 1].first + 1);
        ASSERT_GE(starts[i].second, starts[i - 1].second);
    }
    EXPECT_EQ(calc_status, 4);

    // Circle: 360 starts for an unrotated view.
    xdots = 64;
    ydots = 50;
    starts.clear();
    render_orbits("mandel", 'f');
    EXPECT_EQ(starts.size(), 360u);

    // Rows: every pixel once.
    starts.clear();
    render_orbits("mandel", 'r');
    EXPECT_EQ(starts.size(), size_t(64 * 50));

    // A one-column item steps along y only.
    choose("mandel");
    passes = 'o';
    orbitdrawmode = 'l';
    make_image(xdots, ydots, color_count);
    setup_image_math();
    wrap_current_row();
    starts.clear();
    engine_test::set_item(5, 5, 0, 49);
    ASSERT_EQ(draw_orbits_pass(), 0);
    ASSERT_EQ(starts.size(), 50u);
    for (int16_t r = 0; r < 50; ++r)
        EXPECT_EQ(starts[size_t(r)], (std::pair<int16_t, int16_t>{5, r}));
}

TEST_F(OrbitsMode, WhichPointsOfAnOrbitArePlotted)
{
    // A start inside the cardioid keeps its orbit in the image.
    struct Case {
        const char* what;
        int32_t maxiter;
        int16_t delay, interval, inside;
    };
    for (const Case& c : {Case{"delay at maxiter is lowered", 150, 200, 1, 0}, Case{"every third point", 40, 0, 3, 0},
                          Case{"inside colour", 40, 0, 1, 7}, Case{"delay 10", 40, 10, 1, 0}}) {
        SCOPED_TRACE(c.what);
        maxiter = c.maxiter;
        orbitdelay = c.delay;
        orbitinterval = c.interval;
        inside = c.inside;
        set_up_plot("*mandel");
        const int16_t delay = orbitdelay;
        if (c.delay >= c.maxiter) {
            EXPECT_EQ(delay, c.maxiter - 1);
        }
        plot_one(-0.2, 0.01);
        plot_one(-0.3, 0.02);
        ASSERT_FALSE(step_plots.empty());
        std::set<int16_t> colors;
        for (const StepPlot& p : step_plots) {
            EXPECT_GE(p.n, delay);
            EXPECT_EQ(p.n % c.interval, 0);
            colors.insert(p.color);
        }
        // Colours: inside, or 2 and 3 for the first two orbits.
        const std::set<int16_t> want = c.inside > 0 ? std::set<int16_t>{7} : std::set<int16_t>{2, 3};
        EXPECT_EQ(colors, want);
        orbitdelay = 0;
        orbitinterval = 1;
    }
}

TEST_F(OrbitsMode, PeriodicityDecidesWhetherEscapedPointsArePlotted)
{
    // From z = c = -2.05 the first value 2.15 escapes and still lies in a
    // view of +-3; every step is taken either way.
    for (int16_t check : {0, 1}) {
        maxiter = 30;
        periodicity = check;
        set_up_plot("*mandel", [] {
            view_xmin = view_x3rd = view_ymin = view_y3rd = -3;
            view_xmax = view_ymax = 3;
        });
        plot_one(-2.05, 0.0);
        EXPECT_EQ(step_calls, 30);
        EXPECT_EQ(step_plots.empty(), check != 0) << check;
    }
}

TEST_F(OrbitsMode, DensityPlotRaisesAndWraps)
{
    make_image(8, 8, 16);
    for (const auto& [before, after] : std::vector<std::pair<int16_t, int16_t>>{{0, 1}, {7, 8}, {14, 15}, {15, 1}}) {
        dib_put_pixel(3, 3, before);
        plot_density_color(3, 3, 9);
        EXPECT_EQ(dib_get_pixel(3, 3), after) << before;
    }
    outside = -5;
    set_up_plot("*mandel");
    outside = -1;
    EXPECT_EQ(plot_hook, &record_step_plot);   // replaced by the test after the set-up
    choose("*mandel");
    passes = 'o';
    outside = -5;
    setup_image_math();
    ASSERT_EQ(orbit_over_image_setup(), 1);
    EXPECT_EQ(plot_hook, &plot_density_color);
    outside = -1;
}

TEST_F(OrbitsMode, ARefusedSetUpDrawsTheImageByGuessing)
{
    // Collinear orbit corners with screencoords: the image of mode 'g' (in
    // the floating point that mode 'o' chose).
    choose("mandel");
    float_requested = 1;
    passes = 'g';
    make_image(xdots, ydots, color_count);
    calc_status = 0;
    setup_image_math();
    compute_image();
    const std::vector<uint8_t> guessed = snapshot();

    screencoords = 1;
    for (double& v : orbit_corners)
        v = 0;
    EXPECT_EQ(render_orbits("mandel", 'r', false), 0);
    screencoords = 0;
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(drawing_mode, 'g');
    EXPECT_EQ(first_difference(snapshot(), guessed, xdots), "");
}

TEST_F(OrbitsMode, InterruptedImageResumesToTheUninterruptedOne)
{
    inside = 0;   // each orbit in the next colour
    for (char mode : {'r', 'f'}) {
        SCOPED_TRACE(mode);
        render_orbits("mandel", mode);
        const std::vector<uint8_t> whole = snapshot();
        int lit = 0;
        for (uint8_t v : whole)
            lit += v != 0;
        ASSERT_GT(lit, 10);
        stop_at = mode == 'r' ? 1600 : 180;
        polls = 0;
        render_orbits("mandel", mode);
        stop_at = 0;
        ASSERT_EQ(calc_status, 2);
        ASSERT_NE(snapshot(), whole);
        starts.clear();
        polls = 0;
        resume();
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(snapshot(), whole);
        EXPECT_LT(starts.size(), mode == 'r' ? size_t(64 * 50) : 360u);
    }
}

TEST_F(OrbitsMode, ResumeCheckOfAnOrbitsItem)
{
    struct Case {
        const char* what;
        char order;
        WorkItem item;
        bool sound;
    };
    color_count = 256;
    xdots = 64;
    ydots = 50;
    auto item = [](int16_t xstop, int16_t row, int16_t col, int16_t pass) {
        WorkItem w{};
        w.xxstart = 0;
        w.xxstop = xstop;
        w.yystart = 0;
        w.yystop = 49;
        w.resume_row = row;
        w.resume_col = col;
        w.pass = pass;
        return w;
    };
    for (const Case& c : {Case{"colour in the pass word", 'r', item(63, 20, 10, 5), true},
                          Case{"fresh item", 'r', item(63, 0, 0, 0), true},
                          Case{"colour at color_count", 'r', item(63, 20, 10, 256), false},
                          Case{"negative colour", 'r', item(63, 20, 10, -1), false},
                          Case{"column outside the item", 'r', item(31, 20, 40, 5), false},
                          Case{"row outside the item", 'l', item(63, 50, 10, 5), false},
                          Case{"angle past the width", 'f', item(63, 0, 200, 5), true},
                          Case{"angle past a turn", 'f', item(63, 0, 361, 5), false}}) {
        orbitdrawmode = c.order;
        EXPECT_EQ(work_item_is_sound(c.item, 'o'), c.sound) << c.what;
    }
}

// ---- Grid of orbits ----

TEST_F(OrbitsMode, GridSetUp)
{
    struct Case {
        const char* type;
        double p1, p2;
        double n;
        int16_t connect;
        double dt;
        int16_t euler;
    };
    for (const Case& c : {Case{"dynamic", -50, 0, 50, 1, 0.01, 0}, Case{"dynamic", 0, -0.1, 1, 0, 0.1, 1},
                          Case{"dynamic", 7, 0.3, 7, 0, 0.3, 0}, Case{"mandelcloud", -3, 0, 3, 1, -1, 0},
                          // The count is a real, its sign the switch.
                          Case{"dynamic", 2.5, 0.3, 2.5, 0, 0.3, 0}, Case{"mandelcloud", -0.5, 0, 0.5, 1, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.p1 << " " << c.p2);
        choose(c.type);
        param_values[0] = c.p1;
        param_values[1] = c.p2;
        orbit_state.dt = -1;
        ASSERT_EQ(dynamic_setup(), 1);
        EXPECT_EQ(orbit_state.param_d, c.n);
        EXPECT_EQ(orbit_state.connect, c.connect);
        EXPECT_DOUBLE_EQ(orbit_state.dt, c.dt);
        EXPECT_EQ(orbit_state.euler, c.euler);
    }
}

TEST_F(OrbitsMode, GridOfStartPointsAndItsPolls)
{
    // With maxiter 0 each grid point polls once: N columns x (N + 1) rows,
    // and the poll that finds the grid finished.
    for (const auto& [p1, n] : std::vector<std::pair<double, int>>{{-50, 50}, {0, 1}, {4, 4}}) {
        choose("mandelcloud");
        param_values[0] = p1;
        maxiter = 0;
        EXPECT_EQ(draw(), -1);
        EXPECT_EQ(polls, n * (n + 1) + 1) << p1;
        EXPECT_EQ(calc_status, 4);
    }
    // Start points that escape at once draw nothing: mandelcloud skips the
    // start point itself.
    choose("mandelcloud");
    view_xmin = view_x3rd = 2;
    view_xmax = 3;
    view_ymin = view_y3rd = 2;
    view_ymax = 3;
    param_values[0] = 3;
    maxiter = 50;
    draw();
    EXPECT_TRUE(plots.empty());
    choose("mandelcloud");
    param_values[0] = 3;
    maxiter = 50;
    draw();
    EXPECT_FALSE(plots.empty());
}

TEST_F(OrbitsMode, GridImageResumesAtTheNextGridPoint)
{
    // 5 x 6 start points, grid point k in colour 2 + k.  Stopped at the poll
    // before the orbit of grid point k (its second poll), the resumed image
    // has every orbit but that one.
    choose("mandelcloud");
    param_values[0] = 5;
    maxiter = 100;
    draw();
    const std::vector<Plot> whole = plots;
    std::map<int16_t, int> per_color;
    for (const Plot& p : whole)
        ++per_color[p.color];
    ASSERT_GT(per_color.size(), 5u);
    int16_t lost_color = per_color.begin()->first;
    for (const auto& [color, count] : per_color)
        if (count > per_color[lost_color] && color > 3)
            lost_color = color;
    const int k = lost_color - 2;

    choose("mandelcloud");
    param_values[0] = 5;
    stop_at = 2 * k + 2;
    EXPECT_EQ(draw(), -1);
    stop_at = 0;
    ASSERT_EQ(calc_status, 2);
    ASSERT_EQ(resume_length, 2 + dynamic_resume_bytes);
    const std::vector<Plot> before = plots;
    choose("mandelcloud");
    param_values[0] = 5;
    draw(nullptr, true);
    EXPECT_EQ(calc_status, 4);

    std::vector<Plot> want;
    for (const Plot& p : whole)
        if (p.color != lost_color)
            want.push_back(p);
    std::vector<Plot> got = before;
    got.insert(got.end(), plots.begin(), plots.end());
    EXPECT_EQ(got, want);
}

TEST_F(OrbitsMode, ABadGridRecordStartsAfresh)
{
    // Points, colour, previous row and column, x, y, grid column and row;
    // the grid is 3 columns by 4 rows.
    struct Record {
        const char* what;
        int16_t color, row, col, grid_col, grid_row;
        int extra_bytes;
    };
    for (const Record& r : {Record{"grid column at N", 4, -1, -1, 3, 1, 0}, Record{"grid row past N", 4, -1, -1, 0, 4, 0},
                            Record{"colour at color_count", 256, -1, -1, 0, 1, 0},
                            Record{"previous pixel outside", 4, 10, 64, 0, 1, 0},
                            Record{"a byte long", 4, -1, -1, 0, 1, 1}}) {
        SCOPED_TRACE(r.what);
        choose("mandelcloud");
        param_values[0] = 3;
        maxiter = 50;
        draw();
        const std::vector<Plot> fresh = plots;
        ASSERT_FALSE(fresh.empty());

        make_image(xdots, ydots, color_count);
        ASSERT_EQ(resume_alloc(100, 1), 0);
        int32_t points = 7;
        int16_t color = r.color, row = r.row, col = r.col, gc = r.grid_col, gr = r.grid_row;
        double x = 0.1, y = 0.2;
        uint8_t pad = 0;
        resume_put(4, &points, 2, &color, 2, &row, 2, &col, 8, &x, 8, &y, 2, &gc, 2, &gr, r.extra_bytes, &pad, 0);
        choose("mandelcloud");
        param_values[0] = 3;
        testing::internal::CaptureStderr();
        draw(nullptr, true);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("computing the image from the start"), std::string::npos);
        EXPECT_EQ(plots, fresh);
    }
}
