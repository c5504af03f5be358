// The 2D orbit drivers: one long orbit of the row's step, plotted through
// the view's screen mapping, resumable from a small record.
#include <cstdio>
#include <cstring>

#include "engine/resume.h"
#include "formulas/fixed_point.h"
#include "formulas/type_table.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/service_hooks.h"
#include "special/orbits.h"
#include "special/threed_plot.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

// Policy type for draw_2d: it supplies the coordinate type, the plane-to-pixel mapping, the
// starting point and the matching kam orbit variable. FixedForm offers the same members, so one
// loop serves both number formats.
struct FloatForm {
    using Value = double;
    static constexpr bool fixed = false;
    // Has to agree with the sizes draw_2d hands to resume_put: five 2-byte values, three 8-byte
    // coordinates, the 8-byte kam orbit and a 4-byte count, 46 bytes in all.
    static constexpr int16_t record_bytes = orbit_2d_resume_bytes_float;
    ScreenAffine a;
    bool map(const ScreenAffine& affine)
    {
        a = affine;
        return true;
    }
    void pixel(Value x, Value y, int16_t& column, int16_t& row) const
    {
        column = orbit_pixel(a.col_x * x + a.col_y * y + a.col_0);
        row = orbit_pixel(a.row_x * x + a.row_y * y + a.row_0);
    }
    static double real(Value v) { return v; }
    static Value start(int i) { return orbit_state.start[i]; }
    static double& kam_orbit() { return orbit_state.kam_orbit; }
};

struct FixedForm {
    using Value = int32_t;
    static constexpr bool fixed = true;
    static constexpr int16_t record_bytes = orbit_2d_resume_bytes_fixed;
    ScaledAffine s;
    bool map(const ScreenAffine& affine)
    {
        // The coefficients carry the same scale as the coordinates, so after the products are
        // shifted back the sum still holds one factor of fixed_one, which the column and row
        // routines shift out.
        s = scale_affine(affine, double(fixed_one));
        return true;
    }
    void pixel(Value x, Value y, int16_t& column, int16_t& row) const
    {
        column = fixed_orbit_column(s, x, y, fixed_shift);
        row = fixed_orbit_row(s, x, y, fixed_shift);
    }
    static double real(Value v) { return double(v) / double(fixed_one); }
    static Value start(int i) { return orbit_state.start_fixed[i]; }
    static int32_t& kam_orbit() { return orbit_state.kam_orbit_fixed; }
};

// For these two types each visit raises the pixel's colour by one instead of plotting the current
// orbit colour. The empty name stands in for a null one, which strcmp may not be given.
bool brightens()
{
    const char* n = current_type_entry->name != nullptr ? current_type_entry->name : "";
    return std::strcmp(n, "icons") == 0 || std::strcmp(n, "latoocarfian") == 0;
}

// Checks a previous pixel read from resume data: it is either the pair -1, -1 for no previous
// point or a pixel of the image, since it may become the end of a line.
bool pixel_or_none(int16_t column, int16_t row)
{
    return (column == -1 && row == -1) || (column >= 0 && column < xdots && row >= 0 && row < ydots);
}

// Each pass plots the current point and then steps the orbit. Returns 0 when the orbit ends by
// itself and -1 when poll_events interrupts it.
template <class Form>
int16_t draw_2d()
{
    using V = typename Form::Value;
    ScreenAffine affine;
    if (screen_affine_setup(affine) != 0) {
        // Collinear corners: nothing can be mapped, so nothing is drawn.
        calc_status = 4;
        return 0;
    }
    Form form;
    form.map(affine);
    std::FILE* raw = open_orbits_raw();

    V X = Form::start(0), Y = Form::start(1), Z = Form::start(2);
    // X and Y are the plotted pair, so the projection is made by choosing which variables the step
    // gets. Projection 0 passes Z, X, Y and so plots the step's second and third values;
    // projection 1 passes X, Z, Y and plots the first and third; otherwise the first and second
    // are plotted.
    V* args[3] = {&X, &Y, &Z};
    if (orbit_state.projection == 0) {
        args[0] = &Z;
        args[1] = &X;
        args[2] = &Y;
    } else if (orbit_state.projection == 1) {
        args[1] = &Z;
        args[2] = &Y;
    }
    const int16_t tone_mode = int16_t(sound & 7);
    int16_t color = orbit_start_color();
    int16_t prev_col = -1, prev_row = -1;
    int16_t color_counter = 0;
    pixel_iterations = 0;
    // The bound on maxiter keeps the product in 32 bits: 2097151 * 1024 is 2147482624. A maxiter
    // of 150 gives 153600 points.
    if (orbit_state.point_limit == 0 && maxiter >= 0 && maxiter < (int32_t(1) << 21))
        orbit_state.point_limit = maxiter * 1024;
    else
        orbit_state.point_limit = 2147483647;
    const int32_t limit = orbit_state.point_limit;
    const bool brighten = !Form::fixed && brightens();
    bool first_point = true;
    // A flag left over from earlier arithmetic would end a fixed-point orbit at its first point.
    overflow_flag = 0;

    if (resuming) {
        bool sound_record = resume_handle != 0 && resume_length == 2 + Form::record_bytes;
        if (sound_record) {
            // The record is read into locals and copied to the live variables after its checks
            // pass, so a rejected record leaves the fresh start values in place.
            int16_t c_counter, c_color, p_row, p_col, kam_count;
            V coords[3];
            auto kam_orbit = Form::kam_orbit();
            int32_t iterations;
            resume_begin_read();
            resume_get(2, &c_counter, 2, &c_color, 2, &p_row, 2, &p_col, int(sizeof(V)), &coords[0],
                       int(sizeof(V)), &coords[1], int(sizeof(V)), &coords[2], 2, &kam_count,
                       int(sizeof kam_orbit), &kam_orbit, 4, &iterations, 0);
            sound_record = c_color >= 0 && c_color < color_count && pixel_or_none(p_col, p_row) &&
                           c_counter >= 0 && c_counter <= 1000 && iterations >= 0;
            if (sound_record) {
                color_counter = c_counter;
                color = c_color;
                prev_row = p_row;
                prev_col = p_col;
                X = coords[0];
                Y = coords[1];
                Z = coords[2];
                orbit_state.kam_count = kam_count;
                Form::kam_orbit() = kam_orbit;
                pixel_iterations = iterations;
            }
        }
        if (!sound_record) {
            std::fprintf(stderr, "resume data unusable: computing the image from the start\n");
        }
        resume_free();
        resuming = 0;
    }

    int16_t result = 0;
    bool natural_end = true;
    for (;;) {
        // A count read back from resume data may stand at the top of the range.
        const int32_t count = pixel_iterations;
        if (count < 2147483647)
            pixel_iterations = count + 1;
        // Counts start at 0, so a limit of 1024 lets counts 0 to 1024 through. With the limit at
        // 2147483647 this test cannot succeed, and the orbit ends in one of the other ways.
        if (count > limit)
            break;
        if (poll_events() != 0) {
            silence_speaker();
            if (resume_alloc(100, 1) == 0) {
                int16_t kam_count = orbit_state.kam_count;
                // The count was already raised for this pass, whose point is not plotted yet.
                // Storing one less makes the resumed run repeat the pass. The list below must keep
                // the order and sizes of the resume_get above.
                int32_t iterations = pixel_iterations - 1;
                resume_put(2, &color_counter, 2, &color, 2, &prev_row, 2, &prev_col, int(sizeof(V)), &X,
                           int(sizeof(V)), &Y, int(sizeof(V)), &Z, 2, &kam_count, int(sizeof(Form::kam_orbit())),
                           &Form::kam_orbit(), 4, &iterations, 0);
            }
            result = -1;
            natural_end = false;
            break;
        }
        if (++color_counter > 1000) {
            color_counter = 0;
            color = next_orbit_color(color);
        }
        int16_t column, row;
        form.pixel(X, Y, column, row);
        // An overflow while mapping makes the pixel meaningless, so the orbit stops here and still
        // counts as a natural end.
        if (Form::fixed && overflow_flag != 0) {
            overflow_flag = 0;
            break;
        }
        if (column >= 0 && column < xdots && row >= 0 && row < ydots) {
            if (tone_mode > 1)
                orbit_tone(Form::real(tone_mode == 2 ? X : tone_mode == 3 ? Y : Z));
            // Three ways to draw: raise the pixel's colour up to the last one, join it to the
            // previous on-image point, or plot a dot. The fixed form leaves out the dot for the
            // first on-image point of a run.
            if (brighten) {
                const int16_t c = int16_t(dib_get_pixel(column, row) + 1);
                if (c < color_count)
                    plot_hook(column, row, c);
            } else if (orbit_state.connect != 0 && prev_col != -1) {
                plot_line_segment(column, row, prev_col, prev_row, int16_t(color % color_count));
            } else if (!Form::fixed || !first_point) {
                plot_hook(column, row, int16_t(color % color_count));
            }
            first_point = false;
            prev_col = column;
            prev_row = row;
        } else {
            if (far_outside(column, row))
                break;
            // Forgetting the previous pixel keeps the next visible point from being joined by a
            // line across the part that ran outside the image.
            prev_col = prev_row = -1;
        }
        if (current_type_entry->orbit_step(args[0], args[1], args[2]) != 0)
            break;
        // Written in the step's own variable order, so the projection does not change which values
        // reach the file.
        if (raw != nullptr)
            write_orbits_raw(raw, Form::real(*args[0]), Form::real(*args[1]), 0);
    }
    close_orbits_raw(raw);
    if (natural_end)
        calc_status = 4;
    return result;
}

}  // namespace

int16_t orbit_2d_draw_float() { return draw_2d<FloatForm>(); }
int16_t orbit_2d_draw_fixed() { return draw_2d<FixedForm>(); }
