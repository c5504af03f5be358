// Clocks: TimerCount (milliseconds, u32), a microsecond clock, the
// processor-time clock in milliseconds, calendar seconds and the 24-character
// date text.  All are monotonic and all follow the manual clock when a test
// turns it on.
#pragma once
#include "platform/win_types.h"

#include <cstdint>

// Milliseconds since the platform started (both fields), as TOOLHELP's call.
BOOL TimerCount(TIMERINFO* info);
uint32_t timer_count_ms();
// Microseconds since the platform started (monotonic).
int64_t clock_microseconds();
// Milliseconds of the processor-time clock (used to time operations; here
// the same monotonic clock).
int32_t processor_clock_ms();
// Calendar time in seconds since 1 January 1970.
int64_t calendar_seconds();
// The 24-character standard date text ("Wed Jan 02 02:03:55 1980"), no new line.
void format_date_text(int64_t seconds, char out[25]);
// A wait loop's pause: sleeps at most 1 ms, or advances the manual clock by 1 ms.
void idle_pause();

// ---- Manual clock (tests) ----
// While on, every clock above reads the manual time: microseconds from the
// moment it was turned on, starting from the last real reading, and calendar
// seconds from `calendar_start` (0 keeps the real calendar time at that moment).
void manual_clock_on(int64_t calendar_start = 0);
void manual_clock_off();
bool manual_clock_active();
void manual_clock_advance_us(int64_t microseconds);
void manual_clock_advance_ms(int64_t milliseconds);
