// Plasma clouds: exact images against the fixture script, the parameter
// write-backs, the seed rules, events and the 16-bit planes.
#include <cstring>

#include "special_support.h"

#include "engine/potential_plane.h"
#include "services/palette.h"
#include "special/plasma.h"
#include "platform/runtime.h"

using namespace special_test;

namespace {

// Checks the plasma type by drawing whole clouds and comparing pixels, planes, seed, palette and
// parameters with expected values. Tests choose a size and algorithm through use_plasma, adjust
// globals such as rseed, outside or debugflag, then call draw(), which reads them, so every
// setting must precede the draw it is meant for. An argument to draw() names the poll at which an
// event arrives.
class Plasma : public SpecialTest {
protected:
    // Slot 0 is the graininess, slot 1 the algorithm, slot 2 the seed rule (0 uses rseed as it
    // stands), and slot 3 set to 1 asks for the 16-bit planes.
    void use_plasma(int16_t w, int16_t h, int16_t colors, double algorithm)
    {
        use("plasma", w, h, colors);
        param_values[0] = 2;
        param_values[1] = algorithm;
        param_values[2] = 0;
        param_values[3] = 0;
    }
    // Joins the two halves of each 16-bit value: the high byte lies at row y, the low byte ydots
    // rows further down. Bytes 3 and 7 give 3 * 256 + 7 = 775. The order is row by row, as in the
    // fixture values.
    std::vector<int> plane_values() const
    {
        std::vector<int> v;
        for (int y = 0; y < ydots; ++y)
            for (int x = 0; x < xdots; ++x)
                v.push_back(potential_plane_get(int16_t(x), int16_t(y)) * 256 +
                            potential_plane_get(int16_t(x), int16_t(y + ydots)));
        return v;
    }
};

TEST_F(Plasma, ImagesEqualTheReferenceCloudsOfSeed3)
{
    struct Case {
        int16_t w, h;
        int algorithm;
        const char* kind;
    };
    for (const Case& c : {Case{17, 13, 0, "c256"}, Case{17, 13, 1, "c256"}, Case{33, 9, 0, "c256"},
                          Case{33, 9, 1, "c256"}, Case{17, 13, 0, "c16"}, Case{17, 13, 1, "c16"},
                          Case{33, 9, 0, "c16"}, Case{33, 9, 1, "c16"}, Case{17, 13, 0, "outside5"},
                          Case{17, 13, 1, "outside5"}, Case{33, 9, 0, "outside5"}, Case{33, 9, 1, "outside5"},
                          Case{17, 13, 0, "planes"}, Case{17, 13, 1, "planes"}, Case{33, 9, 0, "planes"},
                          Case{33, 9, 1, "planes"}}) {
        // The name must match a fixture exactly, for example plasma_17x13_a0_c256.
        const std::string name = "plasma_" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_a" +
                                 std::to_string(c.algorithm) + "_" + c.kind;
        SCOPED_TRACE(name);
        const bool planes = std::strcmp(c.kind, "planes") == 0;
        use_plasma(c.w, c.h, std::strcmp(c.kind, "c16") == 0 ? 16 : 256, c.algorithm);
        outside = std::strcmp(c.kind, "outside5") == 0 ? 5 : -1;
        param_values[3] = planes ? 1 : 0;
        rseed = 3;
        ASSERT_EQ(draw(), 0);
        EXPECT_EQ(calc_status, 4);
        const Fixture f = load_fixture(name);
        if (planes) {
            const std::vector<int> values = plane_values();
            EXPECT_EQ(values, f.values);
            // The image shows the high bytes, 1 for a high byte of 0.
            const std::vector<int> shown = pixels();
            // Shift binds tighter than ==, so the test is on the high byte: 775 shows as 3, while
            // 200 has high byte 0 and shows as 1. Both sizes bound the loop because the EXPECT
            // above does not stop the test on a length mismatch.
            for (size_t i = 0; i < shown.size() && i < f.values.size(); ++i)
                ASSERT_EQ(shown[i], f.values[i] >> 8 == 0 ? 1 : f.values[i] >> 8) << i;
            // Comes after plane_values(), which still reads the planes.
            potential_plane_end();
        } else {
            EXPECT_EQ(pixels(), f.values);
        }
        EXPECT_EQ(rseed, 3);   // a given seed stays
    }
}

TEST_F(Plasma, ParametersAreWrittenBack)
{
    struct Case {
        double in[4];
        double out[4];
    };
    // Graininess is held to 0..100 and loses its finer fraction (2.3 becomes 2.25, 0.1 becomes 0).
    // The other three end as 0 or 1: 5 and 7 become 1, negatives become 0.
    const Case cases[] = {
        {{2.3, 0, 0, 0}, {2.25, 0, 0, 0}},
        {{150, 0, 0, 0}, {100, 0, 0, 0}},
        {{-1, 5, -1, 0}, {0, 1, 0, 0}},
        {{0.1, -2, 7, -3}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        use_plasma(17, 13, 256, 0);
        std::memcpy(param_values, c.in, sizeof c.in);
        ASSERT_EQ(draw(), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(param_values[i], c.out[i]) << c.in[0] << " parameter " << i + 1;
    }
}

TEST_F(Plasma, GraininessZeroBlendsTheCornersSmoothly)
{
    use_plasma(33, 9, 256, 0);
    param_values[0] = 0;
    ASSERT_EQ(draw(), 0);
    const std::vector<int> p = pixels();
    // Along the top edge the values run monotonically between the corners.
    const int a = p[0], b = p[32];
    for (int x = 1; x < 33; ++x) {
        if (a <= b)
            EXPECT_LE(p[x - 1], p[x]);
        else
            EXPECT_GE(p[x - 1], p[x]);
    }
}

TEST_F(Plasma, TwoColoursShowTheMessageAndDrawNothing)
{
    use_plasma(17, 13, 2, 0);
    EXPECT_NE(draw(), 0);
    EXPECT_NE(calc_status, 4);
    const auto texts = box_texts();
    // Must stop the test here, since texts[0] does not exist when no box was shown.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Plasma Clouds can currently only be run in a 4-or-more-color video\n"
              "mode (and color-cycled only on VGA adapters [or EGA adapters in their\n"
              "640x350x16 mode]).");
    for (int v : pixels())
        ASSERT_EQ(v, 0);
}

TEST_F(Plasma, SeedRules)
{
    use_plasma(33, 9, 256, 1);
    // A given seed draws the same cloud twice.
    rseed = 7;
    ASSERT_EQ(draw(), 0);
    const std::vector<int> seven = pixels();
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(pixels(), seven);

    // Without it the seed advances by one per drawing ...
    rseed_given = 0;
    rseed = 7;
    // Draws with 7 and only then advances, so the image equals the given-seed one while rseed
    // already reads 8.
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(rseed, 8);
    EXPECT_EQ(pixels(), seven);
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(rseed, 9);
    const std::vector<int> eight = pixels();
    EXPECT_NE(eight, seven);
    // ... and reuse-last draws the previous cloud again.
    param_values[2] = 1;
    // rseed stands at 9 but the cloud drawn is that of 8, and rseed ends at 9 again, so repeated
    // reuse stays on one cloud.
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(rseed, 9);
    EXPECT_EQ(pixels(), eight);

    // A seed value between 0 and 1 draws with seed 0.
    param_values[2] = 0.5;
    // 40 must have no influence: the draw uses 0 and leaves 1. The explicit seed 0 below supplies
    // the image to compare with.
    rseed = 40;
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(rseed, 1);
    const std::vector<int> half = pixels();
    rseed_given = 1;
    rseed = 0;
    param_values[2] = 0;
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(pixels(), half);
}

TEST_F(Plasma, DebugFlag3600DrawsTheCornersThenSetsThemTo1)
{
    use_plasma(17, 13, 256, 0);
    param_values[0] = 0;
    debugflag = 3600;
    ASSERT_EQ(draw(), 0);
    const std::vector<int> flat = pixels();
    for (int v : flat)
        ASSERT_EQ(v, 1);
    // The four corner draws still happen: the next midpoints use results 5 on.
    debugflag = 90;
    // Graininess has to be raised again, because at 0 the corners of 1 would blend into a flat
    // image and hide the random midpoints.
    param_values[0] = 2;
    ASSERT_EQ(draw(), 0);
    const std::vector<int> normal = pixels();
    debugflag = 3600;
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(pixels()[0], 1);
    EXPECT_NE(pixels(), normal);
}

TEST_F(Plasma, DefaultPaletteUnlessAMapIsKept)
{
    use_plasma(17, 13, 256, 0);
    ASSERT_EQ(draw(), 0);
    // Each row is a palette index and its red, green and blue on a 0..63 scale. Blue runs to
    // green, red and back to blue; index 43, midway between 1 and 85, is half of each.
    const uint8_t expected[][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 63}, {43, 0, 31, 31}, {85, 0, 63, 0}, {86, 0, 63, 0},
        {128, 31, 31, 0}, {171, 63, 0, 0}, {213, 31, 0, 31}, {255, 0, 0, 63},
    };
    for (const auto& e : expected)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(color_palette[e[0]][c], e[1 + c]) << int(e[0]) << " component " << c;
    uint8_t cloud[256][3];
    std::memcpy(cloud, color_palette, sizeof cloud);
    for (int16_t* flag : {&colours_named, &saved_palette_pending}) {
        // The draw above left the cloud palette in place, so without this reset the comparison
        // would find it even if the flagged draw kept its map.
        restore_default_palette();
        *flag = 1;
        ASSERT_EQ(draw(), 0);
        EXPECT_NE(std::memcmp(cloud, color_palette, sizeof cloud), 0);
        *flag = 0;
    }
}

TEST_F(Plasma, AnEventStopsTheCloudAsInterruptedAndAnEventAtTheEndKeepsItComplete)
{
    for (int algorithm : {0, 1}) {
        SCOPED_TRACE(algorithm);
        use_plasma(200, 150, 256, algorithm);
        ASSERT_EQ(draw(), 0);
        // The uninterrupted run supplies the number of its last poll, used below as the latest
        // moment for an event.
        const int polls = engine_test::poll_count;
        const std::vector<int> whole = pixels();
        ASSERT_GT(polls, 3);
        // An event at the second subdivision poll: not resumable.
        draw(2);
        // 3 marks a stopped image that cannot be resumed, against 4 for a complete one.
        EXPECT_EQ(calc_status, 3);
        EXPECT_NE(pixels(), whole);
        // A stopped cloud must also put the pixel hooks back, or later drawing would go through
        // the cloud's own.
        EXPECT_EQ(plot_hook, write_pixel_hook);
        EXPECT_EQ(read_pixel_hook, dib_get_pixel);
        // An event that comes with the driver's own poll after the last
        // subdivision: the cloud is complete.
        draw(polls);
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(pixels(), whole);
    }
}

TEST_F(Plasma, BordersTakeTheOutsideColour)
{
    use_plasma(33, 9, 256, 0);
    outside = 5;
    ASSERT_EQ(draw(), 0);
    const std::vector<int> p = pixels();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 33; ++x) {
            if (x == 0 || y == 0 || x == 32 || y == 8) {
                ASSERT_EQ(p[size_t(y * 33 + x)], 5) << x << "," << y;
            }
        }
    outside = 0;   // below 1 becomes 1
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(pixels()[0], 1);
}

TEST_F(Plasma, ValuesStayBelowTheUsableColours)
{
    use_plasma(200, 150, 256, 0);
    // 100 is the largest graininess accepted, so the random offsets push hardest against the
    // limits.
    param_values[0] = 100;
    ASSERT_EQ(draw(), 0);
    const std::vector<int> p = pixels();
    // Top left, top right, bottom right (29999) and bottom left (29800). Corners may reach 254,
    // other pixels only 235, and index 0 may not appear.
    const size_t corners[4] = {0, 199, 150 * 200 - 1, 149 * 200};
    for (size_t i = 0; i < p.size(); ++i) {
        if (i == corners[0] || i == corners[1] || i == corners[2] || i == corners[3])
            EXPECT_LE(p[i], 254);
        else
            ASSERT_LE(p[i], 235) << i;
        ASSERT_GE(p[i], 1);
    }
}

TEST(PlasmaRandom, Random16NonzeroTakesTheLowBitOfTheSecondResult)
{
    // Seed 1: results 41 and 18467; (41 << 1) | 1.
    srand(1);
    // 41 << 1 is 82, and 18467 is odd, which sets the low bit. That forced use of both results
    // makes 83.
    EXPECT_EQ(random16_nonzero(), 83);
}

}  // namespace
