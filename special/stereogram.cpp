/*
 * Replaces the depth picture on the screen with a random-dot stereogram, row by row from the top.
 * make_stereogram scans the picture for its depth range, then stereogram_row runs once per row,
 * called directly with random dots or installed as the GIF reader's row output when an image map
 * is used. Rows take their number from rows_done in the shared StereogramState, so they come
 * strictly in order. Separations met in a small window are averaged on the way and place the two
 * calibration bars, which a key loop then shows or hides.
 */
#include "special/stereogram.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "files/keyword_rows_3d.h"
#include "files/utilities.h"
#include "platform/runtime.h"
#include "platform/timers.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "services/text/text_screens.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/stereogram_state.h"

// Points at a local of the running make_stereogram, so the other routines here may be called only
// during a run.
StereogramState* stereogram_state = nullptr;

namespace {

// The link and colour arrays of the row routine (xdots entries each); after
// the rows the colour array holds the pixels saved under the bars.
std::vector<int16_t> link_array, colour_array;
// Half the mean separation of the calibration window. It is set after the last row and must be
// known before the pixels under the bars are saved.
int16_t half_spacing = 0;

// The depth is the colour number or, in grayscale mode, the brightness of its palette entry: the
// weights add up to 256 and the shift by 6 leaves four times their mean, so 63, 63, 63 gives 252.
int16_t depth_at(int16_t x, int16_t y)
{
    const int16_t c = dib_get_pixel(x, y);
    if (threed_usegrayscale == 0) return c;
    const uint8_t* p = stereogram_state->palette[c & 255];
    return int16_t((77 * p[0] + 151 * p[1] + 28 * p[2]) >> 6);
}

}   // namespace

// Pixels meant to match are chained through link_array, each to one on its right. The depths of
// the row are all read before the second loop draws over them, so a row can be converted only
// once.
int16_t stereogram_row(uint8_t* row, int16_t length)
{
    StereogramState& st = *stereogram_state;
    const int16_t r = st.rows_done;
    if (r >= ydots) return 1;
    const int16_t n = xdots;
    link_array.resize(size_t(n));
    colour_array.resize(size_t(n));
    for (int16_t i = 0; i < n; ++i) link_array[i] = i;
    for (int16_t i = 0; i < n; ++i) {
        const int16_t d = depth_at(i, r);
        // With xdots 800 and stereogram_depth 100, largest_separation is 100 and depth_scale 21.
        // For depths 0 to 255 the highest gets 100 - 1 * 21 / 256 = 100 and the lowest 100 - 256 *
        // 21 / 256 = 79; reverse swaps the two ends.
        int32_t s = st.reverse != 0
                        ? st.largest_separation - int32_t(d - st.lowest_depth) * st.depth_scale / st.depth_range
                        : st.largest_separation -
                              int32_t(st.depth_range - d + st.lowest_depth) * st.depth_scale / st.depth_range;
        s = int32_t(double(s) * 10.0 / st.width_factor);
        if (i >= st.window_left && i <= st.window_right && r >= st.window_top && r <= st.window_bottom) {
            st.calibration_sum += s;
            ++st.calibration_count;
        }
        // An odd separation cannot be halved evenly, so the spare pixel changes sides with the
        // row: 7 gives i - 3 and i + 4 on even rows, i - 4 and i + 3 on odd ones.
        int32_t left = i - (s + (s & r & 1)) / 2;
        int32_t right = left + s;
        // Only a pair inside the row in its order: a depth range deeper than
        // the largest separation gives negative separations, whose pair
        // would index before the row.
        if (left >= 0 && right < n && left < right) {
            // Inserts the pair into an existing chain without losing older links. If 10 already
            // links to 30 and the pair is 10 and 20, the result is 10 to 20 to 30.
            int32_t k = link_array[left];
            for (int rounds = 0; k != left && k != right && rounds < n; ++rounds) {
                if (k > right) {
                    link_array[left] = int16_t(right);
                    left = right;
                    right = k;
                } else {
                    left = k;
                }
                k = link_array[left];
            }
            link_array[left] = int16_t(right);
        }
    }
    for (int16_t i = int16_t(n - 1); i >= 0; --i) {
        // Links point right, so going from right to left the partner's colour is ready. An
        // unlinked pixel takes the pattern, which repeats when it is narrower than the screen.
        colour_array[i] = link_array[i] == i ? int16_t(row[length > 0 ? i % length : 0]) : colour_array[link_array[i]];
        write_pixel_hook(i, r, colour_array[i]);
    }
    ++st.rows_done;
    return 0;
}

void toggle_calibration_bars(int16_t* shown, int16_t bar_width, const int16_t* saved)
{
    const StereogramState& st = *stereogram_state;
    // Walks the bars in the order in which make_stereogram saved them, right pixel before left,
    // column by column; the two loops must stay alike.
    size_t k = 0;
    for (int16_t c = st.bar_left; c < st.bar_left + bar_width; ++c)
        for (int16_t r = st.bar_top; r < st.bar_top + st.bar_height; ++r) {
            if (*shown == 1) {
                write_pixel_hook(int16_t(c + half_spacing), r, 15);
                write_pixel_hook(int16_t(c - half_spacing), r, 15);
            } else {
                write_pixel_hook(int16_t(c + half_spacing), r, saved[k]);
                write_pixel_hook(int16_t(c - half_spacing), r, saved[k + 1]);
            }
            k += 2;
        }
    *shown = int16_t(1 - *shown);
}

int16_t make_stereogram()
{
    StereogramState st;
    stereogram_state = &st;
    const int16_t kept_topic = help_topic;
    help_topic = 188;
    srand(unsigned(calendar_seconds()));
    stereogram_begin_hook();
    std::memcpy(st.palette, color_palette, sizeof st.palette);
    int16_t result = 0;
    // Every return after this point goes through here, which also undoes palette changes made by
    // colour cycling.
    auto finish = [&] {
        help_topic = kept_topic;
        stereogram_end_hook();
        std::memcpy(color_palette, st.palette, sizeof st.palette);
        apply_palette(0, 0);
        stereogram_state = nullptr;
        return result;
    };
    // The dots buffer below has 2048 entries and is filled up to xdots.
    if (xdots > 2048) {
        show_engine_message(0, "Stereo not allowed with resolution > 2048 pixels wide");
        sound_alert(1);
        result = 1;
        return finish();
    }
    st.width_factor = 0.67 * monitorwidth;
    if (st.width_factor < 1.0) st.width_factor = 1.0;
    st.largest_separation = int16_t(xdots / 8);
    st.reverse = stereogram_depth < 0 ? 1 : 0;
    st.depth_scale = std::abs(int32_t(int32_t(xdots) * stereogram_depth / 4000)) + 1;
    st.lowest_depth = color_count;
    st.highest_depth = 0;
    for (int16_t y = 0; y < ydots; ++y) {
        if (poll_events() != 0) {
            sound_alert(1);
            result = 1;
            clear_temporary_message();
            return finish();
        }
        if (y == 20) show_temporary_message("Getting min and max");
        for (int16_t x = 0; x < xdots; ++x) {
            const int16_t d = depth_at(x, y);
            if (d < st.lowest_depth) st.lowest_depth = d;
            if (d > st.highest_depth) st.highest_depth = d;
        }
    }
    clear_temporary_message();
    // The + 1 gives a flat picture a range of 1, as stereogram_row divides by it.
    st.depth_range = int16_t(st.highest_depth - st.lowest_depth + 1);
    const int16_t bar_width = int16_t(xdots / 200 + 1);
    st.bar_height = int16_t(ydots / 20 + 1);
    st.bar_left = int16_t(xdots / 2);
    st.bar_top = calibration_bars == 2 ? int16_t(st.bar_height / 2) : int16_t(ydots / 2);
    st.window_left = int16_t(xdots / 2 - xdots / 16);
    st.window_right = int16_t(xdots / 2 + xdots / 16);
    st.window_top = int16_t(st.bar_top - st.bar_height / 2);
    st.window_bottom = int16_t(st.bar_top + st.bar_height / 2);
    st.rows_done = 0;
    if (use_image_map != 0) {
        // The map is the file chosen in the form; the current image's name
        // comes back afterwards.
        char kept_name[sizeof restore_name];
        std::memcpy(kept_name, restore_name, sizeof kept_name);
        std::snprintf(restore_name, sizeof restore_name, "%s", image_map_name);
        const RowOutput kept_output = row_output_hook;
        row_output_hook = stereogram_row;
        while (st.rows_done < ydots && result == 0) {
            // A map with fewer rows than the screen is read again from its start; a pass that adds
            // no row ends the loop, which could otherwise run forever.
            const int16_t before = st.rows_done;
            if (gif_read_image() != 0 || st.rows_done == before) result = 1;
        }
        row_output_hook = kept_output;
        std::memcpy(restore_name, kept_name, sizeof kept_name);
        if (result != 0) {
            sound_alert(1);
            return finish();
        }
    } else {
        std::vector<uint8_t> dots(2048);
        while (st.rows_done < ydots) {
            if (poll_events() != 0) {
                sound_alert(1);
                result = 1;
                return finish();
            }
            for (int16_t i = 0; i < xdots; ++i) dots[size_t(i)] = uint8_t(rand() % color_count);
            stereogram_row(dots.data(), xdots);
        }
    }
    enter_graphics_screen();
    half_spacing = st.calibration_count > 0 ? int16_t(st.calibration_sum / st.calibration_count / 2) : 0;
    std::vector<int16_t> saved;
    for (int16_t c = st.bar_left; c < st.bar_left + bar_width; ++c)
        for (int16_t r = st.bar_top; r < st.bar_top + st.bar_height; ++r) {
            saved.push_back(dib_get_pixel(int16_t(c + half_spacing), r));
            saved.push_back(dib_get_pixel(int16_t(c - half_spacing), r));
        }
    // With 0 the first toggle only writes the saved pixels back and flips the flag, so the first
    // Enter or space draws the bars.
    int16_t shown = (calibration_bars == 1 || calibration_bars == 2) ? 1 : 0;
    toggle_calibration_bars(&shown, bar_width, saved.data());
    for (;;) {
        // The next event: whatever is pending, else the wait for one.
        poll_events();
        const int16_t key = wait_for_event();
        if (key == 's' || key == 'S') {
            save_image_file(savename);
        } else if (key == 13 || key == ' ') {
            toggle_calibration_bars(&shown, bar_width, saved.data());
        } else if (key == '+' || key == '-' || key == 'c') {
            set_color_cycling(int16_t(key == '+' ? 1 : (key == '-' ? -1 : 0)));
        } else {
            push_back_key(key == 27 ? 255 : key);
            sound_alert(0);
            break;
        }
    }
    return finish();
}
