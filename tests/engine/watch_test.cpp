// Watching aids: show-dot, orbit points, the sound file, delays, and the
// second plane of 16-bit potential.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "support/engine_harness.h"
#include "support/thread_watch.h"

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/potential_plane.h"
#include "engine/watch.h"
#include "state/keyword_state.h"
#include "platform/display.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/timing.h"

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
// The poll of the real program in miniature: it takes one message; a paint
// is served, any other message is an event.
int taken_polls = 0;
int16_t message_is_an_event()
{
    ++taken_polls;
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE))
        return 0;
    if (m.message == WM_PAINT) {
        DispatchMessage(&m);
        return 0;
    }
    return 1;
}

// A key press that the display thread delivers once the calling thread
// sleeps (in the delay it calls next); `pushed` is set just before.
std::thread key_from_display_when_asleep(std::atomic<bool>& pushed)
{
    const pid_t waiter = thread_watch::this_thread_id();
    return std::thread([waiter, &pushed] {
        thread_watch::wait_until_asleep(waiter);
        pushed = true;
        display::Input key;
        key.kind = display::InputKind::KeyDown;
        key.virtual_key = 'A';
        key.character = 'a';
        display::input_queue().push(key);
    });
}

int16_t plain_pixel() { return 0; }
}

TEST_F(EngineTest, DelaysSleepAndEndAtAnEvent)
{
    poll_events = message_is_an_event;
    make_image(200, 150);
    use_view(mandel);
    calc_status = 0;
    setup_image_math();

    // 200 ms with no event: the whole time passes, with little processor
    // time, few looks at the queue and few sleeps (the thread sleeps in the
    // wait).
    taken_polls = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_watch::process_cpu_ms();
    const long s0 = thread_watch::sleeps();
    timer_delay(2000);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(wall, 199.0);
    EXPECT_LT(thread_watch::process_cpu_ms() - c0, 20.0);
    EXPECT_LE(taken_polls, 10);
    EXPECT_LE(thread_watch::sleeps() - s0, 10);

    // A key that comes while a three-second delay of each kind sleeps ends
    // it, well before its end (a delay that ignored it would run to its end).
    struct Case {
        const char* name;
        void (*prepare)();
        void (*delay)();
    } cases[] = {
        {"timer_delay", [] {}, [] { timer_delay(30000); }},
        {"engine_delay", [] {}, [] { engine_delay(30000); }},
        {"paced_delay", [] { reset_delay_slots(); paced_delay(1, 30000); }, [] { paced_delay(1, 30000); }},
        {"orbit point delay",
         [] {
             orbitdelay = 30000;
             orbit_point_count = 0;
             reset_delay_slots();
             plot_orbit_point_float(-1.0, 0.5, -1);
         },
         [] { plot_orbit_point_float(-1.0, 0.4, -1); }},
        {"show-dot delay",
         [] {
             orbitdelay = 30000;
             showdot_width = -1;
             showdot_saved_routine = plain_pixel;
             pixel_col = 10;
             pixel_row = 10;
         },
         [] { showdot_pixel(); }},
        {"calibrated long delay", [] { debugflag = 4020; loops_per_unit = 1; }, [] { engine_delay(30000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        std::atomic<bool> pushed{false};
        const int64_t start = clock_microseconds();
        std::thread display_thread = key_from_display_when_asleep(pushed);
        c.delay();
        const int64_t took = clock_microseconds() - start;
        const bool after_push = pushed;
        display_thread.join();
        EXPECT_TRUE(after_push) << "the delay ended before the key came";
        EXPECT_LT(took, 2500000) << "the delay ran to its end";
        EXPECT_EQ(display::input_queue().pending(), 0u);
        erase_orbit();
        orbitdelay = 0;
        debugflag = 90;
        loops_per_unit = 0;
    }
}

TEST_F(EngineTest, OrbitDelaysPaceThePointsInManualTime)
{
    // orbitdelay 10 with sound off: each point comes at least 1 ms after the
    // one before, however little time passed in between.
    make_image(200, 150);
    use_view(mandel);
    calc_status = 0;
    setup_image_math();
    manual_clock_on();
    reset_delay_slots();
    orbitdelay = 10;
    orbit_point_count = 0;
    int64_t last = clock_microseconds();
    for (int i = 0; i < 5; ++i) {
        plot_orbit_point_float(-1.0 + i * 0.01, 0.5, -1);
        const int64_t now = clock_microseconds();
        if (i > 0) {
            EXPECT_GE(now - last, 1000) << i;
            EXPECT_LE(now - last, 1100) << i;
        }
        last = now;
    }
    // Time spent between the points counts towards the next one.
    manual_clock_advance_us(700);
    const int64_t before = clock_microseconds();
    plot_orbit_point_float(-0.9, 0.5, -1);
    EXPECT_LE(clock_microseconds() - before, 400);
    erase_orbit();
    orbitdelay = 0;
    manual_clock_off();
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
