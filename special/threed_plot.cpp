#include "special/threed_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "state/engine_state.h"
#include "files/keyword_rows_3d.h"
#include "state/keyword_state.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/palette.h"
#include "special/targa_service.h"
#include "special/targa_output.h"
#include "special/threed_math.h"
#include "special/threed_state.h"

int16_t (*triangle_table)[2] = nullptr;
PixelWriter fill_pixel_routine = threed_triangle_pixel;
PixelWriter threed_plot_routine = threed_plot_targa;

namespace {

// A Bresenham line as steps 0..d_major along its major axis, from the end with
// the smaller major position.  The minor axis moves by one when the error
// term says so: d starts at 2 d_minor - d_major and grows by 2 d_minor, less
// 2 d_major at each move (the tie rule d >= 0 rising, d > 0 falling).  d stays
// within a span of 2 d_major, so the moves before step k are known in closed
// form, and a walk may start at any step with the points a walk from step 0
// has there.  Positions and error terms are counted in 32 bits and more: a
// line may end at 32767, and one longer than 16383 pixels keeps its slope.
struct LineWalk {
    bool x_major;
    int32_t first;    // the major position of step 0
    int32_t minor0;   // and its minor position
    int32_t d_major, d_minor;   // d_major is the last step
    bool rising;

    LineWalk(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
    {
        const int32_t dx = x2 - x1, dy = y2 - y1;
        rising = (dx > 0) != (dy < 0);
        const int32_t adx = std::abs(dx), ady = std::abs(dy);
        x_major = ady < adx;
        // x-major from the end with the smaller x; y-major (a single point
        // too) from the end with the smaller y.
        const bool forward = x_major ? dx > 0 : dy > 0;
        first = x_major ? (forward ? x1 : x2) : (forward ? y1 : y2);
        minor0 = x_major ? (forward ? y1 : y2) : (forward ? x1 : x2);
        d_major = x_major ? adx : ady;
        d_minor = x_major ? ady : adx;
    }

    // The minor moves made before step k.
    int32_t moves_before(int32_t k) const
    {
        if (d_major == 0)
            return 0;
        const int64_t span = 2 * int64_t(d_major);
        const int64_t n = 2 * int64_t(k) * d_minor + (rising ? d_major : -d_major);
        if (rising)
            return int32_t(n / span);                          // floor, n >= 0
        return int32_t(n > 0 ? (n + span - 1) / span : 0);    // ceiling, n > -span
    }
    int32_t minor_at(int32_t k) const { return rising ? minor0 + moves_before(k) : minor0 - moves_before(k); }

    // The first step of from..to whose minor position is at least (rising) or
    // at most (falling) the limit; to + 1 when none.
    int32_t first_reaching(int32_t from, int32_t to, int32_t limit) const
    {
        while (from <= to) {
            const int32_t mid = from + (to - from) / 2;
            if (rising ? minor_at(mid) >= limit : minor_at(mid) <= limit)
                to = mid - 1;
            else
                from = mid + 1;
        }
        return from;
    }

    // Narrows from..to to the steps whose major position lies in 0..hi.
    void keep_major(int32_t& from, int32_t& to, int32_t hi) const
    {
        from = std::max(from, -first);
        to = std::min(to, hi - first);
    }

    // Narrows from..to to the steps whose minor position lies in lo..hi.
    void keep_minor(int32_t& from, int32_t& to, int32_t lo, int32_t hi) const
    {
        const int32_t start = first_reaching(from, to, rising ? lo : hi);
        const int32_t past = first_reaching(start, to, rising ? hi + 1 : lo - 1);
        from = start;
        to = past - 1;
    }

    // Plots steps from..to as plot(x, y).
    template <class Plot>
    void walk(int32_t from, int32_t to, Plot plot) const
    {
        if (from > to)
            return;
        const int32_t a = 2 * d_minor, b = 2 * (d_minor - d_major);
        const int32_t moves = moves_before(from);
        int32_t d = int32_t(int64_t(a) * (from + 1) - d_major - 2 * int64_t(d_major) * moves);
        int32_t minor = rising ? minor0 + moves : minor0 - moves;
        for (int32_t k = from; k <= to; ++k) {
            const auto major = int16_t(first + k);
            if (x_major)
                plot(major, int16_t(minor));
            else
                plot(int16_t(minor), major);
            if (rising && d >= 0) {
                ++minor;
                d += b;
            } else if (!rising && d > 0) {
                --minor;
                d += b;
            } else
                d += a;
        }
    }
};

}  // namespace

int16_t plot_line_segment(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color)
{
    const LineWalk w(x1, y1, x2, y2);
    w.walk(0, w.d_major, [color](int16_t x, int16_t y) { plot_hook(x, y, color); });
    return int16_t(w.first + w.d_major + 1);
}

void plot_line_segment_in_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color)
{
    if (xdots <= 0 || ydots <= 0)
        return;
    const LineWalk w(x1, y1, x2, y2);
    const int32_t major_end = (w.x_major ? xdots : ydots) - 1, minor_end = (w.x_major ? ydots : xdots) - 1;
    int32_t from = 0, to = w.d_major;
    w.keep_major(from, to, major_end);
    w.keep_minor(from, to, 0, minor_end);
    w.walk(from, to, [color](int16_t x, int16_t y) { plot_hook(x, y, color); });
}

// ---- Glasses ----

namespace {

bool rotated() { return threed_settings.x_rot != 0 || threed_settings.y_rot != 0; }

bool inside_crop(int16_t x)
{
    if (current_eye == 1)
        return red_crop_left < x && x < red_crop_right;
    if (current_eye == 2)
        return blue_crop_left < x && x < blue_crop_right;
    return false;
}

bool lit_fill() { return threed_settings.filltype > 4; }

// The Targa side of the 256-colour and alternating routines.
void glasses_targa(int16_t x, int16_t y, int16_t color, int16_t written)
{
    if (threed_fullcolor == 0)
        return;
    if (!lit_fill()) {
        targa_write_lit_pixel(x, y, written);
        return;
    }
    if (current_eye == 1)
        disk_video_put_targa_pixel(x, y, int16_t(255 - color), 0, 0);
    else {
        uint8_t red = 0;
        disk_video_get_targa_pixel(x, y, &red, nullptr, nullptr);
        disk_video_put_targa_pixel(x, y, red, 0, int16_t(255 - color));
    }
}

}  // namespace

int16_t glasses_level(int16_t color)
{
    if (color == 0)
        return 0;
    const int16_t span = int16_t(color_count - color);
    return int16_t((usable_colors == 236 ? span / 21 : span / 18) + 1);
}

void plot_glasses_superimpose(int16_t x, int16_t y, int16_t)
{
    if (!inside_crop(x))
        return;
    const int16_t old = dib_get_pixel(x, y);
    int16_t value;
    if (current_eye == 1)
        value = (old != 0 && old != 2) ? 3 : 2;
    else
        value = (old != 0 && old != 1) ? 3 : 1;
    write_pixel_hook(x, y, value);
    if (threed_fullcolor != 0)
        targa_write_lit_pixel(x, y, value);
}

void plot_glasses_superimpose_256(int16_t x, int16_t y, int16_t color)
{
    if (!inside_crop(x))
        return;
    const int16_t old = dib_get_pixel(x, y);
    const int16_t level = glasses_level(color);
    const int16_t value = current_eye == 1 ? int16_t((old & 0xF0) | level) : int16_t((old & 0x0F) | (level << 4));
    write_pixel_hook(x, y, value);
    glasses_targa(x, y, color, value);
}

void plot_glasses_superimpose_ifs3d(int16_t x, int16_t y, int16_t color)
{
    if (!inside_crop(x))
        return;
    const int16_t old = dib_get_pixel(x, y);
    const int16_t level = glasses_level(color);
    const int16_t value = current_eye == 1 ? int16_t(old | level) : int16_t(old | (level << 4));
    write_pixel_hook(x, y, value);
    glasses_targa(x, y, color, value);
}

void plot_glasses_alternate(int16_t x, int16_t y, int16_t color)
{
    if (!inside_crop(x))
        return;
    const bool even = ((x + y) & 1) == 0;
    int16_t value;
    if (current_eye == 1 && even)
        value = int16_t((color_count - color) >> 1);
    else if (current_eye == 2 && !even)
        value = int16_t(((color_count - color) >> 1) + color_count / 2);
    else
        return;
    write_pixel_hook(x, y, value);
    glasses_targa(x, y, color, value);
}

namespace {

void stereo_pair_half(int16_t x, int16_t y, int16_t color, bool keep)
{
    x = int16_t(x / 2);
    y = int16_t(y / 2);
    if (current_eye == 2)
        x = int16_t(x + xdots / 2);
    if (keep && row_output_counter >= ydots / 2 && dib_get_pixel(x, y) != 0)
        return;
    write_pixel_hook(x, y, color);
}

}  // namespace

void plot_stereo_pair_half_keep(int16_t x, int16_t y, int16_t color) { stereo_pair_half(x, y, color, true); }
void plot_stereo_pair_half(int16_t x, int16_t y, int16_t color) { stereo_pair_half(x, y, color, false); }

void plot_stereo_pair_keep(int16_t x, int16_t y, int16_t color)
{
    if (row_output_counter >= ydots / 2 && dib_get_pixel(x, y) != 0)
        return;
    write_pixel_hook(x, y, color);
}

void setup_glasses_plot()
{
    const int16_t stereo = glasses_stereo;
    switch (stereo) {
    case 1:
        threed_plot_hook = plot_glasses_alternate;
        break;
    case 2:
        if (color_count < 256)
            threed_plot_hook = plot_glasses_superimpose;
        else if (current_type_entry != nullptr && current_type_entry->name != nullptr &&
                 std::strcmp(current_type_entry->name, "*ifs3d") == 0)
            threed_plot_hook = plot_glasses_superimpose_ifs3d;
        else
            threed_plot_hook = plot_glasses_superimpose_256;
        break;
    case 4:
        if (screen_xdots < 2 * xdots)
            threed_plot_hook = rotated() ? plot_stereo_pair_half : plot_stereo_pair_half_keep;
        else
            threed_plot_hook = rotated() ? write_pixel_hook : plot_stereo_pair_keep;
        break;
    default:
        threed_plot_hook = write_pixel_hook;
        break;
    }

    // Pixel shifts beyond 16 bits are held at the 16-bit limits: every point
    // then lies far outside the image.
    threed_x_shift = saturate_int16(double(xdots) * threed_settings.x_shift / 100);
    threed_y_shift = saturate_int16(double(ydots) * threed_settings.y_shift / 100);
    orbit_x_shift = threed_x_shift;
    orbit_y_shift = threed_y_shift;
    if (stereo != 0) {
        const double eye_shift = std::trunc(xdots * glasses_interocular * 0.005);
        if (current_eye == 1) {
            threed_x_shift = saturate_int16(threed_x_shift + eye_shift);
            orbit_x_shift = saturate_int16(orbit_x_shift - eye_shift);
            threed_x_adjust = saturate_int16(double(glasses_xyadjust[0] + glasses_converge) * xdots / 100);
            orbit_eye_adjust = saturate_int16(double(glasses_xyadjust[0] - glasses_converge) * xdots / 100);
        } else if (current_eye == 2) {
            threed_x_shift = saturate_int16(threed_x_shift - eye_shift);
            threed_x_adjust = saturate_int16(double(glasses_xyadjust[0] - glasses_converge) * xdots / 100);
        }
        red_crop_left = saturate_int16(double(xdots) * glasses_crop[0] / 100);
        red_crop_right = saturate_int16(double(100 - glasses_crop[1]) * xdots / 100);
        blue_crop_left = saturate_int16(double(xdots) * glasses_crop[2] / 100);
        blue_crop_right = saturate_int16(double(100 - glasses_crop[3]) * xdots / 100);
    } else
        threed_x_adjust = saturate_int16(double(glasses_xyadjust[0]) * xdots / 100);
    threed_y_adjust = saturate_int16(glasses_xyadjust[1] * ydots * -0.01);

    if (stereo == 4 && screen_xdots >= 2 * xdots)
        screen_x_offset = int16_t(current_eye == 1 ? screen_xdots / 2 - xdots : screen_xdots / 2);

    if (glasses_map_pending != 0 && stereo != 0) {
        load_color_map_file(glasses_map_name);
        if (stereo == 1 || stereo == 2) {
            if (stereo == 2 && color_count < 256) {
                const uint8_t fixed[3][3] = {{0, 0, 63}, {63, 0, 0}, {63, 0, 63}};
                for (int i = 0; i < 3; ++i)
                    std::memcpy(color_palette[i + 1], fixed[i], 3);
            }
            for (int i = 0; i < 256; ++i) {
                color_palette[i][0] = uint8_t(color_palette[i][0] * glasses_bright[0] / 100);
                color_palette[i][2] = uint8_t(color_palette[i][2] * glasses_bright[1] / 100);
            }
            apply_palette(0, 1);
        }
    }
}

// ---- Triangle fill ----

namespace {

int16_t tri_x[3], tri_y[3], tri_c[3];

int16_t corner_class(int16_t x, int16_t y)
{
    if (x >= 0 && x < xdots && y >= 0 && y < ydots)
        return 0;
    if (std::abs(x) > edge_margin || std::abs(y) > edge_margin)
        return 99;
    return 1;
}

bool transparent_source()
{
    return threed_transparent[1] != 0 && threed_transparent[0] <= threed_source_color &&
           threed_source_color <= threed_transparent[1];
}

bool glasses_on() { return glasses_stereo == 1 || glasses_stereo == 2; }

// The colours threed_plot_targa and threed_plot_targa_transparent leave out.
bool targa_drops(int16_t color) { return color < 0 || color >= file_colors; }
bool transparent_drops(int16_t color)
{
    return color < 0 || color >= color_count || (threed_transparent[0] <= color && color <= threed_transparent[1]);
}

}  // namespace

void threed_row_minmax(int16_t x, int16_t y, int16_t)
{
    if (y < 0 || y >= ydots)
        return;
    if (x < triangle_table[y][0])
        triangle_table[y][0] = x;
    if (x > triangle_table[y][1])
        triangle_table[y][1] = x;
}

namespace {

// Records the rows from..to of a walk as holding column x.
void record_rows(const LineWalk& w, int32_t from, int32_t to, int16_t x)
{
    if (from > to)
        return;
    const int32_t a = w.minor_at(from), b = w.minor_at(to);
    for (int32_t y = std::min(a, b); y <= std::max(a, b); ++y)
        threed_row_minmax(x, int16_t(y), 0);
}

// An edge of a triangle into the row table, as plotting it through
// threed_row_minmax records it, for the rows of the image.  The fill is held
// within the image, so a run of columns left or right of it is recorded as the
// one column just beside it: a corner far to the side costs no steps.
void record_edge(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    const LineWalk w(x1, y1, x2, y2);
    const auto record = [](int16_t x, int16_t y) { threed_row_minmax(x, y, 0); };
    int32_t from = 0, to = w.d_major;
    if (!w.x_major) {   // a step per row
        w.keep_major(from, to, ydots - 1);
        w.walk(from, to, record);
        return;
    }
    w.keep_minor(from, to, 0, ydots - 1);
    int32_t inside_from = from, inside_to = to;
    w.keep_major(inside_from, inside_to, xdots - 1);
    record_rows(w, from, std::min(to, inside_from - 1), -1);
    w.walk(inside_from, inside_to, record);
    record_rows(w, std::max(from, inside_to + 1), to, xdots);
}

}  // namespace

void threed_fill_triangle(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                          int16_t y3, int16_t c3, int16_t color)
{
    // Left out: a triangle with no corner in the image or one far outside
    // it, and one with every corner on one side of the image, which has no
    // pixel in it (the fill pixel routines draw nothing outside the image).
    if (corner_class(x1, y1) + corner_class(x2, y2) + corner_class(x3, y3) > 2 || std::max({x1, x2, x3}) < 0 ||
        std::min({x1, x2, x3}) >= xdots || std::max({y1, y2, y3}) < 0 || std::min({y1, y2, y3}) >= ydots)
        return;
    tri_x[0] = x1; tri_y[0] = y1; tri_c[0] = c1;
    tri_x[1] = x2; tri_y[1] = y2; tri_c[1] = c2;
    tri_x[2] = x3; tri_y[2] = y3; tri_c[2] = c3;

    const bool p12 = x1 == x2 && y1 == y2;
    const bool p13 = x1 == x3 && y1 == y3;
    const bool p23 = x2 == x3 && y2 == y3;
    if (p12 || p13 || p23) {
        plot_hook = fill_pixel_routine;
        if (p12) {
            if (p13)
                plot_hook(x1, y1, color);
            else
                plot_line_segment_in_image(x1, y1, x3, y3, color);
        } else
            plot_line_segment_in_image(x1, y1, x2, y2, color);
        plot_hook = threed_plot_routine;
        return;
    }
    int16_t ymin = std::min(y1, std::min(y2, y3));
    int16_t ymax = std::max(y1, std::max(y2, y3));
    if (ymin < 0)
        ymin = 0;
    if (ymax > ydots - 1)
        ymax = int16_t(ydots - 1);
    for (int y = ymin; y <= ymax; ++y) {
        triangle_table[y][0] = 32767;
        triangle_table[y][1] = -32767;
    }
    record_edge(x1, y1, x2, y2);
    record_edge(x2, y2, x3, y3);
    record_edge(x3, y3, x1, y1);
    // Every fill pixel routine leaves out the columns outside the image, so
    // the rows are filled within it only: a corner far to the side costs
    // nothing beyond the image's width.
    for (int y = ymin; y <= ymax; ++y) {
        const int lo = std::max<int>(triangle_table[y][0], 0);
        const int hi = std::min<int>(triangle_table[y][1], xdots - 1);
        if (hi < lo)
            continue;
        for (int x = lo; x <= hi; ++x)
            fill_pixel_routine(int16_t(x), int16_t(y), color);
    }
    plot_hook = threed_plot_routine;
}

void threed_triangle_pixel(int16_t x, int16_t y, int16_t color)
{
    const int32_t d1 = std::abs(tri_x[0] - x) + std::abs(tri_y[0] - y);
    const int32_t d2 = std::abs(tri_x[1] - x) + std::abs(tri_y[1] - y);
    const int32_t d3 = std::abs(tri_x[2] - x) + std::abs(tri_y[2] - y);
    const int32_t total = 2 * (d1 + d2 + d3);
    if (total != 0)
        color = int16_t((int32_t(tri_c[0]) * (d2 + d3) + int32_t(tri_c[1]) * (d1 + d3) + int32_t(tri_c[2]) * (d1 + d2)) /
                        total);
    if (x < 0 || x >= xdots || y < 0 || y >= ydots || color < 0 || color >= color_count)
        return;
    if (transparent_source())
        return;
    if (threed_fullcolor != 0 && !glasses_on())
        targa_write_lit_pixel(x, y, color);
    if (threed_settings.filltype > 4) {
        color = int16_t((int32_t(color) * ambient_scale + 1) >> 8);
        if (color < 1)
            color = 1;
    }
    threed_plot_hook(x, y, color);
}

bool threed_plot_leaves_out(int16_t color)
{
    if (plot_hook == threed_plot_targa)
        return targa_drops(color);
    if (plot_hook == threed_plot_targa_transparent)
        return transparent_drops(color);
    return false;
}

void threed_plot_targa(int16_t x, int16_t y, int16_t color)
{
    if (x < 0 || x >= xdots || y < 0 || y >= ydots || targa_drops(color))
        return;
    threed_plot_hook(x, y, color);
    if (threed_fullcolor != 0 && !glasses_on())
        targa_write_lit_pixel(x, y, color);
}

void threed_plot_targa_transparent(int16_t x, int16_t y, int16_t color)
{
    if (x < 0 || x >= xdots || y < 0 || y >= ydots || transparent_drops(color))
        return;
    threed_plot_hook(x, y, color);
    if (threed_fullcolor != 0 && !glasses_on())
        targa_write_lit_pixel(x, y, color);
}
