/*
 * Computes the image as a list of rectangles. run_work_list takes the first item, copies it into
 * shared variables, sets up the fractal type and the symmetry, and hands over to the selected
 * drawing method. A method that is stopped adds an item for what it has left; adding merges
 * neighbours and sorts the list. Items left at the end are stored as resume data, and a later run
 * checks them against the image size and the drawing mode before it uses them. calc_status tells
 * the rest of the program how the run ended.
 */
#include "engine/work_list.h"

#include <cmath>
#include <cstdio>

#include "engine/compute_image.h"
#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "formulas/fixed_point.h"
#include "state/display_state.h"
#include "state/run_state.h"
#include "engine/log_map.h"
#include "engine/potential_plane.h"
#include "engine/resume.h"
#include "engine/soi.h"
#include "engine/symmetry.h"
#include "engine/watch.h"
#include "files/keyword_rows_orbit.h"
#include "state/keyword_state.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"

// Kept in drawing order by tidy_work_items; the item at index 0 is the next to run.
WorkItem work_list[MAX_WORK_ITEMS];
int16_t work_list_count = 0;
int16_t work_list_overflowed = 0;

// The full rectangle of the current item, including rows or columns that symmetry fills in.
int16_t xxstart = 0, xxstop = 0, yystart = 0, yystop = 0;
// The part that is really computed. It starts equal to the item's rectangle and can be made
// smaller when the rest is mirrored.
int16_t calc_xstart = 0, calc_xstop = 0, calc_ystart = 0, calc_ystop = 0;
// The meaning of these words depends on the drawing mode: a pixel position, a packed box or the
// halves of a counter.
int16_t work_resume_col = 0, work_resume_row = 0, work_pass = 0, work_sym = 0;

int16_t dem_mandel = 0;
double dem_delta = 0, dem_width = 0, dem_toobig = 0;
int16_t old_distest = 0;

int16_t total_passes = 1;
int16_t (*pixel_routine)() = escape_time_pixel;
int16_t current_pass = 0;

// Writes eight 16-bit words, low byte first, whatever the machine's byte order; -2 becomes FE FF.
// The order of the fields is the stored format and must match decode_work_item.
void encode_work_item(const WorkItem& w, uint8_t* b)
{
    const int16_t f[8] = {w.xxstart, w.xxstop, w.yystart, w.yystop,
                          w.resume_row, w.sym, w.pass, w.resume_col};
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = uint8_t(uint16_t(f[i]) & 0xFF);
        b[2 * i + 1] = uint8_t(uint16_t(f[i]) >> 8);
    }
}

WorkItem decode_work_item(const uint8_t* b)
{
    int16_t f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = int16_t(uint16_t(b[2 * i] | (b[2 * i + 1] << 8)));
    // Filled by position, so the members of WorkItem must stay declared in the order that
    // encode_work_item writes.
    return WorkItem{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

int16_t add_work_item(int16_t xfrom, int16_t xto, int16_t xbegin,
                      int16_t yfrom, int16_t yto, int16_t ybegin,
                      int16_t pass, int16_t sym)
{
    if (work_list_count >= MAX_WORK_ITEMS) {
        // Dropping the item loses part of the image: remember it so that the
        // image is not reported complete or resumable.
        std::fprintf(stderr, "work list full: item %d..%d x %d..%d (pass %d) dropped\n",
                     xfrom, xto, yfrom, yto, pass);
        work_list_overflowed = 1;
        return -1;
    }
    WorkItem& w = work_list[work_list_count];
    w.xxstart = xfrom;
    w.xxstop = xto;
    w.resume_col = xbegin;
    w.yystart = yfrom;
    w.yystop = yto;
    w.resume_row = ybegin;
    w.pass = pass;
    w.sym = sym;
    ++work_list_count;
    // This may merge or move items, so an index or reference into the list no longer holds after
    // the call.
    tidy_work_items();
    return 0;
}

// Joins the first pair of unstarted neighbours with equal pass and symmetry, and returns the index
// of the one absorbed, which the caller must remove. That index is above 0, since j starts after
// i, so 0 can mean that nothing was joined. Rows 0 to 99 and 100 to 199 over the same columns
// become rows 0 to 199.
int16_t merge_work_items()
{
    for (int i = 0; i < work_list_count; ++i) {
        WorkItem& a = work_list[i];
        // An item already begun cannot be joined, because one item has room for a single resume
        // position.
        if (a.resume_row != a.yystart)
            continue;
        for (int j = i + 1; j < work_list_count; ++j) {
            const WorkItem& b = work_list[j];
            if (b.sym != a.sym || b.resume_row != b.yystart || b.resume_col != b.xxstart || b.pass != a.pass)
                continue;
            if (a.xxstart == b.xxstart && a.xxstop == b.xxstop && a.resume_col == b.resume_col) {
                if (b.yystart == a.yystop + 1) {
                    a.yystop = b.yystop;
                    return int16_t(j);
                }
                if (a.yystart == b.yystop + 1) {
                    a.yystart = b.yystart;
                    a.resume_row = b.resume_row;
                    return int16_t(j);
                }
            }
            if (a.yystart == b.yystart && a.resume_row == b.resume_row && a.yystop == b.yystop) {
                if (b.xxstart == a.xxstop + 1) {
                    a.xxstop = b.xxstop;
                    return int16_t(j);
                }
                if (a.xxstart == b.xxstop + 1) {
                    a.xxstart = b.xxstart;
                    a.resume_col = b.resume_col;
                    return int16_t(j);
                }
            }
        }
    }
    return 0;
}

// Lower passes come first, so the first pass covers the whole image before a second one begins;
// then the order is top to bottom and left to right.
static bool comes_first(const WorkItem& a, const WorkItem& b)
{
    if (a.pass != b.pass)
        return a.pass < b.pass;
    if (a.yystart != b.yystart)
        return a.yystart < b.yystart;
    return a.xxstart < b.xxstart;
}

void tidy_work_items()
{
    int16_t j;
    // Repeated because a joined item may now border on another one.
    while ((j = merge_work_items()) != 0) {
        for (int k = j; k < work_list_count - 1; ++k)
            work_list[k] = work_list[k + 1];
        --work_list_count;
    }
    for (int i = 0; i < work_list_count - 1; ++i)
        for (int k = i + 1; k < work_list_count; ++k)
            if (comes_first(work_list[k], work_list[i])) {
                WorkItem t = work_list[i];
                work_list[i] = work_list[k];
                work_list[k] = t;
            }
}

// Checks an item read from resume data, so that the drawing methods do not start from places
// outside the image. The rectangle is tested first, then the resume words by the rules of the
// given mode.
bool work_item_is_sound(const WorkItem& w, char mode)
{
    if (w.xxstart < 0 || w.xxstart > w.xxstop || w.xxstop >= xdots)
        return false;
    if (w.yystart < 0 || w.yystart > w.yystop || w.yystop >= ydots)
        return false;
    switch (mode) {
    case 't':
        // A started item packs the box's top row and left column into the low 12 bits of these
        // words; the upper bits are its size codes.
        if (w.pass != 0) {
            const uint16_t r = uint16_t(w.resume_row), p = uint16_t(w.pass);
            if ((r & 0xFFF) < w.yystart || (r & 0xFFF) > w.yystop)
                return false;
            if ((p & 0xFFF) < w.xxstart || (p & 0xFFF) > w.xxstop)
                return false;
        }
        return w.resume_col >= w.xxstart && w.resume_col <= w.xxstop;
    case 'd': {
        if (w.resume_row == w.yystart && w.pass == 0)
            return true;   // not started
        const int wdt = w.xxstop - w.xxstart + 1, hgt = w.yystop - w.yystart + 1;
        // Twice the whole part of the base-2 logarithm of the shorter side: 640 by 480 gives 2 * 8
        // = 16 bits, so the counter must be below 65536. Its high half is in the row word and its
        // low half in the pass word.
        const int bits = 2 * int(std::log2(double(wdt < hgt ? wdt : hgt)));
        const uint32_t counter = (uint32_t(uint16_t(w.resume_row)) << 16) | uint16_t(w.pass);
        return counter < (uint32_t(1) << bits);
    }
    case 'o':
        // The pass word holds the colour of the last orbit drawn.
        if (w.pass < 0 || w.pass >= color_count)
            return false;
        if (w.resume_row < w.yystart || w.resume_row > w.yystop)
            return false;
        // In this orbit mode the column word runs from 0 to 360 and is not tied to the item's
        // columns.
        if (orbitdrawmode == 'f')
            return w.resume_col >= 0 && w.resume_col <= 360;
        return w.resume_col >= w.xxstart && w.resume_col <= w.xxstop;
    case 'g':
        if (w.pass < 0 || w.pass > 16)
            return false;
        return w.resume_row >= w.yystart && w.resume_row <= w.yystop;
    default:
        if (w.pass < 0 || w.pass > 2)
            return false;
        // One row past the end is accepted as a place to continue from.
        if (w.resume_row < w.yystart || w.resume_row > w.yystop + 1)
            return false;
        return w.resume_col >= w.xxstart && w.resume_col <= w.xxstop;
    }
}

// Reads the saved list; false (and nothing changed) when the data cannot be
// trusted, so that the image is computed from the start instead.
static bool read_resumed_list()
{
    if (resume_handle == 0 || resume_length < 2 + 2 + MAX_WORK_ITEMS * WORK_ITEM_BYTES) {
        std::fprintf(stderr, "resume data: %d bytes, too short for a work list\n", resume_handle ? resume_length : 0);
        return false;
    }
    resume_begin_read();
    uint8_t count_bytes[2];
    uint8_t items[MAX_WORK_ITEMS * WORK_ITEM_BYTES];
    resume_get(2, count_bytes, int(sizeof items), items, 0);
    const int16_t count = int16_t(uint16_t(count_bytes[0] | (count_bytes[1] << 8)));
    if (count < 1 || count > MAX_WORK_ITEMS) {
        std::fprintf(stderr, "resume data: work list count %d\n", count);
        return false;
    }
    // Decoded into a local list first, so that a bad item leaves work_list as it was.
    WorkItem list[MAX_WORK_ITEMS];
    for (int i = 0; i < MAX_WORK_ITEMS; ++i)
        list[i] = decode_work_item(items + i * WORK_ITEM_BYTES);
    for (int i = 0; i < count; ++i)
        if (!work_item_is_sound(list[i], drawing_mode)) {
            std::fprintf(stderr, "resume data: item %d (%d..%d x %d..%d, row %d, pass %d) does not fit mode %c\n", i,
                         list[i].xxstart, list[i].xxstop, list[i].yystart, list[i].yystop, list[i].resume_row,
                         list[i].pass, drawing_mode);
            return false;
        }
    for (int i = 0; i < MAX_WORK_ITEMS; ++i)
        work_list[i] = list[i];
    work_list_count = count;
    return true;
}

// Derives the limits of the distance estimator from the size of a pixel in the plane. They follow
// the reference resolution when both of its sides are set, and the current image size otherwise.
static void setup_distance_estimator()
{
    double w = distest_reference[0], h = distest_reference[1];
    if (distest_reference[0] == 0 || distest_reference[1] == 0) {
        w = xdots;
        h = ydots;
    }
    const double aspect = h / w;
    const double w1 = w - 1, h1 = h - 1;
    const double dxx = (view_xmax - view_x3rd) / w1;
    const double dyy = (view_ymax - view_y3rd) / h1;
    const double dxx2 = (view_x3rd - view_xmin) / h1;
    const double dyy2 = (view_y3rd - view_ymin) / w1;
    old_distest = release < 1827 ? 1 : 0;
    escape_limit = recorded_escape_limit;
    // The limit is raised to 535.5 unless distest is 1 and there are more or fewer than two
    // colours.
    if (!(distest == 1 && color_count != 2) && escape_limit < 535.5)
        escape_limit = 535.5;
    dem_mandel = (current_type_entry->julia_twin != -1 || old_distest || fractal_type == 72 || fractal_type == 73) ? 1 : 0;
    // Squared lengths of one step along a row and one down a column, with the skew of a rotated
    // view included; the larger one sets the scale.
    double d1 = dxx * dxx + dyy2 * dyy2, d2 = dxx2 * dxx2 + dyy * dyy;
    const double dmax = d1 > d2 ? d1 : d2;
    // A positive width is a percentage of a pixel: 71 gives dmax * 0.5041, as the value is a
    // squared distance. A negative one divides a pixel by 100 times its size, so -10 gives dmax /
    // 1000000. Zero counts as 1.
    double wd = distest_width == 0 ? 1 : distest_width;
    if (wd > 0)
        dem_delta = dmax * wd * wd * 0.0001;
    else
        dem_delta = dmax / (wd * wd * 10000.0);
    dem_width = (std::sqrt((view_xmax - view_xmin) * (view_xmax - view_xmin) + (view_x3rd - view_xmin) * (view_x3rd - view_xmin)) * aspect
                 + std::sqrt((view_ymax - view_ymin) * (view_ymax - view_ymin) + (view_y3rd - view_ymin) * (view_y3rd - view_ymin)))
                / distest;
    double t = (escape_limit > 535.5 ? escape_limit : 535.5) + 3.0;
    // The older rule gives the square of the newer one, so the two values of dem_toobig are not
    // interchangeable.
    if (old_distest)
        dem_toobig = t * t * std::log(t) * std::log(t) * 4 / dem_delta;
    else
        dem_toobig = 2 * std::fabs(t) * std::fabs(std::log(t)) / std::sqrt(dem_delta);
}

// Draws by rows, in two passes for mode 2 and otherwise in one. An interrupted first pass is
// queued again with its whole rectangle and the pixel reached.
static void run_one_or_two_passes()
{
    total_passes = drawing_mode == '2' ? 2 : 1;
    if (drawing_mode == '2' && work_pass == 0) {
        if (draw_rows(1) == -1) {
            add_work_item(xxstart, xxstop, pixel_col, yystart, yystop, pixel_row, 0, work_sym);
            return;
        }
        // Other items are waiting, so the second pass is queued as an item of its own. The sort
        // puts it after their first passes.
        if (work_list_count > 0) {
            add_work_item(xxstart, xxstop, xxstart, yystart, yystop, yystart, 1, work_sym);
            return;
        }
        // Nothing else waits, so the second pass follows at once from the item's first pixel.
        work_pass = 1;
        work_resume_col = xxstart;
        work_resume_row = yystart;
    }
    if (draw_rows(2) == -1) {
        int16_t bottom = yystop;
        // With mirrored rows, those above the stop and their mirrors are both finished, so the
        // remainder shrinks from both ends. For rows 0 to 199 with 0 to 99 computed, a stop at row
        // 30 leaves rows 30 to 169.
        if (yystop != calc_ystop)
            bottom = int16_t(yystop + calc_ystart - pixel_row);
        add_work_item(xxstart, xxstop, pixel_col, pixel_row, bottom, pixel_row, work_pass, work_sym);
    }
}

// Runs the list until it is empty, a key is pressed or a method cannot go on. The type entry is
// changed in place for the length of the run, so there is no early return: each way out of the
// loop leads to the restoring code at the end.
int16_t run_work_list()
{
    // Arbitrary precision: the row's own routines give way to the
    // arbitrary-precision ones while the list runs.
    OrbitStepFn saved_step = current_type_entry->orbit_step;
    TypeRoutineFn saved_start = current_type_entry->pixel_start;
    TypeRoutineFn saved_setup = current_type_entry->image_setup;
    bool swapped = false;
    if (bf_math) {
        int16_t k = find_alt_math_entry(fractal_type, 1);
        if (k >= 0) {
            current_type_entry->orbit_step = alt_math_table[k].orbit_step;
            current_type_entry->pixel_start = alt_math_table[k].pixel_start;
            current_type_entry->image_setup = alt_math_table[k].image_setup;
            swapped = true;
        } else {
            // No arbitrary-precision routines for this type: go on with the ordinary ones.
            bf_math = 0;
        }
    }

    if (potential_on && potential_16bit) {
        const char previous = drawing_mode;
        // The 16-bit potential plane is drawn in one pass, so the mode is changed before the plane
        // starts and put back if it cannot. A resumed image does not start a new plane here.
        drawing_mode = '1';
        if (!resuming && potential_plane_start() < 0) {
            potential_16bit = 0;
            drawing_mode = previous;
        }
    }

    // Methods that the fractal type does not allow fall back to one pass.
    const uint16_t flags = current_type_entry->fractal_flags;
    if (drawing_mode == 'b' && (flags & FT_NO_TRACE))
        drawing_mode = '1';
    if (drawing_mode == 'g' && (flags & FT_NO_GUESS))
        drawing_mode = '1';
    if (drawing_mode == 'o' && current_type_entry->calc_routine != escape_time_pixel)
        drawing_mode = '1';

    work_list_overflowed = 0;
    work_list_count = 1;
    // One item for the whole image, which also serves when the resume data turns out unusable.
    work_list[0] = WorkItem{0, int16_t(xdots - 1), 0, int16_t(ydots - 1), 0, 0, 0, 0};
    for (int i = 1; i < MAX_WORK_ITEMS; ++i)
        work_list[i] = WorkItem{0, 0, 0, 0, 0, 0, 0, 0};
    if (resuming) {
        if (!read_resumed_list()) {
            std::fprintf(stderr, "resume data unusable: computing the image from the start\n");
            resuming = 0;
        }
        // Released whether or not it was usable; a new block is made at the end if items remain.
        resume_free();
    }

    if (distest_value)
        setup_distance_estimator();

    bool soi_stopped = false;   // the synchronous-orbit method keeps no resume data

    while (work_list_count > 0) {
        // Set afresh for each item, because the last one may have left other routines here: the
        // show-dot set-up replaces the pixel routine. Otherwise it would wrap itself.
        pixel_routine = current_type_entry->calc_routine;
        current_symmetry = current_type_entry->symmetry;
        plot_hook = write_pixel_hook;

        // A copy, since moving the list down overwrites the first slot.
        const WorkItem w = work_list[0];
        for (int i = 0; i < work_list_count - 1; ++i)
            work_list[i] = work_list[i + 1];
        --work_list_count;
        work_list[work_list_count] = WorkItem{0, 0, 0, 0, 0, 0, 0, 0};
        xxstart = calc_xstart = w.xxstart;
        xxstop = calc_xstop = w.xxstop;
        yystart = calc_ystart = w.yystart;
        yystop = calc_ystop = w.yystop;
        work_resume_col = w.resume_col;
        work_resume_row = w.resume_row;
        work_pass = w.pass;
        work_sym = w.sym;
        calc_status = 1;
        if (current_type_entry->image_setup)
            current_type_entry->image_setup();
        if (image_routine_missing != 0)
            break;

        // Comes after image_setup, so that the marker wraps whatever pixel routine is in place by
        // then.
        if (showdot >= 0)
            showdot_item_setup();

        // Halved once per unit of periodicity_check, whatever its sign: 3 or -3 gives an eighth of
        // delta_min.
        periodicity_tolerance = std::pow(0.5, std::abs(int(periodicity_check))) * delta_min;
        periodicity_tolerance_fixed = trunc_to_s32(periodicity_tolerance * fixed_one);
        keyboard_check_countdown = keyboard_check_interval;

        choose_symmetry(current_symmetry, 1);

        // The automatic colour map starts at the lowest count on the border and keeps the sign of
        // the setting: -2 with a minimum of 37 becomes -37. A resumed image keeps the value it
        // has.
        if (!resuming && (std::abs(logmap) == 2 || (logmap != 0 && log_mode_auto))) {
            const int32_t sign = logmap < 0 ? -1 : 1;
            logmap = sign * border_min_iteration();
            build_log_map_table();
        }

        switch (drawing_mode) {
        case 'b':
            if (draw_boundary_trace() == -2)
                run_one_or_two_passes();   // refused: drawn in one pass instead
            break;
        case 'd': {
            status_progress_kind = 5;
            const int wdt = calc_xstop - calc_xstart + 1, hgt = calc_ystop - calc_ystart + 1;
            // Takes the shorter side of the computed part, which symmetry may have reduced: 640 by
            // 240 gives 2 * 7 = 14 bits and a limit of 16384.
            diffusion_bits = int16_t(2 * int(std::log2(double(wdt < hgt ? wdt : hgt))));
            diffusion_limit = int32_t(1) << diffusion_bits;
            if (draw_diffusion() == -1)
                add_work_item(xxstart, xxstop, xxstart, yystart, yystop,
                              int16_t(uint32_t(diffusion_counter) >> 16),
                              int16_t(uint32_t(diffusion_counter) & 0xFFFF), work_sym);
            break;
        }
        case 'g':
            draw_guessing();
            break;
        case 'o':
            draw_orbits_pass();
            break;
        case 's':
            // The fill continues orbits with the row's own double step, not
            // an arbitrary-precision one swapped in above.
            soi_orbit_step = saved_step;
            if ((debugflag == 3444 ? soi_draw_ld() : soi_draw()) != 0)
                soi_stopped = true;
            soi_orbit_step = nullptr;
            break;
        case 't':
            draw_tesseral();
            break;
        default:
            run_one_or_two_passes();
            break;
        }

        if (image_routine_missing != 0 || soi_stopped)
            break;
        // Stops between items too; those not yet begun are still in the list and are saved below.
        if (poll_engine_keys() != 0)
            break;
    }

    if (work_list_count > 0) {
        if (resume_alloc(212, 2) == 0) {
            uint8_t count_bytes[2] = {uint8_t(work_list_count & 0xFF), uint8_t(uint16_t(work_list_count) >> 8)};
            uint8_t items[MAX_WORK_ITEMS * WORK_ITEM_BYTES];
            // Unused slots are written as well, since read_resumed_list expects a block of full
            // size whatever the count.
            for (int i = 0; i < MAX_WORK_ITEMS; ++i)
                encode_work_item(work_list[i], items + i * WORK_ITEM_BYTES);
            resume_put(2, count_bytes, int(sizeof items), items, 0);
        }
    } else {
        calc_status = 4;
    }
    // The three tests from here on override the result given by the length of the list, so they
    // must come after it.
    if (soi_stopped) {
        // A stopped synchronous-orbit image has no work item for the rest:
        // it is neither complete nor resumable.
        resume_free();
        calc_status = 3;
    }
    if (image_routine_missing != 0) {
        // A routine of the image or its drawing method is not in this build:
        // there is no valid image.
        resume_free();
        calc_status = -1;
    }
    if (work_list_overflowed) {
        // Part of the image was dropped: neither complete nor resumable.
        resume_free();
        calc_status = 3;
    }

    // Gives the type entry its own routines back, which the next image may need in ordinary
    // precision.
    if (swapped) {
        current_type_entry->orbit_step = saved_step;
        current_type_entry->pixel_start = saved_start;
        current_type_entry->image_setup = saved_setup;
    }
    return 0;
}
