// The text-mode host's utilities: the far-block probe against the largest
// block that can really be had, the attribute editor's keys on the text
// window's cells, the command-interpreter escape with and without COMSPEC,
// and the memory report on a captured console.
#include "files/dos_utilities.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/history.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "services/global_blocks.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text_test_support.h"
#include "state/keyword_state.h"
#include "support/scratch_dir.h"

namespace {

// Holds all that the code under test prints through print_to_console, across calls, so a test can
// compare the whole output or search it. It is file-wide because the hook is a plain function with
// no object to write to; SetUp empties it before each test.
std::string console;
// Takes the place of print_to_console: formats one call and appends it to console. vsnprintf cuts
// a single call's text at 1023 characters, while console itself may grow past that.
int16_t capture_console(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    console += text;
    return 0;
}

// Puts the capturing hook in place before each test. TearDown also resets the spawn hook, the test
// environment and the script, so the tests change those without undoing them, even when an ASSERT
// leaves a test early.
class ConsoleCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.clear();
        print_to_console = capture_console;
    }
    void TearDown() override
    {
        print_to_console = default_print_to_console;
        spawn_command_shell = default_spawn_command_shell;
        clear_test_environment();
        script::reset();
    }
};

TEST_F(ConsoleCapture, LargestFarBlockIsWithinOneByteOfTheLargestAllocation)
{
    // The probe may fall one byte short but no more: a block of the found size must be had and one
    // two bytes larger must not. With a cap of 4097, an answer of 4096 passes because 4098 is
    // refused, while 4095 would fail because 4097 can still be had.
    for (int64_t cap : {300000, 4097, 1}) {
        script::cap_global_alloc(cap);
        const int32_t found = largest_far_block();
        void* block = alloc_global_block(found);
        EXPECT_NE(block, nullptr) << cap;
        free_global_block(block);
        void* beyond = alloc_global_block(found + 2);
        EXPECT_EQ(beyond, nullptr) << cap;
        // EXPECT_EQ does not stop the test, so a block that was had against expectation is still
        // given back here.
        free_global_block(beyond);
        if (cap == 300000) {
            EXPECT_GE(found, 299000);
        }
    }
}

TEST_F(ConsoleCapture, MemoryReportOnTheConsole)
{
    script::cap_global_alloc(300000);
    // TearDown does not restore maxhistory, so it is kept here and put back after the report. Ten
    // makes the expected history figure 10 * HISTORY_BYTES.
    const int16_t kept = maxhistory;
    maxhistory = 10;
    // Probed under the same cap as the report, before it runs, so both should arrive at the same
    // figure.
    const std::string far_bytes = " " + std::to_string(largest_far_block()) + " FAR bytes free ";
    batch = 1;   // the key wait backs out
    memory_info_screen();
    batch = 0;
    maxhistory = kept;
    // Searching backwards from position 0 can match only at the very start, so the report has to
    // open with this line.
    EXPECT_EQ(console.rfind("\n CPU type: ", 0), 0u);
    EXPECT_NE(console.find(far_bytes), std::string::npos) << console;
    EXPECT_NE(console.find("\n " + std::to_string(10 * HISTORY_BYTES) +
                           " used by HISTORY structure\n 0 video table used\n\n"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find(" NEAR bytes free \n"), std::string::npos);
    EXPECT_GT(stack_available(), 1024);
}

TEST_F(ConsoleCapture, WithoutComspecTheConsoleSaysSo)
{
    set_test_environment("COMSPEC", nullptr);
    // A lambda without captures is needed for the function pointer, so the count it raises must be
    // static, and is zeroed for repeated runs.
    static int spawned;
    spawned = 0;
    spawn_command_shell = [](int16_t, const char*, const char*) -> int16_t { ++spawned; return 0; };
    shell_to_command_interpreter();
    EXPECT_EQ(console, "Cannot find COMMAND.COM.\n");
    EXPECT_EQ(spawned, 0);
}

// A directory path of more than 200 characters comes back whole after the
// interpreter (here a fixture that wanders off to "/"); with the program's
// own service no process starts at all.
TEST_F(ConsoleCapture, InterpreterEscapeRestoresALongDirectory)
{
    // The body answers with an empty string when all went well, otherwise with words naming the
    // step that failed.
    test_support::in_scratch_process("comspec", [](const std::string& root) -> std::string {
        // Each turn adds 41 characters: a root of 20 grows to 61, 102, 143, 184 and then 225,
        // where the loop ends.
        std::string deep = root;
        while (deep.size() <= 200) deep += "/" + std::string(40, 'd');
        std::filesystem::create_directories(deep);
        if (chdir(deep.c_str()) != 0) return "chdir";
        const std::string marker = root + "/started";
        const std::string script_path = root + "/interpreter.sh";
        std::FILE* f = std::fopen(script_path.c_str(), "w");
        std::fprintf(f, "#!/bin/sh\ntouch %s\n", marker.c_str());
        std::fclose(f);
        // Without the execute bit the script could not run, and a missing marker would prove
        // nothing.
        chmod(script_path.c_str(), 0755);
        set_test_environment("COMSPEC", script_path.c_str());

        static std::string given;
        // Reports chdir's 0 as success but leaves the process in "/", so only the caller's own
        // restoring can bring it back to deep.
        spawn_command_shell = [](int16_t, const char* path, const char*) -> int16_t {
            given = path;
            return int16_t(chdir("/"));
        };
        shell_to_command_interpreter();
        if (given != script_path) return "interpreter not handed over: " + given;
        if (std::filesystem::current_path().string() != deep) return "not restored: " + std::filesystem::current_path().string();

        // COMSPEC still names the runnable script, so the marker file would appear if the default
        // service started it.
        spawn_command_shell = default_spawn_command_shell;
        shell_to_command_interpreter();
        if (std::filesystem::exists(marker)) return "a process started";
        if (std::filesystem::current_path().string() != deep) return "moved";
        if (!console.empty()) return "console: " + console;
        return "";
    });
}

// Fills the window with running letters in attribute 0x1E and keeps copies of both arrays, so a
// test can show which cells changed and that the others did not.
class AttributeEditor : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        stackscreen();
        for (int i = 0; i < TEXT_COLUMNS * TEXT_ROWS; ++i) {
            text_cells[i] = uint8_t('a' + i % 26);
            text_attrs[i] = 0x1E;
        }
        text_cells_ready = 1;
        std::memcpy(cells_before, text_cells, sizeof cells_before);
        std::memcpy(attrs_before, text_attrs, sizeof attrs_before);
    }
    uint8_t cells_before[TEXT_COLUMNS * TEXT_ROWS];
    uint8_t attrs_before[TEXT_COLUMNS * TEXT_ROWS];
    // Index of a cell in the row-by-row arrays: cell(2, 4) is 2 * TEXT_COLUMNS + 4.
    static int cell(int row, int column) { return row * TEXT_COLUMNS + column; }
};

TEST_F(AttributeEditor, DigitBeforeAnyBlockChangesTheFirstCellOnly)
{
    debugflag = 420;
    text_test::put_keys({'5', keys::escape});
    text_attribute_editor();
    EXPECT_EQ(debugflag, 420);
    // The digit replaces the low four bits, the foreground, and keeps the background: 0x1E becomes
    // 0x15.
    EXPECT_EQ(text_attrs[0], 0x15);
    EXPECT_EQ(std::memcmp(text_attrs + 1, attrs_before + 1, sizeof text_attrs - 1), 0);
    EXPECT_EQ(std::memcmp(text_cells, cells_before, sizeof text_cells), 0);
}

TEST_F(AttributeEditor, BlockColoursAndCharacters)
{
    // Block rows 1-2, columns 2-4: Space then "c" (lower case) sets the
    // background; "9" then sets the foreground; Enter writes "#" at (2, 4).
    text_test::put_keys({keys::down, keys::right, keys::right, ',', keys::down, keys::right, keys::right, '.', ' ',
                         'c', '9', keys::enter, '#', keys::escape});
    text_attribute_editor();
    for (int r = 0; r < TEXT_ROWS; ++r)
        for (int c = 0; c < TEXT_COLUMNS; ++c) {
            // The moves mark corners at (1, 2) with "," and (2, 4) with ".", both inclusive.
            // Inside, "c" turns 0x1E into 0xCE and "9" turns that into 0xC9.
            const bool inside = r >= 1 && r <= 2 && c >= 2 && c <= 4;
            EXPECT_EQ(text_attrs[cell(r, c)], inside ? 0xC9 : 0x1E) << r << "," << c;
        }
    EXPECT_EQ(text_cells[cell(2, 4)], '#');
    EXPECT_EQ(std::memcmp(text_cells, cells_before, size_t(cell(2, 4))), 0);
}

TEST_F(AttributeEditor, SamplesShowEachAttributeAndTheScreenComesBack)
{
    show_attribute_samples();
    for (int attribute : {0x00, 0x07, 0x3A, 0x7F}) {
        // Sixteen samples to a row, each two columns wide: 0x3A stands at row 3, column 20, as the
        // digits "3A" in its own attribute.
        const int at = cell(attribute / 16, (attribute % 16) * 2);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", attribute);
        EXPECT_EQ(text_cells[at], digits[0]);
        EXPECT_EQ(text_cells[at + 1], digits[1]);
        EXPECT_EQ(text_attrs[at], attribute);
        EXPECT_EQ(text_attrs[at + 1], attribute);
    }
    // The samples end at 0x7F in row 7, columns 30 and 31, so the first cell below them and the
    // first to their right must be blank.
    EXPECT_EQ(text_cells[cell(8, 0)], ' ');
    EXPECT_EQ(text_cells[cell(0, 32)], ' ');

    // The direct call leaves the samples on the screen, so the start picture is put back by hand.
    // The editor's own "/" is then held to restoring it by itself.
    std::memcpy(text_cells, cells_before, sizeof text_cells);
    std::memcpy(text_attrs, attrs_before, sizeof text_attrs);
    text_test::put_keys({'/', 'x', keys::escape});
    text_attribute_editor();
    EXPECT_EQ(std::memcmp(text_cells, cells_before, sizeof text_cells), 0);
    EXPECT_EQ(std::memcmp(text_attrs, attrs_before, sizeof text_attrs), 0);
}

}   // namespace
