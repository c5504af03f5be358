// mirror_image: the pixel swaps of the three mirrors, their polling, the
// mirrored parallelogram of the view (double and Bigfloat corners), and the
// cases it refuses.
#include "files/mirror_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "files/image_info.h"
#include "formulas/bignum/bignum.h"
#include "formulas/type_table.h"
#include "shell/engine_loop.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/run_state.h"
#include "support/image_test_support.h"

namespace {

using Corners = std::array<double, 6>;   // xmin, xmax, ymin, ymax, x3rd, y3rd

Corners view_corners() { return {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd}; }
void set_view(const Corners& c)
{
    view_xmin = c[0];
    view_xmax = c[1];
    view_ymin = c[2];
    view_ymax = c[3];
    view_x3rd = c[4];
    view_y3rd = c[5];
}
Corners saved_corners()
{
    Corners c;
    for (int i = 0; i < 6; ++i) c[size_t(i)] = saved_view_corners[i];
    return c;
}

// A rotated and skewed view with dyadic corners: top-left (-2, 1.5),
// bottom-right (1, -1.25), bottom-left (-1.5, -1.75), so top-right (0.5, 2).
constexpr Corners rotated = {-2.0, 1.0, -1.25, 1.5, -1.5, -1.75};

// Polls that report an event from the (events_after + 1)-th call on.
int poll_count = 0;
int events_after = 1 << 30;
int16_t poll_with_event()
{
    ++poll_count;
    return poll_count > events_after ? 1 : 0;
}

class MirrorImage : public image_test::ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        poll_events = poll_with_event;
        poll_count = 0;
        events_after = 1 << 30;
        set_type("mandel");
        calc_status = 3;
        bf_math = 0;
        pending_zoom_factor = 0.0;
        set_view(rotated);
        for (double& c : saved_view_corners) c = 0.0;
    }
    void TearDown() override
    {
        reset_bignum_precision();
        pending_zoom_factor = 0.0;
        ImageServicesTest::TearDown();
    }
    static void set_type(const char* name)
    {
        fractal_type = type_index(name);
        ASSERT_GE(fractal_type, 0) << name;
        current_type_entry = &fractalspecific[fractal_type];
    }
    // An image whose pixel (x, y) holds 1 + x + 10 y.
    void numbered_image(int16_t width, int16_t height)
    {
        make_image(width, height, 256);
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) dib_put_pixel(x, y, int16_t(1 + x + 10 * y));
        }
    }
    static std::vector<std::vector<int>> pixels()
    {
        std::vector<std::vector<int>> rows(static_cast<size_t>(ydots), std::vector<int>(static_cast<size_t>(xdots)));
        for (int16_t y = 0; y < ydots; ++y) {
            for (int16_t x = 0; x < xdots; ++x) rows[size_t(y)][size_t(x)] = dib_get_pixel(x, y);
        }
        return rows;
    }
};

TEST_F(MirrorImage, EachMirrorMovesThePixelsAndPollsOncePerColumnOrRow)
{
    using Rows = std::vector<std::vector<int>>;
    struct Case {
        int16_t command, width, height;
        Rows expected;
        int polls;
    };
    const Case cases[] = {
        // Three wide: the middle column stays.
        {24, 3, 2, {{3, 2, 1}, {13, 12, 11}}, 1},
        {24, 4, 2, {{4, 3, 2, 1}, {14, 13, 12, 11}}, 2},
        // Three high: the middle row stays.
        {25, 3, 3, {{21, 22, 23}, {11, 12, 13}, {1, 2, 3}}, 1},
        {25, 2, 4, {{31, 32}, {21, 22}, {11, 12}, {1, 2}}, 2},
        // Both goes by columns: the swapped columns are turned upside down,
        // an odd middle column is left as it was.
        {26, 3, 3, {{23, 2, 21}, {13, 12, 11}, {3, 22, 1}}, 1},
        {26, 4, 2, {{14, 13, 12, 11}, {4, 3, 2, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " on " << c.width << " x " << c.height);
        numbered_image(c.width, c.height);
        poll_count = 0;
        calc_status = 3;
        EXPECT_EQ(mirror_image(c.command), 1);
        EXPECT_EQ(pixels(), c.expected);
        EXPECT_EQ(poll_count, c.polls);
        EXPECT_EQ(calc_status, 0);
    }
}

TEST_F(MirrorImage, AnEventStopsTheSwappingButNotTheCornersNorTheStatus)
{
    struct Case {
        int16_t command;
        int events_after;
        int swapped;   // columns (24, 26) or rows (25) swapped from each edge
    };
    const Case cases[] = {{24, 0, 0}, {24, 2, 2}, {25, 1, 1}, {26, 3, 3}};
    // 8 x 4: few enough pixels written that the bitmap's refresh never polls.
    constexpr int w = 8, h = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " with an event after " << c.events_after);
        numbered_image(w, h);
        const auto before = pixels();
        poll_count = 0;
        events_after = c.events_after;
        calc_status = 4;
        set_view(rotated);
        EXPECT_EQ(mirror_image(c.command), 1);
        EXPECT_EQ(poll_count, c.events_after + 1);
        const auto after = pixels();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int line = c.command == 25 ? y : x, lines = c.command == 25 ? h : w;
                const bool moved = line < c.swapped || line >= lines - c.swapped;
                const int from_x = (c.command == 25 || !moved) ? x : w - 1 - x;
                const int from_y = (c.command == 24 || !moved) ? y : h - 1 - y;
                EXPECT_EQ(after[size_t(y)][size_t(x)], before[size_t(from_y)][size_t(from_x)]) << x << "," << y;
            }
        }
        EXPECT_NE(view_corners(), rotated);
        EXPECT_EQ(calc_status, 0);
    }
}

TEST_F(MirrorImage, TheViewParallelogramIsMirroredIntoTheSavedCornersAndBackExactly)
{
    struct Case {
        int16_t command;
        Corners expected;
        int16_t calc_status;   // any but 1 and 2 becomes 0
    };
    // Top-left (xmin, ymax), bottom-right (xmax, ymin), bottom-left (x3rd,
    // y3rd), top-right (0.5, 2).
    const Case cases[] = {
        // Top-left <- top-right, bottom-right <- bottom-left, bottom-left <- bottom-right.
        {24, {0.5, -1.5, -1.75, 2.0, 1.0, -1.25}, -1},
        // Top-left <- bottom-left, bottom-right <- top-right, bottom-left <- top-left.
        {25, {-1.5, 0.5, 2.0, -1.75, -2.0, 1.5}, 3},
        // Top-left <- bottom-right, bottom-right <- top-left, bottom-left <- top-right.
        {26, {1.0, -2.0, 1.5, -1.25, 0.5, 2.0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        numbered_image(4, 4);
        set_view(rotated);
        calc_status = c.calc_status;
        EXPECT_EQ(mirror_image(c.command), 1);
        EXPECT_EQ(view_corners(), c.expected);
        EXPECT_EQ(saved_corners(), c.expected);
        EXPECT_EQ(calc_status, 0);
        // The same mirror again gives the view and the image back.
        EXPECT_EQ(mirror_image(c.command), 1);
        EXPECT_EQ(view_corners(), rotated);
        EXPECT_EQ(saved_corners(), rotated);
        numbered_image(4, 4);
        const auto fresh = pixels();
        mirror_image(c.command);
        mirror_image(c.command);
        EXPECT_EQ(pixels(), fresh);
    }
}

TEST_F(MirrorImage, RefusedForATypeThatCannotRotateAndWhileCalculatingOrResumable)
{
    struct Case {
        const char* type;
        int16_t calc_status;
    };
    const Case cases[] = {{"bifurcation", 0}, {"julibrot", 3}, {"mandel", 1}, {"mandel", 2}};
    for (const Case& c : cases) {
        for (int16_t command : {int16_t(24), int16_t(25), int16_t(26)}) {
            SCOPED_TRACE(testing::Message() << c.type << " with calc_status " << c.calc_status << ", " << command);
            set_type(c.type);
            numbered_image(4, 4);
            const auto before = pixels();
            calc_status = c.calc_status;
            set_view(rotated);
            for (double& s : saved_view_corners) s = 7.0;
            poll_count = 0;
            EXPECT_EQ(mirror_image(command), 0);
            EXPECT_EQ(pixels(), before);
            EXPECT_EQ(view_corners(), rotated);
            EXPECT_EQ(saved_corners(), Corners({7, 7, 7, 7, 7, 7}));
            EXPECT_EQ(calc_status, c.calc_status);
            EXPECT_EQ(poll_count, 0);
        }
    }
    // Neither is any other command taken for a mirror.
    set_type("mandel");
    calc_status = 3;
    for (int16_t command : {int16_t(23), int16_t(27)}) {
        EXPECT_EQ(mirror_image(command), 0) << command;
        EXPECT_EQ(view_corners(), rotated);
        EXPECT_EQ(calc_status, 3);
    }
}

TEST_F(MirrorImage, WithoutArbitraryPrecisionAZoomPreviewIsMirroredAsShown)
{
    numbered_image(4, 4);
    for (int i = 0; i < 6; ++i) saved_view_corners[i] = 100.0 + i;
    pending_zoom_factor = 0.5;
    EXPECT_EQ(mirror_image(26), 1);
    EXPECT_EQ(pending_zoom_factor, 0.5);
    EXPECT_EQ(view_corners(), Corners({1.0, -2.0, 1.5, -1.25, 0.5, 2.0}));
}

// ---- Arbitrary precision ----

// Offsets from 0.36024044343761436323 and 0.64131306106480317486 in units
// of the 40th digit after the point.
struct DeepCorners {
    int xmin, xmax, ymin, ymax, x3rd, y3rd;
};

std::string deep_x(int units)
{
    char text[64];
    std::snprintf(text, sizeof text, "0.36024044343761436323%020d", units);
    return text;
}
std::string deep_y(int units)
{
    char text[64];
    std::snprintf(text, sizeof text, "0.64131306106480317486%020d", units);
    return text;
}
std::array<std::string, 6> deep_texts(const DeepCorners& c)
{
    return {deep_x(c.xmin), deep_x(c.xmax), deep_y(c.ymin), deep_y(c.ymax), deep_x(c.x3rd), deep_y(c.y3rd)};
}

// The six Bigfloats at the slots, written with 40 digits.
std::array<std::string, 6> big_texts(const uint16_t* slots)
{
    std::array<std::string, 6> out;
    for (int i = 0; i < 6; ++i) out[size_t(i)] = bf_to_string_safe(40, slots[i]);
    return out;
}
// The same texts read into Bigfloats and written back, so that the two sides
// compare in one form.
std::array<std::string, 6> as_written(const std::array<std::string, 6>& texts)
{
    BignumStackMark stack;
    const BigOffset t = bf_stack_temp();
    std::array<std::string, 6> out;
    for (int i = 0; i < 6; ++i) out[size_t(i)] = bf_to_string_safe(40, bf_from_string(t, texts[size_t(i)]));
    return out;
}
void set_big(uint16_t* slots, const std::array<std::string, 6>& texts)
{
    for (int i = 0; i < 6; ++i) bf_from_string(slots[i], texts[size_t(i)]);
}
std::vector<uint8_t> big_bytes(const uint16_t* slots)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 6; ++i) {
        const uint8_t* p = bignum_bytes(slots[i], uint32_t(bflength + 2));
        out.insert(out.end(), p, p + bflength + 2);
    }
    return out;
}

TEST_F(MirrorImage, ADeepViewCancelsAPendingZoomAndMirrorsTheBigfloatCorners)
{
    // The view before the zoom preview, rotated: top-left (100, 700),
    // bottom-right (900, 100), bottom-left (200, 50), top-right (800, 750).
    const DeepCorners view = {100, 900, 100, 700, 200, 50};
    // The previewed zoom on show.
    const DeepCorners preview = {300, 600, 300, 500, 350, 250};
    struct Case {
        int16_t command;
        DeepCorners expected;
    };
    const Case cases[] = {
        {24, {800, 200, 50, 750, 900, 100}},
        {25, {200, 800, 750, 50, 100, 700}},
        {26, {900, 100, 700, 100, 800, 750}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        numbered_image(4, 4);
        set_type("*mandel");
        set_bignum_precision(40);
        ASSERT_NE(bf_math, 0);
        ASSERT_GE(bf_decimals, 40);
        set_big(saved_corners_big, deep_texts(view));
        for (int i = 0; i < 6; ++i) saved_view_corners[i] = double(bf_to_long_double(saved_corners_big[i]));
        const Corners view_doubles = saved_corners();
        set_big(view_corners_big, deep_texts(preview));
        set_view({0.5, 0.75, 0.25, 0.5, 0.5, 0.25});
        const std::vector<uint8_t> view_bytes = big_bytes(saved_corners_big);
        pending_zoom_factor = 0.25;
        calc_status = 4;

        EXPECT_EQ(mirror_image(c.command), 1);
        EXPECT_EQ(pending_zoom_factor, 0.0);
        EXPECT_EQ(calc_status, 0);
        const auto expected = as_written(deep_texts(c.expected));
        EXPECT_EQ(big_texts(view_corners_big), expected);
        EXPECT_EQ(big_texts(saved_corners_big), expected);
        // The double corners are those of the view the preview was cancelled
        // to (doubles cannot tell its corners apart, so any mirror of them
        // is the same six numbers).
        ASSERT_EQ(view_doubles[0], view_doubles[1]);
        EXPECT_EQ(view_corners(), view_doubles);
        EXPECT_EQ(saved_corners(), view_doubles);

        // Mirrored again, the view comes back to the last bit.
        EXPECT_EQ(mirror_image(c.command), 1);
        EXPECT_EQ(big_texts(view_corners_big), as_written(deep_texts(view)));
        EXPECT_EQ(big_bytes(view_corners_big), view_bytes);
        EXPECT_EQ(view_corners(), view_doubles);
        reset_bignum_precision();
    }
}

}  // namespace
