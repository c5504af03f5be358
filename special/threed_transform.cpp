/*
 * Turns an image that arrives row by row into a 3D view, on the screen and, when asked, as a scene
 * or Targa file. threed_transform_row takes each row; its first call runs threed_image_start,
 * which builds the matrices, tables and light for the whole image. Each point then goes through
 * map_planar or map_sphere, is joined to the point before it and to the row above, and is
 * remembered for the next row. Rows must come in order, because last_row and the sphere's row
 * angle carry over from one call to the next.
 */
#include "special/threed_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "files/gif_reader.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "services/global_blocks.h"
#include "services/messages.h"
#include "services/palette.h"
#include "services/timing.h"
#include "special/targa_output.h"
#include "special/threed_plot.h"
#include "special/threed_scene.h"
#include "special/threed_state.h"

// Made a unit vector in threed_image_start, so its dot product with a unit normal stays between -1
// and 1 when the lit fills 5 and 6 pick a colour.
Vector3 light_direction;
double threed_aspect = 0.75;
// The byte count worked out in set-up. It decides where triangle_table lives and is shown in the
// debug message; the vectors below are sized apart from it.
int32_t threed_extra_bytes = 0;

namespace {

constexpr ThreeDPoint bad_point = {bad_value, bad_value, bad_value};
// The z of -10000 lies below the -3000 limit that the lit fills test, so a triangle with such a
// corner is left out.
constexpr ThreeDFloatPoint bad_float_point = {-10000.0f, -10000.0f, -10000.0f};

// One entry per column. While a row is being worked on, the entries from the current column
// onwards still hold the row above and those before it already hold this row.
std::vector<ThreeDPoint> last_row;
std::vector<ThreeDFloatPoint> last_row_float;
// With 16-bit potential this first keeps the high bytes of a pair and then, after the swap in
// threed_transform_row, the low bytes.
std::vector<uint8_t> potential_low;
std::vector<float> column_sin, column_cos;
// triangle_table points into this vector, so it is set again for each image after assign, which
// may move the storage.
std::vector<int16_t> triangle_rows;   // the table inside the work segment
void* triangle_block = nullptr;       // the 8192-byte block, kept for later images

// Counts the rows of a 16-bit potential image: an even count stores the row, an odd one completes
// the pair. Set-up returns it to 0 so that a new image starts on a whole pair.
int16_t pair_counter = 0;
// A larger threed_randomize gives a smaller shift and so a wider spread: a random 64 squares to
// 4096, which moves the colour by 0 at shift 13 and by 32 at shift 7.
int16_t random_shift = 14;
bool perspective_on = false;
// The 16.16 forms hold the view matrix and the viewer: else every point takes
// the floating-point path.
bool fixed_view_holds = true;
double scale_x = 0, scale_y = 0, scale_z = 0;
// Sphere.
double sphere_radius = 0, sphere_k = 0, sphere_rho = 0, sphere_sx = 0, sphere_sy = 0, sphere_sr = 0;
// Sine and cosine of the row angle for the current row, the one before and the second row.
// advance_sphere_row moves them on, since each new value is worked out from the last two.
float row_sin = 0, row_cos = 0, row_sin_prev = 0, row_cos_prev = 0, row_sin_next = 0, row_cos_next = 0;
float row_cos_step2 = 0;   // 2 cos of the row step
// Centre in pixels, and in 16.16 for the sphere with perspective.
double centre_x = 0, centre_y = 0;
double centre_xf = 0, centre_yf = 0;
// The running mean of the smoothed normals along a row, kept as it was before being brought back
// to unit length.
Vector3 previous_normal;

// Both ends are excluded: 640 columns accept x from -2999 to 3639.
bool in_band_x(int16_t x) { return -edge_margin < x && x < xdots + edge_margin; }
bool in_band(const ThreeDPoint& p) { return in_band_x(p.x) && -edge_margin < p.y && p.y < ydots + edge_margin; }

void fill(const ThreeDPoint& a, const ThreeDPoint& b, const ThreeDPoint& c, int16_t color)
{
    threed_fill_triangle(a.x, a.y, a.color, b.x, b.y, b.color, c.x, c.y, c.color, color);
}

// The transform's plot routines draw nothing outside the image, nor in a
// colour they leave out.
void line(const ThreeDPoint& a, const ThreeDPoint& b, int16_t color)
{
    if (!threed_plot_leaves_out(color))
        plot_line_segment_in_image(a.x, a.y, b.x, b.y, color);
}

void debug_message(const char* text)
{
    if (debugflag != 0)
        show_engine_message(0, text);
}


}  // namespace

// The pointers hold only until the next threed_image_start, whose assign may move the arrays.
ThreeDPoint* threed_last_row_points() { return last_row.data(); }
ThreeDFloatPoint* threed_last_row_float_points() { return last_row_float.data(); }

// ---- Preview box and light vector ----

void threed_draw_box_edges(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, int16_t color,
                           int16_t closed)
{
    // Draws an edge only if it spans less than 6000 pixels each way and both ends fit 16 bits, so
    // a corner thrown far off by the perspective leaves a gap and not a wrapped line.
    auto edge = [&](const Vector3& a, const Vector3& b) {
        const double dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y);
        int16_t ax, ay, bx, by;
        if (dx < 2 * edge_margin && dy < 2 * edge_margin && holds_int16(a.x, ax) && holds_int16(a.y, ay) &&
            holds_int16(b.x, bx) && holds_int16(b.y, by))
            plot_line_segment(ax, ay, bx, by, color);
    };
    // A closed call draws the loop p0-p1-p2-p3. An open one draws just the two separate edges
    // p0-p1 and p2-p3, so a single call can join two pairs of corners.
    edge(p0, p1);
    if (closed) {
        edge(p1, p2);
        edge(p2, p3);
        edge(p3, p0);
    } else
        edge(p2, p3);
}

// Sends the eight corners of the image's colour box through the matrix and returns their extent,
// taken before perspective and adjustment. With draw 0 it only measures, which set-up needs in
// order to centre the image before anything is drawn.
void threed_draw_box(const Matrix4 matrix, int16_t draw, double& xmin, double& ymin, double& zmin, double& xmax,
                     double& ymax, double& zmax)
{
    const double X = xdots - 1, Y = ydots - 1, Z = file_colors - 1;
    Vector3 c[8] = {{0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0}, {0, 0, Z}, {X, 0, Z}, {X, Y, Z}, {0, Y, Z}};
    // The limits start crossed over, so that the first corner replaces them.
    xmin = ymin = zmin = 32767.0;
    xmax = ymax = zmax = -32767.0;
    for (Vector3& p : c) {
        vector_times_matrix(p, matrix, p);
        xmin = std::min(xmin, p.x);
        ymin = std::min(ymin, p.y);
        zmin = std::min(zmin, p.z);
        xmax = std::max(xmax, p.x);
        ymax = std::max(ymax, p.y);
        zmax = std::max(zmax, p.z);
    }
    if (draw == 0)
        return;
    for (Vector3& p : c) {
        if (perspective_on)
            apply_perspective(p);
        p.x += threed_x_adjust;
        p.y += threed_y_adjust;
    }
    // Corners 0 to 3 are the face at height 0 and 4 to 7 the face at the highest colour; the two
    // open calls between them draw the four edges that join the faces.
    threed_draw_box_edges(c[0], c[1], c[2], c[3], 2, 1);
    threed_draw_box_edges(c[0], c[4], c[1], c[5], 5, 0);
    threed_draw_box_edges(c[2], c[6], c[3], c[7], 6, 0);
    threed_draw_box_edges(c[4], c[5], c[6], c[7], 8, 1);
}

// Draws the light as the diagonal of a box between origin and end, with a spot at the end. The
// vectors come by value, so the caller's copies stay as they are.
int16_t threed_draw_light_vector(Vector3 origin, Vector3 end, const Matrix4 matrix)
{
    Vector3 c[8] = {origin,
                    {origin.x, end.y, origin.z},
                    {end.x, end.y, origin.z},
                    {end.x, origin.y, origin.z},
                    {origin.x, origin.y, end.z},
                    {origin.x, end.y, end.z},
                    end,
                    {end.x, origin.y, end.z}};
    // The viewer is moved only for this small drawing. It must be put back, or the rows that
    // follow would be seen from the wrong distance.
    const double saved_z = viewer_position.z;
    viewer_position.z = -750.0;   // 250 x 3.0
    for (Vector3& p : c) {
        // Only fill type 6 has a light that turns with the image, so only there is the box turned
        // as well.
        if (threed_settings.filltype == 6)
            vector_times_matrix(p, matrix, p);
        apply_perspective(p);
        p.x *= threed_aspect;
    }
    viewer_position.z = saved_z;
    threed_draw_box_edges(c[0], c[1], c[2], c[3], 2, 1);
    threed_draw_box_edges(c[0], c[0], c[6], c[6], 8, 0);
    threed_draw_box_edges(c[0], c[4], c[1], c[5], 4, 0);
    threed_draw_box_edges(c[2], c[6], c[3], c[7], 5, 0);
    threed_draw_box_edges(c[4], c[5], c[6], c[7], 3, 1);
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            int16_t x, y;
            // The sum test drops the four corners of the 7 by 7 square, where it reaches 6, and
            // leaves a rounded spot of 45 points.
            if (std::abs(i) + std::abs(j) <= 5 && holds_int16(end.x + i, x) && holds_int16(end.y + j, y))
                plot_hook(x, y, 10);
        }
    return 0;
}

// ---- Set-up ----

int16_t threed_image_start(int16_t length)
{
    // Prepares one image and is run once for each eye. The order of the steps matters: the scene
    // start may clear the shifts the matrices use, the box must be measured before the viewer is
    // placed, and the light is turned by the finished view matrix. Returns -1 when a needed file
    // or memory block could not be had.
    const ThreeDSettings& s = threed_settings;
    // 1
    end_of_image_routine = threed_image_end;
    pair_counter = 0;
    calc_time = 0;
    calc_status = 1;
    status_progress_kind = 3;
    triangle_count = 0;
    acrospin_rows = acrospin_column = acrospin_max_column = 0;
    output_error_state = 0;
    // Cleared for a single image or the first eye only, so the second eye still finds what the
    // first one set.
    if (current_eye < 2)
        targa_overlay_copy_made = 0;
    // An ambient of 20 gives 80 x 2.55 = 204. An ambient of 100 would give 0 and is raised to 1.
    ambient_scale = int16_t((100 - threed_ambient) * 255.0 * 0.01);
    if (ambient_scale == 0)
        ambient_scale = 1;
    haze_factor = 100;
    // 2
    if (threed_ray != 0) {
        // Without its scene file a batch run has nothing to go on for;
        // a window draws on.
        if (threed_scene_start() != 0 && batch != 0)
            return -1;
        // A scene holds one view without eye offsets. The shifts have to be zero before the view
        // matrix and the sphere's centre take them up.
        threed_x_shift = threed_y_shift = 0;
        threed_x_adjust = threed_y_adjust = 0;
    }
    // 3
    if (threed_fullcolor != 0) {
        // In stereo 1 and 2 the second eye goes on with the Targa output that the first eye
        // opened; opening it again here would start a separate one.
        const bool shared = (glasses_stereo == 1 || glasses_stereo == 2) && current_eye == 2;
        if (!shared) {
            int16_t r;
            if (threed_targa_overlay != 0) {
                std::string name = lightname;
                if (name.find('.') == std::string::npos)
                    name += ".tga";
                r = targa_open_overlay(name.c_str());
            }
            else {
                targa_unique_name(lightname);
                r = targa_create(lightname, nullptr, 0);
            }
            if (r != 0)
                return -1;
        }
    }
    // 4
    random_shift = int16_t(14 - threed_randomize);
    // 5: the per-image arrays, laid out as in one 64 KB work segment.
    const int columns = std::max<int>(xdots, length);
    // Per column, 6 bytes for the screen point, 12 for the float point, 8 for a sphere's sine and
    // cosine and 1 for the low potential byte. A plain 640 by 480 image needs 640 x 18 = 11520,
    // and 1920 more for a triangle table.
    int32_t total = int32_t(xdots) * 6 + (s.sphere != 0 ? int32_t(xdots) * 8 : 0) + int32_t(xdots) * 12 +
                    (potential_16bit != 0 ? xdots : 0);
    // These are the fills made of triangles. Their table has two 16-bit entries, so four bytes,
    // for each screen row.
    const bool needs_table = s.filltype == 2 || s.filltype == 3 || s.filltype == 5 || s.filltype == 6;
    // The arrays cover the wider of screen and input row, since the row loop indexes them by input
    // column.
    last_row.assign(size_t(columns), bad_point);
    last_row_float.assign(size_t(columns), bad_float_point);
    potential_low.assign(size_t(columns), 0);
    column_sin.assign(size_t(columns), 0.0f);
    column_cos.assign(size_t(columns), 0.0f);
    if (needs_table) {
        if (total + int32_t(ydots) * 4 > 65536) {
            // Allocated once and then used again by later images. At four bytes a row, 8192 bytes
            // hold 2048 rows.
            if (triangle_block == nullptr) {
                triangle_block = alloc_global_block(8192);
                if (triangle_block == nullptr)
                    return -1;
            }
            if (debugflag == 2222)
                show_engine_message(0, "farmemalloc minmax");
            triangle_table = static_cast<int16_t(*)[2]>(triangle_block);
        } else {
            total += int32_t(ydots) * 4;
            triangle_rows.assign(size_t(ydots) * 2, 0);
            triangle_table = reinterpret_cast<int16_t(*)[2]>(triangle_rows.data());
        }
    }
    threed_extra_bytes = total;
    if (debugflag == 2222 || total > 65536) {
        char text[80];
        std::snprintf(text, sizeof text, "used %ld%s", long(total), " of extra segment");
        show_engine_message(MESSAGE_NO_BEEP, text);
    }
    // 6
    scale_x = s.x_scale * 0.01;
    scale_y = s.y_scale * 0.01;
    // The scale is negative, so higher colours get a smaller z, towards the viewer. With no
    // roughness a tiny value stands in for zero and keeps the matrix from flattening z completely.
    scale_z = s.roughness != 0 ? -s.roughness * 0.01 : -0.0001;
    // 640 by 480 gives 1.0 and 320 by 200 gives 1.2. It widens the column step, the sphere and the
    // light box.
    threed_aspect = double(xdots) / double(ydots) * 0.75;
    // 7
    // The sphere has no view matrix: its light stays unturned (identity).
    Matrix4 light_matrix;
    identity_matrix(light_matrix);
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
    if (s.sphere == 0) {
        identity_matrix(view_matrix);
        // Both matrices go through the same steps, but only the view matrix takes the eye shift at
        // the end, so the light box stays where it is for both eyes.
        for (auto m : {view_matrix, light_matrix}) {
            // The middle of the image is moved to the origin before scaling and turning, so that
            // it turns about its own centre.
            translate_matrix(-xdots / 2.0, -ydots / 2.0, -file_colors / 2.0, m);
            scale_matrix(scale_x, scale_y, scale_z, m);
            const double degree = 0.0174532954;
            // Scene files get the unturned surface. That also leaves z dependent on height alone,
            // which the water test in the row code relies on.
            const bool turn = threed_ray == 0;
            rotate_matrix_x(turn ? s.x_rot * degree : 0.0, m);
            rotate_matrix_y(turn ? s.y_rot * degree : 0.0, m);
            rotate_matrix_z(turn ? s.z_rot * degree : 0.0, m);
        }
        threed_draw_box(view_matrix, 0, xmin, ymin, zmin, xmax, ymax, zmax);
        // Centres the measured box and brings its largest z to 0. An x extent of -200 to 300 on
        // 640 columns moves by (640 - 300 + 200) / 2 = 270, to 70 to 570, whose middle is 320.
        for (auto m : {view_matrix, light_matrix})
            translate_matrix((xdots - xmax - xmin) * 0.5, (ydots - ymax - ymin) * 0.5, -zmax, m);
        translate_matrix(threed_x_shift, -threed_y_shift, 0.0, view_matrix);
    }
    // 8
    perspective_on = s.perspective != 0;
    // A close viewer asks for floating point. The bit is added, so a request already made by other
    // means is kept.
    if (s.perspective != 0 && s.perspective < 80)
        float_requested = int16_t(float_requested | 2);
    // The distance is a percentage of the box's depth or, for a sphere, of the screen height. A z
    // extent of -300 to 100 at 150 percent puts the viewer at -600, and a 480-row sphere at -720.
    const double d = std::trunc(s.sphere != 0 ? -(ydots * s.perspective * 0.01) : (zmin - zmax) * s.perspective * 0.01);
    viewer_position = Vector3{double(xdots / 2), double(ydots / 2), d};
    // A viewer farther than 16.16 holds leaves the fixed point to the
    // floating-point path.
    int16_t d_fixed = 0;
    fixed_view_holds = holds_int16(d, d_fixed);
    // The shift is done on unsigned values, which keeps it well defined for a negative distance
    // too.
    viewer_position_fixed[0] = int32_t(uint32_t(xdots / 2) << 16);
    viewer_position_fixed[1] = int32_t(uint32_t(ydots / 2) << 16);
    viewer_position_fixed[2] = int32_t(uint32_t(int32_t(d_fixed)) << 16);
    // 9: so does a view matrix with an entry beyond 16.16.
    if (s.sphere == 0)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (!holds_int32(view_matrix[i][j] * 65536.0, view_matrix_fixed[i][j])) {
                    // The zero only gives the entry a definite value; the cleared flag keeps the
                    // mapping from using the fixed matrix.
                    view_matrix_fixed[i][j] = 0;
                    fixed_view_holds = false;
                }
    // 10
    if (s.sphere != 0) {
        // A sphere reads the settings in another way: z_rot and x_scale are the first and last
        // column angles, x_rot and y_rot the first and last row angles. With -90 and 90 over 640
        // columns, each column is 0.28125 degrees.
        const float pi_180 = float(M_PI / 180.0);
        const float theta0 = float(s.z_rot) * pi_180;
        const float dtheta = (float(s.x_scale) * pi_180 - theta0) / float(length);
        column_sin[0] = std::sin(theta0);
        column_cos[0] = std::cos(theta0);
        if (columns > 1) {
            column_sin[1] = std::sin(theta0 + dtheta);
            column_cos[1] = std::cos(theta0 + dtheta);
        }
        // Each entry follows from the two before it, as sin(a + d) = 2 cos d sin a - sin(a - d).
        // With a step of 30 degrees, 1.732 x 0.5 - 0 gives 0.866, the sine of 60. The first two
        // entries must therefore be computed directly.
        const float two_cos = 2.0f * std::cos(dtheta);
        for (int i = 2; i < columns; ++i) {
            column_sin[size_t(i)] = two_cos * column_sin[size_t(i - 1)] - column_sin[size_t(i - 2)];
            column_cos[size_t(i)] = two_cos * column_cos[size_t(i - 1)] - column_cos[size_t(i - 2)];
        }
        const float phi0 = float(s.x_rot) * pi_180;
        // The angle is spread over the rows of the file when their number is known, else over the
        // screen rows.
        const float dphi = (float(s.y_rot) * pi_180 - phi0) / float(file_row_count > 0 ? file_row_count : ydots);
        row_sin = std::sin(phi0);
        row_cos = std::cos(phi0);
        row_sin_next = std::sin(phi0 + dphi);
        row_cos_next = std::cos(phi0 + dphi);
        row_sin_prev = row_sin;
        row_cos_prev = row_cos;
        row_cos_step2 = 2.0f * std::cos(dphi);
        // A roughness of 30 gives 0.09. Without roughness the value is slightly negative, which
        // also switches off the pull towards the centre in map_sphere.
        sphere_rho = s.roughness != 0 ? s.roughness * 0.003 : -0.0001;
        sphere_radius = ydots * 0.5;
        sphere_sy = sphere_sr = s.y_scale * 0.01;
        sphere_sx = sphere_sy * threed_aspect;
        sphere_k = sphere_radius / file_colors * sphere_rho;
        if (perspective_on) {
            // With perspective the sphere is worked out in 16.16 units from here on, so radius,
            // height factor and centre must all carry the same 65536.
            sphere_radius *= 65536.0;
            sphere_k *= 65536.0;
        }
    }
    // 11
    const bool transparent = threed_transparent[0] != 0 || threed_transparent[1] != 0;
    // Fill type 3 colours a whole triangle through the ordinary plot routine; the other fills use
    // threed_triangle_pixel.
    fill_pixel_routine = s.filltype == 3 ? (transparent ? threed_plot_targa_transparent : threed_plot_targa)
                                         : threed_triangle_pixel;
    // 12
    light_direction = Vector3{double(s.light_x), double(-s.light_y), double(s.light_z)};
    // This light does not pass through the view matrix, whose z scale is negative, so its z is
    // turned over here to match the points.
    if (s.filltype == 5)
        light_direction.z = -light_direction.z;
    const Vector3 unturned_light = light_direction;
    if (s.filltype == 6 && s.sphere == 0) {
        // The light is a direction, so the matrix's translation must not act on it. Taking away
        // the transformed origin leaves only the scaling and turning.
        Vector3 origin{0, 0, 0};
        vector_times_matrix(origin, view_matrix, origin);
        vector_times_matrix(light_direction, view_matrix, light_direction);
        light_direction.x -= origin.x;
        light_direction.y -= origin.y;
        light_direction.z -= origin.z;
    }
    normalize_vector(light_direction);
    // 13
    if (threed_preview != 0 && threed_showbox != 0) {
        // The light before turning is used because threed_draw_light_vector turns the box itself
        // for fill type 6.
        Vector3 direction = unturned_light;
        normalize_vector(direction);
        Vector3 origin{double(3 * xdots / 16), double(s.filltype == 6 ? 11 * ydots / 16 : 3 * ydots / 4), 0.0};
        double vector_length = std::min(xdots, ydots) / 2;
        // The arrow shrinks as the viewer moves back: at perspective 100 it keeps 850 / 1400,
        // about 0.61 of its length, and at 250 exactly half.
        if (perspective_on && s.perspective <= 250)
            vector_length *= (250.0 + 600.0) / (2.0 * (s.perspective + 600.0));
        Vector3 end{origin.x + direction.x * vector_length, origin.y + direction.y * vector_length,
                    origin.z + direction.z * vector_length};
        // Half the vector is taken off both ends, so that the middle of the arrow and not its tail
        // sits at the chosen place.
        const double hx = (end.x - origin.x) / 2, hy = (end.y - origin.y) / 2;
        origin.x -= hx;
        origin.y -= hy;
        end.x -= hx;
        end.y -= hy;
        threed_draw_light_vector(origin, end, light_matrix);
        if (s.sphere == 0)
            threed_draw_box(view_matrix, 1, xmin, ymin, zmin, xmax, ymax, zmax);
    }
    // 14
    std::fill(last_row.begin(), last_row.end(), bad_point);
    std::fill(last_row_float.begin(), last_row_float.end(), bad_float_point);
    status_progress_kind = 3;
    return 0;
}

// ---- Row transform ----

namespace {

// The point being worked on and the one before it in the row, each as a screen point and as a
// float point. Both start bad, so nothing is joined to a point that was never mapped.
struct Column {
    ThreeDPoint cur = bad_point, old = bad_point;
    ThreeDFloatPoint fcur = bad_float_point, fold = bad_float_point;
};

// The screen point of a 16.16 result (rounded) or of a double one (truncated
// after adding one half), with the adjustment; false when a 16-bit
// coordinate cannot hold it.
bool screen_from_fixed(int32_t x, int32_t y, ThreeDPoint& p)
{
    // The sum is made in 64 bits so that rounding cannot overflow near the ends of the 32-bit
    // range. 1.5 is 98304; adding 32768 and shifting gives 2.
    return holds_int16(double(((int64_t(x) + 32768) >> 16) + threed_x_adjust), p.x) &&
           holds_int16(double(((int64_t(y) + 32768) >> 16) + threed_y_adjust), p.y);
}
bool screen_from_double(double x, double y, ThreeDPoint& p)
{
    // Truncation goes towards zero, so negative values can differ from the fixed path: with no
    // adjustment, -1.2 becomes 0 here and -1 there.
    return holds_int16(std::trunc(threed_x_adjust + 0.5 + x), p.x) &&
           holds_int16(std::trunc(threed_y_adjust + 0.5 + y), p.y);
}

// The current point becomes the bad point: it is not drawn, and the column
// goes straight to the remember step.
bool skip_point(Column& c)
{
    // The false result lets the mapping routines end with "return skip_point(c)".
    c.cur = bad_point;
    c.fcur = bad_float_point;
    return false;
}

// Planar mapping; false when the point is bad (go straight to remember).
bool map_planar(Column& c, int16_t col, int16_t row, double h, double& water_z)
{
    // Tries 16.16 arithmetic first and falls back to doubles when that overflows. Scene output
    // uses doubles throughout.
    const int16_t filltype = threed_settings.filltype;
    const bool lit = filltype == 5 || filltype == 6;
    bool use_float = float_requested != 0 || threed_ray != 0 || !fixed_view_holds;
    if (!use_float) {
        Vector3Fixed v = {int32_t(uint32_t(col) << 16), int32_t(uint32_t(row) << 16), int32_t(h * 65536.0)};
        // For the lit fills the first entry goes in as 1, and the vector is then read back as the
        // 3D point that their normals are made from.
        Vector3Fixed before = {lit ? 1 : 0, 0, 0};
        Vector3Fixed out;
        const int16_t r = vector_times_matrix_perspective_fixed(v, view_matrix_fixed, before, out,
                                                                viewer_position_fixed, 16);
        // A result of -1 drops the point and 0 accepts it; any other value means overflow and goes
        // on to the doubles below.
        if (r == -1 || (r == 0 && !screen_from_fixed(out[0], out[1], c.cur)))
            return skip_point(c);
        if (r == 0) {
            if (lit)
                c.fcur = {float(before[0] / 65536.0), float(before[1] / 65536.0), float(before[2] / 65536.0)};
            // water_z is left untouched on this path. That does no harm, as only scene output
            // reads it and scenes never come this way.
            return true;
        }
        use_float = true;   // overflow: the floating-point path
    }
    Vector3 v{double(col), double(row), h};
    transform_by_view_matrix(v);
    // Taken before perspective, so that normals and scene files describe the surface itself and
    // not its picture.
    if (filltype > 4 || threed_ray != 0) {
        c.fcur = {float(v.x), float(v.y), float(v.z)};
        // ACROSPIN writes its vertices straight from this point, so they are normalised here; the
        // triangle writer takes its points unnormalised.
        if (threed_ray == 6)
            scene_normalise(c.fcur.x, c.fcur.y, c.fcur.z);
    }
    if (perspective_on && threed_ray == 0)
        apply_perspective(v);
    if (!screen_from_double(v.x, v.y, c.cur))
        return skip_point(c);
    // Without rotation a fixed height has the same z at every column and row, so one transformed
    // point at the waterline serves for the whole scene.
    Vector3 w{0.0, 0.0, double(threed_settings.waterline)};
    transform_by_view_matrix(w);
    water_z = w.z;
    return true;
}

// Places a point on the sphere from the column's and row's sine and cosine, with the colour as
// height above the surface. Returns false for a point that is hidden or cannot be held.
bool map_sphere(Column& c, int16_t col, double h)
{
    const int16_t filltype = threed_settings.filltype;
    const double st = column_sin[size_t(col)], ct = column_cos[size_t(col)];
    const double sp = row_sin, cp = row_cos;
    // A negative sine marks the far half, which is skipped on the screen. Scenes and the wire mesh
    // of fill type -1 keep it.
    if (sp < 0 && threed_ray == 0 && filltype >= 0)
        return skip_point(c);
    double r = sphere_radius + ct * h * sphere_k;
    // Pulls the surface in so that colours do not swell the sphere. With radius 240, 256 colours
    // and roughness 30, height 0 straight on lies at 218.4 and the top colours come close to 240.
    if (sphere_rho > 0)
        r -= sphere_radius * sphere_rho;
    if (!perspective_on) {
        const double x = r * st * sphere_sx + centre_x + threed_x_adjust;
        const double y = r * ct * cp * sphere_sy + centre_y + threed_y_adjust;
        if (!holds_int16(x, c.cur.x) || !holds_int16(y, c.cur.y))
            return skip_point(c);
        // Scene output goes on to the common step below, which fills the float point without the
        // screen adjustment.
        if (threed_ray == 0) {
            c.fcur = {float(x), float(y), float(-(sp * ct * r * sphere_sr))};
            return true;
        }
    } else {
        // In 16.16 when 32 bits hold the point, else in doubles.
        const double X = std::trunc(r * st * sphere_sx + centre_xf);
        const double Y = std::trunc(r * ct * cp * sphere_sy + centre_yf);
        // The radius is included, so the nearest part of a smooth sphere has a z of about minus
        // twice the radius.
        const double Z = std::trunc(-(sphere_radius + r * sp * ct));
        Vector3Fixed v;
        bool use_float = float_requested != 0 || threed_ray != 0 || !fixed_view_holds ||
                         !holds_int32(X, v[0]) || !holds_int32(Y, v[1]) || !holds_int32(Z, v[2]);
        if (!use_float) {
            const int16_t pr = apply_perspective_fixed(v, viewer_position_fixed, 16);
            if (pr == -1 || (pr == 0 && !screen_from_fixed(v[0], v[1], c.cur)))
                return skip_point(c);
            use_float = pr != 0;
        }
        if (use_float) {
            // Dividing by 65536 returns to pixels, the unit in which the viewer of the
            // floating-point path is given.
            Vector3 p{X / 65536.0, Y / 65536.0, Z / 65536.0};
            apply_perspective(p);
            if (!screen_from_double(p.x, p.y, c.cur))
                return skip_point(c);
        }
    }
    if (filltype > 4 || threed_ray != 0) {
        // The radius carries the 16.16 factor only with perspective, and it is taken out before
        // the float point is stored.
        const double rp = perspective_on ? r / 65536.0 : r;
        c.fcur = {float(rp * st * sphere_sx + centre_x), float(rp * ct * cp * sphere_sy + centre_y),
                  float(-(rp * sp * ct))};
        if (threed_ray == 6)
            scene_normalise(c.fcur.x, c.fcur.y, c.fcur.z);
    }
    return true;
}

// The foot of a bar (fill type 4), held inside the image; false when the
// ground point is not in front of the viewer.
bool bar_base(int16_t col, int16_t row, ThreeDPoint& base)
{
    // Only x and y of the foot are set, since a bar is drawn in the colour of its top.
    double x, y;
    if (threed_settings.sphere != 0) {
        // The bars of a sphere all rise from its centre.
        x = std::trunc(centre_x);
        y = std::trunc(centre_y);
    } else if (fixed_view_holds) {
        Vector3Fixed v = {int32_t(uint32_t(col) << 16), int32_t(uint32_t(row) << 16), 0};
        Vector3Fixed before = {0, 0, 0}, out;
        if (vector_times_matrix_perspective_fixed(v, view_matrix_fixed, before, out, viewer_position_fixed, 16) == -1)
            return false;
        x = double((int64_t(out[0]) + 32768) >> 16);
        y = double((int64_t(out[1]) + 32768) >> 16);
    } else {
        Vector3 v{double(col), double(row), 0.0};
        transform_by_view_matrix(v);
        if (perspective_on && apply_perspective(v) != 0)
            return false;
        x = std::trunc(v.x + 0.5);
        y = std::trunc(v.y + 0.5);
    }
    // On 640 columns a foot at -35 moves to 0 and one at 700 to 639, so a bar whose foot lies
    // outside is still drawn, at a changed slope.
    base.x = int16_t(std::clamp(x, 0.0, double(xdots - 1)));
    base.y = int16_t(std::clamp(y, 0.0, double(ydots - 1)));
    return true;
}

// Moves the row angle on by one step. It must run exactly once for each image row, drawn or not,
// or the sphere would be squeezed.
void advance_sphere_row(int16_t row)
{
    if (threed_settings.sphere == 0)
        return;
    // The recurrence needs two known rows, so the step after row 0 takes the second row's values
    // that set-up computed directly.
    if (row == 0) {
        row_sin_prev = row_sin;
        row_cos_prev = row_cos;
        row_sin = row_sin_next;
        row_cos = row_cos_next;
        return;
    }
    const float s = row_cos_step2 * row_sin - row_sin_prev;
    const float c = row_cos_step2 * row_cos - row_cos_prev;
    row_sin_prev = row_sin;
    row_cos_prev = row_cos;
    row_sin = s;
    row_cos = c;
}

}  // namespace

// Transforms and draws one row and returns 0, or -1 when the image cannot go on. The pixels may be
// changed: grey values or the other row of a potential pair are written into the caller's buffer.
int16_t threed_transform_row(uint8_t* pixels, int16_t length)
{
    const ThreeDSettings& s = threed_settings;
    // 1
    const bool transparent = threed_transparent[0] != 0 || threed_transparent[1] != 0;
    plot_hook = transparent ? threed_plot_targa_transparent : threed_plot_targa;
    threed_plot_routine = plot_hook;
    // 2
    const int16_t counter = row_output_counter;
    // Two calls make one row with 16-bit potential: counters 0 and 1 are row 0, 2 and 3 are row 1.
    const int16_t row = potential_16bit != 0 ? int16_t(counter / 2) : counter;
    row_output_counter = int16_t(counter + 1);
    status_row = row;
    // 3
    if (counter == 0) {
        if (xdots > threed_max_width || length > threed_max_width)
            return -1;
        const int16_t r = threed_image_start(length);
        if (r != 0)
            return r;
        previous_normal = Vector3{0.0, 0.0, 0.0};
        // Set only after threed_image_start, because a scene clears the shifts there.
        centre_x = xdots / 2 + threed_x_shift;
        centre_y = ydots / 2 - threed_y_shift;
        centre_xf = centre_x * 65536.0;
        centre_yf = centre_y * 65536.0;
    }
    // 4
    Column c;
    // 5, 6
    if (potential_16bit != 0) {
        if ((pair_counter++ & 1) == 0) {
            std::memcpy(potential_low.data(), pixels, size_t(std::min<int>(length, int(potential_low.size()))));
            return 0;
        }
        // After the swap pixels holds the high bytes that came first and potential_low the low
        // bytes that have just arrived.
        for (int i = 0; i < length && i < int(potential_low.size()); ++i)
            std::swap(pixels[i], potential_low[size_t(i)]);
    } else if (threed_usegrayscale != 0) {
        for (int i = 0; i < length; ++i) {
            // The weights add up to 256, so the shift by 6 also multiplies by four: a palette
            // entry of 63, 63, 63 becomes 252.
            const uint8_t* e = color_palette[pixels[i]];
            pixels[i] = uint8_t((77 * e[0] + 151 * e[1] + 28 * e[2]) >> 6);
        }
    }
    // 7
    bool first_lit = true;
    acrospin_column = 0;
    const int16_t last_col = std::min<int16_t>(int16_t(length - 1), int16_t(xdots - 1));
    // 8
    const int16_t filltype = s.filltype;
    if ((filltype == 5 || filltype == 6) && threed_haze != 0 && threed_fullcolor != 0) {
        // A single row is the nearest.
        const double near = double(ydots - row - 1), span = double(ydots - 1);
        // The loss grows with the square of the distance from the last row. With 480 rows and a
        // haze of 50, row 0 keeps 50 percent, row 239 keeps 88 and the last row 100.
        haze_factor = span > 0 ? int16_t(100 - int32_t(near * near / (span * span) * threed_haze)) : 100;
    }
    // 9
    if (threed_coarse >= ydots || last_col < threed_coarse)
        threed_coarse = std::min<int16_t>(int16_t(ydots - 1), last_col);
    // A coarseness of 20 on 200 rows takes every tenth row. With an aspect of 1.2 the columns then
    // go in steps of 12, which keeps the mesh cells even.
    const int16_t row_step = threed_coarse > 0 ? int16_t(std::max(1, ydots / threed_coarse)) : 1;
    // Solid fills outside preview need every point. Otherwise rows and columns are taken in steps,
    // always with the last one; the lit fills also take row and column 1, where their first
    // normals arise.
    const bool full = threed_ray == 0 && threed_preview == 0 && filltype >= 0;
    const int16_t col_step = std::max<int16_t>(1, int16_t(row_step * threed_aspect));
    // 10
    const bool transformed = full || ydots - row - 1 == 0 || row % row_step == 0 ||
                             (threed_ray == 0 && filltype > 4 && row == 1);
    bool written = false;
    if (transformed) {
        // 11
        if (threed_ray == 1 && row != 0)
            threed_write_row_start();
        const int16_t waterline = s.waterline;
        for (int16_t col = 0; col < length; ++col) {
            // 12
            if (!(full || col == last_col || col % col_step == 0 || (threed_ray == 0 && filltype > 4 && col == 1)))
                continue;
            if (col >= int16_t(last_row.size()))
                break;
            // 13a
            int16_t K = pixels[col];
            double h = K;
            // The neighbour must be a column this loop also visits, because its entry in last_row
            // is read below. A row step of 10 at aspect 1.2 takes column 24 to 36.
            int16_t next = full ? int16_t(col + 1) : int16_t(row_step * threed_aspect + col);
            // A step that truncates to nothing is raised to one column, or the cell would have no
            // width.
            if (!full && next == col)
                next = int16_t(col + 1);
            if (next > last_col)
                next = last_col;
            // With a waterline of 20, colour 5 is raised to 20 but colour 0 stays 0. Raised points
            // drop the fraction from the low potential byte; other points add it, so 5 and 128
            // give 5.5.
            if (0 < K && K < waterline)
                K = waterline, h = waterline;
            else if (potential_16bit != 0)
                h = K + potential_low[size_t(col)] / 256.0;
            threed_source_color = K;
            // 13b
            c.cur.color = K;
            double water_z = 0.0;
            const bool good = s.sphere == 0 ? map_planar(c, col, row, h, water_z) : map_sphere(c, col, h);
            // A bad point draws nothing but is still remembered below, so that its neighbours do
            // not join to an older point in the same column.
            if (good) {
                // 13c
                if (threed_randomize != 0 && K > waterline) {
                    const int32_t high = rand() >> 8;
                    // Squaring makes small changes more common than large ones. The height was
                    // already used for the mapping, so only the colour varies.
                    int32_t t = (high * high) >> random_shift;
                    if ((rand() & 1) != 0)
                        t = -t;
                    // The result is kept above the waterline and below the top: with 256 colours,
                    // an overshoot becomes 254.
                    if (K + t >= color_count)
                        K = int16_t(color_count - 2);
                    else if (K + t <= waterline)
                        K = int16_t(waterline + 1);
                    else
                        K = int16_t(K + t);
                    threed_source_color = K;
                }
                c.cur.color = K;
                // The row above can be read at this column and at next because this column's entry
                // is overwritten only at the end of the pass.
                ThreeDPoint* prev = last_row.data();
                ThreeDFloatPoint* fprev = last_row_float.data();
                // 13d
                if (threed_ray != 0) {
                    // Each mesh cell gives two triangles: this one joins the point, its left
                    // neighbour and the point above, and the next joins the point, the one above
                    // and the one above at the next column.
                    if (col > 0 && row > 0 && in_band_x(c.old.x) && in_band(prev[col])) {
                        // A triangle with all three corners at the waterline's z is neither
                        // written, drawn nor counted.
                        const bool at_water = c.fcur.z == water_z && fprev[col].z == water_z &&
                                              fprev[next].z == water_z;
                        if (!at_water) {
                            if (threed_ray != 6)
                                threed_write_triangle(c.fcur.x, c.fcur.y, c.fcur.z, c.fold.x, c.fold.y, c.fold.z,
                                                      fprev[col].x, fprev[col].y, fprev[col].z, c.cur.color,
                                                      c.old.color, prev[col].color);
                            // Tells threed_write_row_bounds at the end of the row that the row has
                            // contents.
                            written = true;
                            line(c.old, c.cur, c.old.color);
                            line(c.old, prev[col], c.old.color);
                            line(prev[col], c.cur, c.cur.color);
                            ++triangle_count;
                        }
                    }
                    if (col < last_col && row > 0 && in_band(prev[col]) && in_band(prev[next])) {
                        const bool at_water = c.fcur.z == water_z && fprev[col].z == water_z &&
                                              fprev[next].z == water_z;
                        if (!at_water) {
                            if (threed_ray != 6)
                                threed_write_triangle(c.fcur.x, c.fcur.y, c.fcur.z, fprev[col].x, fprev[col].y,
                                                      fprev[col].z, fprev[next].x, fprev[next].y, fprev[next].z,
                                                      c.cur.color, prev[col].color, prev[next].color);
                            written = true;
                            line(prev[col], c.cur, c.cur.color);
                            line(prev[next], c.cur, c.cur.color);
                            line(prev[next], prev[col], prev[col].color);
                            ++triangle_count;
                        }
                    }
                    // Vertices are written for every mapped point, also in row 0 and at the
                    // waterline where there are no triangles.
                    if (threed_ray == 6)
                        threed_write_acrospin_vertex(c.fcur.x, c.fcur.y, c.fcur.z);
                } else {
                    switch (filltype) {
                    case -1:
                        if (col > 0 && in_band_x(c.old.x))
                            line(c.old, c.cur, K);
                        if (row != 0 && in_band(prev[col]))
                            line(prev[col], c.cur, K);
                        break;
                    case 0:
                        plot_hook(c.cur.x, c.cur.y, K);
                        break;
                    case 1:
                        if (c.old.x < xdots && col > 0 && c.old.x > -edge_margin && c.old.y > -edge_margin)
                            line(c.old, c.cur, K);
                        break;
                    case 2:
                    case 3:
                        // Row 0 has nothing above it and is only remembered. Later rows fill each
                        // cell with two triangles, in the colour of the current point.
                        if (row != 0) {
                            if (col < last_col || col == 0)
                                fill(prev[next], prev[col], c.cur, K);
                            if (col > 0)
                                fill(c.old, prev[col], c.cur, K);
                        }
                        break;
                    case 4: {
                        ThreeDPoint base;
                        if (!bar_base(col, row, base)) {
                            c.cur = bad_point;
                            break;
                        }
                        line(base, c.cur, K);
                        break;
                    }
                    case 5:
                    case 6:
                        // A corner nearer than z -3000 leaves the triangle out, which also covers
                        // points marked bad.
                        if (row != 0 && col > 0 && c.fcur.z >= -3000 && c.fold.z >= -3000 && fprev[col].z >= -3000) {
                            // One edge runs from the left neighbour to this point and the other
                            // from here to the point above; their cross product is the normal of
                            // the surface.
                            const Vector3 u{double(c.fcur.x) - c.fold.x, double(c.fcur.y) - c.fold.y,
                                            double(c.fcur.z) - c.fold.z};
                            const Vector3 w{double(fprev[col].x) - c.fcur.x, double(fprev[col].y) - c.fcur.y,
                                            double(fprev[col].z) - c.fcur.z};
                            Vector3 normal;
                            cross_product(u, w, normal);
                            // Corners that coincide or lie in a line have no normal. The z of
                            // -10000 then keeps the later triangles that share this point from
                            // being lit.
                            if (normalize_vector(normal) != 0) {
                                debug_message("debug, cur.color=bad");
                                c.fcur.z = -10000.0f;
                                K = 1;
                            } else {
                                const int16_t sm = s.smoothing;
                                if (sm > 0) {
                                    // The first normal of a row starts the mean afresh, so the
                                    // right edge of one row does not affect the left edge of the
                                    // next.
                                    if (first_lit) {
                                        previous_normal = normal;
                                        first_lit = false;
                                    }
                                    // A smoothing of 3 weighs the mean so far three to one: 1.0
                                    // followed by 0.0 gives 0.75.
                                    for (int k = 0; k < 3; ++k)
                                        normal[k] = (sm * previous_normal[k] + normal[k]) / (sm + 1);
                                    previous_normal = normal;
                                    if (normalize_vector(normal) != 0) {
                                        debug_message("debug, normal vector err2");
                                        c.fcur.z = float(color_count);
                                    }
                                }
                                const double dot = normal.x * light_direction.x + normal.y * light_direction.y +
                                                   normal.z * light_direction.z;
                                // With 256 colours a dot product of 1 gives colour 1, 0.5 gives
                                // 128 and 0 gives 255. Negative products run past the top and are
                                // held at 255 by the clamp, so colour 0 is not used for light.
                                K = int16_t((1.0 - dot) * (color_count - 2) + 1.0);
                                K = std::clamp<int16_t>(K, 1, int16_t(color_count - 1));
                            }
                            c.cur.color = K;
                            // Points in row 0 and column 0 have no normal and keep their height
                            // colour. Triangles touching them are not drawn, so column 1 gets just
                            // the triangle that does not use its left neighbour.
                            if (col == 1 && row > 1)
                                fill(prev[next], prev[col], c.cur, K);
                            else if (col >= 2 && row >= 2) {
                                if (col < last_col)
                                    fill(prev[next], prev[col], c.cur, K);
                                fill(c.old, prev[col], c.cur, K);
                            }
                        }
                        break;
                    default:
                        break;
                    }
                }
            }
            // 13e
            if (!(threed_ray == 0 && (filltype == 0 || filltype == 4))) {
                // Stored only after the drawing above has read the old entry. Fill types 0 and 4
                // join no points and skip this step.
                last_row[size_t(col)] = c.cur;
                c.old = c.cur;
                last_row_float[size_t(col)] = c.fcur;
                c.fold = c.fcur;
            }
            if (row != 0 && threed_ray != 0 && col == last_col) {
                threed_write_row_bounds(written ? 1 : 0);
                written = false;
                // A failed write ends the transform at this row.
                if (threed_scene_row_written() != 0)
                    return -1;
            }
        }
    }
    // 14
    if (transformed)
        ++acrospin_rows;
    // Stands outside the test for transformed rows, so that rows skipped by the coarse step still
    // turn the sphere.
    advance_sphere_row(row);
    return 0;
}
