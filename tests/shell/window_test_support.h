// Test support for the main window: the spine's clean program state, the
// program's resources and classes, a started instance (main window, image
// buffer, palette) and a per-test configuration folder, without running the
// engine loop.  Tests send messages to main_window directly.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "state/engine_state.h"
#include "platform/headless.h"
#include "platform/windows.h"
#include "shell/deferred_commands.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "shell/ini_settings.h"
#include "shell/main_window.h"
#include "shell/main_window_proc.h"
#include "shell/menus_resources.h"
#include "shell/startup.h"
#include "shell/title_state.h"
#include "shell/tool_windows.h"
#include "shell/zoom.h"
#include "spine_test_support.h"

namespace window_test {

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool register_classes()
{
    WNDCLASS wc;
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = MAINWNDPROC;
    wc.hInstance = 1;
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    wc.lpszMenuName = "PelgravMenu";
    wc.lpszClassName = MAIN_WINDOW_CLASS;
    if (RegisterClass(&wc) == 0)
        return false;
    WNDCLASS tools;
    tools.style = CS_OWNDC;
    tools.lpfnWndProc = MTWNDPROC;
    tools.hInstance = 1;
    tools.lpszMenuName = "MathToolsMenu";
    tools.lpszClassName = MATH_TOOLS_CLASS_NAME;
    return RegisterClass(&tools) != 0;
}

class WindowTest : public ::testing::Test {
protected:
    spine_test::TempDir config;

    void SetUp() override
    {
        spine_test::reset_program_state();
        reset_main_window_state();
        set_test_environment("XDG_CONFIG_HOME", config.path().c_str());
        register_pelgrave_resources();
        ASSERT_TRUE(register_classes());
    }
    void TearDown() override
    {
        reset_main_window_state();
        spine_test::reset_program_state();
    }

    // The INI file of this test's configuration folder, written before start().
    std::string ini_file() const { return config.path() + "/pelgrave/kvsetup.ini"; }
    void write_ini(const std::string& text) const { config.write("pelgrave/kvsetup.ini", text); }

    // Creates the main window and the image (its creation reads the INI).
    void start()
    {
        find_ini_file();
        ASSERT_EQ(start_instance(1, SW_SHOWNORMAL), 1);
        headless::clear_events();
    }

    // Sends a command and, when it was deferred, runs it as the engine loop would.
    void command(WPARAM number, LPARAM lparam = 0)
    {
        SendMessage(main_window, WM_COMMAND, number, lparam);
        if (command_pending != 0) {
            command_pending = 0;
            run_deferred_command();
        }
    }

    std::vector<std::string> box_texts() const
    {
        std::vector<std::string> texts;
        for (const auto& e : headless::events_of(headless::EventKind::Box))
            texts.push_back(e.text);
        return texts;
    }
    // The template names of the dialogs opened, in order.
    std::vector<std::string> dialogs_opened() const
    {
        std::vector<std::string> names;
        for (const auto& e : headless::events_of(headless::EventKind::Dialog))
            names.push_back(e.caption);
        return names;
    }

    UINT menu_state(UINT id) const { return GetMenuState(GetMenu(main_window), id, MF_BYCOMMAND); }
};

} // namespace window_test
