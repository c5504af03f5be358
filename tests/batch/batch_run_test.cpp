// End-to-end batch runs of the built program in scratch directories, each
// with its own kvsetup.ini (a small image) and XDG_CONFIG_HOME: the image
// is computed and saved without a window, and the exit status tells how.
#include "batch_fixture.h"

TEST_F(BatchRun, RendersAndSavesWithoutAWindow)
{
    Outcome r = run("batch=yes type=julia savename=out.gif");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::vector<uint8_t> f = read_bytes(dir_ + "/out.gif");
    ASSERT_GT(f.size(), 13u + 768u + 521u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF89a");
    EXPECT_EQ(u16(f, 6), 64);
    EXPECT_EQ(u16(f, 8), 48);
    EXPECT_EQ(f.back(), ';');
    // The record names julia (type 1) and a complete image.
    const size_t rec = f.size() - 507;
    EXPECT_EQ(std::string(f.begin() + long(rec), f.begin() + long(rec) + 7), "Fractal");
    EXPECT_EQ(u16(f, rec + 10), 1);
    EXPECT_EQ(u16(f, rec + 202), 4);
    EXPECT_EQ(files(), (std::vector<std::string>{"out.gif"}));
}

TEST_F(BatchRun, FreshRunSavesKelv001)
{
    Outcome r = run("batch=yes type=mandel maxiter=50");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(files(), (std::vector<std::string>{"kelv001.gif"}));
}

TEST_F(BatchRun, RefusedArgumentWritesNothingAndEndsWithTwo)
{
    Outcome r = run("batch=yes maxiter=1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("Oops. I couldn't understand the argument:"), std::string::npos) << r.errors;
    EXPECT_TRUE(files().empty());
}

// Where batch=yes stands does not change the status of a refused argument
// of the command line or of a file it names: one refused before it ends the
// run with 2, as one after it does, named on standard error, with nothing
// drawn or written (makepar's entry neither).
TEST_F(BatchRun, AnArgumentRefusedBeforeBatchYesEndsWithTwo)
{
    std::ofstream(dir_ + "/bad.txt") << "float=true\n";
    std::ofstream(dir_ + "/bad.par") << "e { float=true }\n";
    const std::vector<std::string> inputs = {"bad.par", "bad.txt"};
    struct Case {
        const char* args;
        const char* refused;
    };
    const Case cases[] = {
        {"maxiterr=5 batch=yes savename=out.gif", "maxiterr=5"},
        {"type=mandle batch=yes savename=out.gif", "type=mandle"},
        {"@nosuchcmd.txt batch=yes savename=out.gif", "@nosuchcmd.txt"},
        {"maxiterr=5 batch=yes makepar=p.par/e", "maxiterr=5"},
        {"@bad.txt batch=yes savename=out.gif", "float=true"},
        {"@bad.par/e batch=yes savename=out.gif", "float=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.errors;
        EXPECT_NE(r.errors.find(std::string("Oops. I couldn't understand the argument:\n  ") + c.refused + "\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(files(), inputs);
    }
}

// kvsetup.ini is the program's own settings file, not the user's arguments:
// a line of it that is refused (a value that an older build took) is named
// with the file and its line and left out, the lines after it still apply,
// and the batch run saves its image and ends with 0, also when the file
// itself says batch=yes.
TEST_F(BatchRun, ARefusedSettingsFileLineIsNamedAndTheRunGoesOn)
{
    const std::string size = "[Pelgrave]\nImageWidth=64\nImageHeight=48\n";
    const char* refused[] = {"maxiter=2147483647", "float=true", "overwrite=yep", "periodicity=sh", "savetime=abc",
                             "center-mag=0/0/1/1/0/0/9"};
    std::string ini = "maxiter=7\n";
    for (const char* line : refused)
        ini += std::string(line) + "\n";
    write_ini(ini + "inside=0\n" + size);
    Outcome r = run("batch=yes savename=a.gif");
    EXPECT_EQ(r.status, 0) << r.errors;
    int line = 2;
    for (const char* argument : refused)
        EXPECT_TRUE(contains(r.errors, std::string("Oops. I couldn't understand the argument:\n  ") + argument +
                                           "\nin line " + std::to_string(line++) +
                                           " of kvsetup.ini; the argument is left out\n"))
            << argument << "\n"
            << r.errors;

    write_ini("batch=yes\nfloat=true\n" + size);
    r = run("savename=b.gif");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(contains(r.errors, "float=true\nin line 2 of kvsetup.ini")) << r.errors;

    // The lines around the refused ones drew a.gif as the same settings on
    // the command line draw it; the line after them counts.
    write_ini(size);
    ASSERT_EQ(run("batch=yes maxiter=7 inside=0 savename=same.gif").status, 0);
    ASSERT_EQ(run("batch=yes maxiter=7 savename=without.gif").status, 0);
    const std::map<std::string, Pixels> seen = pixels_of({"a.gif", "b.gif", "same.gif", "without.gif"});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen.at("a.gif").digest.empty());
    EXPECT_FALSE(seen.at("b.gif").digest.empty());
    EXPECT_EQ(seen.at("a.gif").digest, seen.at("same.gif").digest);
    EXPECT_NE(seen.at("same.gif").digest, seen.at("without.gif").digest);
}

// A map of kvsetup.ini that cannot be loaded is said with its file and line
// as the refused lines are, once (also when the file says batch=yes), and
// left out; a token after a "\" continuation is said with the line it is
// on, one that a continuation splits with the line it begins on.
TEST_F(BatchRun, ASettingsFileLineIsSaidWithTheLineItIsOn)
{
    const std::string size = "[Pelgrave]\nImageWidth=64\nImageHeight=48\n";
    const std::string caption = "Kelvaron for Windows: ";
    const std::string oops = caption + "Oops. I couldn't understand the argument:\n  ";
    const std::string left_out = " of kvsetup.ini; the argument is left out\n";
    const struct {
        const char* ini;
        std::string said;
    } cases[] = {
        {";c\n\nmap=nosuch.map\n", caption + "Could not load color map nosuch.map\nin line 3" + left_out},
        {"batch=yes\nmap=nosuch.map\n", caption + "Could not load color map nosuch.map\nin line 2" + left_out},
        {"maxiter=5 \\\nmaxiterr=3\n", oops + "maxiterr=3\nin line 2" + left_out},
        {"maxiter=5 \\\n\\\n  maxiterr=3\n", oops + "maxiterr=3\nin line 3" + left_out},
        {"maxiter=5 maxi\\\nterr=3\n", oops + "maxiterr=3\nin line 1" + left_out},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        write_ini(c.ini + size);
        std::filesystem::remove(dir_ + "/a.gif");
        const Outcome r = run("batch=yes savename=a.gif");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, c.said);
        EXPECT_TRUE(std::filesystem::exists(dir_ + "/a.gif"));
    }
}

// A parameter entry holds a picture's settings, never a job of the run: a
// start-up keyword in an entry named on the command line is refused like any
// argument that cannot be read (its box names the keyword and the entry), and
// nothing is written: not the help document over a file of the user's, not
// makepar's entry, and batch=yes in an entry makes no batch run.  The command
// line and a command file (@file without an entry) still give them.
TEST_F(BatchRun, StartupKeywordsOfAnEntryAreRefusedAndWriteNothing)
{
    std::ofstream(dir_ + "/s.par") << "doc { type=julia makedoc=victim.txt }\n"
                                      "par { type=julia makepar=victim.txt/e }\n"
                                      "bat { type=julia batch=yes }\n";
    const std::string victim = dir_ + "/victim.txt";
    const char* no_display = "-u DISPLAY -u WAYLAND_DISPLAY";
    struct Refusal {
        const char* args;
        const char* environment;
        int status;
        std::string refused, keyword, entry;
    };
    const Refusal refusals[] = {
        {"batch=yes @s.par/doc savename=v.gif", "", 2, "makedoc=victim.txt", "makedoc", "doc"},
        {"batch=yes @s.par/par savename=v.gif", "", 2, "makepar=victim.txt/e", "makepar", "par"},
        // Without batch=yes the run wants a window, and there is no display.
        {"@s.par/bat savename=v.gif", no_display, 1, "batch=yes", "batch", "bat"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.args);
        std::ofstream(victim) << "notes\n";
        Outcome r = run(c.args, "", c.environment);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_TRUE(contains(r.errors, "Oops. I couldn't understand the argument:\n  " + c.refused + "\n" + c.keyword +
                                           " is a start-up keyword, refused in the parameter entry s.par/" + c.entry +
                                           "\n"))
            << r.errors;
        EXPECT_EQ(text_of(victim), "notes\n");
        EXPECT_EQ(files(), (std::vector<std::string>{"s.par", "victim.txt"}));
    }

    struct Taken {
        const char* command_file;   // cmd.txt, or null for none
        const char* args;
        const char* environment;
        const char* made;
        const char* begins;
    };
    const char* doc = "\n                      Kelvaron Version 20.04";
    const Taken taken[] = {
        {"makedoc=victim.txt", "batch=yes @cmd.txt", "", "victim.txt", doc},
        {"type=julia makepar=out.par/e", "batch=yes @cmd.txt", "", "out.par", "e "},
        {"batch=yes type=julia", "@cmd.txt savename=c.gif", no_display, "c.gif", "GIF89a"},
        {nullptr, "batch=yes makedoc=victim.txt", "", "victim.txt", doc},
        {nullptr, "batch=yes type=julia makepar=out.par/e", "", "out.par", "e "},
        {nullptr, "type=julia batch=yes savename=c.gif", no_display, "c.gif", "GIF89a"},
    };
    for (const Taken& c : taken) {
        SCOPED_TRACE(std::string(c.command_file ? c.command_file : "") + " | " + c.args);
        std::ofstream(victim) << "notes\n";
        for (const char* name : {"cmd.txt", "out.par", "c.gif"})
            std::filesystem::remove(dir_ + "/" + name);
        if (c.command_file != nullptr)
            std::ofstream(dir_ + "/cmd.txt") << c.command_file << "\n";
        Outcome r = run(c.args, "", c.environment);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(text_of(dir_ + "/" + c.made).rfind(c.begins, 0), 0u) << r.errors;
    }
}

TEST_F(BatchRun, MissingDirectoryEndsWithThree)
{
    Outcome r = run("batch=yes type=julia savename=nodir/out.gif");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.errors.find("Can't create nodir/out.gif"), std::string::npos) << r.errors;
    EXPECT_TRUE(files().empty());
}

TEST_F(BatchRun, InterruptedSaveKeepsTheOldFileAndEndsWithThree)
{
    {
        std::ofstream old(dir_ + "/out.gif", std::ios::binary);
        old << "an older picture";
    }
    const std::vector<uint8_t> before = read_bytes(dir_ + "/out.gif");
    Outcome r = run("batch=yes type=julia savename=out.gif overwrite=yes", "fail write *kelvaron.tmp* 1000");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_NE(r.errors.find("Error writing to disk: out.gif: No space left on device"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("interrupted"), std::string::npos) << r.errors;
    EXPECT_EQ(read_bytes(dir_ + "/out.gif"), before);
    EXPECT_EQ(files(), (std::vector<std::string>{"out.gif"}));
}

// An image whose record says it was saved before it was finished (in
// progress, resumable without its resume data, interrupted, or recorded as no
// finished image) is drawn again by a batch restore and saved whole: exit 0
// and the pixels of the complete image, never a silent exit 3.
TEST_F(BatchRun, AnImageSavedUnfinishedIsDrawnAgainAndSaved)
{
    // An image of 50 rows, the fewest the window shows an image with.
    write_ini("[Pelgrave]\nImageWidth=64\nImageHeight=50\n");
    ASSERT_EQ(run("batch=yes type=julia params=0.3/0.6 savename=whole.gif").status, 0);
    for (int16_t status : {-1, 1, 2, 3}) {
        SCOPED_TRACE(status);
        uint8_t b[2] = {uint8_t(status & 0xFF), uint8_t((status >> 8) & 0xFF)};
        write_patched_copy(dir_ + "/whole.gif", dir_ + "/unfinished.gif", {{202, {b[0], b[1]}}});
        std::filesystem::remove(dir_ + "/again.gif");
        const Outcome r = run("batch=yes unfinished.gif savename=again.gif");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(differing_pixels(dir_ + "/whole.gif", dir_ + "/again.gif"), 0);
        const std::vector<uint8_t> f = read_bytes(dir_ + "/again.gif");
        ASSERT_GT(f.size(), 507u);
        EXPECT_EQ(u16(f, f.size() - 507 + 202), 4);
    }
}

// The self-drawing types in batch runs: each saves a complete image; one
// plasma seed gives the same pixels twice (as PIL reads them), the next seed
// another cloud; and a type that cannot draw its image saves nothing.
TEST_F(BatchRun, SelfDrawingTypesSaveTheirImages)
{
    for (const char* args : {"type=plasma", "type=plasma params=2/1", "type=diffusion params=5/1",
                             "type=*bifurcation function=ident", "type=popcorn", "type=test", "type=cellular",
                             "type=ant params=1100/20000", "type=ant params=0/20000/5/2/0",
                             "type=lyapunov params=5", "type=frothybasin", "type=*frothybasin params=2",
                             "type=*frothybasin colors=@defaultw.map"}) {
        SCOPED_TRACE(args);
        Outcome r = run(std::string("batch=yes ") + args + " savename=t.gif overwrite=yes");
        EXPECT_EQ(r.status, 0) << r.errors;
        std::vector<uint8_t> f = read_bytes(dir_ + "/t.gif");
        ASSERT_GT(f.size(), 507u);
        EXPECT_EQ(u16(f, f.size() - 507 + 202), 4);   // complete
        EXPECT_EQ(r.errors.find("Could not load"), std::string::npos) << r.errors;   // the froth maps ship
    }
    for (const char* name : {"p.gif", "q.gif"})
        ASSERT_EQ(run(std::string("batch=yes type=plasma rseed=7 savename=") + name).status, 0);
    ASSERT_EQ(run("batch=yes type=plasma rseed=8 savename=r.gif").status, 0);
    const std::string script = "from PIL import Image\n"
                               "d = [list(Image.open(n).getdata()) for n in ('p.gif', 'q.gif', 'r.gif')]\n"
                               "print(len(d[0]), len(set(d[0])) > 20, d[0] == d[1], d[0] == d[2])\n";
    std::ofstream(dir_ + "/same.py") << script;
    FILE* p = popen(("cd '" + dir_ + "' && /usr/bin/python3 same.py 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[200] = "";
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int status = pclose(p);
    ASSERT_TRUE(got);
    EXPECT_EQ(status, 0) << line << " (python3-pil is needed)";
    EXPECT_EQ(std::string(line), "3072 True True False\n");

    Outcome r = run("batch=yes type=cellular params=11/1101/28 savename=bad.gif");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.errors.find("Type must be 21"), std::string::npos) << r.errors;
}

TEST_F(BatchRun, MakedocWritesTheHelpDocumentAndEndsWithZero)
{
    Outcome r = run("batch=yes makedoc=out.doc");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(files(), (std::vector<std::string>{"out.doc"}));
    const std::vector<uint8_t> doc = read_bytes(dir_ + "/out.doc");
    const std::string text(doc.begin(), doc.end());
    EXPECT_EQ(text.rfind("\n                      Kelvaron Version 20.04", 0), 0u);
    EXPECT_NE(text.find("Page 2\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\f');
    EXPECT_GT(std::count(text.begin(), text.end(), '\f'), 5);
    // The progress goes to standard error.
    EXPECT_NE(r.errors.find("\rcompleted 100%\n"), std::string::npos) << r.errors;
}

// A document that cannot be written: its message names the file and the
// system's reason and stands on a line of its own, after the progress line
// when pages were begun; a write that fails stops the document, so the
// progress never reaches 100%; nothing is left.
TEST_F(BatchRun, MakedocThatCannotWriteEndsItsProgressLineFirst)
{
    const std::string caption = "Kelvaron for Windows: ";
    const struct {
        const char* fault;
        std::string errors_start;
        std::string message;
    } rows[] = {
        {"fail rename out.doc", "\rcompleted 4%",   // after every page
         caption + "Unable to write output file out.doc: Permission denied"},
        {"fail open kelvaron.tmp*", caption + "Unable to create output file out.doc: Permission denied",   // before the first
         caption + "Unable to create output file out.doc: Permission denied"},
        {"fail write kelvaron.tmp* 1000", "\rcompleted ", caption + "Unable to write output file out.doc: No space left on device"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Outcome r = run("batch=yes makedoc=out.doc", row.fault);
        EXPECT_EQ(r.status, 3) << r.errors;
        EXPECT_EQ(r.errors.rfind(row.errors_start, 0), 0u) << r.errors;
        const size_t at = r.errors.find(row.message + "\n");
        ASSERT_NE(at, std::string::npos) << r.errors;
        EXPECT_TRUE(at == 0 || r.errors[at - 1] == '\n') << r.errors;
        EXPECT_EQ(r.errors.find("completed", at), std::string::npos) << r.errors;
        const bool every_page = std::string(row.fault).find("rename") != std::string::npos;
        EXPECT_EQ(r.errors.find("completed 100%") != std::string::npos, every_page) << r.errors;
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(BatchRun, MakedocWithoutAHelpFileSaysSoAndEndsWithThree)
{
    // The program alone in a directory of its own, with no help file on
    // any of the paths searched.
    std::filesystem::create_directory(dir_ + "/bin");
    std::filesystem::copy_file(std::string(PELGRAVE_BINARY_DIR) + "/pelgrave", dir_ + "/bin/pelgrave");
    std::filesystem::permissions(dir_ + "/bin/pelgrave", std::filesystem::perms::owner_all);
    const std::string command = "cd '" + dir_ + "' && env PATH=/usr/bin:/bin XDG_CONFIG_HOME='" + dir_ + "/xdg' HOME='" +
                                dir_ + "' timeout 120 '" + dir_ + "/bin/pelgrave' batch=yes makedoc=out.doc </dev/null "
                                "2>'" + dir_ + "/stderr.txt' >/dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    const std::vector<uint8_t> e = read_bytes(dir_ + "/stderr.txt");
    EXPECT_NE(std::string(e.begin(), e.end()).find("couldn't find KELVARON.HLP!"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.doc"));
}

// The ant's single-step mode waits for a key before its first batch: a
// batch run does not wait for input, so it ends there, saving nothing.
TEST_F(BatchRun, SingleStepAntEndsWithoutSaving)
{
    Outcome r = run("batch=yes type=ant orbitdelay=1 savename=ant.gif");
    EXPECT_EQ(r.status, 3) << r.errors;
    EXPECT_TRUE(files().empty());
}

// The browser's start values are built: start-up reports nothing about them.
// Every start-up step (browser start values, delay calibration, ...) is
// built, so a plain run reports no missing routine at all.
TEST_F(BatchRun, StartUpReportsNoMissingRoutine)
{
    Outcome r = run("batch=yes type=julia savename=out.gif");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors.find("not available in this build"), std::string::npos) << r.errors;
}
