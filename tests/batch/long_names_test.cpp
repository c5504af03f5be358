// File names as long as Linux takes: every file the program takes by a short
// name relative to the current directory it takes by its whole absolute path
// in a deep folder tree, and draws the same picture from it; a name past
// what Linux takes is refused, saying so.
#include "batch_fixture.h"

#include "platform/files.h"

namespace {

class LongNames : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        deep_ = dir_ + "/home/user/a-fairly-long-directory-name-for-fractal-images/another-level-of-folders/"
                       "maps-and-pictures/one-more-level-of-folders-below-them/and-the-folder-that-this-test-draws-in";
        ASSERT_GT(deep_.size(), 200u);
        std::filesystem::create_directories(deep_ + "/tmp");
        std::filesystem::create_directories(deep_ + "/work");
        std::filesystem::create_directories(deep_ + "/config/pelgrave");
        // The same small image size wherever the run starts.
        write(deep_ + "/kvsetup.ini", "[Pelgrave]\nImageWidth=64\nImageHeight=48\n");
        std::string map;
        for (int k = 0; k < 256; ++k)
            map += std::to_string((k * 7) % 256) + " " + std::to_string(255 - k) + " " + std::to_string((k * 3) % 256) +
                   "\n";
        write(deep_ + "/my.map", map);
        write(deep_ + "/x.frm", "LongOne {\n  z = pixel:\n  z = z*z*z + pixel\n  |z| <= 4\n}\n");
        write(deep_ + "/x.l", "long_curve {\n  angle 4\n  axiom F+F+F+F\n  F=F+F-F-FF+F+F-F\n}\n");
        write(deep_ + "/x.ifs", "long_tri {\n  0.5 0 0 0.5 -3 0 0.333\n  0.5 0 0 0.5 3 0 0.333\n"
                                "  0.5 0 0 0.5 0 5 0.334\n}\n");
        write(deep_ + "/p.par", "e {\n  type=julia params=0.3/0.6 maxiter=60\n}\n");
        // The same entry twice: with the short names, and with the whole
        // paths, as an entry written on a machine with deep folders holds
        // them.
        write(deep_ + "/names.par", "short {\n  type=formula formulafile=x.frm formulaname=LongOne\n}\n"
                                    "long {\n  type=formula formulafile=" + deep_ + "/x.frm formulaname=LongOne\n}\n"
                                    "lsys {\n  type=lsystem lfile=" + deep_ + "/x.l lname=long_curve\n}\n");
        ASSERT_EQ(run_in(relative_deep(), "batch=yes type=julia params=-0.7/0.3 maxiter=80 savename=src.gif").status, 0);
    }

    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    std::string relative_deep() const { return deep_.substr(dir_.size() + 1); }

    std::string deep_;
};

// Each row runs once inside the deep folder with short names, saving
// short.gif there, and once from the scratch directory above it with the
// whole paths, saving long.gif there too: both end with 0 and draw the same
// pixels.
TEST_F(LongNames, EveryFileKeywordAndArgumentTakesTheWholePathAndDrawsTheSamePicture)
{
    const std::string d = deep_ + "/";
    struct Row {
        const char* what;
        std::string short_args;
        std::string long_args;
    };
    const Row rows[] = {
        {"savename", "type=julia params=0.3/0.5", "type=julia params=0.3/0.5"},
        {"an image argument", "src.gif", d + "src.gif"},
        {"filename", "filename=src.gif", "filename=" + d + "src.gif"},
        {"map", "type=julia map=my.map", "type=julia map=" + d + "my.map"},
        {"colors=@", "type=julia colors=@my.map", "type=julia colors=@" + d + "my.map"},
        {"an @ entry", "@p.par/e", "@" + d + "p.par/e"},
        {"parmfile", "parmfile=p.par @/e", "parmfile=" + d + "p.par @/e"},
        {"formulafile", "type=formula formulafile=x.frm formulaname=LongOne",
         "type=formula formulafile=" + d + "x.frm formulaname=LongOne"},
        {"lfile", "type=lsystem lfile=x.l lname=long_curve", "type=lsystem lfile=" + d + "x.l lname=long_curve"},
        {"ifsfile", "type=ifs ifsfile=x.ifs ifs=long_tri", "type=ifs ifsfile=" + d + "x.ifs ifs=long_tri"},
        {"tempdir", "tempdir=tmp type=julia", "tempdir=" + d + "tmp type=julia"},
        {"workdir", "workdir=work type=julia", "workdir=" + d + "work type=julia"},
        {"an entry naming whole paths", "@names.par/short", "@" + d + "names.par/long"},
        {"an entry naming a whole L-system path", "type=lsystem lfile=x.l lname=long_curve",
         "@" + d + "names.par/lsys"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(d + "short.gif");
        std::filesystem::remove(d + "long.gif");
        const Outcome near = run_in(relative_deep(), "batch=yes " + row.short_args + " savename=short.gif");
        ASSERT_EQ(near.status, 0) << near.errors;
        const Outcome far = run("batch=yes " + row.long_args + " savename=" + d + "long.gif");
        ASSERT_EQ(far.status, 0) << far.errors;
        EXPECT_EQ(far.errors, near.errors);
        EXPECT_EQ(differing_pixels(d + "short.gif", d + "long.gif"), 0);
    }
}

// The jobs that write a file by its name: makepar writes the same entry,
// which draws the same picture, and makedoc the same document.
TEST_F(LongNames, JobsWriteTheirFilesByTheWholePath)
{
    const std::string d = deep_ + "/";
    const std::string image = "type=julia params=0.3/0.5 maxiter=70";
    ASSERT_EQ(run_in(relative_deep(), "batch=yes " + image + " makepar=near.par/e").status, 0);
    const Outcome far = run("batch=yes " + image + " makepar=" + d + "far.par/e");
    ASSERT_EQ(far.status, 0) << far.errors;
    EXPECT_EQ(text_of(d + "far.par"), text_of(d + "near.par"));
    ASSERT_EQ(run("batch=yes @" + d + "far.par/e savename=" + d + "from_entry.gif").status, 0);
    ASSERT_EQ(run_in(relative_deep(), "batch=yes " + image + " savename=direct.gif").status, 0);
    EXPECT_EQ(differing_pixels(d + "from_entry.gif", d + "direct.gif"), 0);

    ASSERT_EQ(run_in(relative_deep(), "batch=yes makedoc=near.doc").status, 0);
    ASSERT_EQ(run("batch=yes makedoc=" + d + "far.doc").status, 0);
    EXPECT_FALSE(text_of(d + "near.doc").empty());
    EXPECT_EQ(text_of(d + "far.doc"), text_of(d + "near.doc"));
}

// kvsetup.ini in a configuration folder deep below the home folder, naming
// a map by its whole path, gives the colours that the map gives by name.
TEST_F(LongNames, SettingsFileInADeepConfigurationFolderNamesADeepMap)
{
    const std::string d = deep_ + "/";
    write(d + "config/pelgrave/kvsetup.ini", "map=" + d + "my.map\n[Pelgrave]\nImageWidth=64\nImageHeight=48\n");
    std::filesystem::create_directories(dir_ + "/elsewhere");
    const std::string command = "cd '" + dir_ + "/elsewhere' && env XDG_CONFIG_HOME='" + d + "config' HOME='" + dir_ +
                                "' '" + PELGRAVE_BINARY_DIR + "/pelgrave' batch=yes type=julia savename=" + d +
                                "long.gif </dev/null >/dev/null 2>'" + dir_ + "/errors.txt'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << text_of(dir_ + "/errors.txt");
    EXPECT_EQ(text_of(dir_ + "/errors.txt"), "");
    ASSERT_EQ(run_in(relative_deep(), "batch=yes type=julia map=my.map savename=short.gif").status, 0);
    EXPECT_EQ(differing_pixels(d + "short.gif", d + "long.gif"), 0);
}

// The window's file dialogs answered with whole paths, as the headless
// script answers them: Open shows the image, Save As writes it, and File ->
// Save @Batchfile... writes the entry of Save Current Parameters where it is
// named; each gives what short names give inside the folder.
TEST_F(LongNames, TheWindowsFileDialogsTakeTheWholePath)
{
    const std::string d = deep_ + "/";
    struct Row {
        const char* what;
        std::string args;
        std::string near_script;
        std::string far_script;
        std::string near_file, far_file;
    };
    const std::string julia = "type=julia params=0.25/0.5 maxiter=50";
    const Row rows[] = {
        {"Open", "", "file src.gif; menu 101", "file " + d + "src.gif; menu 101", "", ""},
        {"Save As", julia, "file as_near.gif; menu 102", "file " + d + "as_far.gif; menu 102", "as_near.gif",
         "as_far.gif"},
        {"Save Current Parameters", julia, "file near.par; dialog SelectSavePar set 211 e click 1; menu 119",
         "file " + d + "far.par; dialog SelectSavePar set 211 e click 1; menu 119", "near.par", "far.par"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* old : {"short.gif", "long.gif", "entry.gif"})
            std::filesystem::remove(d + old);
        const Outcome near = run_in(relative_deep(), "batch=yes " + row.args + " savename=short.gif", row.near_script);
        ASSERT_EQ(near.status, 0) << near.errors;
        const Outcome far = run("batch=yes " + row.args + " savename=" + d + "long.gif", row.far_script);
        ASSERT_EQ(far.status, 0) << far.errors;
        EXPECT_EQ(far.errors, near.errors);
        // Save As makes its file the save name: the run's own save goes
        // there too.
        if (row.near_file.find(".gif") == std::string::npos) {
            EXPECT_EQ(differing_pixels(d + "short.gif", d + "long.gif"), 0);
        }
        if (row.near_file.empty())
            continue;
        ASSERT_TRUE(std::filesystem::exists(d + row.far_file));
        if (row.far_file.find(".par") == std::string::npos) {
            EXPECT_EQ(differing_pixels(d + row.near_file, d + row.far_file), 0);
        } else {
            EXPECT_EQ(text_of(d + row.far_file), text_of(d + row.near_file));
            const Outcome entry = run("batch=yes @" + d + row.far_file + "/e savename=" + d + "entry.gif");
            ASSERT_EQ(entry.status, 0) << entry.errors;
            EXPECT_EQ(differing_pixels(d + "entry.gif", d + "short.gif"), 0);
        }
    }
}

// A folder of 4,080 characters leaves no room for the usual name of a
// save's temporary copy: the image, an entry and a document are still
// written there, and nothing else is left beside them.
TEST_F(LongNames, ASaveIntoAFolderNearThePathLimitIsWritten)
{
    std::string folder = deep_;
    while (folder.size() + 2 <= 4080)
        folder += "/.";
    if (folder.size() < 4080)
        folder += "/";   // "//" is one more character of the same folder
    ASSERT_EQ(folder.size(), 4080u);
    std::filesystem::remove(deep_ + "/src.gif");
    const std::string image = "type=julia params=0.3/0.5 maxiter=70";
    const Outcome save = run("batch=yes " + image + " savename=" + folder + "/near.gif");
    ASSERT_EQ(save.status, 0) << save.errors.substr(save.errors.size() > 300 ? save.errors.size() - 300 : 0);
    const Outcome again = run("batch=yes " + image + " overwrite=yes savename=" + folder + "/near.gif");
    ASSERT_EQ(again.status, 0) << again.errors.substr(again.errors.size() > 300 ? again.errors.size() - 300 : 0);
    const Outcome entry = run("batch=yes " + image + " makepar=" + folder + "/m.par/e");
    ASSERT_EQ(entry.status, 0) << entry.errors.substr(entry.errors.size() > 300 ? entry.errors.size() - 300 : 0);
    ASSERT_EQ(run_in(relative_deep(), "batch=yes " + image + " savename=direct.gif").status, 0);
    EXPECT_EQ(differing_pixels(deep_ + "/near.gif", deep_ + "/direct.gif"), 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(deep_))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"direct.gif", "kvsetup.ini", "m.par", "my.map", "names.par", "near.gif",
                                               "p.par", "x.frm", "x.ifs", "x.l"}));
}

// A name longer than Linux takes is refused wherever it is given, with the
// limit said, and nothing is written; a part of a name past 255 characters
// too.
TEST_F(LongNames, ANamePastTheLimitIsRefusedSayingSo)
{
    std::string too_long = deep_ + "/";
    while (too_long.size() < 5000)
        too_long += "./";
    const std::string part(256, 'p');
    const struct {
        std::string args;
        const char* why;
    } rows[] = {
        {"savename=" + too_long + "x.gif", "the file name is longer than 4095 characters"},
        {"map=" + too_long + "my.map", "the file name is longer than 4095 characters"},
        {"type=formula formulafile=" + too_long + "x.frm formulaname=LongOne",
         "the file name is longer than 4095 characters"},
        {"@" + too_long + "p.par/e", "the file name is longer than 4095 characters"},
        {"@" + too_long + "p.par", "the file name is longer than 4095 characters"},
        {"tempdir=" + too_long, "the file name is longer than 4095 characters"},
        {"makepar=" + too_long + "m.par/e", "the file name is longer than 4095 characters"},
        {"savename=" + deep_ + "/" + part + ".gif", "a part of the file name is longer than 255 characters"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.substr(0, 40));
        const Outcome r = run("batch=yes type=julia " + row.args);
        EXPECT_EQ(r.status, 2) << r.errors.substr(0, 300);
        EXPECT_TRUE(contains(r.errors, row.why)) << r.errors.substr(0, 300);
        EXPECT_TRUE(contains(r.errors, "Oops. I couldn't understand the argument:")) << r.errors.substr(0, 300);
    }
    // A save name that the extension added would take past the limit is not
    // cut: the save fails, saying why.
    std::string near_limit = deep_ + "/";
    while (near_limit.size() + 2 < size_t(file_name_limit))
        near_limit += "./";
    near_limit += std::string(size_t(file_name_limit) - near_limit.size(), 'n');
    const Outcome save = run("batch=yes type=julia savename=" + near_limit);
    EXPECT_EQ(save.status, 3) << save.errors.substr(0, 300);
    EXPECT_TRUE(contains(save.errors, ".gif: the file name is longer than 4095 characters")) << save.errors.substr(0, 300);

    // An image named past the limit says why it is not shown.
    const Outcome image = run("batch=yes " + too_long + "src.gif");
    EXPECT_EQ(image.status, 2);
    EXPECT_TRUE(contains(image.errors, "is too long: the file name is longer than 4095 characters"))
        << image.errors.substr(0, 300);
    EXPECT_EQ(files(), std::vector<std::string>{});
}

} // namespace
