// Frothy basins: exact images from the independent script (double at 256
// and 16 colours, the twice-applied map, fixed point), the parameter
// write-backs and attractor counts, the old releases' constants, the
// colouring rules with counts above 65535, the froth maps, the two loaders
// of the default, the orbit-step slots, and images stopped by an event that
// resume through the work list.
#include "special_support.h"

#include <algorithm>
#include <cstring>

#include "engine/watch.h"
#include "files/keyword_frame.h"
#include "formulas/type_defaults.h"
#include "formulas/type_routines.h"
#include "services/palette.h"
#include "special/frothy_basin.h"
#include "state/iteration_state.h"

using namespace special_test;

namespace {

// Checks the frothy basin type at several levels: whole images against fixtures, the record that
// the set-up builds, the colour rule, and the single orbit step. Tests start from use_view, change
// parameters, and then either draw or call set_up, which runs the set-up alone and returns the
// record. That record is global and is released when an image ends, so after a drawing it has to
// be built again. The map reader is a function pointer; the fixture swaps it for a recorder, so
// that tests see which map was asked for without loading one.
std::vector<std::string> maps_asked;
int16_t record_map_request(char* name)
{
    maps_asked.push_back(name);
    return 1;   // as a missing file: nothing loaded
}

class FrothyBasin : public SpecialTest {
protected:
    void SetUp() override
    {
        SpecialTest::SetUp();
        // Kept for TearDown and for the test that loads a real map; the pointer is global and
        // would otherwise stay replaced for later tests.
        kept_reader_ = load_color_map_file;
        load_color_map_file = record_map_request;
        maps_asked.clear();
    }
    void TearDown() override
    {
        load_color_map_file = kept_reader_;
        // Tests that call only the set-up leave a record behind, as no driver runs to release it.
        frothybasin_free();
        SpecialTest::TearDown();
    }
    // 32 x 24 pixels on x -2.5 .. 2.34375 (steps of 5/32), y 1.5 .. -2.8125
    // (steps of 3/16).
    void use_view(const char* type, int16_t colors = 256)
    {
        use(type, 32, 24, colors);
        view_xmin = -2.5;
        view_xmax = -2.5 + 31 * 0.15625;
        view_ymax = 1.5;
        view_ymin = 1.5 - 23 * 0.1875;
        maxiter = 100;
        drawing_mode = passes = '1';
        periodicity = 0;
        // The current version selects the present behaviour; an old release number would switch to
        // the fixed table of constants.
        release = program_version;
        bailout = 0;
    }
    // The set-up alone on the current settings.
    const FrothRecord& set_up(int16_t colors = 256)
    {
        color_count = colors;
        // EXPECT is needed because a function that returns a value cannot contain an ASSERT. The
        // reference returned below holds only until the record is released.
        EXPECT_EQ(frothybasin_setup(), 1);
        return *froth_record();
    }

    // A const member function that returns the saved function pointer; the outer parentheses and
    // the trailing char* belong to the returned type.
    int16_t (*kept_reader() const)(char*) { return kept_reader_; }

private:
    int16_t (*kept_reader_)(char*) = nullptr;
};

TEST_F(FrothyBasin, ImagesEqualTheScript)
{
    const struct {
        const char* type;
        int16_t colors;
        double twice;
        const char* fixture;
    } cases[] = {
        {"*frothybasin", 256, 1, "frothy_3_c256_32x24"},
        {"*frothybasin", 16, 1, "frothy_3_c16_32x24"},
        {"*frothybasin", 256, 2, "frothy_6_c256_32x24"},
        {"frothybasin", 256, 1, "frothy_3_fixed_32x24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        use_view(c.type, c.colors);
        // The first parameter chooses whether the map is applied once (1) or twice (2) per step.
        param_values[0] = c.twice;
        ASSERT_EQ(draw(), 0);
        EXPECT_EQ(calc_status, 4);
        // Makes sure that the plain type name ran in integer arithmetic and the starred one in
        // floating point.
        EXPECT_EQ(integer_math != 0, std::string(c.type) == "frothybasin");
        const Fixture f = load_fixture(c.fixture);
        EXPECT_EQ(pixels(), f.values);
        // Counts the distinct colours of the fixture, since an almost uniform image would match
        // too easily.
        std::vector<int> seen = f.values;
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_GT(seen.size(), 8u) << "a fixture of few colours";
    }
}

// A maxiter above 65535 at 16 colours: the shares are those of the script's
// 64-bit arithmetic.
TEST_F(FrothyBasin, LargeMaxiterAtSixteenColours)
{
    use_view("*frothybasin", 16);
    // Half the size in both directions with doubled steps, 0.3125 and 0.375, keeps the high
    // maxiter affordable on nearly the same area.
    xdots = 16;
    ydots = 12;
    view_xmax = -2.5 + 15 * 0.3125;
    view_ymin = 1.5 - 11 * 0.375;
    maxiter = 70000;
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(pixels(), load_fixture("frothy_3_c16_maxiter70000_16x12").values);
}

TEST_F(FrothyBasin, WriteBacksAndAttractorCounts)
{
    // A first parameter other than 2 becomes 1, even 2.5, and a nonzero second one becomes 1.
    // Shades are 255 / 3 = 85 or 255 / 6 = 42; with two attractors they stay at 85. The rows with
    // 1.5 and -1.5 show that the sign of a does not change the number of attractors.
    const struct {
        double p1, p2, a;
        double p1_after, p2_after;
        int16_t repeat, altcolor, attractors, shades;
    } cases[] = {
        {3, 7, 1.028713768218725, 1, 1, 0, 1, 3, 85},
        {2, 0, 1.028713768218725, 2, 0, 1, 0, 6, 42},
        {0, -0.5, 1.028713768218725, 1, 1, 0, 1, 3, 85},
        {2.5, 0, 1.028713768218725, 1, 0, 0, 0, 3, 85},
        {1, 0, 1.5, 1, 0, 0, 0, 2, 85},    // above the critical a: two lines attract
        {2, 0, 1.5, 2, 0, 1, 0, 3, 85},
        {1, 0, -1.5, 1, 0, 0, 0, 2, 85},
        {1, 0, 0.5, 1, 0, 0, 0, 3, 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p1) + " " + std::to_string(c.p2) + " " + std::to_string(c.a));
        use_view("*frothybasin");
        param_values[0] = c.p1;
        param_values[1] = c.p2;
        param_values[2] = c.a;
        const FrothRecord& f = set_up();
        EXPECT_EQ(param_values[0], c.p1_after);
        EXPECT_EQ(param_values[1], c.p2_after);
        EXPECT_EQ(param_values[2], c.a);
        EXPECT_EQ(f.repeat, c.repeat);
        EXPECT_EQ(f.altcolor, c.altcolor);
        EXPECT_EQ(f.attractors, c.attractors);
        EXPECT_EQ(f.shades, c.shades);
        // The lines meet the attracting cycle: the top line's ends lie on the
        // slanted lines' ends.
        EXPECT_NEAR(f.values[1], c.a / 2, 1e-15);
        // For a = 1.5 this is -0.75 x 2.25 - 0.25 = -1.9375.
        EXPECT_DOUBLE_EQ(f.values[2], -0.75 * c.a * c.a - 0.25);
    }
}

TEST_F(FrothyBasin, OldReleasesUseTheConstantTable)
{
    // Under an old release 6 also selects the twice-applied map while 3 does not, and the second
    // parameter is cut to a whole number, so 2.7 gives 2.
    const struct {
        double p1, p2;
        int16_t repeat, altcolor, attractors;
    } cases[] = {{1, 0, 0, 0, 3}, {2, 0, 1, 0, 6}, {6, 2.7, 1, 2, 6}, {3, 0, 0, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p1);
        use_view("*frothybasin");
        release = 1800;
        param_values[0] = c.p1;
        param_values[1] = c.p2;
        // An a of 1.5 would halve the number of attractors' bands in use under the current rules;
        // here it is cleared to 0 and the table's own constant gives three or six.
        param_values[2] = 1.5;
        const FrothRecord& f = set_up();
        EXPECT_EQ(param_values[2], 0.0);
        EXPECT_EQ(param_values[0], c.p1);   // left as given
        EXPECT_EQ(f.repeat, c.repeat);
        EXPECT_EQ(f.altcolor, c.altcolor);
        EXPECT_EQ(f.attractors, c.attractors);
        EXPECT_EQ(f.values[0], 1.02871376822);
        EXPECT_EQ(f.values[3], 1.33928675524);
        EXPECT_EQ(f.values[13], 0.61508950585);
    }
    use_view("*frothybasin");
    // From this release number the given a counts again: it keeps its value and leaves two
    // attractors.
    release = 1822;
    param_values[2] = 1.5;
    EXPECT_EQ(set_up().attractors, 2);
    EXPECT_EQ(param_values[2], 1.5);
}

TEST_F(FrothyBasin, ColoursByCountAndShare)
{
    const struct {
        int16_t colors;
        double twice, altcolor;
        int32_t maxiter;
        int16_t attractor;
        int32_t iterations;
        int16_t expected;
    } cases[] = {
        {256, 1, 0, 100, 2, 10, 95},          // 10 + 85
        {256, 1, 0, 1000, 1, 300, 85},        // at most the shades
        {256, 1, 0, 100, 3, 0, 171},          // never 0 in a band
        {256, 1, 1, 100, 1, 50, 42},          // 85 x 50 / 100
        {256, 1, 1, 100, 2, 1, 86},           // 0 becomes 1
        {256, 2, 0, 100, 6, 100, 252},        // 42 + 5 x 42
        {16, 1, 0, 100, 1, 5, 2},             // 5% of maxiter
        {16, 1, 0, 100, 1, 4, 1},             // 2621, just at the bound
        {16, 1, 0, 100, 1, 3, 1},
        {16, 1, 0, 100, 2, 16, 7},
        {16, 1, 0, 100, 3, 100, 15},
        {16, 2, 0, 100, 1, 16, 1},
        {16, 2, 0, 100, 6, 17, 12},
        {4, 1, 0, 100, 3, 50, 3},             // fewer than 16 colours: the attractor
        {256, 1, 0, 100, 0, 10, 0},           // nothing caught
        // Counts above 65535 shade by their share of maxiter.
        {16, 1, 0, 70000, 1, 66000, 5},
        {16, 1, 0, 70000, 2, 65536, 10},
        {16, 1, 0, 70000, 1, 2000, 1},
        {16, 2, 0, 70000, 2, 69999, 4},
        {256, 1, 1, 70000, 1, 69999, 84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colors) + " n " + std::to_string(c.attractor) + " it " +
                     std::to_string(c.iterations) + " of " + std::to_string(c.maxiter));
        use_view("*frothybasin", c.colors);
        param_values[0] = c.twice;
        param_values[1] = c.altcolor;
        maxiter = c.maxiter;
        // Has to come after the parameters and maxiter, since froth_color works from the record
        // built here.
        set_up(c.colors);
        EXPECT_EQ(froth_color(c.attractor, c.iterations), c.expected);
    }
}

TEST_F(FrothyBasin, EscapeLimitAndOrbitColour)
{
    // The set-up raises a limit below 7 to 7 and keeps a larger one. With three attractors the
    // orbit colour is the first of the third band, 1 + 2 x 85 = 171 or 1 + 2 x 5 = 11; in the
    // other cases it is the last colour.
    const struct {
        double bailout_limit;
        int16_t colors;
        double twice;
        double limit_after;
        int16_t xor_color;
    } cases[] = {
        {4, 256, 1, 7, 171}, {10, 256, 1, 10, 171}, {7, 256, 2, 7, 255},
        {4, 16, 1, 7, 11},   {4, 16, 2, 7, 15},     {4, 4, 1, 7, 3},
    };
    for (const auto& c : cases) {
        use_view("*frothybasin", c.colors);
        param_values[0] = c.twice;
        escape_limit = c.bailout_limit;
        set_up(c.colors);
        EXPECT_EQ(escape_limit, c.limit_after);
        EXPECT_EQ(orbit_xor_color, c.xor_color);
    }
}

TEST_F(FrothyBasin, FrothMapsOnlyOverTheDefaultPalette)
{
    // The map name depends on the number of colours and on the map being applied once or twice.
    // With 4 colours, a map given by the user, or a saved palette waiting, none is asked for.
    const struct {
        int16_t colors;
        double twice;
        int16_t given_map, kept_palette;
        const char* expected;
    } cases[] = {
        {256, 1, 0, 0, "froth3.map"}, {256, 2, 0, 0, "froth6.map"}, {16, 1, 0, 0, "froth316.map"},
        {16, 2, 0, 0, "froth616.map"}, {4, 1, 0, 0, ""},           {256, 1, 1, 0, ""},
        {256, 1, 0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colors) + " " + std::to_string(c.twice));
        use_view("*frothybasin", c.colors);
        param_values[0] = c.twice;
        map_specified = c.given_map;
        colours_named = c.given_map;
        saved_palette_pending = c.kept_palette;
        // Cleared right before the set-up, so that only requests made by this case are compared.
        maps_asked.clear();
        set_up(c.colors);
        if (c.expected[0] == '\0')
            EXPECT_TRUE(maps_asked.empty());
        else
            EXPECT_EQ(maps_asked, std::vector<std::string>{c.expected});
    }
    // The last case leaves the saved palette flag at 1, and globals outlive the test.
    saved_palette_pending = 0;
    map_specified = 0;
    colours_named = 0;
}

TEST_F(FrothyBasin, TheShippedMapLoadsAndAMissingOneLeavesThePalette)
{
    // This test needs the real reader, so the recorder that SetUp installed is taken out again;
    // TearDown restores the pointer in the end.
    load_color_map_file = kept_reader();
    use_view("*frothybasin");
    // Filled with 9, a value that none of the expected entries has, so a palette that was not
    // loaded is noticed.
    std::memset(color_palette, 9, sizeof color_palette);
    std::snprintf(map_file_name, sizeof map_file_name, "%s/data/defaultw.map", PELGRAVE_SOURCE_DIR);
    set_up();
    EXPECT_EQ(color_palette[0][0], 0);
    EXPECT_EQ(color_palette[1][0], 63);   // froth3: attractor 1 amber
    EXPECT_EQ(color_palette[1][1], 40);
    // The bands are 85 entries wide, so the second attractor starts at 1 + 85 = 86.
    EXPECT_EQ(color_palette[86][1], 56);  // attractor 2 sea green

    // A map that is not found: the palette stays as it was.
    load_color_map_file = [](char*) -> int16_t { return 1; };
    // Filled again, because the real map has just been loaded and a change must be visible.
    std::memset(color_palette, 9, sizeof color_palette);
    set_up();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(color_palette[i][0], 9);
}

TEST_F(FrothyBasin, TheTwoLoadersOfTheDefault)
{
    // The type list keeps the exact default: three attractors (six twice).
    use_view("*frothybasin");
    load_type_defaults();
    EXPECT_EQ(param_values[2], 1.028713768218725);
    EXPECT_EQ(set_up().attractors, 3);
    param_values[0] = 2;
    EXPECT_EQ(set_up().attractors, 6);
    // type=frothybasin keeps it exact too: the same attractors.
    use_view("*frothybasin");
    char keyword[] = "type=frothybasin";
    ASSERT_GE(process_keyword(keyword, 0), 0);
    EXPECT_EQ(param_values[2], 1.028713768218725);
    EXPECT_EQ(set_up().attractors, 3);
    param_values[0] = 2;
    EXPECT_EQ(set_up().attractors, 6);
    // Rounded to float digits it lies just above the critical value: two
    // attractors (three twice).
    param_values[0] = 1;
    // Only about 0.0000002 above the default, yet enough to change the attractor count, which is
    // why both loaders must keep all the digits.
    param_values[2] = 1.028714;
    EXPECT_EQ(set_up().attractors, 2);
    param_values[0] = 2;
    EXPECT_EQ(set_up().attractors, 3);
}

TEST_F(FrothyBasin, OrbitSlotsStepTheMap)
{
    for (const char* type : {"*frothybasin", "frothybasin"}) {
        SCOPED_TRACE(type);
        use_view(type);
        // Four columns from 1 to 7 lie 2 apart, and 24 rows from 0 to -23 lie 1 apart, so row 0
        // has y = 0 and the results can be worked out by hand.
        xdots = 4;
        view_xmin = 1;       // column 0 at x = 1, column 1 at x = 3
        view_xmax = 7;
        view_ymax = 0;
        view_ymin = -23;
        draw();
        // Drawing prepares the pixel coordinates but releases the record at its end, so the set-up
        // has to run again before the orbit functions are called.
        set_up();
        const double a = 1.028713768218725;
        pixel_row = 0;
        pixel_col = 0;
        EXPECT_EQ(frothybasin_pixel_init(), 0);
        EXPECT_EQ(frothybasin_orbit(nullptr, nullptr, nullptr), 0);   // (1, 0) -> (0, -a)
        if (integer_math) {
            EXPECT_EQ(z_old_fixed.x, 0);
            // Fixed-point numbers have 28 fraction bits here, a resolution of about 4e-9, so the
            // tolerance allows for a few units of rounding.
            EXPECT_NEAR(z_old_fixed.y / double(1 << 28), -a, 1e-8);
        } else {
            EXPECT_EQ(z_old_float.x, 0.0);
            EXPECT_EQ(z_old_float.y, -a);
        }
        // With y = 0 the step gives x * x - x and -a * x, so 3 leads to 9 - 3 = 6 and -3a. The
        // return value 1 reports the escape.
        pixel_col = 1;   // (3, 0) -> (6, -3a): beyond the limit
        frothybasin_pixel_init();
        EXPECT_EQ(frothybasin_orbit(nullptr, nullptr, nullptr), 1);
    }
}

TEST_F(FrothyBasin, StoppedImagesResumeToTheWholeImage)
{
    for (const char* type : {"*frothybasin", "frothybasin"})
        for (char mode : {'1', '2', 'g', 'b'}) {
            SCOPED_TRACE(std::string(type) + " " + mode);
            use_view(type);
            drawing_mode = passes = mode;
            ASSERT_EQ(draw(), 0);
            const std::vector<int> whole = pixels();
            // Stops at the first poll, early, and far into the image, so that resuming is tried
            // from different stages of each drawing mode.
            for (int at : {1, 40, 300}) {
                SCOPED_TRACE(at);
                // Sets the view up again, so that the stopped drawing starts from the same
                // settings as the whole one.
                use_view(type);
                drawing_mode = passes = mode;
                draw(at);
                if (mode == 'b' && at == 300 && calc_status == 4)
                    continue;   // fewer polls than that
                ASSERT_EQ(calc_status, 2);
                // Goes on from the stored state without a new set of parameters; only an equal
                // image shows that nothing was lost or drawn differently.
                continue_drawing();
                EXPECT_EQ(calc_status, 4);
                EXPECT_EQ(pixels(), whole);
            }
        }
}

TEST_F(FrothyBasin, RecordLastsUntilTheImageEnds)
{
    use_view("*frothybasin");
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(froth_record(), nullptr);   // released by the driver
    pixel_col = pixel_row = 0;
    EXPECT_EQ(frothybasin_draw(), 0);      // no record: nothing
    // TearDown relies on this, because it also calls frothybasin_free after tests whose record the
    // driver has already released.
    frothybasin_free();                    // none is ignored
}

}  // namespace
