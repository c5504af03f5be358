// The drawing methods with a scripted pixel routine: which pixels each
// computes, in which order, and what they fill.
#include <algorithm>
#include <set>

#include "support/engine_harness.h"

#include "platform/headless.h"

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/symmetry.h"
#include "engine/watch.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "services/dib.h"
#include "services/display_hooks.h"

using namespace engine_test;

namespace {

class DrawingTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        make_image(640, 480);
        use_type(0);
        inside = 1;
        outside = -1;
    }
    std::set<std::pair<int, int>> computed() const
    {
        std::set<std::pair<int, int>> s;
        for (const PixelCall& c : pixel_calls)
            s.insert({c.col, c.row});
        return s;
    }
    int pixel(int x, int y) const { return dib_get_pixel(int16_t(x), int16_t(y)); }
};

}  // namespace

TEST_F(DrawingTest, OneAndTwoPassVisitingOrders)
{
    drawing_mode = '1';
    set_item(0, 2, 0, 2);
    ASSERT_EQ(draw_rows(2), 0);
    const std::vector<PixelCall> one = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                        {2, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}};
    EXPECT_EQ(pixel_calls, one);

    pixel_calls.clear();
    drawing_mode = '2';
    colour_of = [](int x, int y) { return int16_t(10 + x + 4 * y); };
    set_item(0, 3, 0, 3);
    ASSERT_EQ(draw_rows(1), 0);
    const std::vector<PixelCall> coarse = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    EXPECT_EQ(pixel_calls, coarse);
    // Each 2 x 2 cell shows its corner's colour.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(x, y), 10 + (x & ~1) + 4 * (y & ~1)) << x << "," << y;
    pixel_calls.clear();
    set_item(0, 3, 0, 3, 1);
    ASSERT_EQ(draw_rows(2), 0);
    EXPECT_EQ(pixel_calls.size(), 12u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(x, y), 10 + x + 4 * y);
}

TEST_F(DrawingTest, TwoPassCoarseCellsStayInsideAnOddItem)
{
    drawing_mode = '2';
    colour_of = [](int, int) { return int16_t(9); };
    set_item(10, 12, 20, 22);
    ASSERT_EQ(draw_rows(1), 0);
    for (int y = 19; y <= 24; ++y)
        for (int x = 9; x <= 14; ++x) {
            const bool in = x >= 10 && x <= 12 && y >= 20 && y <= 22;
            if (!in) {
                EXPECT_EQ(pixel(x, y), 0) << x << "," << y;
            }
        }
}

TEST_F(DrawingTest, DiffusionOrderAndGrowingBlocks)
{
    drawing_mode = 'd';
    fillcolor = -1;
    colour_of = [](int x, int y) { return int16_t(1 + ((x * 7 + y * 13) % 250)); };
    set_item(0, 255, 0, 255);
    diffusion_bits = 16;
    diffusion_limit = 1 << 16;
    interrupt_at_call = 3;   // stop at the third pixel
    EXPECT_EQ(draw_diffusion(), -1);
    ASSERT_GE(pixel_calls.size(), 2u);
    EXPECT_EQ(pixel_calls[0], (PixelCall{0, 0, 0}));
    EXPECT_EQ(pixel_calls[1], (PixelCall{128, 128, 0}));
    EXPECT_EQ(pixel_calls[2], (PixelCall{0, 128, 0}));
    EXPECT_EQ(diffusion_counter, 2);
    // The first pixel was drawn as the whole 256 x 256 block, the second as
    // a 128 x 128 square over its quarter.
    const int c0 = colour_of(0, 0), c1 = colour_of(128, 128);
    EXPECT_EQ(pixel(255, 0), c0);
    EXPECT_EQ(pixel(0, 255), c0);
    EXPECT_EQ(pixel(127, 127), c0);
    EXPECT_EQ(pixel(128, 128), c1);
    EXPECT_EQ(pixel(255, 255), c1);
    EXPECT_EQ(pixel(127, 255), c0);

    // The whole order starts at the corner, the centre, the other two quarters, then the first quarter's centre.
    pixel_calls.clear();
    interrupt_at_call = 0;
    event_pending = false;
    set_item(0, 255, 0, 255);
    ASSERT_EQ(draw_diffusion(), 0);
    ASSERT_EQ(pixel_calls.size(), size_t(256 * 256));
    const std::vector<PixelCall> start = {{0, 0, 0}, {128, 128, 0}, {0, 128, 0}, {128, 0, 0}, {64, 64, 0}};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), pixel_calls.begin()));
    EXPECT_EQ(computed().size(), size_t(256 * 256));
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 256; x += 13)
            EXPECT_EQ(pixel(x, y), colour_of(x, y));
}

TEST_F(DrawingTest, DiffusionPartialBlocks)
{
    drawing_mode = 'd';
    set_item(0, 299, 0, 199);
    diffusion_bits = 14;   // min(300, 200) = 200: 2 x trunc(log2 200)
    diffusion_limit = 1 << 14;
    ASSERT_EQ(draw_diffusion(), 0);
    EXPECT_EQ(computed().size(), size_t(300 * 200));
    EXPECT_EQ(pixel_calls.size(), size_t(300 * 200));
    // Counter by counter, the partial blocks (columns 256.., rows 128..)
    // are visited only at offsets x < 44 or y < 72.
    for (const PixelCall& c : pixel_calls) {
        if (c.col >= 256) {
            ASSERT_LT(c.col - 256, 44);
        }
        if (c.row >= 128) {
            ASSERT_LT(c.row - 128, 72);
        }
    }
}

TEST_F(DrawingTest, OneColourFieldComputesOnlyEdges)
{
    // Guessing: the coarse grid, then only the blocks along the item's right
    // and bottom edges are looked at again.
    drawing_mode = 'g';
    colour_of = [](int, int) { return int16_t(5); };
    set_item(0, 639, 0, 479);
    ASSERT_EQ(draw_guessing(), 0);
    EXPECT_EQ(guess_max_block, 8);
    for (const PixelCall& c : pixel_calls) {
        const bool coarse = c.col % 8 == 0 && c.row % 8 == 0;
        const bool edge_block = c.col >= 632 || c.row >= 472;
        ASSERT_TRUE(coarse || edge_block) << c.col << "," << c.row;
    }
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 11)
            ASSERT_EQ(pixel(x, y), 5);

    // Boundary tracing with fillcolor 5: only the border is computed, the
    // interior is filled in colour 5.
    make_image(64, 48);
    pixel_calls.clear();
    drawing_mode = 'b';
    fillcolor = 5;
    colour_of = [](int, int) { return int16_t(9); };
    set_item(0, 63, 0, 47);
    ASSERT_EQ(draw_boundary_trace(), 0);
    for (const PixelCall& c : pixel_calls)
        ASSERT_TRUE(c.col == 0 || c.col == 63 || c.row == 0 || c.row == 47) << c.col << "," << c.row;
    EXPECT_EQ(computed().size(), size_t(2 * 64 + 2 * 46));
    EXPECT_EQ(pixel(0, 0), 9);
    EXPECT_EQ(pixel(63, 47), 9);
    EXPECT_EQ(pixel(30, 20), 5);
    EXPECT_EQ(pixel(1, 46), 5);

    // Tesseral with fillcolor 0: the four edges and one middle line; the
    // interior is left as it was.
    make_image(64, 48);
    pixel_calls.clear();
    drawing_mode = 't';
    fillcolor = 0;
    set_item(0, 63, 0, 47);
    ASSERT_EQ(draw_tesseral(), 0);
    for (const PixelCall& c : pixel_calls)
        ASSERT_TRUE(c.col == 0 || c.col == 63 || c.row == 0 || c.row == 47 || c.col == 31) << c.col << "," << c.row;
    EXPECT_EQ(computed().size(), size_t(2 * 64 + 2 * 46 + 46));
    EXPECT_EQ(pixel(20, 20), 0);
    EXPECT_EQ(pixel(31, 20), 9);
}

TEST_F(DrawingTest, TesseralContinuesInsideTheSavedBox)
{
    // Interrupted at many points of a 640 x 200 item, the continued item
    // rebuilds the splits down to the saved box, computes its first pixel
    // inside that box, and ends with the uninterrupted image.
    drawing_mode = 't';
    fillcolor = -1;
    colour_of = [](int x, int y) { return int16_t(1 + ((x / 40 + y / 50) & 1)); };
    set_item(0, 639, 0, 199);
    ASSERT_EQ(draw_tesseral(), 0);
    const size_t total = pixel_calls.size();
    std::vector<uint8_t> whole(640 * 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            whole[size_t(y) * 640 + x] = uint8_t(pixel(x, y));
    int resumed_in_box = 0;
    for (size_t at = 700; at < total; at += total / 23) {
        make_image(640, 480);
        pixel_calls.clear();
        event_pending = false;
        interrupt_at_call = int(at);
        set_item(0, 639, 0, 199);
        ASSERT_EQ(draw_tesseral(), -1);
        ASSERT_EQ(work_list_count, 1);
        const WorkItem w = work_list[0];
        const int x1 = uint16_t(w.pass) & 0xFFF, y1 = uint16_t(w.resume_row) & 0xFFF;
        const int xsize = 1 << (uint16_t(w.pass) >> 12), ysize = 1 << (uint16_t(w.resume_row) >> 12);
        pixel_calls.clear();
        interrupt_at_call = 0;
        event_pending = false;
        set_item(0, 639, 0, 199, w.pass, w.resume_row);
        ASSERT_EQ(draw_tesseral(), 0);
        ASSERT_FALSE(pixel_calls.empty());
        const PixelCall first = pixel_calls.front();
        if (first.col >= x1 && first.col <= x1 + xsize + 1 && first.row >= y1 && first.row <= y1 + ysize + 1)
            ++resumed_in_box;
        int differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; ++x)
                differ += pixel(x, y) != whole[size_t(y) * 640 + x];
        EXPECT_EQ(differ, 0) << "interrupted at call " << at << " in the box at " << x1 << "," << y1;
    }
    EXPECT_GE(resumed_in_box, 20);
}

TEST_F(DrawingTest, BoundaryInterruptionRequeuesTheUnmirroredRows)
{
    // Rows 0..199 narrowed by the x-axis split to 0..99, interrupted on row
    // 40: the item comes back as rows 40..159.
    drawing_mode = 'b';
    colour_of = [](int x, int y) { return int16_t(1 + (x + y) % 7); };
    set_item(0, 99, 0, 199);
    calc_ystop = 99;
    plot_hook = plot_symmetry_xaxis;
    work_sym = 0x11;
    int calls_to_row_40 = 0;
    for (int y = 0; y < 40; ++y)
        calls_to_row_40 += 100;
    interrupt_at_call = calls_to_row_40 + 5;
    EXPECT_EQ(draw_boundary_trace(), -1);
    ASSERT_EQ(work_list_count, 1);
    EXPECT_EQ(work_list[0].yystart, 40);
    EXPECT_EQ(work_list[0].yystop, 159);
    EXPECT_EQ(work_list[0].resume_row, 40);
    EXPECT_EQ(work_list[0].pass, 0);
}

TEST_F(DrawingTest, BoundaryRefusalDrawsInOnePass)
{
    // inside=0 cannot be traced: the item is drawn in one pass instead of
    // being left black, and the method reports the refusal once.
    inside = 0;
    colour_of = [](int x, int y) { return int16_t(1 + (x + y) % 5); };
    make_image(32, 20);
    drawing_mode = 'b';
    set_item(0, 31, 0, 19);
    EXPECT_EQ(draw_boundary_trace(), -2);
    EXPECT_EQ(drawing_mode, '1');
    EXPECT_TRUE(pixel_calls.empty());
}

TEST_F(DrawingTest, GuessBlockSizes)
{
    struct Case {
        int16_t w, h, block;
    } cases[] = {{640, 480, 8}, {2048, 2048, 32}, {200, 150, 4}, {1024, 768, 16}, {1000, 299, 8}};
    for (const Case& c : cases) {
        xdots = c.w;
        ydots = c.h;
        EXPECT_EQ(guess_block_size(), c.block) << c.w << "x" << c.h;
    }
}

TEST_F(DrawingTest, DiffusionOffsetTables)
{
    const uint8_t x[8] = {0, 8, 0, 8, 4, 12, 4, 12};
    const uint8_t y[8] = {0, 8, 8, 0, 4, 12, 12, 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(diffusion_x_offset(uint8_t(i)), x[i]);
        EXPECT_EQ(diffusion_y_offset(uint8_t(i)), y[i]);
    }
    // Every 16 x 16 offset appears once in the 256 bytes.
    std::set<int> seen;
    for (int b = 0; b < 256; ++b)
        seen.insert(diffusion_x_offset(uint8_t(b)) * 16 + diffusion_y_offset(uint8_t(b)));
    EXPECT_EQ(seen.size(), 256u);
}

TEST_F(EngineTest, RefusedBoundaryTracingDrawsTheWholeImageOnce)
{
    // Two work items (the x-axis split leaves one below): one message, and
    // the image of one pass instead of a black one.
    const View low_axis{"mandel, axis high", 0, -2.0, 1.0, -2.0, 0.6, 0, 0};
    xdots = 64;
    ydots = 48;
    use_view(low_axis);
    inside = 0;
    passes = '1';
    render();
    const auto one = snapshot();
    headless::clear_events();
    passes = 'b';
    render();
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(first_difference(one, snapshot(), xdots), "");
    const auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Boundary tracing cannot be used with inside=0 or outside=0");
}

TEST_F(DrawingTest, GuessingStopsAfterTheChosenPass)
{
    // "g1": only the coarse pass (blocks of 8 on 640 x 480), which decides
    // points on the half-block grid.
    drawing_mode = 'g';
    colour_of = [](int x, int y) { return int16_t(1 + ((x * x + y * 3) / 97) % 200); };
    guess_stop_pass = 1;
    set_item(0, 639, 0, 479);
    ASSERT_EQ(draw_guessing(), 0);
    ASSERT_FALSE(pixel_calls.empty());
    for (const PixelCall& c : pixel_calls)
        ASSERT_TRUE(c.col % 4 == 0 && c.row % 4 == 0) << c.col << "," << c.row;
    const size_t coarse = pixel_calls.size();
    // All passes: points at every spacing down to single pixels.
    make_image(640, 480);
    pixel_calls.clear();
    guess_stop_pass = 0;
    set_item(0, 639, 0, 479);
    ASSERT_EQ(draw_guessing(), 0);
    EXPECT_GT(pixel_calls.size(), coarse);
    bool odd = false;
    for (const PixelCall& c : pixel_calls)
        odd = odd || (c.col & 1) || (c.row & 1);
    EXPECT_TRUE(odd);
    // Every computed pixel shows its colour, and guessed ones are mostly right.
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            wrong += pixel(x, y) != colour_of(x, y);
    EXPECT_LT(wrong, 640 * 480 / 20);
    for (const PixelCall& c : pixel_calls)
        ASSERT_EQ(pixel(c.col, c.row), colour_of(c.col, c.row));
}

TEST_F(DrawingTest, SecondPassInterruptionRequeuesWithItsPass)
{
    drawing_mode = 'g';
    colour_of = [](int x, int y) { return int16_t(1 + ((x * x + y * 3) / 97) % 200); };
    set_item(0, 639, 0, 479);
    ASSERT_EQ(draw_guessing(), 0);
    const size_t all = pixel_calls.size();
    make_image(640, 480);
    pixel_calls.clear();
    interrupt_at_call = int(all * 3 / 4);
    set_item(0, 639, 0, 479);
    ASSERT_EQ(draw_guessing(), 0);
    ASSERT_EQ(work_list_count, 1);
    EXPECT_GE(work_list[0].pass, 1);
    EXPECT_GT(work_list[0].resume_row, 0);
    EXPECT_EQ(work_list[0].resume_row % 2, 0);
}

TEST_F(DrawingTest, BorderScanFindsTheLowestEscapeAndLeavesTheBorderBlank)
{
    make_image(64, 48);
    set_item(0, 63, 0, 47);
    colour_of = [](int x, int y) { return int16_t(x == 40 && y == 47 ? 1 : 3 + (x + 2 * y) % 11); };
    maxiter = 150;
    EXPECT_EQ(border_min_iteration(), 1);   // (40, 47) on the bottom row
    EXPECT_EQ(pixel_calls.size(), size_t(63 + 47 + 47 + 63));
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(pixel(x, 0), 0);
        EXPECT_EQ(pixel(x, 47), 0);
    }
    for (int y = 0; y < 48; ++y) {
        EXPECT_EQ(pixel(0, y), 0);
        EXPECT_EQ(pixel(63, y), 0);
    }
    EXPECT_EQ(maxiter, 150);
    EXPECT_EQ(resuming, 0);
    // A minimum of exactly 2 marks the image as resuming, so that later items
    // skip the automatic logmap.
    colour_of = [](int x, int y) { return int16_t(x == 40 && y == 47 ? 2 : 3 + (x + 2 * y) % 11); };
    EXPECT_EQ(border_min_iteration(), 2);
    EXPECT_EQ(resuming, 1);
    resuming = 0;

    pixel_calls.clear();
    interrupt_at_call = 1;
    EXPECT_EQ(border_min_iteration(), 2147483647);
    EXPECT_EQ(maxiter, 150);
}

TEST_F(EngineTest, AutomaticLogmapUsesTheBorderMinimum)
{
    xdots = 64;
    ydots = 48;
    use_type(4);
    logmap = 2;
    render();
    EXPECT_EQ(calc_status, 4);
    EXPECT_GE(logmap, 1);
    EXPECT_LT(logmap, 10);
    logmap = 0;
}
