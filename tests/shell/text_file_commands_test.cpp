// The main window's file commands with text prompts on (the image and map
// choosers on the text window) and the help menu's viewer.
#include "window_test_support.h"

#include <cstring>
#include <filesystem>

#include "files/color_map_files.h"
#include "files/keyword_rows_3d.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "state/action_flags.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

using namespace window_test;

// Fixture for commands that open a chooser on the text window. The chooser runs inside the
// command, so a test queues its keys first and then issues the command.
class TextFileCommands : public WindowTest {
protected:
    spine_test::TempDir scratch;
    std::string root;

    void SetUp() override
    {
        WindowTest::SetUp();
        // The canonical form has symbolic links resolved, so names can be compared as plain
        // strings; the trailing slash lets file names be appended directly.
        root = std::filesystem::canonical(scratch.path()).string() + "/";
    }
    // The program's start-up with its text window (the tests' start-up leaves
    // the text window out).
    void start_with_text_window()
    {
        // The text window is given main_window, so start() has to come first.
        start();
        text_window_init(1, main_window, "Pelgrave");
    }
    void TearDown() override
    {
        // Also runs after a test that never opened the text window, as the help click test does.
        text_window_free();
        text_prompts_mode = 0;
        WindowTest::TearDown();
    }
    static void enter() { script::post_key(VK_RETURN); }
    static void escape() { script::post_key(VK_ESCAPE); }
    static void type(const char* text)
    {
        // Sends the upper-case letter as key code and the character as written: 'm' goes out as
        // code 77 with character 109. The unsigned char cast keeps toupper within its allowed
        // range.
        for (const char* p = text; *p; ++p)
            script::post_key(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(*p))),
                             static_cast<uint8_t>(*p));
    }
};

int viewer_runs = 0;
// A viewer that, while it runs, gets four more Help clicks.
int16_t clicked_viewer()
{
    // SendMessage returns after the click is handled, so the four clicks arrive while this viewer
    // is still running. Without the busy guard each would enter here again and send four more.
    ++viewer_runs;
    for (int k = 0; k < 4; ++k)
        SendMessage(main_window, WM_COMMAND, 201, 0);
    return 0;
}

}   // namespace

TEST_F(TextFileCommands, HelpClicksWhileTheViewerRunsOpenNoSecondViewer)
{
    start();
    // The hook is global and is put back at the end; the checks are EXPECTs, so a failed one still
    // reaches that line.
    int16_t (*const built_in)() = help_show;
    viewer_runs = 0;
    help_show = clicked_viewer;
    command(201);
    EXPECT_EQ(viewer_runs, 1);
    EXPECT_EQ(help_viewer_busy, 0);
    // A second run, through another help command, shows that the guard is released when the viewer
    // returns.
    command(501);
    EXPECT_EQ(viewer_runs, 2);
    help_show = built_in;
}

TEST_F(TextFileCommands, RestoreThroughTheChooserLoadsASavedImage)
{
    start_with_text_window();
    // The path has to fit in 79 characters, as snprintf cuts anything longer.
    char name[80];
    std::snprintf(name, sizeof name, "%s", (root + "saved.gif").c_str());
    ASSERT_EQ(neighbours.save_image_file(name), 0);
    // Takes the name from the directory, so the test follows whatever file name the writer
    // produced. One file is expected there; with several, the last one visited would be used.
    std::string image;
    for (const auto& e : std::filesystem::directory_iterator(root))
        image = e.path().string();
    ASSERT_NE(image.find(".gif"), std::string::npos);
    headless::clear_events();
    text_prompts_mode = 1;

    // Escape changes nothing.
    std::snprintf(restore_name, sizeof restore_name, "%s", root.c_str());
    load_requested = 0;
    escape();
    command(512);
    EXPECT_EQ(load_requested, 0);
    EXPECT_EQ(std::string(restore_name), root);
    EXPECT_EQ(screen_stack_depth, -1);

    // Enter on the image (the first file) loads it.
    enter();
    // restore_name still holds the directory after the Escape, so the chooser opens at the same
    // place. Now the full path must land in both name variables, with the 3D request left at 0.
    command(512);
    EXPECT_EQ(load_requested, 1);
    EXPECT_EQ(std::string(restore_name), image);
    EXPECT_EQ(std::string(dialog_file_name), image);
    EXPECT_EQ(threed_requested, 0);
    EXPECT_EQ(screen_stack_depth, -1);
}

TEST_F(TextFileCommands, TheMapChooserLoadsAMapOrChangesNothing)
{
    start_with_text_window();
    std::string map;
    for (int k = 0; k < 256; ++k)
        map += std::to_string(k) + " " + std::to_string(255 - k) + " 128\n";
    scratch.write("fixture.map", map);
    text_prompts_mode = 1;
    std::snprintf(map_file_name, sizeof map_file_name, "%s", (root + "fixture.map").c_str());
    // Both start at 0, so the 1 and 2 expected below must come from the command.
    map_specified = 0;
    color_state = 0;
    enter();
    command(523);
    // The palette holds the file's values divided by four: 200 gives 50, 55 gives 13 and 128 gives
    // 32.
    EXPECT_EQ(color_palette[200][0], 200 >> 2);
    EXPECT_EQ(color_palette[200][1], 55 >> 2);
    EXPECT_EQ(color_palette[200][2], 32);
    EXPECT_EQ(std::memcmp(saved_palette, color_palette, sizeof saved_palette), 0);
    EXPECT_EQ(color_state, 2);
    EXPECT_EQ(std::string(color_file), root + "fixture.map");
    EXPECT_EQ(std::string(map_file_name), root + "fixture.map");
    EXPECT_EQ(map_specified, 1);

    // A name that loads nothing keeps everything.
    uint8_t palette_before[256][3], saved_before[256][3];
    std::memcpy(palette_before, color_palette, sizeof palette_before);
    std::memcpy(saved_before, saved_palette, sizeof saved_before);
    // Differs from the 2 that a successful load leaves, so an unwanted change would be noticed.
    color_state = 1;
    map_specified = 0;
    type("missing.map");
    enter();
    command(523);
    EXPECT_EQ(std::memcmp(palette_before, color_palette, sizeof palette_before), 0);
    EXPECT_EQ(std::memcmp(saved_before, saved_palette, sizeof saved_before), 0);
    EXPECT_EQ(color_state, 1);
    EXPECT_EQ(map_specified, 0);
    EXPECT_EQ(std::string(map_file_name), root + "fixture.map");
    bool reported = false;
    // Compares the start of the text; what follows the prefix is left unchecked.
    for (const std::string& text : box_texts())
        reported = reported || text.rfind("Could not load color map", 0) == 0;
    EXPECT_TRUE(reported);
}

// Restore, 3D transform and 3D overlay left with Escape in the chooser: the
// image shown keeps its own 3D state, whatever the command would have set.
TEST_F(TextFileCommands, AnOpenCommandLeftWithEscapeKeepsTheImagesThreeDState)
{
    start_with_text_window();
    text_prompts_mode = 1;
    std::snprintf(restore_name, sizeof restore_name, "%s", root.c_str());
    for (WPARAM number : {WPARAM(512), WPARAM(514), WPARAM(515)}) {
        // Runs with the flags at 0 and at 1, so a command that sets them and one that clears them
        // would both be caught.
        for (int16_t shown : {int16_t(0), int16_t(1)}) {
            SCOPED_TRACE(std::to_string(number) + (shown ? " over a 3D image" : " over a plain image"));
            display_3d = overlay_3d = shown;
            threed_mode = overlay_active = 0;
            // One Escape per pass, six in all, for three commands over two kinds of image.
            escape();
            command(number);
            EXPECT_EQ(load_requested, 0);
            EXPECT_EQ(display_3d, shown);
            EXPECT_EQ(overlay_3d, shown);
            EXPECT_EQ(threed_mode, 0);
            EXPECT_EQ(overlay_active, 0);
        }
    }
    // These are globals, so the last pass's 1 is cleared here.
    display_3d = overlay_3d = 0;
}
