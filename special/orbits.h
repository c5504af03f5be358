// The orbit types: the plane-to-pixel mapping, the state the orbit set-ups
// fill and the drivers read, the set-ups and steps, the 2D and 3D drivers,
// inverse Julia with its point queue, IFS drawing, the grid-of-orbits types
// and the Orbits drawing mode's set-up and plot.
#pragma once
#include <cstdint>
#include <cstdio>

#include "state/iteration_state.h"

// column = col_x x + col_y y + col_0, row = row_x x + row_y y + row_0.
struct ScreenAffine {
    double col_x = 0, col_y = 0, col_0 = 0, row_x = 0, row_y = 0, row_0 = 0;
};

// From the view corners and the image size: 0, or -1 when the corners are
// collinear (exactly zero determinant; the column half may be written).
int16_t screen_affine_setup(ScreenAffine& a);
// The same from the orbit-window corners (orbitcorners).
int16_t orbit_window_affine_setup(ScreenAffine& a);

// Written by the orbit set-ups, read by the drivers.  The request to draw
// both eyes in one pass is two_eyes of special/threed_state.h.
struct OrbitState {
    int16_t connect = 1;
    int16_t skip_points = 100;
    int16_t projection = 2;        // 0 shows (y, z), 1 (x, z), 2 (x, y)
    int32_t point_limit = 0;       // 0: derived from maxiter; 1: none
    double start[3] = {1, 1, 1};
    int32_t start_fixed[3] = {0, 0, 0};
    double dt = 0, param_a = 0, param_b = 0, param_c = 0, param_d = 0;
    int32_t dt_fixed = 0, a_fixed = 0, b_fixed = 0, c_fixed = 0, d_fixed = 0;
    double a_dt = 0, b_dt = 0, c_dt = 0;
    int32_t a_dt_fixed = 0, b_dt_fixed = 0, c_dt_fixed = 0;
    double kam_orbit = 0;
    int32_t kam_orbit_fixed = 0;
    int16_t kam_count = 0;
    int32_t kam_points_per_orbit = 0;
    double sin_a = 0, cos_a = 0;
    int32_t sin_a_fixed = 0, cos_a_fixed = 0;
    int16_t euler = 0;
    double threeply_cos_b = 0, threeply_sin_abc = 0;
    int32_t icons_steps = 0;   // icons_power_steps of the degree
    // Inverse Julia (the method and side are miim_method and miim_side).
    DoubleComplex julia_c{};
    FixedComplex julia_c_fixed{};
    int16_t max_hits = 1;
    int16_t run_length = 1024;
    int16_t run_counter_float = 0, run_mode_float = 0;
    int16_t run_counter_fixed = 0, run_mode_fixed = 0;
};
extern OrbitState orbit_state;

// ---- Shared pieces of the drivers ----
// Opens "orbits.raw" in the current directory with its header when bit 0 of
// orbitsave is set; null otherwise or when it cannot be opened (after "Can't
// create orbits.raw: <the reason>").
std::FILE* open_orbits_raw();
void write_orbits_raw(std::FILE* f, double a, double b, double c);
// Closes it (when open), saying a write that failed.
void close_orbits_raw(std::FILE* f);
// The first colour of an orbit drawing: inside when positive, else 2; 1 when
// that is not below color_count.
int16_t orbit_start_color();
// The next colour, wrapping to 1 at color_count.
int16_t next_orbit_color(int16_t color);
// The limit of points derived from maxiter (maxiter x 1024 below 2^21).
int32_t orbit_point_limit_from_maxiter();
// A pixel column or row: the low 16 bits of the truncated value.
int16_t orbit_pixel(double v);
// True when |column| + |row| exceeds 10,000 (summed without overflow).
inline bool far_outside(int16_t column, int16_t row)
{
    return int32_t(column < 0 ? -column : column) + int32_t(row < 0 ? -row : row) > 10000;
}
// The tone of a plotted point, when the sound mode asks for one.
void orbit_tone(double source);
// The affine's six coefficients times fixed_one, truncated.
struct ScaledAffine {
    int32_t col_x = 0, col_y = 0, col_0 = 0, row_x = 0, row_y = 0, row_0 = 0;
};
ScaledAffine scale_affine(const ScreenAffine& a, double factor);
// (CX x + CY y + C0) >> shift with fixed_multiply products, low 16 bits.
int16_t fixed_orbit_column(const ScaledAffine& s, int32_t x, int32_t y, int16_t shift);
int16_t fixed_orbit_row(const ScaledAffine& s, int32_t x, int32_t y, int16_t shift);

// ---- Set-ups and steps (the type table's slots) ----
int16_t orbit_setup_float();
int16_t orbit_setup_fixed();

// ---- 2D drivers ----
int16_t orbit_2d_draw_float();
int16_t orbit_2d_draw_fixed();
// The lengths of their resume records (after the version word).
constexpr int16_t orbit_2d_resume_bytes_float = 46;
constexpr int16_t orbit_2d_resume_bytes_fixed = 30;

// ---- 3D drivers and the projection ----
struct Projection3D {
    double point[3] = {0, 0, 0};
    double view[3] = {0, 0, 0}, view_right[3] = {0, 0, 0};
    double extent_max[3] = {0, 0, 0}, extent_min[3] = {0, 0, 0};
    double matrix[4][4] = {}, matrix_right[4][4] = {};
    int16_t row = 0, column = 0, row_right = 0, column_right = 0;
    ScreenAffine affine;
};
struct Projection3DFixed {
    int32_t point[3] = {0, 0, 0};
    int32_t view[3] = {0, 0, 0}, view_right[3] = {0, 0, 0};
    int32_t extent_max[3] = {0, 0, 0}, extent_min[3] = {0, 0, 0};
    double matrix[4][4] = {}, matrix_right[4][4] = {};
    int32_t matrix_fixed[4][4] = {}, matrix_right_fixed[4][4] = {};
    int16_t row = 0, column = 0, row_right = 0, column_right = 0;
    ScaledAffine affine;
};
// 0 while measuring (nothing to plot), 1 with the pixels filled in.
int16_t project_point_3d_float(Projection3D& r);
int16_t project_point_3d_fixed(Projection3DFixed& r);
int16_t orbit_3d_draw_float();
int16_t orbit_3d_draw_fixed();
int16_t orbit_3d_loop_float();
int16_t orbit_3d_loop_fixed();

// ---- IFS ----
int16_t ifs_draw();
int16_t ifs_2d_draw();
int16_t ifs_3d_draw_float();
int16_t ifs_3d_draw_fixed();

// The Kam torus's step between orbits (parameter 2) as its set-up takes and
// writes it back: 0.01 for one not above 0.
double kam_step_drawn(double p);
// The multiplications by z of an icons step, for its degree (parameter 6):
// the power z^(degree - 1) of the whole part, up to z^32767; none below 3
// and for no number.
int32_t icons_power_steps(double degree);

// ---- Grid of orbits ----
// A count of intervals (parameter 1) whose grid the 16-bit column and row
// counts reach the end of: less than 32767 in size.  The set-up refuses
// any other, saying so.
bool dynamic_intervals_drawn(double n);
int16_t dynamic_setup();
int16_t dynamic_draw();
void plot_density_color(int16_t x, int16_t y, int16_t color);
constexpr int16_t dynamic_resume_bytes = 30;

// ---- The Orbits drawing mode ----
extern ScreenAffine orbit_affine;
extern int16_t orbit_color;
int16_t orbit_over_image_setup();
int16_t orbit_over_image_plot();
