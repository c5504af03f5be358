// Start-up: the memory cap, the display's colours, the processor words, the
// help file path, and batch runs (in-process and the program itself).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "files/comments.h"
#include "files/math_error.h"
#include "platform/runtime.h"
#include "services/cleanup.h"
#include "state/display_state.h"
#include "services/help_file_path.h"
#include "services/machine.h"
#include "spine_test_support.h"

namespace {

using namespace spine_test;

class SpineStartup : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override
    {
        set_global_alloc_cap(-1);
        set_module_file_name(nullptr);
        headless::set_batch_mode(false);
        reset_program_state();
    }
};

std::vector<std::string> box_texts()
{
    std::vector<std::string> texts;
    for (const headless::Event& e : headless::events_of(headless::EventKind::Box))
        texts.push_back(e.text);
    return texts;
}

TEST_F(SpineStartup, MemoryCapBelowWorkBufferAndTrialBlockRefusesToStart)
{
    set_global_alloc_cap(1350679);
    EXPECT_EQ(run_program({}), 1);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], "There isn't enough available\nmemory to run Pelgrave");
    auto boxes = headless::events_of(headless::EventKind::Box);
    EXPECT_EQ(boxes[0].caption, "Kelvaron For Windows");
    EXPECT_EQ(test_calculation().calls, 0);

    // With room for everything the program starts and draws.
    reset_program_state();
    set_global_alloc_cap(4 * 1024 * 1024);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(test_calculation().calls, 1);
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(SpineStartup, DisplayColoursGiveImageColours)
{
    struct Case {
        int16_t display;   // 0 true colour
        int16_t color_count, usable_colors;
    } cases[] = {{2, 2, 256}, {16, 16, 256}, {256, 256, 236}, {0, 256, 256}};
    for (const Case& c : cases) {
        reset_program_state();
        set_display_colors(c.display);
        EXPECT_EQ(run_program({}), 0) << c.display;
        EXPECT_EQ(color_count, c.color_count) << c.display;
        EXPECT_EQ(usable_colors, c.usable_colors) << c.display;
    }
}

TEST_F(SpineStartup, ProcessorWordsAndWindowsMode)
{
    struct Case {
        DWORD flags;
        int16_t cpu, fpu;
    } cases[] = {
        {WF_PMODE | WF_CPU386 | WF_ENHANCED | WF_80x87, 386, 387},
        {WF_PMODE | WF_CPU486 | WF_ENHANCED, 386, 0},
        {WF_PMODE | WF_CPU286 | WF_STANDARD | WF_80x87, 286, 87},
        {WF_PMODE | WF_CPU186 | WF_STANDARD, 186, 0},
    };
    for (const Case& c : cases) {
        reset_program_state();
        set_win_flags(c.flags);
        EXPECT_EQ(run_program({}), 0);
        EXPECT_EQ(cpu_type, c.cpu);
        EXPECT_EQ(fpu_type, c.fpu);
        EXPECT_EQ(keyboard_check_interval, c.cpu == 386 ? 80 : 30);
    }
    reset_program_state();
    set_win_flags(WF_PMODE | WF_CPU386);
    EXPECT_EQ(run_program({}), 1);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], "This program requires Standard\nor 386-Enhanced Mode");
    cpu_type = 386;
    fpu_type = 387;
}

TEST_F(SpineStartup, TitleAndHelpPath)
{
    set_module_file_name("/opt/kelvaron/bin/pelgrave");
    EXPECT_EQ(run_program({}), 0);
    EXPECT_STREQ(base_title, "Kelvaron for Windows - Vers 20.04");
    EXPECT_STREQ(help_file_path, "/opt/kelvaron/bin/pelgrave.hlp");

    char small[20];
    make_help_path(small, sizeof small);   // "/opt/kelvaron/bin/" is 18 characters
    EXPECT_STREQ(small, "/opt/kelvaron/bin/?");
}

TEST_F(SpineStartup, MathErrorsReachTheProgramsHandler)
{
    set_math_error_handler(nullptr);
    EXPECT_EQ(run_program({}), 0);
    // The program's handler, not the run time's default, answers math errors.
    MathErrorHandler installed = set_math_error_handler(nullptr);
    EXPECT_EQ(installed, &matherr);
}

TEST_F(SpineStartup, EveryArgumentReachesTheKeywordsWhole)
{
    // More than nine arguments, more than 460 characters in all, and one
    // argument of 300 characters: none is cut or dropped.
    std::vector<std::string> args(10, "comment=" + std::string(50, 'x'));
    args.push_back("comment=" + std::string(240, 'y') + "/" + std::string(59, 'z'));
    args.push_back("maxiter=777");
    EXPECT_EQ(run_program(args), 0);
    EXPECT_EQ(maxiter_setting, 777);
    EXPECT_EQ(maxiter, 777);
    EXPECT_EQ(std::string(comment_texts[1], 57), std::string(57, 'z'));
}

// The refused arguments of an interactive run wait for its display: none is
// shown before it attaches (they would go to no window), and each shows in
// its own box, in order, before the first image is drawn; the arguments
// after them still count.
TEST_F(SpineStartup, RefusedArgumentsShowOnceTheDisplayIsThereInOrderBeforeTheFirstImage)
{
    static std::vector<std::string> at_attach, at_first_image;
    at_attach = {"not attached"};
    at_first_image.clear();
    neighbours.attach_display = [] { at_attach = box_texts(); };
    test_calculation().on_start = [] {
        if (test_calculation().calls == 1)
            at_first_image = box_texts();
    };
    EXPECT_EQ(run_program({"maxiterr=5", "type=mandle", "float=maybe", "--help", "maxiter=77"}), 0);
    EXPECT_EQ(at_attach, std::vector<std::string>{});
    const std::string oops = "Oops. I couldn't understand the argument:\n  ";
    EXPECT_EQ(at_first_image, (std::vector<std::string>{oops + "maxiterr=5", oops + "type=mandle",
                                                         oops + "float=maybe", oops + "--help"}));
    EXPECT_EQ(maxiter, 77);
}

TEST_F(SpineStartup, MainWindowFitsTheImageBeforeItIsShown)
{
    // With window sizing on, the window is sized to the image (frames,
    // caption and menu around xdots x ydots) by the time the first image is
    // drawn.
    TempDir config;
    config.write("pelgrave/kvsetup.ini", "[Pelgrave]\nWindowSizing=1\n");
    set_test_environment("XDG_CONFIG_HOME", config.path().c_str());
    static RECT seen;
    static int16_t seen_x, seen_y;
    test_calculation().on_start = [] {
        GetWindowRect(main_window, &seen);
        seen_x = xdots;
        seen_y = ydots;
    };
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(seen.right - seen.left, 2 * GetSystemMetrics(SM_CXFRAME) + seen_x);
    EXPECT_EQ(seen.bottom - seen.top, 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) +
                                          GetSystemMetrics(SM_CYMENU) + seen_y);
}

// ---- Batch runs in-process (the program ends inside the loop) ----

int16_t saving_writer(char* name)
{
    std::fprintf(stderr, "writer saved %s\n", name);
    return 0;
}
int16_t failing_writer(char* name)
{
    std::fprintf(stderr, "writer failed %s\n", name);
    return -1;
}

TEST_F(SpineStartup, BatchRunSavesOnceAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reset_program_state();
            neighbours.save_image_file = saving_writer;
            // A batch run attaches no display: attaching would end with 7.
            neighbours.attach_display = [] { std::_Exit(7); };
            test_calculation().on_complete = nullptr;
            run_program({"batch=yes", "savename=x"});
            std::exit(99);
        },
        ::testing::ExitedWithCode(0), "writer saved x\n(.|\n)*$");
    // The save name reaches the writer in the case it was given.
    EXPECT_EXIT(
        {
            reset_program_state();
            neighbours.save_image_file = saving_writer;
            test_calculation().on_complete = nullptr;
            run_program({"BATCH=YES", "SaveName=MyShot"});
            std::exit(99);
        },
        ::testing::ExitedWithCode(0), "writer saved MyShot\n");
    EXPECT_EXIT(
        {
            reset_program_state();
            neighbours.save_image_file = failing_writer;
            test_calculation().on_complete = nullptr;
            run_program({"batch=yes", "savename=x"});
            std::exit(99);
        },
        ::testing::ExitedWithCode(3), "writer failed x");
    // An image that is not complete is not saved.
    EXPECT_EXIT(
        {
            reset_program_state();
            neighbours.save_image_file = saving_writer;
            neighbours.compute_image = [] () -> int16_t { calc_status = 3; return -1; };
            run_program({"batch=yes"});
            std::exit(99);
        },
        ::testing::ExitedWithCode(3), "");
}

// ---- The program itself ----

struct ProgramRun {
    int status = -1;
    std::string output;
};

ProgramRun run_pelgrave(const std::string& args, const TempDir& scratch)
{
    std::string command = "cd " + scratch.path() + " && XDG_CONFIG_HOME=" + scratch.path() + " " +
                          PELGRAVE_BINARY_DIR "/pelgrave " + args + " 2>&1";
    ProgramRun run;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr)
        run.output += buffer;
    int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(SpineProgram, BadArgumentInBatchEndsWithStatus2)
{
    TempDir scratch;
    ProgramRun run = run_pelgrave("batch=yes maxiter=abc", scratch);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("Oops. I couldn't understand the argument:\n  maxiter=abc"), std::string::npos)
        << run.output;
}

TEST(SpineProgram, BatchRunWritesTheMixedCaseSaveName)
{
    TempDir scratch;
    // Both spellings exist, so a lower-cased name would land in "deep".
    std::filesystem::create_directories(scratch.path() + "/Deep");
    std::filesystem::create_directories(scratch.path() + "/deep");
    ProgramRun run = run_pelgrave("batch=yes SaveName=Deep/MyShot", scratch);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(scratch.path() + "/Deep/MyShot.gif")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/deep/myshot.gif")) << run.output;
}

TEST(SpineProgram, BatchRunEndsWithItsStatus)
{
    // Until the engine and the image writer are both in the build, the run
    // says which part is missing and ends with 3; then it saves kelv001.gif
    // and ends with 0.
    TempDir scratch;
    ProgramRun run = run_pelgrave("batch=yes", scratch);
    if (run.status == 0) {
        EXPECT_TRUE(std::filesystem::exists(scratch.path() + "/kelv001.gif")) << run.output;
    } else {
        EXPECT_EQ(run.status, 3) << run.output;
        EXPECT_NE(run.output.find("not available in this build"), std::string::npos) << run.output;
    }
}

} // namespace

namespace {

TEST_F(SpineStartup, HistoryRingShrinksUntilItFits)
{
    // No disk room: only a ring below 64 KB (far memory) can be had.
    script::set_free_disk(0);
    EXPECT_EQ(run_program({"maxhistory=100"}), 0);
    EXPECT_EQ(maxhistory, 48);   // 48 records of 1352 bytes are 64,896 bytes
    EXPECT_NE(history_ring, 0);
    script::set_free_disk(-1);
}

} // namespace
