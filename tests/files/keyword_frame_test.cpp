// The keyword frame: splitting, the field rules, the mode rules and the
// error path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/keyword_frame.h"
#include "state/keyword_state.h"
#include "files/keyword_table.h"
#include "keyword_test_support.h"

namespace {

struct FieldCase {
    const char* argument;
    const char* name;
    int fields, numeric, integers;
    int first_integer;
    // Expected per-field reals (first `fields` that are below 16), integers.
    std::vector<double> reals;
    std::vector<int> ints;
    std::vector<int> yes_no;   // first slots
};

class KeywordFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(KeywordFields, SplitAndRead)
{
    const FieldCase& c = GetParam();
    std::string text = c.argument;
    KeywordArgument a;
    ASSERT_TRUE(parse_keyword_argument(text.data(), a));
    EXPECT_STREQ(a.name, c.name);
    EXPECT_EQ(a.field_count, c.fields);
    EXPECT_EQ(a.numeric_count, c.numeric);
    EXPECT_EQ(a.integer_count, c.integers);
    EXPECT_EQ(a.first_integer, c.first_integer);
    for (size_t k = 0; k < c.reals.size(); ++k)
        EXPECT_EQ(a.real_values[k], c.reals[k]) << "real of field " << k;
    for (size_t k = 0; k < c.ints.size(); ++k)
        EXPECT_EQ(a.integer_values[k], c.ints[k]) << "integer of field " << k;
    for (size_t k = 0; k < c.yes_no.size(); ++k)
        EXPECT_EQ(a.yes_no[k], c.yes_no[k]) << "yes/no of field " << k;
}

const double U = UNSET_REAL;

INSTANTIATE_TEST_SUITE_P(
    Frame, KeywordFields,
    ::testing::Values(
        FieldCase{"params=3/4/5", "params", 3, 3, 3, 3, {3, 4, 5}, {3, 4, 5}, {-1}},
        // The negative integer is cut to 16 bits, its real stays exact.
        FieldCase{"params=1.5/-40000", "params", 2, 2, 1, -32767, {1.5, -40000}, {0, 25536}, {-1}},
        // An empty field followed by a field: an unset real held as a text.
        FieldCase{"params=1//2", "params", 3, 3, 2, 1, {1, U, 2}, {1, 0, 2}, {}},
        // An empty field followed by "/": integer 0; the next empty one unset.
        FieldCase{"params=1///2", "params", 4, 4, 3, 1, {1, 0, U, 2}, {1, 0, 0, 2}, {}},
        // A "/" at the very end adds no field.
        FieldCase{"params=7/", "params", 1, 1, 1, 7, {7}, {7}, {}},
        // No value: no fields, first_integer 0, yes/no -1.
        FieldCase{"float", "float", 0, 0, 0, 0, {}, {}, {-1}},
        FieldCase{"float=", "float", 0, 0, 0, 0, {}, {}, {-1}},
        // ":=" acts as "=".
        FieldCase{"maxiter:=500", "maxiter", 1, 1, 1, 500, {500}, {500}, {}},
        // Upper case is folded; yes/no words per field; the value's own
        // (slot 0) only for a value of one field.
        FieldCase{"BATCH=Yes/no", "batch", 2, 0, 0, -32767, {0, 0}, {0, 0}, {-1, 0}},
        FieldCase{"batch=Y", "batch", 1, 0, 0, -32767, {0}, {0}, {1}},
        FieldCase{"batch=no", "batch", 1, 0, 0, -32767, {0}, {0}, {0}},
        // A word that only begins with y or n is no yes/no word.
        FieldCase{"batch=nan", "batch", 1, 0, 0, -32767, {0}, {0}, {-1}},
        FieldCase{"batch=yess/n/nope", "batch", 3, 0, 0, -32767, {0, 0, 0}, {0, 0, 0}, {-1, 0, -1}},
        // A word is not a number; an exponent real is.
        FieldCase{"inside=bof60/2e3", "inside", 2, 1, 0, -32767, {0, 2000}, {}, {}},
        // Integers parse in 64 bits: the low 16 bits stay.
        FieldCase{"maxiter=65537", "maxiter", 1, 1, 1, 1, {65537}, {1}, {}}));

TEST(KeywordFrame, FortyDigitCornerIsARealWithItsText)
{
    std::string text = "corners=-1.234567890123456789012345678901234567890/1/-1/1";
    KeywordArgument a;
    ASSERT_TRUE(parse_keyword_argument(text.data(), a));
    EXPECT_EQ(a.field_count, 4);
    EXPECT_EQ(a.numeric_count, 4);
    EXPECT_DOUBLE_EQ(a.real_values[0], -1.2345678901234567);
    ASSERT_NE(a.real_texts[0], nullptr);
    EXPECT_EQ(value_text_length(a.real_texts[0]), 42);
    EXPECT_EQ(longest_value_text(a.real_texts, 4), 42);
}

TEST(KeywordFrame, ATextIsNoNumberHoweverLongAndAnOverlongNumberIsAnUnsetReal)
{
    // Texts of any length, and number-like texts that are no number.
    for (const std::string& value : {std::string(514, 'x'), std::string(10000, 'x'), std::string("xxxx"),
                                     std::string("1e5e"), std::string("--1"), std::string("+"), std::string("."),
                                     std::string("e"), std::string("nan"), std::string("inf"), std::string("0x10")}) {
        SCOPED_TRACE(value.substr(0, 20));
        std::string text = "params=1/" + value + "/2";
        KeywordArgument a;
        ASSERT_TRUE(parse_keyword_argument(text.data(), a));
        EXPECT_EQ(a.field_count, 3);
        EXPECT_EQ(a.numeric_count, 2);
        EXPECT_EQ(a.real_texts[1], nullptr);
    }
    // A number no real holds keeps its text and reads as an unset real.
    std::string huge = "params=1" + std::string(600, '0') + "/1e400";
    KeywordArgument a;
    ASSERT_TRUE(parse_keyword_argument(huge.data(), a));
    EXPECT_EQ(a.numeric_count, 2);
    EXPECT_EQ(a.real_values[0], UNSET_REAL);
    EXPECT_EQ(a.real_values[1], UNSET_REAL);
    EXPECT_EQ(value_text_length(a.real_texts[0]), 601);
}

TEST(KeywordFrame, ColorsAndCommentKeepTheCaseOfTheirValue)
{
    std::string colors = "COLORS=@MyMap.map";
    KeywordArgument a;
    ASSERT_TRUE(parse_keyword_argument(colors.data(), a));
    EXPECT_STREQ(a.name, "colors");
    EXPECT_STREQ(a.value, "@MyMap.map");

    std::string comment = "Comment=Hello World";
    ASSERT_TRUE(parse_keyword_argument(comment.data(), a));
    EXPECT_STREQ(a.name, "comment");
    EXPECT_STREQ(a.value, "Hello World");

    std::string other = "Inside=BOF60";
    ASSERT_TRUE(parse_keyword_argument(other.data(), a));
    EXPECT_STREQ(a.name, "inside");
    EXPECT_STREQ(a.value, "bof60");
}

TEST(KeywordFrame, FileNamesKeepTheirCaseOtherValuesAreLowerCased)
{
    // Linux names are case-sensitive: a value naming a file or directory
    // reaches the file system as given; the keyword name is still lower-cased.
    struct Case {
        const char* argument;
        const char* name;
        const char* value;
    } cases[] = {
        {"SaveName=Shots/MyKelv", "savename", "Shots/MyKelv"},
        {"savename:=MyKelv", "savename", "MyKelv"},
        {"TEMPDIR=/tmp/Work", "tempdir", "/tmp/Work"},
        {"workdir=/Data/W", "workdir", "/Data/W"},
        {"FileName=Pics/Deep.GIF", "filename", "Pics/Deep.GIF"},
        {"parmfile=My.PAR", "parmfile", "My.PAR"},
        {"formulafile=Mine.FRM", "formulafile", "Mine.FRM"},
        {"lfile=Plants.L", "lfile", "Plants.L"},
        {"ifsfile=Ferns.IFS", "ifsfile", "Ferns.IFS"},
        {"map=Maps/Blue.MAP", "map", "Maps/Blue.MAP"},
        {"lightname=Lit3D", "lightname", "Lit3D"},
        {"orgfrmdir=/Orig/Frm", "orgfrmdir", "/Orig/Frm"},
        {"makepar=Saved.par/MyEntry", "makepar", "Saved.par/MyEntry"},
        {"makedoc=Help.DOC", "makedoc", "Help.DOC"},
        {"autokeyname=Demo.KEY", "autokeyname", "Demo.KEY"},
        {"printfile=Out.PS", "printfile", "Out.PS"},
        // Entry names are matched case-blind and stay lower case.
        {"FormulaName=MyFormula", "formulaname", "myformula"},
        {"IFS=Fern", "ifs", "fern"},
        {"Type=MANDEL", "type", "mandel"},
        // Only the name before the first "=" decides.
        {"passes=SaveName=X", "passes", "savename=x"},
    };
    for (const Case& c : cases) {
        std::string text = c.argument;
        KeywordArgument a;
        ASSERT_TRUE(parse_keyword_argument(text.data(), a)) << c.argument;
        EXPECT_STREQ(a.name, c.name) << c.argument;
        EXPECT_STREQ(a.value, c.value) << c.argument;
    }
}

TEST(KeywordFrame, NumberTexts)
{
    EXPECT_TRUE(is_number_text(""));
    EXPECT_TRUE(is_number_text("1.5e+-3/4"));
    EXPECT_TRUE(is_number_text("--1"));
    EXPECT_FALSE(is_number_text("---1"));
    EXPECT_FALSE(is_number_text("1.2.3"));
    EXPECT_FALSE(is_number_text("1e5g3"));
    EXPECT_FALSE(is_number_text("abc"));
}

class KeywordRefusals : public spine_test::MessageCapture {};

TEST_F(KeywordRefusals, NamesAndUnknownKeywordsAreReportedOnce)
{
    struct Case {
        const char* argument;
        const char* shown;
    } cases[] = {
        // 21 characters.
        {"abcdefghijklmnopqrstu=1", "abcdefghijklmnopqrstu=1"},
        {"NoSuchKeyword=3", "nosuchkeyword=3"},
    };
    for (const Case& c : cases) {
        clear_messages();
        std::string text = c.argument;
        EXPECT_EQ(process_keyword(text.data(), MODE_COMMAND_LINE), -1) << c.argument;
        ASSERT_EQ(messages().size(), 1u) << c.argument;
        EXPECT_EQ(messages()[0], std::string("Oops. I couldn't understand the argument:\n  ") + c.shown);
    }
    // 20 characters is a name the table may hold (here: unknown).
    std::string twenty = "abcdefghijklmnopqrst";
    KeywordArgument a;
    EXPECT_TRUE(parse_keyword_argument(twenty.data(), a));
}

TEST_F(KeywordRefusals, ReportCutsTheArgumentTo70Characters)
{
    std::string text = "nosuch=" + std::string(100, 'a');
    EXPECT_EQ(process_keyword(text.data(), MODE_COMMAND_LINE), -1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Oops. I couldn't understand the argument:\n  nosuch=" + std::string(63, 'a'));
}

// A start-up keyword is refused in both kinds of parameter entry (read at
// run time, and named on the command line), and taken by the command line,
// its command files and kvsetup.ini; debugflag 110 lets an entry take it.
TEST_F(KeywordRefusals, StartupKeywordInAnEntryNeedsDebugflag110)
{
    struct Case {
        int16_t mode;
        int16_t debug;
        int16_t mask;
    } cases[] = {
        {MODE_COMMAND_LINE, 0, 3}, {MODE_SETUP_INI, 0, 3},    {MODE_PAR_ENTRY, 0, -1},
        {MODE_STARTUP_ENTRY, 0, -1}, {MODE_PAR_ENTRY, 110, 3}, {MODE_STARTUP_ENTRY, 110, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", debugflag " << c.debug);
        clear_messages();
        batch = 0;
        debugflag = c.debug;
        std::string text = "batch=yes";
        EXPECT_EQ(process_keyword(text.data(), c.mode), c.mask);
        EXPECT_EQ(batch, c.mask < 0 ? 0 : 1);
        // Outside the reading of an entry (the command-string screen, a
        // formula's settings) the box has no entry to name.
        const std::vector<std::string> refused = {"Oops. I couldn't understand the argument:\n  batch=yes"};
        EXPECT_EQ(messages(), c.mask < 0 ? refused : std::vector<std::string>{});
    }
    debugflag = 0;
    batch = 0;
}

TEST_F(KeywordRefusals, KeywordWithoutHandlerIsNotAvailable)
{
    KeywordHandler previous = nullptr;
    ASSERT_TRUE(set_keyword_handler("inside", nullptr, &previous));
    testing::internal::CaptureStderr();
    std::string text = "inside=5";
    EXPECT_EQ(process_keyword(text.data(), MODE_COMMAND_LINE), -1);
    std::string err = testing::internal::GetCapturedStderr();
    set_keyword_handler("inside", previous);
    EXPECT_NE(err.find("not available in this build: inside="), std::string::npos) << err;
    EXPECT_TRUE(messages().empty());
}

TEST(KeywordTable, HoldsEveryFamilyOnceAndDebugIsDebugflag)
{
    std::vector<std::string> names;
    for (int k = 0; k < keyword_row_count(); ++k)
        names.push_back(keyword_rows_begin()[k].name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name twice";
    for (const char* n : {"type", "center-mag", "3d", "3dmode", "colors", "comport", "makepar", "ifs3d",
                          "targa_overlay", "julibrotfromto", "srelease", "ramvideo"})
        EXPECT_NE(find_keyword_row(n), nullptr) << n;
    EXPECT_EQ(find_keyword_row("Type"), nullptr);
    ASSERT_NE(find_keyword_row("debug"), nullptr);
    EXPECT_EQ(find_keyword_row("debug")->handler, find_keyword_row("debugflag")->handler);
    int startup = 0;
    for (int k = 0; k < keyword_row_count(); ++k)
        startup += keyword_rows_begin()[k].startup_only;
    EXPECT_EQ(startup, 11);
}

} // namespace
