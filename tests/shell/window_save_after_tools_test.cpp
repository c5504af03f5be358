// A GIF save made after a tool window was opened and closed, with the
// engine loop running as the program runs it: each command comes when the
// loop is idle, as a person chooses them one after the other.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/lzw/lzw.h"
#include "services/dib.h"
#include "shell/tool_windows.h"
#include "shell/zoom.h"
#include "spine_test_support.h"
#include "support/scratch_dir.h"

namespace {

using namespace spine_test;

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

// The pixels of the file's one image (empty when it is not a GIF whose
// image data ends with its end code).
struct GifPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

GifPixels read_gif_pixels(const std::vector<uint8_t>& bytes)
{
    GifPixels out;
    if (bytes.size() < 13 || std::memcmp(bytes.data(), "GIF", 3) != 0)
        return out;
    size_t at = 13;
    if (bytes[10] & 0x80)
        at += 3u << ((bytes[10] & 7) + 1);
    if (at + 10 > bytes.size() || bytes[at] != ',')
        return out;
    const int width = bytes[at + 5] | bytes[at + 6] << 8, height = bytes[at + 7] | bytes[at + 8] << 8;
    at += 10;
    struct Source {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } source{&bytes, at};
    // Made in place: the decoder keeps pointers into itself, which a copy
    // from a temporary would leave pointing at the temporary.
    const auto decoder = std::make_unique<lzw::Decoder>();
    lzw::Decoder& d = *decoder;
    d.source.user = &source;
    d.source.get_byte = [](void* user) {
        auto* s = static_cast<Source*>(user);
        return s->at < s->bytes->size() ? int((*s->bytes)[s->at++]) : -1;
    };
    d.source.get_bytes = [](void* user, uint8_t* buffer, int count) {
        auto* s = static_cast<Source*>(user);
        int n = 0;
        while (n < count && s->at < s->bytes->size())
            buffer[n++] = (*s->bytes)[s->at++];
        return n;
    };
    std::vector<uint8_t> pixels;
    d.rows.user = &pixels;
    d.rows.put_row = [](void* user, const uint8_t* row, int length) {
        auto* p = static_cast<std::vector<uint8_t>*>(user);
        p->insert(p->end(), row, row + length);
        return 0;
    };
    if (lzw::decoder(d, width) != 0)
        return out;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return out;
}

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
