// The GIF stream the writer produces: header, colour tables, the code
// stream, the application blocks and their running total, interrupted and
// failed saves.
#include "tests/files/gif_test_support.h"

#include "files/keyword_rows_view.h"
#include "files/lzw/lzw.h"
#include "platform/headless.h"

#include <sys/stat.h>

using namespace gif_test;

namespace {

// Saves small images through save_image_file and checks the bytes that land on disk. parse splits
// a file into a ParsedGif, with its extension blocks as AppBlocks in file order; codes_at_width,
// record_s16 and record_u32 then decode the parts a test looks at. One test compares the writer's
// code stream with what lzw::compress gives for pixels read singly. The tests steer the writer
// through globals such as calc_status, ranges_count, gif87a and image_bits, which have to be set
// before the save.
struct AppBlock {
    // Taken from the three digits after the application name, so kelvaron002 gives 2; it stays 0
    // for an extension of another kind.
    int number;
    std::vector<int> pieces;
    std::vector<uint8_t> payload;
};

struct ParsedGif {
    std::string signature;
    int width = 0, height = 0, packed = 0, aspect = 0;
    std::vector<uint8_t> table;
    int code_size = 0;
    std::vector<uint8_t> codes;   // the image data sub-blocks joined
    std::vector<AppBlock> blocks;
    bool trailer = false;
};

ParsedGif parse(const std::vector<uint8_t>& f)
{
    ParsedGif g;
    size_t p = 0;
    // Gives 0 past the end, and 0 also ends a chain of sub-blocks, so a cut file stops the loops
    // below instead of running on.
    auto u8 = [&]() { return p < f.size() ? f[p++] : 0; };
    auto u16 = [&]() { int lo = u8(); return lo | (u8() << 8); };
    g.signature.assign(f.begin(), f.begin() + 6);
    p = 6;
    g.width = u16();
    g.height = u16();
    g.packed = u8();
    u8();
    g.aspect = u8();
    size_t entries = size_t(1) << ((g.packed & 7) + 1);
    g.table.assign(f.begin() + long(p), f.begin() + long(p + 3 * entries));
    p += 3 * entries;
    while (p < f.size()) {
        int c = u8();
        if (c == ';') {
            g.trailer = true;
            break;
        }
        if (c == ',') {
            p += 8;
            int packed = u8();
            if (packed & 0x80)
                p += 3 * (size_t(1) << ((packed & 7) + 1));
            g.code_size = u8();
            for (int n = u8(); n > 0; n = u8())
                for (int k = 0; k < n; ++k)
                    g.codes.push_back(u8());
        } else if (c == '!') {
            int label = u8();
            int n = u8();
            std::vector<uint8_t> first;
            for (int k = 0; k < n; ++k)
                first.push_back(u8());
            AppBlock b{0, {}, {}};
            // Needs exactly eleven bytes, eight of name and three digits. Another extension keeps
            // number 0 but is still recorded, so an unexpected block shows in blocks.size().
            if (label == 0xFF && n == 11 && std::memcmp(first.data(), "kelvaron", 8) == 0)
                b.number = (first[8] - '0') * 100 + (first[9] - '0') * 10 + (first[10] - '0');
            for (int m = u8(); m > 0; m = u8()) {
                b.pieces.push_back(m);
                for (int k = 0; k < m; ++k)
                    b.payload.push_back(u8());
            }
            g.blocks.push_back(b);
        } else {
            break;
        }
    }
    return g;
}

// The code stream read back at a fixed width (enough for short streams).
std::vector<int> codes_at_width(const std::vector<uint8_t>& data, int width, size_t count)
{
    std::vector<int> out;
    uint32_t acc = 0;
    int bits = 0;
    size_t p = 0;
    while (out.size() < count) {
        // Codes are packed from the low bit up: bytes 0x00 0x21 at width 9 give 256 first and
        // leave 7 bits, so the next code waits for 2 bits of the third byte.
        while (bits < width && p < data.size()) {
            acc |= uint32_t(data[p++]) << bits;
            bits += 8;
        }
        if (bits < width)
            break;
        out.push_back(int(acc & ((1u << width) - 1)));
        acc >>= width;
        bits -= width;
    }
    return out;
}

// Little-endian, and the int16_t cast brings the sign back: FF FF reads as -1.
int record_s16(const AppBlock& b, size_t at) { return int16_t(b.payload[at] | (b.payload[at + 1] << 8)); }
uint32_t record_u32(const AppBlock& b, size_t at)
{
    return uint32_t(b.payload[at]) | uint32_t(b.payload[at + 1]) << 8 | uint32_t(b.payload[at + 2]) << 16 |
           uint32_t(b.payload[at + 3]) << 24;
}

class GifWriterTest : public GifTest {};

} // namespace

TEST_F(GifWriterTest, HashProbeMeetingAnEmptyKeyEndsAsAMiss)
{
    // With a plain hash the pair (0, 0) found again would give 260; the
    // probe that meets the slot whose key is 0 ends as a miss instead.
    make_image(9, 1, 256);
    const uint8_t row[9] = {16, 1, 0, 0, 32, 2, 0, 0, 0};
    dib_put_row(0, 0, 8, row);
    ASSERT_EQ(save_as("quirk.gif"), 0);
    ParsedGif g = parse(read_file(path("quirk.gif")));
    ASSERT_EQ(g.code_size, 8);
    // Pairs get codes from 258 up: (16,1) 258, (1,0) 259, (0,0) 260, (0,32) 261, (32,2) 262, (2,0)
    // 263. The next (0,0) misses, so 0 goes out and the pair is entered again as 264, which then
    // covers the last two pixels before the end code 257. The table stays below 512, so nine bits
    // are enough throughout.
    EXPECT_EQ(codes_at_width(g.codes, 9, 10), (std::vector<int>{256, 16, 1, 0, 0, 32, 2, 0, 264, 257}));
}

namespace {

// fill takes a plain function pointer, so its lambda cannot capture; the colour count reaches it
// through this variable.
int g_colours = 256;

// The image data as the pixels read one at a time give it.
std::vector<uint8_t> pixel_by_pixel_codes(int init_bits)
{
    // State behind the compressor's pixel callback: it goes row by row from the top left, one
    // pixel a call, and gives -1 after the last row. It reads xdots and ydots on each call, so it
    // follows a size that a test has enlarged.
    struct Cursor {
        int16_t x = 0, y = 0;
        static int next(void* u)
        {
            auto& c = *static_cast<Cursor*>(u);
            if (c.y >= ydots)
                return -1;
            const int v = dib_get_pixel(c.x, c.y);
            if (++c.x >= xdots) {
                c.x = 0;
                ++c.y;
            }
            return v;
        }
    } cursor;
    std::vector<uint8_t> blocks;
    auto write = [](void* u, const uint8_t* d, size_t n) {
        auto* out = static_cast<std::vector<uint8_t>*>(u);
        out->insert(out->end(), d, d + n);
        return true;
    };
    EXPECT_EQ(lzw::compress(init_bits, lzw::PixelSource{&cursor, Cursor::next}, lzw::ByteSink{&blocks, write, nullptr}),
              lzw::kCompressDone);
    std::vector<uint8_t> data;
    // Drops the length byte in front of each sub-block, as parse does for the file: 3 a b c 2 d e
    // becomes a b c d e, with p going 0, 4, 7.
    for (size_t p = 0; p < blocks.size(); p += size_t(blocks[p]) + 1)
        data.insert(data.end(), blocks.begin() + long(p) + 1, blocks.begin() + long(p) + 1 + blocks[p]);
    return data;
}

} // namespace

TEST_F(GifWriterTest, RowsGiveTheStreamOfThePixelByPixelReads)
{
    enum class Buffer { Fits, Smaller, None };
    struct Case {
        int16_t width, height, colors;
        Buffer buffer;
    };
    std::vector<Case> cases;
    // The widths are all odd, so where several pixels share a byte a row ends inside one.
    for (int16_t colors : {2, 16, 256})
        for (int16_t width : {1, 3, 5, 7, 9, 13, 31, 33, 63, 65, 101, 333})
            cases.push_back({width, 7, colors, Buffer::Fits});
    cases.push_back({1023, 61, 256, Buffer::Fits});
    // The image grown past its buffer: the pixels outside it read as 0.
    for (int16_t colors : {2, 16, 256})
        cases.push_back({33, 9, colors, Buffer::Smaller});
    cases.push_back({29, 5, 256, Buffer::None});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.colors) +
                     " colours, buffer " + std::to_string(int(c.buffer)));
        make_image(c.width, c.height, c.colors);
        g_colours = c.colors;
        fill([](int x, int y) { return ((x * 7 + y * 3) / 5 + (x * x ^ y) % 3) % g_colours; });
        // Kept because the None case clears image_bits. It goes back only after the comparison,
        // since both the save and the single reads must see the null pointer.
        uint8_t* const bits = image_bits;
        if (c.buffer == Buffer::Smaller) {
            // Grown only after the fill: the save now covers 39 by 11 pixels over a buffer made
            // for 33 by 9.
            xdots = int16_t(xdots + 6);
            ydots = int16_t(ydots + 2);
        } else if (c.buffer == Buffer::None) {
            image_bits = nullptr;
        }
        ASSERT_EQ(save_as("rows.gif"), 0);
        ParsedGif g = parse(read_file(path("rows.gif")));
        EXPECT_EQ(g.codes, pixel_by_pixel_codes(g.code_size + 1));
        image_bits = bits;
    }
}

TEST_F(GifWriterTest, HeaderAndColourTablePerColourCount)
{
    struct Case {
        int16_t colors;
        int packed;
        int code_size;
        std::vector<uint8_t> first_entries;   // the first two entries, 8-bit
    };
    // 0xD3 is the global table flag, 5 in the colour resolution bits and 3 for 16 entries. With 2
    // and 4 colours the expected tables are fixed and ignore color_palette; from 16 up they are
    // palette levels widened from six bits to eight, 1 to 4 and 63 to 255. Two colours still take
    // code size 2, the smallest GIF allows.
    const Case cases[] = {
        {2, 0xD0, 2, {0, 0, 0, 255, 255, 255}},
        {4, 0xD1, 2, {0, 0, 0, 85, 255, 255}},
        {16, 0xD3, 4, {0, 0, 255, 4, 0, 255}},
        {256, 0xD7, 8, {0, 0, 255, 4, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colors);
        make_image(5, 3, c.colors);
        for (int i = 0; i < 256; ++i) {
            color_palette[i][0] = uint8_t(i & 63);
            color_palette[i][1] = 0;
            color_palette[i][2] = 63;
        }
        ASSERT_EQ(save_as("h.gif"), 0);
        ParsedGif g = parse(read_file(path("h.gif")));
        EXPECT_EQ(g.signature, "GIF89a");
        EXPECT_EQ(g.width, 5);
        EXPECT_EQ(g.height, 3);
        EXPECT_EQ(g.packed, c.packed);
        EXPECT_EQ(g.code_size, c.code_size);
        EXPECT_EQ(g.table.size(), size_t(3 * (1 << ((c.packed & 7) + 1))));
        EXPECT_EQ(std::vector<uint8_t>(g.table.begin(), g.table.begin() + 6), c.first_entries);
        EXPECT_TRUE(g.trailer);
    }
}

TEST_F(GifWriterTest, AspectByteAndPlainGif87a)
{
    make_image(64, 64, 256);
    const double saved_aspect = image_aspect;
    image_aspect = 1.0;
    ASSERT_EQ(save_as("sq.gif"), 0);
    // GIF89a gives the ratio as (byte + 15) / 64, so square pixels are 49: 64 / 64 = 1.
    EXPECT_EQ(parse(read_file(path("sq.gif"))).aspect, 49);

    gif87a = 1;
    ASSERT_EQ(save_as("old.gif"), 0);
    ParsedGif g = parse(read_file(path("old.gif")));
    EXPECT_EQ(g.signature, "GIF87a");
    EXPECT_EQ(g.aspect, 0);
    EXPECT_TRUE(g.blocks.empty());
    EXPECT_TRUE(g.trailer);
    image_aspect = saved_aspect;
}

// The record, block 1, comes last, so that its total at offset 204 can count the blocks before it
// as well as itself.
TEST_F(GifWriterTest, BlocksInOrderWithTheirRunningTotal)
{
    make_image(16, 8, 256);
    fractal_type = 0;
    current_type_entry = &fractalspecific[0];
    calc_status = 4;
    ranges_count = 0;
    ASSERT_EQ(save_as("complete.gif"), 0);
    ParsedGif g = parse(read_file(path("complete.gif")));
    ASSERT_EQ(g.blocks.size(), 1u);
    EXPECT_EQ(g.blocks[0].number, 1);
    EXPECT_EQ(g.blocks[0].pieces, (std::vector<int>{255, 249}));
    // 504 payload bytes, 2 length bytes and 15 for the frame: introducer, label, the length 11,
    // the 11 name bytes and the terminator.
    EXPECT_EQ(record_u32(g.blocks[0], 204), 521u);

    // A resumable image with a 600-byte resume buffer and ranges.
    ASSERT_EQ(resume_alloc(300, 1), 0);
    std::vector<uint8_t> filler(598);
    for (size_t i = 0; i < filler.size(); ++i)
        filler[i] = uint8_t(i * 7);
    resume_put(int(filler.size()), filler.data(), 0);
    // Two bytes stand ahead of the 598 of filler, and the buffer has grown past the 300 first
    // asked for.
    ASSERT_EQ(resume_length, 600);
    calc_status = 2;
    ranges_count = 3;
    ranges[0] = 10;
    ranges[1] = -1;
    ranges[2] = 20;
    ASSERT_EQ(save_as("partial.gif"), 0);
    g = parse(read_file(path("partial.gif")));
    ASSERT_EQ(g.blocks.size(), 3u);
    EXPECT_EQ(g.blocks[0].number, 2);
    EXPECT_EQ(g.blocks[0].pieces, (std::vector<int>{255, 255, 90}));
    EXPECT_EQ(std::vector<uint8_t>(g.blocks[0].payload.begin() + 2, g.blocks[0].payload.end()), filler);
    EXPECT_EQ(g.blocks[1].number, 4);
    EXPECT_EQ(g.blocks[1].payload, (std::vector<uint8_t>{10, 0, 0xFF, 0xFF, 20, 0}));
    EXPECT_EQ(g.blocks[2].number, 1);
    // 521 for the record, 600 + 3 + 15 for the resume block and 22 for the ranges make 1161.
    EXPECT_EQ(record_u32(g.blocks[2], 204), 521u + 618u + (6 + 1 + 15));
    EXPECT_EQ(record_s16(g.blocks[2], 202), 2);
    ranges_count = 0;
    resume_free();
}

TEST_F(GifWriterTest, InterruptedCompressionWritesNoResumeBlockAndStatusZero)
{
    make_image(16, 16, 256);
    fill([](int x, int y) { return (x * 3 + y) & 255; });
    ASSERT_EQ(resume_alloc(20, 1), 0);
    calc_status = 2;
    static int rows = 0;
    // The static is initialised once per process, so a repeated run of the test needs this reset.
    rows = 0;
    // The fourth poll asks to stop, which leaves four rows in the file; a lambda without captures
    // fits the plain function pointer.
    gif_save_poll_override = [] { return int16_t(++rows == 4 ? 1 : 0); };
    script::answer_box(IDOK, "interrupted");   // keep the partial image
    char name[80] = "cut.gif";
    savename_hold = 1;
    EXPECT_EQ(save_image_file(name), -1);
    ParsedGif g = parse(read_file(path("cut.gif")));
    ASSERT_EQ(g.blocks.size(), 1u);
    EXPECT_EQ(g.blocks[0].number, 1);
    EXPECT_EQ(record_s16(g.blocks[0], 202), 0);
    EXPECT_TRUE(g.trailer);
    // The partial file restores: four rows, the rest empty.
    gif_save_poll_override = nullptr;
    // Taken before redisplay, which sets up the buffer again and decodes into it.
    std::vector<uint8_t> before = pixels();
    ASSERT_EQ(redisplay("cut.gif"), 0);
    std::vector<uint8_t> after = pixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(after[size_t(y * 16 + x)], y < 4 ? before[size_t(y * 16 + x)] : 0) << x << "," << y;
    resume_free();
}

TEST_F(GifWriterTest, FailedWriteAsksAndCancelDeletesTheNewFile)
{
    make_image(32, 32, 256);
    fill([](int x, int y) { return (x ^ y) & 255; });
    fail_next_file_op(FileOp::Write, "*kelvaron.tmp*", 1000);   // the new file's copy
    script::answer_box(IDCANCEL, "interrupted");
    char name[80] = "fresh.gif";
    savename_hold = 1;
    EXPECT_EQ(save_image_file(name), -1);
    EXPECT_FALSE(file_exists(path("fresh.gif").c_str()));
    bool disk_full = false, question = false;
    // Both messages name fresh.gif and not the temporary file the write failed on; |= keeps a hit
    // from an earlier box.
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box)) {
        disk_full |= e.text == "Error writing to disk: fresh.gif: No space left on device";
        question |= e.text.find("Save of fresh.gif interrupted.\nCancel to delete the file,") == 0;
    }
    EXPECT_TRUE(disk_full);
    EXPECT_TRUE(question);
}

TEST_F(GifWriterTest, ReplacedImageKeepsItsModeAndANewOneTakesTheUmask)
{
    make_image(8, 8, 256);
    fill([](int x, int y) { return (x + y) & 255; });
    // With 022 a new file of mode 0666 comes out as 0644. The mask belongs to the whole process,
    // so the old one goes back after the saves.
    const mode_t mask = umask(022);
    std::FILE* f = std::fopen(path("private.gif").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(chmod(path("private.gif").c_str(), 0600), 0);
    ASSERT_EQ(save_as("private.gif"), 0);
    ASSERT_EQ(save_as("fresh.gif"), 0);
    umask(mask);
    struct stat replaced {}, fresh {};
    ASSERT_EQ(stat(path("private.gif").c_str(), &replaced), 0);
    ASSERT_EQ(stat(path("fresh.gif").c_str(), &fresh), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0600u);
    EXPECT_EQ(fresh.st_mode & 07777, 0644u);
    EXPECT_EQ(parse(read_file(path("private.gif"))).width, 8);
    // rfind with start 0 tests only the beginning of the name; a result of 0 would mean a
    // temporary file was left behind.
    for (const auto& e : std::filesystem::directory_iterator(scratch_))
        EXPECT_NE(e.path().filename().string().rfind("kelvaron.tmp", 0), 0u) << e.path();
}
