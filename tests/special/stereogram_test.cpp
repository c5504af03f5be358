// The random-dot stereogram on a 16 x 3 fixture: its rows against an
// independent script of the algorithm, the bars and their removal, the
// largest separations at depth 0, the refusals and the image map.
#include "special/stereogram.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "files/gif_test_support.h"
#include "files/keyword_rows_3d.h"
#include "files/utilities.h"
#include "platform/runtime.h"
#include "platform/timers.h"
#include "state/stereogram_state.h"

namespace {

std::vector<int16_t> keys_to_give;
int polls_before_event = -1;   // -1: no event
int16_t scripted_poll()
{
    if (polls_before_event == 0) return 27;
    if (polls_before_event > 0) --polls_before_event;
    return 0;
}
int16_t scripted_wait()
{
    if (keys_to_give.empty()) return 27;
    const int16_t k = keys_to_give.front();
    keys_to_give.erase(keys_to_give.begin());
    return k;
}

// The algorithm as a separate script: the generator's rand, the depth
// pass, the separations and the link walk, the rows in place.
const char* script = R"PY(
import sys
w, h, colors, depth, seed = 16, 3, 16, int(sys.argv[1]), int(sys.argv[2])
img = [list(map(int, r.split(','))) for r in sys.argv[3].split(';')]
state = seed & 0xFFFF
def rnd():
    global state
    state = (state * 214013 + 2531011) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q
wf = max(0.67 * 10.0, 1.0)
maxsep = w // 8
rev = 1 if depth < 0 else 0
scale = abs(tdiv(w * depth, 4000)) + 1
lo = min(min(r) for r in img); hi = max(max(r) for r in img)
rng = hi - lo + 1
for r in range(h):
    dots = [rnd() % colors for _ in range(w)]
    link = list(range(w))
    for i in range(w):
        d = img[r][i]
        if rev: s = maxsep - tdiv((d - lo) * scale, rng)
        else: s = maxsep - tdiv((rng - d + lo) * scale, rng)
        s = int(s * 10.0 / wf)
        left = i - tdiv(s + (s & r & 1), 2)
        right = left + s
        if left >= 0 and right < w and left < right:
            k = link[left]; rounds = 0
            while k != left and k != right and rounds < w:
                if k > right:
                    link[left] = right; left, right = right, k
                else:
                    left = k
                k = link[left]; rounds += 1
            link[left] = right
    col = [0] * w
    for i in range(w - 1, -1, -1):
        col[i] = dots[i] if link[i] == i else col[link[i]]
    img[r] = col
print(';'.join(','.join(map(str, r)) for r in img))
)PY";

class Stereogram : public gif_test::GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        make_image(16, 3, 16);
        poll_events = scripted_poll;
        wait_for_event = scripted_wait;
        polls_before_event = -1;
        keys_to_give.clear();
        stereogram_depth = 2000;
        monitorwidth = 10.0;
        threed_usegrayscale = 0;
        calibration_bars = 0;
        use_image_map = 0;
        manual_clock_on(1234);
        push_back_key(0);
        for (int i = 0; i < 256; ++i) color_palette[i][0] = color_palette[i][1] = color_palette[i][2] = uint8_t(i % 64);
    }
    void TearDown() override
    {
        manual_clock_off();
        GifTest::TearDown();
    }
    void paint(const std::vector<std::vector<int>>& rows)
    {
        for (int16_t y = 0; y < ydots; ++y)
            for (int16_t x = 0; x < xdots; ++x) dib_put_pixel(x, y, int16_t(rows[size_t(y)][size_t(x)]));
    }
    std::string image_text() const
    {
        std::string out;
        for (int16_t y = 0; y < ydots; ++y) {
            if (y) out += ";";
            for (int16_t x = 0; x < xdots; ++x) out += (x ? "," : "") + std::to_string(dib_get_pixel(x, y));
        }
        return out;
    }
};

const std::vector<std::vector<int>> depths = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                              {15, 15, 3, 3, 3, 9, 9, 9, 0, 0, 7, 7, 7, 12, 12, 1},
                                              {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}};

TEST_F(Stereogram, RowsEqualTheScriptsRun)
{
    if (!gif_test::require_tool("python3 -c 1", "python3")) return;
    for (int16_t depth : {int16_t(2000), int16_t(-2000), int16_t(100)}) {
        paint(depths);
        stereogram_depth = depth;
        const std::string before = image_text();
        keys_to_give = {'x'};
        EXPECT_EQ(make_stereogram(), 0);
        { std::ofstream(path("stereo.py")) << script; }
        const std::string command = "python3 '" + path("stereo.py") + "' " + std::to_string(depth) + " " +
                                    std::to_string(calendar_seconds()) + " '" + before + "'";
        std::string expected = gif_test::run_command(command);
        while (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(image_text(), expected) << depth;
        EXPECT_EQ(push_back_key(0), 'x');
    }
}

TEST_F(Stereogram, BarsOnAndOffRestoreEveryPixel)
{
    make_image(64, 40, 16);
    for (int16_t y = 0; y < 40; ++y)
        for (int16_t x = 0; x < 64; ++x) dib_put_pixel(x, y, int16_t((x / 9 + y / 7) % 16));
    calibration_bars = 1;
    // Escape ends the loop and is stored as 255; Space took the bars off,
    // Enter put them on again, Space off once more.
    keys_to_give = {' ', 13, ' ', 27};
    EXPECT_EQ(make_stereogram(), 0);
    const std::vector<uint8_t> off = pixels();
    // Run again with the bars left on: they differ from the image without.
    keys_to_give = {27};
    make_image(64, 40, 16);
    for (int16_t y = 0; y < 40; ++y)
        for (int16_t x = 0; x < 64; ++x) dib_put_pixel(x, y, int16_t((x / 9 + y / 7) % 16));
    EXPECT_EQ(make_stereogram(), 0);
    const std::vector<uint8_t> on = pixels();
    int differing = 0, fifteen = 0;
    for (size_t i = 0; i < on.size(); ++i)
        if (on[i] != off[i]) {
            ++differing;
            if (on[i] == 15) ++fifteen;
        }
    EXPECT_GT(differing, 0);
    EXPECT_EQ(differing, fifteen);   // only bar pixels differ
    EXPECT_EQ(push_back_key(0), 255);
    // Taken off, the bars leave exactly the stereogram made without them.
    calibration_bars = 0;
    keys_to_give = {27};
    make_image(64, 40, 16);
    for (int16_t y = 0; y < 40; ++y)
        for (int16_t x = 0; x < 64; ++x) dib_put_pixel(x, y, int16_t((x / 9 + y / 7) % 16));
    EXPECT_EQ(make_stereogram(), 0);
    EXPECT_EQ(pixels(), off);
}

TEST_F(Stereogram, DepthZeroGivesTheLargestSeparations)
{
    // A flat image at the lowest depth, with a depth scale of 1: every
    // separation is the largest (160 / 8 = 20) when reversed, else one less;
    // with the width factor 6.7 they become 200 / 6.7 -> 29 and 190 / 6.7 -> 28
    // pixels, the distance at which every colour repeats.
    struct Case { int16_t depth; int16_t distance; };
    for (const Case c : {Case{0, 28}, Case{-1, 29}, Case{-24, 29}, Case{24, 28}}) {
        make_image(160, 4, 16);
        stereogram_depth = c.depth;
        keys_to_give = {27};
        EXPECT_EQ(make_stereogram(), 0);
        for (int16_t y = 0; y < 4; ++y)
            for (int16_t x = 0; x + c.distance < 160; ++x)
                ASSERT_EQ(dib_get_pixel(x, y), dib_get_pixel(int16_t(x + c.distance), y)) << c.depth << " " << x << "," << y;
        // Not a shorter period: the random dots differ somewhere at distance - 1.
        bool differs = false;
        for (int16_t x = 0; x + c.distance - 1 < 160; ++x)
            differs |= dib_get_pixel(x, 0) != dib_get_pixel(int16_t(x + c.distance - 1), 0);
        EXPECT_TRUE(differs) << c.depth;
    }
}

TEST_F(Stereogram, RefusalsAndInterruptions)
{
    paint(depths);
    const std::vector<uint8_t> kept = pixels();
    const uint8_t kept_entry = color_palette[5][0];
    // Too wide: message, image unchanged.
    const int16_t width = xdots;
    xdots = 2049;
    EXPECT_EQ(make_stereogram(), 1);
    xdots = width;
    EXPECT_EQ(pixels(), kept);
    bool told = false;
    for (const headless::Event& e : headless::events())
        if (e.kind == headless::EventKind::Box && e.text == "Stereo not allowed with resolution > 2048 pixels wide") told = true;
    EXPECT_TRUE(told);
    // An event in the depth pass: 1, nothing drawn, the palette as it was.
    polls_before_event = 1;
    EXPECT_EQ(make_stereogram(), 1);
    EXPECT_EQ(pixels(), kept);
    EXPECT_EQ(color_palette[5][0], kept_entry);
}

TEST_F(Stereogram, ImageMapFromTheChosenNameRepeatsDownward)
{
    // A 16 x 2 map of its own colours: row 2 of the screen takes the map's
    // row 0 again.  restore_name comes back afterwards.
    make_image(16, 2, 16);
    for (int16_t y = 0; y < 2; ++y)
        for (int16_t x = 0; x < 16; ++x) dib_put_pixel(x, y, int16_t(1 + x % 5 + y * 5));
    ASSERT_EQ(save_as("map.gif"), 0);
    make_image(16, 3, 16);   // all depth 0: flat
    std::snprintf(image_map_name, sizeof image_map_name, "map.gif");
    std::snprintf(restore_name, sizeof restore_name, "current.gif");
    use_image_map = 1;
    stereogram_depth = 0;
    keys_to_give = {27};
    EXPECT_EQ(make_stereogram(), 0);
    EXPECT_STREQ(restore_name, "current.gif");
    for (int16_t x = 0; x < 16; ++x) EXPECT_EQ(dib_get_pixel(x, 2), dib_get_pixel(x, 0)) << x;
    bool some_map_colour = false;
    for (int16_t x = 0; x < 16; ++x) some_map_colour |= dib_get_pixel(x, 1) >= 6;
    EXPECT_TRUE(some_map_colour);
}

TEST_F(Stereogram, SaveKeySavesTheImage)
{
    paint(depths);
    std::snprintf(savename, sizeof savename, "stereo.gif");
    overwrite = 1;
    keys_to_give = {'s', 27};
    EXPECT_EQ(make_stereogram(), 0);
    EXPECT_TRUE(std::filesystem::exists(path("stereo.gif")));
}

}   // namespace
