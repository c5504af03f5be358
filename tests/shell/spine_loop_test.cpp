// The engine loop with a test calculation routine: interrupting and
// resuming, deferred commands, the flag sums of poll_events, the zoom-box
// hold, unset parameters, the pixel window and a kept map.
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "files/keyword_frame.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/palette.h"
#include "engine/watch.h"
#include "files/keyword_rows_3d.h"
#include "spine_test_support.h"
#include "support/thread_watch.h"

namespace {

using namespace spine_test;

class SpineLoop : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};

// Every pixel written exactly once and the bitmap holds the pattern.
void expect_each_pixel_once(const TestCalculation& calc)
{
    ASSERT_EQ(calc.writes.size(), size_t(xdots) * size_t(ydots));
    EXPECT_EQ(std::count(calc.writes.begin(), calc.writes.end(), 1), long(calc.writes.size()));
    for (int16_t row = 0; row < ydots; row += 7)
        for (int16_t col = 0; col < xdots; col += 13)
            ASSERT_EQ(dib_get_pixel(col, row), (col + row) % 256) << col << "," << row;
}

TEST_F(SpineLoop, CommandMidImageStopsRunsAndTheImageResumes)
{
    static int attached;
    attached = 0;
    neighbours.attach_display = [] { ++attached; };
    TestCalculation& calc = test_calculation();
    // The command comes with the 5th queue look of the calculation.
    calc.on_start = [&calc] {
        if (calc.calls == 1)
            script::post_menu(183, main_window, 5);
    };
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(other_commands(), std::vector<int>{183});
    EXPECT_EQ(calc.interruptions, 1);
    EXPECT_EQ(calc.calls, 2);
    EXPECT_GT(calc.resume_row, 0);
    expect_each_pixel_once(calc);
    EXPECT_EQ(attached, 1);
}

// A window of the test whose message clears the zoom box.
LRESULT helper_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 1) {
        zoom_box_shown = 0;
        return 0;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

HWND make_helper_window()
{
    WNDCLASS wc;
    wc.lpfnWndProc = helper_proc;
    wc.lpszClassName = "SpineHelper";
    RegisterClass(&wc);
    return CreateWindow("SpineHelper", "", 0, 0, 0, 10, 10, 0, 0, 1, nullptr);
}

TEST_F(SpineLoop, ZoomBoxHoldsTheCalculationAndOnlyTheSecondCommandRuns)
{
    TestCalculation& calc = test_calculation();
    static HWND helper;
    calc.on_start = [&calc] {
        if (calc.calls != 1)
            return;
        helper = make_helper_window();
        zoom_box_shown = 1;
        // Two commands before the loop looks, then the box goes away.
        PostMessage(main_window, WM_COMMAND, 401, 0);
        PostMessage(main_window, WM_COMMAND, 183, 0);
        PostMessage(helper, WM_USER + 1, 0, 0);
    };
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(other_commands(), std::vector<int>{183});
    // The calculation stopped at its first poll, which returned only after
    // the box was removed.
    EXPECT_EQ(calc.interruptions, 1);
    EXPECT_EQ(calc.resume_row, calc.rows_per_poll);
    expect_each_pixel_once(calc);
}

TEST_F(SpineLoop, PollEventsFlagTable)
{
    static HWND helper;
    struct Case {
        const char* what;
        std::function<void()> set;
        bool message;   // one harmless message waits
        bool quit;      // WM_QUIT waits
        int16_t mode;
        int16_t expected;
        int16_t quit_after;
    };
    const Case cases[] = {
        {"empty queue", [] {}, false, false, 1, 0, 0},
        {"resume counts on an empty queue", [] { resume_requested = 1; }, false, false, 1, 1, 0},
        {"the sum of the words", [] { calc_requested = 1; save_requested = 2; starfield_requested = 1; },
         false, false, 1, 4, 0},
        {"resume does not count after a message", [] { resume_requested = 1; calc_requested = 1; }, true,
         false, 1, 1, 0},
        {"orbit wins over the sum", [] { orbit_requested = 1; calc_requested = 1; }, false, false, 1, 111, 0},
        {"orbit after a message", [] { orbit_requested = 1; }, true, false, 1, 111, 0},
        {"WM_QUIT while polling", [] { starfield_requested = 1; }, false, true, 1, 0, 0},
        {"WM_QUIT while waiting", [] { starfield_requested = 1; }, false, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        reset_program_state();
        helper = make_helper_window();
        c.set();
        if (c.message)
            PostMessage(helper, WM_USER + 2, 0, 0);
        if (c.quit)
            PostQuitMessage(0);
        poll_mode = c.mode;
        EXPECT_EQ(poll_events(), c.expected) << c.what;
        EXPECT_EQ(quit_requested, c.quit_after) << c.what;
        poll_mode = 1;
    }
}

// Key reader stand-in: records how it was asked and answers a key.
std::vector<int16_t> key_reader_calls;
int16_t recording_key_reader(int16_t wait)
{
    key_reader_calls.push_back(wait);
    return wait != 0 ? 'w' : 'p';
}

TEST_F(SpineLoop, TextScreensHandPollingToTheKeyReader)
{
    // While a text screen is up the key reader answers; waiting (poll mode
    // 0) asks it to block until a key comes, so an idle text screen does not
    // spin.  The flags and the queue are not looked at.
    neighbours.text_poll_key = recording_key_reader;
    struct Case {
        int16_t window_state, stack_depth, mode;
        int16_t expected;
        int16_t wait_asked;
    } cases[] = {
        {2, -1, 1, 'p', 0},
        {2, -1, 0, 'w', 1},
        {0, 0, 1, 'p', 0},
        {0, 3, 0, 'w', 1},
    };
    for (const Case& c : cases) {
        key_reader_calls.clear();
        text_window_state = c.window_state;
        screen_stack_depth = c.stack_depth;
        calc_requested = 1;
        poll_mode = c.mode;
        EXPECT_EQ(poll_events(), c.expected);
        EXPECT_EQ(key_reader_calls, std::vector<int16_t>{c.wait_asked});
        poll_mode = 1;
    }
    // wait_for_event goes through the same reader with a blocking wait.
    key_reader_calls.clear();
    calc_requested = 0;
    text_window_state = 2;
    EXPECT_EQ(wait_for_event(), 'w');
    EXPECT_EQ(key_reader_calls, std::vector<int16_t>{1});
    EXPECT_EQ(poll_mode, 1);
    text_window_state = 0;
    screen_stack_depth = -1;
}

TEST_F(SpineLoop, WaitForEventAndOrbitKey)
{
    orbit_requested = 1;
    EXPECT_EQ(wait_for_event(), 111);
    EXPECT_EQ(orbit_requested, 0);

    // The orbit key toggles the orbit display and lets the caller go on.
    orbit_requested = 1;
    show_orbit = 0;
    EXPECT_EQ(poll_engine_keys(), 0);
    EXPECT_EQ(show_orbit, 1);
    EXPECT_EQ(orbit_requested, 0);
    calc_requested = 1;
    EXPECT_EQ(poll_engine_keys(), -1);
    calc_requested = 0;
    EXPECT_EQ(poll_engine_keys(), 0);
}

FractalTypeEntry fixture_row;

TEST_F(SpineLoop, UnsetParametersPixelWindowAndKeptMap)
{
    fixture_row = fractalspecific[0];
    fixture_row.param_default[0] = 0.25;
    fixture_row.param_default[1] = -0.5;
    fixture_row.param_default[2] = 7.0;

    TestCalculation& calc = test_calculation();
    static double seen[3][6];
    static double params_seen[3];
    static uint8_t palette_seen[256][3];
    static int16_t map_flag_seen;
    calc.on_start = [&calc] {
        double* s = seen[calc.calls - 1];
        s[0] = view_xmin, s[1] = view_xmax, s[2] = view_ymin, s[3] = view_ymax, s[4] = view_x3rd,
        s[5] = view_y3rd;
        if (calc.calls == 2) {
            params_seen[0] = param_values[0];
            params_seen[1] = param_values[1];
            params_seen[2] = param_values[2];
        } else if (calc.calls == 3) {
            std::memcpy(palette_seen, color_palette, sizeof palette_seen);
            map_flag_seen = map_specified;
        }
    };
    calc.on_complete = [&calc] {
        if (calc.calls == 1) {
            // Parameters still to take the row's defaults, a skewed view, and
            // back to the top of the outer loop.
            current_type_entry = &fixture_row;
            param_values[0] = UNSET_REAL;
            param_values[1] = UNSET_REAL;
            param_values[2] = 3.0;
            view_xmin = -2.5, view_xmax = 1.5, view_ymin = -1.5, view_ymax = 1.5;
            view_x3rd = -2.0;
            view_y3rd = -1.0;
            reinit_requested = 1;
        } else if (calc.calls == 2) {
            // A zoom to part of the image, and a map kept for the next image.
            calc_window_left = 149;
            calc_window_right = 50;
            calc_window_top = 25;
            calc_window_bottom = 74;
            for (int k = 0; k < 256; ++k)
                saved_palette[k][0] = saved_palette[k][1] = saved_palette[k][2] = uint8_t(k % 64);
            map_specified = 1;
            calc_requested = 1;
        } else {
            post_exit();
        }
    };
    EXPECT_EQ(run_program({}), 0);
    ASSERT_EQ(calc.calls, 3);

    EXPECT_EQ(params_seen[0], 0.25);
    EXPECT_EQ(params_seen[1], -0.5);
    EXPECT_EQ(params_seen[2], 3.0);

    // The whole view, third corner dropped.
    EXPECT_EQ(seen[1][0], -2.5);
    EXPECT_EQ(seen[1][1], 1.5);
    EXPECT_EQ(seen[1][4], -2.5);
    EXPECT_EQ(seen[1][5], -1.5);
    // Then the corners of the pixel window (ordered).
    long double d = 199, e = 149;
    EXPECT_EQ(seen[2][0], double(-2.5L + 4.0L * 50 / d));
    EXPECT_EQ(seen[2][1], double(-2.5L + 4.0L * 149 / d));
    EXPECT_EQ(seen[2][2], double(-1.5L + 3.0L * (e - 74) / e));
    EXPECT_EQ(seen[2][3], double(-1.5L + 3.0L * (e - 25) / e));
    EXPECT_EQ(seen[2][4], seen[2][0]);
    EXPECT_EQ(seen[2][5], seen[2][2]);

    EXPECT_EQ(palette_seen[63][0], 63);
    EXPECT_EQ(palette_seen[64][2], 0);
    EXPECT_EQ(palette_seen[200][1], 200 % 64);
    EXPECT_EQ(map_flag_seen, 0);
    EXPECT_EQ(calc_window_left, 0);
    EXPECT_EQ(calc_window_right, xdots - 1);
}

TEST_F(SpineLoop, MendedStartupKeepsIterationsAndDistanceEstimator)
{
    TempDir config;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string ini;
        int32_t maxiter;
        int32_t distest;
    } cases[] = {
        {"command line", {"maxiter=500", "distest=3"}, "", 500, 3},
        {"kvsetup.ini", {}, "maxiter=500\ndistest=3\n", 500, 3},
        {"release given", {"release=1900"}, "", 150, 0},
        {"nothing given", {}, "", 150, 0},
    };
    for (const Case& c : cases) {
        reset_program_state();
        std::filesystem::remove_all(config.path() + "/pelgrave");
        if (!c.ini.empty())
            config.write("pelgrave/kvsetup.ini", c.ini);
        set_test_environment("XDG_CONFIG_HOME", config.path().c_str());

        TestCalculation& calc = test_calculation();
        static int32_t seen_maxiter[2], seen_distest[2];
        static int16_t seen_release;
        calc.on_start = [&calc] {
            seen_maxiter[calc.calls - 1] = maxiter;
            // The estimator setting, which each image start copies into
            // distest_value (the set-up is left out here).
            seen_distest[calc.calls - 1] = distest;
            if (calc.calls == 1) {
                seen_release = release;
                // Changes that "Reset All Options" undoes.
                maxiter_setting = 77;
                distest = 0;
            }
        };
        calc.on_complete = [&calc] {
            if (calc.calls == 1)
                PostMessage(main_window, WM_COMMAND, 182, 0);
            else
                post_exit();
        };
        EXPECT_EQ(run_program(c.args), 0) << c.what;
        ASSERT_EQ(calc.calls, 2) << c.what;
        EXPECT_EQ(seen_maxiter[0], c.maxiter) << c.what;
        EXPECT_EQ(seen_distest[0], c.distest) << c.what;
        EXPECT_EQ(seen_release, 2004) << c.what;
        EXPECT_EQ(seen_maxiter[1], c.maxiter) << c.what << " after Reset All Options";
        EXPECT_EQ(seen_distest[1], c.distest) << c.what << " after Reset All Options";
    }
}

// A display from which input may always come: the engine waits for it.
class PatientDisplay : public display::Display {
public:
    void change(const display::Change&) override {}
    display::Answer request(const display::Request&) override { return {}; }
    bool input_may_come() override { return true; }
};

TEST_F(SpineLoop, IdleLoopWaitsWithoutSpinning)
{
    // Once the image is done the loop sleeps, and stays asleep: over a span
    // of real time it neither looks at the queue nor wakes up.
    static PatientDisplay patient;
    display::set_current(&patient);
    TestCalculation& calc = test_calculation();
    std::atomic<bool> complete{false};
    calc.on_complete = [&complete] { complete = true; };   // the loop goes idle after the image
    std::atomic<int> result{-1};
    std::atomic<pid_t> engine_id{0};
    std::thread engine([&result, &engine_id] {
        engine_id = thread_watch::this_thread_id();
        result = run_program({});
    });
    EXPECT_TRUE(thread_watch::wait_until([&] { return engine_id != 0 && complete; }));
    EXPECT_TRUE(thread_watch::wait_until_asleep(engine_id));
    const uint64_t before = queue_poll_count();
    const long slept = thread_watch::sleeps_of(engine_id);
    std::this_thread::sleep_for(thread_watch::kQuietSpan);
    EXPECT_EQ(queue_poll_count(), before) << "the idle loop looked at the queue";
    EXPECT_EQ(thread_watch::sleeps_of(engine_id), slept) << "the idle loop woke up";
    script::post_menu(183, main_window);
    script::post_menu(105, main_window);
    engine.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(other_commands(), std::vector<int>{183});
    EXPECT_EQ(calc.calls, 1);
    display::set_current(nullptr);
}

} // namespace

namespace {

TEST(SpineSelectableTypes, ListedTypesWithoutStarSortedBySignedCharacters)
{
    build_selectable_types();
    ASSERT_GT(selectable_type_count, 0);
    ASSERT_LE(selectable_type_count, MAX_SELECTABLE_TYPES);
    int listed = 0;
    for (int16_t i = 0; fractalspecific[i].name != nullptr; ++i)
        listed += fractalspecific[i].name[0] != '*' && (fractalspecific[i].fractal_flags & FT_LISTED) != 0;
    EXPECT_EQ(selectable_type_count, std::min(listed, MAX_SELECTABLE_TYPES));
    for (int k = 0; k < selectable_type_count; ++k) {
        const FractalTypeEntry& row = fractalspecific[selectable_types[k]];
        EXPECT_NE(row.name[0], '*');
        EXPECT_NE(row.fractal_flags & FT_LISTED, 0);
        if (k > 0) {
            EXPECT_LE(compare_type_names(&selectable_types[k - 1], &selectable_types[k]), 0);
        }
    }

    // A character above 127 compares as negative: it sorts before letters.
    const char* kept = fractalspecific[1].name;
    const char* accented = "\xe9toile";
    fractalspecific[1].name = accented;
    int16_t a = 0, b = 1;
    EXPECT_EQ(compare_type_names(&b, &a), -1);
    EXPECT_EQ(compare_type_names(&a, &b), 1);
    EXPECT_EQ(compare_type_names(&a, &a), 0);
    fractalspecific[1].name = kept;
}

} // namespace

namespace {

TEST(SpineCommands, CommandsOfLaterPartsAreShownAsNotAvailable)
{
    reset_program_state();
    reset_neighbour_services();
    testing::internal::CaptureStderr();
    deferred_command.message = WM_COMMAND;
    deferred_command.wParam = 183;
    run_deferred_command();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not available in this build: command 183"), std::string::npos);
    auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "not available in this build: command 183");

    // Reset All Options and the Insert key.
    for (WPARAM command : {WPARAM(182), WPARAM(529)}) {
        reinit_requested = 0;
        cycling_active = 1;
        calc_status = 4;
        deferred_command.wParam = command;
        run_deferred_command();
        EXPECT_EQ(reinit_requested, 2);
        EXPECT_EQ(cycling_active, 0);
        EXPECT_EQ(calc_status, 0);
    }
    reset_program_state();
}

} // namespace

namespace {

// A 3D Overlay whose image the load then refuses (its screen is larger than
// the one shown): the message is said, the image shown stays as it was drawn,
// nothing is drawn again and the 3D settings the dialogs set are put back.
TEST_F(SpineLoop, ARefusedThreeDOverlayKeepsTheImageShown)
{
    TempDir dir;
    std::string big = one_pixel_gif();
    big[6] = big[8] = char(0xA0);   // a 4000 x 4000 screen around the pixel
    big[7] = big[9] = 0x0F;
    static std::string image;
    image = dir.write("big.gif", big);
    static int16_t width, height;
    TestCalculation& calc = test_calculation();
    calc.on_complete = [&calc] {
        if (calc.calls != 1)
            return;
        width = xdots;
        height = ydots;
        script::answer_file(image);
        script::answer_dialog("Select3D", {script::DialogAction{script::DialogAction::Click, IDOK, "", 0}});
        script::answer_dialog("Select3DPlanar", {script::DialogAction{script::DialogAction::Click, IDOK, "", 0}});
        script::post_menu(114, main_window);
        script::post_menu(105, main_window, 40);
    };
    EXPECT_EQ(run_program({}), 0);
    std::vector<std::string> said;
    for (const auto& e : headless::events_of(headless::EventKind::Box))
        said.push_back(e.text);
    EXPECT_NE(std::find(said.begin(), said.end(), "Can't overlay with a larger image"), said.end());
    EXPECT_EQ(script::unused_answers(), 0u);
    EXPECT_EQ(calc.calls, 1);
    EXPECT_EQ(xdots, width);
    EXPECT_EQ(ydots, height);
    expect_each_pixel_once(calc);
    EXPECT_EQ(display_3d, 0);
    EXPECT_EQ(overlay_3d, 0);
    EXPECT_EQ(overlay_active, 0);
    EXPECT_EQ(threed_mode, 0);
}

std::string loaded_name;
bool display_bound_to_bitmap = false;
int16_t fixture_load() { loaded_name = restore_name; return 0; }
int16_t fixture_stereo_passes(ImageReader)
{
    display_bound_to_bitmap = row_output_hook == dib_out_line;
    calc_status = 2;   // the file was saved while resumable
    return 0;
}

TEST(SpineNamedImage, IsDisplayedAtTheFirstStartAndAResumableOneContinues)
{
    reset_program_state();
    TempDir dir;
    std::string base = dir.path() + "/pic";
    dir.write("pic.gif", std::string("GIF89a") + std::string(16, '\0'));
    neighbours.load_image_file = fixture_load;
    neighbours.run_stereo_passes = fixture_stereo_passes;
    TestCalculation& calc = test_calculation();
    static int16_t status_at_start;
    calc.on_start = [] { status_at_start = calc_status; };
    EXPECT_EQ(run_program({base}), 0);
    EXPECT_EQ(loaded_name, base + ".gif");
    EXPECT_TRUE(display_bound_to_bitmap);
    // The display came first; the calculation then resumed it.
    EXPECT_EQ(calc.calls, 1);
    EXPECT_EQ(status_at_start, 2);
    EXPECT_EQ(show_file, 1);
    reset_program_state();
}

} // namespace

namespace {

int help_closed = 0;
void count_help_close() { ++help_closed; }

TEST(SpineImageBuffer, FailedRecreationEndsTheLoopAndClosesHelp)
{
    reset_program_state();
    help_closed = 0;
    neighbours.help_close = count_help_close;
    TestCalculation& calc = test_calculation();
    calc.on_complete = [] {
        // The next fresh image cannot have its bitmap again.
        set_global_alloc_cap(global_bytes_in_use() - 1);
        calc_requested = 1;
        calc_status = 0;
    };
    EXPECT_EQ(run_program({}), 0);
    set_global_alloc_cap(-1);
    EXPECT_EQ(calc.calls, 1);
    EXPECT_EQ(help_closed, 1);
    auto boxes = headless::events_of(headless::EventKind::Box);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Can't free and re-allocate the image");
    reset_program_state();
}

} // namespace
