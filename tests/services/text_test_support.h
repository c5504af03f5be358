// A clean text window over the headless display: a plain owner window, the
// class registered, and unscripted waits that return instead of ending the
// test program.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "state/keyword_state.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "state/display_state.h"
#include "support/headless_window.h"

namespace text_test {

// A display from which input may always come (another thread types).
class LiveDisplay : public display::Display {
public:
    void change(const display::Change&) override {}
    display::Answer request(const display::Request&) override { return {}; }
    bool input_may_come() override { return true; }
};

// Queues key codes into the text window's ring as the window would: a
// character, or 1000 + the scan code.
inline void put_keys(std::initializer_list<int> codes)
{
    for (int code : codes)
        text_window_put_key(static_cast<uint16_t>(code >= 1000 ? (code - 1000) << 8 : code));
}
inline void put_text(const char* text)
{
    for (const char* p = text; *p; ++p)
        text_window_put_key(static_cast<uint8_t>(*p));
}

inline int unscripted_waits = 0;
inline void count_unscripted_wait(const char*, const char*) { ++unscripted_waits; }

class TextWindowTest : public ::testing::Test {
protected:
    HWND owner = 0;

    void SetUp() override
    {
        reset_window_manager();
        headless::reset();
        script::reset();
        reset_memory();
        unscripted_waits = 0;
        display::set_unscripted_wait_handler(count_unscripted_wait);
        batch = 0;
        screen_stack_depth = -1;
        text_origin_row = text_origin_col = 0;
        text_cursor_row = text_cursor_col = 0;
        help_topic = 0;
        help_viewer_busy = 0;
        text_window_state = 0;
        text_window_handle = 0;
        test_support::open_main_window("TextTestOwner", "Owner");
        owner = main_window;
        text_window_init(1, owner, "Text screens");
    }
    void TearDown() override
    {
        while (screen_stack_depth >= 0)
            restore_stacked_screen();
        text_window_free();
        manual_clock_off();
        display::set_unscripted_wait_handler(nullptr);
        script::reset();
        headless::reset();
        reset_window_manager();
        main_window = 0;
        batch = 0;
    }

    // The text of one row of the cells (80 characters).
    static std::string row_text(int row)
    {
        return std::string(reinterpret_cast<const char*>(text_cells) + row * TEXT_COLUMNS, TEXT_COLUMNS);
    }
    // The first row whose text holds `text`, or -1.
    static int find_row(const std::string& text)
    {
        for (int r = 0; r < TEXT_ROWS; ++r)
            if (row_text(r).find(text) != std::string::npos)
                return r;
        return -1;
    }
    // Dispatches whatever is queued (a paint, keys) without waiting.
    static void pump() { text_window_pump(0); }
};

}   // namespace text_test
