// The file-and-entry chooser on fixture files: the list and its sort, the
// detail view, the way back to the file chooser and its messages, the limit
// of 2000 entries, the parameter-set lines and screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/keyword_rows_files.h"
#include "platform/headless.h"
#include "screens/entry_chooser.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/scratch_dir.h"
#include "screen_test_support.h"

using namespace screen_test;

namespace {

class EntryChooser : public ScreenTest {
protected:
    test_support::ScratchDir dir{"chooser"};
    char file_name[80] = {};
    char entry_name[19] = {};

    void SetUp() override
    {
        ScreenTest::SetUp();
        entry_list_sorted = 1;
        headless::clear_events();
        help_topic = 5;
    }
    void TearDown() override
    {
        entry_list_sorted = 1;
        ScreenTest::TearDown();
    }
    std::string write(const char* name, const std::string& text) { return write_fixture(dir.file(name), text); }
    void use_file(const std::string& path) { std::snprintf(file_name, sizeof file_name, "%s", path.c_str()); }
    int32_t choose(int16_t kind = CHOOSE_PARAMETER_SET)
    {
        return select_file_entry(kind, "Parameter Set", "*.par", file_name, entry_name);
    }
};

const char* const three_entries = "zeta { maxiter=10 }\n"
                                  "alpha {\tmaxiter=20 ; the second\n}\n"
                                  "mid { ; ; note text\n maxiter=30\n}\n";

}   // namespace

// Also in a file that an editor began with a byte-order mark: its first
// entry is named as it is, before and after F4 reads the file again.
TEST_F(EntryChooser, TheListIsSortedUntilF4ShowsFileOrder)
{
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(mark.size());
        snapshots.clear();
        entry_list_sorted = 1;
        use_file(write("three.par", mark + three_entries));
        type_steps({key(F4), key(ENTER)});
        EXPECT_EQ(choose(), int32_t(mark.size()));   // zeta, the first in the file, where it starts
        EXPECT_STREQ(entry_name, "zeta");
        EXPECT_EQ(entry_list_sorted, 0);
        ASSERT_GE(snapshots.size(), 2u);
        const Snapshot& sorted = snapshots[0];
        EXPECT_TRUE(sorted.has("Parameter Set Selection"));
        EXPECT_TRUE(sorted.has("File: " + std::string(file_name)));
        EXPECT_TRUE(sorted.has("Press F6 to select different file, F2 for details, F4 to toggle sort off"));
        EXPECT_TRUE(sorted.in_order({"alpha", "mid", "zeta"}));
        const Snapshot& file_order = snapshots[1];
        EXPECT_TRUE(file_order.has("F4 to toggle sort on"));
        EXPECT_TRUE(file_order.in_order({"zeta", "alpha", "mid"}));
        EXPECT_TRUE(box_texts().empty());
    }
}

TEST_F(EntryChooser, ParameterSetLinesShowTheNameAndTheBodyStart)
{
    use_file(write("three.par", three_entries));
    type_steps({key(ESC)});
    EXPECT_EQ(choose(), -1);
    const Snapshot& s = shot();
    char line[81];
    std::snprintf(line, sizeof line, "%-20s%-56s", "alpha", "maxiter=20 ; the second");
    EXPECT_TRUE(s.has(line)) << line;
    std::snprintf(line, sizeof line, "%-20s%-56s", "mid", "note text");
    EXPECT_TRUE(s.has(line)) << line;
    std::snprintf(line, sizeof line, "%-20s%-56s", "zeta", "maxiter=10 }");
    EXPECT_TRUE(s.has(line)) << line;
}

// A "{" in the header before the body, in a quoted file name of the
// bracketed settings or in a comment, opens nothing: the line shows the body
// that the entry search found.
TEST_F(EntryChooser, TheBodyStartPassesOverBracesOfTheHeader)
{
    use_file(write("headers.par", "quoted[formulafile=\"a{b.frm\"] { maxiter=40 }\n"
                                  "noted ; see {x}\n{ maxiter=50 }\n"));
    type_steps({key(ESC)});
    EXPECT_EQ(choose(), -1);
    const Snapshot& s = shot();
    char line[81];
    for (const auto& [name, body] : {std::pair{"noted", "maxiter=50 }"}, std::pair{"quoted", "maxiter=40 }"}}) {
        std::snprintf(line, sizeof line, "%-20s%-56s", name, body);
        EXPECT_TRUE(s.has(line)) << line;
    }
}

// An entry named and commented in other scripts: its list line keeps the
// columns (20 and 56 characters), the names and comments show their glyphs
// or the stand-in, and the entry chosen gives its name's bytes.
TEST_F(EntryChooser, NamesAndCommentsInOtherScriptsKeepTheirColumns)
{
    const std::string name = "Entr\xC3\xA9" "e_\xC3\xBC", comment = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC ok";
    // The body start is 56 bytes at most: a character that would pass them
    // is left out whole.
    std::string long_comment;
    for (int k = 0; k < 27; ++k)
        long_comment += "\xC3\xA4";
    use_file(write("names.par", name + " { ; " + comment + "\n maxiter=10\n}\nplain { maxiter=20 }\n"
                                "wide { ; " + long_comment + "\xE6\x97\xA5\n}\n"));
    type_steps({key(F2), key(ESC), key(ENTER)});
    EXPECT_GE(choose(), 0);
    EXPECT_EQ(std::string(entry_name), name);
    ASSERT_GE(snapshots.size(), 2u);
    const std::string shown_name = "Entr\x82" "e_\x81", shown_comment = "Gr\x81\xE1" "e \xB1\xB1 ok";
    const std::string line = shown_name + std::string(20 - 8, ' ') + shown_comment + std::string(56 - 11, ' ');
    EXPECT_TRUE(snapshots[0].has(line)) << snapshots[0].cells[snapshots[0].row_of("plain")];
    EXPECT_TRUE(snapshots[0].has("wide" + std::string(16, ' ') + std::string(27, '\x84') + std::string(29, ' ')))
        << snapshots[0].cells[snapshots[0].row_of("wide")];
    EXPECT_TRUE(snapshots[1].has(shown_name + " { ; " + shown_comment));
}

TEST_F(EntryChooser, DetailsCutALongLineAndRightScrollsIt)
{
    std::string long_line(80, 'x');
    for (int k = 0; k < 80; ++k) long_line[k] = static_cast<char>('A' + k % 26);
    use_file(write("long.par", "wide {\n" + long_line + "\n}\n"));
    type_steps({key(F2), key(RIGHT), key(ESC), key(ESC)});
    EXPECT_EQ(choose(), -1);
    ASSERT_GE(snapshots.size(), 3u);
    const Snapshot& detail = snapshots[1];
    EXPECT_TRUE(detail.has("Parameter Set file entry:"));
    const std::string shown = long_line.substr(0, 75) + "\x11";
    EXPECT_TRUE(detail.has(shown));
    EXPECT_TRUE(detail.has("Any other key to return to selection list"));
    EXPECT_TRUE(snapshots[2].has(long_line.substr(1, 75) + "\x11"));
}

TEST_F(EntryChooser, BackingOutOfTheFileChooserAndItsMessages)
{
    // The first attempt fails quietly; Escape in the file chooser backs out.
    use_file(dir.file("absent.par"));
    type_steps({key(ESC)});
    EXPECT_EQ(choose(), -1);
    EXPECT_TRUE(snapshots.size() >= 1 && shot().has("Select Parameter Set File"));
    EXPECT_TRUE(box_texts().empty());

    // A typed name that cannot be opened is the second attempt.
    snapshots.clear();
    type_steps({typed("other.par") + key(ENTER), key(ESC)});
    EXPECT_EQ(choose(), -1);
    auto boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Can't find ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("other.par"), std::string::npos) << boxes[0];

    // A file without entries says so and goes to the file chooser, without
    // "Can't find".
    headless::clear_events();
    snapshots.clear();
    use_file(write("empty.par", "; nothing here\n"));
    type_steps({key(ESC)});
    EXPECT_EQ(choose(), -1);
    boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "File doesn't contain any valid entries");
    EXPECT_TRUE(shot().has("Select Parameter Set File"));

    // F6 in the list: the file chooser again.
    headless::clear_events();
    snapshots.clear();
    use_file(write("three.par", three_entries));
    type_steps({key(F6), key(ESC)});
    EXPECT_EQ(choose(), -1);
    EXPECT_TRUE(box_texts().empty());
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_TRUE(snapshots[1].has("Select Parameter Set File"));
}

TEST_F(EntryChooser, TwoThousandAndOneEntriesListTwoThousand)
{
    std::string text;
    for (int k = 1; k <= 2001; ++k) text += "e" + std::to_string(k) + " { maxiter=" + std::to_string(k) + " }\n";
    use_file(write("many.par", text));
    entry_list_sorted = 0;
    type_steps({key(1000 + 0x75) + key(ENTER)});   // Ctrl+End: the last entry listed
    const int32_t offset = choose();
    EXPECT_STREQ(entry_name, "e2000");
    EXPECT_EQ(offset, int32_t(text.find("e2000 {")));
    auto boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Too many entries in file, first 2000 used");
}

TEST_F(EntryChooser, AParameterSetIsReadFromItsOffset)
{
    const std::string path = write("three.par", three_entries);
    std::snprintf(parmfile, sizeof parmfile, "%s", path.c_str());
    std::snprintf(par_entry_name, sizeof par_entry_name, "mid");
    maxiter = 150;
    // The speed text starts as the last entry's name, so Enter takes it.
    type_steps({key(ENTER)});
    EXPECT_GT(select_parameter_set(), 0);
    EXPECT_EQ(maxiter, 30);
    EXPECT_STREQ(par_entry_name, "mid");
    EXPECT_EQ(shot().help_topic, 22);
    EXPECT_EQ(help_topic, 5);

    type_steps({key(ESC)});
    EXPECT_EQ(select_parameter_set(), 0);
    EXPECT_EQ(maxiter, 30);
}
