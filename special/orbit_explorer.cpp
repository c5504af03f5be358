// The orbit and Julia explorer window.
//
// Julia-mode walk without the point queue (one preimage per step, z -> the
// root +-sqrt(z - c), restarted from the origin when |z - c|^2 exceeds 10):
//   0, 6 and any other number: the root's sign is drawn at random;
//   1: the root whose imaginary part has the sign of the cursor's imaginary
//      part; 2: the root of the opposite sign;
//   4: the + root unless its pixel is already at the top colour, then the
//      - root; 5: the same with - first (random when both are at the top);
//   7: random roots, every point drawn with its circle and its line to the
//      previous point whatever the option bits say;
//   8: runs of one root, the run length drawn at random from 1 to 16;
//      9: runs of a fixed 16 steps, the sign flipped after each run.
// Circles: radius (window width / 2) / (points so far) x zoom, at least 1
// and at most half the window width.
#include "special/orbit_explorer.h"

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "files/keyword_rows_view.h"
#include "files/utilities.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "screens/feature_forms.h"
#include "screens/palette_editor.h"
#include "screens/palette_editor_parts.h"
#include "services/display_hooks.h"
#include "services/memory_manager.h"
#include "services/scratch_area.h"
#include "services/service_hooks.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"
#include "special/inverse_julia.h"
#include "special/orbits.h"
#include "special/threed_plot.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"

// State 0 lays the window over the screen's lower right corner, 1 puts it beside the image, 2 uses
// the whole screen around the image, and 3 is state 2 hidden.
ExplorerWindow explorer_window;
// Bit 0 draws circles and bit 1 joins successive points by lines.
int16_t explorer_options = 0;
int16_t explorer_number_height = 0;
float explorer_zoom = 1.0f;
int16_t explorer_method = 0;
int16_t explorer_cursor_x = 0, explorer_cursor_y = 0;
double explorer_point[2] = {0, 0};
// At most one factor is nonzero: the first shrinks x, the second y. Both zero means no scaling.
int16_t explorer_aspect_scale[2] = {0, 0};
int16_t explorer_used_queue = 0;
// The pair 100000, 100000 means that no constant was chosen. It is set at each start and replaced
// when the space key accepts the cursor's point.
double explorer_julia_constant[2] = {100000.0, 100000.0};
int16_t explorer_circle_x = 0, explorer_circle_y = 0;

namespace {

constexpr double no_constant = 100000.0;
// Kept between calls, so that the explorer reopens at the point where it was left, as long as that
// point is still in the image.
bool have_last_point = false;
double last_point[2] = {0, 0};
uint32_t walk_random = 1;

int16_t walk_draw()
{
    // Unsigned arithmetic wraps modulo 2^32. From the starting value 1 the state becomes 2745024,
    // whose upper half gives 41. The state carries on through later drawings.
    walk_random = walk_random * 214013u + 2531011u;
    return int16_t((walk_random >> 16) & 32767u);
}

bool in_image(int16_t x, int16_t y)
{
    return x >= screen_x_offset && x < screen_x_offset + xdots && y >= screen_y_offset &&
           y < screen_y_offset + ydots;
}

// The one gate for the window's pixels, in screen coordinates. A hidden window refuses everything,
// which also silences reads and text, and in state 2 the image area is left out so that drawing
// goes around it.
bool in_window(int16_t x, int16_t y)
{
    const ExplorerWindow& w = explorer_window;
    if (w.state == 3) return false;
    if (x < w.left || y < w.top || x >= w.left + w.width || y >= w.top + w.height) return false;
    if (x < 0 || y < 0 || x >= screen_xdots || y >= screen_ydots) return false;
    if (w.state == 2 && in_image(x, y)) return false;
    return true;
}

// The pixels under the window, one row of width bytes after another.
int16_t saved_handle = 0;

void save_under_window()
{
    const ExplorerWindow& w = explorer_window;
    if (w.width <= 0 || w.height <= 0) return;
    saved_handle = alloc_handle(uint16_t(w.width), w.height, 2, 1);
    // When no memory is granted the window still opens; restore_under_window then finds handle 0
    // and does nothing.
    if (saved_handle == 0) return;
    std::vector<uint8_t> row(size_t(w.width));
    for (int16_t y = 0; y < w.height; ++y) {
        read_pixel_run(w.left, int16_t(w.top + y), w.width, row.data());
        copy_to_handle(row.data(), uint16_t(w.width), 1, y, saved_handle);
    }
}

void restore_under_window()
{
    const ExplorerWindow& w = explorer_window;
    if (saved_handle == 0) return;
    // The rows are read with the window's present width and position, so these must be the same as
    // when they were saved.
    std::vector<uint8_t> row(size_t(w.width));
    for (int16_t y = 0; y < w.height; ++y) {
        copy_from_handle(row.data(), uint16_t(w.width), 1, y, saved_handle);
        if (w.state == 2 || w.state == 3) {
            // The image inside the window was never drawn over.
            for (int16_t x = 0; x < w.width; ++x)
                if (!in_image(int16_t(w.left + x), int16_t(w.top + y)))
                    put_pixel_clipped(int16_t(w.left + x), int16_t(w.top + y), row[size_t(x)]);
        } else {
            write_pixel_run(w.left, int16_t(w.top + y), w.width, row.data());
        }
    }
}

void free_saved()
{
    if (saved_handle != 0) free_handle(saved_handle);
    saved_handle = 0;
}

void clear_window()
{
    const ExplorerWindow& w = explorer_window;
    if (w.state == 3) return;
    for (int16_t y = 0; y < w.height; ++y)
        for (int16_t x = 0; x < w.width; ++x) explorer_plot_clipped(int16_t(w.left + x), int16_t(w.top + y), 0);
}

void plane_point_of_cursor()
{
    // The coordinate routines take their pixel from these globals, so the cursor is put there for
    // the two calls and the old values are put back.
    const int16_t kept_col = pixel_col, kept_row = pixel_row;
    pixel_col = explorer_cursor_x;
    pixel_row = explorer_cursor_y;
    explorer_point[0] = *pixel_real_float_computed();
    explorer_point[1] = *pixel_imag_float_computed();
    pixel_col = kept_col;
    pixel_row = kept_row;
}

// The image pixel of a plane point; false when it lies outside the image.
bool pixel_of_point(double x, double y, int16_t& col, int16_t& row)
{
    // Leaves col and row as they were when it gives false.
    ScreenAffine a;
    if (screen_affine_setup(a) != 0) return false;
    const double c = a.col_x * x + a.col_y * y + a.col_0;
    const double r = a.row_x * x + a.row_y * y + a.row_0;
    // Written as a negated test so that a NaN is refused too. Testing before the conversion also
    // keeps -0.5 from being truncated to pixel 0.
    if (!(c >= 0 && r >= 0 && c < xdots && r < ydots)) return false;
    col = int16_t(c);
    row = int16_t(r);
    return true;
}

// ---- One run of the window's drawing ----
struct Drawing {
    int16_t mode = 1;
    bool queue = false;
    bool finished = false;
    int32_t points = 0;
    double z[2] = {0, 0};
    bool have_previous = false;
    int16_t previous_x = 0, previous_y = 0;
    // The queue drawing raises a pixel until its colour reaches this value. It goes up by one each
    // time the queue runs empty.
    int16_t hit_limit = 1;
    // With run_left at 0 the first step begins a new run. Method 9 flips run_sign before use, so
    // its first run takes the negative root.
    int16_t run_left = 0, run_sign = 1;
};
Drawing drawing;

void window_pixel(double x, double y, double origin_x, double origin_y, int16_t& px, int16_t& py)
{
    const ExplorerWindow& w = explorer_window;
    // The factors are pixels per plane unit, the vertical one negative because rows grow downward.
    // In a window of 320 by 200 at zoom 1, a point 1 right of and 1 above the origin lies about
    // 180 pixels right and 150 up from the centre.
    const double fx = w.width * 0.18761726078799248 * 3;
    const double fy = w.height * -0.25 * 3;
    const double sx = w.centre_x + (x - origin_x) * explorer_zoom * fx;
    const double sy = w.centre_y + (y - origin_y) * explorer_zoom * fy;
    // Limits the value before it is narrowed to 16 bits. A NaN fails both comparisons and becomes
    // 30000.
    px = std::fabs(sx) < 30000 ? int16_t(sx) : int16_t(sx < 0 ? -30000 : 30000);
    py = std::fabs(sy) < 30000 ? int16_t(sy) : int16_t(sy < 0 ? -30000 : 30000);
}

void mark_point(int16_t px, int16_t py, int16_t color, bool force_extras)
{
    explorer_plot_clipped(px, py, color);
    const bool circles = force_extras || (explorer_options & 1) != 0;
    const bool lines = force_extras || (explorer_options & 2) != 0;
    // The test for points also guards the division. In a window 320 wide at zoom 1 the tenth point
    // gets radius 16. The circle's centre travels through the two globals, which
    // explorer_plot_scaled adds to each offset.
    if (circles && drawing.points > 0) {
        double r = (explorer_window.width / 2.0) / double(drawing.points) * explorer_zoom;
        r = std::min(r, explorer_window.width / 2.0);
        explorer_circle_x = px;
        explorer_circle_y = py;
        draw_circle(int16_t(std::max(1.0, r)), color);
    }
    if (lines && drawing.have_previous) plot_line_segment(drawing.previous_x, drawing.previous_y, px, py, color);
    drawing.have_previous = true;
    drawing.previous_x = px;
    drawing.previous_y = py;
}

void start_drawing()
{
    const int16_t mode = drawing.mode;
    const bool queue = drawing.queue;
    // Everything but the mode and the choice of queue starts again; those two are settled when the
    // explorer opens.
    drawing = Drawing{};
    drawing.mode = mode;
    drawing.queue = queue;
    clear_window();
    if (mode == 1) {
        pixel_point_float = DoubleComplex{explorer_point[0], explorer_point[1]};
        if (current_type_entry->pixel_start != nullptr) current_type_entry->pixel_start();
        return;
    }
    if (queue) {
        // Entries left from the former constant would mix its points into the new drawing.
        point_queue_clear();
        // The fixed points (1 +- sqrt(1 - 4c)) / 2.
        const std::complex<double> c(explorer_point[0], explorer_point[1]);
        // Both values solve z * z + c = z, so each is one of its own preimages. For c = 0 the
        // square root is 1 and the queue starts with 1 and 0.
        const std::complex<double> s = std::sqrt(1.0 - 4.0 * c);
        const std::complex<double> a = (1.0 + s) / 2.0, b = (1.0 - s) / 2.0;
        point_queue_enqueue_float(a.real(), a.imag());
        point_queue_enqueue_float(b.real(), b.imag());
    }
}

// The principal root of z - c (from |z - c|).
void principal_root(double x, double y, double& rx, double& ry)
{
    // Half-angle form of the square root: for 3 + 4i, m is 5 and the root is 2 + i. The max keeps
    // a tiny negative rounding error from turning into a NaN, and the imaginary part takes the
    // sign of y.
    const double m = std::sqrt(x * x + y * y);
    rx = std::sqrt((m + x) / 2);
    ry = std::sqrt(std::max(0.0, (m - x) / 2));
    if (y < 0) ry = -ry;
}

int16_t top_color() { return int16_t(color_count - 1); }

// Handles one queued point per call: plot its pixel, then queue both of its preimages. When the
// queue is empty it either allows one more hit per pixel and refills, or finishes.
void julia_queue_step()
{
    const double cx = explorer_point[0], cy = explorer_point[1];
    if (point_queue_is_empty()) {
        const int16_t next = int16_t(drawing.hit_limit + 1);
        // The hit limit stops at 5, or earlier when it would reach the top colour: with 4 colours
        // a limit of 2 is still used and 3 ends the drawing.
        if (next > 5 || next >= color_count - 1) {
            drawing.finished = true;
            return;
        }
        drawing.hit_limit = next;
        double x = point_queue.max_pair[0], y = point_queue.max_pair[1];
        // Refills by a walk of 199 steps that queues both roots each time, up to 398 entries, and
        // follows one of them at random.
        for (int i = 0; i < 199; ++i) {
            double rx, ry;
            principal_root(x - cx, y - cy, rx, ry);
            point_queue_enqueue_float(rx, ry);
            point_queue_enqueue_float(-rx, -ry);
            if (walk_draw() & 1) rx = -rx, ry = -ry;
            x = rx;
            y = ry;
        }
        if (point_queue_is_empty()) drawing.finished = true;
        return;
    }
    double x, y;
    point_queue_dequeue_float(x, y);
    int16_t px, py;
    window_pixel(x, y, 0, 0, px, py);
    const int16_t color = explorer_read_clipped(px, py);
    // A pixel that has had its share of hits ends this branch: its preimages are not queued. This
    // lets the queue run empty at last.
    if (color >= drawing.hit_limit) return;   // also 1000: outside the window
    // The colour doubles as the hit counter that the test above reads.
    explorer_plot_clipped(px, py, int16_t(color + 1));
    ++drawing.points;
    double rx, ry;
    principal_root(x - cx, y - cy, rx, ry);
    point_queue_enqueue_float(rx, ry);
    point_queue_enqueue_float(-rx, -ry);
}

// One step of the walk used when there is no queue. It does not set finished, so the walk goes on
// until the drawing is restarted or the explorer is left.
void julia_walk_step()
{
    const double cx = explorer_point[0], cy = explorer_point[1];
    double dx = drawing.z[0] - cx, dy = drawing.z[1] - cy;
    if (dx * dx + dy * dy > 10) {
        drawing.z[0] = drawing.z[1] = 0;
        dx = -cx;
        dy = -cy;
    }
    double rx, ry;
    principal_root(dx, dy, rx, ry);
    int16_t sign = 1;
    switch (explorer_method) {
    // principal_root gives one of the two roots, so the sign says whether to keep or negate it:
    // with cy negative and ry positive, method 1 takes the negated root.
    case 1: sign = ((ry < 0) == (cy < 0)) ? 1 : -1; break;
    case 2: sign = ((ry < 0) == (cy < 0)) ? -1 : 1; break;
    case 4:
    case 5: {
        const int16_t first = explorer_method == 4 ? 1 : -1;
        int16_t ax, ay, bx, by;
        window_pixel(first * rx, first * ry, 0, 0, ax, ay);
        window_pixel(-first * rx, -first * ry, 0, 0, bx, by);
        // A candidate outside the window reads as 1000 and not as the top colour, so it counts as
        // still free and may be chosen.
        const bool a_full = explorer_read_clipped(ax, ay) == top_color();
        const bool b_full = explorer_read_clipped(bx, by) == top_color();
        if (!a_full) sign = first;
        else if (!b_full) sign = int16_t(-first);
        else sign = (walk_draw() & 1) ? 1 : -1;
        break;
    }
    case 8:
    case 9:
        if (drawing.run_left <= 0) {
            // The remainder 0 to 15 plus 1 gives run lengths from 1 to 16. Method 8 draws the sign
            // anew for each run, so two runs in a row may use the same root.
            drawing.run_left = explorer_method == 8 ? int16_t(1 + walk_draw() % 16) : 16;
            drawing.run_sign = explorer_method == 8 ? ((walk_draw() & 1) ? 1 : -1) : int16_t(-drawing.run_sign);
        }
        --drawing.run_left;
        sign = drawing.run_sign;
        break;
    default: sign = (walk_draw() & 1) ? 1 : -1; break;
    }
    drawing.z[0] = sign * rx;
    drawing.z[1] = sign * ry;
    int16_t px, py;
    window_pixel(drawing.z[0], drawing.z[1], 0, 0, px, py);
    const int16_t color = explorer_read_clipped(px, py);
    ++drawing.points;
    // The point was counted but lies outside the window. Forgetting the previous one keeps a later
    // line from being drawn across the gap.
    if (color == 1000) {
        drawing.have_previous = false;
        return;
    }
    mark_point(px, py, int16_t(color < top_color() ? color + 1 : color), explorer_method == 7);
}

void orbit_step_once()
{
    // In orbit mode the number of points is bounded by maxiter, so an orbit that does not escape
    // still finishes.
    if (drawing.points >= maxiter || current_type_entry->orbit_step == nullptr) {
        drawing.finished = true;
        return;
    }
    // The null arguments work for these types because the orbit is followed here through
    // z_old_float and z_new_float and not through passed coordinates.
    const int16_t escaped = current_type_entry->orbit_step(nullptr, nullptr, nullptr);
    ++drawing.points;
    int16_t px, py;
    // The cursor's own point is the origin, so the orbit is drawn relative to the centre of the
    // window.
    window_pixel(z_new_float.x, z_new_float.y, explorer_point[0], explorer_point[1], px, py);
    mark_point(px, py, int16_t(drawing.points % color_count), false);
    // Makes the new value the input of the next step. An escaping point has already been marked by
    // now, so it is visible as the last one.
    z_old_float = z_new_float;
    if (escaped != 0) drawing.finished = true;
}

// Does one short step per call, so the key loop can look at the keyboard between steps.
void drawing_step()
{
    if (drawing.finished || explorer_window.state == 3) return;
    if (drawing.mode == 1) orbit_step_once();
    else if (drawing.queue) julia_queue_step();
    else julia_walk_step();
}

void show_numbers()
{
    if (explorer_number_height == 0) return;
    char text[80];
    const int16_t color = get_pixel_clipped(int16_t(screen_x_offset + explorer_cursor_x),
                                            int16_t(screen_y_offset + explorer_cursor_y));
    std::snprintf(text, sizeof text, "%16.14f %16.14f %3d", explorer_point[0], explorer_point[1], color);
    const ExplorerWindow& w = explorer_window;
    // Around or without a window the text goes to the temporary message; otherwise it takes the
    // window's bottom 8 pixel rows.
    if (w.state == 2 || w.state == 3) show_temporary_message(text);
    else draw_graphic_text(w.left, int16_t(w.top + w.height - 8), editor_fg_color, editor_bg_color, text,
                           int16_t(std::strlen(text)));
}

void cursor_to_pixel()
{
    cursor_move_to(int16_t(screen_x_offset + explorer_cursor_x), int16_t(screen_y_offset + explorer_cursor_y));
}

void after_move()
{
    // The order matters: start_drawing reads the new point and clears the window, which would wipe
    // numbers written before it.
    plane_point_of_cursor();
    start_drawing();
    show_numbers();
}

}  // namespace

void explorer_place_window()
{
    ExplorerWindow& w = explorer_window;
    // On a screen of 800 by 600, an image filling it gives state 0 with a window of 266 by 200 at
    // 534, 400. An image of 500 by 380 leaves at least a third free both ways and gives state 1,
    // and one of 200 by 150 gives state 2.
    const int16_t free_x = int16_t(screen_xdots - xdots), free_y = int16_t(screen_ydots - ydots);
    if (xdots >= screen_xdots || ydots >= screen_ydots || free_x < screen_xdots / 3 || free_y < screen_ydots / 3 ||
        xdots > 1023) {
        w.state = 0;
        w.width = int16_t(screen_xdots / 3);
        w.height = int16_t(screen_ydots / 3);
        w.left = int16_t(screen_xdots - w.width);
        w.top = int16_t(screen_ydots - w.height);
    } else if (xdots > screen_xdots / 3 && ydots > screen_ydots / 3) {
        w.state = 1;
        w.left = int16_t(screen_x_offset + xdots);
        w.top = int16_t(screen_y_offset + ydots);
        w.width = int16_t(screen_xdots - w.left);
        w.height = int16_t(screen_ydots - w.top);
    } else {
        w.state = 2;
        w.left = 0;
        w.top = 0;
        w.width = screen_xdots;
        w.height = screen_ydots;
    }
    // The image's offset plus its size can pass the screen's edge, which would make the remaining
    // size negative.
    if (w.width < 0) w.width = 0;
    if (w.height < 0) w.height = 0;
    w.centre_x = int16_t(w.left + w.width / 2);
    w.centre_y = int16_t(w.top + w.height / 2);
}

void draw_graphic_text(int16_t x, int16_t y, int16_t foreground, int16_t background, const char* text,
                       int16_t length)
{
    for (int16_t i = 0; i < length && text[i] != 0; ++i) {
        const int16_t cx = int16_t(x + 8 * i);
        // Two opposite corners of the 8 by 8 cell are tested, and a character that does not fit is
        // left out as a whole instead of being cut.
        if (!in_window(cx, y) || !in_window(int16_t(cx + 7), int16_t(y + 7))) continue;
        draw_char(cx, y, foreground, background, uint8_t(text[i]));
    }
}

void set_aspect_scales(double aspect)
{
    explorer_aspect_scale[0] = explorer_aspect_scale[1] = 0;
    const double a = std::fabs(aspect);
    // Equal proportions, zero, NaN and infinity all leave both factors at 0, which means unscaled.
    // An image of 320 by 200 has aspect 1.2 and stores 54613 for y.
    if (a == 1 || !(a > 0) || !std::isfinite(a)) return;
    // 16.16 factors below one.  Above 0.5 they no longer fit a signed word,
    // so the word keeps the low 16 bits and explorer_plot_scaled reads it
    // unsigned: a factor of 0.75 scales by 0.75 instead of turning the
    // drawing over.
    if (a < 1) explorer_aspect_scale[0] = int16_t(uint16_t(int32_t(a * 65536)));
    else explorer_aspect_scale[1] = int16_t(uint16_t(int32_t(65536 / a)));
}

void explorer_plot_clipped(int16_t x, int16_t y, int16_t color)
{
    if (in_window(x, y)) write_pixel_hook(x, y, color);
}

// The value 1000 marks a pixel outside the window; callers compare with it or rely on its being
// above their limits.
int16_t explorer_read_clipped(int16_t x, int16_t y) { return in_window(x, y) ? read_pixel_hook(x, y) : 1000; }

void explorer_plot_scaled(int16_t x, int16_t y, int16_t color)
{
    int32_t sx = x, sy = y;
    // With the y factor 54613 an offset of 60 becomes 49. The scaling comes before the centre is
    // added, so the circle changes shape without moving.
    if (explorer_aspect_scale[0] != 0) sx = (sx * uint16_t(explorer_aspect_scale[0])) >> 16;
    else if (explorer_aspect_scale[1] != 0) sy = (sy * uint16_t(explorer_aspect_scale[1])) >> 16;
    explorer_plot_clipped(int16_t(sx + explorer_circle_x), int16_t(sy + explorer_circle_y), color);
}

void plot_eight_way(int16_t x, int16_t y, int16_t color)
{
    // Mirrors one point into all eight octants. Points on an axis or a diagonal are written twice,
    // which does no harm because the colour is set and not raised.
    explorer_plot_scaled(x, y, color);
    explorer_plot_scaled(int16_t(-x), y, color);
    explorer_plot_scaled(x, int16_t(-y), color);
    explorer_plot_scaled(int16_t(-x), int16_t(-y), color);
    explorer_plot_scaled(y, x, color);
    explorer_plot_scaled(int16_t(-y), x, color);
    explorer_plot_scaled(y, int16_t(-x), color);
    explorer_plot_scaled(int16_t(-y), int16_t(-x), color);
}

void draw_circle(int16_t radius, int16_t color)
{
    int16_t x = 0, y = radius;
    // Midpoint circle: the sign of d tells whether y stays or drops by one. For radius 3 it plots
    // 0,3 then 1,3 then 2,2 and stops when x passes y.
    int32_t d = 1 - radius;
    while (x <= y) {
        plot_eight_way(x, y, color);
        if (d < 0) d += 2 * x + 3;
        else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// Runs the explorer until a key ends it and returns that key. Mode 1 follows the orbit of the
// cursor's point; other modes draw the Julia set belonging to it.
int16_t orbit_julia_explorer(int16_t mode)
{
    explorer_julia_constant[0] = explorer_julia_constant[1] = no_constant;
    if (current_type_entry == nullptr ||
        (current_type_entry->calc_routine != escape_time_pixel && current_type_entry->calc_routine != frothybasin_draw))
        return 0;

    // 1. Settings the tool changes, the pool and the cursor.
    const int16_t kept_help = help_topic;
    help_topic = mode == 1 ? 36 : 35;
    const PixelWriter kept_plot = plot_hook;
    const int16_t kept_explorer_active = explorer_active;
    explorer_active = 1;
    // The pool must be set up before the line buffer can be taken from it. It lies in the shared
    // scratch area, whose former contents must not be needed any more.
    editor_pool_init(scratch_area, scratch_area_size);
    editor_line_buffer = static_cast<uint8_t*>(editor_pool_alloc(std::max(screen_xdots, screen_ydots)));
    frame_colors_reserved = 0;
    // With 16 colours the text is drawn in 15 on 14. The test keeps the background from going
    // below 0.
    editor_fg_color = uint8_t(255 % color_count);
    editor_bg_color = uint8_t(editor_fg_color > 0 ? editor_fg_color - 1 : 0);
    cursor_destroy();
    CrossCursor* cursor = cursor_create();
    set_aspect_scales(double(xdots) * 3 / (double(ydots) * 4));
    plot_hook = explorer_plot_clipped;   // the lines clip to the window too
    explorer_zoom = 1.0f;
    explorer_options = 0;
    explorer_number_height = 0;
    explorer_method = 0;

    // 2./3. The type's set-up or the queue.
    drawing.mode = mode == 1 ? 1 : 0;
    drawing.queue = false;
    if (mode == 1) {
        if (current_type_entry->image_setup != nullptr) current_type_entry->image_setup();
    } else {
        // If the queue cannot be had, the Julia drawing falls back to the walk, in which the
        // number keys choose the method.
        drawing.queue = point_queue_init(8192) != 0;
    }
    explorer_used_queue = drawing.queue ? 1 : 0;

    // 4. The window.
    explorer_place_window();
    // Must come after the window is placed and before after_move, which clears the window's
    // pixels.
    save_under_window();

    // 5. The cursor.
    int16_t col = int16_t(xdots / 2), row = int16_t(ydots / 2);
    // Tries the remembered point first, then the centre of the view, and falls back on the middle
    // pixel when neither can be mapped.
    if (!(have_last_point && pixel_of_point(last_point[0], last_point[1], col, row)) &&
        !pixel_of_point((view_xmin + view_xmax) / 2, (view_ymin + view_ymax) / 2, col, row)) {
        col = int16_t(xdots / 2);
        row = int16_t(ydots / 2);
    }
    explorer_cursor_x = col;
    explorer_cursor_y = row;
    if (cursor != nullptr) {
        cursor_to_pixel();
        cursor_show();
    }
    after_move();

    int16_t key = 0;
    int32_t idle = 0;
    for (;;) {
        if (text_poll_key(0) == 0) {
            // A text window state other than 2 ends the loop as if Escape had been pressed.
            if (text_window_state != 2) {
                key = keys::escape;
                break;
            }
            cursor_check_blink();
            if (!drawing.finished && explorer_window.state != 3) {
                drawing_step();
                // Pumping the window once in 256 steps keeps it alive without slowing the drawing.
                // With nothing left to draw, the short sleep below avoids a busy loop.
                if (++idle % 256 == 0) text_window_pump(0);
            } else {
                text_window_pump(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            continue;
        }
        key = text_wait_key();
        int16_t dx = 0, dy = 0, step = 1;
        bool leave = false;
        switch (key) {
        case ' ':
            explorer_julia_constant[0] = explorer_point[0];
            explorer_julia_constant[1] = explorer_point[1];
            leave = true;
            break;
        case 's':
        case 'S':
            xdots = screen_xdots;
            ydots = screen_ydots;
            view_window_on = 0;
            view_reduction = 4.2;
            leave = true;
            break;
        case ',':
        // The factor is about 1 / 1.15, so this key undoes one press of the enlarging key.
        // Restarting is needed because the points already drawn have the old scale.
        case '<': explorer_zoom = float(explorer_zoom * 0.8695651888847351); start_drawing(); break;
        case '.':
        case '>': explorer_zoom = float(explorer_zoom * 1.15); start_drawing(); break;
        case 'z':
        case 'Z': explorer_zoom = 1.0f; start_drawing(); break;
        case 'c':
        case 'C': explorer_options ^= 1; start_drawing(); break;
        case 'l':
        case 'L': explorer_options ^= 2; start_drawing(); break;
        case 'n':
        case 'N':
            explorer_number_height = int16_t(explorer_number_height == 0 ? 8 : 0);
            // Bit 1 is set in states 2 and 3, the ones where the numbers are shown as a temporary
            // message. In the other states start_drawing clears them with the window.
            if (explorer_number_height == 0 && (explorer_window.state & 2) != 0) clear_temporary_message();
            start_drawing();
            show_numbers();
            break;
        case 'h':
        case 'H':
            // Hiding applies to the window around the image; states 0 and 1 ignore this key.
            // Coming back restarts the drawing because its pixels were replaced by the saved ones.
            if (explorer_window.state == 2) {
                restore_under_window();
                explorer_window.state = 3;
            } else if (explorer_window.state == 3) {
                explorer_window.state = 2;
                start_drawing();
            }
            break;
        case 'p':
        case 'P': {
            double x = explorer_point[0], y = explorer_point[1];
            // A typed point outside the image is ignored. after_move works the point out again
            // from the pixel, so the result is the pixel's coordinate and not the exact number
            // typed.
            if (edit_cursor_coordinates(&x, &y) >= 0 && pixel_of_point(x, y, col, row)) {
                explorer_cursor_x = col;
                explorer_cursor_y = row;
                if (cursor != nullptr) cursor_to_pixel();
                after_move();
            }
            break;
        }
        case keys::ctrl_home: step = 4; [[fallthrough]];
        case keys::home: dx = -1, dy = -1; break;
        case keys::ctrl_page_up: step = 4; [[fallthrough]];
        case keys::page_up: dx = 1, dy = -1; break;
        case keys::ctrl_end: step = 4; [[fallthrough]];
        case keys::end: dx = -1, dy = 1; break;
        case keys::ctrl_page_down: step = 4; [[fallthrough]];
        case keys::page_down: dx = 1, dy = 1; break;
        default:
            if (arrow_key_step(key, dx, dy, step)) break;
            // The digit 3, and in orbit mode every digit, falls through to the branch that leaves
            // the explorer. While the queue is in use a method key just restarts the drawing,
            // since julia_walk_step is what reads the method.
            if (mode != 1 && key >= '0' && key <= '9' && key != '3') {
                explorer_method = int16_t(key - '0');
                start_drawing();
            } else {
                leave = true;
            }
            break;
        }
        if (leave) break;
        if (dx != 0 || dy != 0) {
            // The cursor stops at the image's edges, also with the larger step. A move against the
            // edge keeps its place but still restarts the drawing.
            const int32_t nx = std::clamp<int32_t>(explorer_cursor_x + dx * step, 0, xdots - 1);
            const int32_t ny = std::clamp<int32_t>(explorer_cursor_y + dy * step, 0, ydots - 1);
            explorer_cursor_x = int16_t(nx);
            explorer_cursor_y = int16_t(ny);
            if (cursor != nullptr) cursor_to_pixel();
            after_move();
        }
    }

    // Leaving.
    have_last_point = true;
    last_point[0] = explorer_point[0];
    last_point[1] = explorer_point[1];
    if (drawing.queue) point_queue_free();
    if (cursor != nullptr) cursor_hide();
    if (explorer_number_height != 0 && (explorer_window.state & 2) != 0) clear_temporary_message();
    // A hidden window has already been restored. The saved pixels may be freed only after this.
    if (explorer_window.state != 3) restore_under_window();
    free_saved();
    cursor_destroy();
    // The saved hook must return before control does, or later drawing would stay clipped to the
    // explorer's window.
    plot_hook = kept_plot;
    explorer_active = kept_explorer_active;
    help_topic = kept_help;
    if (key == 's' || key == 'S') screen_x_offset = screen_y_offset = 0;
    std::error_code ignored;
    // The error code overload is used so that a file that cannot be removed does not throw.
    std::filesystem::remove(palette_editor_file(palette_pixels_name), ignored);
    // The key is both pushed back and returned, so the caller's own key handling can act on it as
    // well.
    push_back_key(key);
    return key;
}
