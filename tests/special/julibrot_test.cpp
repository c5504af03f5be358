// Julibrot: the set-up's refusals and values, the depth walk's colours and
// eyes, the row pairs from the middle out and the power step choice.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "files/keyword_rows_orbit.h"
#include "formulas/type_defaults.h"
#include "lsystem_fixture.h"
#include "special/julibrot.h"

using lsystem_test::box_texts;
using lsystem_test::type_index;

namespace {

// An orbit whose fate is scripted: with the constant's x range 0 .. z dots,
// the constant's x is the slice number; bounded(slice, col, row) says whether
// the orbit stays.  Every walk's row is recorded.
std::function<bool(int, int, int)> bounded_at;
// A set drops order and repeats, so the tests can tell which rows were walked but not when.
// render_scripted empties it before each drawing.
std::set<int> rows_walked;
// Stands in for a type's orbit_step. Its 0 means the orbit stays and 1 that it leaves. The three
// arguments are ignored, because the slice comes from the constant and the pixel from pixel_col
// and pixel_row.
int16_t scripted_orbit(void*, void*, void*)
{
    rows_walked.insert(pixel_row);
    // The constant is floating point and may lie just under a whole number. Rounding keeps 63.9999
    // as slice 64, where a plain cast would give 63.
    const int k = int(std::lround(current_param_float->x));
    return bounded_at(k, pixel_col, pixel_row) ? 0 : 1;
}

std::vector<std::string> maps_asked;
// Answers 0 without opening a file, so a test can ask for a map that the scratch directory doesn't
// hold, such as glasses1.map. The name is copied into a string, so it doesn't depend on the
// caller's buffer.
int16_t recording_map_loader(char* name)
{
    maps_asked.push_back(name);
    return 0;
}

// Runs each test from inside a scratch directory, because the maps are asked for by bare file
// name. The loader hook and the Julibrot settings are globals, so they are put back before the
// next test.
class JulibrotTest : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        saved_map_loader_ = load_color_map_file;
        std::filesystem::copy_file(std::string(PELGRAVE_SOURCE_DIR) + "/tests/data/julibrot/altern.map",
                                   scratch_.path() + "/altern.map");
        ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
        reset_julibrot();
        // With this flag set, modes other than 3 ask for no map, which would upset the tests that
        // count the requests.
        saved_palette_pending = 0;
        maxiter = 60;
    }
    void TearDown() override
    {
        load_color_map_file = saved_map_loader_;
        // The defaults are restored here as well as in SetUp, so a 3D mode or orbit type chosen by
        // a test doesn't reach tests of other fixtures. The directory is left next, while scratch_
        // still exists.
        reset_julibrot();
        (void)chdir(old_cwd_.c_str());
        EngineTest::TearDown();
    }
    static void reset_julibrot()
    {
        orbit_keyword_fractal_defaults();
        julibrot_3d_mode = 0;
    }
    // Renders the type at the size: compute_image's result.
    int16_t render_type(const char* type, int16_t width, int16_t height, int16_t colors = 256)
    {
        // The type is chosen first and the corners are written after it, so these corners are the
        // ones drawn. The view is 4 by 3 units, the same shape as the 64x48, 48x36, 16x12 and 8x6
        // images used below.
        use_type(type_index(type));
        view_xmin = -2.0;
        view_xmax = 2.0;
        view_ymin = -1.5;
        view_ymax = 1.5;
        make_image(width, height, colors);
        headless::clear_events();
        return render();
    }
    test_support::ScratchDir scratch_{"julibrot"};
    // Taken when the fixture is constructed, which is before SetUp changes the directory.
    std::string old_cwd_ = std::filesystem::current_path().string();
    int16_t (*saved_map_loader_)(char*) = nullptr;

    // The double type on a scripted orbit.
    int16_t render_scripted(int16_t width, int16_t height, std::function<bool(int, int, int)> rule)
    {
        bounded_at = std::move(rule);
        rows_walked.clear();
        use_type(type_index("*julibrot"));
        julibrot_orbit_type = type_index("*julia");
        // This overwrites the entry in the shared type table, so whatever looks up "*julia" from
        // here on gets the scripted step.
        fractalspecific[julibrot_orbit_type].orbit_step = scripted_orbit;
        // Index 1 holds the minimum and index 0 the maximum. A range as wide as the slice count
        // moves x by 1 per slice, which is what lets scripted_orbit read the slice number back by
        // rounding.
        julibrot_ranges[1] = 0;                        // x minimum
        julibrot_ranges[0] = julibrot_view.zdots;      // x maximum
        view_xmin = -2.0;
        view_xmax = 2.0;
        view_ymin = -1.5;
        view_ymax = 1.5;
        make_image(width, height, 256);
        // The script gives the same answer at each step of an orbit, so three iterations settle a
        // point as well as sixty would.
        maxiter = 3;
        headless::clear_events();
        return render();
    }
    int pixel(int x, int y) const { return dib_get_pixel(int16_t(x), int16_t(y)); }
    // Colour 0 counts as not plotted. A pixel drawn in colour 0, as the left eye is at slice 127
    // in mode 3, would be missed.
    int plotted() const
    {
        int n = 0;
        for (int y = 0; y < ydots; ++y)
            for (int x = 0; x < xdots; ++x)
                n += pixel(x, y) != 0;
        return n;
    }
};

} // namespace

TEST_F(JulibrotTest, ImagesThatCannotStartAreRefused)
{
    // The first row has a valid slice count, so just the colour count can refuse it. The other two
    // have 256 colours, so just the slices can. Zero and a negative count are refused alike.
    const struct {
        int16_t colors, zdots;
        const char* box;
    } rows[] = {
        {16, 128, "Sorry, but Julibrots require a 256-color video mode"},
        {256, 0, "Julibrot needs at least one depth slice"},
        {256, -5, "Julibrot needs at least one depth slice"},
    };
    for (const auto& row : rows) {
        for (const char* type : {"julibrot", "*julibrot"}) {
            julibrot_view.zdots = row.zdots;
            EXPECT_EQ(render_type(type, 16, 12, row.colors), -1) << type << " " << row.box;
            EXPECT_EQ(calc_status, -1) << type << " " << row.box;
            EXPECT_EQ(box_texts(), std::vector<std::string>{row.box}) << type;
            EXPECT_EQ(plotted(), 0) << type << " " << row.box;
        }
    }
}

// Compares the floating-point type with the fixed-point one by which pixels are lit, not by
// colour, since rounding may move a point to a neighbouring slice. The symmetry check is a half
// turn: in a 64x48 image (x, y) must match (63 - x, 47 - y).
TEST_F(JulibrotTest, BothTypesDrawTheSameFigure)
{
    EXPECT_EQ(render_type("*julibrot", 64, 48), 0);
    EXPECT_EQ(calc_status, 4);
    // snapshot has to be taken now, because the next render draws over the same image.
    const std::vector<uint8_t> in_double = snapshot();
    EXPECT_EQ(render_type("julibrot", 64, 48), 0);
    EXPECT_EQ(calc_status, 4);
    const std::vector<uint8_t> in_fixed = snapshot();
    int both = 0, one = 0;
    for (size_t i = 0; i < in_double.size(); ++i) {
        both += in_double[i] != 0 && in_fixed[i] != 0;
        one += (in_double[i] != 0) != (in_fixed[i] != 0);
    }
    // The floor of 200 lit pixels gives the ratio below something to measure. With 250 pixels lit
    // in both, fewer than 25 may be lit in just one.
    EXPECT_GT(both, 200);
    EXPECT_LT(one, both / 10);
    // The picture is symmetric through the centre in both.
    for (int y = 0; y < ydots; ++y)
        for (int x = 0; x < xdots; ++x)
            ASSERT_EQ(in_double[size_t(y * xdots + x)] != 0,
                      in_double[size_t((ydots - 1 - y) * xdots + (xdots - 1 - x))] != 0) << x << "," << y;
}

TEST_F(JulibrotTest, ColoursEncodeTheSlice)
{
    // Modes 0 and 1 fit 1 + 254 * slice / 128, cut down: slice 127 gives 252 + 1 = 253. In mode 3
    // the left eye fits 127 - slice and the right eye 255 - slice, except that slice 0 shares 254
    // with slice 1. The eyes' ranges, 0 to 127 and 128 to 254, don't overlap.
    const struct {
        int16_t mode;
        int slice;
        int right_eye, left_eye;   // the value at (0, 0) and at (1, 0)
    } rows[] = {
        {0, 0, 1, 1},       {0, 127, 253, 253}, {0, 64, 128, 128}, {1, 127, 253, 253},
        {3, 0, 254, 127},   {3, 1, 254, 126},   {3, 127, 128, 0},  {3, 64, 191, 63},
    };
    for (const auto& row : rows) {
        julibrot_3d_mode = row.mode;
        load_color_map_file = recording_map_loader;
        const int slice = row.slice;
        // One slice stays bounded at each pixel, so the colour must come from that slice. In the
        // 4x2 image the eyes alternate like a chessboard: even column plus row is the right eye,
        // odd the left.
        ASSERT_EQ(render_scripted(4, 2, [slice](int k, int, int) { return k == slice; }), 0);
        EXPECT_EQ(pixel(0, 0), row.right_eye) << row.mode << " " << row.slice;
        EXPECT_EQ(pixel(1, 0), row.left_eye) << row.mode << " " << row.slice;
        EXPECT_EQ(pixel(0, 1), row.left_eye) << row.mode << " " << row.slice;
        EXPECT_EQ(pixel(1, 1), row.right_eye) << row.mode << " " << row.slice;
    }
}

TEST_F(JulibrotTest, EyesAndMaps)
{
    const struct {
        int16_t mode;
        double right_eye;
        const char* map;
    } rows[] = {{0, 0, "altern.map"}, {1, 1.25, "altern.map"}, {2, 1.25, "altern.map"}, {3, 1.25, "glasses1.map"}};
    load_color_map_file = recording_map_loader;
    for (const auto& row : rows) {
        julibrot_3d_mode = row.mode;
        maps_asked.clear();
        // The second half of the loop body leaves this at 1, so it must be cleared before the next
        // mode's first render.
        saved_palette_pending = 0;
        render_type("*julibrot", 8, 6);
        EXPECT_EQ(julibrot_float_view.right_eye_x, row.right_eye) << row.mode;
        // In mode 0 this compares with -0.0, which equals 0.
        EXPECT_EQ(julibrot_float_view.left_eye_x, -row.right_eye) << row.mode;
        EXPECT_EQ(maps_asked, std::vector<std::string>{row.map}) << row.mode;
        // A palette that came with a saved image is kept, except for the
        // glasses.
        maps_asked.clear();
        saved_palette_pending = 1;
        render_type("*julibrot", 8, 6);
        EXPECT_EQ(maps_asked.size(), row.mode == 3 ? 1u : 0u) << row.mode;
    }
    // The two eyes look from different places; mode 0 from the middle.
    load_color_map_file = saved_map_loader_;
    saved_palette_pending = 0;
    std::vector<uint8_t> seen[3];
    // Mode 3 is left out because it mixes both eyes within one picture.
    for (int16_t mode = 0; mode < 3; ++mode) {
        julibrot_3d_mode = mode;
        render_type("*julibrot", 48, 36);
        seen[mode] = snapshot();
    }
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(JulibrotTest, RowPairsFromTheMiddleOut)
{
    // Height 8 has the pairs 3-4, 2-5, 1-6 and 0-7. An empty middle pair doesn't end the image,
    // but an empty later pair does. With row 2 bounded, 3-4 is empty, 2-5 is not, and 1-6 ends it.
    // With row 1 alone, 2-5 is already empty and row 1 is never reached.
    const struct {
        int16_t height;
        std::set<int> bounded_rows;
        std::set<int> walked;
    } rows[] = {
        // Nothing bounded: the middle pair and the next, then the end.
        {8, {}, {2, 3, 4, 5}},
        // The middle pair alone bounded: the second pair ends the image.
        {8, {3}, {2, 3, 4, 5}},
        {8, {2}, {1, 2, 3, 4, 5, 6}},
        {8, {1}, {2, 3, 4, 5}},
        {8, {1, 2}, {0, 1, 2, 3, 4, 5, 6, 7}},
        // An odd height: the middle row alone first, then the pairs.
        {9, {}, {3, 4, 5}},
        {9, {4}, {3, 4, 5}},
        {9, {3}, {2, 3, 4, 5, 6}},
    };
    for (const auto& row : rows) {
        const std::set<int> bounded = row.bounded_rows;
        EXPECT_EQ(render_scripted(6, row.height, [bounded](int, int, int r) { return bounded.count(r) != 0; }), 0);
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(rows_walked, row.walked) << row.height << " " << row.bounded_rows.size();
    }
}

TEST_F(JulibrotTest, EveryRowOfAnOddImageIsDrawn)
{
    // Slice 0 is bounded everywhere, so no pair is empty and the walk reaches both edges. Row 100
    // is the middle of 201 rows and has no partner. Slice 0 gives colour 1.
    ASSERT_EQ(render_scripted(8, 201, [](int k, int, int) { return k == 0; }), 0);
    EXPECT_EQ(plotted(), 8 * 201);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixel(x, 100), 1) << x;
}

TEST_F(JulibrotTest, AnEventStopsTheWalk)
{
    engine_test::interrupt_at_poll = 0;
    // Static because a lambda without captures is needed where a plain function pointer is stored.
    // It is zeroed separately so that a repeated run starts afresh.
    static int polls;
    polls = 0;
    // The event stays pending, so the driver sees it at the end too.
    poll_events = [] {
        if (++polls > 40)
            engine_test::event_pending = true;
        return int16_t(engine_test::event_pending ? 1 : 0);
    };
    EXPECT_EQ(render_scripted(8, 8, [](int k, int, int) { return k == 0; }), -1);
    // The walk polls once before each pixel: polls 1 to 40 let 40 of the 64 pixels through, and
    // poll 41 stops it. The status is then 3, not the 4 of a finished image.
    EXPECT_EQ(plotted(), 40);
    EXPECT_EQ(calc_status, 3);
}

TEST_F(JulibrotTest, PowerStepOfJulzpower)
{
    // A whole power with no imaginary part takes the plain step; 2.5, or a p4 of 1, takes the
    // complex one. The types part at power 0: fixed point uses the complex step, floating point
    // the plain one.
    const struct {
        const char* type;
        const char* orbit;
        double p3, p4;
        OrbitStepFn step;
    } rows[] = {
        {"julibrot", "julzpower", 2.5, 0, zpower_complex_step_fixed},
        {"julibrot", "julzpower", 3, 0, zpower_step_fixed},
        {"julibrot", "julzpower", 3, 1, zpower_complex_step_fixed},
        {"julibrot", "julzpower", 0, 0, zpower_complex_step_fixed},
        {"*julibrot", "*julzpower", 2.5, 0, zpower_complex_step_float},
        {"*julibrot", "*julzpower", 3, 0, zpower_step_float},
        {"*julibrot", "*julzpower", 0, 0, zpower_step_float},
    };
    load_color_map_file = recording_map_loader;
    for (const auto& row : rows) {
        use_type(type_index(row.type));
        julibrot_orbit_type = type_index(row.orbit);
        make_image(4, 2, 256);
        // Orbit type and parameters must be set between choosing the type and rendering, so
        // render_type can't be used here. The set-up writes its choice into the type table, where
        // it is read back after the render.
        param_values[2] = row.p3;
        param_values[3] = row.p4;
        ASSERT_EQ(render(), 0) << row.type << " " << row.p3;
        EXPECT_EQ(fractalspecific[julibrot_orbit_type].orbit_step, row.step) << row.type << " " << row.p3;
    }
}

namespace {
struct QuatSeen {
    DoubleComplex z, constant;
    double c1, c2, c3, c4;
};
QuatSeen quat_seen;
// Copies the globals by value, since they may change after the call. Returning 1 ends the orbit at
// its first step, so the starting values are what is kept.
int16_t recording_quat(void*, void*, void*)
{
    quat_seen = {z_old_float, *current_param_float, quat_c1, quat_c2, quat_c3, quat_c4};
    return 1;
}
} // namespace

TEST_F(JulibrotTest, QuaternionOrbitsTakeTheFourComponentsAfterRelease2002)
{
    load_color_map_file = recording_map_loader;
    for (const char* orbit : {"quat", "hypercomplex"}) {
        // The two releases lie on either side of the rule: 2002 itself still belongs to the old
        // behaviour.
        for (int16_t made_under : {int16_t(2002), int16_t(2004)}) {
            use_type(type_index("*julibrot"));
            julibrot_orbit_type = type_index(orbit);
            fractalspecific[julibrot_orbit_type].orbit_step = recording_quat;
            release = made_under;
            make_image(1, 1, 256);
            // One pixel and one slice make a single orbit, so quat_seen can't be overwritten by
            // another point. The four parameters differ, so a mix-up between the components
            // checked would show.
            julibrot_view.zdots = 1;
            param_values[0] = 0.1;
            param_values[1] = 0.2;
            param_values[2] = 0.3;
            param_values[3] = 0.4;
            ASSERT_EQ(render(), 0) << orbit;
            const JulibrotFloatView& f = julibrot_float_view;
            // In the newer behaviour z and the constant stay 0 and the start point goes into c3
            // and c4. In the older one the start point is the constant, while c1 and c4 keep the
            // parameters 0.1 and 0.4.
            if (made_under > 2002) {
                EXPECT_EQ(quat_seen.z.x, 0) << orbit;
                EXPECT_EQ(quat_seen.z.y, 0) << orbit;
                EXPECT_EQ(quat_seen.constant.x, 0) << orbit;
                EXPECT_EQ(quat_seen.constant.y, 0) << orbit;
                EXPECT_EQ(quat_seen.c3, f.p_start_x) << orbit;
                EXPECT_EQ(quat_seen.c4, f.p_start_y) << orbit;
                EXPECT_NE(quat_seen.c1, 0.1) << orbit;
            } else {
                EXPECT_EQ(quat_seen.constant.x, f.p_start_x) << orbit;
                EXPECT_EQ(quat_seen.constant.y, f.p_start_y) << orbit;
                EXPECT_EQ(quat_seen.c1, 0.1) << orbit;
                EXPECT_EQ(quat_seen.c4, 0.4) << orbit;
            }
        }
    }
    // release is a global, and the loop may leave it at a value that later tests don't expect.
    release = 2004;
}
