// Saving a named entry into a parameter file: Cancel and failures keep the
// file byte for byte, OK replaces only the old entry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "files/parameter_entry_file.h"
#include "platform/headless.h"
#include "platform/windows.h"
#include "state/keyword_state.h"
#include "support/scratch_dir.h"

namespace {

using test_support::read_file;
using test_support::ScratchDir;

// Another entry with a 300-character line and CR-LF ends, the old entry
// with a "}" in a comment, blank lines after it, and one more entry.
std::string long_line() { return "  formula=" + std::string(290, 'z') + "\r\n"; }
std::string before_text() { return "first {\r\n" + long_line() + "  }\r\n\r\n"; }
const std::string old_entry = "Old { ; the first comment\r\n  a=1 ; a brace } in a comment\r\n  b=2\r\n  }\r\n";
const std::string after_text = "last { ; keep\r\n  c=3\r\n  }\r\n";
std::string fixture() { return before_text() + old_entry + "\r\n\r\n" + after_text; }

int body_calls = 0;
int16_t stand_in_body(FILE* out, const char* colors, int16_t, int16_t count, int16_t, int16_t)
{
    ++body_calls;
    std::fprintf(out, "  reset colors=%s count=%d\n", colors, count);
    return 0;
}

class EntrySave : public ::testing::Test {
protected:
    ScratchDir dir{"entry-save"};
    std::string path;

    void SetUp() override
    {
        headless::reset();
        script::reset();
        body_calls = 0;
        write_parameter_keywords = stand_in_body;
        debugflag = 0;
        settings_version = 2004;
        std::snprintf(parmfile, sizeof parmfile, "%s", dir.file("test.par").c_str());
        std::strcpy(par_entry_name, "old");
        std::memset(par_comments, 0, sizeof par_comments);
        std::strcpy(map_file_name, "maps/altern.map");
        path = dir.write("test.par", fixture());
    }
    void TearDown() override
    {
        script::reset();
        headless::reset();
    }
    bool copies_left() const
    {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("kelvaron.tmp", 0) == 0)
                return true;
        return false;
    }
    std::vector<headless::Event> boxes() const { return headless::events_of(headless::EventKind::Box); }
};

const std::string new_entry = "old                {\n  reset colors=y count=256\n  }\n\n";

}   // namespace

TEST_F(EntrySave, CancelLeavesTheFileByteForByte)
{
    script::answer_box(IDCANCEL, "already has an entry");
    EXPECT_EQ(write_parameter_entry(1, 256), 0);
    EXPECT_EQ(read_file(path), fixture());
    EXPECT_FALSE(copies_left());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "File already has an entry named old\nOK to replace it, Cancel to back out");
}

TEST_F(EntrySave, OkReplacesOnlyTheOldEntryAndTheBlankLinesAfterIt)
{
    script::answer_box(IDOK, "already has an entry");
    EXPECT_EQ(write_parameter_entry(1, 256), 1);
    EXPECT_EQ(read_file(path), before_text() + new_entry + after_text);
    EXPECT_FALSE(copies_left());
}

TEST_F(EntrySave, AOneLineEntryIsReplacedAlone)
{
    const std::string text = "old { reset type=julia }\r\nnext {\r\n  d=4\r\n  }\r\n";
    dir.write("test.par", text);
    script::answer_box(IDOK, "already has an entry");
    EXPECT_EQ(write_parameter_entry(1, 256), 1);
    EXPECT_EQ(read_file(path), new_entry + "next {\r\n  d=4\r\n  }\r\n");
}

// A "}" of a quoted file name, on the entry's line or on a line that a "\\"
// continues, ends no entry: the old entry goes whole, and the next stays.
TEST_F(EntrySave, AQuotedNamesBraceEndsNoEntry)
{
    const std::string old = "old {\n  formulafile=\"p}q/f.frm\" lfile=\"a \\\n  b}.l\"\n  }\n";
    const std::string next = "next {\n  map=\"x}y.map\"\n  }\n";
    dir.write("test.par", old + "\n" + next);
    script::answer_box(IDOK, "already has an entry");
    EXPECT_EQ(write_parameter_entry(1, 256), 1);
    EXPECT_EQ(read_file(path), new_entry + next);
}

TEST_F(EntrySave, ANewNameGoesAtTheEndAndANewFileGetsTheOneEntry)
{
    std::strcpy(par_entry_name, "fresh");
    EXPECT_EQ(write_parameter_entry(0, 16), 1);
    EXPECT_EQ(read_file(path), fixture() + "fresh              {\n  reset colors=n count=16\n  }\n\n");
    EXPECT_TRUE(boxes().empty());

    // No extension: ".par" is added; the file does not exist yet.
    std::snprintf(parmfile, sizeof parmfile, "%s", dir.file("brand").c_str());
    EXPECT_EQ(write_parameter_entry(2, 256), 1);
    EXPECT_EQ(read_file(dir.file("brand.par")), "fresh              {\n  reset colors=@altern.map count=256\n  }\n\n");
    EXPECT_FALSE(copies_left());

    // A last line without its end gets one before the new entry.
    dir.write("test.par", "only {\r\n  }");
    std::snprintf(parmfile, sizeof parmfile, "%s", path.c_str());
    EXPECT_EQ(write_parameter_entry(0, 16), 1);
    EXPECT_EQ(read_file(path), "only {\r\n  }\nfresh              {\n  reset colors=n count=16\n  }\n\n");
}

// The name's column is 19 characters wide for a name in any script, as for
// a name of plain letters: the braces of the entries stand one under the
// other.
TEST_F(EntrySave, ANameInAnyScriptFillsTheNamesColumnByItsCharacters)
{
    dir.write("test.par", "");
    const struct {
        const char* name;
        const char* line;
    } rows[] = {
        {"plain", "plain              {"},
        {"Entr\xc3\xa9" "e_\xc3\xbc", "Entr\xc3\xa9" "e_\xc3\xbc           {"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac                 {"},
    };
    std::string expected;
    for (const auto& row : rows) {
        std::strcpy(par_entry_name, row.name);
        EXPECT_EQ(write_parameter_entry(0, 16), 1);
        expected += std::string(row.line) + "\n  reset colors=n count=16\n  }\n\n";
    }
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(EntrySave, CommentsKeepTheirLinesAndTheDebugLineFollows)
{
    std::strcpy(par_entry_name, "fresh");
    std::strcpy(par_comments[0], "one");
    std::strcpy(par_comments[2], "three");
    debugflag = 1;
    std::snprintf(parmfile, sizeof parmfile, "%s", dir.file("new.par").c_str());
    EXPECT_EQ(write_parameter_entry(1, 256), 1);
    const std::string lead = std::string(21, ' ') + "; ";
    EXPECT_EQ(read_file(dir.file("new.par")), "fresh              { ; one\n" + lead + ";\n" + lead + "three\n" + lead +
                                                  " Kelvaron Version 2004 Patchlevel 13\n"
                                                  "  reset colors=y count=256\n  }\n\n");
    EXPECT_EQ(par_comments[1][0], '\0');
}

TEST_F(EntrySave, FailuresKeepTheOldFileAndLeaveNoCopy)
{
    struct Case {
        const char* what;
        const char* op;
        const char* pattern;
        const char* message;
        const char* reason;   // the system's, as the injected fault gives it
    } cases[] = {
        {"the file cannot be opened for writing", "open", "test.par", "Can't write ", ": Permission denied"},
        {"the copy cannot be made", "open", "kelvaron.tmp*", "Can't create ", ": Permission denied"},
        {"a write to the copy fails", "write", "kelvaron.tmp*", "Can't write ", ": No space left on device"},
        {"the rename fails", "rename", "kelvaron.tmp*", "Can't write ", ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::clear_events();
        script::reset();
        script::fail_file(c.op, c.pattern, 1);
        script::answer_box(IDOK, "already has an entry");
        EXPECT_EQ(write_parameter_entry(1, 256), 0);
        EXPECT_EQ(read_file(path), fixture());
        EXPECT_FALSE(copies_left());
        // The message names the parameter file, never the copy, and says why.
        bool reported = false;
        for (const headless::Event& e : boxes())
            reported = reported || e.text == c.message + path + c.reason;
        EXPECT_TRUE(reported);
    }
}
