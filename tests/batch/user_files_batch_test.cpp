// What a user names in a batch run is what is used: parameter entries written
// with and without an image, the data files an entry names (from any
// directory), the search for the shipped data files, missing entry names,
// makepar files in other directories, save names, BMP saves, and the
// settings file a batch run leaves alone.
#include "batch_fixture.h"

#include <sstream>

namespace {

// Small data files of our own, with entry names that no shipped file has.
const char* const fixture_formula = "FixQuad (xaxis) {\n  z = pixel:\n  z = z*z + pixel\n  |z| <= 4\n}\n";
const char* const fixture_lsystem = "fix_weed {\n  angle 14\n  axiom X\n  X=F[+X]F[-X]+X\n  F=FF\n}\n";
const char* const fixture_ifs = "fix_tri {\n  0.5 0 0 0.5 0 0 0.333\n  0.5 0 0 0.5 0.5 0 0.333\n"
                                "  0.5 0 0 0.5 0.25 0.5 0.334\n}\n";

class UserFiles : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        for (const char* sub : {"data", "pars", "pars/sub", "other"})
            std::filesystem::create_directory(dir_ + "/" + sub);
        // The same small image wherever a run starts.
        std::filesystem::copy_file(dir_ + "/kvsetup.ini", dir_ + "/other/kvsetup.ini");
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir_ + "/" + name) << text; }

    // How two images (GIF or BMP) compare as PIL reads them: the same size,
    // the same colour index at every pixel, and the largest difference of
    // their palettes as the 6-bit values the program keeps (-1 when they
    // could not be read).
    struct Likeness {
        bool size = false, indices = false;
        int palette = -1;
    };
    Likeness compare(const std::string& a, const std::string& b)
    {
        const std::string script = "import sys\n"
                                   "from PIL import Image\n"
                                   "a, b = (Image.open(n) for n in sys.argv[1:3])\n"
                                   "pa, pb = ([v >> 2 for v in i.getpalette()[:768]] for i in (a, b))\n"
                                   "print(int(a.size == b.size), int(list(a.getdata()) == list(b.getdata())),\n"
                                   "      max(abs(x - y) for x, y in zip(pa, pb)))\n";
        std::ofstream(dir_ + "/compare.py") << script;
        const std::string command =
            "/usr/bin/python3 '" + dir_ + "/compare.py' '" + dir_ + "/" + a + "' '" + dir_ + "/" + b + "' 2>&1";
        Likeness out;
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr)
            return out;
        int size = 0, indices = 0;
        if (std::fscanf(p, "%d %d %d", &size, &indices, &out.palette) != 3)
            out.palette = -1;
        pclose(p);
        out.size = size == 1;
        out.indices = indices == 1;
        return out;
    }
    // The value of key= in an entry's text ("" when it has none).
    static std::string token(const std::string& entry, const std::string& key)
    {
        std::istringstream in(entry);
        std::string word;
        while (in >> word)
            if (word.rfind(key + "=", 0) == 0)
                return word.substr(key.size() + 1);
        return "";
    }
    // Images alike in size and every pixel's colour index, with palettes
    // that differ by at most `palette` in any 6-bit component.
    void expect_alike(const std::string& a, const std::string& b, int palette = 0)
    {
        const Likeness l = compare(a, b);
        EXPECT_TRUE(l.size) << a << " " << b << " (python3-pil is needed)";
        EXPECT_TRUE(l.indices) << a << " " << b;
        EXPECT_GE(l.palette, 0) << a << " " << b;
        EXPECT_LE(l.palette, palette) << a << " " << b;
    }
};

// Without an image, makepar writes the settings given before it with the
// colours of the map in force; a named map alone gives the colours alone;
// an image named after makepar would never be read, so that order is
// refused.
TEST_F(UserFiles, MakeparWithoutAnImageWritesTheSettingsGiven)
{
    Outcome r = run("batch=yes type=julia params=-0.74543/0.11301 maxiter=500 makepar=q.par/direct");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string entry = text_of(dir_ + "/q.par");
    EXPECT_EQ(entry.rfind("direct             {\n", 0), 0u) << entry;
    EXPECT_EQ(token(entry, "type"), "julia") << entry;
    EXPECT_EQ(token(entry, "params"), "-0.74543000000000004/0.11301") << entry;
    EXPECT_EQ(token(entry, "maxiter"), "500") << entry;
    EXPECT_FALSE(contains(entry, "colors=000<254>000")) << entry;

    // The entry draws what the same words draw at the view it names, in the
    // colours of the default map (as near as the colour runs of an entry
    // keep them).
    const std::string words = "type=julia params=-0.74543/0.11301 maxiter=500";
    ASSERT_EQ(run("batch=yes " + words + " center-mag=" + token(entry, "center-mag") + " savename=words.gif").status,
              0);
    r = run("batch=yes @q.par/direct savename=entry.gif");
    ASSERT_EQ(r.status, 0) << r.errors;
    expect_alike("words.gif", "entry.gif", 1);

    // A map named alone: the entry of its colours.
    ASSERT_EQ(run("batch=yes map=altern.map makepar=m.par").status, 0);
    const std::string colours = text_of(dir_ + "/m.par");
    EXPECT_EQ(colours.rfind("altern.map         {\n  colors=", 0), 0u) << colours;
    EXPECT_FALSE(contains(colours, "type=")) << colours;

    // The image after makepar: refused, with what to do, and nothing written.
    r = run("batch=yes makepar=p.par/e words.gif");
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_TRUE(contains(r.errors, "name the image words.gif before makepar=p.par/e")) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/p.par"));
    // A parameter entry after makepar would be as unread as an image.
    r = run("batch=yes makepar=p.par/e @q.par/direct");
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_TRUE(contains(r.errors, "name @q.par/direct before makepar=p.par/e")) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/p.par"));
    r = run("batch=yes words.gif makepar=p.par/e");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(contains(text_of(dir_ + "/p.par"), " type=julia ")) << text_of(dir_ + "/p.par");
}

// An entry's formula, L-system and IFS files named by an absolute path or by
// a path relative to the parameter file are found from another directory,
// and draw what the same words draw there.
TEST_F(UserFiles, EntriesNameTheirDataFilesByAbsoluteAndRelativePaths)
{
    write("data/fix.frm", fixture_formula);
    write("data/fix.l", fixture_lsystem);
    write("data/fix.ifs", fixture_ifs);
    struct Case {
        const char* name;
        std::string words;   // the file keyword ends them
        const char* file;
    };
    const Case cases[] = {
        {"frm", "type=formula formulaname=FixQuad maxiter=60 formulafile=", "fix.frm"},
        {"lsys", "type=lsystem lname=fix_weed params=3 lfile=", "fix.l"},
        {"ifs", "type=ifs ifs=fix_tri ifsfile=", "fix.ifs"},
    };
    std::string entries;
    for (const Case& c : cases) {
        entries += std::string("abs_") + c.name + " {\n  " + c.words + dir_ + "/data/" + c.file + "\n}\n";
        entries += std::string("rel_") + c.name + " {\n  " + c.words + "../data/" + c.file + "\n}\n";
    }
    write("pars/e.par", entries);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string words = std::string(c.name) + ".gif";
        Outcome r = run_in("other", "batch=yes " + c.words + "../data/" + c.file + " savename=" + words);
        ASSERT_EQ(r.status, 0) << r.errors;
        for (const char* style : {"abs_", "rel_"}) {
            const std::string name = style + std::string(c.name);
            r = run_in("other", "batch=yes @../pars/e.par/" + name + " savename=" + name + ".gif");
            EXPECT_EQ(r.status, 0) << name << ": " << r.errors;
            expect_alike("other/" + words, "other/" + name + ".gif");
        }
    }
}

// makepar names each data file as it was found: from the parameter file's
// directory when the file lies below it, else by its absolute path; the
// entries then draw from any directory.
TEST_F(UserFiles, MakeparEntriesOfDataFilesDrawFromAnotherDirectory)
{
    write("pars/sub/fix.frm", fixture_formula);
    write("data/fix.ifs", fixture_ifs);
    Outcome r =
        run("batch=yes type=formula formulafile=pars/sub/fix.frm formulaname=FixQuad maxiter=60 makepar=pars/out.par/below");
    ASSERT_EQ(r.status, 0) << r.errors;
    r = run("batch=yes type=ifs ifsfile=data/fix.ifs ifs=fix_tri makepar=pars/out.par/far");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string file = text_of(dir_ + "/pars/out.par");
    EXPECT_EQ(token(file, "formulafile"), "sub/fix.frm") << file;
    EXPECT_EQ(token(file, "ifsfile"), dir_ + "/data/fix.ifs") << file;
    for (const char* entry : {"below", "far"}) {
        r = run_in("other",
                   std::string("batch=yes @") + dir_ + "/pars/out.par/" + entry + " savename=" + entry + ".gif");
        EXPECT_EQ(r.status, 0) << entry << ": " << r.errors;
        EXPECT_TRUE(std::filesystem::exists(dir_ + "/other/" + entry + ".gif")) << entry;
    }
}

// The shipped formula, L-system and IFS files are found beside the program
// from a directory that has none; an entry name not given is said, naming
// the file.
TEST_F(UserFiles, ShippedDataFilesAreFoundAndAMissingEntryNameIsSaid)
{
    for (const char* words : {"type=formula formulafile=kelvaron.frm formulaname=KelvQuad",
                              "type=lsystem lfile=kelvaron.l lname=kv_weed",
                              "type=ifs ifsfile=kelvaron.ifs ifs=kv_dragon"}) {
        Outcome r = run_in("other", std::string("batch=yes ") + words + " savename=s.gif overwrite=yes");
        EXPECT_EQ(r.status, 0) << words << ": " << r.errors;
    }
    // The words, and what the run says.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"type=formula", "no formula name given: formulaname= names the formula in kelvaron.frm"},
        {"type=lsystem lfile=mine.l", "no L-system name given: lname= names the L-system in mine.l"},
        {"type=ifs", "no IFS name given: ifs= names the IFS in kelvaron.ifs"},
    };
    for (const auto& [words, said] : cases) {
        Outcome r = run("batch=yes " + words + " savename=n.gif");
        EXPECT_EQ(r.status, 3) << words;
        EXPECT_TRUE(contains(r.errors, said)) << words << ": " << r.errors;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/n.gif"));
}

// makepar=dir/file.par/entry writes into that directory; parts that name no
// parameter file are refused.
TEST_F(UserFiles, MakeparWritesAParameterFileInAnotherDirectory)
{
    Outcome r = run("batch=yes type=julia maxiter=77 makepar=pars/sub/p.par/e");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string entry = text_of(dir_ + "/pars/sub/p.par");
    EXPECT_EQ(entry.rfind("e                  {\n", 0), 0u) << entry;
    EXPECT_TRUE(contains(entry, " maxiter=77")) << entry;
    r = run("batch=yes type=julia makepar=" + dir_ + "/pars/sub/q/e");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/pars/sub/q.par"));
    r = run("batch=yes type=julia makepar=nosuch/p.par/e");
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_TRUE(contains(r.errors, "makepar=nosuch/p.par/e")) << r.errors;
}

// A save name moves on by counting up, keeping every character of the name.
TEST_F(UserFiles, SaveNamesMoveOnWithoutLosingALetter)
{
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(run("batch=yes savename=t9").status, 0);
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(run("batch=yes savename=image").status, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"image.gif", "image1.gif", "t10.gif", "t11.gif", "t9.gif"}));
}

// A name ending in .bmp saves a BMP of the image (the pixels and colours of
// the GIF of the same run), moved on to a free name as a GIF's is.
TEST_F(UserFiles, ABmpNameSavesABmp)
{
    ASSERT_EQ(run("batch=yes savename=o.gif").status, 0);
    for (int k = 0; k < 2; ++k) {
        Outcome r = run("batch=yes savename=o.bmp");
        ASSERT_EQ(r.status, 0) << r.errors;
    }
    const std::vector<uint8_t> bmp = read_bytes(dir_ + "/o.bmp");
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    expect_alike("o.gif", "o.bmp");
    EXPECT_EQ(read_bytes(dir_ + "/o1.bmp"), bmp);
    ASSERT_EQ(run("batch=yes savename=o.bmp overwrite=yes").status, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"compare.py", "o.bmp", "o.gif", "o1.bmp"}));
}

// A colour map that a script's command writes in a batch run and that
// cannot be written (a directory that refuses the copy, a full disk, a
// refused rename) is said with the system's reason and ends the run 3, as a
// failed image save does; the old map stays, no copy is left, and the image
// is still saved.
TEST_F(UserFiles, AColourMapThatCannotBeWrittenEndsTheRunThree)
{
    std::filesystem::create_directory(dir_ + "/maps");
    const std::string old_map = "  0   0   0\n 10  20  30\n";
    struct Case {
        const char* name;
        const char* fault;
        int status;
        const char* reason;   // the system's, as said
    };
    const Case cases[] = {
        {"written", "", 0, ""},
        {"read-only directory", "fail open maps/* 10;", 3, ": Permission denied\n"},
        {"full disk", "fail write maps/* 1000;", 3, ": No space left on device\n"},
        {"rename refused", "fail rename maps/* 10;", 3, ": Permission denied\n"},
    };
    for (const Case& c : cases)
        for (bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replacing ? ", replacing" : ", new file"));
            std::filesystem::remove_all(dir_ + "/maps");
            std::filesystem::create_directory(dir_ + "/maps");
            std::filesystem::remove(dir_ + "/z.gif");
            if (replacing)
                write("maps/out.map", old_map);
            // The file dialog asks before it names an existing file.
            const Outcome r = run("batch=yes overwrite=yes savename=z.gif",
                                  std::string(c.fault) + (replacing ? "box yes;" : "") + "file maps/out.map; menu 116");
            EXPECT_EQ(r.status, c.status) << r.errors;
            EXPECT_EQ(contains(r.errors, std::string("Could not write color map maps/out.map") + c.reason), c.status != 0)
                << r.errors;
            EXPECT_TRUE(std::filesystem::exists(dir_ + "/z.gif"));
            std::vector<std::string> left;
            for (const auto& e : std::filesystem::directory_iterator(dir_ + "/maps"))
                left.push_back(e.path().filename().string());
            EXPECT_EQ(left, replacing || c.status == 0 ? std::vector<std::string>{"out.map"} : std::vector<std::string>{});
            const std::string map = text_of(dir_ + "/maps/out.map");
            if (c.status == 0) {
                EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 256) << map.substr(0, 40);
            } else if (replacing) {
                EXPECT_EQ(map, old_map);
            }
        }
}

// A batch run has no window whose settings could change: the settings file
// stays byte for byte as it was, and none is made where there was none.
TEST_F(UserFiles, ABatchRunLeavesTheSettingsFileAsItWas)
{
    const std::string ini = "; mine\r\n[Pelgrave]\r\nImageWidth=64\r\nImageHeight=48\r\n[Other]\r\nZoomOut=on";
    write_ini(ini);
    const std::vector<uint8_t> before = read_bytes(dir_ + "/kvsetup.ini");
    struct Case {
        const char* args;
        const char* script;   // a menu choice that a window would keep
    };
    for (const Case& c : {Case{"batch=yes savename=a.gif", ""}, Case{"batch=yes type=julia makepar=p.par/e", ""},
                          Case{"batch=yes savename=z.gif", "menu 1007"}}) {
        Outcome r = run(c.args, c.script);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_bytes(dir_ + "/kvsetup.ini"), before) << c.args << " " << c.script;
    }
    std::filesystem::remove(dir_ + "/kvsetup.ini");
    std::filesystem::remove(dir_ + "/other/kvsetup.ini");
    ASSERT_EQ(run_in("other", "batch=yes savename=b.gif").status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/other/b.gif"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("kvsetup"), std::string::npos) << entry.path();
}

// A file that an editor began with a UTF-8 byte-order mark, its first entry
// (or section) on its first line, reads as the same file without the mark:
// an entry of each kind, a map, a command file and kvsetup.ini draw the
// same image without a word said.  Writing an entry into such a file
// replaces its first entry in place and keeps the mark.
TEST_F(UserFiles, AFileBegunWithAByteOrderMarkReadsAsWithout)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string size = "[Pelgrave]\nImageWidth=64\nImageHeight=48\n";
    struct Case {
        const char* file;
        std::string text;
        const char* args;
    };
    const Case cases[] = {
        {"w.par", "First {\n  type=julia maxiter=50\n  }\n", "@w.par/First"},
        {"w.frm", fixture_formula, "type=formula formulafile=w.frm formulaname=FixQuad"},
        {"w.l", fixture_lsystem, "type=lsystem lfile=w.l lname=fix_weed"},
        {"w.ifs", fixture_ifs, "type=ifs ifsfile=w.ifs ifs=fix_tri"},
        {"w.map", "200 10 10\n10 200 10\n10 10 200\n", "map=w.map"},
        {"w.txt", "maxiter=7 inside=0\n", "@w.txt"},
        {"kvsetup.ini", size, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string said[2];
        for (int marked = 0; marked < 2; ++marked) {
            write(c.file, (marked != 0 ? mark : std::string()) + c.text);
            const std::string name = marked != 0 ? "marked.gif" : "plain.gif";
            std::filesystem::remove(dir_ + "/" + name);
            const Outcome r = run(std::string("batch=yes ") + c.args + " savename=" + name);
            EXPECT_EQ(r.status, 0) << r.errors;
            said[marked] = r.errors;
        }
        EXPECT_EQ(said[1], said[0]);
        const Likeness same = compare("plain.gif", "marked.gif");
        EXPECT_TRUE(same.size && same.indices && same.palette == 0) << same.palette;
    }
    write_ini(size);

    write("w.par", mark + "First {\n  type=julia maxiter=50\n  }\n\nSecond {\n  type=mandel\n  }\n");
    const Outcome r = run("batch=yes type=julia maxiter=60 makepar=w.par/First");
    EXPECT_EQ(r.status, 0) << r.errors;
    const std::string text = text_of(dir_ + "/w.par");
    EXPECT_EQ(text.rfind(mark + "First ", 0), 0u) << text;
    EXPECT_EQ(text.find("First", 4), std::string::npos) << text;
    EXPECT_TRUE(contains(text, "maxiter=60")) << text;
    EXPECT_TRUE(contains(text, "\nSecond {")) << text;
}

}   // namespace
