// Monotonic clocks of the platform layer, with a manual clock for tests.
#include "platform/timers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {
using steady = std::chrono::steady_clock;
// Real readings are differences from this point, taken during static initialisation.
const steady::time_point g_start = steady::now();

// Set with release after the manual values are stored and read with acquire, so a reader that sees
// true also sees those values.
std::atomic<bool> g_manual{false};
std::atomic<int64_t> g_manual_us{0};
std::atomic<int64_t> g_manual_on_us{0};
std::atomic<int64_t> g_manual_calendar{0};
std::atomic<int64_t> g_offset_us{0};   // keeps the real clock ahead of a manual reading

int64_t real_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - g_start).count() +
           g_offset_us.load(std::memory_order_relaxed);
}
}   // namespace

int64_t clock_microseconds()
{
    if (g_manual.load(std::memory_order_acquire)) return g_manual_us.load(std::memory_order_relaxed);
    return real_us();
}

// Wraps to 0 after 2^32 ms, about 49.7 days.
uint32_t timer_count_ms() { return static_cast<uint32_t>(clock_microseconds() / 1000); }

BOOL TimerCount(TIMERINFO* info)
{
    // The caller must fill in dwSize first; a record smaller than three DWORDs is left untouched.
    if (!info || info->dwSize < sizeof(DWORD) * 3) return FALSE;
    info->dwmsSinceStart = timer_count_ms();
    info->dwmsThisVM = info->dwmsSinceStart;
    return TRUE;
}

int32_t processor_clock_ms() { return static_cast<int32_t>(clock_microseconds() / 1000); }

int64_t calendar_seconds()
{
    // Whole seconds advanced since the switch are added to the start: 1000 plus an advance of
    // 2500000 us reads 1002.
    if (g_manual.load(std::memory_order_acquire))
        return g_manual_calendar.load() + (g_manual_us.load() - g_manual_on_us.load()) / 1000000;
    return static_cast<int64_t>(std::time(nullptr));
}

void format_date_text(int64_t seconds, char out[25])
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tmv{};
    ::localtime_r(&t, &tmv);
    // Local time, with the day padded by a space. The year is kept to four places, so the text
    // fills 24 characters plus the terminator.
    std::snprintf(out, 25, "%s %s %2d %02d:%02d:%02d %4d", days[tmv.tm_wday % 7], months[tmv.tm_mon % 12],
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, (tmv.tm_year + 1900) % 10000);
}

void idle_pause()
{
    // Advancing the clock lets a loop that waits for a time finish without really sleeping.
    if (g_manual.load(std::memory_order_acquire)) {
        manual_clock_advance_us(1000);
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

void manual_clock_on(int64_t calendar_start)
{
    // A second call changes nothing, not even the calendar start.
    if (g_manual.load()) return;
    int64_t now = real_us();
    g_manual_us.store(now);
    g_manual_on_us.store(now);
    g_manual_calendar.store(calendar_start != 0 ? calendar_start : static_cast<int64_t>(std::time(nullptr)));
    g_manual.store(true, std::memory_order_release);
}

void manual_clock_off()
{
    // The real clock goes on from the manual reading when that is ahead, so
    // no clock ever runs backwards.
    if (!g_manual.load()) return;
    // With a manual reading of 5000000 and a real one of 1200000, the offset grows by 3800000. It
    // is added before the flag is cleared, so the next real reading already includes it.
    int64_t ahead = g_manual_us.load() - real_us();
    if (ahead > 0) g_offset_us.fetch_add(ahead);
    g_manual.store(false, std::memory_order_release);
}

bool manual_clock_active() { return g_manual.load(std::memory_order_acquire); }

void manual_clock_advance_us(int64_t microseconds)
{
    // Zero and negative steps are ignored, which keeps the manual clock from going back.
    if (microseconds > 0) g_manual_us.fetch_add(microseconds);
}

void manual_clock_advance_ms(int64_t milliseconds) { manual_clock_advance_us(milliseconds * 1000); }
