// The 3D commands of the text screens and the menus, driven through the
// program's window by a headless script as a user would: a 3D transform
// opens the 3D mode screens from a fresh session, a restore is plain after
// any 3D image, the 3D parameter form goes on to the glasses, the glasses
// draw in their map, as the same commands from the menus and the batch
// keywords draw, and keep it when they are left with Cancel; the photo
// stereo's box stands over the left image.  A map named without glasses
// gives the colours as any other type's.
#include "batch_fixture.h"

#include <array>

namespace {

class TextThreeD : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        // A loaded image is at least 50 pixels high.
        write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=50\nKelvaronMenus=1\n");
        ASSERT_EQ(run("batch=yes maxiter=60 savename=src.gif").status, 0);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string text_in(const std::string& name) const { return text_of(path(name)); }

    // A window session of the script; it ends at the wait for the input that
    // the script no longer gives, with nothing left to do.
    void session(const std::string& args, const std::string& script)
    {
        // The first image is drawn before the script's commands come.
        const Outcome r = run(args, "dumpcells first.txt\n" + script);
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_NE(r.errors.find("unscripted wait in GetMessage: the queue is empty"), std::string::npos)
            << "the session did not end idle: " << r.errors;
    }

    // The global colour table of a GIF (empty when it has none).
    std::vector<uint8_t> palette_of(const std::string& name) const
    {
        const std::vector<uint8_t> b = read_bytes(path(name));
        if (b.size() < 13 || (b[10] & 0x80) == 0)
            return {};
        const size_t bytes = 3u * (2u << (b[10] & 7));
        return b.size() < 13 + bytes ? std::vector<uint8_t>{}
                                     : std::vector<uint8_t>(b.begin() + 13, b.begin() + long(13 + bytes));
    }
    // The palette a glasses map gives with the red brightness `red` percent
    // and full blue, as a GIF stores it (6-bit components widened).
    static std::vector<uint8_t> glasses_palette(const std::string& map, int red)
    {
        std::ifstream in(std::string(PELGRAVE_SOURCE_DIR) + "/data/" + map);
        std::vector<uint8_t> out;
        int r, g, b;
        while (out.size() < 768 && (in >> r >> g >> b)) {
            const int six[3] = {(r >> 2) * red / 100, g >> 2, b >> 2};
            for (int v : six)
                out.push_back(uint8_t(v * 4 + v / 16));
        }
        return out;
    }
    void expect_same_image(const std::string& a, const std::string& b) const
    {
        EXPECT_EQ(differing_pixels(a, b), 0) << a << " and " << b;
        EXPECT_EQ(palette_of(a), palette_of(b)) << a << " and " << b;
    }

    // A binary PPM's size and its pixels as RGB triples (empty when it does
    // not read).
    struct Picture {
        int width = 0, height = 0;
        std::vector<std::array<uint8_t, 3>> pixels;
        std::array<uint8_t, 3> at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    };
    Picture ppm(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::string magic;
        Picture p;
        int top = 0;
        if (!(in >> magic >> p.width >> p.height >> top) || magic != "P6" || top != 255)
            return {};
        in.get();
        p.pixels.resize(size_t(p.width) * size_t(p.height));
        for (auto& px : p.pixels)
            in.read(reinterpret_cast<char*>(px.data()), 3);
        return in ? p : Picture{};
    }
    // The image part (width x height from the top left) of a window's picture
    // as a saved GIF's pixels are seen through its colour table.
    std::vector<std::array<uint8_t, 3>> image_part(const Picture& p, int width, int height) const
    {
        std::vector<std::array<uint8_t, 3>> out;
        for (int y = 0; y < height && y < p.height; ++y)
            for (int x = 0; x < width && x < p.width; ++x)
                out.push_back(p.at(x, y));
        return out;
    }
    std::vector<std::array<uint8_t, 3>> gif_colours(const std::string& name) const
    {
        const std::string code = "import sys\n"
                                 "from PIL import Image\n"
                                 "sys.stdout.write(' '.join('%d %d %d' % p for p in "
                                 "Image.open(sys.argv[1]).convert('RGB').getdata()))\n";
        std::ofstream(path("colours.py")) << code;
        FILE* p = popen(("cd '" + dir_ + "' && /usr/bin/python3 colours.py '" + name + "' 2>/dev/null").c_str(), "r");
        std::vector<std::array<uint8_t, 3>> out;
        if (p == nullptr)
            return out;
        int r, g, b;
        while (std::fscanf(p, "%d %d %d", &r, &g, &b) == 3)
            out.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
        pclose(p);
        return out;
    }
};

// The steps of a text-screen image command on src.gif: the key, the file
// typed in the chooser; `chain` also accepts the 3D screens as they come
// (mode selection, fill list, map question, planar view).
std::string text_open(const char* key, bool chain)
{
    std::string s = std::string("key ") + key + "\ndumpcells chooser.txt\ntext src.gif\nkey Enter\ndumpcells opened.txt\n";
    if (chain)
        s += "key Enter\nkey Enter\nkey Enter\nkey Enter\ndumpcells drawn.txt\n";
    return s;
}

// The menu's 3D restore (113) or 3D overlay (114) of src.gif with the 3D
// dialogs' settings as they open.
std::string menu_threed(int command)
{
    return "dialog Select3D click 1\ndialog Select3DPlanar click 1\nfile src.gif\nmenu " + std::to_string(command) +
           "\ndumpcells drawn.txt\n";
}

}   // namespace

// A 3D transform opens the 3D mode screens before it draws, in a fresh
// session too; a restore is plain after a 3D image made from the menu or
// from the text screens.
TEST_F(TextThreeD, ARestoreIsPlainAndEveryThreeDTransformOpensTheModeScreens)
{
    ASSERT_EQ(run("batch=yes 3d=yes filename=src.gif savename=relief.gif").status, 0);
    // An overlay lies over the image shown: the first image of a session.
    session("", menu_threed(114) + "key s\nfile overlay.gif\n");
    struct Case {
        const char* what;
        std::string before;   // the session's steps before the command
        const char* key;
        bool threed;
        const char* expected;
    };
    const Case cases[] = {
        {"3 in a fresh session", "", "3", true, "relief.gif"},
        {"o in a fresh session", "", "o", true, "overlay.gif"},
        {"3 after the menu's 3D restore", menu_threed(113), "3", true, "relief.gif"},
        {"r after the menu's 3D restore", menu_threed(113), "r", false, "src.gif"},
        {"r after the text screens' 3D transform", text_open("3", true), "r", false, "src.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path("out.gif"));
        session("", c.before + text_open(c.key, c.threed) + "key s\nfile out.gif\n");
        EXPECT_EQ(text_in("opened.txt").find("3D Mode Selection") != std::string::npos, c.threed)
            << text_in("opened.txt");
        expect_same_image("out.gif", c.expected);
    }
}

// The text 3D parameter form with glasses: the glasses screen, then the
// image drawn again in the glasses' map, as the menu's form and the batch
// keywords draw it.
TEST_F(TextThreeD, TheParameterFormGoesOnToTheGlassesAndRedrawsInTheirMap)
{
    session("type=lorenz3d", "key i\ndumpcells form.txt\n"
                             "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey 1\nkey Enter\n"
                             "dumpcells glasses.txt\nkey Enter\ndumpcells drawn.txt\nkey s\nfile text.gif\n");
    EXPECT_NE(text_in("form.txt").find("3D Parameters"), std::string::npos) << text_in("form.txt");
    const std::string glasses = text_in("glasses.txt");
    EXPECT_NE(glasses.find("Funny Glasses Parameters"), std::string::npos) << glasses;
    EXPECT_NE(glasses.find("glasses1.map"), std::string::npos) << glasses;
    session("type=lorenz3d", "dialog SelectIFS3D click 242 click 1\n"
                             "dialog SelectFunnyGlasses click 1\nmenu 178\ndumpcells drawn.txt\nkey s\nfile menu.gif\n");
    ASSERT_EQ(run("batch=yes type=lorenz3d stereo=1 interocular=2 converge=-2 perspective=150 map=glasses1.map "
                  "savename=keywords.gif").status,
              0);
    EXPECT_EQ(palette_of("text.gif"), glasses_palette("glasses1.map", 80));
    expect_same_image("text.gif", "menu.gif");
    expect_same_image("text.gif", "keywords.gif");
}

// A 3D transform with superimposed glasses from the text screens draws in
// the map the glasses screen names, with the eyes' brightness, as the menu's
// 3D restore and the batch keywords do.
TEST_F(TextThreeD, AGlassesTransformDrawsInTheGlassesMap)
{
    session("", "key 3\ndumpcells chooser.txt\ntext src.gif\nkey Enter\ndumpcells mode.txt\n"
                "key Down\nkey Down\nkey Down\nkey Down\nkey 2\nkey Enter\nkey Enter\ndumpcells glasses.txt\n"
                "key Enter\nkey Enter\ndumpcells drawn.txt\nkey s\nfile text.gif\n");
    EXPECT_NE(text_in("glasses.txt").find("glasses2.map"), std::string::npos) << text_in("glasses.txt");
    session("", "dialog Select3D click 243 click 1\ndialog SelectFunnyGlasses click 1\n"
                "dialog Select3DPlanar click 1\nfile src.gif\nmenu 113\ndumpcells drawn.txt\nkey s\nfile menu.gif\n");
    ASSERT_EQ(run("batch=yes 3d=yes stereo=2 interocular=3 perspective=150 map=glasses2.map filename=src.gif "
                  "savename=keywords.gif").status,
              0);
    EXPECT_EQ(palette_of("text.gif"), glasses_palette("glasses2.map", 80));
    expect_same_image("text.gif", "menu.gif");
    expect_same_image("text.gif", "keywords.gif");
}

// A 3D transform left with Escape at the 3D mode screen, then in the file
// chooser: the image shown keeps its own settings, as the status screen
// tells them (the file's record is read before the 3D screens ask).
TEST_F(TextThreeD, ThreeDModeScreensLeftWithEscapeKeepTheImagesSettings)
{
    session("", "key Tab\ndumpcells before.txt\nkey Escape\nkey 3\ndumpcells chooser.txt\ntext src.gif\nkey Enter\n"
                "dumpcells mode.txt\nkey Escape\ndumpcells chooser-again.txt\nkey Escape\n"
                "key Tab\ndumpcells after.txt\nkey Escape\n");
    EXPECT_NE(text_in("mode.txt").find("3D Mode Selection"), std::string::npos) << text_in("mode.txt");
    EXPECT_NE(text_in("chooser-again.txt").find("Select File for 3D Transform"), std::string::npos);
    const std::string before = text_in("before.txt");
    EXPECT_NE(before.find("Fractal type: mandel"), std::string::npos) << before;
    EXPECT_EQ(text_in("after.txt"), before);
}

// The glasses confirmed once, then the 3D parameters confirmed again and the
// glasses left with Cancel or Escape: nothing is stored, so the image is
// drawn again in the glasses' map, as the batch keywords with that map draw
// it; for a 3D orbit type and a 3D IFS entry.
TEST_F(TextThreeD, GlassesLeftWithCancelRedrawInTheMapTheyChoseBefore)
{
    const char* types[][2] = {{"lorenz3d", "type=lorenz3d"}, {"kv_pyramid", "'type=*ifs3d' ifs=kv_pyramid"}};
    const char* leaves[][2] = {{"Cancel", "click 2"}, {"Escape", "key 201 Escape"}};
    for (const auto& type : types) {
        SCOPED_TRACE(type[0]);
        ASSERT_EQ(run(std::string("batch=yes overwrite=yes ") + type[1] +
                      " stereo=2 interocular=2 converge=-2 perspective=150 map=glasses2.map savename=keywords.gif")
                      .status,
                  0);
        EXPECT_EQ(palette_of("keywords.gif"), glasses_palette("glasses2.map", 80));
        for (const auto& leave : leaves) {
            SCOPED_TRACE(leave[0]);
            std::filesystem::remove(path("menu.gif"));
            session(type[1], std::string("dialog SelectIFS3D click 243 click 1\ndialog SelectFunnyGlasses click 1\n"
                                         "menu 178\ndumpcells glasses.txt\n"
                                         "dialog SelectIFS3D click 1\ndialog SelectFunnyGlasses ") +
                                 leave[1] + "\nmenu 178\ndumpcells again.txt\nkey s\nfile menu.gif\n");
            expect_same_image("menu.gif", "keywords.gif");
        }
    }
}

// Photo stereo: the box between the eyes stands over the whole left image,
// as the window paints it from the image (both taken when the box comes),
// and the right eye drawn after it is the batch keywords' image.  From the
// text 3D parameter form of a 3D orbit type and from the 3D transforms of
// the menu and the text screens (with eyes far enough apart to differ on
// this small image).
TEST_F(TextThreeD, PhotoStereoShowsTheLeftImageUnderItsBox)
{
    struct Case {
        const char* what;
        std::string args, steps, keywords;
    };
    const std::string text_stereo = "key i\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey ";
    const Case cases[] = {
        {"text 3D parameters of lorenz3d", "type=lorenz3d",
         text_stereo + "3\nkey Enter\ndumpcells glasses.txt\nkey Enter\ndumpcells map.txt\nkey Enter\n",
         "type=lorenz3d stereo=3 interocular=2 converge=-2 perspective=150"},
        // The colour glasses' map is theirs only: photo stereo after them
        // draws in the type's own colours.
        {"text 3D parameters after colour glasses", "type=lorenz3d",
         text_stereo + "2\nkey Enter\ndumpcells glasses.txt\nkey Enter\ndumpcells superimposed.txt\n" + text_stereo +
             "3\nkey Enter\ndumpcells glasses.txt\nkey Enter\ndumpcells map.txt\nkey Enter\n",
         "type=lorenz3d stereo=3 interocular=2 converge=-2 perspective=150"},
        {"menu 3D parameters after colour glasses", "type=lorenz3d",
         "dialog SelectIFS3D click 243 click 1\ndialog SelectFunnyGlasses click 1\nmenu 178\n"
         "dumpcells superimposed.txt\ndialog SelectIFS3D click 244 click 1\ndialog SelectFunnyGlasses click 1\n"
         "menu 178\n",
         "type=lorenz3d stereo=3 interocular=2 converge=-2 perspective=150"},
        {"File 3D Restore", "",
         "dialog Select3D click 244 click 1\ndialog SelectFunnyGlasses set 201 10 click 1\n"
         "dialog Select3DPlanar click 1\nfile src.gif\nmenu 113\n",
         "3d=yes stereo=3 interocular=10 perspective=150 filename=src.gif"},
        {"text 3D transform", "",
         "key 3\ndumpcells chooser.txt\ntext src.gif\nkey Enter\ndumpcells mode.txt\n"
         "key Down\nkey Down\nkey Down\nkey Down\nkey 3\nkey Enter\nkey Enter\ndumpcells glasses.txt\n"
         "text 10\nkey Enter\ndumpcells map.txt\nkey Enter\nkey Enter\n",
         "3d=yes stereo=3 interocular=10 perspective=150 filename=src.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"shown.ppm", "painted.ppm", "right.gif"})
            std::filesystem::remove(path(name));
        session(c.args, "boxshot shown.ppm painted.ppm First (Left Eye)\n" + c.steps +
                            "dumpcells drawn.txt\nkey s\nfile right.gif\n");
        ASSERT_EQ(run("batch=yes overwrite=yes " + c.keywords + " savename=keywords.gif").status, 0);
        expect_same_image("right.gif", "keywords.gif");

        const Picture shown = ppm("shown.ppm"), painted = ppm("painted.ppm");
        ASSERT_FALSE(painted.pixels.empty());
        EXPECT_EQ(shown.pixels, painted.pixels);
        // The left eye: lit, and not where the right eye is lit.
        const std::vector<std::array<uint8_t, 3>> left = image_part(painted, 64, 50),
                                                  right = gif_colours("right.gif");
        ASSERT_EQ(left.size(), right.size());
        const std::array<uint8_t, 3> black = {0, 0, 0};
        std::vector<bool> left_lit, right_lit;
        for (size_t i = 0; i < left.size(); ++i) {
            left_lit.push_back(left[i] != black);
            right_lit.push_back(right[i] != black);
        }
        EXPECT_NE(std::count(left_lit.begin(), left_lit.end(), true), 0);
        EXPECT_NE(left_lit, right_lit);
    }
}

// Without glasses a 3D orbit entry draws in its own colours wherever a map
// is named: colors= gives the image's colours whether map= comes before or
// after it, as for any other type.  With glasses a colors= after the map
// gives them too.
TEST_F(TextThreeD, AMapWithoutGlassesGivesTheColoursAsForAnyType)
{
    ASSERT_EQ(run("batch=yes type=lorenz3d colors=@glasses1.map makepar=g.par/g").status, 0);
    ASSERT_EQ(run("batch=yes @g.par/g savename=entry.gif").status, 0);
    ASSERT_EQ(run("batch=yes type=lorenz3d colors=@glasses1.map savename=red-blue.gif").status, 0);
    ASSERT_EQ(run("batch=yes type=lorenz3d map=altern.map savename=grey.gif").status, 0);
    ASSERT_EQ(run("batch=yes type=lorenz3d stereo=2 colors=@glasses2.map savename=glasses-colours.gif").status, 0);
    EXPECT_NE(palette_of("entry.gif"), palette_of("grey.gif"));
    struct Case {
        const char* what;
        const char* ini_line;
        const char* args;
        const char* expected;
    };
    const Case cases[] = {
        {"map in kvsetup.ini, the entry after it", "map=altern.map\n", "@g.par/g", "entry.gif"},
        {"map before the entry", "", "map=altern.map @g.par/g", "entry.gif"},
        {"map before colors", "", "type=lorenz3d map=altern.map colors=@glasses1.map", "red-blue.gif"},
        {"colors before map", "", "type=lorenz3d colors=@glasses1.map map=altern.map", "red-blue.gif"},
        {"glasses, map before colors", "", "type=lorenz3d stereo=2 map=altern.map colors=@glasses2.map",
         "glasses-colours.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_ini(std::string(c.ini_line) + "[Pelgrave]\nImageWidth=64\nImageHeight=50\n");
        std::filesystem::remove(path("out.gif"));
        ASSERT_EQ(run(std::string("batch=yes ") + c.args + " savename=out.gif").status, 0);
        expect_same_image("out.gif", c.expected);
    }
}
