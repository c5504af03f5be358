// Restoring GIF files: our own files read back to the same pixels, files
// made by other tools (PIL, gifbuild) restored to the pixels PIL reads, the
// row outputs (offset, wrap, interlace, dither), and hostile files.
#include "tests/files/gif_test_support.h"

#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_view.h"
#include "platform/headless.h"

using namespace gif_test;

namespace {

// Adds an outside decoder to the shared GIF fixture. A test writes or builds a file, pil_read()
// has PIL decode it in a separate Python process, and the index list is compared with the bitmap
// or with literal values. Tests that use PIL ask have_pil() first and return early when it gives
// false.
class GifReaderTest : public GifTest {
protected:
    // PIL's indices and 8-bit palette of a file: "w h" then the indices,
    // then the palette, one number a line.
    bool pil_read(const std::string& file, int& w, int& h, std::vector<int>& indices, std::vector<int>& palette)
    {
        // The script prints three lines in a fixed order (size, indices, palette) and the parser
        // below reads them by position, so both must change together. The "or []" turns a missing
        // palette into an empty third line, which leaves the palette vector empty.
        std::string script =
            "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nim.load()\n"
            "print(im.size[0], im.size[1])\nprint(' '.join(str(v) for v in im.getdata()))\n"
            "p=im.getpalette() or []\nprint(' '.join(str(v) for v in p))\n";
        write_file(path("read.py"), std::vector<uint8_t>(script.begin(), script.end()));
        int status = 0;
        std::string out = run_command("/usr/bin/python3 " + path("read.py") + " " + file + " 2>&1", &status);
        if (status != 0) {
            // ADD_FAILURE with a bool result, because the ASSERT macros return without a value and
            // so only compile in void functions. Callers wrap the call in ASSERT_TRUE to stop
            // there.
            ADD_FAILURE() << "PIL could not read " << file << ": " << out;
            return false;
        }
        std::istringstream in(out);
        std::string line;
        std::getline(in, line);
        std::istringstream(line) >> w >> h;
        std::getline(in, line);
        std::istringstream li(line);
        indices.clear();
        for (int v; li >> v;)
            indices.push_back(v);
        std::getline(in, line);
        std::istringstream lp(line);
        palette.clear();
        for (int v; lp >> v;)
            palette.push_back(v);
        return true;
    }

    bool have_pil() { return require_tool("/usr/bin/python3 -c 'import PIL'", "python3-pil"); }
};

// A smooth test picture with values 0 to 255. For example (5, 3) gives 35 + 39 + 3 = 77, which a
// caller with 16 colours masks to 13.
int pattern(int x, int y) { return (x * 7 + y * 13 + (x * y) / 5) & 255; }
int noise(int x, int y)
{
    // Unsigned arithmetic wraps modulo 2^32, so the same x and y give the same value on every run.
    // The final shift keeps the top eight bits, a result from 0 to 255.
    uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    v ^= v >> 13;
    return int((v * 2246822519u) >> 24);
}

} // namespace

TEST_F(GifReaderTest, OwnFilesRestoreToTheSamePixels)
{
    struct Case {
        int16_t w, h, colors;
        int (*colour)(int, int);
    };
    const Case cases[] = {
        {1, 1, 256, pattern}, {37, 23, 256, pattern}, {201, 97, 256, noise}, {33, 17, 16, pattern},
        {19, 11, 2, pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "/" + std::to_string(c.colors));
        make_image(c.w, c.h, c.colors);
        for (int i = 0; i < 256; ++i) {
            // Palette components have six bits, 0 to 63, hence the masks. The three ramps differ
            // so that entries are not plain greys.
            color_palette[i][0] = uint8_t(i & 63);
            color_palette[i][1] = uint8_t((i * 5) & 63);
            color_palette[i][2] = uint8_t(63 - (i & 63));
        }
        // Works as a mask because the colour counts in the table are powers of two: 256 gives 255,
        // 16 gives 15, 2 gives 1. A count such as 10 would need a remainder instead.
        const int16_t mask = int16_t(c.colors - 1);
        for (int16_t y = 0; y < c.h; ++y)
            for (int16_t x = 0; x < c.w; ++x)
                dib_put_pixel(x, y, int16_t(c.colour(x, y) & mask));
        std::vector<uint8_t> before = pixels();
        ASSERT_EQ(save_as("own.gif"), 0);
        // The bitmap is made anew between saving and reading, so the pixels compared below have to
        // come from the file and not from what was drawn.
        make_image(c.w, c.h, c.colors);
        ASSERT_EQ(redisplay("own.gif"), 0);
        EXPECT_EQ(pixels(), before);
    }
}

TEST_F(GifReaderTest, PilAndGiftextReadOurFiles)
{
    if (!have_pil() || !require_tool("which giftext", "giftext (giflib-tools)"))
        return;
    struct Case {
        int16_t w, h, colors;
        int (*colour)(int, int);
    };
    // The 201 x 97 noise image fills the code table and forces a clear.
    const Case cases[] = {{37, 23, 256, pattern}, {201, 97, 256, noise}, {33, 17, 16, pattern}, {7, 5, 16, noise}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "/" + std::to_string(c.colors));
        make_image(c.w, c.h, c.colors);
        for (int i = 0; i < 256; ++i) {
            color_palette[i][0] = uint8_t((i * 3) & 63);
            color_palette[i][1] = uint8_t((i >> 2) & 63);
            color_palette[i][2] = uint8_t(63 - (i & 63));
        }
        for (int16_t y = 0; y < c.h; ++y)
            for (int16_t x = 0; x < c.w; ++x)
                dib_put_pixel(x, y, int16_t(c.colour(x, y) & (c.colors - 1)));
        ASSERT_EQ(save_as("ours.gif"), 0);
        int w = 0, h = 0;
        std::vector<int> indices, palette;
        ASSERT_TRUE(pil_read(path("ours.gif"), w, h, indices, palette));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        std::vector<uint8_t> px = pixels();
        EXPECT_EQ(indices, std::vector<int>(px.begin(), px.end()));
        // An assertion, not an expectation, because the loop below indexes up to 3 * colors - 1
        // and would run past a shorter list. A longer palette is accepted.
        ASSERT_GE(palette.size(), size_t(3 * c.colors));
        for (int i = 0; i < c.colors; ++i)
            for (int k = 0; k < 3; ++k) {
                int v = color_palette[i][k];
                // The file stores eight-bit components made from six-bit ones: v * 4 + v / 16
                // stretches 0..63 over the full 0..255. So 63 gives 252 + 3 = 255, 32 gives 128 +
                // 2 = 130, and 0 stays 0.
                EXPECT_EQ(palette[size_t(3 * i + k)], v * 4 + v / 16) << i;
            }
        int status = 0;
        std::string text = run_command("giftext " + path("ours.gif") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
    }
}

TEST_F(GifReaderTest, CodecQuirkStreamDecodesInPil)
{
    if (!have_pil())
        return;
    make_image(9, 1, 256);
    const uint8_t row[9] = {16, 1, 0, 0, 32, 2, 0, 0, 0};
    dib_put_row(0, 0, 8, row);
    ASSERT_EQ(save_as("quirk.gif"), 0);
    int w = 0, h = 0;
    std::vector<int> indices, palette;
    // Reading back through PIL and not through redisplay() matters here: a writer and reader that
    // shared the same private habit would agree with each other, while an outside decoder has to
    // follow the stream as written.
    ASSERT_TRUE(pil_read(path("quirk.gif"), w, h, indices, palette));
    EXPECT_EQ(indices, (std::vector<int>{16, 1, 0, 0, 32, 2, 0, 0, 0}));
}

TEST_F(GifReaderTest, ForeignFilesRestoreToPilPixelsAsPlasma)
{
    if (!have_pil() || !require_tool("which gifbuild", "gifbuild (giflib-tools)"))
        return;
    // PIL: interlaced 256 colours with a comment extension before the image,
    // and a small 16-colour file; gifbuild: a narrow image placed at (3, 2)
    // with its own colour table, interlaced, a comment after the image.
    const std::string make =
        "import sys\nfrom PIL import Image\n"
        "im=Image.new('P',(45,37))\nim.putpalette([(i*37)%256 for i in range(768)])\n"
        "im.putdata([(x*x+y*3)%256 for y in range(37) for x in range(45)])\n"
        "im.save(sys.argv[1]+'/pil_interlaced.gif', interlace=True, comment=b'made by PIL')\n"
        "im2=Image.new('P',(13,11))\nim2.putpalette([(i*11)%256 for i in range(48)])\n"
        "im2.putdata([(x+2*y)%16 for y in range(11) for x in range(13)])\n"
        "im2.save(sys.argv[1]+'/pil_small.gif', interlace=False)\n";
    write_file(path("make.py"), std::vector<uint8_t>(make.begin(), make.end()));
    int status = 0;
    std::string out = run_command("/usr/bin/python3 " + path("make.py") + " " + scratch_ + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // The 5 x 6 image covers columns 3 to 7 and rows 2 to 7 of the 12 x 9 screen. That leaves a
    // border on all four sides, so the comparison also covers the pixels the image itself does not
    // supply.
    const std::string spec =
        "screen width 12\nscreen height 9\nscreen colors 4\nscreen background 0\nscreen map\n"
        "\trgb 000 000 000 is a\n\trgb 255 000 000 is b\n\trgb 000 255 000 is c\n\trgb 000 000 255 is d\nend\n\n"
        "image\nimage left 3\nimage top 2\nimage interlaced\nimage map\n"
        "\trgb 010 020 030 is a\n\trgb 040 050 060 is b\n\trgb 070 080 090 is c\n\trgb 100 110 120 is d\nend\n"
        "image bits 5 by 6\nabcda\nbcdab\ncdabc\ndabcd\naabbc\nccdda\ncomment\nmade for a test\nend\n";
    write_file(path("spec.txt"), std::vector<uint8_t>(spec.begin(), spec.end()));
    out = run_command("gifbuild " + path("spec.txt") + " > " + path("built.gif") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;

    for (const char* name : {"pil_interlaced.gif", "pil_small.gif", "built.gif"}) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        std::vector<int> indices, palette;
        ASSERT_TRUE(pil_read(path(name), w, h, indices, palette));
        // None of the three files is 20 x 20, so xdots and ydots can match only if the restore
        // takes the size from the file.
        make_image(20, 20, 256);
        fractal_type = 0;
        ASSERT_EQ(restore(name), 0);
        EXPECT_EQ(xdots, w);
        EXPECT_EQ(ydots, h);
        std::vector<uint8_t> px = pixels();
        EXPECT_EQ(std::vector<int>(px.begin(), px.end()), indices);
        // These files carry no fractal record of ours, so the restore has to supply the type,
        // iteration limit and view itself. The type was set to 0 above to make the 7 a real
        // change.
        EXPECT_EQ(fractal_type, 7);
        EXPECT_EQ(maxiter, 150);
        EXPECT_EQ(view_xmin, -1.0);
        EXPECT_EQ(view_xmax, 1.0);
        EXPECT_EQ(view_ymin, -1.0);
        EXPECT_EQ(view_ymax, 1.0);
    }
}

TEST_F(GifReaderTest, RowOutputsPlaceAndClipRows)
{
    // Interlaced order of an 11-row image: passes at 0, 8 / 4 / 2, 6, 10 / odd rows.
    std::vector<int16_t> order;
    for (int16_t k = 0; k < 11; ++k)
        order.push_back(interlaced_row(k, 11));
    EXPECT_EQ(order, (std::vector<int16_t>{0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}));
    // Valid positions run from 0 to 10 here; the first one past the last row gives -1 instead of a
    // row number.
    EXPECT_EQ(interlaced_row(11, 11), -1);

    // An offset row reaching past the bitmap is clipped; rows below it are dropped.
    make_image(8, 4, 256);
    uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    gif_row_offset = 2;
    gif_column_offset = 5;
    row_output_counter = 0;
    // The four calls aim at rows 2, 3, 4 and 5 of a bitmap with four rows. Only the first two
    // land, yet the dropped ones also return 0, so a picture that is too tall does not end the
    // read. Across, columns 5 to 7 take 1, 2, 3 and the values 4, 5, 6 are cut off.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(gif_out_row_at_offset(row, 6), 0);
    std::vector<uint8_t> px = pixels();
    std::vector<uint8_t> want(32, 0);
    for (int y = 2; y < 4; ++y)
        for (int x = 5; x < 8; ++x)
            want[size_t(y * 8 + x)] = uint8_t(x - 4);
    EXPECT_EQ(px, want);

    // The wrap output spreads long lines over bitmap rows.
    make_image(5, 3, 256);
    row_output_counter = 0;
    uint8_t line[7] = {1, 2, 3, 4, 5, 6, 7};
    // The position carries over between calls: the first line ends at row 1, column 1, and the
    // second goes on at column 2. Together they fill 14 of 15 pixels, so the last stays 0 and the
    // counter stands at 2, the row of the final pixels.
    gif_out_row_wrap(line, 7);
    gif_out_row_wrap(line, 7);
    px = pixels();
    EXPECT_EQ(px, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(row_output_counter, 2);
}

TEST_F(GifReaderTest, DitherTurnsBrightnessIntoTwoColours)
{
    make_image(6, 1, 2);
    for (int i = 0; i < 256; ++i)
        color_palette[i][0] = color_palette[i][1] = color_palette[i][2] = 0;
    color_palette[1][0] = color_palette[1][1] = color_palette[1][2] = 63;
    color_palette[2][0] = color_palette[2][1] = color_palette[2][2] = 32;
    row_output_counter = 0;
    // A fixed seed makes the random start error the same on every run.
    srand(7);
    uint8_t line[6] = {0, 1, 0, 1, 1, 0};
    EXPECT_EQ(gif_out_row_dither2(line, 6), 0);
    // Black stays 0 and white 1 whatever start error the generator gives.
    EXPECT_EQ(pixels(), (std::vector<uint8_t>{0, 1, 0, 1, 1, 0}));
}

// Dithered rows of an interlaced file go to their interlaced places, as plain
// rows do (PIL interlaces only images of 16 pixels and more each way). Black
// and white stay 0 and 1 whatever the start error.
TEST_F(GifReaderTest, DitheredRowsOfAnInterlacedFileGoToTheirPlaces)
{
    if (!have_pil())
        return;
    // After saving, the script proves that laced.gif really is interlaced. It skips the 13-byte
    // header and the global colour table (a size field of 7 means 2 << 7 = 256 entries, so p =
    // 781), then walks each extension's length-prefixed blocks up to the zero byte. At the image
    // descriptor it tests the interlace bit, 0x40. A failed assert gives a nonzero exit status,
    // which the check below catches.
    const std::string make =
        "import sys\nfrom PIL import Image\n"
        "pal=[0,0,0,255,255,255,0,0,0,255,255,255]+[0]*(768-12)\n"
        "im=Image.new('P',(17,19))\nim.putpalette(pal)\n"
        "im.putdata([(1 if y%3==0 or x==y else 0)+2*(x%2) for y in range(19) for x in range(17)])\n"
        "im.save(sys.argv[1]+'/laced.gif', interlace=True)\n"
        "im.save(sys.argv[1]+'/plain.gif', interlace=False)\n"
        "d=open(sys.argv[1]+'/laced.gif','rb').read()\n"
        "p=13+3*(2<<(d[10]&7))\n"
        "while d[p]==0x21:\n p+=2\n while d[p]: p+=d[p]+1\n p+=1\n"
        "assert d[p]==0x2c and d[p+9]&0x40\n";
    write_file(path("make.py"), std::vector<uint8_t>(make.begin(), make.end()));
    int status = 0;
    std::string out = run_command("/usr/bin/python3 " + path("make.py") + " " + scratch_ + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<uint8_t> expected;
    // Entries 0 and 2 are black, 1 and 3 white, and odd columns use 2 and 3. The expected result
    // is therefore the low bit of the index: (1, 0) holds 3 and becomes 1, (1, 2) holds 2 and
    // becomes 0. Indices copied without dithering would not match.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 17; ++x)
            expected.push_back(y % 3 == 0 || x == y ? 1 : 0);
    const int16_t saved_dither = dither;
    for (const char* name : {"plain.gif", "laced.gif"}) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        std::vector<int> indices, palette;
        ASSERT_TRUE(pil_read(path(name), w, h, indices, palette));
        ASSERT_GT(palette.size(), size_t(6));   // more than two colours: the reader dithers
        make_image(17, 19, 2);
        dither = 1;
        srand(11);
        row_output_hook = dib_out_line;
        // gif_read_image() takes no arguments: the file name comes from restore_name and the rows
        // leave through row_output_hook, so both must be set before the call.
        std::snprintf(restore_name, sizeof restore_name, "%s", name);
        EXPECT_EQ(gif_read_image(), 0);
        row_output_hook = dib_out_line;
        EXPECT_EQ(pixels(), expected);
    }
    dither = saved_dither;
}

TEST_F(GifReaderTest, SixteenBitTargaRunsAndRawPackets)
{
    // Header: type 10, 16 bits, 3 x 2, an identification field of 2 bytes.
    std::vector<uint8_t> f(18, 0);
    // Announces the two identification bytes pushed below, which the reader must skip. Taken as a
    // packet header, 'i' (105) would mean a raw packet of 106 pixels.
    f[0] = 2;
    f[2] = 10;
    f[12] = 3;
    f[14] = 2;
    f[16] = 16;
    f.push_back('i');
    f.push_back('d');
    // A run of 4 copies of 0x0500, then a raw packet of 2 pixels.
    for (uint8_t b : {uint8_t(128 + 3), uint8_t(0x00), uint8_t(0x05), uint8_t(1), uint8_t(0x00), uint8_t(0x07),
                      uint8_t(0xFF), uint8_t(0x09)})
        f.push_back(b);
    write_file(path("t16.tga"), f);
    make_image(3, 2, 256);
    std::snprintf(restore_name, sizeof restore_name, "t16.tga");
    row_output_hook = tga16_row_output;
    EXPECT_EQ(read_tga16_image(), 0);
    row_output_hook = dib_out_line;
    EXPECT_EQ(pixels(), (std::vector<uint8_t>{5, 5, 5, 5, 7, 9}));

    f[2] = 2;   // not run-length
    write_file(path("t2.tga"), f);
    int16_t w, h;
    // The same data marked as type 2 must be refused at opening. The sizes have no starting value
    // and are not read after the null result.
    EXPECT_EQ(open_tga16("t2.tga", &w, &h), nullptr);
}

TEST_F(GifReaderTest, NameWithoutExtensionTriesGifThenFra)
{
    make_image(6, 4, 256);
    // Each pixel gets its own value, from 0 up to 5 + 30 = 35, so a shifted or swapped row cannot
    // pass unnoticed.
    fill([](int x, int y) { return x + 10 * y; });
    const std::vector<uint8_t> want = pixels();
    ASSERT_EQ(save_as("noext.gif"), 0);
    // There is no other.gif beside this copy, so the name "other" can be found only through the
    // second extension.
    std::filesystem::copy_file(path("noext.gif"), path("other.fra"));
    for (const char* name : {"noext", "other"}) {
        SCOPED_TRACE(name);
        make_image(6, 4, 256);
        std::snprintf(restore_name, sizeof restore_name, "%s", name);
        row_output_counter = 0;
        row_output_hook = dib_out_line;
        EXPECT_EQ(gif_read_image(), 0);
        EXPECT_EQ(pixels(), want);
    }
    std::snprintf(restore_name, sizeof restore_name, "missing");
    EXPECT_EQ(gif_read_image(), -1);
}

TEST_F(GifReaderTest, PacedOutputWrapsAndStopsOnAnEvent)
{
    make_image(4, 3, 256);
    row_output_counter = 0;
    uint8_t line[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(gif_out_row_paced(line, 6), 0);
    EXPECT_EQ(pixels(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    static int calls = 0;
    // A lambda converts to a plain function pointer only without captures, so the count has to be
    // static. It is reset here because a static keeps its value if the test is repeated in one
    // process.
    calls = 0;
    poll_events = [] { return int16_t(++calls == 2 ? 1 : 0); };
    uint8_t more[4] = {7, 8, 9, 9};
    // Output goes on at pixel 6, where the first call stopped. The 7 is written and the first poll
    // gives 0; the 8 is written and the second poll gives 1, which ends the row with -1. The pixel
    // before the event is therefore kept and pixel 8 stays 0.
    EXPECT_EQ(gif_out_row_paced(more, 4), -1);
    std::vector<uint8_t> px = pixels();
    EXPECT_EQ(px[6], 7);
    EXPECT_EQ(px[7], 8);
    EXPECT_EQ(px[8], 0);
}

TEST_F(GifReaderTest, PotentialRowsGoToTheBitmapAndTheSecondPlane)
{
    make_image(4, 2, 256);
    row_output_counter = 0;
    uint8_t colour_row[4] = {9, 8, 7, 6};
    uint8_t low_row[4] = {1, 1, 1, 1};
    EXPECT_EQ(gif_out_row_potential16(colour_row, 4), 0);
    // Rows alternate: those arriving at counter 0 and 2 become bitmap rows 0 and 1, while the one
    // at counter 1 does not show in the bitmap. The counter therefore counts delivered rows and
    // reaches 3 on a bitmap of two.
    EXPECT_EQ(gif_out_row_potential16(low_row, 4), 0);
    EXPECT_EQ(gif_out_row_potential16(colour_row, 4), 0);
    EXPECT_EQ(row_output_counter, 3);
    EXPECT_EQ(pixels(), (std::vector<uint8_t>{9, 8, 7, 6, 9, 8, 7, 6}));
}

// The bitmap writer and the reader count rows in one counter: a read starts
// it at 0 whatever an earlier read left, and leaves the rows delivered.
TEST_F(GifReaderTest, ReadsCountRowsInTheBitmapWritersCounter)
{
    make_image(37, 23, 256);
    for (int16_t y = 0; y < 23; ++y)
        for (int16_t x = 0; x < 37; ++x)
            dib_put_pixel(x, y, int16_t(pattern(x, y) & 255));
    const std::vector<uint8_t> before = pixels();
    ASSERT_EQ(save_as("own.gif"), 0);
    // 0 is a fresh start, 23 what a full read of this image leaves, and 5 a read broken off early.
    // Without the reset, 23 would put the rows below the bitmap and 5 would shift the picture down
    // five rows.
    for (int16_t left_over : {int16_t(0), int16_t(23), int16_t(5)}) {
        SCOPED_TRACE(left_over);
        make_image(37, 23, 256);
        row_output_counter = left_over;
        row_output_hook = dib_out_line;
        std::snprintf(restore_name, sizeof restore_name, "own.gif");
        ASSERT_EQ(gif_read_image(), 0);
        EXPECT_EQ(row_output_counter, 23);
        EXPECT_EQ(pixels(), before);
    }
}
