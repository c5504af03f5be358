#include "threed_fixture.h"

#include <tuple>

using namespace threed_test;

namespace {

class TargaTest : public ThreeDTest {};

std::vector<uint8_t> header(int id, int w, int h)
{
    return {uint8_t(id), 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 24,
            0x20};
}

}  // namespace

TEST_F(TargaTest, NewFileHoldsHeaderAndBackground)
{
    make_image(3, 2, 256);
    threed_background[0] = 10;
    threed_background[1] = 20;
    threed_background[2] = 30;
    ASSERT_EQ(targa_create("t.tga", nullptr, 0), 0);
    disk_video_end();
    std::vector<uint8_t> expected = header(0, 3, 2);
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), {0x1E, 0x14, 0x0A});
    EXPECT_EQ(read_bytes(path("t.tga")), expected);
    EXPECT_EQ(files(), (std::vector<std::string>{"t.tga"}));   // no copy left
}

TEST_F(TargaTest, TrueColourFileCarriesMaxiterAsItsId)
{
    make_image(2, 1, 256);
    truecolor = 1;
    maxiter = 0x01020304;
    threed_background[0] = threed_background[1] = threed_background[2] = 0;
    ASSERT_EQ(targa_create("t.tga", nullptr, 0), 0);
    EXPECT_EQ(targa_header_length, 22);
    // A pixel goes after the id.
    disk_video_put_targa_pixel(1, 0, 0xAA, 0xBB, 0xCC);
    disk_video_end();
    std::vector<uint8_t> expected = header(4, 2, 1);
    expected.insert(expected.end(), {4, 3, 2, 1, 0, 0, 0, 0xCC, 0xBB, 0xAA});
    EXPECT_EQ(read_bytes(path("t.tga")), expected);
    truecolor = 0;
}

TEST_F(TargaTest, OverlayChecksSizeAndType)
{
    make_image(3, 2, 256);
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        const char* message;
        int16_t state;
    };
    std::vector<uint8_t> rle = header(0, 3, 2);
    rle[2] = 10;
    std::vector<uint8_t> bottom_up = header(0, 3, 2);
    bottom_up[17] = 0;
    const Case cases[] = {
        {"wider", header(0, 4, 2), "OOPS, image wrong size\n", 3},
        {"compressed", rle, "OOPS, can't handle this type of file.\n", 4},
        {"bottom-up", bottom_up, "OOPS, can't handle this type of file.\n", 4},
    };
    for (const Case& c : cases) {
        headless::clear_events();
        std::vector<uint8_t> bytes = c.head;
        bytes.resize(bytes.size() + 18, 0x55);
        std::ofstream(path("o.tga"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
        output_error_state = 0;
        EXPECT_EQ(targa_open_overlay("o.tga"), -1) << c.what;
        EXPECT_EQ(output_error_state, c.state) << c.what;
        EXPECT_EQ(box_texts(), (std::vector<std::string>{c.message})) << c.what;
        EXPECT_EQ(read_bytes(path("o.tga")), bytes) << c.what;   // untouched
    }
    headless::clear_events();
    EXPECT_EQ(targa_open_overlay("missing.tga"), -1);
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{"OOPS, couldn't open  < missing.tga >: No such file or directory"}));
    EXPECT_EQ(output_error_state, 1);
}

TEST_F(TargaTest, OverlayDrawsIntoACopyRenamedOverTheFile)
{
    make_image(2, 1, 256);
    std::vector<uint8_t> bytes = header(2, 2, 1);
    bytes.insert(bytes.end(), {0xEE, 0xEE});   // its own 2-byte id
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6});
    std::ofstream(path("o.tga"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    targa_header_length = 18;
    ASSERT_EQ(targa_open_overlay("o.tga"), 0);
    EXPECT_EQ(targa_overlay_copy_made, 1);
    EXPECT_EQ(targa_header_length, 20);
    disk_video_put_targa_pixel(1, 0, 9, 8, 7);
    EXPECT_EQ(read_bytes(path("o.tga")), bytes);   // the old file until the end
    threed_fullcolor = 1;
    threed_targa_overlay = 1;
    threed_image_end();
    bytes[bytes.size() - 3] = 7;
    bytes[bytes.size() - 2] = 8;
    bytes[bytes.size() - 1] = 9;
    EXPECT_EQ(read_bytes(path("o.tga")), bytes);
    EXPECT_EQ(files(), (std::vector<std::string>{"o.tga"}));
    EXPECT_EQ(targa_header_length, 18);
    threed_fullcolor = threed_targa_overlay = 0;
}

TEST_F(TargaTest, InterruptedAndFailedWritesLeaveNoFile)
{
    make_image(200, 50, 256);
    event_after_polls = true;
    pending_polls = 3;
    EXPECT_EQ(targa_create("t.tga", nullptr, 0), -3);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(box_texts().empty());   // no message for an interruption

    event_after_polls = false;
    script::fail_file("write", "kelvaron.tmp*");
    EXPECT_EQ(targa_create("t.tga", nullptr, 0), -2);
    EXPECT_EQ(output_error_state, 2);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{"OOPS, ran out of disk space. < t.tga >: No space left on device"}));
}

TEST_F(TargaTest, HueSaturationValue)
{
    struct Case {
        uint8_t r, g, b;
        int16_t gray;
        uint32_t hue;
        int32_t saturation, value;
    };
    const Case cases[] = {
        {255, 0, 0, 0, 23040, 65535, 65280},   // red: a full turn
        {255, 255, 0, 0, 3840, 65535, 65280},  // yellow: the green test decides
        {100, 100, 100, 1, 0, 0, 25600},
        {0, 0, 0, 1, 0, 0, 0},
        {0, 0, 255, 0, 15360, 65535, 65280},
    };
    for (const Case& c : cases) {
        uint32_t h = 99;
        int32_t s = 99, v = 99;
        EXPECT_EQ(rgb_to_hsv(c.r, c.g, c.b, h, s, v), c.gray) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(h, c.hue) << int(c.r) << "," << int(c.g);
        EXPECT_EQ(s, c.saturation);
        EXPECT_EQ(v, c.value);
    }
    struct Back {
        uint32_t h, s, v;
        uint8_t r, g, b;
    };
    const Back back[] = {
        {23040, 65535, 65280, 255, 0, 0},
        {3840, 65535, 65280, 255, 255, 0},
        {0, 0, 25600, 100, 100, 100},
        // A dark pixel whose Q quotient is 0 stays black (no wrap to 255).
        {5760, 65535, 1, 0, 0, 0},
    };
    for (const Back& c : back) {
        uint8_t r, g, b;
        hsv_to_rgb(c.h, c.s, c.v, r, g, b);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.r, c.g, c.b})) << c.h << " " << c.v;
    }
}

// The lit pixel by hand: palette entry (40, 20, 10) is (160, 80, 40); red is
// the maximum and green not the minimum, so hue = 3840 - (160 - 80) x 3840 /
// 120 = 1280; saturation 120 x 65536 / 160 - 1 = 49151; value 40960.  Light
// 100 with ambient scale 255: value = (65535 - 25500) x 40960 / 65535 =
// 25022.  Back, in the first sixth with f = 1280: P = (16384 x 25022 / 65280)
// >> 8 = 24; T = ((65535 - 2560 x 49151 / 3840) x 25022 / 65280) >> 8 =
// (32768 x 25022 / 65280) >> 8 = 49; V = 25022 >> 8 = 97: (97, 49, 24).
TEST_F(TargaTest, LitPixelBytesAtTheirOffset)
{
    make_image(4, 3, 256);
    threed_background[0] = threed_background[1] = threed_background[2] = 0;
    ASSERT_EQ(targa_create("t.tga", nullptr, 0), 0);
    color_palette[9][0] = 40;
    color_palette[9][1] = 20;
    color_palette[9][2] = 10;
    threed_settings.filltype = 5;
    glasses_stereo = 0;
    threed_haze = 0;
    ambient_scale = 255;
    threed_source_color = 9;
    targa_write_lit_pixel(2, 1, 100);
    disk_video_end();
    std::vector<uint8_t> f = read_bytes(path("t.tga"));
    ASSERT_EQ(f.size(), 18u + 36u);
    const size_t at = 18 + 3 * (1 * 4 + 2);
    EXPECT_EQ((std::vector<int>{f[at], f[at + 1], f[at + 2]}), (std::vector<int>{24, 49, 97}));   // B, G, R
    EXPECT_EQ(f[at - 1], 0);
    EXPECT_EQ(f[at + 3], 0);
}

// The service keeps the components: put at header + 3 (y x xdots + x) as
// blue, green, red; get gives them back; pixels outside the image are ignored.
TEST_F(TargaTest, ServiceStoresAndReadsBackPixels)
{
    make_image(3, 2, 256);
    threed_background[0] = threed_background[1] = threed_background[2] = 0;
    ASSERT_EQ(targa_create("t.tga", nullptr, 0), 0);
    disk_video_put_targa_pixel(2, 1, 10, 20, 30);
    disk_video_put_targa_pixel(3, 0, 99, 99, 99);    // outside
    disk_video_put_targa_pixel(-1, 1, 99, 99, 99);   // outside
    uint8_t r = 0, g = 0, b = 0;
    disk_video_get_targa_pixel(2, 1, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{10, 20, 30}));
    disk_video_get_targa_pixel(5, 5, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 0, 0}));
    disk_video_end();
    std::vector<uint8_t> expected = header(0, 3, 2);
    expected.resize(expected.size() + 18, 0);
    expected[18 + 15] = 30;
    expected[18 + 16] = 20;
    expected[18 + 17] = 10;
    EXPECT_EQ(read_bytes(path("t.tga")), expected);
    EXPECT_EQ(targa_service_stream(), nullptr);
}

// The rows are kept in memory while they are drawn; with fewer rows kept than
// the image has, a row dropped to make room is written back and read again
// when it is drawn once more.  Read back and in the finished file, every
// pixel is the one put last.
TEST_F(TargaTest, RowsKeptInMemoryReachTheFile)
{
    struct Put {
        int16_t x, y;
        uint8_t r, g, b;
    };
    const Put puts[] = {{0, 0, 1, 2, 3},     {4, 3, 4, 5, 6},     {2, 0, 7, 8, 9},     {1, 5, 10, 11, 12},
                        {4, 3, 13, 14, 15},  {0, 1, 16, 17, 18},  {3, 5, 19, 20, 21},  {0, 0, 22, 23, 24},
                        {4, 5, 25, 26, 27},  {2, 2, 28, 29, 30}};
    for (int32_t limit : {1, 2, 0}) {
        SCOPED_TRACE(limit);
        make_image(5, 6, 256);
        threed_background[0] = threed_background[1] = threed_background[2] = 7;
        targa_service_limit_rows(limit);
        ASSERT_EQ(targa_create("t.tga", nullptr, 0), 0);
        std::vector<uint8_t> expected = header(0, 5, 6);
        expected.resize(18 + 90, 7);
        for (const Put& p : puts) {
            disk_video_put_targa_pixel(p.x, p.y, p.r, p.g, p.b);
            const size_t at = size_t(18 + 3 * (p.y * 5 + p.x));
            expected[at] = p.b;
            expected[at + 1] = p.g;
            expected[at + 2] = p.r;
        }
        for (int16_t y = 0; y < 6; ++y)
            for (int16_t x = 0; x < 5; ++x) {
                uint8_t r = 0, g = 0, b = 0;
                disk_video_get_targa_pixel(x, y, &r, &g, &b);
                const size_t at = size_t(18 + 3 * (y * 5 + x));
                EXPECT_EQ((std::vector<int>{b, g, r}), (std::vector<int>{expected[at], expected[at + 1], expected[at + 2]}))
                    << x << "," << y;
            }
        disk_video_end();
        EXPECT_EQ(read_bytes(path("t.tga")), expected);
        EXPECT_EQ(files(), (std::vector<std::string>{"t.tga"}));
        std::filesystem::remove(path("t.tga"));
    }
    targa_service_limit_rows(0);
}

// A write that fails, when a row is written back to make room or when the
// rows reach the file at the end: the message, and neither the file nor its
// copy is left.
TEST_F(TargaTest, FailedRowWritesLeaveNoFile)
{
    for (int32_t limit : {1, 0}) {
        SCOPED_TRACE(limit);
        make_image(5, 6, 256);
        targa_service_limit_rows(limit);
        ASSERT_EQ(targa_create("t.tga", nullptr, 0), 0);
        headless::clear_events();
        script::fail_file("write", "kelvaron.tmp*");
        disk_video_put_targa_pixel(1, 1, 9, 9, 9);
        disk_video_put_targa_pixel(1, 4, 9, 9, 9);   // one row kept: row 1 is written back
        disk_video_put_targa_pixel(2, 1, 9, 9, 9);
        disk_video_end();
        EXPECT_EQ(box_texts(),
                  (std::vector<std::string>{"OOPS, ran out of disk space. < t.tga >: No space left on device"}));
        EXPECT_EQ(targa_service_write_failed, 1);
        EXPECT_TRUE(files().empty());
        reset_file_faults();
    }
    targa_service_limit_rows(0);
}

namespace {

// What a lit pixel is lit from.
struct LitFrom {
    int16_t filltype = 5, stereo = 0, ambient = 255, haze = 0, haze_factor = 100, color = 100, truemode = 0;
    int32_t escape = 0;
    uint8_t red = 40;   // of palette entry 9, the source colour
};

std::vector<int> lit_pixel(const LitFrom& f, int16_t x)
{
    std::tie(threed_settings.filltype, glasses_stereo, ambient_scale, threed_haze, haze_factor, truemode) =
        std::tie(f.filltype, f.stereo, f.ambient, f.haze, f.haze_factor, f.truemode);
    escape_iterations = f.escape;
    color_palette[9][0] = f.red;
    threed_source_color = 9;
    targa_write_lit_pixel(x, 0, f.color);
    uint8_t r = 0, g = 0, b = 0;
    disk_video_get_targa_pixel(x, 0, &r, &g, &b);
    return {r, g, b};
}

}  // namespace

// A lit pixel follows everything it is lit from: lit under one setting, then
// under another, then under the first again, it gets the first colour back,
// and the second differs from it.
TEST_F(TargaTest, LitColourFollowsEverySetting)
{
    make_image(4, 1, 256);
    ASSERT_EQ(targa_create("t.tga", nullptr, 0), 0);
    color_palette[9][1] = 20;
    color_palette[9][2] = 10;
    color_palette[60][0] = color_palette[60][1] = color_palette[60][2] = 50;
    struct Case {
        const char* what;
        LitFrom first, second;
    };
    auto with = [](auto change) {
        LitFrom f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"light", {}, with([](LitFrom& f) { f.color = 60; })},
        {"ambient", {}, with([](LitFrom& f) { f.ambient = 128; })},
        {"unlit fill", {}, with([](LitFrom& f) { f.filltype = 4; })},
        {"glasses", {}, with([](LitFrom& f) { f.stereo = 1; f.color = 60; })},
        {"haze", {}, with([](LitFrom& f) { f.haze = 1; f.haze_factor = 50; })},
        {"haze factor", with([](LitFrom& f) { f.haze = 1; f.haze_factor = 50; }),
         with([](LitFrom& f) { f.haze = 1; f.haze_factor = 80; })},
        {"palette", {}, with([](LitFrom& f) { f.red = 60; })},
        {"iterations", with([](LitFrom& f) { f.truemode = 1; f.escape = 0x102030; }),
         with([](LitFrom& f) { f.truemode = 1; f.escape = 0xC08040; })},
    };
    for (const Case& c : cases) {
        const std::vector<int> first = lit_pixel(c.first, 0);
        const std::vector<int> second = lit_pixel(c.second, 1);
        EXPECT_NE(first, second) << c.what;
        EXPECT_EQ(lit_pixel(c.first, 2), first) << c.what;
        EXPECT_EQ(lit_pixel(c.second, 3), second) << c.what;
    }
    truemode = 0;
    threed_haze = 0;
    glasses_stereo = 0;
}
