// The 3D commands of the text screens, driven through the program's window
// by a headless script as a user of the text prompts would: a 3D transform
// opens the 3D mode screens from a fresh session, a restore is plain after
// any 3D image, the 3D parameter form goes on to the glasses, and the
// glasses draw in their map, as the same commands from the menus and the
// batch keywords draw.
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
