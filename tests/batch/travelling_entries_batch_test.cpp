// Parameter entries that travel with the program and its data files, the
// fallback of a named path that does not exist, what makepar writes for a
// map and the settings given, and the messages of refused arguments and of
// files that cannot be found.
#include "batch_fixture.h"

#include <sstream>

namespace {

namespace fs = std::filesystem;

// The body of entry `name` of a parameter file's text ("" when absent).
std::string entry_of(const std::string& file, const std::string& name)
{
    const std::string head = name + std::string(name.size() < 19 ? 19 - name.size() : 0, ' ') + "{";
    const size_t at = file.find(head);
    if (at == std::string::npos || (at > 0 && file[at - 1] != '\n'))
        return "";
    return file.substr(at, file.find("\n  }", at) - at);
}

// The value of key= in an entry's text, continuation lines joined ("" when
// it has none).
std::string token(const std::string& entry, const std::string& key)
{
    std::string joined;
    std::istringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            joined += line;
        } else {
            joined += line + "\n";
        }
    }
    std::istringstream in(joined);
    std::string word;
    while (in >> word)
        if (word.rfind(key + "=", 0) == 0)
            return word.substr(key.size() + 1);
    return "";
}

const std::string caption = "Kelvaron for Windows: ";
const std::string build = PELGRAVE_BINARY_DIR;

class TravellingEntries : public BatchRun {
protected:
    void SetUp() override
    {
        BatchRun::SetUp();
        fs::create_directory(dir_ + "/other");
        fs::copy_file(dir_ + "/kvsetup.ini", dir_ + "/other/kvsetup.ini");
    }
    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
        std::ofstream(dir_ + "/" + name) << text;
    }
};

// The program and its data files are copied into a directory of their own
// and entries of the shipped files (and of a user's file) are written from
// another directory; after the program's directory has moved, each entry
// draws the same pixels as before, from that directory and from another,
// without a word.  Shipped files are named by their bare names, wherever
// they are found (a formula, L-system or IFS file, or the parameter file
// that holds "frm:", "lsys:" and "ifs:" entries); the user's file beside
// them keeps its path.
TEST_F(TravellingEntries, EntriesOfShippedFilesDrawTheSamePixelsAfterTheProgramMoved)
{
    fs::create_directory(dir_ + "/A");
    fs::create_directory(dir_ + "/pars");
    for (const char* file : {"pelgrave", "kelvaron.frm", "kelvaron.l", "kelvaron.ifs", "kelvaron.par", "kelvaron.hlp",
                             "defaultw.map", "altern.map", "froth3.map"})
        fs::copy_file(build + "/" + file, dir_ + "/A/" + file, fs::copy_options::copy_symlinks);
    write("mine.frm", "FixQuad (xaxis) {\n  z = pixel:\n  z = z*z + pixel\n  |z| <= 4\n}\n");
    struct Case {
        const char* name;
        const char* words;
        const char* key;
        std::string named;   // the value the entry gives key
    };
    const Case cases[] = {
        {"frm", "type=formula formulafile=kelvaron.frm formulaname=KelvQuad", "formulafile", "kelvaron.frm"},
        {"lsys", "type=lsystem lfile=kelvaron.l lname=kv_weed", "lfile", "kelvaron.l"},
        {"ifs", "type=ifs ifsfile=kelvaron.ifs ifs=kv_dragon", "ifsfile", "kelvaron.ifs"},
        {"par_frm", "type=formula formulaname=kv_cubic", "formulafile", "kelvaron.par"},
        {"par_lsys", "type=lsystem lname=kv_bush", "lfile", "kelvaron.par"},
        {"par_ifs", "type=ifs ifs=kv_fern2", "ifsfile", "kelvaron.par"},
        {"mine", "type=formula formulafile=mine.frm formulaname=FixQuad maxiter=60", "formulafile",
         dir_ + "/mine.frm"},
    };
    const std::string before_move = dir_ + "/A/pelgrave", after_move = dir_ + "/B/pelgrave";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = run(std::string("batch=yes ") + c.words + " makepar=pars/e.par/" + c.name, "", "", before_move);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(token(entry_of(text_of(dir_ + "/pars/e.par"), c.name), c.key), c.named)
            << entry_of(text_of(dir_ + "/pars/e.par"), c.name);
        r = run(std::string("batch=yes @pars/e.par/") + c.name + " savename=before_" + c.name + ".gif", "", "",
                before_move);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
    }
    fs::rename(dir_ + "/A", dir_ + "/B");
    std::vector<std::string> images;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        Outcome r = run("batch=yes @pars/e.par/" + n + " savename=here_" + n + ".gif", "", "", after_move);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        r = run("batch=yes @../pars/e.par/" + n + " savename=there_" + n + ".gif", "", "", after_move, "other");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        for (const std::string& image : {"before_" + n + ".gif", "here_" + n + ".gif", "other/there_" + n + ".gif"})
            images.push_back(image);
    }
    const std::map<std::string, Pixels> seen = pixels_of(images);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        ASSERT_EQ(seen.count("before_" + n + ".gif"), 1u) << "python3-pil is needed";
        const Pixels& before = seen.at("before_" + n + ".gif");
        EXPECT_GT(before.colours, 1);
        EXPECT_EQ(seen.at("here_" + n + ".gif").digest, before.digest);
        EXPECT_EQ(seen.at("other/there_" + n + ".gif").digest, before.digest);
    }
}

// A named formula, L-system or IFS file whose path does not exist falls
// back to its name where the data files are, saying that its directory does
// not exist and once which file was read for which; the image is that of
// the bare name, and an entry written then names the file by its bare name.
TEST_F(TravellingEntries, ANamedPathThatDoesNotExistFallsBackToItsName)
{
    struct Case {
        const char* kind;
        const char* words;   // the file keyword ends them
        const char* file;
        const char* key;
    };
    const Case cases[] = {
        {"formula", "type=formula formulaname=KelvQuad formulafile=", "kelvaron.frm", "formulafile"},
        {"L-system", "type=lsystem lname=kv_weed lfile=", "kelvaron.l", "lfile"},
        {"IFS", "type=ifs ifs=kv_dragon ifsfile=", "kelvaron.ifs", "ifsfile"},
    };
    std::vector<std::string> images;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string missing = std::string("/nonexistent/dir/") + c.file;
        const std::string words = std::string("batch=yes ") + c.words;
        Outcome r = run_in("other", words + missing + " savename=fallen_" + c.key + ".gif");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, caption + "Can't find " + c.key + "=" + missing +
                                ", please check command line: the directory /nonexistent/dir does not exist\n" +
                                caption + "The " + c.kind + " file " + missing + " does not exist: " + build + "/" +
                                c.file + " is read instead\n");
        r = run_in("other", words + c.file + " savename=bare_" + c.key + ".gif");
        EXPECT_EQ(r.status, 0) << r.errors;
        images.push_back(std::string("other/fallen_") + c.key + ".gif");
        images.push_back(std::string("other/bare_") + c.key + ".gif");
        r = run_in("other", words + missing + " makepar=p.par/" + c.key);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(token(entry_of(text_of(dir_ + "/other/p.par"), c.key), c.key), c.file);
    }
    const std::map<std::string, Pixels> seen = pixels_of(images);
    for (size_t k = 0; k < images.size(); k += 2) {
        ASSERT_EQ(seen.count(images[k]), 1u) << "python3-pil is needed";
        EXPECT_GT(seen.at(images[k]).colours, 1) << images[k];
        EXPECT_EQ(seen.at(images[k]).digest, seen.at(images[k + 1]).digest) << images[k];
    }
}

// makepar with a map and no image: the map alone gives the entry of its
// colours; with a setting given on the command line, in a command file or
// in an entry named there, the entry holds the settings and the map's
// colours.  What kvsetup.ini gives is a default: its map is the colours in
// force of an entry of the settings, never an entry of colours alone, nor
// the entry's name.
TEST_F(TravellingEntries, MakeparWithAMapKeepsTheSettingsGiven)
{
    const std::string size = "[Pelgrave]\nImageWidth=64\nImageHeight=48\n";
    ASSERT_EQ(run("batch=yes map=froth3.map makepar=maps.par/froth").status, 0);
    const std::string froth = token(entry_of(text_of(dir_ + "/maps.par"), "froth"), "colors");
    ASSERT_FALSE(froth.empty());
    ASSERT_EQ(run("batch=yes makepar=maps.par/plain").status, 0);
    ASSERT_NE(token(entry_of(text_of(dir_ + "/maps.par"), "plain"), "colors"), froth);
    write("julia.txt", "type=julia params=-0.74543/0.11301\nmaxiter=500\n");
    write("j.par", "julia_entry {\n  type=julia params=-0.74543/0.11301 maxiter=500\n}\n");
    struct Case {
        const char* what;
        std::string ini;   // before the size section
        const char* args;
        const char* type;  // "" for an entry of the colours alone
        const char* maxiter;
    };
    const Case cases[] = {
        {"a map alone", "", "map=froth3.map makepar=q.par/e", "", ""},
        {"settings and a map", "", "type=julia params=-0.74543/0.11301 maxiter=500 map=froth3.map makepar=q.par/e",
         "julia", "500"},
        {"a map before the settings", "", "map=froth3.map type=julia maxiter=500 makepar=q.par/e", "julia", "500"},
        {"a command file and a map", "", "@julia.txt map=froth3.map makepar=q.par/e", "julia", "500"},
        {"an entry and a map", "", "@j.par/julia_entry colors=@froth3.map makepar=q.par/e", "julia", "500"},
        {"the map of kvsetup.ini", "map=froth3.map\n", "makepar=q.par/e", "mandel", ""},
        {"settings and the map of kvsetup.ini", "map=froth3.map\nmaxiter=99\n", "type=julia makepar=q.par/e",
         "julia", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_ini(c.ini + size);
        fs::remove(dir_ + "/q.par");
        Outcome r = run(std::string("batch=yes ") + c.args);
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string entry = entry_of(text_of(dir_ + "/q.par"), "e");
        EXPECT_EQ(token(entry, "type"), c.type) << entry;
        EXPECT_EQ(token(entry, "maxiter"), c.maxiter) << entry;
        EXPECT_EQ(token(entry, "colors"), froth) << entry;
    }
    // The map of kvsetup.ini does not name the entry.
    write_ini("map=froth3.map\n" + size);
    Outcome r = run("batch=yes makepar=q.par");
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_TRUE(contains(r.errors, "makepar=q.par gives no entry name")) << r.errors;
}

// What a refused argument or a file that cannot be found says, from a
// directory without the shipped files: the program's caption, what is
// wrong, and for a refusal the argument.
TEST_F(TravellingEntries, RefusalsAndMissingFilesSayWhatIsWrong)
{
    std::string big = "BigOne {\n  z = 1";
    while (big.size() < 10000)
        big += " + 1";
    write("other/big.frm", big + "\n}\n");
    const std::string oops = caption + "Oops. I couldn't understand the argument:\n  ";
    struct Case {
        std::string args;
        int status;
        std::string said;   // all of standard error
    };
    const Case cases[] = {
        {"@nosuch.par/x", 2, caption + "The parameter file nosuch.par cannot be found (entry 'x')\n" + oops +
                                 "@nosuch.par/x\n"},
        {"@kelvaron.par/nosuch_entry", 2, caption + "'nosuch_entry' file entry item not found in " + build +
                                              "/kelvaron.par\n" + oops + "@kelvaron.par/nosuch_entry\n"},
        {"type=formula formulafile=nosuch.frm formulaname=X savename=n.gif", 3,
         caption + "The formula file nosuch.frm cannot be found (formula 'x')\n"},
        {"type=lsystem lfile=nosuch.l lname=X savename=n.gif", 3,
         caption + "The L-system file nosuch.l cannot be found (L-system 'x')\n"},
        {"type=formula formulafile=big.frm formulaname=BigOne savename=n.gif", 3,
         "Formula is too large: BigOne in big.frm\n"},
        {"nosuch.gif", 2, caption + "The file nosuch.gif does not exist\n" + oops + "nosuch.gif\n"},
        {"@nosuchcmd.txt", 2, caption + "The command file nosuchcmd.txt does not exist\n" + oops + "@nosuchcmd.txt\n"},
        {"@kelvaron.par/ifs:kv_fern2", 2,
         caption + "ifs:kv_fern2 is an IFS entry, drawn by type=ifs parmfile=kelvaron.par ifs=kv_fern2\n" + oops +
             "@kelvaron.par/ifs:kv_fern2\n"},
        {"@kelvaron.par/frm:kv_cubic", 2,
         caption + "frm:kv_cubic is a formula entry, drawn by type=formula parmfile=kelvaron.par "
                   "formulaname=kv_cubic\n" +
             oops + "@kelvaron.par/frm:kv_cubic\n"},
        {"@kelvaron.par/lsys:kv_bush", 2,
         caption + "lsys:kv_bush is an L-system entry, drawn by type=lsystem parmfile=kelvaron.par lname=kv_bush\n" +
             oops + "@kelvaron.par/lsys:kv_bush\n"},
        {"parmfile=/nonexistent/kelvaron.par type=ifs ifs=kv_fern2 savename=fern.gif", 0,
         caption + "Can't find parmfile=/nonexistent/kelvaron.par, please check command line: the directory "
                   "/nonexistent does not exist\n" +
             caption + "The parameter file /nonexistent/kelvaron.par does not exist: " + build +
             "/kelvaron.par is read instead\n"},
        {"@", 2, caption + "@ names no command file or parameter entry\n" + oops + "@\n"},
        {"type=julia makepar=nosuch/p.par/e", 2,
         caption + "makepar=nosuch/p.par/e: the directory nosuch does not exist\n" + oops + "makepar=nosuch/p.par/e\n"},
        {"type=julia makepar=p.par/an_entry_name_too_long", 2,
         caption + "makepar=p.par/an_entry_name_too_long: the entry name an_entry_name_too_long is longer than 18 "
                   "characters\n" +
             oops + "makepar=p.par/an_entry_name_too_long\n"},
        {"type=julia makepar=p.par/", 2,
         caption + "makepar=p.par/ gives no entry name: the entry's name follows the last \"/\" "
                   "(makepar=p.par/name)\n" +
             oops + "makepar=p.par/\n"},
        {"type=julia makepar=p.par", 2,
         caption + "makepar=p.par gives no entry name: the entry's name follows the last \"/\" "
                   "(makepar=p.par/name), or is that of an image or a map named before makepar\n" +
             oops + "makepar=p.par\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = run_in("other", "batch=yes " + c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.errors, c.said);
    }
    EXPECT_FALSE(fs::exists(dir_ + "/other/n.gif"));
    EXPECT_FALSE(fs::exists(dir_ + "/other/p.par"));
    // The words that draw an entry of the parameter file draw it there.
    for (const char* words : {"type=ifs parmfile=kelvaron.par ifs=kv_fern2",
                              "type=formula parmfile=kelvaron.par formulaname=kv_cubic",
                              "type=lsystem parmfile=kelvaron.par lname=kv_bush"}) {
        const Outcome r = run_in("other", std::string("batch=yes ") + words + " savename=drawn.gif overwrite=yes");
        EXPECT_EQ(r.status, 0) << words << ": " << r.errors;
        EXPECT_EQ(r.errors, "") << words;
    }
}

} // namespace
