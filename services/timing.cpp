#include "services/timing.h"

#include <cstdio>
#include <cstring>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "platform/files.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "services/later_routines.h"

int32_t calc_time = 0;
int32_t calc_timer_base = 0;
int32_t delay_calibration = 0;
int16_t fine_timer_state = 0;

namespace {
int64_t fine_timer_base = 0;   // microsecond clock reading of the base
}

int32_t add_calc_time(int32_t total, int64_t elapsed)
{
    if (total < 0)
        return total;   // already past the count's range
    const int64_t sum = int64_t(total) + (elapsed > 0 ? elapsed : 0);
    return sum > INT32_MAX ? -1 : int32_t(sum);
}

int16_t time_operation(int16_t kind, TimedRoutine routine, int16_t argument)
{
    const bool logging = (kind == TIMED_GIF_ENCODE && debugflag == 200) ||
                         ((kind == TIMED_CALCULATION || kind == TIMED_GIF_DECODE) && timing_on != 0);
    FILE* bench = logging ? file_open("bench", "a") : nullptr;

    calc_timer_base = processor_clock_ms();
    int16_t result = 0;
    switch (kind) {
    case TIMED_CALCULATION:
        result = routine ? routine() : report_not_available("time_operation routine");
        break;
    case TIMED_GIF_DECODE:
        result = decoder(argument);
        break;
    case TIMED_GIF_ENCODE:
        result = write_gif();
        break;
    default:
        break;
    }
    // The image's total grows by this operation's time; the log line shows
    // the operation's own time.
    const int64_t elapsed = (int64_t(processor_clock_ms()) - calc_timer_base) / 10;
    calc_time = add_calc_time(calc_time, elapsed);

    if (bench) {
        char date[25];
        format_date_text(calendar_seconds(), date);
        if (kind == TIMED_GIF_DECODE) std::fputs("decode ", bench);
        if (kind == TIMED_GIF_ENCODE) std::fputs("encode ", bench);
        const char* type_name = current_type_name();
        std::fprintf(bench, "%s type=%s resolution = %dx%d maxiter=%d", date, type_name, xdots, ydots,
                     static_cast<int>(maxiter));
        std::fprintf(bench, " time= %ld.%02ld secs\n", static_cast<long>(elapsed / 100),
                     static_cast<long>(elapsed % 100));
        std::fclose(bench);
    }
    return result;
}

void reset_delay_calibration()
{
    delay_calibration = 0;
}

int32_t get_delay_calibration()
{
    return delay_calibration;
}

void delay_milliseconds(int32_t ms)
{
    if (delay_calibration == 0) {
        // Messages are taken as they come while the thread sleeps in the
        // platform's message wait; they do not end the delay.  The readings
        // are compared by signed difference, so the wrap of the millisecond
        // count neither ends the delay early nor stretches it.
        const uint32_t end = timer_count_ms() + static_cast<uint32_t>(ms);
        for (;;) {
            poll_events();
            const int64_t now_us = clock_microseconds();
            const int32_t left = static_cast<int32_t>(end - static_cast<uint32_t>(now_us / 1000));
            if (left <= 0) break;
            wait_message_until(now_us + static_cast<int64_t>(left) * 1000);
        }
        return;
    }
    // A calibrated busy loop takes no messages.
    volatile int64_t counter = 0;
    const int64_t total = static_cast<int64_t>(delay_calibration) * ms;
    while (counter < total) counter = counter + 1;
}

int32_t read_fine_timer()
{
    const int64_t now = clock_microseconds();
    if (fine_timer_state == 0) {
        fine_timer_state = 1;
        fine_timer_base = now;
        return 0;
    }
    if (fine_timer_state == -1) {
        fine_timer_base = now;
        fine_timer_state = 1;
    }
    // The elapsed microseconds wrap as a signed 32-bit count.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now - fine_timer_base)));
}

void rearm_fine_timer()
{
    if (fine_timer_state != 0) fine_timer_state = -1;
}

void format_elapsed_time(char* text, int32_t hundredths)
{
    if (hundredths < 0) {
        std::strcpy(text, "A long time! (> 24.855 days)");
        return;
    }
    const long v = long(hundredths);
    std::snprintf(text, 32, "%3ld:%02ld:%02ld.%02ld", v / 360000L, (v % 360000L) / 6000L, (v % 6000L) / 100L,
                  v % 100L);
}
