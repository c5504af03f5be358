// Start-up argument processing: the sources of keyword settings, command
// files and entries, comments, continuation, long lines and the start-up
// keywords of this build.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "files/keyword_frame.h"
#include "state/keyword_state.h"
#include "files/keyword_table.h"
#include "files/startup_args.h"
#include "keyword_test_support.h"
#include "platform/files.h"
#include "services/neighbour_services.h"

namespace {

using spine_test::ScratchDir;

// A keyword whose handler records "value@mode" (iterincr has none yet).
std::vector<std::string> recorded;
int16_t record_value(KeywordArgument& arg, int16_t mode)
{
    recorded.push_back(std::string(arg.value) + "@" + std::to_string(mode));
    return 0;
}

class StartupArgs : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        recorded.clear();
        ASSERT_TRUE(set_keyword_handler("iterincr", record_value, &previous_));
        // No kvsetup.ini unless a test writes one.
        set_test_environment("XDG_CONFIG_HOME", config_.path().c_str());
        first_time_init = 1;
        batch = 0;
        debugflag = 0;
        for (auto& slot : par_comments)
            slot[0] = '\0';
    }
    void TearDown() override
    {
        set_keyword_handler("iterincr", previous_);
        clear_test_environment();
        reset_neighbour_services();
        headless::set_batch_mode(false);
        first_time_init = 1;
        batch = 0;
        debugflag = 0;
        timing_on = 0;
    }
    // Runs process_startup_arguments on the given arguments (after argv[0]).
    static void run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "pelgrave");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        process_startup_arguments(int16_t(argv.size()), argv.data());
    }
    ScratchDir config_;
    ScratchDir scratch_;
    KeywordHandler previous_ = nullptr;
};

TEST_F(StartupArgs, SetupIniReadsOnlyTheProgramsSections)
{
    config_.write("pelgrave/kvsetup.ini",
                  "iterincr=before\n"
                  "[KELVARON]\n"
                  "iterincr=upper\n"
                  "[Other]\n"
                  "iterincr=other\n"
                  "[kelvaron] x\n"
                  "iterincr=trailing\r\n"
                  "[kelvaronx]\n"
                  "iterincr=nomatch\n");
    run({});
    EXPECT_EQ(recorded, (std::vector<std::string>{"before@1", "upper@1", "trailing@1"}));
    EXPECT_EQ(find_setup_ini(), config_.file("pelgrave/kvsetup.ini"));
}

// kvsetup.ini is the program's own file, read by every run: an argument of
// it that is refused is named with the file and its line (the line a token
// begins on, counting every line of the file, a cut line once) and left
// out, and the rest of the file still applies.  A command file ends at its
// first refused argument.
TEST_F(StartupArgs, SetupIniRefusalNamesItsLineAndTheRestApplies)
{
    std::string long_token = "iterincr=";
    for (int k = 0; k < 21; ++k)
        long_token += std::string(490, 'b') + (k < 20 ? "\\\n" : "");
    const std::string text = "[Other]\n"                                           // 1
                             "iterincr=skipped\n"                                  // 2
                             "[kelvaron]\n"                                        // 3
                             "iterincr=one nosuch=1 iterincr=two\n"                // 4
                             "iterincr=" + std::string(COMMAND_LINE_SIZE + 79, 'a') + "\n"   // 5: cut
                             "maxiter=1\n"                                         // 6
                             "iterincr=c\\\n"                                      // 7
                             "   d float=true\n"                                   // 8
                             + long_token +                                        // 9 to 29
                             " iterincr=three\n"
                             "iterincr=last\n";
    const std::string ini = config_.write("pelgrave/kvsetup.ini", text);
    run({});
    EXPECT_EQ(recorded, (std::vector<std::string>{"one@1", "two@1", std::string(COMMAND_LINE_SIZE - 9, 'a') + "@1",
                                                  "cd@1", "three@1", "last@1"}));
    const std::string oops = "Oops. I couldn't understand the argument:\n  ";
    const auto where = [&](int line) {
        return "\nin line " + std::to_string(line) + " of " + ini + "; the argument is left out";
    };
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              oops + "nosuch=1" + where(4),
                              oops + std::string(70, 'a') + where(5),
                              oops + "maxiter=1" + where(6),
                              oops + "float=true" + where(8),
                              oops + "iterincr=" + std::string(61, 'b') + where(9),
                          }));

    std::filesystem::remove(ini);
    recorded.clear();
    clear_messages();
    run({"@" + scratch_.write("cmds.txt", "iterincr=one nosuch=1 iterincr=two\niterincr=three\n")});
    EXPECT_EQ(recorded, (std::vector<std::string>{"one@0"}));
    EXPECT_EQ(messages(), (std::vector<std::string>{oops + "nosuch=1"}));
}

TEST_F(StartupArgs, SemicolonArgumentEndsTheList)
{
    run({"maxiter=500", ";x", "maxiter=900"});
    EXPECT_EQ(maxiter, 500);
}

TEST_F(StartupArgs, CommandFileWithCommentsContinuationAndLongLine)
{
    std::string long_line =
        "iterincr=" + std::string(COMMAND_LINE_SIZE - 9, 'a') + "iterincr=" + std::string(79, 'b');
    ASSERT_EQ(long_line.size(), size_t(COMMAND_LINE_SIZE) + 88);
    std::string path = scratch_.write("cmds.txt",
                                      "; a comment line\n"
                                      "maxiter=321 ; trailing comment\n"
                                      "iterincr=abc\\\n"
                                      "    def   iterincr=ghi\n" +
                                          long_line + "\n");
    run({"@" + path});
    EXPECT_EQ(maxiter, 321);
    EXPECT_EQ(recorded, (std::vector<std::string>{"abcdef@0", "ghi@0", std::string(COMMAND_LINE_SIZE - 9, 'a') + "@0",
                                                  std::string(79, 'b') + "@0"}));
    EXPECT_TRUE(messages().empty());

    // Outside entries comments are dropped: the comment slots keep theirs.
    std::strcpy(par_comments[0], "kept");
    read_command_file(file_open(path.c_str(), "r"), MODE_COMMAND_LINE);
    EXPECT_STREQ(par_comments[0], "kept");
}

TEST_F(StartupArgs, EntryCommentsFillFourSlotsCutTo56)
{
    std::string fourth = "fourth " + std::string(70, 'x');
    std::string path = scratch_.write("e.par",
                                      "name { ; first\n"
                                      ";   second comment\n"
                                      ";\n"
                                      "; third\n"
                                      ";" + fourth + "\n"
                                      "; fifth\n"
                                      "iterincr=x\n"
                                      "}\n"
                                      "iterincr=after\n");
    FILE* f = file_open(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_command_file(f, MODE_STARTUP_ENTRY), 0);
    EXPECT_STREQ(par_comments[0], "first");
    EXPECT_STREQ(par_comments[1], "second comment");
    EXPECT_STREQ(par_comments[2], "third");
    EXPECT_EQ(std::string(par_comments[3]), fourth.substr(0, 56));
    EXPECT_EQ(recorded, (std::vector<std::string>{"x@3"}));
}

TEST_F(StartupArgs, EntryReferenceReadsTheEntryInMode3)
{
    // A file name with a directory part, relative or absolute, is found with
    // it (it once lost the directory: "file entry item not found").
    reset_neighbour_services();
    scratch_.write("sub/p.par", "myentry {\n iterincr=inside\n}\n");
    char kept_dir[4096];
    ASSERT_NE(getcwd(kept_dir, sizeof kept_dir), nullptr);
    ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const struct {
        std::string argument;
        std::string parmfile;
    } rows[] = {
        {"@sub/p.par/MyEntry", "sub/p.par"},
        {"@./sub/p.par/MyEntry", std::string(here) + "/sub/p.par"},
        {"@" + std::string(here) + "/sub/p.par/MyEntry", std::string(here) + "/sub/p.par"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        recorded.clear();
        clear_messages();
        std::strcpy(parmfile, "kelvaron.par");
        run({row.argument, "iterincr=next"});
        EXPECT_TRUE(messages().empty()) << messages().front();
        EXPECT_STREQ(par_entry_name, "MyEntry");
        EXPECT_EQ(parmfile, row.parmfile);
        EXPECT_EQ(recorded, (std::vector<std::string>{"inside@3", "next@0"}));
    }
    ASSERT_EQ(chdir(kept_dir), 0);
}

// A start-up keyword (here maxhistory) is refused in a parameter entry, read
// at run time or named on the command line: the box names it and the entry,
// and the entry's reading ends there.  A command file and the command line
// take it.
TEST_F(StartupArgs, StartupKeywordsAreRefusedInEntriesNamingThem)
{
    reset_neighbour_services();
    const std::string par = scratch_.write("p.par", "First { maxhistory=5 }\n"
                                                    "  Sunset  {\n iterincr=before maxhistory=7 iterincr=after\n}\n");
    const std::string refused = "Oops. I couldn't understand the argument:\n  maxhistory=7\n"
                                "maxhistory is a start-up keyword, refused in the parameter entry " +
                                par + "/Sunset";
    run({});
    const int16_t kept = maxhistory;
    ASSERT_NE(kept, 7);
    run({"@" + par + "/sunset", "iterincr=next"});
    EXPECT_EQ(recorded, (std::vector<std::string>{"before@3", "next@0"}));
    EXPECT_EQ(maxhistory, kept);
    EXPECT_EQ(messages(), std::vector<std::string>{refused});

    // The shell's entry load and the parameter-set screen: the stream stands
    // at the entry's line.
    recorded.clear();
    clear_messages();
    FILE* stream = file_open(par.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char line[100];
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    std::strcpy(parmfile, par.c_str());
    load_par_entry(stream);
    EXPECT_EQ(recorded, (std::vector<std::string>{"before@2"}));
    EXPECT_EQ(maxhistory, kept);
    EXPECT_EQ(messages(), std::vector<std::string>{refused});

    clear_messages();
    run({"@" + scratch_.write("cmds.txt", "maxhistory=7\n")});
    EXPECT_EQ(maxhistory, 7);
    run({"maxhistory=9"});
    EXPECT_EQ(maxhistory, 9);
    EXPECT_TRUE(messages().empty()) << messages().front();
}

TEST_F(StartupArgs, EntryReferenceTooLongForParmfileIsRefused)
{
    // A file name longer than a name may be leaves parmfile as it was; the
    // entry of the same name there is not read instead.  The refusal shows
    // the argument whole and says why.
    reset_neighbour_services();
    scratch_.write("p.par", "e {\n iterincr=inside\n}\n");
    const std::string kept = scratch_.file("p.par");
    ASSERT_LT(kept.size(), sizeof parmfile);
    std::string here;
    while (here.size() < size_t(file_name_limit))
        here += "./";
    const std::string argument = "@" + scratch_.file(here + "p.par") + "/e";
    run({"parmfile=" + kept, argument, "iterincr=next"});
    EXPECT_EQ(recorded, (std::vector<std::string>{"next@0"}));
    EXPECT_STREQ(parmfile, kept.c_str());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Oops. I couldn't understand the argument:\n  " + argument +
                                 "\nthe file name is longer than 4095 characters");
}

TEST_F(StartupArgs, MissingCommandFileIsReportedAndSkipped)
{
    // A name that is no file is taken as "file/entry": the entry search says
    // what it missed, then the argument is reported.
    run({"@" + scratch_.file("none.txt"), "iterincr=next"});
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "Oops. I couldn't understand the argument:\n  @" + scratch_.file("none.txt"));
    recorded.clear();
    clear_messages();
    run({"@none.txt", "iterincr=next"});
    EXPECT_EQ(messages(), (std::vector<std::string>{"The command file none.txt does not exist",
                                                    "Oops. I couldn't understand the argument:\n  @none.txt"}));
    EXPECT_EQ(recorded, (std::vector<std::string>{"next@0"}));
}

TEST_F(StartupArgs, BareImageNameIsShownOtherFilesAreKeywords)
{
    scratch_.write("pic.gif", std::string("GIF89a") + std::string(20, '\0'));
    scratch_.write("text.gif", "hello, world");
    run({scratch_.file("pic")});
    EXPECT_EQ(show_file, 0);
    EXPECT_STREQ(restore_name, scratch_.file("pic").c_str());
    EXPECT_STREQ(browse_name, "pic");
    EXPECT_TRUE(messages().empty());

    // A reset run does not show it again.
    run({scratch_.file("pic")});
    EXPECT_EQ(show_file, 1);

    first_time_init = 1;
    show_file = 1;
    run({scratch_.file("text")});
    EXPECT_EQ(show_file, 1);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], scratch_.file("text.gif") + " is not a GIF image");
    EXPECT_NE(messages()[1].find("Oops. I couldn't understand the argument:\n  /tmp/"), std::string::npos);
}

TEST_F(StartupArgs, NestedReadingKeepsTheOuterToken)
{
    static std::string inner_path;
    static std::string token_after_nested;
    inner_path = scratch_.write("inner.txt", "iterincr=inner\n");
    std::string outer = scratch_.write("outer.txt", "iterincr=nest iterincr=after\n");
    static KeywordHandler nesting = [](KeywordArgument& arg, int16_t mode) -> int16_t {
        record_value(arg, mode);
        if (std::strcmp(arg.value, "nest") == 0) {
            read_command_file(file_open(inner_path.c_str(), "r"), MODE_COMMAND_LINE);
            token_after_nested = token_buffer;
        }
        return 0;
    };
    set_keyword_handler("iterincr", nesting);
    run({"@" + outer});
    EXPECT_EQ(recorded, (std::vector<std::string>{"nest@0", "inner@0", "after@0"}));
    EXPECT_EQ(token_after_nested, "iterincr");
}

TEST_F(StartupArgs, ReadTextLineRules)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;   // until -1
    } cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"x\x1ay\n", {"x", "y"}},
        {"\x1a", {}},
        {"", {}},
        {std::string(COMMAND_LINE_SIZE + 88, 'q') + "\nz", {std::string(COMMAND_LINE_SIZE, 'q'), std::string(88, 'q'), "z"}},
    };
    for (const Case& c : cases) {
        std::string path = scratch_.write("lines.txt", c.text);
        FILE* f = file_open(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<std::string> got;
        char buffer[COMMAND_LINE_SIZE + 1];
        while (read_text_line(buffer, COMMAND_LINE_SIZE, f) >= 0)
            got.push_back(buffer);
        std::fclose(f);
        EXPECT_EQ(got, c.lines) << c.text.substr(0, 10);
    }
}

TEST_F(StartupArgs, ContinuationAtTheEndOfTheFileIsReported)
{
    std::string path = scratch_.write("cont.txt", "iterincr=abc\\\n");
    run({"@" + path});
    EXPECT_TRUE(recorded.empty());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Oops. I couldn't understand the argument:\n  iterincr=abc");
}

TEST_F(StartupArgs, ParseProblemTextAndBatchSilence)
{
    EXPECT_EQ(report_parse_problem(0, "savename", "/no/such/dir/x", 1), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Can't find savename=/no/such/dir/x, please check kvsetup.ini");
    clear_messages();
    EXPECT_EQ(report_parse_problem(0, "", "kelvaron.par", 3), 0);
    EXPECT_EQ(messages()[0], "Can't find kelvaron.par, please check PAR file");
    clear_messages();
    batch = 1;
    EXPECT_EQ(report_parse_problem(0, "map", "x", 0), -1);
    batch = 0;
    EXPECT_TRUE(messages().empty());
}

TEST_F(StartupArgs, TempdirFromTheEnvironment)
{
    ScratchDir a, b;
    const std::string a_slash = a.path() + "/";
    struct Case {
        const char* tmp;
        const char* temp;
        const char* tmpdir;
        std::string expected;
    } cases[] = {
        {a.path().c_str(), b.path().c_str(), nullptr, a.path() + "/"},
        {nullptr, b.path().c_str(), a.path().c_str(), b.path() + "/"},
        {nullptr, nullptr, a_slash.c_str(), a_slash},
        {"/no/such/directory", b.path().c_str(), nullptr, "unchanged/"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        std::strcpy(tempdir, "unchanged/");
        set_test_environment("TMP", c.tmp);
        set_test_environment("TEMP", c.temp);
        set_test_environment("TMPDIR", c.tmpdir);
        set_first_time_defaults();
        EXPECT_EQ(std::string(tempdir), c.expected);
    }
}

TEST_F(StartupArgs, StartupKeywordsOfThisBuild)
{
    struct Case {
        const char* argument;
        int16_t mode;
        int16_t mask;
    } cases[] = {
        {"debugflag=7", 0, 0}, {"debug=110", 0, 0},   {"batch=maybe", 0, -1},
        {"maxhistory=25", 1, 3}, {"maxhistory=-1", 0, -1}, {"warn=yes", 0, 0}, {"overwrite=n", 0, 0},
        {"maxiter=1", 0, -1}, {"maxiter=3000000000", 0, -1}, {"maxiter=2147483647", 0, -1},
        {"maxiter=2147483646", 0, 1},
        {"release=1900", 0, 2}, {"release=-5", 0, -1}, {"distest=3/40/640/480", 0, 1}, {"distest=a", 0, -1},
        // Last: a refusal after this ends a batch run.
        {"batch=yes", 0, 3},
    };
    for (const Case& c : cases) {
        std::string text = c.argument;
        EXPECT_EQ(process_keyword(text.data(), c.mode), c.mask) << c.argument;
    }
    EXPECT_EQ(debugflag, 110);
    EXPECT_EQ(timing_on, 0);
    EXPECT_EQ(batch, 1);
    batch = 0;
    EXPECT_EQ(maxhistory, 25);
    EXPECT_EQ(overwrite, 0);
    EXPECT_EQ(maxiter, 2147483646);
    EXPECT_EQ(release, 1900);
    EXPECT_EQ(distest, 3);
    EXPECT_EQ(distest_width, 40);
    EXPECT_EQ(distest_reference[0], 640);
    EXPECT_EQ(distest_reference[1], 480);

    std::string odd = "debugflag=7";
    process_keyword(odd.data(), 0);
    EXPECT_EQ(debugflag, 6);
    EXPECT_EQ(timing_on, 1);
}

TEST_F(StartupArgs, TempdirAndSavenameKeywords)
{
    // Values are lower-cased, so the directory's name is.
    std::string lower = "/tmp/pelgrave-spine-tempdir-" + std::to_string(getpid());
    std::filesystem::create_directories(lower);
    std::string dir = "tempdir=" + lower;
    EXPECT_EQ(process_keyword(dir.data(), 0), 0);
    EXPECT_EQ(std::string(tempdir), lower + "/");
    std::filesystem::remove_all(lower);
    std::string file = "tempdir=" + scratch_.write("plain.txt", "x");
    EXPECT_EQ(process_keyword(file.data(), 0), -1);

    // savename: honoured in the first run and in entries, not in a reset run.
    std::strcpy(savename, "kelv001");
    first_time_init = 0;
    std::string name = "savename=other";
    EXPECT_EQ(process_keyword(name.data(), MODE_COMMAND_LINE), 0);
    EXPECT_STREQ(savename, "kelv001");
    name = "savename=other";
    EXPECT_EQ(process_keyword(name.data(), MODE_PAR_ENTRY), 0);
    EXPECT_STREQ(savename, "other");
    std::strcpy(savename, "kelv001");
}

TEST_F(StartupArgs, MixedCaseFileNamesAndEntryReferences)
{
    // The real entry search (the shell table's default) finds a mixed-case
    // entry file in parmfile's mixed-case directory; the entry's name
    // matches case-blind.  File-name values keep their case, other values
    // are lower-cased.
    reset_neighbour_services();
    std::filesystem::create_directories(scratch_.file("Shots"));
    std::filesystem::create_directories(scratch_.file("TmpWork"));
    scratch_.write("Runs/Pics.PAR", "Sunrise {\n iterincr=Here SaveName=MyKelv\n}\n");
    run({"ParmFile=" + scratch_.file("Runs/Other.par"), "@Pics.PAR/SUNRISE",
         "TempDir=" + scratch_.file("TmpWork")});
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_STREQ(parmfile, scratch_.file("Runs/Pics.PAR").c_str());
    EXPECT_STREQ(par_entry_name, "SUNRISE");
    EXPECT_EQ(recorded, (std::vector<std::string>{"here@3"}));
    EXPECT_STREQ(savename, "MyKelv");   // an entry's name replaces only the name
    EXPECT_STREQ(tempdir, (scratch_.file("TmpWork") + "/").c_str());

    // On the command line the whole path is the save name.
    first_time_init = 1;
    run({"SAVENAME=" + scratch_.file("Shots/Deep")});
    EXPECT_STREQ(savename, scratch_.file("Shots/Deep").c_str());
    std::strcpy(savename, "kelv001");
}

// Quoted file names in keyword text, as every reader of it cuts it into
// tokens: each row is the text of a command file (or, with `entry`, of a
// parameter entry) and the values that formulafile, colors and iterincr (a
// keyword that names no file) are given, in order.
TEST_F(StartupArgs, QuotedFileNamesAndLettersPast127AreReadWhole)
{
    KeywordHandler kept_formulafile = nullptr, kept_colors = nullptr;
    ASSERT_TRUE(set_keyword_handler("formulafile", record_value, &kept_formulafile));
    ASSERT_TRUE(set_keyword_handler("colors", record_value, &kept_colors));
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::string> values;   // "value@mode"
        int16_t mode = MODE_COMMAND_LINE;
    } rows[] = {
        {"a quoted name", "formulafile=\"my forms/f.frm\" iterincr=x\n", {"my forms/f.frm@0", "x@0"}},
        {"';', '#' and braces in quotes", "formulafile=\"a;b #c/p{q}.frm\" ; comment\niterincr=y\n",
         {"a;b #c/p{q}.frm@0", "y@0"}},
        {"letters past 127 are no separators",
         "formulafile=Bilder-M\xc3\xbcller/f.frm iterincr=\xd0\xa4\xd1\x80\xd0\xb0\xd0\xba\xe6\x97\xa5\xe6\x9c\xac\n",
         {"Bilder-M\xc3\xbcller/f.frm@0", "\xd0\xa4\xd1\x80\xd0\xb0\xd0\xba\xe6\x97\xa5\xe6\x9c\xac@0"}},
        {"a quote nothing closes is a letter", "formulafile=\"my iterincr=y\n", {"\"my@0", "y@0"}},
        {"a quote after a continuation", "formulafile=\\\n    \"my forms/f.frm\" iterincr=z\n",
         {"my forms/f.frm@0", "z@0"}},
        {"a quoted name continued", "formulafile=\"my \\\n   forms/f.frm\" iterincr=z\n",
         {"my forms/f.frm@0", "z@0"}},
        {"a quote closed on no continued line", "formulafile=\"a\\\nb iterincr=q\niterincr=r\n",
         {"\"ab@0", "q@0", "r@0"}},
        {"a quote past the value's start", "formulafile=a\"b iterincr=c\"\n", {"a\"b@0", "c\"@0"}},
        {"another keyword's quotes", "iterincr=\"a iterincr=b\"\n", {"\"a@0", "b\"@0"}},
        {"the text after the quotes", "formulafile=\"a b\"c.frm\n", {"a bc.frm@0"}},
        {"':=' and capitals", "FORMULAFILE:=\"My Forms/F.frm\"\n", {"My Forms/F.frm@0"}},
        {"colors=@", "colors=@\"my maps/alt.map\" colors=\"@a;b.map\" colors=@plain.map\n",
         {"@my maps/alt.map@0", "@a;b.map@0", "@plain.map@0"}},
        {"an entry: a quoted '}' and ';' are the name's", "e {\n  formulafile=\"a}b;c.frm\" iterincr=x\n  }\n",
         {"a}b;c.frm@3", "x@3"}, MODE_STARTUP_ENTRY},
        {"kvsetup.ini: a name continued past another section",
         "formulafile=\"a\\\n[Other]\nb\"\n[kelvaron]\nc\" iterincr=w\n", {"ac@1", "w@1"}, MODE_SETUP_INI},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        recorded.clear();
        clear_messages();
        for (auto& slot : par_comments)
            slot[0] = '\0';
        const std::string path = scratch_.write("q.txt", row.text);
        read_command_file(file_open(path.c_str(), "r"), row.mode);
        EXPECT_EQ(recorded, row.values);
        EXPECT_TRUE(messages().empty()) << messages().front();
        EXPECT_STREQ(par_comments[0], "");   // a ';' in quotes begins no comment
    }
    set_keyword_handler("formulafile", kept_formulafile);
    set_keyword_handler("colors", kept_colors);
}

// An argument of the command line (one that a shell or a launcher passed
// with its quotes) and the command string take a quoted name the same way.
TEST_F(StartupArgs, AQuotedNameInOneArgumentIsTakenWithoutItsQuotes)
{
    KeywordHandler kept = nullptr;
    ASSERT_TRUE(set_keyword_handler("formulafile", record_value, &kept));
    run({"formulafile=\"my forms/f.frm\"", "formulafile=my forms/g.frm", "formulafile=\"open.frm", "iterincr=\"a b\""});
    EXPECT_EQ(recorded,
              (std::vector<std::string>{"my forms/f.frm@0", "my forms/g.frm@0", "\"open.frm@0", "\"a b\"@0"}));
    set_keyword_handler("formulafile", kept);
}

} // namespace
