// The images of the drawing methods against one another (periodicity off):
// '1', '2', '3' and 'd' give the same image; every pixel that 'g', 'b' or
// 't' computes has its one-pass value; every method is deterministic.
#include <cstring>

#include "support/engine_harness.h"

#include "state/engine_state.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"

using namespace engine_test;

namespace {

const View views[] = {
    {"mandel on-axis", 0, -2.5, 1.5, -1.5, 1.5, 0, 0},
    {"mandel off-axis", 0, -0.9, 0.1, 0.15, 0.9, 0, 0},
    {"julia on-axis", 1, -2.0, 2.0, -1.5, 1.5, 0.3, 0.6},
    {"julia off-axis", 1, 0.05, 1.25, 0.2, 1.1, -0.75, 0.12},
};

struct Size {
    int16_t w, h;
};
const Size sizes[] = {{64, 48}, {100, 37}, {256, 256}, {300, 200}, {700, 40}};

struct Setting {
    const char* name;
    void (*apply)();
};
const Setting settings[] = {
    {"plain", [] {}},
    {"inside maxiter, outside real", [] { inside = -1; outside = -2; }},
    {"inside zmag, outside summ", [] { inside = -59; outside = -5; }},
    {"inside bof60, outside atan", [] { inside = -60; outside = -6; }},
    {"inside period, outside tdis", [] { inside = -102; outside = -8; }},
    {"inside atan, outside fmod", [] { inside = -104; outside = -7; }},
    {"inside epsiloncross", [] { inside = -100; }},
    {"outside colour 3", [] { outside = 3; }},
    {"decomposition 256", [] { decomp[0] = 256; }},
    {"biomorph 5", [] { biomorph = 5; }},
    {"fixed logmap 20", [] { logmap = 20; }},
    {"ranges", [] {
         const int16_t r[] = {3, 7, -1, 2, 30, 60};
         std::memcpy(ranges, r, sizeof r);
         ranges_count = 6;
     }},
    {"potential (float)", [] { potential[0] = 200; potential[1] = 1; potential[2] = 100; float_requested = 1; }},
    {"distance estimator (float)", [] { distest = 1; float_requested = 1; }},
};

const char methods[] = {'1', '2', '3', 'd', 'g', 'b', 't'};

class MethodComparison : public EngineTest {
protected:
    struct Result {
        std::vector<uint8_t> image;
        std::vector<PixelCall> calls;
        int16_t status;
    };

    Result draw(const View& v, Size s, const Setting& setting, char mode)
    {
        xdots = s.w;
        ydots = s.h;
        use_view(v);
        maxiter = 150;
        passes = mode;
        setting.apply();
        pixel_calls.clear();
        render();
        return Result{snapshot(), pixel_calls, calc_status};
    }

    void compare_all(const View& v, Size s, const Setting& setting)
    {
        SCOPED_TRACE(std::string(v.name) + ", " + std::to_string(s.w) + "x" + std::to_string(s.h) + ", " + setting.name);
        const Result one = draw(v, s, setting, '1');
        ASSERT_EQ(one.status, 4);
        for (char m : methods) {
            SCOPED_TRACE(std::string("mode ") + m);
            const Result r = draw(v, s, setting, m);
            ASSERT_EQ(r.status, 4);
            if (m == '1' || m == '2' || m == '3' || m == 'd') {
                EXPECT_EQ(first_difference(one.image, r.image, s.w), "");
            } else {
                int bad = 0;
                for (const PixelCall& c : r.calls) {
                    int expected = one.image[size_t(c.row) * s.w + c.col];
                    if (m == 'b' && expected == 0)
                        expected = 1;
                    if (c.color != expected && ++bad <= 3)
                        ADD_FAILURE() << "pixel (" << c.col << "," << c.row << ") computed " << c.color
                                      << ", one pass " << expected;
                }
                EXPECT_EQ(bad, 0);
            }
            const Result again = draw(v, s, setting, m);
            EXPECT_EQ(first_difference(r.image, again.image, s.w), "") << "not deterministic";
            EXPECT_EQ(r.calls.size(), again.calls.size());
        }
    }
};

}  // namespace

TEST_F(MethodComparison, EveryViewAndSize)
{
    for (const View& v : views)
        for (Size s : sizes)
            compare_all(v, s, settings[0]);
}

TEST_F(MethodComparison, EveryColouringSetting)
{
    for (const Setting& setting : settings)
        for (const View& v : {views[0], views[3]})
            for (Size s : {sizes[0], sizes[1]})
                compare_all(v, s, setting);
}

TEST_F(MethodComparison, GuessingBoundaryAndTesseralComputeFewerPixels)
{
    // The point of the three methods: on the default view they leave most
    // pixels to fills and guesses.
    for (char m : {'g', 'b', 't'}) {
        const auto r = draw(views[0], {256, 256}, settings[0], m);
        EXPECT_LT(r.calls.size(), size_t(256 * 256 / 2)) << m;
    }
}

TEST_F(MethodComparison, MirroredRowsAndGuessesMatchTheImage)
{
    // On the default view the axis lies between rows 23 and 24 of 48: every
    // method must leave row r equal to row 47 - r, whatever it wrote
    // directly, through the plotters or as mirrored spans; and the guesses
    // of 'g', 'b' and 't' agree with the one-pass image almost everywhere.
    const Result one = draw(views[0], {64, 48}, settings[0], '1');
    for (char m : methods) {
        for (Size s : {Size{64, 48}, Size{256, 256}}) {
            const Result r = draw(views[0], s, settings[0], m);
            int asymmetric = 0;
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x)
                    asymmetric += r.image[size_t(y) * s.w + x] != r.image[size_t(s.h - 1 - y) * s.w + x];
            EXPECT_EQ(asymmetric, 0) << m << " at " << s.w;
        }
        const Result r = draw(views[0], {64, 48}, settings[0], m);
        int differ = 0;
        for (size_t i = 0; i < r.image.size(); ++i)
            differ += r.image[i] != one.image[i] && !(m == 'b' && one.image[i] == 0 && r.image[i] == 1);
        EXPECT_LT(differ, int(r.image.size() / 30)) << m;
    }
    // Julia on its axis: origin symmetry, the image turned half round.
    for (char m : methods) {
        const Result r = draw(views[2], {64, 48}, settings[0], m);
        int asymmetric = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                asymmetric += r.image[size_t(y) * 64 + x] != r.image[size_t(47 - y) * 64 + (63 - x)];
        EXPECT_EQ(asymmetric, 0) << m;
    }
}
