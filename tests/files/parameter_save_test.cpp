// "Save Current Parameters" with text prompts: the form's checks and texts,
// Escape, the line length, the comment slots, and the colours it records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_palette.h"
#include "files/parameter_entry_file.h"
#include "files/parameter_save.h"
#include "files/startup_args.h"
#include "services/palette.h"
#include "services/text/text_value_form.h"
#include "state/engine_state.h"
#include "support/scratch_dir.h"
#include "services/text_test_support.h"

using text_test::put_keys;
using text_test::put_text;

namespace {

constexpr int DOWN = 1000 + 80;
constexpr int ESCAPE = 27;
constexpr int ENTER = 13;

// The writer this build binds (constant-initialised, so read before any
// test puts a stand-in in its place).
const auto built_keyword_writer = write_parameter_keywords;

class SaveForm : public text_test::TextWindowTest {
protected:
    test_support::ScratchDir dir{"save-form"};
    char kept_dir[4096] = {};

    void SetUp() override
    {
        TextWindowTest::SetUp();
        write_parameter_keywords = built_keyword_writer;
        ASSERT_NE(getcwd(kept_dir, sizeof kept_dir), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        first_time_init = 0;
        debugflag = 0;
        set_default_options();
        reset_fractal_defaults();
        clear_comment_slots();
        std::memset(par_comments, 0, sizeof par_comments);
        makepar_mode = makepar_colors_only = 0;
        maxlinelength = 72;
        std::strcpy(parmfile, "t.par");
        par_entry_name[0] = '\0';
        xdots = 640;
        ydots = 480;
        color_count = 256;
        // The screen under the form (the form's own push keeps the keys).
        stackscreen();
        pump();
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(kept_dir), 0);
        TextWindowTest::TearDown();
    }
    static std::vector<std::string> boxes()
    {
        std::vector<std::string> texts;
        for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
            texts.push_back(e.text);
        return texts;
    }
    std::string file_text(const char* name) const { return test_support::read_file(dir.file(name)); }
    // Down to editable row `row` of the form (0 the file name, then the name,
    // the four comments, the colours, the number of colours, the line
    // length, X, Y and the video mode).
    static void go_to_row(int row)
    {
        for (int k = 0; k < row; ++k)
            put_keys({DOWN});
    }
};

}   // namespace

TEST_F(SaveForm, EnterWritesTheEntryNamedTest)
{
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    const std::string text = file_text("t.par");
    EXPECT_EQ(text.rfind("test               {\n  reset=2004 type=mandel", 0), 0u) << text;
    EXPECT_EQ(std::string(par_entry_name), "test");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(screen_stack_depth, 0);   // the form's screen is gone
}

TEST_F(SaveForm, ChecksShowTheirTextAndTheFormAgain)
{
    struct Case {
        int row;
        const char* typed;
        int16_t width;
        const char* message;
    } cases[] = {
        {9, "37", 640, "X and Y components must be 1 to 36"},
        {10, "0", 640, "X and Y components must be 1 to 36"},
        {9, "36", 2000, "Total resolution (X or Y) cannot exceed 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        headless::clear_events();
        xdots = c.width;
        go_to_row(c.row);
        put_text(c.typed);
        put_keys({ENTER});
        // The form comes back with the value typed; Escape ends it.
        put_keys({ESCAPE});
        EXPECT_EQ(save_parameters_entry(), 0);
        EXPECT_EQ(boxes(), (std::vector<std::string>{c.message}));
        EXPECT_FALSE(std::filesystem::exists(dir.file("t.par")));
    }
}

TEST_F(SaveForm, TheFormAgainHoldsTheValuesTyped)
{
    put_text("other");
    go_to_row(1);
    put_text("named");
    go_to_row(8);
    put_text("37");
    put_keys({ENTER});
    // Second showing: the X row still holds 37; put 1 there and save.
    go_to_row(9);
    put_text("1");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"X and Y components must be 1 to 36"}));
    EXPECT_EQ(file_text("other.par").rfind("named              {", 0), 0u);
}

TEST_F(SaveForm, AGridIsNotAvailableAndWritesNothing)
{
    go_to_row(9);
    put_text("2");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 0);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"grid entries: not available in this build"}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.par")));
}

TEST_F(SaveForm, EscapeWritesNothing)
{
    std::strcpy(par_entry_name, "kept");
    put_keys({ESCAPE});
    EXPECT_EQ(save_parameters_entry(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.par")));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SaveForm, LineLengthOutOfRangeIsIgnoredSilently)
{
    for (const char* typed : {"39", "129"}) {
        go_to_row(8);
        put_text(typed);
        put_keys({ENTER});
        EXPECT_EQ(save_parameters_entry(), 1);
        EXPECT_EQ(maxlinelength, 72);
    }
    go_to_row(8);
    put_text("40");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_EQ(maxlinelength, 40);
    // No text about the length: only the replace questions of the saves
    // after the first.
    EXPECT_EQ(boxes().size(), 2u);
    for (const std::string& box : boxes())
        EXPECT_EQ(box.rfind("File already has an entry named test\n", 0), 0u) << box;
}

TEST_F(SaveForm, AThirdCommentAloneKeepsItsPlace)
{
    split_comment_keyword("//third one");
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_EQ(file_text("t.par").rfind("test               { ; ;\n"
                                       "                     ; ;\n"
                                       "                     ; third one\n"
                                       "  reset=2004",
                                       0),
              0u)
        << file_text("t.par");
}

TEST_F(SaveForm, CancelOnTheReplaceQuestionChangesNothing)
{
    const std::string before = "keep {\r\n  maxiter=9\r\n  }\r\n\r\ntest {\r\n  maxiter=1 ; a } here\r\n  }\r\n";
    dir.write("t.par", before);
    script::answer_box(IDCANCEL);
    put_keys({ENTER, ESCAPE});
    EXPECT_EQ(save_parameters_entry(), 0);
    EXPECT_EQ(file_text("t.par"), before);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front(), "File already has an entry named test\nContinue to replace it, Cancel to back out");

    // OK: only the old entry and the blank lines after it change; CR-LF
    // lines around it keep their bytes.
    headless::clear_events();
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    const std::string after = file_text("t.par");
    EXPECT_EQ(after.rfind("keep {\r\n  maxiter=9\r\n  }\r\n\r\ntest               {\n  reset=2004", 0), 0u) << after;
    EXPECT_EQ(after.find("maxiter=1"), std::string::npos);
}

TEST_F(SaveForm, AFailedRenameKeepsTheOldFileAndTheFormComesBack)
{
    const std::string before = "test {\r\n  maxiter=1\r\n  }\r\n";
    dir.write("t.par", before);
    script::fail_file("rename", "*kelvaron.tmp*", 1);
    put_keys({ENTER, ESCAPE});
    EXPECT_EQ(save_parameters_entry(), 0);
    EXPECT_EQ(file_text("t.par"), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("kelvaron.tmp"), std::string::npos);
    const std::vector<std::string> texts = boxes();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "Can't write t.par");
}

TEST_F(SaveForm, TheTypesOwnSymmetryIsWrittenAsNoneWithAWarning)
{
    forced_symmetry = 1000;
    put_keys({ENTER});
    EXPECT_EQ(save_parameters_entry(), 1);
    EXPECT_NE(file_text("t.par").find(" symmetry=none"), std::string::npos);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Regenerate before <b> to get correct symmetry"}));
    forced_symmetry = 999;
}

// The makepar job: no form and no screen; an entry of the colours alone
// holds the colours even though no image (and no colour count) was read.
TEST_F(SaveForm, MakeparWritesWithoutTheFormAndColoursAloneHoldTheColours)
{
    makepar_mode = 1;
    makepar_colors_only = 1;
    file_colors = 0;
    std::strcpy(par_entry_name, "pal");
    const int depth = screen_stack_depth;
    EXPECT_EQ(makepar_save_entry(parmfile, par_entry_name), 0);
    EXPECT_EQ(screen_stack_depth, depth);
    const std::string text = file_text("t.par");
    EXPECT_EQ(text.rfind("pal                {\n  colors=", 0), 0u) << text;
    EXPECT_EQ(text.find("reset="), std::string::npos);

    // An image of no colours records none.
    makepar_colors_only = 0;
    std::strcpy(par_entry_name, "plain");
    testing::internal::CaptureStderr();
    EXPECT_EQ(makepar_save_entry(parmfile, par_entry_name), 0);
    testing::internal::GetCapturedStderr();
    const std::string both = file_text("t.par");
    const std::string plain = both.substr(both.find("plain"));
    EXPECT_EQ(plain.find("colors="), std::string::npos) << plain;
    EXPECT_NE(plain.find("reset=2004"), std::string::npos) << plain;
    EXPECT_TRUE(boxes().empty());
    makepar_mode = 0;
}

TEST(ColoursToRecord, FollowTheColoursTheImageUses)
{
    struct Case {
        int16_t colors, in, out;
        int32_t distest;
        int16_t decomposition;
        int16_t potential_on_value;
        double potential_max;
        int16_t expected;
    } cases[] = {
        {256, 1, -1, 0, 0, 0, 0, 256},  {16, 1, -1, 0, 0, 0, 0, 16},   {16, 40, -1, 0, 0, 0, 0, 41},
        {16, 1, 99, 0, 0, 0, 0, 100},   {16, 1, -1, -70, 0, 0, 0, 71}, {16, 1, -1, 0, 64, 0, 0, 64},
        {16, 1, -1, 0, 0, 1, 200, 201}, {256, 300, -1, 0, 0, 0, 0, 256},
    };
    for (const Case& c : cases) {
        color_count = c.colors;
        inside = c.in;
        outside = c.out;
        distest_value = c.distest;
        decomp[0] = c.decomposition;
        potential_on = c.potential_on_value;
        potential[0] = c.potential_max;
        EXPECT_EQ(colors_to_record(), c.expected) << c.colors << " " << c.in << " " << c.out;
    }
    color_count = 256;
    inside = 1;
    outside = -1;
    distest_value = 0;
    decomp[0] = 0;
    potential_on = 0;
    potential[0] = 0;
}

TEST(DefaultColoursAnswer, MapsKeepTheirWholeName)
{
    recordcolors = 'a';
    color_state = 2;
    std::strcpy(color_file, "maps/a_rather_long_map_name.map");
    EXPECT_EQ(default_colors_answer(), "@a_rather_long_map_name.map");
    color_state = 3;
    EXPECT_EQ(default_colors_answer(), "y");
    recordcolors = 'c';
    EXPECT_EQ(default_colors_answer(), "@a_rather_long_map_name.map");
    color_state = 1;
    EXPECT_EQ(default_colors_answer(), "y");
    color_state = 0;
    recordcolors = 'a';
}
