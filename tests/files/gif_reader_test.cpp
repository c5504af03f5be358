// Restoring GIF files: our own files read back to the same pixels, files
// made by other tools (PIL, gifbuild) restored to the pixels PIL reads, the
// row outputs (offset, wrap, interlace, dither), and hostile files.
#include "tests/files/gif_test_support.h"

#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_view.h"
#include "platform/headless.h"

using namespace gif_test;

namespace {

class GifReaderTest : public GifTest {
protected:
    // PIL's indices and 8-bit palette of a file: "w h" then the indices,
    // then the palette, one number a line.
    bool pil_read(const std::string& file, int& w, int& h, std::vector<int>& indices, std::vector<int>& palette)
    {
        std::string script =
            "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\nim.load()\n"
            "print(im.size[0], im.size[1])\nprint(' '.join(str(v) for v in im.getdata()))\n"
            "p=im.getpalette() or []\nprint(' '.join(str(v) for v in p))\n";
        write_file(path("read.py"), std::vector<uint8_t>(script.begin(), script.end()));
        int status = 0;
        std::string out = run_command("/usr/bin/python3 " + path("read.py") + " " + file + " 2>&1", &status);
        if (status != 0) {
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

int pattern(int x, int y) { return (x * 7 + y * 13 + (x * y) / 5) & 255; }
int noise(int x, int y)
{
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
            color_palette[i][0] = uint8_t(i & 63);
            color_palette[i][1] = uint8_t((i * 5) & 63);
            color_palette[i][2] = uint8_t(63 - (i & 63));
        }
        const int16_t mask = int16_t(c.colors - 1);
        for (int16_t y = 0; y < c.h; ++y)
            for (int16_t x = 0; x < c.w; ++x)
                dib_put_pixel(x, y, int16_t(c.colour(x, y) & mask));
        std::vector<uint8_t> before = pixels();
        ASSERT_EQ(save_as("own.gif"), 0);
        make_image(c.w, c.h, c.colors);
        ASSERT_EQ(redisplay("own.gif"), 0);
        EXPECT_EQ(pixels(), before);
    }
}
