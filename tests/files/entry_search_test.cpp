// Finding named entries: the places of the search, the entry scanner and
// the entry text.
#include "files/entry_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/keyword_rows_files.h"
#include "screens/entry_chooser.h"
#include "state/keyword_state.h"
#include "keyword_test_support.h"
#include "platform/files.h"

namespace {

const std::string data = std::string(PELGRAVE_TEST_DATA) + "/keywords/search";

std::string rest_of_line(FILE* f)
{
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n')
        s += char(c);
    return s;
}

// The first "maxiter=" value of the entry at which the stream stands.
std::string entry_maxiter(FILE* f)
{
    char line[200];
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (const char* m = std::strstr(line, "maxiter="))
            return std::string(m + 8, std::strcspn(m + 8, " \r\n"));
    return "";
}

class EntrySearch : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        saved_parmfile_ = parmfile;
        saved_formula_ = startup_formula_file;
        saved_par_ = startup_par_file;
        std::snprintf(parmfile, sizeof parmfile, "%s/park.par", data.c_str());
        std::snprintf(startup_par_file, sizeof startup_par_file, "%s/named/kelvaron.par", data.c_str());
        std::snprintf(startup_formula_file, sizeof startup_formula_file, "%s/kelvaron.frm", empty_.path().c_str());
        curdir = 0;
        orgfrmdir_on = 0;
    }
    void TearDown() override
    {
        std::strcpy(parmfile, saved_parmfile_.c_str());
        std::strcpy(startup_formula_file, saved_formula_.c_str());
        std::strcpy(startup_par_file, saved_par_.c_str());
        orgfrmdir_on = 0;
        curdir = 0;
        if (stream_ != nullptr)
            std::fclose(stream_);
    }
    std::string saved_parmfile_, saved_formula_, saved_par_;
    spine_test::ScratchDir empty_;
    FILE* stream_ = nullptr;
};

TEST_F(EntrySearch, NamedFileBeatsTheParameterFile)
{
    std::string name = data + "/named/named.par";
    ASSERT_EQ(find_file_entry(name, "shared", &stream_, ENTRY_PAR), 0);
    EXPECT_EQ(name, data + "/named/named.par");
    EXPECT_EQ(entry_maxiter(stream_), "1");
    std::fclose(stream_);
    // Named as the parameter file itself, the parameter file is searched.
    name = parmfile;
    ASSERT_EQ(find_file_entry(name, "SHARED", &stream_, ENTRY_PAR), 0);
    EXPECT_EQ(name, std::string(parmfile));
    EXPECT_EQ(entry_maxiter(stream_), "2");
}

TEST_F(EntrySearch, PrefixedEntriesOfTheParameterFile)
{
    std::string name = "kelvaron.frm";
    ASSERT_EQ(find_file_entry(name, "only_here", &stream_, ENTRY_FORMULA), 0);
    EXPECT_EQ(name, std::string(parmfile));
    // The stream stands at the name, after its prefix.
    EXPECT_EQ(rest_of_line(stream_).substr(0, 11), "only_here {");
    std::fclose(stream_);
    stream_ = nullptr;
    name = "kelvaron.ifs";
    EXPECT_EQ(find_file_entry(name, "park_ifs", nullptr, ENTRY_IFS), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(EntrySearch, ScanOfEveryFormulaFileFindsMixedCaseNames)
{
    std::snprintf(startup_formula_file, sizeof startup_formula_file, "%s/formulas/kelvaron.frm", data.c_str());
    std::string name = "kelvaron.frm";
    ASSERT_EQ(find_file_entry(name, "deep_one", &stream_, ENTRY_FORMULA), 0);
    EXPECT_EQ(name, data + "/formulas/Mixed.FRM");
    EXPECT_TRUE(messages().empty());
}

TEST_F(EntrySearch, OrgfrmdirFilesByTheFirstCharacters)
{
    struct Case {
        const char* entry;
        const char* file;
    };
    const Case cases[] = {{"mandel_like", "_m.frm"}, {"carr5001", "_rc5.frm"}, {"carrot", "_rc.frm"},
                          {"3cubes", "_num.frm"},    {"@odd", "_chr.frm"}};
    std::snprintf(orgfrmdir, sizeof orgfrmdir, "%s/orgfrm/", data.c_str());
    orgfrmdir_on = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(orgfrmdir_file_name(c.entry), c.file);
        std::string name = "kelvaron.frm";
        EXPECT_EQ(find_file_entry(name, c.entry, nullptr, ENTRY_FORMULA), 0) << c.entry;
        EXPECT_EQ(name, data + "/orgfrm/" + c.file);
    }
    EXPECT_EQ(orgfrmdir_file_name("Mandel"), "_m.frm");
    EXPECT_EQ(orgfrmdir_file_name("CARR9"), "_rc9.frm");
    // Only formulas look there.
    std::string name = "kelvaron.l";
    EXPECT_EQ(find_file_entry(name, "mandel_like", nullptr, ENTRY_LSYSTEM), -1);
}

TEST_F(EntrySearch, AMissShowsOneMessage)
{
    std::string name = data + "/named/named.par";
    stream_ = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(find_file_entry(name, "nothing_here", &stream_, ENTRY_FORMULA), -1);
    EXPECT_EQ(stream_, nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{"'nothing_here' file entry item not found in " + name});
    EXPECT_EQ(name, data + "/named/named.par");
}

TEST_F(EntrySearch, LongPathsAreNeverCut)
{
    std::string dir = empty_.path();
    while (dir.size() < 120)
        dir += "/a_rather_long_directory_name";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    const std::string path = dir + "/_d.frm";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("deep_entry {\n z = 0:\n |z| < 4\n}\n", f);
    std::fclose(f);
    std::snprintf(orgfrmdir, sizeof orgfrmdir, "%s/", dir.c_str());
    orgfrmdir_on = 1;
    std::string name = "kelvaron.frm";
    ASSERT_EQ(find_file_entry(name, "deep_entry", nullptr, ENTRY_FORMULA), 0);
    EXPECT_EQ(name, path);
    // A setting's buffer takes the found path whole.
    char buffer[file_name_size] = "kelvaron.frm";
    EXPECT_EQ(find_file_entry(buffer, "deep_entry", nullptr, ENTRY_FORMULA), 0);
    EXPECT_EQ(buffer, path);
}

// With curdir the current directory is searched right after the named
// path, silently; without it a named path that does not exist falls back
// to its name where the data files are (the current directory first),
// saying so once.  A named file that exists is not passed over.
TEST_F(EntrySearch, CurdirSearchesTheCurrentDirectoryAfterTheNamedPath)
{
    spine_test::ScratchDir here;
    here.write("local.par", "in_here {\n maxiter=3\n}\n");
    here.write("sub/local.par", "elsewhere {\n maxiter=4\n}\n");
    EXPECT_EXIT(
        {
            if (chdir(here.path().c_str()) != 0)
                std::_Exit(2);
            std::string name = "/no/such/place/local.par";
            const int16_t without = find_file_entry(name, "in_here", nullptr, ENTRY_PAR);
            const std::string fallen_back = name;
            const std::vector<std::string> said = messages();
            name = "/no/such/place/local.par";
            find_file_entry(name, "in_here", nullptr, ENTRY_PAR);
            const bool once = messages().size() == 1;
            name = here.path() + "/sub/local.par";
            const int16_t existing = find_file_entry(name, "in_here", nullptr, ENTRY_PAR);
            clear_messages();
            curdir = 1;
            name = "/no/such/place/local.par";
            const int16_t with = find_file_entry(name, "in_here", nullptr, ENTRY_PAR);
            const std::string cwd = std::filesystem::current_path().string();
            std::_Exit(without == 0 && fallen_back == cwd + "/local.par" &&
                               said == std::vector<std::string>{"The parameter file /no/such/place/local.par does not "
                                                                "exist: " + cwd + "/local.par is read instead"} &&
                               once && existing == -1 && with == 0 && name == "./local.par" && messages().empty()
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A bare file name is also looked for where every data file is: beside the
// program (where the build puts the shipped files) and along PATH; so is
// the name of a path whose directory does not exist.
TEST_F(EntrySearch, BareNamesAreLookedForBesideTheProgramAndAlongPath)
{
    spine_test::ScratchDir here, path_dir;
    path_dir.write("onpath.frm", "path_only {\n z = 0:\n |z| < 4\n}\n");
    const std::string program_dir = PELGRAVE_BINARY_DIR;
    const std::string path_file = path_dir.path() + "/onpath.frm";
    EXPECT_EXIT(
        {
            if (chdir(here.path().c_str()) != 0 || setenv("PATH", path_dir.path().c_str(), 1) != 0)
                std::_Exit(2);
            std::string shipped = "kelvaron.frm";
            const int16_t beside = find_file_entry(shipped, "KelvQuad", nullptr, ENTRY_FORMULA);
            std::string on_path = "onpath.frm";
            const int16_t along = find_file_entry(on_path, "path_only", nullptr, ENTRY_FORMULA);
            std::string with_dir = "nowhere/kelvaron.frm";
            const int16_t named = find_file_entry(with_dir, "KelvQuad", nullptr, ENTRY_FORMULA);
            std::_Exit(beside == 0 && shipped == program_dir + "/kelvaron.frm" && along == 0 &&
                               on_path == path_file && named == 0 && with_dir == program_dir + "/kelvaron.frm"
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without an entry name nothing is searched: the message says which name is
// missing and the file it would be looked for in.
TEST_F(EntrySearch, AMissingEntryNameIsSaid)
{
    // The messages of a search without an entry name, which finds nothing
    // and leaves the name as it was.
    auto said = [this](const char* file, int16_t kind) {
        clear_messages();
        std::string name = file;
        stream_ = reinterpret_cast<FILE*>(1);
        EXPECT_EQ(find_file_entry(name, "", &stream_, kind), -1) << file;
        EXPECT_EQ(stream_, nullptr);
        EXPECT_EQ(name, file);
        return messages();
    };
    EXPECT_EQ(said("kelvaron.frm", ENTRY_FORMULA),
              std::vector<std::string>{"no formula name given: formulaname= names the formula in kelvaron.frm"});
    EXPECT_EQ(said("mine.l", ENTRY_LSYSTEM),
              std::vector<std::string>{"no L-system name given: lname= names the L-system in mine.l"});
    EXPECT_EQ(said("kelvaron.ifs", ENTRY_IFS),
              std::vector<std::string>{"no IFS name given: ifs= names the IFS in kelvaron.ifs"});
}

// ---- The entry scanner and the entry text ----

class EntryScanner : public spine_test::MessageCapture {
protected:
    FILE* file_with(const std::string& text)
    {
        std::string path = scratch_.write("entries.txt", text);
        FILE* f = file_open(path.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        return f;
    }
    std::vector<std::string> listed(FILE* f, int16_t* count_out = nullptr)
    {
        records_.assign(MAX_ENTRY_CHOICES, EntryChoice{});
        pointers_.clear();
        for (EntryChoice& r : records_)
            pointers_.push_back(&r);
        int16_t n = collect_file_entries(f, pointers_.data(), nullptr);
        if (count_out != nullptr)
            *count_out = n;
        std::vector<std::string> names;
        for (int16_t k = 0; k < n && k < 5; ++k)
            names.push_back(records_[size_t(k)].name);
        return names;
    }
    spine_test::ScratchDir scratch_;
    std::vector<EntryChoice> records_;
    std::vector<EntryChoice*> pointers_;
};

TEST_F(EntryScanner, HiddenEntriesAndLongNames)
{
    FILE* f = file_with("; leading comment\n"
                        "Comment { not listed }\n"
                        "frm:prefixed { z=0: |z|<4 }\n"
                        "visible (xaxis) [float=y] { z = 0:\n z=z\n}\n"
                        "a_name_of_twenty_five_chrs { }\n");
    EXPECT_EQ(listed(f), (std::vector<std::string>{"visible", "a_name_of_twenty_f"}));
    EXPECT_EQ(records_[0].offset, 69);
    std::rewind(f);
    EXPECT_EQ(collect_file_entries(f, nullptr, "FRM:Prefixed"), -1);
    EXPECT_EQ(rest_of_line(f).substr(0, 8), "prefixed");
    std::rewind(f);
    // Names are compared after the cut to 18 characters.
    EXPECT_EQ(collect_file_entries(f, nullptr, "a_name_of_twenty_f"), -1);
    std::rewind(f);
    EXPECT_EQ(collect_file_entries(f, nullptr, "missing"), 0);
    std::fclose(f);
}

TEST_F(EntryScanner, BraceOnTheNextLineWithLineFeedsOnly)
{
    FILE* lf = file_with("next_line\n{ maxiter=1 }\n");
    EXPECT_EQ(listed(lf), std::vector<std::string>{"next_line"});
    std::fclose(lf);
    FILE* crlf = file_with("next_line\r\n{ maxiter=1 }\r\nsame_line { }\r\n");
    EXPECT_EQ(listed(crlf), std::vector<std::string>{"same_line"});
    std::fclose(crlf);
    // A blank line between name and brace abandons the name either way.
    FILE* gap = file_with("gap\n\n{ }\n");
    EXPECT_EQ(listed(gap), std::vector<std::string>{});
    std::fclose(gap);
}

TEST_F(EntryScanner, SecondBraceDropsTheEntry)
{
    FILE* f = file_with("broken { {\nfine { }\n"
                        "outer {\n inner { }\n");
    EXPECT_EQ(listed(f), (std::vector<std::string>{"fine", "inner"}));
    std::fclose(f);
}

TEST_F(EntryScanner, TwoThousandEntriesAtMost)
{
    std::string text;
    for (int k = 0; k < 2001; ++k)
        text += "e" + std::to_string(k) + " { }\n";
    FILE* f = file_with(text);
    int16_t count = 0;
    listed(f, &count);
    EXPECT_EQ(count, 2000);
    EXPECT_STREQ(records_[1999].name, "e1999");
    EXPECT_EQ(messages(), std::vector<std::string>{"Too many entries in file, first 2000 used"});
    std::fclose(f);

    clear_messages();
    text.resize(text.rfind("e2000"));
    f = file_with(text);
    listed(f, &count);
    EXPECT_EQ(count, 2000);
    EXPECT_TRUE(messages().empty());
    std::fclose(f);
}

// The scanner reads its file in blocks: names, offsets, the line a dropped
// entry starts again from (here 70,000 characters back) and where a search
// leaves the stream are the same wherever a block ends, and offsets count
// from the file's start when the scan starts part-way.
TEST_F(EntryScanner, EntriesAcrossTheEndsOfReadBlocks)
{
    for (size_t padding : {size_t(0), size_t(65536 - 40), size_t(65536 - 9), size_t(65536 + 5), size_t(200000)}) {
        SCOPED_TRACE(padding);
        std::string text = "pad {\n";
        while (text.size() < padding)
            text += "z=z+1 ; a comment { }\n";
        text += "}\nfirst { a }\n; between\nouter {\ninner" + std::string(70000, ' ') + "{ b }\nfrm:pre { c }\n" +
                "last ; before its brace\n{ d }\n";
        FILE* f = file_with(text);
        std::vector<std::string> names = listed(f);
        EXPECT_EQ(names, (std::vector<std::string>{"pad", "first", "inner", "last"}));
        ASSERT_EQ(names.size(), 4u);
        EXPECT_EQ(records_[1].offset, int32_t(text.find("first")));
        EXPECT_EQ(records_[2].offset, int32_t(text.find("inner")));
        EXPECT_EQ(records_[3].offset, int32_t(text.find("last")));
        EXPECT_EQ(std::ftell(f), long(text.size()));
        for (const char* wanted : {"inner", "frm:pre", "last"}) {
            std::rewind(f);
            ASSERT_EQ(collect_file_entries(f, nullptr, wanted), -1) << wanted;
            // The stream stands at the name, after any prefix.
            const char* colon = std::strchr(wanted, ':');
            const size_t name = text.find(colon != nullptr ? colon + 1 : wanted);
            EXPECT_EQ(std::ftell(f), long(name)) << wanted;
            EXPECT_EQ(rest_of_line(f), text.substr(name, text.find('\n', name) - name)) << wanted;
        }
        std::fseek(f, long(text.find("first")), SEEK_SET);
        names = listed(f);
        EXPECT_EQ(names, (std::vector<std::string>{"first", "inner", "last"}));
        EXPECT_EQ(records_[0].offset, int32_t(text.find("first")));
        std::fclose(f);
    }
}

TEST_F(EntryScanner, EntryTextWindow)
{
    const std::string wide(80, 'w');
    FILE* f = file_with("name { ; the first line\n"
                        "\tsecond\r\n" +
                        wide + "\n"
                        "; a } in a comment\n"
                        "last }\n"
                        "after\n");
    ASSERT_EQ(collect_file_entries(f, nullptr, "name"), -1);
    char buffer[2000];
    copy_entry_text(f, buffer, 10, 0, 0);
    EXPECT_EQ(std::string(buffer), "name { ; the first line\n        second\n" + std::string(75, 'w') + "\x11\n" +
                                       "; a } in a comment\nlast }");
    // A window of two lines from line 1, column 3.
    ASSERT_EQ(collect_file_entries((std::rewind(f), f), nullptr, "name"), -1);
    copy_entry_text(f, buffer, 2, 1, 3);
    EXPECT_EQ(std::string(buffer), "second\n" + std::string(75, 'w') + "\x11");
    // Skipping past the end of the entry leaves the text empty.
    ASSERT_EQ(collect_file_entries((std::rewind(f), f), nullptr, "name"), -1);
    copy_entry_text(f, buffer, 2, 6, 0);
    EXPECT_STREQ(buffer, "");
    std::fclose(f);
}

// A quoted file name holds braces and ";" that open, end or comment out
// nothing, in the body, across a continued line and in a formula's
// bracketed settings; the entry list, the search, the entry text and the
// detail view's measure all pass over it.  A quote nothing closes, and the
// quotes of a keyword that names no file, are read as before.
TEST_F(EntryScanner, QuotedFileNamesHoldBracesAndSemicolons)
{
    const std::string text = "first {\n  formulafile=\"p{q/f.frm\" maxiter=1\n  }\n"
                             "second { map=\"a}b;c.map\" maxiter=2 }\n"
                             "third {\n  formulafile=\\\n   \"x}y/f.frm\" lfile=\"long \\\n  name}.l\"\n  maxiter=3\n  }\n"
                             "fourth { formulafile=\"open}\n"
                             "fifth[map=\"p{q].map\"] {\n z=z\n }\n"
                             "sixth { comment=\"x}y\" }\n";
    FILE* f = file_with(text);
    EXPECT_EQ(listed(f), (std::vector<std::string>{"first", "second", "third", "fourth", "fifth"}));
    // ("sixth" ends at its first "}", as before: a "y\"" no brace follows.)
    int16_t count = 0;
    std::rewind(f);
    listed(f, &count);
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(records_[5].name, "sixth");

    std::rewind(f);
    ASSERT_EQ(collect_file_entries(f, nullptr, "third"), -1);
    EXPECT_EQ(std::ftell(f), long(text.find("third")));
    char buffer[2000];
    copy_entry_text(f, buffer, 20, 0, 0);
    EXPECT_EQ(std::string(buffer), text.substr(text.find("third"), text.find("fourth") - text.find("third") - 1));
    std::fseek(f, long(text.find("third")), SEEK_SET);
    EXPECT_EQ(measure_entry(f).lines, 6);

    std::fseek(f, long(text.find("second")), SEEK_SET);
    copy_entry_text(f, buffer, 20, 0, 0);
    EXPECT_STREQ(buffer, "second { map=\"a}b;c.map\" maxiter=2 }");
    std::fseek(f, long(text.find("fourth")), SEEK_SET);
    copy_entry_text(f, buffer, 20, 0, 0);
    EXPECT_STREQ(buffer, "fourth { formulafile=\"open}");
    std::fclose(f);
}

} // namespace

#include "state/engine_state.h"
#include "files/startup_args.h"
#include "formulas/type_table.h"
#include "services/neighbour_services.h"

namespace {

// The shipped sample files: every parameter entry reads without a refusal,
// and the entries of the other kinds are found where they live.
class ShippedSamples : public spine_test::MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        saved_parmfile_ = parmfile;
        std::snprintf(parmfile, sizeof parmfile, "%s/kelvaron.par", shipped.c_str());
    }
    void TearDown() override
    {
        std::strcpy(parmfile, saved_parmfile_.c_str());
        reset_neighbour_services();
        first_time_init = 0;
        set_default_options();
        reset_fractal_defaults();
        first_time_init = 1;
    }
    const std::string shipped = std::string(PELGRAVE_SOURCE_DIR) + "/data";
    std::string saved_parmfile_;
};

TEST_F(ShippedSamples, EveryParameterEntryReads)
{
    FILE* f = file_open(parmfile, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<EntryChoice> records(MAX_ENTRY_CHOICES);
    std::vector<EntryChoice*> pointers;
    for (EntryChoice& r : records)
        pointers.push_back(&r);
    const int16_t n = collect_file_entries(f, pointers.data(), nullptr);
    std::fclose(f);
    ASSERT_EQ(n, 4);   // "comment" and the prefixed entries are not listed
    for (int16_t k = 0; k < n; ++k) {
        std::string name = parmfile;
        FILE* entry = nullptr;
        ASSERT_EQ(find_file_entry(name, records[size_t(k)].name, &entry, ENTRY_PAR), 0) << records[size_t(k)].name;
        EXPECT_GT(load_par_entry(entry) & CHANGE_FRACTAL, 0) << records[size_t(k)].name;
    }
    EXPECT_TRUE(messages().empty()) << messages()[0];
}

TEST_F(ShippedSamples, CommandLineEntryReferenceThroughTheSearch)
{
    neighbours.find_file_entry = find_file_entry;
    std::string a0 = "pelgrave";
    std::string a1 = "@" + std::string(parmfile) + "/Julia_Dendrite";
    char* argv[] = {a0.data(), a1.data()};
    process_startup_arguments(2, argv);
    EXPECT_STREQ(fractalspecific[fractal_type].name, "julia");
    EXPECT_EQ(param_values[1], 1.0);
    EXPECT_EQ(view_xmax, 1.6);
    EXPECT_EQ(forced_symmetry, 4);
    EXPECT_STREQ(par_entry_name, "Julia_Dendrite");
    EXPECT_STREQ(par_comments[0], "a dendrite Julia set at c = i");
}

TEST_F(ShippedSamples, FormulaLsystemAndIfsEntriesAreFound)
{
    struct Case {
        std::string file;
        const char* entry;
        int16_t kind;
        std::string where;
    };
    const Case cases[] = {
        {"kelvaron.frm", "kv_cubic", ENTRY_FORMULA, parmfile},
        {shipped + "/kelvaron.l", "kv_weed", ENTRY_LSYSTEM, shipped + "/kelvaron.l"},
        {"kelvaron.l", "kv_bush", ENTRY_LSYSTEM, parmfile},
        {shipped + "/kelvaron.ifs", "kv_triangle", ENTRY_IFS, shipped + "/kelvaron.ifs"},
        {"kelvaron.ifs", "kv_fern2", ENTRY_IFS, parmfile},
    };
    for (const Case& c : cases) {
        std::string name = c.file;
        EXPECT_EQ(find_file_entry(name, c.entry, nullptr, c.kind), 0) << c.entry;
        EXPECT_EQ(name, c.where) << c.entry;
    }
    EXPECT_TRUE(messages().empty());
}

} // namespace
