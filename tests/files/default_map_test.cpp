#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using test_support::read_file;

// The generator's output; map names one of its maps (the default map when
// empty).
std::string run_generator(const std::string& map = "")
{
    std::string command = std::string("/usr/bin/python3 ") + PELGRAVE_SOURCE_DIR + "/tools/make_default_map.py";
    if (!map.empty()) command += " --map " + map;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::vector<std::array<int, 3>> parse(const std::string& text)
{
    std::vector<std::array<int, 3>> colors;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::array<int, 3> c{};
        if (std::sscanf(line.c_str(), "%d %d %d", &c[0], &c[1], &c[2]) == 3) colors.push_back(c);
    }
    return colors;
}

}  // namespace

TEST(DefaultColorMap, ShippedFileEqualsTheGeneratorOutput)
{
    std::string shipped = read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/defaultw.map");
    std::string generated = run_generator();
    ASSERT_FALSE(generated.empty());
    EXPECT_EQ(shipped, generated);
}

TEST(DefaultColorMap, HoldsTheVgaStartUpPalette)
{
    std::string shipped = read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/defaultw.map");
    // 256 lines of "%3d %3d %3d".
    std::istringstream in(shipped);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_EQ(line.size(), 11u) << "line " << lines;
    }
    EXPECT_EQ(lines, 256);
    std::vector<std::array<int, 3>> c = parse(shipped);
    ASSERT_EQ(c.size(), 256u);
    for (const auto& rgb : c)
        for (int v : rgb) EXPECT_TRUE(v % 4 == 0 && v >= 0 && v <= 252) << v;   // 6-bit values x 4
    using RGB = std::array<int, 3>;
    EXPECT_EQ(c[1], (RGB{0, 0, 168}));        // EGA blue
    EXPECT_EQ(c[6], (RGB{168, 84, 0}));       // EGA brown
    EXPECT_EQ(c[15], (RGB{252, 252, 252}));
    EXPECT_EQ(c[16], (RGB{0, 0, 0}));         // grey ramp
    EXPECT_EQ(c[23], (RGB{96, 96, 96}));
    EXPECT_EQ(c[31], (RGB{252, 252, 252}));
    EXPECT_EQ(c[32], (RGB{0, 0, 252}));       // bright strong blue, then round the wheel
    EXPECT_EQ(c[36], (RGB{252, 0, 252}));
    EXPECT_EQ(c[40], (RGB{252, 0, 0}));
    EXPECT_EQ(c[44], (RGB{252, 252, 0}));
    EXPECT_EQ(c[48], (RGB{0, 252, 0}));
    EXPECT_EQ(c[52], (RGB{0, 252, 252}));
    EXPECT_EQ(c[55], (RGB{0, 64, 252}));
    EXPECT_EQ(c[56], (RGB{124, 124, 252}));   // bright moderate
    EXPECT_EQ(c[80], (RGB{180, 180, 252}));   // bright pale
    EXPECT_EQ(c[104], (RGB{0, 0, 112}));      // medium strong
    EXPECT_EQ(c[176], (RGB{0, 0, 64}));       // dark strong
    EXPECT_EQ(c[247], (RGB{44, 48, 64}));     // dark pale, last of the wheel
    for (int i = 248; i < 256; ++i) EXPECT_EQ(c[i], (RGB{0, 0, 0})) << i;
}

// The stereo-glasses maps: each shipped file is what the generator writes,
// and its entries put the eyes where the glasses plot routines write them.
TEST(GlassesColorMaps, ShippedFilesMatchTheGeneratorAndTheEyeLayout)
{
    using RGB = std::array<int, 3>;
    for (const char* name : {"glasses1", "glasses2", "grid"}) {
        SCOPED_TRACE(name);
        std::string shipped = read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/" + name + ".map");
        EXPECT_EQ(shipped, run_generator(name));
        std::vector<std::array<int, 3>> c = parse(shipped);
        ASSERT_EQ(c.size(), 256u);
        EXPECT_EQ(c[0], (RGB{0, 0, 0}));
        for (int i = 0; i < 256; ++i) {
            const RGB& e = c[size_t(i)];
            EXPECT_EQ(e[1], 0) << "no green in a glasses map, entry " << i;
            if (std::string(name) == "glasses1") {
                // Red levels in 0..127, blue in 128..255, rising.
                EXPECT_EQ(i < 128 ? e[2] : e[0], 0) << i;
                if (i % 128 != 0) {
                    EXPECT_GE(i < 128 ? e[0] : e[2], c[size_t(i - 1)][i < 128 ? 0 : 2]) << i;
                }
            } else if (std::string(name) == "glasses2") {
                // Red by the low nibble, blue by the high nibble.
                EXPECT_EQ(e[0], c[size_t(i & 15)][0]) << i;
                EXPECT_EQ(e[2], c[size_t(i & 0xF0)][2]) << i;
            }
        }
        if (std::string(name) == "glasses1") {
            EXPECT_EQ(c[127], (RGB{252, 0, 0}));
            EXPECT_EQ(c[255], (RGB{0, 0, 252}));
        } else if (std::string(name) == "glasses2") {
            EXPECT_EQ(c[0x0F], (RGB{252, 0, 0}));
            EXPECT_EQ(c[0xF0], (RGB{0, 0, 252}));
            EXPECT_EQ(c[0xFF], (RGB{252, 0, 252}));
            EXPECT_LT(c[0x07][0], c[0x08][0]);
        } else {
            EXPECT_EQ(c[1], (RGB{0, 0, 252}));
            EXPECT_EQ(c[2], (RGB{252, 0, 0}));
            EXPECT_EQ(c[3], (RGB{252, 0, 252}));
            // From 4 on, the 256-colour eye levels of glasses2.map.
            const std::vector<std::array<int, 3>> levels =
                parse(read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/glasses2.map"));
            ASSERT_EQ(levels.size(), 256u);
            for (int i = 4; i < 256; ++i) EXPECT_EQ(c[size_t(i)], levels[size_t(i)]) << i;
        }
    }
}

// The starfield's map: a grey ramp from black (colour 0) to white (255).
TEST(DefaultColorMap, StarfieldMapIsTheGeneratorsStarRamp)
{
    const std::string shipped = read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/altern.map");
    EXPECT_EQ(shipped, run_generator("altern"));
    const std::vector<std::array<int, 3>> c = parse(shipped);
    ASSERT_EQ(c.size(), 256u);
    EXPECT_EQ(c[0], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(c[255], (std::array<int, 3>{252, 252, 252}));
    for (size_t i = 1; i < c.size(); ++i) {
        EXPECT_EQ(c[i][0], c[i][1]);
        EXPECT_EQ(c[i][1], c[i][2]);
        EXPECT_GE(c[i][0], c[i - 1][0]) << i;
    }
}

// The frothy-basin maps: each shipped file is what the generator writes; entry
// 0 is black and each attractor's band of (colors - 1) / max(attractors, 3)
// entries is one hue growing darker, the bands starting where the frothy
// colouring puts attractor n (1 + (n - 1) x shades).
TEST(FrothColorMaps, ShippedFilesMatchTheGeneratorAndTheAttractorBands)
{
    using RGB = std::array<int, 3>;
    const struct {
        const char* name;
        int attractors, colors;
    } maps[] = {{"froth3", 3, 256}, {"froth6", 6, 256}, {"froth316", 3, 16}, {"froth616", 6, 16}};
    for (const auto& m : maps) {
        SCOPED_TRACE(m.name);
        std::string shipped = read_file(std::string(PELGRAVE_SOURCE_DIR) + "/data/" + m.name + ".map");
        EXPECT_EQ(shipped, run_generator(m.name));
        std::vector<std::array<int, 3>> c = parse(shipped);
        ASSERT_EQ(c.size(), 256u);
        EXPECT_EQ(c[0], (RGB{0, 0, 0}));
        const int shades = (m.colors - 1) / std::max(m.attractors, 3);
        std::vector<RGB> firsts;
        for (int n = 0; n < m.attractors; ++n) {
            const int first = 1 + n * shades;
            const RGB& top = c[size_t(first)];
            EXPECT_GT(top[0] + top[1] + top[2], 0) << "band " << n + 1;
            for (int k = 1; k < shades; ++k) {
                const RGB& e = c[size_t(first + k)];
                const RGB& before = c[size_t(first + k - 1)];
                for (int i = 0; i < 3; ++i) {
                    EXPECT_LE(e[i], before[i]) << "band " << n + 1 << " shade " << k;
                    // One hue: every component keeps its share of the brightest.
                    EXPECT_EQ(e[i] == 0, top[i] == 0) << "band " << n + 1 << " shade " << k;
                }
            }
            EXPECT_LT(c[size_t(first + shades - 1)][0] + c[size_t(first + shades - 1)][1] + c[size_t(first + shades - 1)][2],
                      top[0] + top[1] + top[2]);
            for (const RGB& other : firsts)
                EXPECT_NE(other, top) << "bands " << n + 1 << " share a hue";
            firsts.push_back(top);
        }
        for (int i = 1 + m.attractors * shades; i < 256; ++i)
            EXPECT_EQ(c[size_t(i)], (RGB{0, 0, 0})) << i;
    }
}
