// Settings at and past the edges of their accepted ranges, through the whole
// program: kvsetup.ini image sizes and command-line keywords.  A value past
// the edge keeps the default with one message (INI) or refuses the argument
// (exit 2); the nearest legal value renders and saves a file a reader opens.
#include "batch_fixture.h"

#include "platform/files.h"

namespace {

class SettingsEdgeRun : public BatchRun {};

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

bool a_reader_opens(const std::string& path)
{
    return std::system(("giftext '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

TEST_F(SettingsEdgeRun, ImageSizesFromTheIni)
{
    if (std::system("which giftext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "giftext (giflib-tools) is not installed";
    const struct {
        const char* ini;
        const char* message;   // null: none about the size
        int width, height;
    } rows[] = {
        {"ImageWidth=0\nImageHeight=48", "ImageWidth=0 is outside 1..32767; 200 is used", 200, 48},
        {"ImageWidth=-5\nImageHeight=48", "ImageWidth=-5 is outside 1..32767; 200 is used", 200, 48},
        {"ImageWidth=64\nImageHeight=0", "ImageHeight=0 is outside 1..32767; 150 is used", 64, 150},
        {"ImageWidth=64\nImageHeight=-1", "ImageHeight=-1 is outside 1..32767; 150 is used", 64, 150},
        {"ImageWidth=32768\nImageHeight=2", "ImageWidth=32768 is outside 1..32767; 200 is used", 200, 2},
        {"ImageWidth=64x\nImageHeight=2", "ImageWidth=64x is outside 1..32767; 200 is used", 200, 2},
        {"ImageWidth=1\nImageHeight=1", nullptr, 1, 1},
        {"ImageWidth=32767\nImageHeight=1", nullptr, 32767, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ini);
        write_ini(std::string("[Pelgrave]\n") + row.ini + "\n");
        Outcome r = run("batch=yes type=mandel maxiter=20 savename=out.gif");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count_of(r.errors, "is outside 1..32767"), row.message ? 1 : 0) << r.errors;
        if (row.message != nullptr) {
            EXPECT_NE(r.errors.find(row.message), std::string::npos) << r.errors;
        }
        const std::vector<uint8_t> f = read_bytes(dir_ + "/out.gif");
        ASSERT_GT(f.size(), 10u);
        EXPECT_EQ(u16(f, 6), row.width);
        EXPECT_EQ(u16(f, 8), row.height);
        EXPECT_TRUE(a_reader_opens(dir_ + "/out.gif"));
        std::filesystem::remove(dir_ + "/out.gif");
    }
}

// The widest and tallest images the INI accepts draw their picture in every
// drawing method (a Julia strip that draws some 49 colours at 32000 columns),
// not one colour; past 2048 pixels every method but the orbits draws pass by
// pass as '1' does, so those give the same pixels.
TEST_F(SettingsEdgeRun, TheLargestImageSizesDrawInEveryDrawingMethod)
{
    ASSERT_TRUE(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) << "python3-pil is needed";
    const char* const sizes[] = {"ImageWidth=32766\nImageHeight=4", "ImageWidth=32767\nImageHeight=4",
                                 "ImageWidth=4\nImageHeight=32767"};
    const std::string methods = "1gbt23dso";
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        write_ini(std::string("[Pelgrave]\n") + size + "\n");
        std::vector<std::string> names;
        for (char m : methods) {
            const std::string name = std::string("p") + m + ".gif";
            const Outcome r = run("batch=yes type=julia params=0.3/0.5 maxiter=50 passes=" + std::string(1, m) +
                                  " savename=" + name);
            EXPECT_EQ(r.status, 0) << m << "\n" << r.errors;
            names.push_back(name);
        }
        const std::map<std::string, Pixels> seen = pixels_of(names);
        ASSERT_EQ(seen.size(), names.size());
        EXPECT_GE(seen.at("p1.gif").colours, 40);
        for (char m : methods) {
            const Pixels& p = seen.at(std::string("p") + m + ".gif");
            if (m == 'o')
                EXPECT_GE(p.colours, 2);
            else
                EXPECT_EQ(p.digest, seen.at("p1.gif").digest) << m;
        }
        for (const std::string& n : names)
            std::filesystem::remove(dir_ + "/" + n);
    }
}

TEST_F(SettingsEdgeRun, KeywordsPastTheirRangesAreRefused)
{
    const struct {
        std::string argument;
        int status;
    } rows[] = {
        {"maxiter=2147483647", 2},
        {"logmap=2147483648", 2},
        {"logmap=" + std::string(514, '9'), 2},
        {"distest=-2147483648", 2},
        {"biomorph=-256 passes=b", 2},   // boundary tracing waited for ever
        {"julibrot3d=32768", 2},            // the depth slices are a 16-bit word
        {"julibrot3d=-32769/8", 2},
        {"julibrot3d=+", 2},                // read as the largest float
        // The nearest legal values draw (a julia set escapes or is caught by
        // the periodicity check long before so many iterations).
        {"maxiter=2147483646", 0},
        {"logmap=-2147483647", 0},
        {"distest=-2147483647", 0},
        {"biomorph=255 passes=b", 0},
        {"julibrot3d=32767", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument.substr(0, 40));
        Outcome r = run("batch=yes type=julia params=-0.12/0.75 savename=out.gif " + row.argument);
        EXPECT_EQ(r.status, row.status) << r.errors;
        EXPECT_EQ(count_of(r.errors, "Oops. I couldn't understand the argument:"), row.status == 2 ? 1 : 0)
            << r.errors;
        EXPECT_EQ(files(), row.status == 0 ? std::vector<std::string>{"out.gif"} : std::vector<std::string>{});
        std::filesystem::remove(dir_ + "/out.gif");
    }
}

// Whether PIL reads the image `a` as the same pixels as the corner of `b`
// of its size (paths from `dir`).
bool same_pixels_for_pil(const std::string& dir, const std::string& a, const std::string& b)
{
    std::ofstream(dir + "/same.py") << "import sys\nfrom PIL import Image\n"
                                       "a, b = [Image.open(n).convert('RGB') for n in sys.argv[1:]]\n"
                                       "print(list(a.getdata()) == list(b.crop((0, 0) + a.size).getdata()))\n";
    FILE* p = popen(("cd '" + dir + "' && /usr/bin/python3 same.py '" + a + "' '" + b + "' 2>&1").c_str(), "r");
    if (p == nullptr)
        return false;
    char line[200] = "";
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    std::filesystem::remove(dir + "/same.py");
    return got && std::string(line) == "True\n";
}

// Saved images with settings past their ranges restore with the defaults in
// their place and one warning; damaged image data is named once and nothing
// is saved.  An image read whole whose following bytes are damaged or cut
// restores (its pixels as PIL reads them) with what was damaged named.  The
// files are the image_load fuzz corpus's inputs for these defects.
TEST_F(SettingsEdgeRun, HostileSavedImagesRestoreOrAreNamedAsDamaged)
{
    const std::string bad = "has bad settings; their defaults are used";
    const std::string damaged = "is damaged: its image can't be read.";
    const std::string after = "is damaged after its image: ";
    const struct {
        const char* file;
        int status;
        std::vector<std::string> messages;
    } rows[] = {
        {"maxiter-overflow.gif", 0, {bad}},
        {"logmap-int-min.gif", 0, {bad}},
        {"distest-int-min.gif", 0, {bad}},
        {"nonfinite-corner.gif", 0, {bad}},
        {"nonfinite-parameter.gif", 0, {bad}},
        {"calc-time-near-max.gif", 0, {}},
        {"truncated-image-data.gif", 3, {damaged}},
        {"undecodable-image-data.gif", 3, {damaged}},
        {"empty-settings-block.gif", 0, {bad, after + "a block of no known kind follows it."}},
        {"cut-after-image.gif", 0, {bad, after + "the file ends before its trailer."}},
        // Its settings block lost its introducer: the settings are read through
        // the block's sub-blocks all the same (below).
        {"junk-after-image.gif", 0, {after + "a block of no known kind follows it."}},
        {"no-trailer.gif", 0, {after + "the file ends before its trailer."}},
        {"no-image-terminator.gif", 0, {after + "its image data has no end."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = std::string(PELGRAVE_TEST_DATA) + "/fuzz/image_load/" + row.file;
        Outcome r = run("batch=yes '" + path + "' savename=out.gif");
        EXPECT_EQ(r.status, row.status) << r.errors;
        EXPECT_EQ(count_of(r.errors, "Kelvaron for Windows: "), int(row.messages.size())) << r.errors;
        for (const std::string& m : row.messages)
            EXPECT_EQ(count_of(r.errors, path + " " + m), 1) << r.errors;
        EXPECT_EQ(files(), row.status == 0 ? std::vector<std::string>{"out.gif"} : std::vector<std::string>{});
        if (row.status == 0 && r.errors.find(after) != std::string::npos) {
            EXPECT_TRUE(same_pixels_for_pil(dir_, path, "out.gif")) << "(python3-pil is needed)";
        }
        std::filesystem::remove(dir_ + "/out.gif");
    }
}

// junk-after-image.gif is no-trailer.gif with its settings block's introducer
// replaced and a trailer added: the settings found from the end of the file
// are read through their sub-blocks, so both restore to the same saved file
// (read as the bytes lie, every field after the first 255 bytes came one byte
// late and out of range).
TEST_F(SettingsEdgeRun, SettingsWhoseBlockIsDamagedAreReadThroughItsSubBlocks)
{
    const std::string data = std::string(PELGRAVE_TEST_DATA) + "/fuzz/image_load/";
    ASSERT_EQ(run("batch=yes '" + data + "no-trailer.gif' savename=intact.gif").status, 0);
    const Outcome r = run("batch=yes '" + data + "junk-after-image.gif' savename=junk.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors.find("bad settings"), std::string::npos) << r.errors;
    const std::vector<uint8_t> intact = read_bytes(dir_ + "/intact.gif");
    ASSERT_FALSE(intact.empty());
    EXPECT_EQ(read_bytes(dir_ + "/junk.gif"), intact);
}

// A map named on the command line that cannot be loaded is reported once and
// refuses its argument.
TEST_F(SettingsEdgeRun, MapsThatCannotBeLoadedRefuseTheArgument)
{
    std::ofstream(dir_ + "/empty.map") << "; no colour here\n";
    std::ofstream(dir_ + "/two.map") << "0 0 0\n255 0 0\n";
    const struct {
        const char* argument;
        int status;
        const char* message;
    } rows[] = {
        {"map=missing.map", 2, "Could not load color map missing.map"},
        {"map=empty.map", 2, "Could not load color map empty.map: it holds no colour"},
        {"colors=@missing.map", 2, "Could not load color map missing.map"},
        {"colors=@empty.map", 2, "Could not load color map empty.map: it holds no colour"},
        {"map=two.map", 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        Outcome r = run(std::string("batch=yes type=julia maxiter=30 savename=out.gif ") + row.argument);
        EXPECT_EQ(r.status, row.status) << r.errors;
        EXPECT_EQ(count_of(r.errors, "Could not load color map"), row.message ? 1 : 0) << r.errors;
        if (row.message != nullptr) {
            EXPECT_NE(r.errors.find(row.message), std::string::npos) << r.errors;
        }
        std::vector<std::string> expected = {"empty.map", "two.map"};
        if (row.status == 0)
            expected.insert(expected.begin() + 1, "out.gif");
        EXPECT_EQ(files(), expected);
        std::filesystem::remove(dir_ + "/out.gif");
    }
}

// A map whose merged path is longer than a file name may be refuses its
// argument, and so does a map name with a part longer than a name may have;
// the map named before is not loaded in its place.  "./" is made absolute
// from the current directory (here a name of 4087 characters, of the
// current directory written "./" 2040 times); colors=@ keeps the directory
// of the map named before.
TEST_F(SettingsEdgeRun, MapsWhosePathDoesNotFitRefuseTheArgument)
{
    std::filesystem::create_directory(dir_ + "/sub");
    const std::string long_name = std::string(50, 'n') + ".map";
    for (const std::string& map : {std::string("two.map"), std::string("sub/two.map"), long_name})
        std::ofstream(dir_ + "/" + map) << "0 0 0\n255 0 0\n";
    std::string here;
    for (int k = 0; k < 2040; ++k)
        here += "./";
    ASSERT_LE(here.size() + 7, size_t(file_name_limit));
    ASSERT_GT(dir_.size() + here.size() + 7, size_t(file_name_limit));
    for (const std::string& arguments :
         {"map=two.map map=" + here + "two.map", "map=./sub/two.map colors=@" + std::string(256, 'n') + ".map"}) {
        SCOPED_TRACE(arguments);
        Outcome r = run("batch=yes type=julia maxiter=30 savename=out.gif " + arguments);
        EXPECT_EQ(r.status, 2) << r.errors;
        EXPECT_EQ(count_of(r.errors, "Oops. I couldn't understand the argument:"), 1) << r.errors;
        EXPECT_EQ(files(), (std::vector<std::string>{long_name, "two.map"}));
        std::filesystem::remove(dir_ + "/out.gif");
    }
}
