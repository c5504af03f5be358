// The coordinate box, the math-tools window, closing tool windows, and the
// window settings of the INI file.
#include "window_test_support.h"

#include <filesystem>
#include <utility>

#include "platform/files.h"
#include "platform/ini.h"
#include "support/lock_holder.h"
#include "support/special_files.h"
#include "shell/cycling.h"
#include "services/dib.h"
#include "services/neighbour_services.h"
#include "services/palette.h"

namespace {

using namespace window_test;

// The text without its PelgravePosition line (the window's creation reports
// its position, which writes that key).
std::string without_position(std::string text)
{
    size_t at = text.find("PelgravePosition=");
    if (at != std::string::npos)
        text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}

class WindowTools : public WindowTest {
protected:
    std::string item_text(HWND dialog, int16_t id) const
    {
        char text[64];
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    void open_box()
    {
        command(1002);
        ASSERT_EQ(coord_box_open, 1);
        ASSERT_NE(coord_box_window, HWND(0));
    }
    void move_mouse(int16_t x, int16_t y)
    {
        SendMessage(main_window, WM_MOUSEMOVE, 0, MAKELPARAM(WORD(x), WORD(y)));
    }
};

TEST_F(WindowTools, CoordinateBoxModesAndUnits)
{
    start();
    view_xmin = -2.0;
    view_ymax = 1.5;
    pixel_steps[0] = pixel_steps[2] = 0.02L;
    open_box();
    EXPECT_TRUE(menu_state(1002) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("CoordinateBoxOpen=True"), std::string::npos);
    struct Case {
        int mode, unit;
        int16_t x, y, scroll_x, scroll_y;
        const char *first, *second, *label_x, *label_y;
    };
    const Case cases[] = {
        {2002, 2005, 150, 25, 0, 0, "+1", "+1", "x", "y"},
        {2002, 2005, 50, 100, 0, 0, "-1", "-0.5", "x", "y"},
        // The plane's origin in polar form: both "+0".
        {2001, 2005, 100, 75, 0, 0, "+0", "+0", "|z|", "\xD8"},
        {2001, 2005, 150, 25, 0, 0, "+1.4142136", "+45", "|z|", "\xD8"},
        {2001, 2004, 150, 25, 0, 0, "+1.4142136", "+0.78539816", "|z|", "\xD8"},
        {2001, 2006, 150, 25, 0, 0, "+1.4142136", "+50", "|z|", "\xD8"},
        // Pixel mode adds the scroll offsets.
        {2003, 2005, 12, 34, 7, 9, "19", "43", "x", "y"},
        // Rectangular mode also sees the scrolled position: pixel (150, 25).
        {2002, 2005, 140, 20, 10, 5, "+1", "+1", "x", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.unit << " at " << c.x << "," << c.y);
        SendMessage(coord_box_window, WM_COMMAND, WPARAM(c.mode), 0);
        SendMessage(coord_box_window, WM_COMMAND, WPARAM(c.unit), 0);
        scroll_x = c.scroll_x;
        scroll_y = c.scroll_y;
        move_mouse(c.x, c.y);
        EXPECT_EQ(item_text(coord_box_window, 1007), c.first);
        EXPECT_EQ(item_text(coord_box_window, 1008), c.second);
        EXPECT_EQ(item_text(coord_box_window, 1009), c.label_x);
        EXPECT_EQ(item_text(coord_box_window, 1010), c.label_y);
        HMENU menu = GetMenu(coord_box_window);
        ASSERT_NE(menu, HMENU(0));
        EXPECT_TRUE(GetMenuState(menu, UINT(c.mode), MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_EQ((GetMenuState(menu, 2005, MF_BYCOMMAND) & MF_GRAYED) != 0, c.mode != 2001);
    }
    scroll_x = scroll_y = 0;
}

TEST_F(WindowTools, ChoosingTheBoxAgainClosesItAtTheNextMessage)
{
    start();
    open_box();
    HWND box = coord_box_window;
    command(1002);
    EXPECT_EQ(coord_box_close_asked, 1);
    EXPECT_TRUE(IsWindow(box)) << "the box waits for the next message";
    // poll_events closes tool windows after each message it takes.
    neighbours.close_tool_windows = close_tool_windows;
    PostMessage(main_window, WM_NULL, 0, 0);
    poll_events();
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(coord_box_open, 0);
    EXPECT_FALSE(menu_state(1002) & MF_CHECKED);
    EXPECT_NE(read_file(ini_file()).find("CoordinateBoxOpen=False"), std::string::npos);
    // Its system close only asks too.
    open_box();
    SendMessage(coord_box_window, WM_CLOSE, 0, 0);
    EXPECT_EQ(coord_box_close_asked, 1);
}

TEST_F(WindowTools, MathToolsWindowOpensAndClosesByItsCommand)
{
    start();
    command(1001);
    ASSERT_EQ(math_tools_open, 1);
    HWND tools = math_tools_window;
    EXPECT_STREQ(window_class_name(tools), MATH_TOOLS_CLASS_NAME);
    RECT client;
    GetClientRect(tools, &client);
    command(1001);
    EXPECT_EQ(math_tools_open, 0);
    EXPECT_FALSE(IsWindow(tools));
    command(1001);
    SendMessage(math_tools_window, WM_COMMAND, 105, 0);
    EXPECT_EQ(math_tools_open, 0);
}

TEST_F(WindowTools, NoIniGivesTheStartSettings)
{
    start();
    EXPECT_EQ(xdots, 200);
    EXPECT_EQ(ydots, 150);
    EXPECT_EQ(text_prompts_mode, 0);
    EXPECT_EQ(pixel_by_pixel, 0);
    EXPECT_EQ(window_sizing, 0);
    EXPECT_EQ(zoom_kind, 1060);
    EXPECT_TRUE(menu_state(1060) & MF_CHECKED);
    EXPECT_EQ(zoom_bar_open, 0);
    EXPECT_EQ(coord_box_open, 0);
    // Reading wrote nothing, and neither did placing the window: no
    // setting was changed in it.
    EXPECT_FALSE(file_exists(ini_file().c_str()));
}

struct IniCase {
    const char* lines;
    int16_t width, height, prompts, pixels, sizing, kind, bar, box;
};

TEST_F(WindowTools, IniKeysAndTheirTruthRule)
{
    const IniCase cases[] = {
        {"ImageWidth=320\nImageHeight=240\n", 320, 240, 0, 0, 0, 1060, 0, 0},
        {"ZoomOut=yes\n", 200, 150, 0, 0, 0, 1007, 0, 0},
        {"ZoomOut=on\n", 200, 150, 0, 0, 0, 1060, 0, 0},
        {"ZoomOut=1\nKelvaronMenus=TRUE\nPixelByPixel=Yes\n", 200, 150, 1, 1, 0, 1007, 0, 0},
        {"WindowSizing=True\n", 200, 150, 0, 0, 1, 1060, 0, 0},
        {"ZoomBoxOpen=True\nZoomOut=True\nCoordinateBoxOpen=true\n", 200, 150, 0, 0, 0, 1060, 1, 1},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.lines);
        TearDown();
        SetUp();
        write_ini(std::string("; kept\n[Pelgrave]\n") + c.lines);
        const std::string before = read_file(ini_file());
        start();
        EXPECT_EQ(xdots, c.width);
        EXPECT_EQ(ydots, c.height);
        EXPECT_EQ(text_prompts_mode, c.prompts);
        EXPECT_EQ(pixel_by_pixel, c.pixels);
        EXPECT_EQ(window_sizing, c.sizing);
        EXPECT_EQ(zoom_kind, c.kind);
        EXPECT_EQ(zoom_bar_open, c.bar);
        EXPECT_EQ(coord_box_open, c.box);
        EXPECT_EQ((menu_state(1003) & MF_CHECKED) != 0, c.bar != 0);
        EXPECT_EQ((menu_state(1002) & MF_CHECKED) != 0, c.box != 0);
        EXPECT_EQ((menu_state(1004) & MF_CHECKED) != 0, c.sizing != 0);
        if (c.bar == 0) {
            EXPECT_TRUE(menu_state(UINT(c.kind)) & MF_CHECKED);
        }
        EXPECT_EQ(without_position(read_file(ini_file())), before) << "writes are suspended while reading";
    }
}

TEST_F(WindowTools, WritesKeepEveryOtherLine)
{
    const std::string head = "; our settings\r\nmaxiter=300\r\n[Kelvaron]\r\ninside=0\r\n[Pelgrave]\r\n";
    const std::string tail = "ImageWidth=200\r\n[Other]\r\nZoomOut=keep\r\n";
    write_ini(head + "ZoomOut=False\r\n" + tail);
    start();
    zoom_kind = 1007;
    write_zoom_out_setting();
    EXPECT_EQ(without_position(read_file(ini_file())), head + "ZoomOut=True\r\n" + tail);
}

// A settings file named through a symbolic link is rewritten where the link
// points, and the link stays; one that an editor began with a byte-order
// mark keeps it, and its first section is found.
TEST_F(WindowTools, WritesFollowALinkAndKeepAByteOrderMark)
{
    const std::string text = "[Pelgrave]\r\nZoomOut=False\r\n";
    const std::string real = config.path() + "/real.ini";
    config.write("real.ini", text);
    write_ini("");
    std::filesystem::remove(ini_file());
    std::filesystem::create_symlink(real, ini_file());
    start();
    zoom_kind = 1007;
    write_zoom_out_setting();
    EXPECT_TRUE(std::filesystem::is_symlink(ini_file()));
    EXPECT_EQ(without_position(read_file(real)), "[Pelgrave]\r\nZoomOut=True\r\n");

    std::filesystem::remove(ini_file());
    const std::string mark = "\xEF\xBB\xBF";
    write_ini(mark + text);
    zoom_kind = 1007;
    write_zoom_out_setting();
    EXPECT_EQ(without_position(read_file(ini_file())), mark + "[Pelgrave]\r\nZoomOut=True\r\n");
}

TEST_F(WindowTools, ASettingWrittenWithoutAnIniIsReadAtTheNextStart)
{
    start();
    command(599);
    EXPECT_TRUE(file_exists(ini_file().c_str()));
    EXPECT_NE(read_file(ini_file()).find("[Pelgrave]"), std::string::npos);
    // The next start finds it.
    DestroyWindow(main_window);
    text_prompts_mode = 0;
    reset_main_window_state();
    find_ini_file();
    EXPECT_EQ(std::string(ini_path), ini_file());
    HWND again = CreateWindow(MAIN_WINDOW_CLASS, "again", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 1, nullptr);
    ASSERT_NE(again, HWND(0));
    EXPECT_EQ(text_prompts_mode, 1);
}

TEST_F(WindowTools, PositionsAndWindowSizing)
{
    write_ini("[Pelgrave]\nPelgravePosition=33, 44\n");
    start();
    RECT rect;
    GetWindowRect(main_window, &rect);
    EXPECT_EQ(rect.left, 33);
    EXPECT_EQ(rect.top, 44);
    // A move writes the position each time.
    MoveWindow(main_window, 50, 60, 400, 300, TRUE);
    EXPECT_NE(read_file(ini_file()).find("PelgravePosition=50, 60"), std::string::npos);
    // Sizing on fits the window to the image, off shows the scroll bars.
    command(1004);
    EXPECT_EQ(window_sizing, 1);
    EXPECT_TRUE(menu_state(1004) & MF_CHECKED);
    GetWindowRect(main_window, &rect);
    EXPECT_EQ(rect.right - rect.left, 2 * GetSystemMetrics(SM_CXFRAME) + xdots);
    EXPECT_EQ(rect.bottom - rect.top, 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) +
                                          GetSystemMetrics(SM_CYMENU) + ydots);
    EXPECT_NE(read_file(ini_file()).find("WindowSizing=True"), std::string::npos);
    command(1004);
    EXPECT_EQ(window_sizing, 0);
    EXPECT_NE(read_file(ini_file()).find("WindowSizing=False"), std::string::npos);
}

// Only a setting changed in the window is written: a window opened at its
// saved place and closed again leaves the file byte for byte, and a setting
// set to what the file already says (in any spelling of its truth) too.
TEST_F(WindowTools, AWindowThatChangesNothingLeavesTheIniAsItWas)
{
    const std::string ini = "[Pelgrave]\r\nPelgravePosition=33, 44\r\nZoomOut=yes\r\nWindowSizing=1\r\n";
    write_ini(ini);
    start();
    command(1007);
    DestroyWindow(main_window);
    EXPECT_EQ(read_file(ini_file()), ini);
    // A change is written.
    reset_main_window_state();
    start();
    command(1060);
    DestroyWindow(main_window);
    EXPECT_EQ(read_file(ini_file()), "[Pelgrave]\r\nPelgravePosition=33, 44\r\nZoomOut=False\r\nWindowSizing=1\r\n");
}

// A settings file that cannot be written (a directory that refuses the
// copy, a full disk, a refused rename) keeps its bytes, and the run says so
// once, naming the file and the reason, however many changes fail; once
// the file can be written again, the next change is.
TEST_F(WindowTools, AnIniThatCannotBeWrittenIsSaidOnce)
{
    struct Case {
        const char* name;
        FileOp op;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only directory", FileOp::Open, "Permission denied"},
        {"full disk", FileOp::Write, "No space left on device"},
        {"rename refused", FileOp::Rename, "Permission denied"},
    };
    const std::string ini = "[Pelgrave]\r\nPelgravePosition=33, 44\r\nPixelByPixel=False\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_main_window_state();
        write_ini(ini);
        start();
        fail_next_file_op(c.op, "*.kvsetup.ini.*", 1000);
        command(180);   // pixel by pixel on
        open_box();     // the coordinate box
        command(180);   // and off again
        reset_file_faults();
        EXPECT_EQ(read_file(ini_file()), ini);
        const std::vector<std::string> said = box_texts();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "Can't write " + ini_file() + ": " + c.reason +
                               "; window settings changed in this run are not kept");
        command(180);
        EXPECT_NE(read_file(ini_file()).find("PixelByPixel=True"), std::string::npos);
        EXPECT_EQ(box_texts().size(), 1u);
        DestroyWindow(main_window);
    }
}

// A settings file that is no regular file (a FIFO, whose reading waited for a
// writer, or a socket) is read as empty, and a changed setting does not
// replace it: said once, with what it is.
TEST_F(WindowTools, AnIniThatIsNoRegularFileIsNeitherReadNorReplaced)
{
    using test_support::SpecialFile;
    for (const auto& [kind, made] : {std::pair{"FIFO", SpecialFile::fifo}, std::pair{"socket", SpecialFile::socket}}) {
        SCOPED_TRACE(kind);
        reset_main_window_state();
        write_ini("");
        std::filesystem::remove(ini_file());
        ASSERT_TRUE(test_support::make_special_file(ini_file(), made));
        const std::filesystem::file_type type = std::filesystem::status(ini_file()).type();
        start();
        command(180);   // pixel by pixel on
        command(180);   // and off again
        EXPECT_EQ(std::filesystem::status(ini_file()).type(), type);
        const std::vector<std::string> said = box_texts();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], "Can't write " + ini_file() + ": Is a " + kind +
                               ", not a regular file; window settings changed in this run are not kept");
        DestroyWindow(main_window);
        std::filesystem::remove(ini_file());
    }
}

// Another program that keeps the settings file locked past the wait: each
// change is still written, and the run says so once, naming the file and
// its lock, however often it happens again.
TEST_F(WindowTools, ALockKeptByAnotherProgramIsSaidOnceAndTheChangesAreStillWritten)
{
    write_ini("[Pelgrave]\r\nPelgravePosition=33, 44\r\nPixelByPixel=False\r\n");
    start();
    struct ShortWait {
        const int32_t was = profile_lock_wait();
        ShortWait() { set_profile_lock_wait(20); }
        ~ShortWait() { set_profile_lock_wait(was); }
    } short_wait;
    const std::string lock = ini_file() + ".lock";
    const std::string said = "Can't lock " + ini_file() + ": another program keeps " + lock +
                             " locked; window settings are saved without the lock";
    for (int holder_count = 0; holder_count < 2; ++holder_count) {
        SCOPED_TRACE(holder_count);
        {
            test_support::LockHolder holder(lock);
            ASSERT_TRUE(holder.held());
            command(180);   // pixel by pixel on
            EXPECT_NE(read_file(ini_file()).find("PixelByPixel=True"), std::string::npos);
            command(180);   // and off
            EXPECT_NE(read_file(ini_file()).find("PixelByPixel=False"), std::string::npos);
        }
        EXPECT_EQ(box_texts(), std::vector<std::string>{said});
        // With the holder gone the next change has the lock again.
        command(180);
        EXPECT_FALSE(std::filesystem::exists(lock));
        command(180);
    }
    DestroyWindow(main_window);
}

TEST_F(WindowTools, DestroyWritesTheZoomKindAndKeepsTheSystemColoursUnlessTaken)
{
    start();
    command(1007);
    system_colors_replaced = 0;
    color_palette[5][0] = 61;
    default_palette[5][0] = 7;
    DestroyWindow(main_window);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_NE(read_file(ini_file()).find("ZoomOut=True"), std::string::npos);
    // Cycling never took the system colours: nothing is given back, the
    // image keeps its palette.
    EXPECT_EQ(color_palette[5][0], 61);
}

} // namespace
