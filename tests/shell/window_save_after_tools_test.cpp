// A GIF save made after a tool window was opened and closed, with the
// engine loop running as the program runs it: each command comes when the
// loop is idle, as a person chooses them one after the other.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "services/dib.h"
#include "shell/tool_windows.h"
#include "shell/zoom.h"
#include "spine_test_support.h"
#include "support/gif_pixels.h"
#include "support/scratch_dir.h"

namespace {

using namespace spine_test;
using test_support::GifPixels;
using test_support::read_gif_pixels;

class SaveAfterTools : public ::testing::Test {
protected:
    test_support::ScratchDir dir{"save_tools"};
    void SetUp() override
    {
        reset_program_state();
        set_test_environment("XDG_CONFIG_HOME", dir.path().c_str());
    }
    void TearDown() override { reset_program_state(); }
};

std::vector<std::string> box_texts()
{
    std::vector<std::string> texts;
    for (const auto& e : headless::events_of(headless::EventKind::Box))
        texts.push_back(e.text);
    return texts;
}

// The commands of a case, each chosen when the loop waits for the user:
// the loop has run the one before and found nothing more to do.
std::vector<uint16_t> pending_commands;
int16_t (*loop_wait)() = nullptr;

int16_t choose_the_next_command_and_wait()
{
    if (!pending_commands.empty()) {
        script::post_menu(pending_commands.front(), main_window);
        pending_commands.erase(pending_commands.begin());
    }
    return loop_wait();
}

TEST_F(SaveAfterTools, AGifSaveAfterAToolWindowWasOpenedAndClosedHoldsEveryRow)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> before;   // commands before File/Save As
    };
    const Case cases[] = {
        {"no tool window", {}},
        {"coordinate box opened and closed", {1002, 1002}},
        {"zoom bar opened and closed", {1003, 1003}},
        {"both", {1003, 1002, 1003, 1002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        set_test_environment("XDG_CONFIG_HOME", dir.path().c_str());
        const std::string path = dir.path() + "/saved.gif";
        std::remove(path.c_str());
        pending_commands = c.before;
        pending_commands.push_back(102);
        pending_commands.push_back(105);
        script::answer_file(path);
        TestCalculation& calc = test_calculation();
        calc.on_complete = nullptr;
        loop_wait = wait_for_event;
        wait_for_event = choose_the_next_command_and_wait;
        EXPECT_EQ(run_program({}), 0);
        wait_for_event = loop_wait;
        EXPECT_EQ(calc.calls, 1) << "no command of the sequence starts a calculation";
        for (const std::string& text : box_texts())
            EXPECT_EQ(text.find("interrupted"), std::string::npos) << text;
        EXPECT_EQ(coord_box_open, 0);
        EXPECT_EQ(zoom_bar_open, 0);
        // Every row of the image is in the file, as the bitmap holds it.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> bytes(1 << 20);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        const GifPixels gif = read_gif_pixels(bytes);
        ASSERT_EQ(gif.width, xdots);
        ASSERT_EQ(gif.height, ydots);
        ASSERT_EQ(gif.pixels.size(), size_t(xdots) * size_t(ydots)) << "rows missing";
        int differing = 0;
        for (int16_t row = 0; row < ydots; ++row)
            for (int16_t col = 0; col < xdots; ++col)
                differing += gif.pixels[size_t(row) * size_t(xdots) + size_t(col)] != dib_get_pixel(col, row);
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
