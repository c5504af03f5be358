// Diffusion-limited aggregation: particles launched on a line, an ellipse or
// a circle walk by random unit steps until they touch the cluster.  The
// image holds the cluster; the resume data holds only the launch area.
#include <cmath>

#include "engine/resume.h"
#include "engine/watch.h"
#include "formulas/fixed_point.h"
#include "formulas/kernels.h"
#include "formulas/type_routines.h"
#include "platform/runtime.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "special/plasma.h"
#include "state/display_state.h"
#include "state/engine_state.h"

namespace {

constexpr double angle_per_result = 0.00019175345033660654;   // 2 pi / 32767

// Modes 0 and 1 use the box and leave radius at 0; mode 2 uses radius alone. In mode 1 particles
// start on the row ymin, and ymax stays 0.
struct LaunchArea {
    int16_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    float radius = 0;
};

// The launch area as the set-up makes it.
LaunchArea start_area(int16_t mode, int16_t border)
{
    LaunchArea a;
    const int16_t cx = int16_t(xdots / 2), cy = int16_t(ydots / 2);
    if (mode == 2) {
        // Measured like a diameter, since the launch halves it: 640 by 480 with a border of 10
        // gives 470, a circle reaching 235 pixels from the centre.
        a.radius = float((xdots < ydots ? xdots : ydots) - border);
        return a;
    }
    a.xmin = int16_t(cx - border);
    a.xmax = int16_t(cx + border);
    if (mode == 0) {
        a.ymin = int16_t(cy - border);
        a.ymax = int16_t(cy + border);
    } else {
        a.ymin = int16_t(ydots - border);
    }
    return a;
}

// True when `a` is a launch area that a drawing begun as `s` can have
// reached: the start area, widened (mode 0), lowered (mode 1) or shrunk
// (mode 2) by whole steps, not past its end.
bool reachable(const LaunchArea& a, const LaunchArea& s, int16_t mode)
{
    if (mode == 2) {
        // The radius only ever falls by 1, so from 470 a saved 465 is accepted and 465.5 is not.
        const double shrink = double(s.radius) - double(a.radius);
        return std::isfinite(a.radius) && shrink >= 0 && shrink == std::trunc(shrink) && a.radius > 0;
    }
    if (mode == 1)
        return a.xmin == s.xmin && a.xmax == s.xmax && a.ymin <= s.ymin && (a.ymin > 0 || a.ymin == s.ymin);
    // All four sides move together, so one count n must explain each of them. The edges before the
    // last widening, a.xmin + 1 and a.ymin + 1, must be positive, because the drawing ends once
    // either edge reaches 0.
    const int n = s.xmin - a.xmin;
    return n >= 0 && s.ymin - a.ymin == n && a.xmax - s.xmax == n && a.ymax - s.ymax == n &&
           (n == 0 || (a.xmin + 1 > 0 && a.ymin + 1 > 0));
}

// Looks at the eight neighbours but not at (x, y) itself, so a walker painted by show_orbit does
// not take its own pixel for the cluster.
bool cluster_next_to(int16_t x, int16_t y)
{
    static const int8_t around[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (const auto& d : around)
        if (dib_get_pixel(int16_t(x + d[0]), int16_t(y + d[1])) != 0)
            return true;
    return false;
}

}  // namespace

int16_t diffusion_draw()
{
    fixed_shift = 16;
    fixed_one = 65536;
    // Each a 16-bit whole number: one beyond it is taken as one below the
    // range (a border of 10, the central mode, a random colour).
    const int16_t border = int16_t(whole_within(param_values[0], 1, INT16_MAX, 10));
    const int16_t mode = int16_t(whole_within(param_values[1], 0, 2, 0));
    const int16_t rate = int16_t(whole_within(param_values[2], INT16_MIN, INT16_MAX, 0));
    srand(unsigned(rseed));
    if (rseed_given == 0)
        ++rseed;

    const LaunchArea start = start_area(mode, border);
    LaunchArea a = start;
    // The length is that of the fields plus 2: three 16-bit values and a float make 10 + 2, four
    // 16-bit values 8 + 2. The fields must be read in the order in which the interrupt below puts
    // them.
    if (resuming && resume_begin_read() >= 0 && resume_length == (mode == 2 ? 12 : 10)) {
        LaunchArea r = start;
        resume_get(2, &r.xmax, 2, &r.xmin, 2, &r.ymax, 0);
        if (mode == 2)
            resume_get(4, &r.radius, 0);
        else
            resume_get(2, &r.ymin, 0);
        if (reachable(r, start, mode))
            a = r;
    }

    const int16_t cx = int16_t(xdots / 2), cy = int16_t(ydots / 2);
    if (mode == 0) {
        write_pixel_hook(cx, cy, 1);
    } else if (mode == 1) {
        for (int16_t i = 0; i < xdots; ++i)
            write_pixel_hook(i, int16_t(ydots - 1), 1);
    } else if (ydots < xdots) {
        // The cluster starts as a square frame around the centre, as wide as the image is high: on
        // 640 by 480 its sides stand at columns 80 and 560.
        const int16_t left = int16_t(cx - ydots / 2), right = int16_t(cx + ydots / 2);
        for (int16_t i = 0; i < ydots; ++i) {
            write_pixel_hook(left, i, 1);
            write_pixel_hook(right, i, 1);
            write_pixel_hook(int16_t(left + i), 0, 1);
            write_pixel_hook(int16_t(left + i), int16_t(ydots - 1), 1);
        }
    } else {
        const int16_t top = int16_t(cy - xdots / 2), bottom = int16_t(cy + xdots / 2);
        for (int16_t i = 0; i < xdots; ++i) {
            write_pixel_hook(0, int16_t(top + i), 1);
            write_pixel_hook(int16_t(xdots - 1), int16_t(top + i), 1);
            write_pixel_hook(i, top, 1);
            write_pixel_hook(i, bottom, 1);
        }
    }

    int16_t current_color = 1;
    int16_t stuck = 0;   // particles since the colour last changed
    for (;;) {
        int16_t x, y;
        if (mode == 1) {
            y = a.ymin;
            // Centres the launch line: with a border of 10 on 640 columns, x runs from 310 to 329.
            x = int16_t(rand() % (a.xmax - a.xmin) + (a.xmin - a.xmax + xdots) / 2);
        } else {
            double angle = rand() * angle_per_result, sn, cs;
            fpu_sin_cos(&angle, &sn, &cs);
            const double reach_x = mode == 2 ? double(a.radius) : double(a.xmax - a.xmin);
            const double reach_y = mode == 2 ? double(a.radius) : double(a.ymax - a.ymin);
            // Adding the full image size before halving gives centre plus half the reach: (470 +
            // 640) >> 1 = 555 for a radius of 470 at angle 0.
            x = int16_t(int32_t(std::trunc(reach_x * cs + xdots)) >> 1);
            y = int16_t(int32_t(std::trunc(reach_y * sn + ydots)) >> 1);
        }
        while (!cluster_next_to(x, y)) {
            if (show_orbit)
                write_pixel_hook(x, y, 0);
            if (mode == 0) {
                // Testing for equality is enough: a walker on an edge is first moved one pixel
                // inwards, and the random step of at most one pixel can only bring it back to the
                // edge.
                if (x == a.xmax)
                    --x;
                else if (x == a.xmin)
                    ++x;
                if (y == a.ymax)
                    --y;
                else if (y == a.ymin)
                    ++y;
            } else if (mode == 1) {
                if (x >= xdots - 1)
                    --x;
                else if (x <= 1)
                    ++x;
                if (y < a.ymin)
                    ++y;
            }
            // Each axis moves by -1, 0 or 1, so diagonal steps and standing still both occur.
            x = int16_t(x + rand() % 3 - 1);
            y = int16_t(y + rand() % 3 - 1);
            ++plasma_call_count;
            // Keys are polled on one step in 128. On an interrupt the count is taken back by one,
            // so that the next step counted polls again.
            if ((plasma_call_count & 0x7F) == 1 && poll_engine_keys() != 0) {
                if (resume_alloc(20, 1) == 0) {
                    if (mode == 2)
                        resume_put(2, &a.xmax, 2, &a.xmin, 2, &a.ymax, 4, &a.radius, 0);
                    else
                        resume_put(2, &a.xmax, 2, &a.xmin, 2, &a.ymax, 2, &a.ymin, 0);
                }
                --plasma_call_count;
                return 1;
            }
            // Colour 0 is left out because it means an empty pixel. The colour comes from the same
            // generator as the walk, so showing orbits changes the cluster that grows.
            if (show_orbit)
                write_pixel_hook(x, y, int16_t(rand() % (color_count - 1) + 1));
        }

        int16_t color = current_color;
        if (rate == 0)
            color = int16_t(rand() % (color_count - 1) + 1);
        write_pixel_hook(x, y, color);
        // With a rate of 5, the first five particles get colour 1 and the next five colour 2.
        // After the last colour it returns to 1, because a particle in colour 0 would not count as
        // cluster.
        if (rate != 0 && ++stuck == rate) {
            stuck = 0;
            current_color = int16_t((current_color + 1) % color_count);
            if (current_color == 0)
                current_color = 1;
        }

        if (mode == 0) {
            // Keeps the launch box at least about a border away from the cluster, widening by one
            // pixel per particle: with a border of 10 and a box of 310 to 330, a particle stuck at
            // x = 321 makes it 309 to 331.
            if (x + border > a.xmax || x - border < a.xmin || y - border < a.ymin || y + border > a.ymax) {
                --a.xmin;
                ++a.xmax;
                --a.ymin;
                ++a.ymax;
            }
            if (a.ymin <= 0 || a.xmin <= 0)
                break;
        } else if (mode == 1) {
            if (y - border < a.ymin)
                --a.ymin;
            if (a.ymin <= 0)
                break;
        } else {
            const float dx = float(x - cx), dy = float(y - cy);
            const float d2 = dx * dx + dy * dy;
            if (d2 <= float(border) * float(border))
                break;
            // Shrinks until radius - border is no more than the particle's distance from the
            // centre: at distance 239 with a border of 10, 470 falls to 249. The distance exceeds
            // border here, so the loop ends with the radius still positive.
            while ((a.radius - border) * (a.radius - border) > d2)
                a.radius -= 1;
        }
    }
    calc_status = 4;
    return 0;
}
