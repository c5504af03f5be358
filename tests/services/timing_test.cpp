#include "services/timing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <atomic>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/timers.h"
#include "services/later_routines.h"
#include "support/scratch_dir.h"
#include "support/thread_watch.h"

namespace {

using test_support::in_scratch_process;
using test_support::read_file;

int16_t run_1234_ms()
{
    manual_clock_advance_ms(1234);
    return 5;
}

int16_t decoder_width = 0;
int16_t fake_decoder(int16_t width)
{
    decoder_width = width;
    manual_clock_advance_ms(250);
    return -3;
}
int16_t fake_encoder()
{
    manual_clock_advance_ms(40);
    return 0;
}

void set_image(const char* type_name)
{
    static FractalTypeEntry entry{};
    entry.name = type_name;
    current_type_entry = &entry;
    xdots = 640;
    ydots = 480;
    maxiter = 150;
}

}  // namespace

TEST(TimeOperation, A1234MsCalculationLogsItsTime)
{
    in_scratch_process("timing", [](const std::string&) -> std::string {
        manual_clock_on(0);
        set_image("mandel");
        maxiter = 100000;   // written as the whole 32-bit value
        timing_on = 1;
        debugflag = 0;
        calc_time = 0;
        if (time_operation(TIMED_CALCULATION, run_1234_ms) != 5) return "result not passed on";
        if (calc_time != 123) return "calc_time " + std::to_string(calc_time);
        char date[25];
        format_date_text(calendar_seconds(), date);
        std::string expected = std::string(date) + " type=mandel resolution = 640x480 maxiter=100000 time= 1.23 secs\n";
        std::string log = read_file("bench");
        if (log != expected) return "log [" + log + "] expected [" + expected + "]";

        // A resumed image adds to its total; the line shows this operation alone.
        std::remove("bench");
        calc_time = 5000;
        time_operation(TIMED_CALCULATION, run_1234_ms);
        if (calc_time != 5123) return "resumed calc_time " + std::to_string(calc_time);
        format_date_text(calendar_seconds(), date);
        expected = std::string(date) + " type=mandel resolution = 640x480 maxiter=100000 time= 1.23 secs\n";
        log = read_file("bench");
        if (log != expected) return "resumed log [" + log + "] expected [" + expected + "]";
        return "";
    });
}

TEST(TimeOperation, KindsAndSwitchesDecideTheLogLine)
{
    in_scratch_process("timing", [](const std::string&) -> std::string {
        manual_clock_on(0);
        set_image("julia");
        struct Case { int16_t kind; int16_t timing; int16_t debug; const char* prefix; };   // prefix null: no line
        const Case cases[] = {
            {0, 0, 0, nullptr},   {0, 1, 0, ""},          {0, 0, 200, nullptr},
            {1, 1, 0, "decode "}, {1, 0, 0, nullptr},     {1, 0, 200, nullptr},
            {2, 1, 0, nullptr},   {2, 0, 200, "encode "}, {2, 1, 200, "encode "},
        };
        decoder = fake_decoder;
        write_gif = fake_encoder;
        std::string failures;
        for (const Case& c : cases) {
            std::remove("bench");
            timing_on = c.timing;
            debugflag = c.debug;
            calc_time = 0;
            decoder_width = 0;
            int16_t result = time_operation(c.kind, run_1234_ms, 320);
            std::string log = read_file("bench");
            std::string tag = "kind " + std::to_string(c.kind) + " timing " + std::to_string(c.timing) +
                              " debugflag " + std::to_string(c.debug) + ": ";
            const int16_t expected_result = c.kind == 0 ? 5 : c.kind == 1 ? -3 : 0;
            if (result != expected_result) failures += tag + "result " + std::to_string(result) + "\n";
            if (c.kind == 1 && decoder_width != 320) failures += tag + "decoder width\n";
            if (!c.prefix) {
                if (!log.empty()) failures += tag + "unexpected line " + log;
                continue;
            }
            const char* secs = c.kind == 0 ? " time= 1.23 secs\n" : c.kind == 1 ? " time= 0.25 secs\n"
                                                                                : " time= 0.04 secs\n";
            if (log.rfind(c.prefix, 0) != 0 || log.find(" type=julia resolution = 640x480 maxiter=150") ==
                                                    std::string::npos ||
                log.size() < 17 || log.substr(log.size() - std::strlen(secs)) != secs ||
                log.size() != std::strlen(c.prefix) + 24 + std::strlen(" type=julia resolution = 640x480 maxiter=150") +
                                   std::strlen(secs))
                failures += tag + "line [" + log + "]\n";
        }
        return failures;
    });
}

// A screen shown during the operation moves the base forward; the time of
// the operation is added to the image's total.
TEST(TimeOperation, MeasuresFromTheMovableBaseAndAddsToTheTotal)
{
    manual_clock_on(0);
    timing_on = 0;
    calc_time = 50;
    TimedRoutine with_screen = []() -> int16_t {
        manual_clock_advance_ms(1000);
        manual_clock_advance_ms(400);    // a screen that does not count
        calc_timer_base += 400;
        manual_clock_advance_ms(234);
        return 1;
    };
    EXPECT_EQ(time_operation(TIMED_CALCULATION, with_screen), 1);
    EXPECT_EQ(calc_time, 50 + 123);
    manual_clock_off();
}

TEST(TimeOperation, RunsTheOperationWhenBenchCannotBeOpened)
{
    in_scratch_process("timing", [](const std::string&) -> std::string {
        manual_clock_on(0);
        set_image("mandel");
        timing_on = 1;
        calc_time = 0;
        fail_next_file_op(FileOp::Open, "bench");
        if (time_operation(TIMED_CALCULATION, run_1234_ms) != 5) return "operation not run";
        if (calc_time != 123) return "time not measured";
        if (file_exists("bench")) return "bench written";
        return "";
    });
}

TEST(FineTimer, StartsAtZeroRebasesAndWrapsAsSigned32Bits)
{
    manual_clock_on(0);
    fine_timer_state = 0;
    rearm_fine_timer();                      // not started: nothing to re-arm
    EXPECT_EQ(fine_timer_state, 0);
    EXPECT_EQ(read_fine_timer(), 0);         // first read starts the timer
    manual_clock_advance_us(1500);
    EXPECT_EQ(read_fine_timer(), 1500);
    manual_clock_advance_us(70);
    EXPECT_EQ(read_fine_timer(), 1570);
    rearm_fine_timer();
    EXPECT_EQ(fine_timer_state, -1);
    manual_clock_advance_us(9000);
    EXPECT_EQ(read_fine_timer(), 0);         // re-based at this read
    manual_clock_advance_us(12);
    EXPECT_EQ(read_fine_timer(), 12);
    manual_clock_advance_us(int64_t(1) << 31);
    EXPECT_EQ(read_fine_timer(), static_cast<int32_t>(0x8000000Cu));   // wrapped negative
    manual_clock_advance_us(int64_t(1) << 31);
    EXPECT_EQ(read_fine_timer(), 12);
    manual_clock_off();
    fine_timer_state = 0;
}

namespace {
int16_t polls = 0;
int16_t count_polls()
{
    ++polls;
    return 0;
}
}  // namespace

TEST(Delay, WaitsOnTheMillisecondClockTakingMessages)
{
    manual_clock_on(0);
    auto saved = poll_events;
    poll_events = count_polls;
    polls = 0;
    reset_delay_calibration();
    EXPECT_EQ(get_delay_calibration(), 0);
    const uint32_t start = timer_count_ms();
    delay_milliseconds(25);
    const uint32_t waited = timer_count_ms() - start;
    EXPECT_GE(waited, 25u);
    EXPECT_LE(waited, 27u);
    EXPECT_GE(polls, 25);
    poll_events = saved;
    manual_clock_off();
}

namespace {
// A poll that takes the display's inputs and notes the clock when it took one.
int64_t taken_at_us = 0;
int16_t take_display_input()
{
    ++polls;
    display::Input in;
    if (display::input_queue().try_pop(in))
        taken_at_us = clock_microseconds();
    return 1;   // whatever the poll reports, the delay goes on
}
}  // namespace

TEST(Delay, SleepsAndTakesEachMessageAsItComes)
{
    // A key pushed while a two-second delay sleeps is taken by the poll it
    // wakes, long before the delay's end (a delay that slept its whole time
    // would take it at the end), and the delay goes on to its end.
    auto saved = poll_events;
    poll_events = take_display_input;
    polls = 0;
    reset_delay_calibration();
    taken_at_us = 0;
    std::atomic<int64_t> pushed_at_us{0};
    const pid_t waiter = thread_watch::this_thread_id();
    std::thread display_thread([&] {
        thread_watch::wait_until_asleep(waiter);
        pushed_at_us = clock_microseconds();
        display::Input key;
        key.kind = display::InputKind::KeyDown;
        key.virtual_key = 'A';
        display::input_queue().push(key);
    });
    const int64_t start = clock_microseconds();
    const double c0 = thread_watch::process_cpu_ms();
    const long s0 = thread_watch::sleeps();
    delay_milliseconds(2000);
    const int64_t end = clock_microseconds();
    const double cpu = thread_watch::process_cpu_ms() - c0;
    const long slept = thread_watch::sleeps() - s0;
    display_thread.join();
    poll_events = saved;
    EXPECT_GE(end - start, 1999000);
    ASSERT_NE(taken_at_us, 0);
    EXPECT_GE(taken_at_us, pushed_at_us.load());
    EXPECT_LT(taken_at_us, start + 1000000);
    EXPECT_EQ(display::input_queue().pending(), 0u);
    // The thread slept between messages instead of looking again and again:
    // few polls, few sleeps, next to no processor time.
    EXPECT_LE(polls, 10);
    EXPECT_LE(slept, 6);
    EXPECT_LT(cpu, 100.0);
}

TEST(Delay, WaitsItsWholeTimeAcrossTheMillisecondWrap)
{
    // In a child: the manual clock is moved 49 days ahead, which would stay
    // with the real clock of this process.
    in_scratch_process("timing", [](const std::string&) -> std::string {
        manual_clock_on(0);
        poll_events = count_polls;
        const int64_t to_wrap_ms = (int64_t(1) << 32) - 3 - int64_t(timer_count_ms());
        manual_clock_advance_ms(to_wrap_ms);
        if (timer_count_ms() != 0xFFFFFFFDu) return "not near the wrap";
        const int64_t start = clock_microseconds();
        delay_milliseconds(10);
        const int64_t waited = clock_microseconds() - start;
        if (waited < 10000 || waited > 11000) return "waited " + std::to_string(waited) + " us";
        return "";
    });
}

// A resumed image adds its new time to the stored total: near the top of the
// 32-bit count the sum goes to "a long time" (-1) instead of overflowing.
TEST(CalcTimeSum, StaysDefinedAtTheTopOfTheCount)
{
    const struct {
        int32_t total;
        int64_t elapsed;
        int32_t expected;
    } rows[] = {
        {INT32_MAX - 10, 10, INT32_MAX},
        {INT32_MAX - 10, 11, -1},
        {INT32_MAX, INT32_MAX, -1},
        {-1, 500, -1},   // already past the count
        {100, -5, 100},  // a clock that went back adds nothing
    };
    for (const auto& row : rows)
        EXPECT_EQ(add_calc_time(row.total, row.elapsed), row.expected) << row.total << " + " << row.elapsed;
}
