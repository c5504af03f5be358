/*
 * Draws the Julia set of z^2 + c by running the map backwards: a step takes a point z, counts a
 * hit in its pixel and goes on to one or both of the roots +-sqrt(z - c). The set-up prepares c,
 * the screen mapping and the start, and must run before any step. Methods 0 and 1 keep waiting
 * points in the shared point_queue, while higher methods carry one point in z_new_float or
 * z_new_fixed. The drawing loop calls the type's orbit_step until the ring is empty, a key is
 * pressed or a batch limit is reached, and then frees the ring.
 */
#include "special/inverse_julia.h"

#include <cstdlib>
#include <cstring>

#include "engine/resume.h"
#include "files/keyword_rows_view.h"
#include "formulas/complex_functions.h"
#include "formulas/fixed_point.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "special/orbits.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

// front is the next free slot and back the oldest point, so equal indices mean empty. One slot
// always stays unused, or a full ring would look empty.
PointQueue point_queue;

namespace {

// ---- The ring ----

void put_slot(int32_t i, const void* x, const void* y)
{
    // A slot is 8 bytes, x then y, holding either two floats or two int32_t. Nothing records
    // which, so points must be taken out in the form they were stored in.
    std::memcpy(point_queue.storage + 8 * i, x, 4);
    std::memcpy(point_queue.storage + 8 * i + 4, y, 4);
}

void get_slot(int32_t i, void* x, void* y)
{
    std::memcpy(x, point_queue.storage + 8 * i, 4);
    std::memcpy(y, point_queue.storage + 8 * i + 4, 4);
}

template <class T>
int16_t store(T x, T y, float fx, float fy)
{
    PointQueue& q = point_queue;
    // The capacity is tested first because the remainder by 0 is undefined. A ring of 4 slots
    // takes 3 points; a further one is dropped and 0 returned.
    if (q.capacity <= 0 || (q.front + 1) % q.capacity == q.back)
        return 0;
    put_slot(q.front, &x, &y);
    q.front = (q.front + 1) % q.capacity;
    // Remembers the greatest length so far and the point that brought it about.
    if (++q.length > q.max_length) {
        q.max_length = q.length;
        q.max_pair[0] = fx;
        q.max_pair[1] = fy;
    }
    return 1;
}

template <class T>
void pop(T& x, T& y)
{
    PointQueue& q = point_queue;
    if (point_queue_is_empty()) {
        // An empty ring yields the point 0, which looks like a real one, so the steps test for
        // empty first.
        x = y = 0;
        return;
    }
    // Steps back to the newest point, from slot 0 round to the last slot. This makes the ring a
    // stack, while dequeue takes the oldest point from the other end.
    q.front = q.front - 1 < 0 ? q.capacity - 1 : q.front - 1;
    get_slot(q.front, &x, &y);
    --q.length;
}

template <class T>
void dequeue(T& x, T& y)
{
    PointQueue& q = point_queue;
    if (point_queue_is_empty()) {
        x = y = 0;
        return;
    }
    get_slot(q.back, &x, &y);
    q.back = (q.back + 1) % q.capacity;
    --q.length;
}

}  // namespace

int16_t point_queue_init(int32_t size)
{
    // Any earlier block goes first, so repeated calls do not leak.
    point_queue_free();
    PointQueue& q = point_queue;
    q.capacity = size;
    if (size <= 1024) {
        q.capacity = 0;
        return 0;
    }
    for (;;) {
        q.storage = static_cast<uint8_t*>(alloc_global_block(q.capacity * 8));
        if (q.storage != nullptr)
            break;
        // On a failed allocation half the size is tried: 32768, 16384 and so on down to 2048. At
        // 1024 it gives up, with capacity 0 so that later stores are refused.
        q.capacity /= 2;
        if (q.capacity <= 1024) {
            q.capacity = 0;
            return 0;
        }
    }
    point_queue_clear();
    return 1;
}

void point_queue_free()
{
    PointQueue& q = point_queue;
    if (q.storage != nullptr)
        free_global_block(q.storage);
    // The null pointer makes a second call harmless, which matters because both the set-up and the
    // drawing free the ring.
    q.storage = nullptr;
    q.capacity = q.front = q.back = q.length = q.max_length = 0;
}

void point_queue_clear()
{
    // Only the indices and lengths are reset; the block and its capacity stay in use.
    point_queue.front = point_queue.back = point_queue.length = point_queue.max_length = 0;
}

int16_t point_queue_is_empty() { return point_queue.front == point_queue.back ? 1 : 0; }

int16_t point_queue_is_full()
{
    const PointQueue& q = point_queue;
    // True while exactly one more point fits, which method 1 asks before it pushes two. With 4
    // slots, back 0 and front 2 it is true, and one more store still succeeds.
    return q.capacity > 0 && (q.front + 2) % q.capacity == q.back ? 1 : 0;
}

// Coordinates are narrowed to float to fit the slot. Push and enqueue store alike; the order of
// the points is decided by whether they are popped or dequeued.
int16_t point_queue_push_float(double x, double y) { return store(float(x), float(y), float(x), float(y)); }
int16_t point_queue_enqueue_float(double x, double y) { return point_queue_push_float(x, y); }
int16_t point_queue_push_long(int32_t x, int32_t y) { return store(x, y, float(x), float(y)); }
int16_t point_queue_enqueue_long(int32_t x, int32_t y) { return point_queue_push_long(x, y); }

void point_queue_pop_float(double& x, double& y)
{
    float fx, fy;
    pop(fx, fy);
    x = fx;
    y = fy;
}

void point_queue_dequeue_float(double& x, double& y)
{
    float fx, fy;
    dequeue(fx, fy);
    x = fx;
    y = fy;
}

void point_queue_pop_long(int32_t& x, int32_t& y) { pop(x, y); }
void point_queue_dequeue_long(int32_t& x, int32_t& y) { dequeue(x, y); }

// ---- Set-up ----

namespace {

ScreenAffine julia_affine;
ScaledAffine julia_affine_fixed;   // coefficients x 2^21
// False when the corners give no mapping; inverse_julia_draw then ends without a step.
bool julia_mapping_ok = true;

// Column 0 and row 0 count as outside.
bool inside_image(int16_t column, int16_t row) { return column >= 1 && column < xdots && row >= 1 && row < ydots; }

int16_t random_sign() { return (rand() & 1) != 0 ? 1 : -1; }

}  // namespace

// Keeps the hit limit within 1 to color_count - 1, as hits are counted in the pixel's colour: with
// 256 colours, 0 becomes 1 and 300 becomes 255.
int16_t inverse_julia_hits(double p)
{
    int32_t hits = trunc_to_s32(p);
    if (hits <= 0)
        hits = 1;
    else if (hits >= color_count)
        hits = color_count - 1;
    return int16_t(hits);
}

int16_t inverse_julia_setup(bool fixed)
{
    point_queue_free();   // a ring left by an earlier set-up
    OrbitState& s = orbit_state;
    s.julia_c = DoubleComplex{param_values[0], param_values[1]};
    s.max_hits = inverse_julia_hits(param_values[2]);
    // Written back so that the parameter shows the limit really used.
    param_values[2] = s.max_hits;
    s.run_length = int16_t(trunc_to_s32(param_values[3]));

    julia_mapping_ok = screen_affine_setup(julia_affine) == 0;
    if (fixed) {
        julia_affine_fixed = scale_affine(julia_affine, double(int32_t(1) << 21));
        s.julia_c_fixed = FixedComplex{double_times_fixed_one(s.julia_c.x, fixed_shift),
                                       double_times_fixed_one(s.julia_c.y, fixed_shift)};
    }

    // The two fixed points of z^2 + c are (1 + s) / 2 and (1 - s) / 2.
    double sx, sy;
    int32_t lx = 0, ly = 0;
    if (fixed) {
        // The root of 1 - 4c, the shift by 2 being the factor 4. For c = -2 it is 3, and the fixed
        // points are 2 and -1.
        const FixedComplex* r = complex_sqrt_fixed(wrap_sub(fixed_one, wrap_shift_left(s.julia_c_fixed.x, 2)),
                                                   wrap_neg(wrap_shift_left(s.julia_c_fixed.y, 2)));
        lx = r->x;
        ly = r->y;
        sx = double(lx) / fixed_one;
        sy = double(ly) / fixed_one;
    } else {
        const DoubleComplex* r = complex_sqrt(DoubleComplex{1 - 4 * s.julia_c.x, -4 * s.julia_c.y});
        sx = r->x;
        sy = r->y;
    }
    if (miim_method == 0 || miim_method == 1) {
        if (point_queue_init(32768) == 0) {
            show_engine_message(20, "Not enough memory: switching to random walk.\n");
            // The change of method takes effect in the separate test further down, which then sets
            // the walk's start.
            miim_method = 2;
        } else {
            const int32_t one = fixed_one;
            auto put = [&](bool plus) {
                if (fixed) {
                    const int32_t x = plus ? wrap_add(one, lx) / 2 : wrap_sub(one, lx) / 2;
                    const int32_t y = plus ? ly / 2 : wrap_neg(ly) / 2;
                    point_queue_push_long(x, y);
                } else {
                    point_queue_push_float(plus ? (1 + sx) / 2 : (1 - sx) / 2, plus ? sy / 2 : -sy / 2);
                }
            };
            // Method 1 takes the newest point first, so the one put last here is followed first:
            // the plus point for side 1, the minus point otherwise.
            if (miim_method == 1 && miim_side == 1) {
                put(false);
                put(true);
            } else {
                put(true);
                put(false);
            }
        }
    }
    // Not an else of the test above, because a failed ring allocation arrives here as well.
    if (miim_method >= 2) {
        if (fixed) {
            z_new_fixed = FixedComplex{wrap_add(fixed_one, lx / 2), ly / 2};
            s.start_fixed[0] = z_new_fixed.x;
            s.start_fixed[1] = z_new_fixed.y;
        } else {
            z_new_float = DoubleComplex{1 + sx / 2, sy / 2};
            s.start[0] = z_new_float.x;
            s.start[1] = z_new_float.y;
        }
    }
    return 1;
}

// ---- Steps ----

int16_t inverse_julia_step_float(void*, void*, void*)
{
    OrbitState& s = orbit_state;
    const int16_t method = miim_method;
    DoubleComplex& cur = z_new_float;
    if (method == 0 || method == 1) {
        // No points are left: the negative result tells inverse_julia_draw that the image is
        // complete.
        if (point_queue_is_empty())
            return -1;
        if (method == 0)
            point_queue_dequeue_float(cur.x, cur.y);
        else
            point_queue_pop_float(cur.x, cur.y);
    }
    const ScreenAffine& a = julia_affine;
    const int16_t column = orbit_pixel(a.col_x * cur.x + a.col_y * cur.y + a.col_0);
    const int16_t row = orbit_pixel(a.row_x * cur.x + a.row_y * cur.y + a.row_0);
    const DoubleComplex z = *complex_sqrt(DoubleComplex{cur.x - s.julia_c.x, cur.y - s.julia_c.y});
    // Drawn in every step, even where the method does not use it, so it always takes one number
    // from the rand() sequence.
    const double sign = random_sign();
    if (!inside_image(column, row)) {
        if (method == 0 || method == 1) {
            // A point off the image is not counted, but one randomly chosen root goes back so that
            // its branch may return. One point out and one in keeps the ring from growing.
            point_queue_push_float(sign * z.x, sign * z.y);
            return 1;
        }
    }
    const int16_t h = int16_t(dib_get_pixel(column, row));
    switch (method) {
    case 0:
        // A pixel at its hit limit stores no roots, so the branch ends there. This is what lets
        // the ring run empty at last.
        if (h < s.max_hits) {
            write_pixel_hook(column, row, int16_t(h + 1));
            point_queue_enqueue_float(z.x, z.y);
            point_queue_enqueue_float(-z.x, -z.y);
        }
        break;
    case 1:
        if (h < s.max_hits) {
            write_pixel_hook(column, row, int16_t(h + 1));
            // When only one more point fits, the first root is given up so that the last, which is
            // popped next, still has its place.
            const bool full = point_queue_is_full() != 0;
            if (miim_side == 0) {
                if (!full)
                    point_queue_push_float(z.x, z.y);
                point_queue_push_float(-z.x, -z.y);
            } else {
                if (!full)
                    point_queue_push_float(-z.x, -z.y);
                point_queue_push_float(z.x, z.y);
            }
        }
        break;
    case 2:
        if (h < color_count - 1)
            write_pixel_hook(column, row, int16_t(h + 1));
        cur = DoubleComplex{sign * z.x, sign * z.y};
        break;
    default:
        // A run of one mode. The step that draws the counter belongs to the run, so a counter of 3
        // gives 4 steps, and a run_length of n gives runs of 1 to n steps.
        if (s.run_counter_float-- == 0) {
            s.run_counter_float = int16_t(s.run_length > 0 ? rand() % s.run_length : 0);
            s.run_mode_float = int16_t(rand() % 3);
        }
        // Mode 1 keeps to the minus root, mode 2 picks at random in each step and mode 0 keeps to
        // the plus root.
        if (s.run_mode_float == 1)
            cur = DoubleComplex{-z.x, -z.y};
        else if (s.run_mode_float == 2)
            cur = DoubleComplex{sign * z.x, sign * z.y};
        else
            cur = z;
        if (h < color_count - 1)
            write_pixel_hook(column, row, int16_t(h + 1));
        break;
    }
    return 1;
}

namespace {

int16_t fixed_column(int32_t x, int32_t y)
{
    // The final 21 must match the scale given to julia_affine_fixed in the set-up; fixed_row
    // depends on the same pairing.
    return fixed_orbit_column(julia_affine_fixed, shift_right(x, 3), shift_right(y, 3), 21);
}
int16_t fixed_row(int32_t x, int32_t y)
{
    return fixed_orbit_row(julia_affine_fixed, shift_right(x, 3), shift_right(y, 3), 21);
}

FixedComplex fixed_root(FixedComplex cur)
{
    const FixedComplex& c = orbit_state.julia_c_fixed;
    return *complex_sqrt_fixed(wrap_sub(cur.x, c.x), wrap_sub(cur.y, c.y));
}

FixedComplex neg(FixedComplex v) { return FixedComplex{wrap_neg(v.x), wrap_neg(v.y)}; }

}  // namespace

int16_t inverse_julia_step_fixed(void*, void*, void*)
{
    OrbitState& s = orbit_state;
    const int16_t method = miim_method;
    FixedComplex& cur = z_new_fixed;
    if (method == 0 || method == 1) {
        if (point_queue_is_empty())
            return -1;
        if (method == 0)
            point_queue_dequeue_long(cur.x, cur.y);
        else
            point_queue_pop_long(cur.x, cur.y);
        const int16_t column = fixed_column(cur.x, cur.y), row = fixed_row(cur.x, cur.y);
        const int16_t sign = random_sign();
        if (!inside_image(column, row)) {
            const FixedComplex z = fixed_root(cur);
            point_queue_push_long(sign > 0 ? z.x : wrap_neg(z.x), sign > 0 ? z.y : wrap_neg(z.y));
            return 1;
        }
        const int16_t h = int16_t(dib_get_pixel(column, row));
        // The root is taken only inside this test, so a pixel at its limit costs no square root.
        if (h < s.max_hits) {
            write_pixel_hook(column, row, int16_t(h + 1));
            const FixedComplex z = fixed_root(cur), m = neg(z);
            if (method == 0) {
                point_queue_enqueue_long(z.x, z.y);
                point_queue_enqueue_long(m.x, m.y);
            } else {
                const bool full = point_queue_is_full() != 0;
                // As in the float step: side 0 pushes the minus root last and so follows it first,
                // side 1 the plus root.
                const FixedComplex& first = miim_side == 0 ? z : m;
                const FixedComplex& last = miim_side == 0 ? m : z;
                if (!full)
                    point_queue_push_long(first.x, first.y);
                point_queue_push_long(last.x, last.y);
            }
        }
        return 1;
    }
    // The walk and the run: the new point first, then its pixel.
    const FixedComplex z = fixed_root(cur);
    const int16_t sign = random_sign();
    if (method == 2) {
        cur = sign > 0 ? z : neg(z);
    } else {
        if (s.run_counter_fixed == 0) {
            s.run_counter_fixed = int16_t(s.run_length > 0 ? rand() % s.run_length : 0);
            s.run_mode_fixed = int16_t(rand() % 3);
        }
        cur = s.run_mode_fixed == 1 ? neg(z) : s.run_mode_fixed == 2 ? (sign > 0 ? z : neg(z)) : z;
        --s.run_counter_fixed;
    }
    const int16_t column = fixed_column(cur.x, cur.y), row = fixed_row(cur.x, cur.y);
    // A point outside is just not plotted; it stays in cur and the next step goes on from it.
    if (inside_image(column, row)) {
        const int16_t h = int16_t(dib_get_pixel(column, row));
        if (h < color_count - 1)
            write_pixel_hook(column, row, int16_t(h + 1));
    }
    return 1;
}

// ---- The drawing ----

int16_t inverse_julia_draw()
{
    if (resuming) {
        // These images keep no resume data.
        point_queue_free();
        calc_status = 3;
        return -1;
    }
    if (!julia_mapping_ok) {
        point_queue_free();
        calc_status = 4;
        return 0;
    }
    // A batch run has no one to stop the walk and the run: they end at the
    // point limit of the orbit drivers.
    const int32_t limit = batch != 0 && miim_method >= 2 ? orbit_point_limit_from_maxiter() : -1;
    int32_t steps = 0;
    // Chosen from the type entry, and it has to agree with the form its orbit_step works in, since
    // it decides which z_new is copied.
    const bool fixed = current_type_entry->isinteger != 0;
    while (poll_engine_keys() == 0) {
        const int16_t r = current_type_entry->orbit_step(nullptr, nullptr, nullptr);
        if (fixed)
            z_old_fixed = z_new_fixed;
        else
            z_old_float = z_new_float;
        // Steps are counted only when there is a limit. The count is compared before it is raised,
        // so a limit of 2 ends the drawing at the third step.
        if (r < 0 || (limit >= 0 && steps++ >= limit)) {
            point_queue_free();
            calc_status = 4;
            return 0;
        }
    }
    // Reached on a key press: the waiting points are lost and calc_status is left unchanged.
    point_queue_free();
    return -1;
}
