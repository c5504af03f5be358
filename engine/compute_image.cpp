/*
 * Draws one whole image and leaves the outcome in calc_status. The shared engine globals come
 * first: the log or ranges table, the inversion circle, the periodicity tolerance and the
 * fixed-point parameters, which have to be in place before a pixel is computed. Routines accepted
 * by is_work_list_routine then run through run_work_list, twice when three-pass mode gets through
 * its guessing pass; the others set up and draw the image themselves. Tables, formula memory and
 * output files are released at the end whether or not the image was finished, so a resumed image
 * prepares them again.
 */
#include "engine/compute_image.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/log_map.h"
#include "engine/resume.h"
#include "engine/symmetry.h"
#include "files/keyword_rows_3d.h"
#include "engine/watch.h"
#include "engine/work_list.h"
#include "state/keyword_state.h"
#include "files/math_error.h"
#include "files/save_names.h"
#include "state/formula_state.h"
#include "formulas/attractors.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "state/run_state.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "special/frothy_basin.h"
#include "services/service_hooks.h"
#include "services/timing.h"
#include "formula_compiler/formula_loader.h"
#include "special/targa_output.h"

alignas(8) uint8_t engine_grid_area[GRID_AREA_BYTES];
int16_t orbit_save_buffer[3 * MAX_ORBIT_POINTS];
int16_t basin_mode = 0;
int16_t and_color = 255;
int32_t fast_escape_limit_fixed = 0;
int16_t log_table_allocated = 0;

namespace {
// Marks an entry of invert that is to be worked out from the view. It is compared exactly, so it
// must be stored unrounded.
constexpr double AUTO_INVERT = -123456.789;

// Keeps 15 significant digits by printing and reading back, which drops the binary tail:
// 0.30000000000000004 becomes 0.3.
void round_through_text(double* v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%-1.15lg", *v);
    std::sscanf(text, "%lg", v);
}

int16_t run_list_timed()
{
    return time_operation(TIMED_CALCULATION, run_work_list);
}

}  // namespace

// Compares addresses, so a new routine meant for the work list must be added here; otherwise
// compute_image runs it as one that draws the image itself.
bool is_work_list_routine(TypeRoutineFn r)
{
    return r == escape_time_pixel || r == escape_time_pixel_fast_fixed || r == escape_time_pixel_fast_float
           || r == lyapunov_draw || r == frothybasin_draw;
}

namespace {

void set_up_log_table()
{
    log_table = nullptr;
    log_table_allocated = 0;
    log_table_size = maxiter;
    log_table_on_the_fly = 0;
    // No table is kept here and log_table stays null. The flag is set before build_log_map_table
    // is called, as it is in the fallback below.
    if (logmap != 0 && ((maxiter > 32767 && release > 1920) || log_mode == 1)) {
        log_table_on_the_fly = 1;
        build_log_map_table();
        return;
    }
    // The size normally follows maxiter. With log_mode 2 it is 32767 even for a maxiter of 150;
    // with ranges and no such log map, a maxiter of 32767 or more is held to 32766.
    if (logmap != 0 && ((maxiter > 32767 && release <= 1920) || log_mode == 2))
        log_table_size = 32767;
    else if (ranges_count != 0 && maxiter >= 32767)
        log_table_size = 32766;
    if (logmap == 0 && ranges_count == 0)
        return;
    if (log_table_fits_behind_grids()) {
        // The table starts just past the 16 bytes per column and row of the grids, at byte 17920
        // for 640 by 480. This memory is not from the heap, so log_table_allocated stays 0.
        log_table = engine_grid_area + 16 * (int32_t(xdots) + ydots);
        std::memset(log_table, 0, size_t(log_table_size) + 1);
    } else {
        log_table = static_cast<uint8_t*>(alloc_global_block(log_table_size + 1));
        log_table_allocated = log_table != nullptr;
    }
    if (log_table == nullptr) {
        // Ranges and log_mode 2 have no on-the-fly substitute here, so the image goes on with a
        // null table.
        if (ranges_count != 0 || log_mode == 2) {
            show_engine_message(0, "Insufficient memory for logmap/ranges with this maxiter");
        } else {
            show_engine_message(0, "Insufficient memory for logTable, using on-the-fly routine");
            log_mode = 1;
            log_table_on_the_fly = 1;
            build_log_map_table();
        }
        return;
    }
    if (ranges_count != 0) {
        // Ranges take precedence over a log map: the table holds the ranges and logmap is cleared.
        fill_ranges_table();
        logmap = 0;
    } else {
        build_log_map_table();
    }
}

// Settles the inversion circle and writes the computed values back to invert, so that a later call
// finds plain numbers there and not the marker. A radius of 0 means no inversion.
void set_up_inversion()
{
    if (invert[0] == 0)
        return;
    inversion_center_x = invert[1];
    inversion_center_y = invert[2];
    inversion_radius = invert[0];
    if (invert[0] == AUTO_INVERT) {
        // An automatic radius is a sixth of the shorter span: a view 4 wide and 3 high gives 0.5.
        double r = std::min(std::fabs(view_ymax - view_ymin), std::fabs(view_xmax - view_xmin)) * 0.16666666666666666;
        round_through_text(&r);
        invert[0] = r;
        inversion_radius = r;
    }
    // An automatic centre coordinate: the middle of lo..hi, 0 when that is
    // within a hundredth of the extent.
    auto centre = [](double& value, double& center, double lo, double hi) {
        // For -2.01 to 1.99 the middle is -0.01, within 0.04 of zero, so the centre becomes 0.
        double c = (lo + hi) * 0.5;
        round_through_text(&c);
        value = c;
        center = c;
        if (std::fabs(value) < std::fabs(hi - lo) * 0.01)
            value = center = 0.0;
    };
    // An invert_mode below 2 leaves both centre coordinates to be worked out, and 2 leaves only y.
    // Setting it to 3 afterwards makes the results count as given.
    if (invert_mode < 2 || invert[1] == AUTO_INVERT)
        centre(invert[1], inversion_center_x, view_xmin, view_xmax);
    if (invert_mode < 3 || invert[2] == AUTO_INVERT)
        centre(invert[2], inversion_center_y, view_ymin, view_ymax);
    invert_mode = 3;
}
}

int16_t log_table_fits_behind_grids()
{
    // With a table size of 32767, 1024 by 768 needs 28672 + 32768 = 61440 bytes and fits; 1280 by
    // 1024 needs 69632 and does not.
    const int32_t end = (int32_t(xdots) + ydots) * 16 + log_table_size + 1;
    return end < 65536 && bf_math == 0 && fractal_type != 72 && fractal_type != 73;
}

// Returns the index of the type's first row in alt_math_table, or -1 when that row has kind 0, the
// type is absent or enable is 0. A row of type -1 ends the table.
int16_t find_alt_math_entry(int16_t type, int16_t enable)
{
    if (enable == 0)
        return -1;
    for (int i = 0; alt_math_table[i].type != -1; ++i)
        if (alt_math_table[i].type == type)
            return alt_math_table[i].kind != 0 ? int16_t(i) : int16_t(-1);
    return -1;
}

// A calc_status of 2 on entry resumes the image; another value starts it afresh. The result is 0
// only when the status ends at 4, and -1 otherwise.
int16_t compute_image()
{
    image_routine_missing = 0;
    matherr_count = 0;
    attractor_count = 0;
    threed_mode = 0;
    basin_mode = 0;
    write_pixel_hook = dib_put_pixel;
    and_color = int16_t(color_count - 1);

    if (truecolor) {
        targa_unique_name(lightname);
        // A result of 0 means the file was created. On failure truecolor is cleared, which also
        // keeps disk_video_end from being called at the end.
        if (targa_create(lightname, nullptr, 0) == 0) {
            drawing_mode = passes = '1';
            write_pixel_hook = plot_screen_and_targa;
        } else
            truecolor = 0;
    }
    if ((use_grid == 0 || xdots > 2048 || ydots > 2048) && passes != 'o')
        drawing_mode = passes = '1';

    init_formula_globals();
    reset_delay_slots();
    if (integer_math)
        distest_value = 0;
    param1_float = DoubleComplex{param_values[0], param_values[1]};
    param2_float = DoubleComplex{param_values[2], param_values[3]};

    // This comes before set_up_log_table, so that no table is built for a log map that is switched
    // off here.
    if (logmap != 0 && color_count < 16) {
        show_engine_message(0, "Need at least 16 colors to use logmap");
        logmap = 0;
    }

    if (old_bof_periodicity == 1) {
        periodicity_save_interval = 1;
        periodicity_initial_mask = 1;
    } else {
        // The digits of maxiter set the interval, with a minimum of 4: 150 gives interval 4 and
        // mask 9, 1000000 gives 6 and 13.
        int n = maxiter > 0 ? int(std::log10(double(maxiter))) : 0;
        if (n < 4)
            n = 4;
        periodicity_initial_mask = 2 * n + 1;
        periodicity_save_interval = int16_t(n);
    }

    set_up_log_table();

    fast_escape_limit_fixed = wrap_shift_left(4, fixed_shift);
    atan_outside_scale = release > 2002 ? color_count : int16_t(180);

    show_orbit = showorbit;
    orbit_point_count = 0;
    orbit_xor_color = color_count < 16 ? 1 : 15;

    set_up_inversion();

    // Each unit of periodicity_check halves the tolerance and the sign is ignored: 3 and -3 both
    // give delta_min / 8.
    periodicity_tolerance = std::pow(0.5, std::abs(int(periodicity_check))) * delta_min;
    recorded_escape_limit = escape_limit;
    escape_root = std::sqrt(escape_limit);

    if (integer_math) {
        param1_fixed = FixedComplex{double_times_fixed_one(param_values[0], fixed_shift),
                                    double_times_fixed_one(param_values[1], fixed_shift)};
        param2_fixed = FixedComplex{double_times_fixed_one(param_values[2], fixed_shift),
                                    double_times_fixed_one(param_values[3], fixed_shift)};
        escape_limit_fixed = double_times_fixed_one(escape_limit, fixed_shift);
        // A limit that does not come out positive in fixed point is replaced by the largest 32-bit
        // value.
        if (escape_limit_fixed <= 0)
            escape_limit_fixed = 2147483647;
        escape_root_fixed = double_times_fixed_one(escape_root, fixed_shift);
        periodicity_tolerance_fixed = double_times_fixed_one(periodicity_tolerance, fixed_shift);
        fixed_fn_limit = 0x80000;
        init_orbit_fixed = FixedComplex{double_times_fixed_one(init_orbit_value.x, fixed_shift),
                                        double_times_fixed_one(init_orbit_value.y, fixed_shift)};
    }

    resuming = calc_status == 2 ? 1 : 0;
    if (!resuming) {
        resume_free();
        calc_time = 0;
    }

    const TypeRoutineFn routine = current_type_entry->calc_routine;
    if (is_work_list_routine(routine)) {
        if (drawing_mode == '3') {
            const char pass_mode = xdots < 640 ? '1' : '2';
            // Phase 0 on a resumed image means the guessing pass was already done, so only the
            // final pass goes on.
            if (resuming && three_pass_guess_phase == 0) {
                drawing_mode = pass_mode;
                run_list_timed();
            } else {
                drawing_mode = 'g';
                three_pass_guess_phase = 1;
                run_list_timed();
                // An interrupted guessing pass leaves the phase at 1, and a resume then returns to
                // guessing.
                if (calc_status == 4) {
                    // The final pass covers the whole image afresh.
                    drawing_mode = pass_mode;
                    three_pass_guess_phase = 0;
                    resuming = 0;
                    run_list_timed();
                }
            }
            // Put back because the passes overwrote it; the next call has to see three-pass mode
            // again.
            drawing_mode = '3';
        } else {
            three_pass_guess_phase = 0;
            run_list_timed();
        }
    } else {
        pixel_routine = routine;
        current_symmetry = current_type_entry->symmetry;
        plot_hook = write_pixel_hook;
        xxstart = calc_xstart = 0;
        xxstop = calc_xstop = int16_t(xdots - 1);
        yystart = calc_ystart = 0;
        yystop = calc_ystop = int16_t(ydots - 1);
        work_resume_col = work_resume_row = 0;
        // 1 stands for a status the routine has not touched; the tests after the drawing rely on
        // it.
        calc_status = 1;
        distest_value = 0;
        if (current_type_entry->image_setup && current_type_entry->image_setup() != 0) {
            // Worked out again after image_setup, so that a delta_min or periodicity_check changed
            // there counts.
            periodicity_tolerance = std::pow(0.5, std::abs(int(periodicity_check))) * delta_min;
            periodicity_tolerance_fixed = trunc_to_s32(periodicity_tolerance * fixed_one);
            choose_symmetry(current_symmetry, 0);
            time_operation(TIMED_CALCULATION, routine);
        }
        // A routine that set the status itself (complete, resumable or
        // failed) keeps it; one that left 1 is complete unless a command waits.
        if (image_routine_missing != 0) {
            // Nothing of the image was drawn by its own routine.
        } else if (poll_engine_keys() != 0) {
            if (calc_status == 1)
                calc_status = 3;
        } else if (calc_status == 1) {
            calc_status = 4;
        }
    }
    if (image_routine_missing != 0) {
        resume_free();
        calc_status = -1;
    }

    // Only a table from alloc_global_block is freed; one behind the grids lies in
    // engine_grid_area. The pointer is cleared in both cases.
    if (log_table_allocated)
        free_global_block(log_table);
    log_table_allocated = 0;
    log_table = nullptr;
    if (formula_memory_present)
        free_formula_memory();
    release_formula_entry_reads();
    frothybasin_free();
    if ((sound & 7) > 1)
        close_sound_file();
    silence_speaker();
    if (truecolor)
        disk_video_end();
    return calc_status == 4 ? 0 : -1;
}
