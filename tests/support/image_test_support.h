// Test support for the image, palette and memory services: a clean headless
// platform, a main window of known client size, and stand-ins for the
// routines that later parts build (event polling, window titles).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "shell/cycling.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "services/palette.h"
#include "support/headless_window.h"

namespace image_test {

inline int poll_calls = 0;
// Called by the polling stand-in with the number of the poll (1, 2, ...).
inline void (*on_poll)(int poll_number) = nullptr;
inline int16_t counting_poll()
{
    ++poll_calls;
    if (on_poll != nullptr)
        on_poll(poll_calls);
    return 0;
}
inline std::vector<int16_t> title_states;
inline void record_title(int16_t state) { title_states.push_back(state); }

// The update rectangle of the main window, then validated (empty rect: none).
inline RECT take_update_rect()
{
    RECT r;
    if (!GetUpdateRect(main_window, &r, FALSE))
        r = RECT{};
    ValidateRect(main_window, nullptr);
    return r;
}

class ImageServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::reset_headless_display();
        debugflag = 0;
        cycling_active = 0;
        cycling_in_progress = 0;
        pixel_by_pixel = 0;
        keyboard_check_countdown = 80;
        scroll_x = scroll_y = 0;
        saved_poll = poll_events;
        saved_title = set_title_state;
        poll_events = counting_poll;
        set_title_state = record_title;
        poll_calls = 0;
        on_poll = nullptr;
        title_states.clear();
        reset_display_hooks();

        test_support::open_main_window("ImageServicesTest", "image");
        SetFocus(main_window);
        create_logical_palette();
        xdots = 8;
        ydots = 8;
        row_pixels = xdots;
        image_rows = ydots;
        init_bitmap_header();
        std::memset(default_palette, 0, sizeof default_palette);
        for (int i = 0; i < 256; ++i) {
            default_palette[i][0] = uint8_t(i & 63);
            default_palette[i][1] = uint8_t((i >> 2) & 63);
            default_palette[i][2] = uint8_t(63 - (i & 63));
        }
    }
    void TearDown() override
    {
        manual_clock_off();
        poll_events = saved_poll;
        set_title_state = saved_title;
        on_poll = nullptr;
        test_support::close_headless_display();
    }
    // A fresh image of the given size and colours.
    void make_image(int16_t width, int16_t height, int16_t colors)
    {
        xdots = width;
        ydots = height;
        color_count = colors;
        ASSERT_EQ(setup_image_buffer(0), 1);
        take_update_rect();
    }

    int16_t (*saved_poll)() = nullptr;
    void (*saved_title)(int16_t) = nullptr;
};

}  // namespace image_test
