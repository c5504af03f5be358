// File names in any script and with blanks, ";", "#" and braces: makepar
// writes an entry that names them, which draws from another folder what the
// settings draw; a hand-written entry, a command file and kvsetup.ini take
// them in quotes; a long name is never cut; an image in a folder whose name
// holds "=" is shown; a name no entry can hold is refused.
#include "batch_fixture.h"

#include <sstream>

namespace {

const char* const folders[] = {"my forms", "Bilder-M\xc3\xbcller", "\xd0\xa4\xd1\x80\xd0\xb0\xd0\xba\xd1\x82\xd0\xb0\xd0\xbb\xd1\x8b",
                               "\xe6\x97\xa5\xe6\x9c\xac", "a;b #c", "p{q"};

// One word for the shell, whatever it holds.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A value as an entry or a command file holds it: in quotes where it holds a
// blank, ";", "#" or a brace.
std::string as_written(const std::string& name)
{
    return name.find_first_of(" \t;#{}") != std::string::npos ? "\"" + name + "\"" : name;
}

// The data file each keyword names, and the settings that draw with it.
struct Kind {
    const char* what;
    const char* file;
    const char* keyword;   // the value follows it
    const char* settings;
};
const Kind kinds[] = {
    {"formulafile", "f.frm", "formulafile=", "type=formula formulaname=Cube float=y"},
    {"lfile", "x.l", "lfile=", "type=lsystem lname=curve"},
    {"ifsfile", "x.ifs", "ifsfile=", "type=ifs ifs=tri"},
    {"map", "alt.map", "map=", "type=julia params=0.3/0.5 maxiter=60"},
    {"colors=@", "alt.map", "colors=@", "type=julia params=0.3/0.5 maxiter=60"},
};

class FileNames : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        for (const char* sub : {"data", "pars", "other"})
            std::filesystem::create_directory(dir_ + "/" + sub);
        std::filesystem::copy_file(dir_ + "/kvsetup.ini", dir_ + "/other/kvsetup.ini");
        std::filesystem::copy_file(dir_ + "/kvsetup.ini", dir_ + "/data/kvsetup.ini");
        put_data_files("plain");
        for (const char* folder : folders)
            put_data_files(folder);
        // What each keyword's settings draw, named by a plain path.
        for (const Kind& k : kinds) {
            const Outcome r = run("batch=yes " + std::string(k.settings) + " " + k.keyword + quoted(data("plain") + k.file) +
                                  " savename=" + quoted(reference(k)));
            ASSERT_EQ(r.status, 0) << k.what << ": " << r.errors;
        }
    }
    void write(const std::string& path, const std::string& text) const { std::ofstream(path) << text; }
    std::string data(const std::string& folder) const { return dir_ + "/data/" + folder + "/"; }
    std::string reference(const Kind& k) const { return dir_ + "/reference-" + k.file + "-" + k.keyword + ".gif"; }

    void put_data_files(const std::string& folder) const
    {
        std::filesystem::create_directories(data(folder));
        write(data(folder) + "f.frm", "Cube {\n  z = pixel:\n  z = z*z*z + pixel\n  |z| <= 4\n}\n");
        write(data(folder) + "x.l", "curve {\n  angle 4\n  axiom F+F+F+F\n  F=F+F-F-FF+F+F-F\n}\n");
        write(data(folder) + "x.ifs", "tri {\n  0.5 0 0 0.5 -3 0 0.333\n  0.5 0 0 0.5 3 0 0.333\n"
                                      "  0.5 0 0 0.5 0 5 0.334\n}\n");
        std::string map;
        for (int k = 0; k < 256; ++k)
            map += std::to_string((k * 7) % 256) + " " + std::to_string(255 - k) + " " + std::to_string((k * 3) % 256) +
                   "\n";
        write(data(folder) + "alt.map", map);
    }

    // For each pair of images as PIL reads them: the number of pixels whose
    // colour index differs, and the largest difference of their palettes as
    // the 6-bit values the program keeps (an entry's colour runs keep each
    // colour within one step); -1 for a pair that does not read or differs
    // in size.
    struct Likeness {
        int pixels = -1, palette = -1;
    };
    std::vector<Likeness> compare(const std::vector<std::pair<std::string, std::string>>& pairs) const
    {
        std::ofstream(dir_ + "/compare.py")
            << "import sys\n"
               "from PIL import Image\n"
               "for line in open(sys.argv[1], encoding='utf-8'):\n"
               "    a, b = line.rstrip('\\n').split('\\t')\n"
               "    try:\n"
               "        x, y = Image.open(a), Image.open(b)\n"
               "        px, py = ([v >> 2 for v in i.getpalette()[:768]] for i in (x, y))\n"
               "        print(-1 if x.size != y.size else sum(p != q for p, q in zip(x.getdata(), y.getdata())),\n"
               "              max(abs(u - v) for u, v in zip(px, py)))\n"
               "    except Exception:\n"
               "        print(-1, -1)\n";
        std::ofstream list(dir_ + "/pairs.txt");
        for (const auto& [a, b] : pairs)
            list << a << "\t" << b << "\n";
        list.close();
        std::vector<Likeness> out;
        FILE* p = popen(("/usr/bin/python3 '" + dir_ + "/compare.py' '" + dir_ + "/pairs.txt' 2>/dev/null").c_str(), "r");
        if (p == nullptr)
            return out;
        Likeness l;
        while (std::fscanf(p, "%d %d", &l.pixels, &l.palette) == 2)
            out.push_back(l);
        pclose(p);
        return out;
    }
    // Each image of the pairs draws the other's pixels in its colours.
    void expect_alike(const std::vector<std::pair<std::string, std::string>>& pairs,
                      const std::vector<std::string>& rows) const
    {
        const std::vector<Likeness> seen = compare(pairs);
        ASSERT_EQ(seen.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(seen[k].pixels, 0) << rows[k];
            EXPECT_GE(seen[k].palette, 0) << rows[k];
            EXPECT_LE(seen[k].palette, 1) << rows[k];
        }
    }
};

// makepar writes the entry of settings that name a data file in each folder;
// drawn from another folder, the entry gives the picture the settings give.
TEST_F(FileNames, MakeparEntriesNameFilesInAnyFolderAndDrawFromAnother)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> rows;
    int row = 0;
    for (const char* folder : folders) {
        for (const Kind& k : kinds) {
            const std::string what = std::string(folder) + " " + k.what;
            SCOPED_TRACE(what);
            const std::string par = dir_ + "/pars/p" + std::to_string(row) + ".par";
            const Outcome made = run("batch=yes " + std::string(k.settings) + " " + k.keyword +
                                     quoted(data(folder) + k.file) + " makepar=" + quoted(par + "/e"));
            ASSERT_EQ(made.status, 0) << made.errors;
            const std::string drawn = dir_ + "/other/drawn" + std::to_string(row) + ".gif";
            const Outcome r = run_in("other", "batch=yes " + quoted("@" + par + "/e") + " savename=" + quoted(drawn));
            EXPECT_EQ(r.status, 0) << r.errors << text_of(par);
            EXPECT_EQ(r.errors, "");
            pairs.emplace_back(drawn, reference(k));
            rows.push_back(what);
            ++row;
        }
    }
    expect_alike(pairs, rows);
}

// Names written by hand: formulafile, map and colors=@ in an entry (relative to its
// parameter file), in a command file and in kvsetup.ini (relative to the
// current folder), in quotes where a name needs them.
TEST_F(FileNames, HandWrittenEntriesCommandFilesAndSettingsFilesTakeQuotedNames)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> rows;
    int row = 0;
    for (const char* folder : folders) {
        for (const Kind& k : {kinds[0], kinds[3], kinds[4]}) {
            const std::string value = std::string(k.keyword) + as_written(std::string(folder) + "/" + k.file);
            const std::string out = dir_ + "/out" + std::to_string(row);
            // An entry beside the folder, drawn from another one.
            write(dir_ + "/data/hand.par", "e {\n  " + std::string(k.settings) + " " + value + "\n  }\n");
            const Outcome entry = run_in("other", "batch=yes @../data/hand.par/e savename=" + quoted(out + "e.gif"));
            EXPECT_EQ(entry.status, 0) << value << ": " << entry.errors;
            // A command file.
            write(dir_ + "/data/cmd.txt", std::string(k.settings) + "\n" + value + " ; the data file\n");
            const Outcome command = run_in("data", "batch=yes @cmd.txt savename=" + quoted(out + "c.gif"));
            EXPECT_EQ(command.status, 0) << value << ": " << command.errors;
            // kvsetup.ini, before its window section.
            write(dir_ + "/data/kvsetup.ini", value + "\n[Pelgrave]\nImageWidth=64\nImageHeight=48\n");
            const Outcome setup =
                run_in("data", "batch=yes " + std::string(k.settings) + " savename=" + quoted(out + "s.gif"));
            EXPECT_EQ(setup.status, 0) << value << ": " << setup.errors;
            EXPECT_EQ(setup.errors, "") << value;
            std::filesystem::copy_file(dir_ + "/kvsetup.ini", dir_ + "/data/kvsetup.ini",
                                       std::filesystem::copy_options::overwrite_existing);
            for (const char* form : {"e", "c", "s"}) {
                pairs.emplace_back(out + form + ".gif", reference(k));
                rows.push_back(value + " (" + form + ")");
            }
            ++row;
        }
    }
    expect_alike(pairs, rows);
}

// A name of 600 characters, with blanks, is written whole (once cut at 512
// characters), read back across its continued lines, and draws.
TEST_F(FileNames, ANameOfSixHundredCharactersIsWrittenWhole)
{
    const std::string part(200, 'n');
    const std::string folder = "long " + part + "/and  " + part + "/more " + part;
    put_data_files(folder);
    const std::string path = data(folder) + "f.frm";
    ASSERT_GT(path.size(), 600u);
    const Outcome made = run("batch=yes " + std::string(kinds[0].settings) + " formulafile=" + quoted(path) +
                             " makepar=pars/long.par/e");
    ASSERT_EQ(made.status, 0) << made.errors;
    const Outcome r = run_in("other", "batch=yes @../pars/long.par/e savename=drawn.gif");
    EXPECT_EQ(r.status, 0) << r.errors << text_of(dir_ + "/pars/long.par");
    expect_alike({{dir_ + "/other/drawn.gif", reference(kinds[0])}}, {"the long name"});
}

// An image in a folder whose name holds "=" is an image, not a keyword, as
// a file manager passes it: shown in a batch run and in the window.
TEST_F(FileNames, AnImageInAFolderWhoseNameHoldsAnEqualsSignIsShown)
{
    std::filesystem::create_directory(dir_ + "/a=b");
    const std::string image = dir_ + "/a=b/x.gif";
    ASSERT_EQ(run("batch=yes type=julia params=0.3/0.5 maxiter=60 savename=" + quoted(image)).status, 0);
    // What the image restores to, named by a plain path.
    std::filesystem::copy_file(image, dir_ + "/plain.gif");
    ASSERT_EQ(run("batch=yes plain.gif savename=plain_back.gif").status, 0);
    const std::string restored = dir_ + "/plain_back.gif";
    const Outcome batch = run("batch=yes " + quoted(image) + " savename=back.gif");
    EXPECT_EQ(batch.status, 0) << batch.errors;
    EXPECT_EQ(batch.errors, "");
    // The window shows it; saved as it is shown, it is the image.
    const Outcome window = run(quoted(image), "batch on; dumpcells " + dir_ + "/idle.txt; file " + dir_ +
                                                  "/window.gif; menu 102; dumpcells " + dir_ + "/saved.txt");
    EXPECT_FALSE(contains(window.errors, "Oops")) << window.errors;
    expect_alike({{dir_ + "/back.gif", restored}, {dir_ + "/window.gif", restored}}, {"batch", "the window"});
    // Nor is a missing one taken for a keyword: its name is said whole.
    const std::string missing = dir_ + "/a=b/" + std::string(80, 'm') + ".gif";
    const Outcome refused = run("batch=yes " + quoted(missing));
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.errors, "The file " + missing + " does not exist")) << refused.errors;
    EXPECT_TRUE(contains(refused.errors, "Oops. I couldn't understand the argument:\n  " + missing + "\n"))
        << refused.errors;
}

// The Oops box shows a refused file argument whole, however long, where the
// file is not there; another argument is still shown cut to 70 characters.
TEST_F(FileNames, TheOopsBoxShowsARefusedFileArgumentWhole)
{
    const std::string folder = dir_ + "/" + std::string(80, 'd');
    std::filesystem::create_directory(folder);
    const std::string rows[] = {
        "map=" + folder + "/missing.map",
        folder + "/missing.gif",
        "@" + folder + "/missing.txt",
        "@" + folder + "/missing.par/e",
        "makepar=" + folder + "/no/p.par/e",
    };
    for (const std::string& argument : rows) {
        SCOPED_TRACE(argument.substr(0, 30));
        const Outcome r = run("batch=yes " + quoted(argument));
        EXPECT_EQ(r.status, 2) << r.errors;
        EXPECT_TRUE(contains(r.errors, "Oops. I couldn't understand the argument:\n  " + argument + "\n")) << r.errors;
    }
    const std::string other = "maxiter=" + std::string(80, 'x');
    const Outcome r = run("batch=yes " + other);
    EXPECT_TRUE(contains(r.errors, "Oops. I couldn't understand the argument:\n  " + other.substr(0, 70) + "\n"))
        << r.errors;
}

// A name no entry can hold (a line break in it) is refused by makepar,
// naming it and why: exit 3, nothing written, an old file left as it was.
TEST_F(FileNames, ANameWithALineBreakIsRefusedAndNothingIsWritten)
{
    const std::string folder = "line\nbreak";
    put_data_files(folder);
    const std::string args = "batch=yes " + std::string(kinds[0].settings) + " formulafile=" +
                             quoted(data(folder) + "f.frm") + " makepar=";
    const Outcome fresh = run(args + "pars/new.par/e");
    EXPECT_EQ(fresh.status, 3) << fresh.errors;
    EXPECT_TRUE(contains(fresh.errors, "the formulafile name " + dir_ + "/data/line\\nbreak/f.frm holds a line break"))
        << fresh.errors;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/pars/new.par"));
    write(dir_ + "/pars/old.par", "e {\n  type=julia\n  }\n");
    const Outcome old = run(args + "pars/old.par/e");
    EXPECT_EQ(old.status, 3) << old.errors;
    EXPECT_EQ(text_of(dir_ + "/pars/old.par"), "e {\n  type=julia\n  }\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/pars"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"old.par"});
}

// The window's writers refuse it too, in a box, and write nothing: File ->
// Save @Batchfile... and the text screens' Save Current Parameters form.
TEST_F(FileNames, TheWindowsWritersRefuseANameWithALineBreakInABox)
{
    const std::string folder = "line\nbreak";
    put_data_files(folder);
    const std::string args = std::string(kinds[0].settings) + " formulafile=" + quoted(data(folder) + "f.frm");
    const struct {
        const char* what;
        int text_prompts;
        std::string script;
    } rows[] = {
        {"File -> Save @Batchfile...", 0,
         "batch on; dumpcells " + dir_ + "/idle.txt; file " + dir_ + "/w.par; dialog SelectSavePar set 211 e click 1; "
         "menu 119"},
        {"the Save Current Parameters form", 1,
         "batch on; dumpcells " + dir_ + "/idle.txt; key b; key Enter; dumpcells " + dir_ + "/again.txt; key Escape"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* written : {"/w.par", "/kelvaron.par"})
            std::filesystem::remove(dir_ + written);
        write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=48\nKelvaronMenus=" + std::to_string(row.text_prompts) +
                  "\n");
        const Outcome r = run(args, row.script);
        // (Named as the entry would name it, from the parameter file's folder.)
        EXPECT_TRUE(contains(r.errors, "the formulafile name data/line\\nbreak/f.frm holds a line break, which no "
                                       "entry can hold"))
            << r.errors;
        EXPECT_TRUE(contains(r.errors, "unscripted wait in GetMessage")) << r.errors;
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/w.par"));
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/kelvaron.par"));
    }
}


// Entries named in other scripts (a formula, an L-system, an IFS): the image
// drawn from each restores without a warning, keeping the entry's name, and
// the entry written from the image draws it again.
TEST_F(FileNames, AnImageOfAnEntryNamedInAnyScriptRestoresItsName)
{
    const std::string d = data("plain");
    write(d + "names.frm", "W\xc3\xbcrfel {\n  z = pixel:\n  z = z*z*z + pixel\n  |z| <= 4\n}\n");
    write(d + "names.l", "Kurve_\xc3\xbc {\n  angle 4\n  axiom F+F+F+F\n  F=F+F-F-FF+F+F-F\n}\n");
    write(d + "names.ifs", "\xd0\x94\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe {\n  0.5 0 0 0.5 -3 0 0.333\n"
                           "  0.5 0 0 0.5 3 0 0.333\n  0.5 0 0 0.5 0 5 0.334\n}\n");
    // An image holds its entry's name; the file is the one its restore names.
    const struct {
        const char* what;
        std::string file;
        std::string settings;
        const char* name_keyword;
    } rows[] = {
        {"formula", "formulafile=" + quoted(d + "names.frm"), "type=formula formulaname=W\xc3\xbcrfel float=y",
         "formulaname=w\xc3\xbcrfel"},
        {"L-system", "lfile=" + quoted(d + "names.l"), "type=lsystem lname=Kurve_\xc3\xbc", "lname=kurve_\xc3\xbc"},
        {"IFS", "ifsfile=" + quoted(d + "names.ifs"), "type=ifs ifs=\xd0\x94\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe",
         "ifs=\xd0\x94\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe"},
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> what;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string image = dir_ + "/other/" + row.what + ".gif";
        const std::string again = dir_ + "/other/" + row.what + "-again.gif";
        ASSERT_EQ(run("batch=yes " + row.file + " " + row.settings + " savename=" + quoted(image)).status, 0);
        const Outcome restored =
            run("batch=yes " + row.file + " " + quoted(image) + " savename=" + quoted(image + ".gif"));
        EXPECT_EQ(restored.status, 0) << restored.errors;
        EXPECT_EQ(restored.errors, "");
        const std::string par = dir_ + "/pars/" + row.what + ".par";
        const Outcome entry = run("batch=yes " + row.file + " " + quoted(image) + " makepar=" + quoted(par + "/e"));
        ASSERT_EQ(entry.status, 0) << entry.errors;
        EXPECT_EQ(entry.errors, "");
        EXPECT_NE(text_of(par).find(row.name_keyword), std::string::npos) << text_of(par);
        const Outcome drawn = run_in("other", "batch=yes @" + quoted(par + "/e") + " savename=" + quoted(again));
        ASSERT_EQ(drawn.status, 0) << drawn.errors;
        pairs.emplace_back(image, again);
        what.push_back(row.what);
    }
    expect_alike(pairs, what);
}

}   // namespace
