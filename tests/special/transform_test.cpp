#include "threed_fixture.h"

#include "engine/drawing.h"
#include "platform/runtime.h"

#include <cmath>
#include <fstream>
#include <set>

using namespace threed_test;

namespace {

class TransformTest : public ThreeDTest {
protected:
    void SetUp() override
    {
        ThreeDTest::SetUp();
        threed_plot_hook = record_plot;
        // A flat view: no rotation, unit scales, the colours as heights.
        ThreeDSettings& s = threed_settings;
        s.x_rot = s.y_rot = s.z_rot = 0;
        s.x_scale = s.y_scale = 100;
        s.roughness = 0;
        s.filltype = 0;
        threed_preview = 0;
        threed_showbox = 0;
        threed_ray = 0;
        threed_fullcolor = 0;
        threed_transparent[0] = threed_transparent[1] = 0;
        glasses_stereo = 0;
    }
    void TearDown() override
    {
        threed_ray = 0;
        threed_fullcolor = 0;
        threed_preview = threed_showbox = 0;
        threed_coarse = 20;
        ThreeDTest::TearDown();
    }
    // Rows of width x height pixels of the given heights.
    static std::vector<std::vector<uint8_t>> relief(int width, int height, uint8_t (*at)(int x, int y))
    {
        std::vector<std::vector<uint8_t>> rows(size_t(height), std::vector<uint8_t>(size_t(width), uint8_t(0)));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rows[size_t(y)][size_t(x)] = at(x, y);
        return rows;
    }
    // The sphere's defaults (longitude 180 to 0, radius 100, roughness 30)
    // between two latitudes.
    static void sphere_view(int16_t latitude_from, int16_t latitude_to)
    {
        ThreeDSettings& s = threed_settings;
        s.sphere = 1;
        s.x_rot = 180;
        s.y_rot = 0;
        s.z_rot = latitude_from;
        s.x_scale = latitude_to;
        s.y_scale = 100;
        s.roughness = 30;
    }
    std::vector<Plot> plots_of_row(int16_t y) const
    {
        std::vector<Plot> out;
        for (const Plot& p : plots)
            if (p.y == y)
                out.push_back(p);
        return out;
    }
};

}  // namespace

// Colour 0 is never raised to the waterline; 1 .. waterline - 1 are.
TEST_F(TransformTest, WaterlineRaisesLowColoursButNotZero)
{
    threed_settings.waterline = 5;
    ASSERT_EQ(transform({{0, 1, 4, 5, 9, 0, 2, 200}}), 0);
    std::vector<int> colours;
    for (const Plot& p : plots)
        colours.push_back(p.color);
    EXPECT_EQ(colours, (std::vector<int>{0, 5, 5, 5, 9, 0, 5, 200}));
}

// Every join needs a previous row: fills 2 and 3 start on row 1, the light
// fills on row 2 at column 1.
TEST_F(TransformTest, FillsStartWhereTheyHaveAPreviousRow)
{
    for (int16_t fill : {2, 3, 5, 6}) {
        threed_settings.filltype = fill;
        plots.clear();
        auto rows = flat(16, 12, 100);
        for (auto& r : rows)
            for (size_t i = 0; i < r.size(); ++i)
                r[i] = uint8_t(60 + i * 5);   // a slope, so that the light fills have normals
        row_output_counter = 0;
        for (int16_t row = 0; row < 4; ++row) {
            const size_t before = plots.size();
            ASSERT_EQ(threed_transform_row(rows[size_t(row)].data(), 16), 0);
            const bool drew = plots.size() > before;
            const bool expected = fill < 5 ? row >= 1 : row >= 2;
            EXPECT_EQ(drew, expected) << "fill " << fill << " row " << row;
        }
    }
}

// A 16-bit potential file: rows in pairs, the second carrying the low bytes
// as a fraction of the height.
TEST_F(TransformTest, PotentialPairsGiveHalfTheRowsWithFractionalHeights)
{
    make_image(8, 50, 256);
    potential_16bit = 1;
    threed_settings.filltype = 5;
    threed_settings.roughness = 100;
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; r < 50; ++r) {
        rows.push_back(std::vector<uint8_t>(8, 100));                    // high bytes
        rows.push_back(std::vector<uint8_t>(8, uint8_t(r == 49 ? 128 : 0)));   // low bytes
    }
    ASSERT_EQ(transform(rows), 0);
    EXPECT_EQ(status_row, 49);
    EXPECT_EQ(acrospin_rows, 50);   // transformed rows
    const float z_half = threed_last_row_float_points()[3].z;
    // The same image without the fraction.
    rows[99] = std::vector<uint8_t>(8, 0);
    ASSERT_EQ(transform(rows), 0);
    const float z_whole = threed_last_row_float_points()[3].z;
    EXPECT_NEAR(z_half - z_whole, -0.5, 1e-4);   // Sz -1: half a colour nearer
    potential_16bit = 0;
}

TEST_F(TransformTest, PreviewRowsAndColumns)
{
    // coarse 1000 on 480 rows becomes 479 for good.
    make_image(640, 480, 256);
    threed_preview = 1;
    threed_coarse = 1000;
    ASSERT_EQ(transform({std::vector<uint8_t>(640, 7)}), 0);
    EXPECT_EQ(threed_coarse, 479);

    // A square preview with row step 1 transforms every column (column step
    // trunc(1 x 0.75) = 0 raised to 1); with row step 4 every third.
    make_image(400, 400, 256);
    struct Case {
        int16_t coarse;
        size_t columns;
    };
    threed_settings.filltype = 1;   // the wire frame remembers every transformed column
    for (const Case& c : {Case{399, 400}, Case{100, 134}}) {
        threed_coarse = c.coarse;
        ASSERT_EQ(transform({std::vector<uint8_t>(400, 7)}), 0);
        size_t columns = 0;
        for (int i = 0; i < 400; ++i)
            columns += threed_last_row_points()[i].x != bad_value;
        EXPECT_EQ(columns, c.columns) << c.coarse;
    }
}

// X = -3.25 on screen: the fixed path rounds with an arithmetic shift
// ((X + 32768) >> 16 = -3), the floating-point path truncates (trunc(-2.75)
// = -2).
TEST_F(TransformTest, NegativeCoordinatesRoundByPath)
{
    threed_settings.x_scale = 150;   // x = (col - 8) x 1.5 + 8.75
    struct Case {
        int16_t float_requested;
        int16_t x;
    };
    for (const Case& c : {Case{0, -3}, Case{1, -2}}) {
        float_requested = c.float_requested;
        plots.clear();
        std::vector<uint8_t> row(16, 3);
        row_output_counter = 0;
        ASSERT_EQ(threed_transform_row(row.data(), 16), 0);
        // The plot routine drops x < 0: the wire frame's remembered points
        // show the rounding.
        EXPECT_EQ(threed_last_row_points()[0].x, bad_value);   // fill 0 keeps no rows
        threed_settings.filltype = 1;   // wire frame: the points are remembered
        row_output_counter = 0;
        ASSERT_EQ(threed_transform_row(row.data(), 16), 0);
        EXPECT_EQ(threed_last_row_points()[0].x, c.x) << "float " << c.float_requested;
        EXPECT_EQ(threed_last_row_points()[8].x, 9) << "float " << c.float_requested;   // 8.75 either way
        threed_settings.filltype = 0;
    }
    float_requested = 0;
}

TEST_F(TransformTest, SphereFarSideAndPointsBehindTheViewer)
{
    // Longitude 180 to 0: the first row's angle has a negative sine (far
    // side); the next rows are drawn.
    threed_settings.sphere = 1;
    threed_settings.x_rot = 180;
    threed_settings.y_rot = 0;
    threed_settings.z_rot = -90;
    threed_settings.x_scale = 90;
    threed_settings.y_scale = 100;
    size_t first_row = 0;
    row_output_counter = 0;
    plots.clear();
    std::vector<uint8_t> row(16, 20);
    ASSERT_EQ(threed_transform_row(row.data(), 16), 0);
    first_row = plots.size();
    ASSERT_EQ(threed_transform_row(row.data(), 16), 0);
    EXPECT_EQ(first_row, 0u);
    EXPECT_GT(plots.size(), 8u);
    threed_settings.sphere = 0;
    threed_settings.x_rot = threed_settings.y_rot = threed_settings.z_rot = 0;
    threed_settings.x_scale = threed_settings.y_scale = 100;

    // Perspective 50 puts the viewer inside the relief: the high points are
    // behind it and never drawn, the low ones are.
    threed_settings.roughness = 100;
    threed_settings.perspective = 50;
    for (int16_t fr : {0, 1}) {
        float_requested = fr;
        plots.clear();
        ASSERT_EQ(transform({{1, 1, 1, 1, 250, 250, 250, 250, 1, 1, 1, 1, 1, 1, 1, 1}}), 0);
        bool high = false, low = false;
        for (const Plot& p : plots) {
            high = high || p.color == 250;
            low = low || p.color == 1;
        }
        EXPECT_FALSE(high) << fr;
        EXPECT_TRUE(low) << fr;
        threed_image_end();
    }
    threed_settings.perspective = 0;
    float_requested = 0;
}

// Randomize 3: t = (high byte of rand)^2 >> 11, negated on an odd second draw,
// kept inside waterline + 1 .. colours - 2.
TEST_F(TransformTest, RandomizeUnderAFixedSeed)
{
    threed_randomize = 3;
    threed_settings.waterline = 10;
    const std::vector<uint8_t> row = {5, 0, 100, 100, 100, 100, 254, 12, 100, 100, 100, 100, 100, 100, 100, 100};
    srand(7);
    std::vector<int> expected;
    for (uint8_t k : row) {
        int K = k < 10 && k > 0 ? 10 : k;
        if (K > 10) {
            const int high = rand() >> 8;
            int t = (high * high) >> 11;
            if (rand() & 1)
                t = -t;
            K = K + t >= 256 ? 254 : K + t <= 10 ? 11 : K + t;
        }
        expected.push_back(K);
    }
    srand(7);
    ASSERT_EQ(transform({row}), 0);
    std::vector<int> got;
    for (const Plot& p : plots)
        got.push_back(p.color);
    // The last column lands at x = 16, outside the image.
    ASSERT_EQ(got.size(), 15u);
    expected.pop_back();
    EXPECT_EQ(got, expected);
    EXPECT_NE(got, (std::vector<int>{10, 0, 100, 100, 100, 100, 254, 12, 100, 100, 100, 100, 100, 100, 100}));
    threed_randomize = 0;
}

// ---- Set-up ----

TEST_F(TransformTest, SetUpScalesPerspectiveAndRay)
{
    // Roughness 0 is a nearly flat relief, not a flat one.
    threed_settings.roughness = 0;
    ASSERT_EQ(threed_image_start(16), 0);
    EXPECT_DOUBLE_EQ(view_matrix[2][2], -0.0001);

    // Perspective below 80 (and not 0) forces floating point until the end.
    threed_settings.roughness = 30;
    struct Case {
        int16_t perspective;
        bool forced;
    };
    for (const Case& c : {Case{0, false}, Case{79, true}, Case{80, false}}) {
        float_requested = 0;
        threed_settings.perspective = c.perspective;
        ASSERT_EQ(threed_image_start(16), 0);
        EXPECT_EQ((float_requested & 2) != 0, c.forced) << c.perspective;
        EXPECT_EQ(viewer_position_fixed[2] != 0, c.perspective != 0) << c.perspective;
        threed_image_end();
        EXPECT_EQ(float_requested, 0) << c.perspective;   // the next fractal is fixed point
    }
    threed_settings.perspective = 0;

    // With scene output the rotations and shifts are ignored.
    threed_settings.x_rot = threed_settings.y_rot = threed_settings.z_rot = 0;
    ASSERT_EQ(threed_image_start(16), 0);
    Matrix4 plain;
    std::memcpy(plain, view_matrix, sizeof plain);
    threed_settings.x_rot = 60;
    threed_settings.y_rot = 30;
    threed_settings.z_rot = 10;
    threed_settings.x_shift = threed_settings.y_shift = 10;
    threed_x_shift = threed_y_shift = 3;
    threed_ray = 3;
    ASSERT_EQ(threed_image_start(16), 0);
    EXPECT_EQ(std::memcmp(plain, view_matrix, sizeof plain), 0);
    EXPECT_EQ(threed_x_shift, 0);
    threed_image_end();
    threed_ray = 0;
}

TEST_F(TransformTest, WidestImagesAndTheirArrays)
{
    // 2048 x 768 sphere with a potential and fill 2: 55,296 bytes of arrays
    // and a 3,072-byte triangle table in the segment.
    make_image(2048, 768, 256);
    threed_settings.sphere = 1;
    threed_settings.filltype = 2;
    potential_16bit = 1;
    ASSERT_EQ(threed_image_start(2048), 0);
    EXPECT_EQ(threed_extra_bytes, 55296 + 3072);
    potential_16bit = 0;
    threed_settings.sphere = 0;

    // 2049 wide: refused before anything is created.
    make_image(2049, 4, 256);
    threed_ray = 1;
    threed_fullcolor = 1;
    std::vector<uint8_t> row(2048, 3);
    row_output_counter = 0;
    EXPECT_EQ(threed_transform_row(row.data(), 2048), -1);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(scene_file, nullptr);
}

// The light vector of the preview at perspective 100 is drawn with its edges
// (colours 3 and 4 are its own), not only the blob.
TEST_F(TransformTest, PreviewLightVectorShowsEdges)
{
    make_image(160, 120, 256);
    threed_preview = 1;
    threed_showbox = 1;
    threed_settings.perspective = 100;
    threed_settings.light_x = 1;
    threed_settings.light_y = -1;
    threed_settings.light_z = 1;
    plot_hook = record_plot;
    ASSERT_EQ(threed_image_start(160), 0);
    size_t edges = 0, blob = 0;
    for (const Plot& p : plots) {
        edges += p.color == 3 || p.color == 4;
        blob += p.color == 10;
    }
    EXPECT_GT(edges, 10u);
    EXPECT_EQ(blob, 45u);   // |i| + |j| <= 5 inside the 7 x 7 square: all but its 4 corners
    threed_image_end();
}

// A scene write that fails: the copy the scene is written to is closed and
// removed after the row, with its message, and the transform stops.
TEST_F(TransformTest, SceneDiskFullStopsAndRemovesTheFile)
{
    threed_ray = 3;
    threed_coarse = 11;
    script::fail_file("write", "kelvaron.tmp*");
    EXPECT_EQ(transform(flat(16, 12, 40)), -1);
    EXPECT_EQ(scene_file, nullptr);
    EXPECT_EQ(files(), std::vector<std::string>{});
    EXPECT_EQ(output_error_state, 2);
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{"OOPS, ran out of disk space. < kelv001.ray >: No space left on device"}));
}

// A point that no 16-bit screen coordinate holds is skipped like a point
// behind the viewer (remembered as the bad point), never wrapped round to
// the other side; the points that fit are kept.
TEST_F(TransformTest, PointsBeyondSixteenBitsAreSkipped)
{
    threed_settings.filltype = 1;   // the wire frame remembers its points
    struct Case {
        const char* path;
        int16_t float_requested;
        int16_t sphere;
    };
    for (const Case& c : {Case{"fixed point", 0, 0}, Case{"floating point", 1, 0}, Case{"sphere", 0, 1}}) {
        SCOPED_TRACE(c.path);
        float_requested = c.float_requested;
        ThreeDSettings& s = threed_settings;
        s.sphere = c.sphere;
        if (c.sphere != 0) {
            s.x_rot = 90;    // longitude 90 to 0: the first row faces the viewer
            s.y_rot = 0;
            s.z_rot = -90;   // latitude -90 to 90
            s.x_scale = 90;
            s.y_scale = 100;
        }
        threed_x_adjust = 32760;
        std::vector<uint8_t> row(16, 3);
        row_output_counter = 0;
        ASSERT_EQ(threed_transform_row(row.data(), 16), 0);
        const ThreeDPoint* p = threed_last_row_points();
        int held = 0, skipped = 0;
        for (int col = 0; col < 16; ++col) {
            if (p[col].x == bad_value) {
                ++skipped;
                EXPECT_EQ(p[col].y, bad_value) << col;
            } else {
                ++held;
                EXPECT_GE(p[col].x, 32760) << col;
            }
        }
        EXPECT_GT(held, 0);
        EXPECT_GT(skipped, 0);
        EXPECT_EQ(p[15].x, bad_value);
    }
    threed_x_adjust = 0;
    float_requested = 0;
}

// A view whose 16.16 forms cannot hold the matrix (a huge roughness) or the
// viewer (a far perspective of a rough relief) draws every point through the
// floating-point path, exactly as when floating point is asked for.
TEST_F(TransformTest, ViewBeyondFixedPointTakesTheFloatingPath)
{
    make_image(200, 150, 256);
    ThreeDSettings& s = threed_settings;
    s.x_rot = 60;
    s.y_rot = 30;
    s.filltype = 1;
    const auto rows = relief(200, 150, [](int x, int y) { return uint8_t(128 + 100 * std::sin((x + y) / 15.0)); });
    struct Case {
        const char* what;
        int16_t roughness, perspective;
    };
    for (const Case& c : {Case{"matrix", -32768, 0}, Case{"viewer", 300, 32767}}) {
        SCOPED_TRACE(c.what);
        s.roughness = c.roughness;
        s.perspective = c.perspective;
        std::vector<std::vector<Plot>> drawn;
        std::vector<std::vector<int16_t>> remembered;
        for (int16_t fr : {1, 0}) {
            float_requested = fr;
            plots.clear();
            ASSERT_EQ(transform(rows), 0);
            drawn.push_back(plots);
            remembered.emplace_back();
            for (int col = 0; col < 200; ++col) {
                remembered.back().push_back(threed_last_row_points()[col].x);
                remembered.back().push_back(threed_last_row_points()[col].y);
            }
            threed_image_end();
        }
        EXPECT_EQ(remembered[1], remembered[0]);
        EXPECT_TRUE(drawn[1] == drawn[0]) << drawn[1].size() << " plots against " << drawn[0].size();
        EXPECT_FALSE(drawn[0].empty());
    }
    float_requested = 0;
}

// The sphere has no view matrix to turn the light with: fill 6 lights it
// with the light unturned, which is fill 5's light with its z the other
// way round, and the shading follows the light.
TEST_F(TransformTest, SphereLightAfterTransformIsTheUnturnedLight)
{
    make_image(40, 30, 256);
    ThreeDSettings& s = threed_settings;
    sphere_view(-90, 90);
    const auto rows = relief(40, 30, [](int x, int y) { return uint8_t(100 + (x * y) % 50); });
    auto shade = [&](int16_t fill, int16_t lx, int16_t ly, int16_t lz) {
        s.filltype = fill;
        s.light_x = lx;
        s.light_y = ly;
        s.light_z = lz;
        plots.clear();
        EXPECT_EQ(transform(rows), 0);
        threed_image_end();
        return plots;
    };
    const std::vector<Plot> six = shade(6, 1, 1, 1);
    EXPECT_TRUE(six == shade(5, 1, 1, -1));
    std::set<int16_t> colours;
    for (const Plot& p : six)
        colours.insert(p.color);
    EXPECT_GT(colours.size(), 20u);
    const std::vector<Plot> other = shade(6, -1, -1, 1);
    ASSERT_EQ(other.size(), six.size());   // the same pixels, lit otherwise
    EXPECT_FALSE(other == six);
}

namespace {

// Write calls and bytes written by this process so far.
struct WriteCount {
    long calls = -1, bytes = -1;
};
WriteCount writes_so_far()
{
    WriteCount w;
    std::ifstream io("/proc/self/io");
    std::string key;
    long value;
    while (io >> key >> value) {
        if (key == "syscw:")
            w.calls = value;
        else if (key == "wchar:")
            w.bytes = value;
    }
    return w;
}

int64_t pixels_plotted = 0;
void count_plot(int16_t, int16_t, int16_t) { ++pixels_plotted; }

}  // namespace

// A 640 x 480 sphere of bars at latitudes far beyond a turn, with the lit
// Targa: the bars cross each other over and over, millions of pixels, yet the
// Targa costs a few writes per row (its background when it is made, its rows
// when it ends), not a write per pixel.
TEST_F(TransformTest, LitSphereOfCrossingBarsWritesItsTargaByRows)
{
    const WriteCount before_anything = writes_so_far();
    if (before_anything.calls < 0)
        GTEST_SKIP() << "no /proc/self/io to count the writes";
    make_image(640, 480, 256);
    file_row_count = 120;
    sphere_view(-30000, 30000);
    threed_settings.filltype = 4;
    threed_fullcolor = 1;
    threed_plot_hook = count_plot;
    pixels_plotted = 0;
    const auto rows = relief(160, 120, [](int x, int y) { return uint8_t(20 + (x * 7 + y * 3) % 200); });
    const WriteCount before = writes_so_far();
    ASSERT_EQ(transform(rows), 0);
    ASSERT_EQ(threed_image_end(), 0);
    const WriteCount after = writes_so_far();
    const long file_bytes = 18 + 3L * 640 * 480;
    EXPECT_EQ(long(read_bytes(path("kelv001.tga")).size()), file_bytes);
    EXPECT_GT(pixels_plotted, 2000000);
    EXPECT_LE(after.calls - before.calls, 4 * 480) << pixels_plotted << " pixels";
    EXPECT_LE(after.bytes - before.bytes, 2 * file_bytes + 4096);
}
