// The shell's load service for image files: the size and colour rules and
// a bitmap that cannot be had.
#include "tests/files/gif_test_support.h"

#include "shell/engine_loop.h"
#include "shell/file_dispatch.h"
#include "platform/headless.h"

using namespace gif_test;

namespace {

// A GIF87a file of the size with a table of `bits` bits, one pixel of data.
std::vector<uint8_t> plain_gif(int w, int h, int bits)
{
    // Sizes go in low byte first, so a width of 5000 is stored as 0x88, 0x13. The 0x80 bit
    // announces a global colour table and the low three bits hold its size as bits - 1, so `bits`
    // must lie in 1..8.
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                              uint8_t(0x80 | (bits - 1)), 0, 0};
    // Three zero bytes for each of the 2^bits colours: 6 bytes for 1 bit, 768 for 8. The length
    // has to agree with the flag byte above, or the image would not be found after the table.
    f.resize(f.size() + 3 * (size_t(1) << bits), 0);
    f.insert(f.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'});
    return f;
}

class GifDispatchTest : public GifTest {};

} // namespace

TEST_F(GifDispatchTest, SizesAndColourCountsOfTheFile)
{
    struct Case {
        int w, h, bits;
        int16_t xdots, ydots, colors;
    };
    // File size and table bits, then the expected result: 20 x 20 grows to 50 x 50, a width of
    // 5000 is cut to 4096, and 2, 3 or 4 bits all count as 16 colours.
    const Case cases[] = {
        {20, 20, 1, 50, 50, 2},  {5000, 60, 8, 4096, 60, 256}, {64, 60, 2, 64, 60, 16},
        {64, 60, 3, 64, 60, 16}, {64, 60, 4, 64, 60, 16},      {100, 3000, 7, 100, 3000, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " bits " + std::to_string(c.bits));
        write_file(path("f.gif"), plain_gif(c.w, c.h, c.bits));
        make_image(30, 30, 256);
        std::snprintf(restore_name, sizeof restore_name, "f.gif");
        threed_requested = 0;
        load_requested = 1;
        EXPECT_EQ(load_image_file(), 0);
        EXPECT_EQ(load_requested, 0);
        EXPECT_EQ(xdots, c.xdots);
        EXPECT_EQ(ydots, c.ydots);
        EXPECT_EQ(color_count, c.colors);
        EXPECT_NE(image_bits, nullptr);
    }
}

TEST_F(GifDispatchTest, ABitmapThatCannotBeHadFailsTheLoad)
{
    write_file(path("f.gif"), plain_gif(64, 48, 8));
    make_image(30, 30, 256);
    std::snprintf(restore_name, sizeof restore_name, "f.gif");
    threed_requested = 0;
    // The file itself is well formed here, so the refused allocation is what has to end the load.
    script::fail_global_alloc_after(0);
    headless::clear_events();
    EXPECT_EQ(load_image_file(), -1);
    bool message = false;
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
        message |= e.text == "Can't free and re-allocate the image";
    EXPECT_TRUE(message);
    EXPECT_EQ(calc_status, -1);
}

TEST_F(GifDispatchTest, UndecodableFileKeepsTheImage)
{
    write_file(path("f.gif"), {'N', 'O', 'T', 'G', 'I', 'F'});
    // The sides differ from each other, so swapped or replaced sizes would show after the refused
    // file.
    make_image(30, 20, 256);
    std::snprintf(restore_name, sizeof restore_name, "f.gif");
    headless::clear_events();
    EXPECT_LT(load_image_file(), 0);
    EXPECT_EQ(xdots, 30);
    EXPECT_EQ(ydots, 20);
    auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Sorry, f.gif isn't a file I can decode.");
}
