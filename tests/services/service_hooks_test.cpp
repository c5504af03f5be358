#include "services/service_hooks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "services/dib.h"

// The results that make each caller take its Windows path.
TEST(ServiceHooks, FixedResults)
{
    char buffer[16] = {};
    struct Case { const char* name; long result; long expected; };
    const Case cases[] = {
        {"spawn_command_shell", spawn_command_shell(0, "/bin/sh", ""), 0},
        {"show_temporary_message", show_temporary_message("Calibrating timer"), 1},
        {"clear_temporary_message", clear_temporary_message(), 0},
        {"disk_video_read", disk_video_read(0, 0, 16, buffer), 0},
        {"disk_video_write", disk_video_write(0, 0, 16, buffer), 0},
        {"disk_video_open", disk_video_open(100000), 0},
        {"disk_video_start", disk_video_start(), 0},
        // Without a stream the Targa service has nothing to keep.
        {"disk_video_start_targa", disk_video_start_targa(nullptr, 18), -1},
        {"disk_video_put_targa_pixel", disk_video_put_targa_pixel(1, 2, 10, 20, 30), 0},
        {"disk_video_get_targa_pixel", disk_video_get_targa_pixel(1, 2), 0},
        {"read_clock_ticks", read_clock_ticks(), 0},
        {"count_queued_keys", count_queued_keys(1077), 0},
        {"video_table_used", video_table_used(), 0},
        {"start_tone", start_tone(440), 0},
        {"stop_tone", stop_tone(), 0},
        {"detect_fm_synth", detect_fm_synth(), 0},
        {"load_video_mode_table", load_video_mode_table(1), 0},
        {"print_to_console", print_to_console("%d %s", 3, "x"), 0},
        {"find_video_mode_by_key", find_video_mode_by_key("F3"), 1},
        {"environment_hook", environment_hook(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
    // The palette editor stays closed: no character bitmaps.
    EXPECT_EQ(find_rom_font(0), nullptr);
    EXPECT_EQ(canonical_far_pointer(0x10, 0xA000), nullptr);
}

// A calculation that needs a second image plane gets "started" and reads
// back zeros: nothing is stored.
TEST(ServiceHooks, DiskVideoStoresNothing)
{
    ASSERT_EQ(disk_video_start(), 0);
    disk_video_put_pixel(3, 4, 200);
    EXPECT_EQ(disk_video_get_pixel(3, 4), 0);
    unsigned char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(disk_video_write(0, 0, 4, bytes), 0);
    unsigned char back[4] = {9, 9, 9, 9};
    EXPECT_EQ(disk_video_read(0, 0, 4, back), 0);
    EXPECT_EQ(back[0], 9);   // nothing read into the buffer
    disk_video_end();
}

// The key name is four blanks and one terminator: nothing past 5 bytes.
TEST(ServiceHooks, VideoKeyNameFillsFiveBytes)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    get_video_key_name(0, buffer);
    EXPECT_EQ(std::memcmp(buffer, "    \0###", 8), 0);
}

TEST(ServiceHooks, VideoModeSelectionAndFileModeAcceptance)
{
    xdots = 800;
    ydots = 600;
    EXPECT_EQ(select_video_mode_entry(0, 0), 0);
    EXPECT_EQ(current_video_mode.xdots, 800);
    EXPECT_EQ(current_video_mode.ydots, 600);

    file_aspect_ratio = 1.25f;
    grid_image_width = 40;
    grid_image_height = 30;
    grid_evolving = 1;
    gif_pixel_skip[0] = 2;
    gif_pixel_skip[1] = 3;
    EXPECT_EQ(accept_file_video_mode(nullptr, nullptr), 0);
    EXPECT_EQ(file_aspect_ratio, 0.75f);
    EXPECT_EQ(grid_image_width, 0);
    EXPECT_EQ(grid_image_height, 0);
    EXPECT_EQ(grid_evolving, 0);
    EXPECT_EQ(gif_pixel_skip[0], 0);
    EXPECT_EQ(gif_pixel_skip[1], 0);
}

// Console output goes to standard error until a display is attached, and
// nowhere after.
TEST(ServiceHooks, ConsoleOutputGoesToStandardErrorWithoutADisplay)
{
    const int16_t saved = display_attached;
    display_attached = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(print_to_console("\rcompleted %d%%", 50), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\rcompleted 50%");
    display_attached = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(print_to_console("%s", "hidden"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    display_attached = saved;
}
