// Cross-checks with PIL: our encoder's files decoded by PIL, and PIL's files
// decoded by our decoder.  Also the pixel walk of the GIF87a encoder.
#include "files/lzw/lzw.h"
#include "plainpic/gifencode.h"
#include "plainpic/screen_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using gif_fixture::Bytes;
using gif_fixture::MemSource;

// The picture GIFEncode reads, and the calls it made.
Bytes g_pixels;
// Row stride of g_pixels for picture_pixel, so it must be set together with g_pixels before
// GIFEncode runs.
int g_width = 0;
int g_end_after = -1;   // the pixel routine returns -1 from this call on
// Holds only the calls that returned a pixel, as (x, y). Its size is also the counter compared
// with g_end_after, so it has to be cleared before each encode.
std::vector<std::pair<int, int>> g_calls;

int picture_pixel(int x, int y)
{
    // With g_end_after at 5, five calls return pixels; a refused call is not recorded, so the size
    // stays 5 and every later call returns -1 too.
    if (g_end_after >= 0 && static_cast<int>(g_calls.size()) >= g_end_after)
        return -1;
    g_calls.push_back({x, y});
    return g_pixels[static_cast<size_t>(y) * static_cast<size_t>(g_width) + static_cast<size_t>(x)];
}

// The same seed gives the same noise, and any kind other than "noise" or "stripes" gets the ramp.
// Stripes reach at most 6 * 37 = 222, so they fit a byte.
Bytes picture(const char* kind, int width, int height, unsigned seed)
{
    Bytes b(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t v;
            if (std::strcmp(kind, "noise") == 0)
                v = static_cast<uint8_t>(rng() & 0xFF);
            else if (std::strcmp(kind, "stripes") == 0)
                v = static_cast<uint8_t>((x / 3 + y / 5) % 7 * 37);
            else
                v = static_cast<uint8_t>((x * x + y * 3) % 256);
            b[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = v;
        }
    return b;
}

TEST(PilCrossCheck, OurEncoderDecodedByPil)
{
    struct Case {
        const char* kind;
        int width, height;
        bool interlace;
    };
    // The sizes include a single pixel and interlaced heights that are not multiples of 8. With 4
    // rows, the interlace pass that starts at row 4 has no rows.
    const Case cases[] = {
        {"noise", 1024, 768, false}, {"stripes", 1024, 768, true}, {"noise", 1, 1, false},
        {"noise", 3, 517, true},     {"ramp", 257, 3, false},      {"stripes", 641, 479, false},
        {"noise", 1, 4, true},       {"ramp", 97, 61, true},
    };
    const Bytes pal = gif_fixture::make_palette(7, 3).rgb;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        tool_run::Scratch dir;
        g_pixels = picture(c.kind, c.width, c.height, static_cast<unsigned>(c.width));
        g_width = c.width;
        g_end_after = -1;
        g_calls.clear();
        const std::string out = dir.path("enc.gif");
        ASSERT_EQ(GIFEncode(out.c_str(), c.width, c.height, c.interlace, 0, 8, pal.data(), picture_pixel), 0);
        // The count shows that no pixel was asked for twice or left out in sum; the order is
        // checked by comparing the decoded pixels below.
        EXPECT_EQ(g_calls.size(), g_pixels.size());
        tool_run::PilView v = tool_run::pil_read(out);
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.version, "GIF87a");
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_TRUE(v.pixels == g_pixels);
        EXPECT_EQ(std::vector<int>(pal.begin(), pal.end()), v.palette);
    }
}

// Row callback for the decoder. u is the Bytes object placed in the RowSink, and rows are appended
// in the order they arrive, which for an interlaced image is not top to bottom.
int append_row(void* u, const uint8_t* row, int len)
{
    auto* out = static_cast<Bytes*>(u);
    out->insert(out->end(), row, row + len);
    return 0;
}

TEST(PilCrossCheck, PilFilesDecodedByOurDecoder)
{
    struct Case {
        const char* kind;
        int width, height, colors;
        bool interlace;
    };
    const Case cases[] = {
        {"noise", 320, 200, 256, true}, {"stripes", 1024, 768, 256, false}, {"noise", 31, 7, 16, false},
        {"ramp", 200, 99, 256, true},   {"noise", 5, 300, 4, true},          {"stripes", 1, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        tool_run::Scratch dir;
        Bytes px = picture(c.kind, c.width, c.height, 99);
        // Keeps each index below the colour count: with 16 colours a noise value of 200 becomes 8.
        for (auto& p : px)
            p = static_cast<uint8_t>(p % c.colors);
        Bytes pal = gif_fixture::make_palette(7, 8).rgb;
        const std::string gif = dir.path("pil.gif");
        ASSERT_TRUE(tool_run::pil_write(gif, c.width, c.height, px, pal, c.interlace));
        // PIL's own reading of the file is the reference, not px, so the test holds even if the
        // writer stored other indices.
        tool_run::PilView v = tool_run::pil_read(gif);
        ASSERT_TRUE(v.ok);

        ref_gif::File f = ref_gif::parse(tool_run::read_file(gif));
        ASSERT_TRUE(f.error.empty()) << f.error;
        ASSERT_EQ(f.images.size(), 1u);
        const ref_gif::Image& im = f.images[0];
        // The decoder reads the code-size byte first and the sub-blocks after it, so the stream is
        // put together again from the parsed parts.
        Bytes stream{static_cast<uint8_t>(im.min_code_size)};
        // Drops the last recorded size, which needs block_sizes to have at least one entry. If
        // nothing is left, 255 is used.
        std::vector<int> sizes(im.block_sizes.begin(), im.block_sizes.end() - 1);
        if (sizes.empty())
            sizes.push_back(255);
        Bytes blocks = gif_fixture::sub_blocks(im.data, sizes);
        stream.insert(stream.end(), blocks.begin(), blocks.end());
        // Both decoding paths must give the same rows. Decoder, source and row buffer are made
        // anew each time so that no state or read position carries over.
        for (bool fast : {true, false}) {
            auto d = std::make_unique<lzw::Decoder>();
            MemSource src{stream};
            Bytes rows;
            d->source = lzw::ByteSource{&src, MemSource::get_byte, MemSource::get_bytes};
            d->rows = lzw::RowSink{&rows, append_row};
            d->fast_path = fast;
            EXPECT_EQ(lzw::decoder(*d, im.width), 0);
            EXPECT_EQ(d->bad_code_count, 0u);
            // Bit 0x40 of the descriptor's packed byte marks interlacing; only then are the rows
            // put back in screen order.
            Bytes natural = screen_fixture::natural_order(rows, im.width, im.height, (im.packed & 0x40) != 0);
            EXPECT_TRUE(natural == v.pixels);
        }
    }
}

TEST(GifEncodeWalk, RowOrderAndEarlyEnd)
{
    tool_run::Scratch dir;
    const Bytes pal(768, 1);
    g_width = 2;
    g_pixels = Bytes(2 * 8, 3);
    g_end_after = -1;
    g_calls.clear();
    const std::string out = dir.path("walk.gif");
    ASSERT_EQ(GIFEncode(out.c_str(), 2, 8, true, 0, 8, pal.data(), picture_pixel), 0);
    std::vector<int> rows;
    // The picture is 2 wide, so every second call starts a new row.
    for (size_t i = 0; i < g_calls.size(); i += 2)
        rows.push_back(g_calls[i].second);
    // Interlace passes for 8 rows: row 0, then row 4, then 2 and 6, then the odd rows.
    EXPECT_EQ(rows, (std::vector<int>{0, 4, 2, 6, 1, 3, 5, 7}));
    ref_gif::File f = ref_gif::parse(tool_run::read_file(out));
    ASSERT_EQ(f.images.size(), 1u);
    // Only the interlace bit is set: no local colour table.
    EXPECT_EQ(f.images[0].packed, 0x40);

    // A pixel routine that ends early: the data ends there, the file is
    // still complete.
    g_calls.clear();
    // Five pixels at width 2 end the data in the middle of the third row.
    g_end_after = 5;
    ASSERT_EQ(GIFEncode(out.c_str(), 2, 8, false, 0, 8, pal.data(), picture_pixel), 0);
    f = ref_gif::parse(tool_run::read_file(out));
    EXPECT_TRUE(f.error.empty()) << f.error;
    EXPECT_TRUE(f.trailer);
    ASSERT_EQ(f.images.size(), 1u);
    ref_gif::Decoded d = ref_gif::decode(8, f.images[0].data);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.pixels, Bytes(5, 3));
    // Restored because the pixel routine's globals outlive this test.
    g_end_after = -1;
}

}  // namespace
