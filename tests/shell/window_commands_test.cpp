// The main window's command table: which commands run at once and which are
// deferred, the menu ticks, the cycling keys and the rows whose dialog or
// screen is not built yet.
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "window_test_support.h"

#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "shell/cycling.h"
#include "services/dib.h"
#include "services/messages.h"
#include "services/text/text_screens.h"
#include "files/help_core/help_labels.h"
#include "files/help_reader.h"
#include "files/help_viewer.h"
#include "services/text/text_window.h"
#include "services/palette.h"

namespace {

using namespace window_test;

class WindowCommands : public WindowTest {};

struct CommandRow {
    int command;
    bool deferred;
};

// Every command of the table: deferred ones are stored, immediate ones are not.
const CommandRow command_rows[] = {
    {100, true},  {101, true},  {102, true},  {103, true},  {104, true},  {105, true},  {106, false},
    {107, false}, {108, false}, {109, false}, {113, true},  {114, true},  {115, true},  {116, true},
    {117, true},  {118, true},  {119, true},  {172, true},  {173, true},  {174, true},  {175, true},
    {176, true},  {177, true},  {178, true},  {179, true},  {180, true},  {181, false}, {182, true},
    {183, true},  {201, false}, {340, false}, {401, true},  {500, false}, {501, false}, {502, false},
    {503, false}, {504, false}, {505, false}, {506, false}, {507, false}, {508, false}, {509, false},
    {510, true},  {511, true},  {512, true},  {513, true},  {514, true},  {515, true},  {516, true},
    {517, true},  {518, true},  {519, true},  {520, true},  {521, true},  {522, true},  {523, true},
    {524, true},  {525, false}, {526, false}, {527, true},  {528, true},  {529, true},  {530, true},
    {534, true},  {535, true},  {536, true},  {598, false}, {599, false}, {1001, true}, {1002, true},
    {1003, true}, {1004, true}, {1007, true}, {1060, true},
};

TEST_F(WindowCommands, EveryCommandIsImmediateOrDeferredAsTheTableSays)
{
    start();
    for (const CommandRow& row : command_rows) {
        SCOPED_TRACE(row.command);
        command_pending = 0;
        deferred_command = DeferredCommand{};
        zoom_box_shown = 1;
        zoom_box = RECT{10, 10, 50, 40};
        cycling_active = 2;   // a deferred command stops cycling
        SendMessage(main_window, WM_COMMAND, WPARAM(row.command), 77);
        if (row.deferred) {
            EXPECT_EQ(command_pending, 1);
            EXPECT_EQ(deferred_command.wParam, WPARAM(row.command));
            EXPECT_EQ(deferred_command.lParam, 77);
            EXPECT_EQ(deferred_command.message, WM_COMMAND);
            EXPECT_EQ(deferred_command.window, main_window);
            EXPECT_EQ(zoom_box_shown, 0) << "the zoom box is removed";
            EXPECT_EQ(cycling_active, 0);
        } else {
            EXPECT_EQ(command_pending, 0);
            EXPECT_EQ(deferred_command.wParam, WPARAM(0));
        }
    }
    // Numbers outside the table do nothing at all.
    for (int other : {0, 110, 184, 531, 600, 999, 1005}) {
        command_pending = 0;
        zoom_box_shown = 1;
        SendMessage(main_window, WM_COMMAND, WPARAM(other), 0);
        EXPECT_EQ(command_pending, 0) << other;
        EXPECT_EQ(zoom_box_shown, 1) << other;
    }
    zoom_box_shown = 0;
}

TEST_F(WindowCommands, CloseDefersTheExitCommand)
{
    start();
    SendMessage(main_window, WM_CLOSE, 0, 0);
    EXPECT_EQ(command_pending, 1);
    EXPECT_EQ(deferred_command.wParam, WPARAM(105));
    command_pending = 0;
    run_deferred_command();
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(destroyed_window, main_window);
}

TEST_F(WindowCommands, PromptStyleCommandsTickTheirItemAndWriteTheSetting)
{
    start();
    command(599);
    EXPECT_EQ(text_prompts_mode, 1);
    EXPECT_TRUE(menu_state(599) & MF_CHECKED);
    EXPECT_FALSE(menu_state(598) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("KelvaronMenus=True"), std::string::npos);
    command(598);
    EXPECT_EQ(text_prompts_mode, 0);
    EXPECT_TRUE(menu_state(598) & MF_CHECKED);
    EXPECT_FALSE(menu_state(599) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("KelvaronMenus=False"), std::string::npos);
    // The menu shows the mode the engine has when it opens.
    text_prompts_mode = 1;
    pixel_by_pixel = 1;
    SendMessage(main_window, WM_INITMENU, GetMenu(main_window), 0);
    EXPECT_TRUE(menu_state(599) & MF_CHECKED);
    EXPECT_FALSE(menu_state(598) & MF_CHECKED);
    EXPECT_TRUE(menu_state(180) & MF_CHECKED);
}

TEST_F(WindowCommands, OrbitKeyActsOnlyWithPixelByPixelUpdates)
{
    start();
    pixel_by_pixel = 0;
    command(181);
    EXPECT_EQ(orbit_requested, 0);
    pixel_by_pixel = 1;
    command(181);
    EXPECT_EQ(orbit_requested, 1);
}

TEST_F(WindowCommands, PixelByPixelTogglesAndWritesItsSetting)
{
    start();
    pixel_by_pixel = 0;
    command(180);
    EXPECT_EQ(pixel_by_pixel, 2);
    EXPECT_TRUE(menu_state(180) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("PixelByPixel=True"), std::string::npos);
    command(180);
    EXPECT_EQ(pixel_by_pixel, 0);
    EXPECT_FALSE(menu_state(180) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("PixelByPixel=False"), std::string::npos);
}

struct CyclingDisplay {
    int16_t has_palette;
    int16_t colors;
    bool cycles;
};

TEST_F(WindowCommands, CyclingKeysNeedAPaletteOfSixteenColoursOrMore)
{
    start();
    const CyclingDisplay displays[] = {{0, 256, false}, {1, 2, false}, {1, 15, false}, {1, 16, true},
                                       {1, 256, true}};
    for (const CyclingDisplay& d : displays) {
        for (int key : {503, 504, 505, 506}) {
            SCOPED_TRACE(testing::Message() << d.has_palette << "/" << d.colors << " key " << key);
            palette_device = d.has_palette;
            device_colors = d.colors;
            cycling_active = 0;
            headless::clear_events();
            command(key);
            EXPECT_EQ(cycling_active, d.cycles ? 1 : 0);
            auto boxes = box_texts();
            if (d.cycles) {
                EXPECT_TRUE(boxes.empty());
            } else {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0], "I'm sorry, but color-cycling \nrequires a palette-based\nvideo driver");
            }
        }
        // The menu grays the cycling dialog on the same displays.
        SendMessage(main_window, WM_INITMENU, GetMenu(main_window), 0);
        EXPECT_EQ((menu_state(177) & MF_GRAYED) != 0, !d.cycles);
    }
}

TEST_F(WindowCommands, CyclingDirectionsStepsAndSpeed)
{
    start();
    palette_device = 1;
    device_colors = 256;
    command(504);
    EXPECT_EQ(cycle_direction, -1);
    command(505);
    EXPECT_EQ(cycle_direction, 1);
    // Space stops running cycling and asks for the image to resume.
    cycling_active = 1;
    resume_requested = 0;
    command(503);
    EXPECT_EQ(cycling_active, 0);
    EXPECT_EQ(resume_requested, 1);
    // Enter without a zoom refills the colours once.
    cycle_random = 0;
    command(506);
    EXPECT_EQ(cycle_random, 2);
    EXPECT_EQ(cycling_active, 1);
    // Up and down change the delay in steps of 5 within 5..100.
    cycle_delay = 10;
    command(507);
    EXPECT_EQ(cycle_delay, 5);
    command(507);
    EXPECT_EQ(cycle_delay, 0);
    command(507);
    EXPECT_EQ(cycle_delay, 0);
    cycle_delay = 98;
    command(508);
    EXPECT_EQ(cycle_delay, 103);
    command(508);
    EXPECT_EQ(cycle_delay, 103);
    // "<" and ">" step the palette once and stop cycling.
    cycling_active = 1;
    color_palette[1][0] = 11;
    color_palette[2][0] = 22;
    command(525);
    EXPECT_EQ(cycling_active, 0);
    EXPECT_EQ(cycle_direction, 1);
    command(526);
    EXPECT_EQ(cycle_direction, -1);
    EXPECT_EQ(color_palette[1][0], 11) << "one step up and one down give the palette back";
    EXPECT_EQ(color_palette[2][0], 22);
}

TEST_F(WindowCommands, SaveCurrentParametersOpensItsForm)
{
    start();
    text_window_init(1, main_window, "Text screens");
    headless::clear_events();
    resume_requested = 0;
    const int16_t kept_topic = help_topic;
    // Escape once the form reads its first key: nothing is written.
    text_window_put_key(27);
    command(522);
    EXPECT_EQ(resume_requested, 1);
    EXPECT_EQ(headless::events_of(headless::EventKind::WindowCreated).size(), 1u);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(help_topic, kept_topic);
    EXPECT_EQ(screen_stack_depth, -1);
    text_window_free();
}

TEST_F(WindowCommands, TabWithTextPromptsShowsTheStatusScreen)
{
    start();
    text_window_init(1, main_window, "Text screens");
    calc_status = 4;
    text_prompts_mode = 1;
    headless::clear_events();
    command(509);
    // The report opened the text window and left it on the key it read.
    EXPECT_EQ(headless::events_of(headless::EventKind::WindowCreated).size(), 1u);
    EXPECT_TRUE(box_texts().empty());
    // No image: nothing opens.
    calc_status = -1;
    headless::clear_events();
    command(509);
    EXPECT_TRUE(headless::events_of(headless::EventKind::WindowCreated).empty());
    text_prompts_mode = 0;
    text_window_free();
}

TEST_F(WindowCommands, TextScreensOf3DParametersAndTheStarfield)
{
    start();
    text_window_init(1, main_window, "Text screens");
    text_prompts_mode = 1;
    color_count = 256;
    struct Case {
        int command;
        uint16_t key;          // the key the screen is left with
        int16_t* flag;         // what the command asks of the loop
    } cases[] = {
        {527, 0x1C0D, &calc_requested}, {527, 0x011B, &calc_requested},
        {528, 0x1C0D, &starfield_requested}, {528, 0x011B, &starfield_requested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " key " << c.key);
        calc_requested = starfield_requested = 0;
        // The form's screen opens over a screen of its own so the key waits.
        stackscreen();
        text_window_put_key(c.key);
        command(c.command);
        EXPECT_EQ(*c.flag, c.key == 0x1C0D ? 1 : 0);
        restore_stacked_screen();
    }
    text_prompts_mode = 0;
    calc_requested = starfield_requested = 0;
    text_window_free();
}

TEST_F(WindowCommands, ResetExitPrintAndTheZoomKinds)
{
    start();
    command(182);
    EXPECT_EQ(reinit_requested, 2);
    reinit_requested = 0;
    command(529);
    EXPECT_EQ(reinit_requested, 2);
    command(516);
    EXPECT_EQ(print_requested, 1);
    command(1007);
    EXPECT_EQ(zoom_kind, 1007);
    EXPECT_TRUE(menu_state(1007) & MF_CHECKED);
    EXPECT_FALSE(menu_state(1060) & MF_CHECKED);
    command(1060);
    EXPECT_EQ(zoom_kind, 1060);
    EXPECT_FALSE(menu_state(1007) & MF_CHECKED);
    EXPECT_TRUE(menu_state(1060) & MF_CHECKED);
    // The out-of-space note of an edit control says so; nothing else does.
    command(401, MAKELPARAM(401, 0x100));
    EXPECT_TRUE(box_texts().empty());
    command(401, MAKELPARAM(401, 0x500));
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], "Out of memory.");
}

TEST_F(WindowCommands, MenuBarAndAcceleratorsHoldEveryItem)
{
    start();
    HMENU menu = GetMenu(main_window);
    ASSERT_NE(menu, HMENU(0));
    const int items[] = {101, 113, 114, 102, 104, 115, 116, 118, 119, 105, 117, 172, 176, 173, 174, 175,
                         178, 179, 177, 180, 182, 598, 599, 1060, 1007, 1003, 1002, 1004, 340, 107, 109, 201, 106};
    for (int id : items)
        EXPECT_NE(menu_state(UINT(id)), 0xFFFFu) << id;
    char text[40];
    GetMenuString(menu, 1007, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Zoom &Out Box");
    EXPECT_EQ(GetMenuItemCount(menu), 6);
    // Keys: case-sensitive characters and virtual keys, keypad apart.
    struct Key {
        bool virtual_key;
        WORD key;
        WORD modifiers;
        int command;
    };
    const Key keys[] = {{false, 'c', 0, 520}, {false, 'C', 0, 503},   {false, 'h', 0, 535},
                        {false, 'H', 0, 536}, {false, 'P', 0, 516},   {false, '@', 0, 521},
                        {true, VK_ADD, 0, 504}, {true, VK_SUBTRACT, 0, 505}, {true, VK_F1, 0, 500},
                        {true, VK_F1, FCONTROL, 501}, {true, VK_INSERT, 0, 529}, {true, VK_DELETE, 0, 510}};
    auto table = pelgrave_accelerators();
    for (const Key& k : keys) {
        bool found = false;
        for (const ACCEL& a : table) {
            bool is_virtual = (a.fVirt & FVIRTKEY) != 0;
            if (is_virtual == k.virtual_key && a.key == k.key && (a.fVirt & FCONTROL) == k.modifiers) {
                EXPECT_EQ(a.cmd, k.command) << k.key;
                found = true;
            }
        }
        EXPECT_TRUE(found) << k.key;
    }
    // Lower-case 'p' is the passes screen, not printing; no accelerator for
    // the main "+" key.
    for (const ACCEL& a : table) {
        if ((a.fVirt & FVIRTKEY) == 0 && a.key == 'p') {
            EXPECT_EQ(a.cmd, 530);
        }
        EXPECT_FALSE((a.fVirt & FVIRTKEY) == 0 && a.key == '+');
    }
}

} // namespace

// The help menu, Ctrl+F1 and the Windows-help commands open the help viewer
// through the guarded way in (there is no Windows help file): at its index,
// and "Using Help" at the viewer's own topic.
TEST_F(WindowCommands, HelpCommandsOpenTheHelpIndexOrTheViewersOwnTopic)
{
    start();
    static std::vector<int16_t> topics;
    static int16_t busy_seen;
    auto saved = help_show;
    help_show = [] {
        topics.push_back(help_topic);
        busy_seen = help_viewer_busy;
        return int16_t{0};
    };
    const struct {
        int command;
        int16_t topic;
    } cases[] = {{107, HS_INDEX}, {108, HS_INDEX}, {109, HS_USING_HELP},
                 {201, HS_INDEX}, {500, HS_INDEX}, {501, HS_INDEX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        topics.clear();
        busy_seen = 0;
        help_topic = 12;
        headless::clear_events();
        command(c.command);
        EXPECT_EQ(topics, std::vector<int16_t>{c.topic});
        EXPECT_EQ(busy_seen, 1);
        EXPECT_EQ(help_topic, 12);
        EXPECT_EQ(help_viewer_busy, 0);
        EXPECT_TRUE(box_texts().empty());
        EXPECT_TRUE(headless::events_of(headless::EventKind::Help).empty());
    }
    help_show = saved;
    help_topic = 0;
}

// Help -> Using Help with the real viewer and help file: the screen shows the
// viewer's own topic, and Escape leaves it.
TEST_F(WindowCommands, UsingHelpShowsTheHelpViewersTopic)
{
    start();
    if (text_window_state == 0)
        text_window_init(1, main_window, "Text screens");
    ASSERT_EQ(help_open_path(PELGRAVE_BINARY_DIR "/kelvaron.hlp"), 0);
    const std::string cells = config.path() + "/using-help.txt";
    ASSERT_TRUE(script::run_script("dumpcells " + cells + "\nkey Escape"));
    command(109);
    const std::string shown = window_test::read_file(cells);
    // Row 1 holds the title.
    const size_t row1 = shown.find('\n') + 1;
    EXPECT_NE(shown.substr(row1, shown.find('\n', row1) - row1).find("Using the Help Viewer"), std::string::npos)
        << shown.substr(0, 400);
    EXPECT_EQ(help_viewer_busy, 0);
    help_close();
    text_window_free();
}

// The help menu chosen while the real viewer is up: no second viewer, and
// the screen stack is back where it was when the viewer leaves.
TEST_F(WindowCommands, TheHelpMenuWhileTheViewerIsUpOpensNoSecondViewer)
{
    start();
    if (text_window_state == 0)
        text_window_init(1, main_window, "Text screens");
    ASSERT_EQ(text_window_state, 1);
    ASSERT_EQ(help_open_path(PELGRAVE_BINARY_DIR "/kelvaron.hlp"), 0);
    static int runs;
    runs = 0;
    auto saved = help_show;
    help_show = [] {
        ++runs;
        return help_show_entry();
    };
    const int16_t depth = screen_stack_depth;
    // The menu comes once the viewer reads the queue; Escape a few reads later.
    script::post_menu(201, main_window, 1);
    script::post_key(VK_ESCAPE, 27, 0, 4);
    command(201);
    // The menu choice was taken while the viewer waited for its key.
    MSG left;
    for (int k = 0; k < 50 && PeekMessage(&left, 0, 0, 0, PM_REMOVE); ++k)
        EXPECT_NE(left.message, WM_COMMAND) << left.message;
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(screen_stack_depth, depth);
    EXPECT_EQ(help_viewer_busy, 0);
    // The viewer left from the index.
    ASSERT_EQ(help_history_count, 1);
    int16_t index;
    uint16_t offset;
    ASSERT_TRUE(help_label_place(HS_INDEX, &index, &offset));
    const uint8_t* place = help_history_area();
    EXPECT_EQ(place[0] | (place[1] << 8), index);
    help_close();
    help_show = saved;
    text_window_free();
}
