/*
 * Slows down, sounds and marks the calculation so that it can be followed on the screen. The
 * delays wait on a timer, or on a calibrated busy loop under one debug flag, and an event cuts the
 * timed waits short. Orbit points are drawn over the image with the pixels beneath them saved,
 * then taken off again in reverse order, and their positions can be played as notes and logged.
 * The show-dot marker wraps the pixel routine: it draws a triangle beside the current pixel, calls
 * the real routine and puts the pixels back. The border scan finds the lowest iteration count
 * along the image's edge for the logarithmic colour map.
 */
#include "engine/watch.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/calc_setup.h"
#include "engine/compute_image.h"
#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/resume.h"
#include "engine/symmetry.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "files/program_file_ops.h"
#include "files/save_names.h"
#include "formulas/fixed_point.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "platform/timers.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/service_hooks.h"
#include "services/timing.h"

// Fine-timer readings before which the next paced delay in that slot may not return.
int32_t delay_deadlines[2] = {0, 0};
// Busy-loop turns per 100 microseconds; 0 means not calibrated yet.
int32_t loops_per_unit = 0;
FILE* sound_file = nullptr;
char sound_file_name[file_name_size] = "sound001.txt";
int16_t show_orbit = 0;
// Number of points held in orbit_save_buffer, three values to a point: column, row and the colour
// beneath.
int16_t orbit_point_count = 0;
int16_t orbit_xor_color = 15;
int16_t showdot_marker_color = 0;
int16_t showdot_width = -1;
int16_t showdot_area_size = 0;
int16_t (*showdot_saved_routine)() = nullptr;

// ---- Delays ----

namespace {
// True once `deadline` is reached; readings compared by signed 32-bit
// difference, so the wrap of the microsecond count does no harm.
inline bool reached(int32_t now, int32_t deadline)
{
    // With a deadline of 2147483640 and a count that has run 10 past it and wrapped to
    // -2147483646, the difference is still 10.
    return int32_t(uint32_t(now) - uint32_t(deadline)) >= 0;
}

// Waits until the fine timer reaches `deadline` or an event arrives.  Between
// polls the thread sleeps in the platform's message wait, which a message
// ends at once; the poll then decides whether it stops the delay.  Returns
// the last timer reading.
int32_t wait_until(int32_t deadline)
{
    int32_t now = read_fine_timer();
    while (!reached(now, deadline)) {
        if (poll_events() != 0)
            break;
        // The message wait takes a time on another clock, so the remainder is handed over instead
        // of the deadline itself. It is worked out anew in each turn because a message can end the
        // sleep early.
        const int32_t left = int32_t(uint32_t(deadline) - uint32_t(now));
        wait_message_until(clock_microseconds() + left);
        now = read_fine_timer();
    }
    return now;
}

// The same on the millisecond clock.
void wait_until_ms(uint32_t end)
{
    for (;;) {
        const int64_t now_us = clock_microseconds();
        // The signed difference keeps working when the 32-bit millisecond count wraps.
        const int32_t left = int32_t(end - uint32_t(now_us / 1000));
        if (left <= 0 || poll_events() != 0)
            return;
        wait_message_until(now_us + int64_t(left) * 1000);
    }
}

// volatile makes each addition a real memory access, so the optimizer cannot drop the loop.
volatile uint32_t busy_sink = 0;
void busy_loop(int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        busy_sink = busy_sink + 1;
}
}

void timer_delay(int32_t n)
{
    // Unsigned arithmetic lets the sum wrap like the timer, where signed overflow would be
    // undefined.
    const int32_t end = int32_t(uint32_t(read_fine_timer()) + uint32_t(n) * 100u);
    wait_until(end);
}

void engine_delay(int32_t n)
{
    if (debugflag == 4020)
        calibrate_timer(n);
    else
        timer_delay(n);
}

// Waits for the deadline left by the previous call in this slot and then sets the next one, so
// time spent computing counts towards the delay. With n = 50 the deadline is 5000 microseconds on;
// if 3000 of them pass in calculation, the next call waits 2000.
void paced_delay(int16_t slot, int32_t n)
{
    if (debugflag == 4020) {
        calibrate_timer(n);
        return;
    }
    const int32_t last = wait_until(delay_deadlines[slot & 1]);
    // Counting from the last reading, not from the old deadline, keeps a late call from shortening
    // the delays after it.
    delay_deadlines[slot & 1] = int32_t(uint32_t(last) + uint32_t(n) * 100u);
}

void reset_delay_slots()
{
    // Deadlines taken from readings before the rearm are dropped along with it.
    rearm_fine_timer();
    delay_deadlines[0] = delay_deadlines[1] = 0;
}

// Doubles as a delay of n units; the first call measures the machine's speed before it waits.
void calibrate_timer(int32_t n)
{
    if (loops_per_unit == 0) {
        loops_per_unit = 1;
        if (poll_events() != 0)
            return;
        show_temporary_message("Calibrating timer");
        int32_t e1 = 0;
        // Bounded: the loop count stops doubling long before it overflows.
        while (loops_per_unit < (1 << 24)) {
            loops_per_unit *= 2;
            const uint32_t start = timer_count_ms();
            busy_loop(int64_t(2500) * loops_per_unit);
            e1 = int32_t(timer_count_ms() - start);
            if (poll_events() != 0) {
                // Back to 0, so that the next call starts the calibration over.
                loops_per_unit = 0;
                clear_temporary_message();
                return;
            }
            if (e1 >= 250)
                break;
        }
        // A second run of the same length; the shorter time is used, since other activity on the
        // machine can only lengthen a run.
        const uint32_t start = timer_count_ms();
        busy_loop(int64_t(2500) * loops_per_unit);
        const int32_t e2 = int32_t(timer_count_ms() - start);
        if (e2 < e1)
            e1 = e2 == 0 ? 1 : e2;
        if (e1 <= 0)
            e1 = 1;
        // The test loop stands for 2500 units, which should take 250 ms. If 64 turns per unit took
        // 400 ms, the result is 250 / 400 * 64 = 40.
        loops_per_unit = int32_t(250.0 / e1 * loops_per_unit);
        clear_temporary_message();
    }
    // The busy loop cannot be stopped once it runs, so waits above a quarter of a second go to the
    // clock, which an event can end. n / 10 turns units of 100 microseconds into milliseconds.
    if (n > 2500) {
        wait_until_ms(timer_count_ms() + uint32_t(n / 10));
        return;
    }
    if (poll_events() == 0)
        busy_loop(int64_t(n) * loops_per_unit);
}

// ---- Sound ----

namespace {
// The name of the open sound file; set while one that cannot be opened is
// tried no more (until the image ends), so that it is said once.
std::string sound_file_open_name;
// The copy the notes go to while the file is open.
std::string sound_file_copy;
bool sound_file_refused = false;
}   // namespace

// Opens the file at the first note that needs it, provided bit 2 of orbitsave is set. A file that
// is already open is reported as open whatever that bit says now.
int16_t open_sound_file()
{
    if ((orbitsave & 2) && sound_file == nullptr && !sound_file_refused) {
        bool refused = false;
        sound_file = open_list_copy(sound_file_name, "sound.tmp", sound_file_copy, refused);
        if (sound_file) {
            // The name is kept for closing, because sound_file_name moves on to the next free name
            // at once.
            sound_file_open_name = sound_file_name;
            next_save_name(sound_file_name);
        } else {
            sound_file_refused = true;
            if (!refused)
                refuse_written_stream("Can't open SOUND*.TXT:", sound_file_name, errno);
        }
    }
    return sound_file != nullptr ? 1 : 0;
}

// Logs the note before looking for events, so a note cut short is still in the file. Returns the
// waiting event, or 0.
int16_t sound_note(int16_t f)
{
    if ((orbitsave & 2) && open_sound_file())
        std::fprintf(sound_file, "%-d\n", f);
    const int16_t e = poll_events();
    if (e != 0)
        return e;
    if (start_tone(f) == 0)
        return 0;
    // Slot 0 is also the one plot_orbit_point uses without sound, so both kinds of orbit point
    // share one rhythm.
    paced_delay(0, orbitdelay);
    stop_tone();
    return 0;
}

void write_sound_time()
{
    if (open_sound_file())
        std::fprintf(sound_file, "time=%-ld\n", long(std::clock()));
}

void close_sound_file()
{
    sound_file_refused = false;
    if (sound_file) {
        close_list_copy(sound_file, sound_file_open_name.c_str(), sound_file_copy);
        sound_file = nullptr;
    }
}

// ---- Orbit display ----

void plot_orbit_point(double dx, double dy, int16_t color)
{
    // Once the save buffer is full nothing more is drawn, not even in a fixed colour.
    if (orbit_point_count >= MAX_ORBIT_POINTS)
        return;
    const int32_t col = trunc_to_s32(dy * orbit_transform[0] - dx * orbit_transform[1]) + screen_x_offset;
    if (col < 0 || col >= screen_xdots)
        return;
    const int32_t row = trunc_to_s32(dx * orbit_transform[2] - dy * orbit_transform[3]) + screen_y_offset;
    if (row < 0 || row >= screen_ydots)
        return;
    // col and row already include the offsets, so these are zero during the pixel calls and are
    // put back afterwards.
    const int16_t sx = screen_x_offset, sy = screen_y_offset;
    screen_x_offset = screen_y_offset = 0;
    if (color == -1) {
        const int16_t under = dib_get_pixel(int16_t(col), int16_t(row));
        int16_t* slot = &orbit_save_buffer[3 * orbit_point_count];
        slot[0] = int16_t(col);
        slot[1] = int16_t(row);
        slot[2] = under;
        ++orbit_point_count;
        write_pixel_hook(int16_t(col), int16_t(row), int16_t(under ^ orbit_xor_color));
    } else {
        write_pixel_hook(int16_t(col), int16_t(row), color);
    }
    screen_x_offset = sx;
    screen_y_offset = sy;
    // The low three bits choose what sets the pitch: 2 the column, 3 the row, 4 their sum. Debug
    // flag 4030 scales the position to the image: column 320 of 640 with hertz 440 gives 940
    // instead of 760. The last branch paces points that sound no note, since sound_note does its
    // own pacing.
    const int s = sound & 7;
    if (debugflag == 4030 && s == 2)
        sound_note(int16_t(1000 * col / xdots + hertz));
    else if (debugflag == 4030 && s > 2)
        sound_note(int16_t(1000 * row / ydots + hertz));
    else if (debugflag != 4030 && s == 2)
        sound_note(int16_t(col + hertz));
    else if (debugflag != 4030 && s == 3)
        sound_note(int16_t(row + hertz));
    else if (debugflag != 4030 && s == 4)
        sound_note(int16_t(row + col + hertz));
    else if (orbitdelay > 0)
        paced_delay(0, orbitdelay);
}

void plot_orbit_point_float(double x, double y, int16_t color)
{
    plot_orbit_point(x - view_xmin, y - view_ymax, color);
}

void plot_orbit_point_fixed(int32_t x, int32_t y, int16_t color)
{
    plot_orbit_point(double(x) / fixed_one - view_xmin, double(y) / fixed_one - view_ymax, color);
}

// Restores the newest point first, because a pixel hit twice was saved twice. Colour 3 xor 15
// shows as 12, and a second hit saves 12 and shows 3; undoing writes 12 and then 3, while the
// other order would leave 12.
int16_t erase_orbit()
{
    silence_speaker();
    const int16_t sx = screen_x_offset, sy = screen_y_offset;
    screen_x_offset = screen_y_offset = 0;
    while (orbit_point_count > 0) {
        --orbit_point_count;
        const int16_t* slot = &orbit_save_buffer[3 * orbit_point_count];
        write_pixel_hook(slot[0], slot[1], slot[2]);
    }
    screen_x_offset = sx;
    screen_y_offset = sy;
    return stop_tone();
}

// ---- Show-dot ----

namespace {
// Holds the pixels under the marker between drawing it and restoring it.
uint8_t showdot_saved_pixels[2048];
uint8_t showdot_fill[2048];

int16_t current_direction = 0;

struct Span {
    int row, first, last;
};

// Lists the rows of a right triangle beside the pixel and returns their number; the pixel's own
// row is left out. Directions 4 and 2 lie below to the right and left, 3 and 1 above to the right
// and left. With width 2 and direction 4 at column 10, row 20, the spans are row 23 from 10 to 13,
// row 22 from 10 to 12 and row 21 from 10 to 11.
int triangle_spans(int16_t c, int16_t r, int16_t direction, Span* out)
{
    const int n = showdot_width + 1;
    int k = 0;
    // Rows from the far row towards the pixel; the span's free end starts n
    // columns away and comes one column closer per row towards the pixel.
    for (int i = 0; i < n; ++i) {
        const int reach = n - i;
        switch (direction) {
        case 4: out[k++] = Span{r + n - i, c, c + reach}; break;
        case 2: out[k++] = Span{r + n - i, c - reach, c}; break;
        case 1: out[k++] = Span{r - n + i, c - reach, c}; break;
        case 3: out[k++] = Span{r - n + i, c, c + reach}; break;
        default: break;
        }
    }
    return k;
}
}

// Must run once per work item, after pixel_routine is set to the real routine. A second run
// without that would save showdot_pixel as its own target, and it would call itself without end.
void showdot_item_setup()
{
    switch (showdot_kind) {
    case 'a':
    case 'b': showdot_marker_color = 15; break;
    case 'm': showdot_marker_color = 7; break;
    case 'd': showdot_marker_color = 0; break;
    default: showdot_marker_color = showdot; break;
    }
    showdot_marker_color = int16_t(showdot_marker_color % color_count);
    int w = -1;
    if (showdot_size > 0) {
        // showdot_size is in 1024ths of the image width: size 20 on 800 columns gives 15.625, cut
        // to 15.
        const double x = xdots * double(showdot_size) * 0.0009765625;
        if (x > 150)
            w = 150;
        else if (x <= 0)
            w = -1;
        else
            w = int(x);
    }
    // Shrinks the triangle until twice its area is at most 2048, which ends at width 42. Its
    // pixels then fit the save buffer and its 43 rows fit the span array in showdot_area.
    while (w > 0 && w * (w + 5) + 4 > 2048)
        --w;
    showdot_width = int16_t(w);
    // The exact pixel count of the triangle: width 2 gives (2 * 7 + 4) / 2 = 9, the 4 + 3 + 2
    // pixels of its rows. Width -1, the marker without a triangle, gives 0.
    showdot_area_size = int16_t((w * (w + 5) + 4) / 2);
    std::memset(showdot_fill, uint8_t(showdot_marker_color), sizeof showdot_fill);
    showdot_saved_routine = pixel_routine;
    pixel_routine = showdot_pixel;
}

// Action 1 saves the triangle and paints it; another action puts it back. The place comes from
// pixel_col and pixel_row, not from the first four arguments, so both calls must see the same
// values there.
void showdot_area(int16_t, int16_t, int16_t, int16_t, int16_t direction, int16_t action)
{
    Span spans[152];
    const int count = direction == 0 ? 0 : triangle_spans(pixel_col, pixel_row, direction, spans);
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        const int len = s.last - s.first + 1;
        if (offset + len > int(sizeof showdot_saved_pixels))
            break;
        if (action == 1) {
            dib_get_row(int16_t(s.row), int16_t(s.first), int16_t(s.last), showdot_saved_pixels + offset);
            put_row_symmetric(int16_t(s.row), int16_t(s.first), int16_t(s.last), showdot_fill);
        } else {
            dib_put_row(int16_t(s.row), int16_t(s.first), int16_t(s.last), showdot_saved_pixels + offset);
            // Restoring is charged to the event countdown by its cost: 32 pixels count 2 when
            // written directly, 4 with a mirror row and 16 through the plot hook.
            if (plot_hook == write_pixel_hook) {
                keyboard_check_countdown = int16_t(keyboard_check_countdown - (len >> 4));
            } else if (plot_hook == plot_symmetry_xaxis) {
                const int mirror = yystop + yystart - s.row;
                if (calc_ystop < mirror && mirror < ydots)
                    dib_put_row(int16_t(mirror), int16_t(s.first), int16_t(s.last), showdot_saved_pixels + offset);
                keyboard_check_countdown = int16_t(keyboard_check_countdown - (len >> 3));
            } else {
                for (int j = 0; j < len; ++j)
                    plot_hook(int16_t(s.first + j), int16_t(s.row), showdot_saved_pixels[offset + j]);
                keyboard_check_countdown = int16_t(keyboard_check_countdown - (len >> 1));
            }
        }
        offset += len;
    }
}

int16_t showdot_pixel()
{
    const int16_t c = pixel_col, r = pixel_row;
    const int n = showdot_width + 1;
    int16_t direction = 0;
    if (showdot_width != -1) {
        // Takes the first triangle that fits inside the computed rectangle, trying below right,
        // below left, above left and above right. If none fits, direction 0 marks the pixel alone.
        if (c + n <= calc_xstop && r + n <= calc_ystop)
            direction = 4;
        else if (c - n >= calc_xstart && r + n <= calc_ystop)
            direction = 2;
        else if (c - n >= calc_xstart && r - n >= calc_ystart)
            direction = 1;
        else if (c + n <= calc_xstop && r - n >= calc_ystart)
            direction = 3;
    }
    current_direction = direction;
    showdot_area(c, c, r, r, direction, 1);
    plot_hook(c, r, showdot_marker_color);
    if (orbitdelay > 0)
        engine_delay(orbitdelay);
    const int16_t result = showdot_saved_routine();
    // The real routine may have moved the current pixel, and showdot_area needs the old place to
    // find the saved rows. The pixel itself is not restored, as the routine has just given it its
    // colour.
    pixel_col = c;
    pixel_row = r;
    showdot_area(c, c, r, r, direction, 2);
    return result;
}

// ---- Automatic logmap ----

int32_t border_min_iteration()
{
    const int32_t saved_maxiter = maxiter;
    pixel_run_restart = 0;
    int32_t min = 2147483647;
    bool stop = false;
    struct Side {
        int col0, row0, dcol, drow, length;
    };
    const Side sides[4] = {
        {0, 0, 1, 0, xdots - 1},
        {xdots - 1, 0, 0, 1, ydots - 1},
        {0, 0, 0, 1, ydots - 1},
        {0, ydots - 1, 1, 0, xdots - 1},
    };
    for (const Side& s : sides) {
        int i = 0;
        for (; i < s.length; ++i) {
            pixel_col = int16_t(s.col0 + i * s.dcol);
            pixel_row = int16_t(s.row0 + i * s.drow);
            if (pixel_routine() == -1) {
                stop = true;
                break;
            }
            if (escape_iterations < min) {
                min = escape_iterations;
                // Later pixels need no more steps than the current minimum, so the limit drops
                // with it and the scan speeds up. It stays at 2 or more.
                maxiter = min < 2 ? 2 : min;
            }
            // Wipes the pixel 32 places back, so a short moving trail shows the progress; the loop
            // after each side wipes what remains of it.
            if (i >= 32)
                plot_hook(int16_t(s.col0 + (i - 32) * s.dcol), int16_t(s.row0 + (i - 32) * s.drow), 0);
        }
        if (stop)
            break;
        for (int j = (i >= 32 ? i - 32 : 0); j < i; ++j)
            plot_hook(int16_t(s.col0 + j * s.dcol), int16_t(s.row0 + j * s.drow), 0);
    }
    // With resuming set, run_work_list does not repeat the scan for later work items.
    if (min == 2)
        resuming = 1;
    maxiter = saved_maxiter;
    return min;
}
