/*
 * Fills the image with a random cloud by setting four corners and then repeatedly giving the
 * points between known pixels an average plus a shrinking random offset. The drawing routine fixes
 * the parameters, seed, pixel hooks and offset scale first, because the corners and both
 * subdivisions depend on them. One subdivision recurses into quadrants; the other covers the whole
 * image at one depth before going deeper. Both read their neighbours back through the hooks, so
 * the image or potential plane is the working store, and a pixel that is already set is never
 * recomputed.
 */
#include "special/plasma.h"

#include <algorithm>
#include <cmath>

#include "formulas/fixed_point.h"
#include "engine/potential_plane.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

int16_t plasma_call_count = 0;

namespace {

int16_t grain = 0;        // 8 x graininess
int16_t shift = 18;       // the offsets' scale-down
int32_t value_limit = 0;  // first value no pixel may take (8-bit mode)
bool sixteen_bit = false;
int16_t level = 0;        // subdivision depth
// Halves with each level, so offsets shrink as the rectangles do. From level 9 it is 0 and
// midpoints become plain averages.
int32_t scale = 320;      // 320 >> level
bool stopped = false;     // the recursion saw an event

// Pixel values go through the hooks as 16-bit words; in 16-bit mode they
// are unsigned.
int32_t read_value(int16_t x, int16_t y)
{
    // In 16-bit mode 40000 travels through the hook as -25536, and the unsigned conversion
    // restores it.
    const int16_t v = read_pixel_hook(x, y);
    return sixteen_bit ? int32_t(uint16_t(v)) : int32_t(v);
}

// Gives the midpoint (x, y) between the values at (ax, ay) and (bx, by) its
// value when it reads 0, and returns the midpoint's value.
int32_t set_midpoint(int16_t ax, int16_t ay, int16_t x, int16_t y, int16_t bx, int16_t by)
{
    int32_t v = read_value(x, y);
    // Neighbouring rectangles share edges. Keeping the first value makes them agree, and no random
    // number is drawn for the second visit.
    if (v != 0)
        return v;
    // Subtracting 16383 centres a 15-bit result near zero. At the largest grain, 800, and the
    // first level's scale, 160, the product reaches 16384 x 800 x 160 = 2,097,152,000, which still
    // fits in 32 bits.
    const int32_t r = rand();
    // Signed 32-bit products with an arithmetic shift.
    const int32_t product = int32_t(uint32_t(int64_t(r - 16383) * grain) * uint32_t(scale));
    // With grain 16, scale 160 and shift 18, a random result of 32767 gives 16384 x 16 x 160 >> 18
    // = 160.
    const int32_t offset = product >> shift;
    // The added 1 rounds the average up: 10 and 13 give 24 >> 1 = 12.
    const int32_t sum = read_value(ax, ay) + read_value(bx, by) + 1;
    v = int32_t(uint32_t(offset) + uint32_t(sum >> 1));
    if (sixteen_bit) {
        if (v >= 65535)
            v = 65535;
    } else if (v >= value_limit) {
        v = value_limit - 1;
    }
    // A stored 0 would read as not yet computed, so the lowest value is 1.
    if (v < 1)
        v = 1;
    plot_hook(x, y, int16_t(uint16_t(v)));
    return v;
}

// The centre gets no random offset of its own, only the rounded average of the four edge
// midpoints, which must therefore be found first.
void set_centre(int16_t x, int16_t y, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (read_value(x, y) == 0)
        plot_hook(x, y, int16_t(uint16_t((a + b + c + d + 2) >> 2)));
}

bool on_border(int16_t x, int16_t y)
{
    return x == 0 || y == 0 || x == xdots - 1 || y == ydots - 1;
}

// A y (or x) stack of the level-by-level subdivision.
struct Split {
    // Coordinates fall from the bottom of the stack to the top. The top three entries are the low
    // end, midpoint and high end of the current interval. Reaching depth k takes at most k + 2
    // entries, so 16 are enough for depth 14.
    int16_t value[16];
    uint8_t depth[16];
    int top = -1;
    void push(int16_t v, uint8_t d)
    {
        ++top;
        value[top] = v;
        depth[top] = d;
    }
    void start(int16_t low, int16_t high)
    {
        top = -1;
        push(high, 0);
        push(int16_t((low + high) >> 1), 1);
        push(low, 0);
    }
    // Splits until the entry below the top has depth k (or the stack is full).
    void split_to(int16_t k)
    {
        // Each turn halves the interval nearest the low end. From 0 to 100 with k = 2, the stack
        // 100, 50, 0 becomes 100, 50, 25, 0, and the current interval is 0 to 50 with midpoint 25.
        while (depth[top - 1] < uint8_t(k) && top + 1 < 16) {
            push(value[top], depth[top]);
            value[top - 1] = int16_t((value[top] + value[top - 2]) >> 1);
            depth[top - 1] = uint8_t(std::max(depth[top], depth[top - 2]) + 1);
        }
    }
    // Drops the interval just done; false when only the first entry is left.
    bool drop()
    {
        // Removing the low end and midpoint leaves the old high end on top as the next low end. In
        // the example above, 50 is now on top of 100, and the next split inserts 75.
        top -= 2;
        return top > 0;
    }
};

}  // namespace

uint16_t random16_nonzero()
{
    // Separate statements fix the order of the two draws, which a single expression would leave
    // open, so a seed repeats its values.
    const int first = rand();
    const int second = rand();
    const uint16_t v = uint16_t((first << 1) | (second & 1));
    return v == 0 ? uint16_t(1) : v;
}

void plasma_put_border(int16_t x, int16_t y, int16_t color)
{
    // The outside colour replaces the computed one in the image itself, so later midpoints that
    // read the border average it in.
    if (on_border(x, y))
        color = outside;
    if (color < 1)
        color = 1;
    write_pixel_hook(x, y, color);
}

void plasma_put_potential16(int16_t x, int16_t y, int16_t value)
{
    uint16_t v = uint16_t(value);
    if (v < 1)
        v = 1;
    const int16_t high = int16_t(v >> 8);
    // The image shows at least colour 1, while the plane keeps the exact value: 255 is stored as
    // high byte 0 and low byte 255 but shown as 1.
    write_pixel_hook(x, y, high == 0 ? int16_t(1) : high);
    const int16_t px = int16_t(x + screen_x_offset), py = int16_t(y + screen_y_offset);
    potential_plane_put(px, py, high);
    potential_plane_put(px, int16_t(py + ydots), int16_t(v & 0xFF));
}

void plasma_put_potential16_border(int16_t x, int16_t y, int16_t value)
{
    // Here outside stands for the whole 16-bit value, not its high byte: 5 is stored as bytes 0
    // and 5.
    if (on_border(x, y))
        value = outside;
    plasma_put_potential16(x, y, value);
}

int16_t plasma_get_potential16(int16_t x, int16_t y)
{
    const int16_t px = int16_t(x + screen_x_offset), py = int16_t(y + screen_y_offset);
    const int high = potential_plane_get(px, py);
    const int low = potential_plane_get(px, int16_t(py + ydots));
    return int16_t(uint16_t(high * 256 + low));
}

void plasma_build_palette()
{
    static const uint8_t red[3] = {63, 0, 0}, green[3] = {0, 63, 0}, blue[3] = {0, 0, 63};
    color_palette[0][0] = color_palette[0][1] = color_palette[0][2] = 0;
    // The three ramps fill entries 1 to 85, 86 to 170 and 171 to 255. The two weights add up to 86
    // but act on different components, so none exceeds 63.
    for (int i = 0; i <= 84; ++i)
        for (int c = 0; c < 3; ++c) {
            color_palette[1 + i][c] = uint8_t((blue[c] * (85 - i) + green[c] * (i + 1)) / 85);
            color_palette[86 + i][c] = uint8_t((green[c] * (85 - i) + red[c] * (i + 1)) / 85);
            color_palette[171 + i][c] = uint8_t((red[c] * (85 - i) + blue[c] * (i + 1)) / 85);
        }
}

void plasma_subdivide(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    ++plasma_call_count;
    // Events are polled once in 128 calls. Taking the count back makes the next call poll again,
    // so the calls still waiting also return while the event is pending.
    if ((plasma_call_count & 0x7F) == 1 && poll_events() != 0) {
        --plasma_call_count;
        stopped = true;
        return;
    }
    // With both sides shorter than 2 there is no pixel left between the corners, which ends the
    // recursion.
    if (x2 - x1 < 2 && y2 - y1 < 2)
        return;
    ++level;
    scale = 320 >> level;
    const int16_t x = int16_t((x1 + x2) >> 1), y = int16_t((y1 + y2) >> 1);
    // The order of these four calls and of the quadrants below decides which random number each
    // pixel gets, so changing it changes the cloud for a given seed.
    const int32_t top = set_midpoint(x1, y1, x, y1, x2, y1);
    const int32_t right = set_midpoint(x2, y2, x2, y, x2, y1);
    const int32_t bottom = set_midpoint(x1, y2, x, y2, x2, y2);
    const int32_t left = set_midpoint(x1, y2, x1, y, x1, y1);
    set_centre(x, y, top, right, bottom, left);
    plasma_subdivide(x1, y1, x, y);
    plasma_subdivide(x, y1, x2, y);
    plasma_subdivide(x, y, x2, y2);
    plasma_subdivide(x1, y, x, y2);
    // The level and scale are shared by the whole recursion and must be back at the caller's
    // values before its next quadrant.
    --level;
    scale = 320 >> level;
}

// Walks the cells of the depth k grid row by row, with one stack for y and one restarted for x in
// each row.
int16_t plasma_subdivide_to_level(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t k)
{
    scale = 320 >> k;
    Split ys, xs;
    ys.start(y1, y2);
    do {
        ++plasma_call_count;
        if ((plasma_call_count & 0xF) == 1 && poll_events() != 0) {
            --plasma_call_count;
            return 1;
        }
        ys.split_to(k);
        const int16_t top = ys.value[ys.top], my = ys.value[ys.top - 1], bottom = ys.value[ys.top - 2];
        xs.start(x1, x2);
        do {
            xs.split_to(k);
            const int16_t left = xs.value[xs.top], mx = xs.value[xs.top - 1], right = xs.value[xs.top - 2];
            const int32_t r = set_midpoint(right, top, right, my, right, bottom);
            const int32_t b = set_midpoint(left, bottom, mx, bottom, right, bottom);
            // The right and bottom midpoints are tried for every cell, but the top and left ones
            // only when the centre is still unset.
            if (read_value(mx, my) == 0) {
                const int32_t t = set_midpoint(left, top, mx, top, right, top);
                const int32_t l = set_midpoint(left, top, left, my, left, bottom);
                set_centre(mx, my, t, r, b, l);
            }
        } while (xs.drop());
    } while (ys.drop());
    return 0;
}

bool plasma_draws_from_rseed(const double* p) { return p[2] == 0 || p[2] == 1; }

void plasma_parameters_drawn(double p[4])
{
    p[0] = whole_clamped(8 * p[0], 0, 800) / 8.0;
    for (int i = 1; i <= 3; ++i)
        p[i] = std::clamp(p[i], 0.0, 1.0);
    // Any algorithm but 0 draws level by level: it shows as the 1 it is.
    if (p[1] != 0)
        p[1] = 1;
}

int16_t plasma_draw()
{
    plasma_call_count = 0;
    if (color_count < 4) {
        show_engine_message(0,
            "Plasma Clouds can currently only be run in a 4-or-more-color video\n"
            "mode (and color-cycled only on VGA adapters [or EGA adapters in their\n"
            "640x350x16 mode]).");
        calc_status = 3;   // nothing drawn: not a complete image
        return -1;
    }
    plasma_parameters_drawn(param_values);
    // The graininess is already a multiple of 1/8, so the product is a whole number from 0 to 800.
    grain = int16_t(param_values[0] * 8);

    // With rseed at 41 and not given by the user, parameter 0 draws from 41 and leaves 42.
    // Parameter 1 then steps back to 41, repeats that cloud and leaves 42 again.
    if (!plasma_draws_from_rseed(param_values))
        rseed = trunc_to_s32(param_values[2]);
    else if (rseed_given == 0 && param_values[2] == 1)
        --rseed;

    sixteen_bit = false;
    // If the potential plane cannot be started, the drawing goes on in 8-bit mode and the
    // parameter is written back as 0.
    if (std::trunc(param_values[3]) != 0) {
        if (potential_plane_start() == 0)
            sixteen_bit = true;
        else
            param_values[3] = 0;
    }
    if (sixteen_bit) {
        plot_hook = outside >= 0 ? plasma_put_potential16_border : plasma_put_potential16;
        read_pixel_hook = plasma_get_potential16;
    } else {
        plot_hook = outside >= 0 ? plasma_put_border : write_pixel_hook;
        read_pixel_hook = dib_get_pixel;
    }

    srand(unsigned(rseed));
    if (rseed_given == 0)
        ++rseed;

    if (color_count == 256 && colours_named == 0 && saved_palette_pending == 0) {
        plasma_build_palette();
        apply_palette(0, 1);
    }

    // A smaller shift means larger offsets: 10 instead of 18 makes them 256 times as large, in
    // keeping with 16-bit values.
    if (sixteen_bit)
        shift = 10;
    else if (color_count > 16)
        shift = 18;
    else if (color_count > 4)
        shift = 22;
    else if (color_count > 2)
        shift = 24;
    else
        shift = 25;
    value_limit = std::min<int32_t>(usable_colors, color_count);

    uint16_t corner[4];
    for (uint16_t& c : corner) {
        if (sixteen_bit) {
            c = random16_nonzero();
        } else {
            const int16_t r = int16_t(rand());
            // With a limit of 256 and shift 18, r = 32767 gives 127 x 255 = 32385, then 32385 >> 7
            // = 253 and a corner of 254. The added 1 keeps a corner from being 0.
            const int16_t product = int16_t(int16_t(r / value_limit) * int16_t(value_limit - 1));
            c = uint16_t((product >> (shift - 11)) + 1);
        }
    }
    // The corners are replaced after their random numbers are drawn, so the midpoints still get
    // the same sequence.
    if (debugflag == 3600)
        corner[0] = corner[1] = corner[2] = corner[3] = 1;
    const int16_t right = int16_t(xdots - 1), bottom = int16_t(ydots - 1);
    plot_hook(0, 0, int16_t(corner[0]));
    plot_hook(right, 0, int16_t(corner[1]));
    plot_hook(right, bottom, int16_t(corner[2]));
    plot_hook(0, bottom, int16_t(corner[3]));

    level = 0;
    scale = 320;
    bool interrupted = false;
    if (param_values[1] == 0) {
        stopped = false;
        plasma_subdivide(0, 0, right, bottom);
        interrupted = stopped;
    } else {
        const int larger = std::max(right, bottom);
        for (int16_t k = 1;; ++k) {
            if (plasma_subdivide_to_level(0, 0, right, bottom, k) != 0) {
                interrupted = true;
                break;
            }
            // The last level is the first whose 2^k exceeds the larger side: a last column of 639
            // needs k = 10, since 512 is too small.
            if ((int32_t(1) << k) > larger)
                break;
            if (poll_events() != 0) {
                interrupted = true;
                break;
            }
        }
    }
    // The run's hooks are taken out on interruption as well as on completion.
    plot_hook = write_pixel_hook;
    read_pixel_hook = dib_get_pixel;
    if (interrupted)
        return 1;
    // Complete: an event that comes now is for the next image.
    calc_status = 4;
    return 0;
}
