// The program shown by the Qt display on the test's own thread (Qt
// offscreen): the platform and program state a run starts from, and the
// whole program (WinMain) run with arguments while a user at the window
// acts each time the program waits for input.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/qt/qt_display.h"
#include "platform/windows.h"
#include "qt/qt_application.h"
#include "services/dib.h"
#include "services/memory_manager.h"
#include "services/neighbour_services.h"
#include "shell/deferred_commands.h"
#include "shell/engine_loop.h"
#include "shell/main_window_proc.h"
#include "shell/startup.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace qt_test {

// The platform and the program's state as a run of the program finds them,
// its settings under `config` (XDG_CONFIG_HOME), and the Qt display
// attached on this thread.
inline void reset_program(const std::string& config)
{
    application();
    headless::reset();
    script::reset();
    reset_window_manager();
    // The handles an earlier test's instance took go with its memory.
    for (int16_t* handle : {&gene_table_handle, &gene_save_handle, &history_ring}) {
        if (*handle != 0)
            free_handle(*handle);
        *handle = 0;
    }
    reset_memory();
    image_bits = nullptr;
    work_buffer = nullptr;
    work_buffer_handle = 0;
    icon_bits = 0;
    set_display_colors(256);
    clear_test_environment();
    set_test_environment("XDG_CONFIG_HOME", config.c_str());
    reset_neighbour_services();
    reset_main_window_state();
    command_pending = calc_requested = reinit_requested = 0;
    release = 2004;
    qt_display::attach_same_thread();
}

// The user at the window: the Qt display shows the program, and each time
// the program waits for input the next of the user's steps runs (with Qt's
// events handled first).  A step returns true once it has done its part;
// until then it runs again at every wait.  The last step ends the program.
// A step that waits in vain for a minute, or a wait with no step left,
// ends the test program with a failure (only a hang comes there).
class UserAtTheWindow : public display::Display {
public:
    using Step = std::function<bool()>;

    explicit UserAtTheWindow(std::vector<Step> steps) : steps_(steps.begin(), steps.end())
    {
        display::set_current(this);
    }
    ~UserAtTheWindow() override { display::set_current(&qt_display::instance()); }

    void change(const display::Change& c) override { qt().change(c); }
    display::Answer request(const display::Request& r) override { return qt().request(r); }
    void on_queue_poll(uint64_t poll_number) override { qt().on_queue_poll(poll_number); }
    bool input_may_come() override
    {
        const bool may = qt().input_may_come();
        QApplication::processEvents();
        const auto now = std::chrono::steady_clock::now();
        if (steps_.empty())
            give_up("the program waits for input and the user has nothing more to do");
        if (!started_)
            step_start_ = now;
        started_ = true;
        if (steps_.front()()) {
            steps_.pop_front();
            ++done_;
            started_ = false;
        } else if (now - step_start_ > std::chrono::seconds(60)) {
            give_up("step " + std::to_string(done_ + 1) + " of the user waited a minute in vain");
        }
        return may;
    }
    // The steps done so far.
    int done() const { return done_; }

private:
    static display::Display& qt() { return qt_display::instance(); }
    [[noreturn]] static void give_up(const std::string& why)
    {
        std::fprintf(stderr, "FAILED: %s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::deque<Step> steps_;
    std::chrono::steady_clock::time_point step_start_;
    bool started_ = false;
    int done_ = 0;
};

// Runs the program (WinMain) with the arguments after the program's name;
// its result.
inline int run_program(std::vector<std::string> args)
{
    args.insert(args.begin(), "pelgrave");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    first_time_init = 1;
    keep_command_line(int(argv.size()), argv.data());
    return WinMain(1, 0, "", SW_SHOWNORMAL);
}

// The image of the window, row by row (its colour indexes).
inline std::vector<uint8_t> image_pixels()
{
    std::vector<uint8_t> out;
    for (int16_t y = 0; y < ydots; ++y)
        for (int16_t x = 0; x < xdots; ++x)
            out.push_back(uint8_t(dib_get_pixel(x, y)));
    return out;
}

// File/Exit chosen, as a display reports the choice.
inline void choose_exit() { script::post_menu(105, main_window); }

// The window's image is drawn whole and the program waits.
inline bool image_complete() { return calc_status == 4; }

}  // namespace qt_test
