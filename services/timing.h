// Timing of calculations and image decoding and encoding (with the "bench"
// log), millisecond delays and the fine microsecond timer.
#pragma once
#include <cstdint>

// Hundredths of a second of the current image's calculation.  Every timed
// operation adds its time here itself; the calculation driver zeroes it at a
// fresh start, and the GIF writer stores it with the image.
extern int32_t calc_time;
// calc_time after `elapsed` more hundredths: a total past the 32-bit count
// becomes -1, which the image comments show as "a long time" (a negative
// total stays as it is).
int32_t add_calc_time(int32_t total, int64_t elapsed);
// Processor-clock reading (ms) from which the running timed operation is
// measured: set when the operation starts.  A screen that must not count as
// calculation time moves it forward by the time it was shown (or adds the
// time so far to calc_time on entry and sets the base to the clock on exit).
extern int32_t calc_timer_base;

// Operations of time_operation.
inline constexpr int16_t TIMED_CALCULATION = 0;   // runs the routine given
inline constexpr int16_t TIMED_GIF_DECODE = 1;    // runs `decoder` (argument = decoding width)
inline constexpr int16_t TIMED_GIF_ENCODE = 2;    // runs `write_gif`

using TimedRoutine = int16_t (*)();

// Runs the operation and returns its result.  With `timing_on` (kinds 0 and
// 1) or `debugflag` 200 (kind 2) it appends a line to "bench": the date
// text, "decode " or "encode " for kinds 1 and 2, the type name, the image
// size, maxiter and " time= S.HH secs".
int16_t time_operation(int16_t kind, TimedRoutine routine = nullptr, int16_t argument = 0);

// ---- Delays ----
// 0 (start-up): delays wait on TimerCount, sleeping in the platform's
// message wait and taking each message as it comes (messages do not end the
// delay); otherwise a busy loop of delay_calibration counts per millisecond.
extern int32_t delay_calibration;
void reset_delay_calibration();
int32_t get_delay_calibration();
void delay_milliseconds(int32_t ms);

// ---- Fine timer ----
// 0 not started, 1 running, -1 re-base at the next read.
extern int16_t fine_timer_state;
// Microseconds since the timer's base as a wrapping signed 32-bit value; the
// first read starts the timer and returns 0.
int32_t read_fine_timer();
// The next read starts a new base (when the timer is running).
void rearm_fine_timer();

// ---- Elapsed-time text ----
// "%3ld:%02ld:%02ld.%02ld" (hours, minutes, seconds, hundredths) of a time in
// hundredths of a second; a negative time (past the s32 range) gives
// "A long time! (> 24.855 days)".  text holds at least 32 bytes.
void format_elapsed_time(char* text, int32_t hundredths);
