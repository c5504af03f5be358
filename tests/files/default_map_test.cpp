#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using test_support::read_file;

std::string run_generator()
{
    std::string command = std::string("/usr/bin/python3 ") + PELGRAVE_SOURCE_DIR + "/tools/make_default_map.py";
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
