// The 3D orbit types: the orbit through the 3D view, centred on its own
// extent, for one eye or two.
#include <cstdio>

#include "files/keyword_rows_3d.h"
#include "formulas/fixed_point.h"
#include "formulas/type_table.h"
#include "services/display_hooks.h"
#include "services/later_routines.h"
#include "services/service_hooks.h"
#include "special/orbit_3d_plot.h"
#include "special/orbits.h"
#include "special/stereo_passes.h"
#include "special/threed_math.h"
#include "special/threed_plot.h"
#include "special/threed_state.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"

namespace {

constexpr double radians_per_degree = 0.01745329541779437;

// Rebuilds the matrix from identity. Rotations do not commute, so the order x, y, z is part of the
// picture's orientation. An angle of 90 degrees becomes about 1.5708 radians.
void rotation(Matrix4 m)
{
    identity_matrix(m);
    rotate_matrix_x(threed_settings.x_rot * radians_per_degree, m);
    rotate_matrix_y(threed_settings.y_rot * radians_per_degree, m);
    rotate_matrix_z(threed_settings.z_rot * radians_per_degree, m);
}

struct EyeShift {
    double x, y;
};
// The centring shift of each eye, in plane units.
EyeShift eye_shift(bool second)
{
    const double sx = second ? orbit_x_shift : threed_x_shift;
    const double sy = second ? orbit_y_shift : threed_y_shift;
    // Turns a shift in pixels into plane units: a shift of 10 on an image 800 pixels wide, showing
    // a plane width of 4, gives 0.05. The shifts are doubles, so the division keeps its fraction.
    return EyeShift{(view_xmax - view_xmin) * sx / xdots, (view_ymax - view_ymin) * sy / ydots};
}
int16_t x_adjust(bool second) { return second ? orbit_eye_adjust : threed_x_adjust; }

// Replaces both coordinates of an off-image pixel by a mark, -2 when far outside and -1 otherwise.
// Changing both matters because plot_projected_eye tests the column alone, and a good column could
// hide a bad row.
void classify(int16_t& column, int16_t& row)
{
    if (column < 0 || column >= xdots || row < 0 || row >= ydots) {
        const int16_t v = far_outside(column, row) ? int16_t(-2) : int16_t(-1);
        column = row = v;
    }
}

// A value that lowers the minimum is not compared with the maximum.
template <class T>
void measure(const T view[3], T extent_min[3], T extent_max[3])
{
    for (int i = 0; i < 3; ++i) {
        if (view[i] < extent_min[i])
            extent_min[i] = view[i];
        else if (view[i] > extent_max[i])
            extent_max[i] = view[i];
    }
}

// The fixed projection multiplies by this copy and not by the double matrix, so it must be made
// again after each change to the double one.
void copy_fixed(const Matrix4 m, int32_t out[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = trunc_to_s32(m[i][j] * fixed_one);
}

}  // namespace

// Works in two phases chosen by pixel_iterations. Points 1 to skip_points are rotated and
// measured, and give 0; later points are rotated, centred and placed on the screen, and give 1.
// The caller must raise the count before the first call, because the matrices and extents are set
// up when it is 1.
int16_t project_point_3d_float(Projection3D& r)
{
    const int32_t n = pixel_iterations;
    if (n == 1) {
        for (int i = 0; i < 3; ++i) {
            // The limits start the wrong way round so that the first points replace them.
            r.extent_min[i] = 100000;
            r.extent_max[i] = -100000;
        }
        rotation(r.matrix);
        if (two_eyes)
            rotation(r.matrix_right);
    }
    auto times = [](const double p[3], const Matrix4 m, double out[3]) {
        Vector3 v{p[0], p[1], p[2]}, o;
        vector_times_matrix(v, m, o);
        out[0] = o.x;
        out[1] = o.y;
        out[2] = o.z;
    };
    times(r.point, r.matrix, r.view);
    if (two_eyes)
        times(r.point, r.matrix_right, r.view_right);
    if (n <= orbit_state.skip_points) {
        measure(r.view, r.extent_min, r.extent_max);
        // The last measured point fixes the centring for the rest of the orbit. The viewer goes to
        // minus the depth times the perspective percentage: z from -2 to 3 at perspective 50 gives
        // -2.5. The translation moves the middle of the extent to the origin, so x from 1 to 5
        // shifts by -3, and the largest z to 0. With skip_points at 0 this step does not run and
        // no centring takes place.
        if (n == orbit_state.skip_points) {
            viewer_position = Vector3{0, 0, (r.extent_min[2] - r.extent_max[2]) * threed_settings.perspective * 0.01};
            const double cx = -(r.extent_min[0] + r.extent_max[0]) / 2;
            const double cy = -(r.extent_min[1] + r.extent_max[1]) / 2;
            const EyeShift e1 = eye_shift(false);
            translate_matrix(cx + e1.x, cy + e1.y, -r.extent_max[2], r.matrix);
            if (two_eyes) {
                const EyeShift e2 = eye_shift(true);
                translate_matrix(cx + e2.x, cy + e2.y, -r.extent_max[2], r.matrix_right);
            }
        }
        return 0;
    }
    auto place = [&r](double view[3], int16_t adjust, int16_t& column, int16_t& row) {
        // A perspective of 0 keeps the parallel projection. The result is written back into view,
        // so a tone made from view later follows the coordinates after perspective.
        if (threed_settings.perspective != 0) {
            Vector3 v{view[0], view[1], view[2]};
            apply_perspective(v);
            view[0] = v.x;
            view[1] = v.y;
            view[2] = v.z;
        }
        const ScreenAffine& a = r.affine;
        // The row adjustment is shared by both eyes, while the column adjustment belongs to the
        // eye being placed. Both are in pixels and so come after the mapping.
        row = orbit_pixel(a.row_x * view[0] + a.row_y * view[1] + a.row_0 + threed_y_adjust);
        column = orbit_pixel(a.col_x * view[0] + a.col_y * view[1] + a.col_0 + adjust);
        classify(column, row);
    };
    place(r.view, x_adjust(false), r.column, r.row);
    if (two_eyes)
        place(r.view_right, x_adjust(true), r.column_right, r.row_right);
    return 1;
}

// The same two phases as the float version, with each matrix kept twice: the double one is built
// and translated, and its fixed copy transforms the points. Extents and views are in fixed-point
// units.
int16_t project_point_3d_fixed(Projection3DFixed& r)
{
    const int32_t n = pixel_iterations;
    if (n == 1) {
        for (int i = 0; i < 3; ++i) {
            r.extent_min[i] = int32_t(1) << 30;
            r.extent_max[i] = -(int32_t(1) << 30);
        }
        rotation(r.matrix);
        copy_fixed(r.matrix, r.matrix_fixed);
        if (two_eyes) {
            rotation(r.matrix_right);
            copy_fixed(r.matrix_right, r.matrix_right_fixed);
        }
    }
    vector_times_matrix_fixed(r.point, r.matrix_fixed, r.view, fixed_shift);
    if (two_eyes)
        vector_times_matrix_fixed(r.point, r.matrix_right_fixed, r.view_right, fixed_shift);
    if (n <= orbit_state.skip_points) {
        measure(r.view, r.extent_min, r.extent_max);
        if (n == orbit_state.skip_points) {
            const double one = fixed_one;
            // The product is formed in double, so multiplying the depth by the percentage cannot
            // overflow 32 bits before it is divided down.
            const int32_t viewer_z =
                trunc_to_s32(double(wrap_sub(r.extent_min[2], r.extent_max[2])) * threed_settings.perspective * 0.01);
            viewer_position_fixed[0] = viewer_position_fixed[1] = 0;
            viewer_position_fixed[2] = viewer_z;
            viewer_position = Vector3{0, 0, viewer_z / one};
            // The sum is taken in double to avoid integer overflow, and the division by 2 * one
            // gives the centre in plane units, which the double matrix needs.
            const double cx = -(double(r.extent_min[0]) + r.extent_max[0]) / (2 * one);
            const double cy = -(double(r.extent_min[1]) + r.extent_max[1]) / (2 * one);
            const EyeShift e1 = eye_shift(false);
            translate_matrix(cx + e1.x, cy + e1.y, -r.extent_max[2] / one, r.matrix);
            // Without this second copy the later points would be transformed by the rotation
            // alone.
            copy_fixed(r.matrix, r.matrix_fixed);
            if (two_eyes) {
                const EyeShift e2 = eye_shift(true);
                translate_matrix(cx + e2.x, cy + e2.y, -r.extent_max[2] / one, r.matrix_right);
                copy_fixed(r.matrix_right, r.matrix_right_fixed);
            }
        }
        return 0;
    }
    auto place = [&r](int32_t view[3], int16_t adjust, int16_t& column, int16_t& row) {
        if (threed_settings.perspective != 0) {
            // Below 100 percent the viewer stands within the measured depth: with depth 5 and
            // perspective 50 it is at -2.5 while points reach -5. These cases, and debugflag 22,
            // take the double calculation and convert the result back.
            if (debugflag == 22 || threed_settings.perspective < 100) {
                const double one = fixed_one;
                Vector3 v{view[0] / one, view[1] / one, view[2] / one};
                apply_perspective(v);
                view[0] = trunc_to_s32(v.x * one);
                view[1] = trunc_to_s32(v.y * one);
                view[2] = trunc_to_s32(v.z * one);
            } else {
                apply_perspective_fixed(view, viewer_position_fixed, fixed_shift);
            }
        }
        row = int16_t(fixed_orbit_row(r.affine, view[0], view[1], fixed_shift) + threed_y_adjust);
        column = int16_t(fixed_orbit_column(r.affine, view[0], view[1], fixed_shift) + adjust);
        classify(column, row);
    };
    place(r.view, x_adjust(false), r.column, r.row);
    if (two_eyes)
        place(r.view_right, x_adjust(true), r.column_right, r.row_right);
    return 1;
}

// ---- Plotting one projected point ----

bool plot_projected_eye(int16_t column, int16_t row, EyePrevious& prev, int16_t eye, bool connect, int16_t color,
                        const double* tone)
{
    if (column >= 0) {
        if (two_eyes)
            current_eye = eye;
        if (tone != nullptr)
            orbit_tone(*tone);
        if (connect && prev.column != -1)
            plot_line_segment(column, row, prev.column, prev.row, int16_t(color % color_count));
        else
            plot_hook(column, row, int16_t(color % color_count));
    }
    // The off-image marks are stored too. After a -1 the next visible point is plotted as a dot
    // instead of being joined across the gap; a -2 gives true, on which orbit_3d_loop stops.
    prev.column = column;
    prev.row = row;
    return column == -2;
}

// ---- The loops ----

namespace {

// Chosen by the record type, so orbit_3d_loop can be written once. The general template has no
// body, and any other record type fails to compile.
template <class Record>
struct Form3D;

template <>
struct Form3D<Projection3D> {
    using Value = double;
    static bool affine(Projection3D& r) { return screen_affine_setup(r.affine) == 0; }
    static Value start(int i) { return orbit_state.start[i]; }
    static int16_t project(Projection3D& r) { return project_point_3d_float(r); }
    static double real(Value v) { return v; }
};

template <>
struct Form3D<Projection3DFixed> {
    using Value = int32_t;
    static bool affine(Projection3DFixed& r)
    {
        ScreenAffine a;
        if (screen_affine_setup(a) != 0)
            return false;
        r.affine = scale_affine(a, double(fixed_one));
        return true;
    }
    static Value start(int i) { return orbit_state.start_fixed[i]; }
    static int16_t project(Projection3DFixed& r) { return project_point_3d_fixed(r); }
    static double real(Value v) { return double(v) / double(fixed_one); }
};

// Gives 0 when the orbit ends or the corners are collinear, and -1 when interrupted. Record,
// colours and counters are set afresh on each call, so a stereo driver can run it again for
// another pass.
template <class Record>
int16_t orbit_3d_loop()
{
    using F = Form3D<Record>;
    Record r;
    if (!F::affine(r))
        return 0;
    EyePrevious left, right;
    int16_t color = color_count <= 2 ? int16_t(1) : int16_t(2);
    for (int i = 0; i < 3; ++i)
        r.point[i] = F::start(i);
    std::FILE* raw = open_orbits_raw();
    if (orbit_state.point_limit == 0 && maxiter >= 0 && maxiter < (int32_t(1) << 21))
        orbit_state.point_limit = maxiter * 1024;
    else
        orbit_state.point_limit = 2147483647;
    const int32_t limit = orbit_state.point_limit;
    pixel_iterations = 0;
    int16_t color_counter = 0;
    const int16_t tone_mode = int16_t(sound & 7);
    int16_t result = 0;
    for (;;) {
        // The count is raised before project is called, so the first point arrives there as number
        // 1 and triggers its set-up.
        if (pixel_iterations++ > limit)
            break;
        if (++color_counter > 1000) {
            color_counter = 0;
            color = next_orbit_color(color);
        }
        // An interrupted pass writes no resume record here; the -1 makes draw_3d leave calc_status
        // as it is.
        if (poll_events() != 0) {
            silence_speaker();
            result = -1;
            break;
        }
        // The step comes before projection, so the starting point itself is not drawn. The step's
        // result is not read in this loop.
        current_type_entry->orbit_step(&r.point[0], &r.point[1], &r.point[2]);
        if (raw != nullptr)
            write_orbits_raw(raw, F::real(r.point[0]), F::real(r.point[1]), F::real(r.point[2]));
        // The measuring points stop here: they have been written to the raw file but are neither
        // plotted nor sounded.
        if (F::project(r) == 0)
            continue;
        double tone_value = 0;
        // Modes 2, 3 and 4 take their pitch from view[0], view[1] and view[2]. In other modes the
        // null pointer keeps plot_projected_eye silent.
        if (tone_mode >= 2 && tone_mode <= 4)
            tone_value = F::real(r.view[tone_mode - 2]);
        const double* tone = tone_mode >= 2 && tone_mode <= 4 ? &tone_value : nullptr;
        if (plot_projected_eye(r.column, r.row, left, 1, orbit_state.connect != 0, color, tone))
            break;
        // Each eye has its own previous pixel, so lines do not run between the two views. The null
        // tone keeps a point from sounding twice.
        if (two_eyes && plot_projected_eye(r.column_right, r.row_right, right, 2, orbit_state.connect != 0, color,
                                           nullptr))
            break;
    }
    close_orbits_raw(raw);
    return result;
}

int16_t draw_3d(int16_t (*loop)())
{
    // The stereo driver runs the second eye's pass of the photo and pair
    // modes only when the 3D mode asks for it.
    threed_mode = -1;
    // Both eyes are projected in a single pass for these two glasses modes; otherwise the
    // right-hand matrices stay unset and must not be used.
    two_eyes = glasses_stereo == 1 || glasses_stereo == 2 ? 1 : 0;
    const int16_t r = run_stereo_passes(loop);
    if (r == 0)
        calc_status = 4;
    return r;
}

}  // namespace

// Plain functions around the template, because the stereo driver takes the loop as an ordinary
// function pointer.
int16_t orbit_3d_loop_float() { return orbit_3d_loop<Projection3D>(); }
int16_t orbit_3d_loop_fixed() { return orbit_3d_loop<Projection3DFixed>(); }
int16_t orbit_3d_draw_float() { return draw_3d(orbit_3d_loop_float); }
int16_t orbit_3d_draw_fixed() { return draw_3d(orbit_3d_loop_fixed); }
int16_t draw_3d_in_stereo_passes(int16_t (*loop)()) { return draw_3d(loop); }
