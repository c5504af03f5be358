// The 3D transform as a batch run of the program: an image made by one run
// is transformed by another and saved with its scene or Targa file; the
// saved pixels are those of the same transform run in this process.
#include "tests/files/gif_test_support.h"

#include <sys/wait.h>

#include <array>
#include <map>

#include "files/keyword_rows_3d.h"
#include "shell/engine_loop.h"
#include "special/stereo_passes.h"
#include "special/threed_scene.h"
#include "special/threed_state.h"
#include "special/threed_transform.h"

using namespace gif_test;

namespace {

class ThreeDBatch : public GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        std::filesystem::create_directory(scratch_ + "/xdg");
        std::filesystem::create_directory(scratch_ + "/work");
        const std::string ini = "workdir=" + scratch_ + "/work\n[Pelgrave]\nImageWidth=64\nImageHeight=50\n";
        write_file(path("kvsetup.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
    }
    void TearDown() override
    {
        display_3d = overlay_3d = 0;
        threed_mode = 0;
        threed_ray = 0;
        workdir[0] = '\0';
        reset_3d_settings();
        GifTest::TearDown();
    }


    std::vector<std::string> names(const std::string& dir) const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file())
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The palette indices of a GIF as PIL decodes them.
    std::vector<uint8_t> pil_pixels(const std::string& name)
    {
        const std::string script = "from PIL import Image\nimport sys\nim = Image.open('" + path(name) +
                                   "')\nsys.stdout.buffer.write(bytes(im.getdata()))\n";
        write_file(path("decode.py"), std::vector<uint8_t>(script.begin(), script.end()));
        const std::string command = "/usr/bin/python3 '" + path("decode.py") + "' > '" + path("decoded.bin") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::vector<uint8_t> out = read_file(path("decoded.bin"));
        std::filesystem::remove(path("decoded.bin"));
        return out;
    }
};

}  // namespace

TEST_F(ThreeDBatch, TransformSavesTheImageAndItsDxfScene)
{
    ASSERT_TRUE(require_tool("/usr/bin/python3 -c 'import PIL'", "python3-pil"));
    std::string errors;
    ASSERT_EQ(run_program("batch=yes type=mandel maxiter=60 savename=in.gif", errors), 0) << errors;
    ASSERT_EQ(run_program("batch=yes 3d=yes filename=in.gif ray=7 savename=out.gif", errors), 0) << errors;
    EXPECT_EQ(names(scratch_), (std::vector<std::string>{"in.gif", "kelv001.ray", "kvsetup.ini", "out.gif"}));
    EXPECT_TRUE(names(scratch_ + "/work").empty());
    const std::string scene = [&] {
        std::vector<uint8_t> b = read_file(path("kelv001.ray"));
        return std::string(b.begin(), b.end());
    }();
    EXPECT_EQ(scene.rfind("  0\nSECTION\n  2\nTABLES\n", 0), 0u);
    ASSERT_GT(scene.size(), 19u);
    EXPECT_EQ(scene.substr(scene.size() - 19), "  0\nENDSEC\n  0\nEOF\n");
    EXPECT_NE(scene.find("3DFACE"), std::string::npos);

    // The same transform here: the file's settings, the 3D defaults, ray 7.
    std::snprintf(restore_name, sizeof restore_name, "in.gif");
    reset_3d_settings();
    display_3d = 1;
    batch = 1;
    ASSERT_EQ(load_image_parameters(), 0);
    threed_ray = 7;
    make_image(64, 50, 256);
    threed_mode = 1;
    row_output_counter = 0;
    row_output_hook = threed_transform_row;
    std::snprintf(ray_name, sizeof ray_name, "here");
    ASSERT_EQ(run_stereo_passes(gif_read_image), 0);
    const std::vector<uint8_t> here = pixels();
    EXPECT_EQ(pil_pixels("out.gif"), here);
    size_t drawn = 0;
    for (uint8_t p : here)
        drawn += p != 0;
    EXPECT_GT(drawn, 100u);
    batch = 0;
}

TEST_F(ThreeDBatch, RefusedSceneFormatAndMissingFile)
{
    std::string errors;
    EXPECT_EQ(run_program("batch=yes 3d=yes filename=in.gif ray=8 savename=out.gif", errors), 2);
    EXPECT_NE(errors.find("Oops. I couldn't understand the argument:"), std::string::npos) << errors;
    EXPECT_EQ(run_program("batch=yes 3d=yes filename=in.gif ray=7 savename=out.gif", errors), 3) << errors;
    EXPECT_EQ(names(scratch_), (std::vector<std::string>{"kvsetup.ini"}));
    EXPECT_TRUE(names(scratch_ + "/work").empty());
}

// A true-colour calculation writes its Targa (lightname, in workdir) beside
// the image: the palette colour of each pixel, or with truemode 1 the
// iteration count in blue, green and red.
TEST_F(ThreeDBatch, TrueColourFractalWritesItsTarga)
{
    ASSERT_TRUE(require_tool("/usr/bin/python3 -c 'import PIL'", "python3-pil"));
    std::string errors;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(scratch_ + "/work");
        std::filesystem::create_directory(scratch_ + "/work");
        std::filesystem::remove(path("tc.gif"));
        ASSERT_EQ(run_program("batch=yes type=mandel maxiter=60 truecolor=yes truemode=" + std::to_string(mode) +
                                  " lightname=light savename=tc.gif",
                              errors),
                  0)
            << errors;
        ASSERT_EQ(names(scratch_ + "/work"), (std::vector<std::string>{"light.tga"}));
        const std::vector<uint8_t> tga = read_file(scratch_ + "/work/light.tga");
        ASSERT_EQ(tga.size(), 22u + 3u * 64u * 50u);
        EXPECT_EQ(tga[0], 4);    // the id: maxiter
        EXPECT_EQ(tga[18], 60);
        EXPECT_EQ(tga[12] | (tga[13] << 8), 64);
        const std::vector<uint8_t> index = pil_pixels("tc.gif");
        ASSERT_EQ(index.size(), 64u * 50u);
        // Pixels of one index have one Targa colour; different indices of
        // the image give different colours.
        std::map<uint8_t, std::array<uint8_t, 3>> seen;
        for (size_t i = 0; i < index.size(); ++i) {
            const std::array<uint8_t, 3> bgr = {tga[22 + 3 * i], tga[23 + 3 * i], tga[24 + 3 * i]};
            auto [at, fresh] = seen.emplace(index[i], bgr);
            if (!fresh && mode == 0) {
                EXPECT_EQ(at->second, bgr) << int(index[i]);
            }
            if (mode == 1) {
                EXPECT_EQ(bgr[2], 0);   // iterations below 65536: no red
            }
        }
        EXPECT_GT(seen.size(), 3u);
    }
}
