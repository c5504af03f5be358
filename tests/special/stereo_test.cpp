#include "threed_fixture.h"

#include <array>
#include <fstream>

#include "shell/engine_loop.h"
#include "shell/deferred_commands.h"
#include "special/stereo_passes.h"

using namespace threed_test;

namespace {

// A GIF of the pixels with a 256-entry table; the LZW stream starts over with
// a clear code every 250 pixels so that every code is 9 bits wide.
void write_gif(const std::string& path, int w, int h, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '7', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                              0xF7, 0, 0};
    for (int i = 0; i < 256; ++i)
        f.insert(f.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    f.insert(f.end(), {',', 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 8});
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int nbits = 0;
    auto put = [&](int code) {
        bits |= uint32_t(code) << nbits;
        nbits += 9;
        while (nbits >= 8) {
            data.push_back(uint8_t(bits));
            bits >>= 8;
            nbits -= 8;
        }
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 250 == 0)
            put(256);
        put(pixels[i]);
    }
    put(257);
    if (nbits > 0)
        data.push_back(uint8_t(bits));
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        f.push_back(uint8_t(n));
        f.insert(f.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    f.insert(f.end(), {0, ';'});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

class StereoTest : public ThreeDTest {
protected:
    void SetUp() override
    {
        ThreeDTest::SetUp();
        make_image(16, 12, 256);
        std::vector<uint8_t> px;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                px.push_back(uint8_t(1 + (x * 7 + y * 3) % 50));
        write_gif(path("in.gif"), 16, 12, px);
        std::snprintf(restore_name, sizeof restore_name, "in.gif");
        display_3d = 1;
        threed_mode = 1;
        row_output_hook = threed_transform_row;
        threed_settings.filltype = 2;
        // A flat view, so that the small image stays on screen.
        threed_settings.x_rot = threed_settings.y_rot = threed_settings.z_rot = 0;
        threed_settings.x_scale = threed_settings.y_scale = 100;
        threed_settings.roughness = 0;
        threed_ray = 0;
        threed_fullcolor = 0;
        glasses_crop[0] = glasses_crop[1] = glasses_crop[2] = glasses_crop[3] = 0;
    }
    void TearDown() override
    {
        display_3d = 0;
        threed_mode = 0;
        glasses_stereo = 0;
        glasses_map_pending = 0;
        glasses_map_name[0] = '\0';
        threed_ray = threed_fullcolor = 0;
        ThreeDTest::TearDown();
    }
};

int pass_count = 0;
int ends = 0;
int16_t end_counter()
{
    ++ends;
    return 0;
}
int16_t counting_pass()
{
    ++pass_count;
    end_of_image_routine = end_counter;
    return 0;
}
int16_t interrupted_pass()
{
    ++pass_count;
    end_of_image_routine = end_counter;
    return 1;
}

}  // namespace

TEST_F(StereoTest, PassesPerStereoModeAndEndRoutinePerPass)
{
    struct Case {
        const char* what;
        int16_t stereo, mode, two_eyes;
        int16_t (*routine)();
        int passes;
        int16_t last_eye;
    };
    const Case cases[] = {
        {"no glasses", 0, 1, 0, counting_pass, 1, 0},
        {"glasses on a plain restore", 2, 0, 0, counting_pass, 1, 1},
        {"glasses on a transform", 2, 1, 0, counting_pass, 2, 2},
        {"both eyes in one pass", 2, 1, 1, counting_pass, 1, 1},
        {"left eye interrupted", 1, 1, 0, interrupted_pass, 1, 1},
    };
    for (const Case& c : cases) {
        pass_count = ends = 0;
        glasses_stereo = c.stereo;
        threed_mode = c.mode;
        two_eyes = c.two_eyes;
        const int16_t r = run_stereo_passes(c.routine);
        EXPECT_EQ(r, c.routine == interrupted_pass ? 1 : 0) << c.what;
        EXPECT_EQ(pass_count, c.passes) << c.what;
        EXPECT_EQ(ends, c.passes) << c.what;   // the end routine after each pass
        EXPECT_EQ(end_of_image_routine, nullptr) << c.what;
        EXPECT_EQ(current_eye, c.last_eye) << c.what;
        EXPECT_EQ(two_eyes, 0) << c.what;
    }
}

namespace {
// What the palette held when each pass began; each pass then marks entry 9
// (a palette loaded again replaces the mark).
std::vector<std::array<uint8_t, 3>> palette_at_pass;
int16_t palette_noting_pass()
{
    palette_at_pass.push_back({color_palette[9][0], color_palette[9][1], color_palette[9][2]});
    color_palette[9][0] = color_palette[9][1] = color_palette[9][2] = 1;
    return 0;
}
}  // namespace

// A pending glasses map is loaded, with the eyes' brightness, before each
// eye of every image drawn with glasses on (a redraw keeps the glasses'
// colours), and never with the glasses off.
TEST_F(StereoTest, APendingGlassesMapServesEveryImageWithGlassesOn)
{
    std::string map;
    for (int i = 0; i < 256; ++i)
        map += std::to_string(4 * (i % 64)) + " 8 " + std::to_string(252 - 4 * (i % 64)) + "\n";
    std::ofstream(path("eyes.map")) << map;
    std::snprintf(glasses_map_name, sizeof glasses_map_name, "%s", path("eyes.map").c_str());
    glasses_map_pending = 1;
    glasses_bright[0] = 50;
    glasses_bright[1] = 75;
    const std::array<uint8_t, 3> lit = {9 / 2, 2, uint8_t((63 - 9) * 75 / 100)};
    const std::array<uint8_t, 3> marked = {1, 1, 1};
    struct Case {
        const char* what;
        int16_t stereo;
        std::vector<std::array<uint8_t, 3>> palettes;
    };
    const Case cases[] = {
        {"the first image", 2, {lit, lit}},
        {"the image drawn again", 2, {lit, lit}},
        {"glasses off", 0, {marked}},
    };
    for (const Case& c : cases) {
        glasses_stereo = c.stereo;
        palette_at_pass.clear();
        ASSERT_EQ(run_stereo_passes(palette_noting_pass), 0) << c.what;
        EXPECT_EQ(palette_at_pass, c.palettes) << c.what;
    }
}

// Photo stereo with scene output: two scene files, each with its trailer, and
// the message between the eyes.
TEST_F(StereoTest, PhotoStereoWritesTwoCompleteSceneFiles)
{
    glasses_stereo = 3;
    threed_ray = 3;
    threed_coarse = 4;
    ASSERT_EQ(run_stereo_passes(gif_read_image), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.gif", "kelv001.ray", "kelv002.ray"}));
    for (const char* name : {"kelv001.ray", "kelv002.ray"}) {
        const std::string text = read_text(path(name));
        EXPECT_EQ(text.rfind("{ Created by KELVARON Ver. 20.04 }", 0), 0u) << name;
        const size_t trailer = text.rfind("{ No. Of Triangles = ");
        ASSERT_NE(trailer, std::string::npos) << name;
        EXPECT_EQ(text.compare(text.size() - 6, 6, " }*/\n\n"), 0) << name;
        EXPECT_GT(std::atoi(text.c_str() + trailer + 21), 0) << name;
    }
    EXPECT_EQ(scene_file, nullptr);
    const std::vector<std::string> boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "First (Left Eye) image is complete");
    EXPECT_EQ(calc_status, 4);
}

// A scene that cannot be made or put in place: the window draws on, the
// failure is reported, the pass fails (so photo stereo draws no second eye)
// and no scene or copy is left.
TEST_F(StereoTest, SceneFailuresAreReportedAndFailThePass)
{
    glasses_stereo = 3;
    threed_ray = 3;
    threed_coarse = 4;
    struct Case {
        const char* op;
        const char* box;
    };
    for (const Case& c : {Case{"open", "Can't create kelv001.ray: Permission denied"},
                          Case{"rename", "Can't write kelv001.ray: Permission denied"}}) {
        SCOPED_TRACE(c.op);
        headless::clear_events();
        script::fail_file(c.op, "kelvaron.tmp*");
        ASSERT_EQ(setup_image_buffer(0), 1);
        EXPECT_NE(run_stereo_passes(gif_read_image), 0);
        EXPECT_EQ(files(), std::vector<std::string>{"in.gif"});
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.box});
        size_t drawn = 0;
        for (uint8_t p : pixels())
            drawn += p != 0;
        EXPECT_GT(drawn, 20u);
        EXPECT_EQ(current_eye, 1);
        reset_file_faults();
    }
}

// Superimposed glasses with the Targa output: one file holds both eyes.
TEST_F(StereoTest, SuperimposedEyesShareOneTarga)
{
    glasses_stereo = 2;
    threed_fullcolor = 1;
    threed_background[0] = threed_background[1] = threed_background[2] = 0;
    // The glasses keep the palette of the display (the file's is not loaded).
    for (int i = 0; i < 256; ++i)
        color_palette[i][0] = color_palette[i][2] = uint8_t(i / 4);
    ASSERT_EQ(run_stereo_passes(gif_read_image), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.gif", "kelv001.tga"}));
    const std::vector<uint8_t> f = read_bytes(path("kelv001.tga"));
    ASSERT_EQ(f.size(), 18u + 3u * 16u * 12u);
    EXPECT_EQ(targa_header_length, 18);
    // The image holds both eyes' nibbles.
    bool red_eye = false, blue_eye = false;
    for (int16_t y = 0; y < 12; ++y)
        for (int16_t x = 0; x < 16; ++x) {
            const int16_t v = dib_get_pixel(x, y);
            red_eye = red_eye || (v & 0x0F) != 0;
            blue_eye = blue_eye || (v & 0xF0) != 0;
        }
    EXPECT_TRUE(red_eye);
    EXPECT_TRUE(blue_eye);
    // Drawn pixels reached the file: not all background.
    size_t lit = 0;
    for (size_t i = 18; i < f.size(); ++i)
        lit += f[i] != 0;
    EXPECT_GT(lit, 0u);
}

// The reader turns the set-up's calculation status 1 into 4, or 3 when an
// event is pending at the end.
TEST_F(StereoTest, FinishedTransformStatus)
{
    ASSERT_EQ(run_stereo_passes(gif_read_image), 0);
    EXPECT_EQ(calc_status, 4);
    event_after_polls = true;
    pending_polls = 0;
    run_stereo_passes(gif_read_image);
    EXPECT_EQ(calc_status, 3);
}

// Perspective below 80 forces floating point for the transform only.
TEST_F(StereoTest, ForcedFloatingPointEndsWithTheImage)
{
    threed_settings.perspective = 50;
    float_requested = 0;
    ASSERT_EQ(run_stereo_passes(gif_read_image), 0);
    EXPECT_EQ(float_requested, 0);
    threed_settings.perspective = 0;
}

// The open commands give the image its own 3D state, so that a plain open
// after a transform restores plainly.
TEST_F(StereoTest, OpenCommandsSetTheImage3dState)
{
    struct Case {
        WPARAM command;
        int16_t display, overlay, threed_requested;
    };
    const Case cases[] = {{514, 1, 0, 1}, {515, 1, 1, 1}, {512, 0, 0, 0}};
    for (const Case& c : cases) {
        display_3d = 1 - c.display;
        overlay_3d = 1;
        script::answer_file(path("in.gif"));
        deferred_command.message = WM_COMMAND;
        deferred_command.wParam = c.command;
        deferred_command.window = 0;
        run_deferred_command();
        EXPECT_EQ(display_3d, c.display) << c.command;
        EXPECT_EQ(overlay_3d, c.overlay) << c.command;
        EXPECT_EQ(threed_requested, c.threed_requested) << c.command;
        EXPECT_EQ(load_requested, 1) << c.command;
        load_requested = 0;
        threed_requested = overlay_requested = 0;
    }
}

// Drawing over an existing Targa: the copy is renamed over the file at the
// end, and no copy is left beside it.
TEST_F(StereoTest, OverlayTargaIsRenamedOverTheFile)
{
    threed_fullcolor = 1;
    threed_background[0] = threed_background[1] = threed_background[2] = 0;
    ASSERT_EQ(run_stereo_passes(gif_read_image), 0);
    ASSERT_EQ(files(), (std::vector<std::string>{"in.gif", "kelv001.tga"}));
    std::vector<uint8_t> first = read_file(path("kelv001.tga"));
    // Mark the file, then draw the image over it again.
    first[18] = 0x77;   // column 0: the flat view draws from column 1
    std::ofstream(path("kelv001.tga"), std::ios::binary)
        .write(reinterpret_cast<const char*>(first.data()), std::streamsize(first.size()));
    threed_targa_overlay = 1;
    std::snprintf(lightname, sizeof lightname, "kelv001");
    ASSERT_EQ(run_stereo_passes(gif_read_image), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.gif", "kelv001.tga"}));
    const std::vector<uint8_t> again = read_file(path("kelv001.tga"));
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(again[18], 0x77);   // the old pixel where nothing was drawn
    EXPECT_EQ(targa_overlay_copy_made, 0);
    threed_targa_overlay = 0;
}

// The 16-bit Targa reader ends a transformed image as the GIF reader does.
TEST_F(StereoTest, SixteenBitTargaTransformEndsFinished)
{
    std::vector<uint8_t> f(18, 0);
    f[2] = 10;
    f[12] = 3;
    f[14] = 2;
    f[16] = 16;
    for (uint8_t b : {uint8_t(128 + 5), uint8_t(0x00), uint8_t(0x05)})
        f.push_back(b);
    gif_test::write_file(path("t16.tga"), f);
    make_image(3, 2, 256);
    std::snprintf(restore_name, sizeof restore_name, "t16.tga");
    calc_status = 0;
    ASSERT_EQ(run_stereo_passes(read_tga16_image), 0);
    EXPECT_EQ(calc_status, 4);
}
