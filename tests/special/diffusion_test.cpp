// Diffusion-limited aggregation: a reference cluster, the launch areas and
// seed pixels, the colour rate, and resume data that must be a launch area
// the drawing can have reached.
#include <cstring>

#include "special_support.h"

#include "services/display_hooks.h"
#include "engine/calc_setup.h"
#include "formulas/type_routines.h"
#include "engine/compute_image.h"
#include <algorithm>
#include <limits>

using namespace special_test;

namespace {

std::vector<int> written_colors;
void recording_writer(int16_t x, int16_t y, int16_t color)
{
    written_colors.push_back(color);
    dib_put_pixel(x, y, color);
}

// The type's set-up with the recorder installed first.
int16_t recording_setup()
{
    write_pixel_hook = recording_writer;
    const int16_t r = trivial_image_setup();
    reset_display_hooks();
    return r;
}

class Diffusion : public SpecialTest {
protected:
    void use_diffusion(int16_t w, int16_t h, double border, double mode, double rate = 0, int16_t colors = 256)
    {
        use("diffusion", w, h, colors);
        param_values[0] = border;
        param_values[1] = mode;
        param_values[2] = rate;
    }
    // Resumes with the given resume data on a cleared image and stops at the
    // first walk step, so that the launch area used is stored again.
    void resume_and_stop(uint16_t version, const std::vector<uint8_t>& bytes)
    {
        make_image(xdots, ydots, color_count);
        set_resume_bytes(version, bytes);
        calc_status = 2;
        stop_on_resume();
    }
    void stop_on_resume()
    {
        engine_test::interrupt_at_poll = 1;
        engine_test::poll_count = 0;
        engine_test::event_pending = false;
        setup_image_math();
        compute_image();
    }
    // The launch area an interruption at the first walk step stores.
    std::vector<int16_t> first_area()
    {
        draw(1);
        EXPECT_EQ(calc_status, 2);
        return resume_words();
    }
};

TEST_F(Diffusion, FallingClusterEqualsTheReference)
{
    use_diffusion(40, 30, 10, 1);
    rseed = 5;
    ASSERT_EQ(draw(), 0);
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(pixels(), load_fixture("diffusion_falling_40x30_seed5").values);
}

TEST_F(Diffusion, LaunchAreasOfTheModes)
{
    struct Case {
        double border, mode;
        std::vector<int16_t> area;   // xmax, xmin, ymax, ymin (mode 2: three words and the radius)
    };
    const Case cases[] = {
        {10, 0, {330, 310, 250, 230}},
        {0, 0, {330, 310, 250, 230}},    // border 0 gives 10
        {-4, 5, {330, 310, 250, 230}},   // and type 5 the central mode
        {10, -1, {330, 310, 250, 230}},
        {25, 0, {345, 295, 265, 215}},
        {10, 1, {330, 310, 0, 470}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.border);
        use_diffusion(640, 480, c.border, c.mode);
        EXPECT_EQ(first_area(), c.area);
    }
}

TEST_F(Diffusion, SquareCavityFrameAndRadius)
{
    for (auto size : {std::pair<int16_t, int16_t>{640, 480}, std::pair<int16_t, int16_t>{30, 40}}) {
        use_diffusion(size.first, size.second, 10, 2);
        draw(1);
        ASSERT_EQ(calc_status, 2);
        std::vector<uint8_t> bytes(static_cast<size_t>(resume_length), 0);
        copy_from_handle(bytes.data(), 1, resume_length, 0, resume_handle);
        ASSERT_EQ(bytes.size(), 12u);
        float radius;
        std::memcpy(&radius, &bytes[8], 4);
        const int side = std::min(size.first, size.second);
        EXPECT_EQ(radius, float(side - 10));
        // Only the seed frame is drawn: a square of the smaller side, centred.
        const std::vector<int> p = pixels();
        const int w = size.first, h = size.second;
        const int left = w > h ? w / 2 - h / 2 : 0, top = w > h ? 0 : h / 2 - w / 2;
        const int right = w > h ? w / 2 + h / 2 : w - 1, bottom = w > h ? h - 1 : h / 2 + w / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool frame = ((x == left || x == right) && y >= top && y <= bottom) ||
                                   ((y == top || y == bottom) && x >= left && x <= right);
                ASSERT_EQ(p[size_t(y * w + x)], frame ? 1 : 0) << x << "," << y;
            }
    }
    const std::vector<int> last = pixels();
    EXPECT_EQ(int(std::count(last.begin(), last.end(), 1)), 4 * 30 - 4 + 2);   // the 31-pixel sides of 30..40
}

TEST_F(Diffusion, EveryModeGrowsToItsEnd)
{
    for (double mode : {0.0, 1.0, 2.0}) {
        SCOPED_TRACE(mode);
        use_diffusion(40, 30, 5, mode);
        ASSERT_EQ(draw(), 0);
        EXPECT_EQ(calc_status, 4);
        const std::vector<int> p = pixels();
        int cluster = 0;
        for (int v : p)
            cluster += v != 0;
        EXPECT_GT(cluster, 40);
        if (mode == 1) {
            // The launch line reached row 0: something stuck within the border of it.
            int highest = 30;
            for (size_t i = 0; i < p.size(); ++i)
                if (p[i] != 0)
                    highest = std::min(highest, int(i / 40));
            EXPECT_LE(highest, 5);
        }
    }
}

TEST_F(Diffusion, ColourRateAdvancesEveryRateParticlesWrappingTo1)
{
    use_diffusion(40, 30, 10, 1, 3, 16);
    current_type_entry->image_setup = recording_setup;
    written_colors.clear();
    ASSERT_EQ(draw(), 0);
    ASSERT_GT(written_colors.size(), 40u + 48u);
    std::vector<int> stuck(written_colors.begin() + 40, written_colors.begin() + 40 + 48);
    std::vector<int> want;
    for (int c = 1; c <= 15; ++c)
        want.insert(want.end(), {c, c, c});
    want.insert(want.end(), {1, 1, 1});
    EXPECT_EQ(stuck, want);
}

TEST_F(Diffusion, SeedRuleHoldsOnResumeToo)
{
    use_diffusion(40, 30, 10, 0);
    rseed_given = 0;
    rseed = 20;
    draw(3);
    ASSERT_EQ(calc_status, 2);
    EXPECT_EQ(rseed, 21);
    ASSERT_EQ(continue_drawing(), 0);
    EXPECT_EQ(rseed, 22);
    EXPECT_EQ(calc_status, 4);
}

TEST_F(Diffusion, ResumeKeepsTheLaunchBox)
{
    use_diffusion(40, 30, 5, 0);
    ASSERT_EQ(draw(), 0);
    const int polls = engine_test::poll_count;
    draw(polls / 2);
    ASSERT_EQ(calc_status, 2);
    const std::vector<int16_t> box = resume_words();
    ASSERT_EQ(box.size(), 4u);
    EXPECT_GT(box[0], 25);   // widened from 20..25 .. 15..20 on the way
    // Resumed and stopped at once: the same box again.
    stop_on_resume();
    ASSERT_EQ(calc_status, 2);
    EXPECT_EQ(resume_words(), box);
    // And to the end.
    ASSERT_EQ(continue_drawing(), 0);
    EXPECT_EQ(calc_status, 4);
}

TEST_F(Diffusion, ResumeDataMustBeAReachableLaunchArea)
{
    struct Case {
        double mode;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> area_used;
    };
    const std::vector<int16_t> start0 = {330, 310, 250, 230};
    const Case cases[] = {
        {0, words_as_bytes({332, 308, 252, 228}), {332, 308, 252, 228}},   // widened by 2: kept
        {0, words_as_bytes({330, 310, 250}), start0},                      // short
        {0, words_as_bytes({330, 310, 250, 230, 0}), start0},              // long
        {0, words_as_bytes({332, 308, 252, 230}), start0},                 // not widened alike
        {0, words_as_bytes({329, 311, 249, 231}), start0},                 // narrower than the start
        {0, words_as_bytes({-32768, 32767, 250, 230}), start0},
        {0, words_as_bytes({640, 0, 480, -80}), start0},                   // past the end
        {1, words_as_bytes({330, 310, 0, 400}), {330, 310, 0, 400}},       // lowered: kept
        {1, words_as_bytes({330, 310, 0, 471}), {330, 310, 0, 470}},       // above the start
        {1, words_as_bytes({331, 310, 0, 400}), {330, 310, 0, 470}},
        {1, words_as_bytes({330, 310, 0, -3}), {330, 310, 0, 470}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        use_diffusion(640, 480, 10, c.mode);
        resume_and_stop(c.mode == 0 ? 99 : 1, c.bytes);
        ASSERT_EQ(calc_status, 2);
        EXPECT_EQ(resume_words(), c.area_used);
    }
}

TEST_F(Diffusion, BadRadiusStartsAfresh)
{
    auto radius_bytes = [](float r) {
        std::vector<uint8_t> b = words_as_bytes({0, 0, 0});
        uint8_t f[4];
        std::memcpy(f, &r, 4);
        b.insert(b.end(), f, f + 4);
        return b;
    };
    struct Case {
        float given, used;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{400, 400}, Case{471, 470}, Case{400.5f, 470}, Case{nan, 470}, Case{-5, 470}}) {
        SCOPED_TRACE(c.given);
        use_diffusion(640, 480, 10, 2);
        resume_and_stop(1, radius_bytes(c.given));
        ASSERT_EQ(calc_status, 2);
        std::vector<uint8_t> bytes(static_cast<size_t>(resume_length), 0);
        copy_from_handle(bytes.data(), 1, resume_length, 0, resume_handle);
        float r;
        std::memcpy(&r, &bytes[8], 4);
        EXPECT_EQ(r, c.used);
    }
}

}  // namespace
