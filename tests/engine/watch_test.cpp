// Watching aids: show-dot, orbit points, the sound file, delays, and the
// second plane of 16-bit potential.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

#include "harness.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/engine_state.h"
#include "engine/potential_plane.h"
#include "engine/watch.h"
#include "files/keyword_state.h"
#include "platform/timers.h"
#include "shell/dib.h"
#include "shell/display_hooks.h"
#include "shell/display_state.h"
#include "shell/later_routines.h"
#include "shell/timing.h"

using namespace engine_test;

namespace {
const View mandel{"mandel", 0, -2.5, 1.5, -1.5, 1.5, 0, 0};
}

TEST_F(EngineTest, ShowDotLeavesTheImageAsItWas)
{
    for (char mode : {'1', 'g', 't'}) {
        xdots = 100;
        ydots = 37;
        use_view(mandel);
        passes = mode;
        render();
        const auto plain = snapshot();
        showdot = 15;
        showdot_size = 50;
        render();
        EXPECT_EQ(calc_status, 4);
        EXPECT_EQ(showdot_width, 4);   // 100 x 50 / 1024 = 4.88
        EXPECT_EQ(first_difference(plain, snapshot(), xdots), "") << mode;
        showdot = -1;
        showdot_size = 0;
    }
}

TEST_F(EngineTest, ShowDotTriangleSizes)
{
    struct Case {
        int16_t width, size, w;
    } cases[] = {{640, 50, 31}, {1024, 1000, 42}, {640, 0, -1}, {200, 1, 0}, {100, -3, -1}};
    for (const Case& c : cases) {
        xdots = c.width;
        showdot = 'd';
        showdot_kind = 'd';
        showdot_size = c.size;
        pixel_routine = escape_time_pixel;
        showdot_item_setup();
        EXPECT_EQ(showdot_width, c.w) << c.width << " / " << c.size;
        EXPECT_EQ(showdot_marker_color, 0);
        EXPECT_EQ(pixel_routine, showdot_pixel);
    }
    showdot = -1;
    showdot_kind = 0;
    showdot_size = 0;
}

TEST_F(EngineTest, OrbitPointsAreShownThenErasedAndCappedAt1500)
{
    make_image(200, 150);
    use_view(mandel);
    calc_status = 0;
    setup_image_math();
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            dib_put_pixel(int16_t(x), int16_t(y), int16_t((x + y) % 200));
    const auto before = snapshot();
    orbit_point_count = 0;
    orbit_xor_color = 15;
    // 1501 points on a line inside the view, some of them twice.
    for (int i = 0; i < 1501; ++i)
        plot_orbit_point_float(-2.4 + (i % 900) * 0.004, 1.0 - (i % 700) * 0.003, -1);
    EXPECT_EQ(orbit_point_count, 1500);
    EXPECT_NE(first_difference(before, snapshot(), 200), "");
    // A point off the image is neither drawn nor remembered.
    orbit_point_count = 1499;
    plot_orbit_point_float(5.0, 0, -1);
    EXPECT_EQ(orbit_point_count, 1499);
    orbit_point_count = 1500;
    erase_orbit();
    EXPECT_EQ(orbit_point_count, 0);
    EXPECT_EQ(first_difference(before, snapshot(), 200), "");
}

TEST_F(EngineTest, SoundFilesAreNumberedAtEachOpening)
{
    char dir_template[] = "/tmp/pelgrave_sound_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    ASSERT_EQ(chdir(dir_template), 0);
    std::snprintf(sound_file_name, sizeof sound_file_name, "sound001.txt");
    orbitsave = 2;
    orbitdelay = 0;
    ASSERT_EQ(open_sound_file(), 1);
    sound_note(440);
    sound_note(523);
    close_sound_file();
    ASSERT_EQ(open_sound_file(), 1);
    sound_note(300);
    close_sound_file();
    orbitsave = 0;
    std::ifstream first("sound001.txt"), second("sound002.txt");
    std::string a, b, c;
    std::getline(first, a);
    std::getline(first, b);
    std::getline(second, c);
    EXPECT_EQ(a, "440");
    EXPECT_EQ(b, "523");
    EXPECT_EQ(c, "300");
    std::remove("sound001.txt");
    std::remove("sound002.txt");
    ASSERT_EQ(chdir(old_dir), 0);
    rmdir(dir_template);
}

namespace {
std::chrono::steady_clock::time_point event_time;
int16_t event_after_deadline()
{
    return std::chrono::steady_clock::now() >= event_time ? 1 : 0;
}
}

TEST_F(EngineTest, DelaysSleepAndEndAtAnEvent)
{
    using namespace std::chrono;
    // 200 ms with no event: the whole time passes, with little processor time.
    const auto t0 = steady_clock::now();
    const std::clock_t c0 = std::clock();
    timer_delay(2000);
    const double wall = duration<double, std::milli>(steady_clock::now() - t0).count();
    const double cpu = double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC;
    EXPECT_GE(wall, 199.0);
    EXPECT_LT(cpu, 60.0);

    // An event 30 ms into a one-second delay ends it within a few ms.
    event_time = steady_clock::now() + milliseconds(30);
    poll_events = event_after_deadline;
    const auto t1 = steady_clock::now();
    timer_delay(10000);
    const double waited = duration<double, std::milli>(steady_clock::now() - t1).count();
    EXPECT_GE(waited, 29.0);
    EXPECT_LT(waited, 60.0);   // a few ms after the event, with room for a loaded machine
    poll_events = pending_event_poll;
}

TEST_F(EngineTest, DelaysSurviveTheTimerWrap)
{
    // Near the 2^32 microsecond wrap of the fine timer, a 1 ms delay still
    // waits 1 ms (an unsigned comparison would end it at once).
    manual_clock_on();
    rearm_fine_timer();
    read_fine_timer();
    manual_clock_advance_us((int64_t(1) << 32) - 500);
    const int64_t start = clock_microseconds();
    timer_delay(10);
    EXPECT_GE(clock_microseconds() - start, 1000);
    EXPECT_LT(clock_microseconds() - start, 3000);
    // Paced delays keep their deadline across the wrap too.
    paced_delay(0, 10);
    const int64_t paced = clock_microseconds();
    paced_delay(0, 10);
    EXPECT_GE(clock_microseconds() - paced, 1000);
    manual_clock_off();
}

TEST_F(EngineTest, SixteenBitPotentialIsHeldInTheSecondPlane)
{
    xdots = 64;
    ydots = 48;
    use_type(4);
    potential[0] = 200;
    potential[1] = 1;
    potential[2] = 100;
    potential_16bit = 1;
    passes = 'g';
    render();
    EXPECT_EQ(calc_status, 4);
    EXPECT_EQ(drawing_mode, '1');
    ASSERT_EQ(potential_plane_width, 64);
    ASSERT_EQ(potential_plane_height, 96);
    int fractions = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // Without symmetry every pixel was computed and stored.
            ASSERT_EQ(potential_plane_get(int16_t(x), int16_t(y)), dib_get_pixel(int16_t(x), int16_t(y))) << x << "," << y;
            fractions += potential_plane_get(int16_t(x), int16_t(y + 48)) != 0;
        }
    EXPECT_GT(fractions, 100);
    potential_16bit = 0;
    potential_plane_end();
}
