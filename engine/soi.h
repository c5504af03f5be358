// Drawing method 's': synchronous orbit iteration.  Nine points of a
// rectangle (a 3 x 3 grid) and four test points inside it follow z -> z^2 + c
// together; while biquadratic interpolation through the grid still predicts
// the test points, every pixel of the rectangle advances without being
// computed.  When it no longer does, the rectangle is split into quadrants
// (after at least ten steps gained) or filled pixel by pixel from its
// interpolated orbit values.
//
// Two variants: double (soi_draw) and 80-bit extended (soi_draw_ld, chosen
// with debugflag 3444).  Both always draw the whole image through plot_hook.
#pragma once
#include <cstdint>

#include "formulas/type_table.h"

template <class R>
struct SoiComplex {
    R x, y;
};

// Grid order of the nine nodes.
enum SoiNode : int {
    SOI_TOP_LEFT,
    SOI_TOP_RIGHT,
    SOI_BOTTOM_LEFT,
    SOI_BOTTOM_RIGHT,
    SOI_TOP_MIDDLE,
    SOI_LEFT_MIDDLE,
    SOI_RIGHT_MIDDLE,
    SOI_BOTTOM_MIDDLE,
    SOI_CENTRE,
};

// z_n at the nine nodes of the rectangle being worked on.
extern SoiComplex<double> soi_grid[9];
extern SoiComplex<long double> soi_grid_ld[9];

// One static record per recursion depth: the nine grid values saved before
// the latest step, then the twelve new points on the grid's lines and the
// four inner points (together the 5 x 5 grid at quarter positions).
template <class R>
struct SoiLevelRecord {
    SoiComplex<R> saved[9];
    R line_re[12], line_im[12];
    R inner_re[4], inner_im[4];
};
constexpr int SOI_DEPTHS = 19;      // 400-byte records
constexpr int SOI_DEPTHS_LD = 15;   // 500-byte records
extern SoiLevelRecord<double> soi_level_grids[SOI_DEPTHS];
extern SoiLevelRecord<long double> soi_level_grids_ld[SOI_DEPTHS_LD];

// ---- Statistics kept for the developer screen ----
extern int16_t soi_depth;           // -1 outside the method, 0 at the top level
extern int16_t soi_max_depth;       // deepest depth of the last image
extern int16_t soi_stack_free[10];  // free stack on entry at depths 0..9
extern int16_t minstackavail;       // least free stack seen (30000 at an image's start)
extern int16_t soi_entry_stack;     // free stack of the current entry
extern int32_t soi_start_iter;      // n at the start of the current synchronous loop
// The set-up's reset of the ten per-depth free-stack words.
void soi_clear_statistics();

extern double soi_tolerance;
extern long double soi_tolerance_ld;
extern long double soi_min_step;    // extended variant: the smaller pixel spacing
// Extended variant: 1 after soi_iterate_point_ld found a pixel inside, 0 after
// an escape.  Kept from pixel to pixel and image to image.
extern uint8_t soi_last_inside;
// Entry k: the number of base-2 digits of k.
extern const uint8_t bit_length_table[256];

// ---- Seams ----
// Free stack of the current thread in bytes, clamped to 0..32767.  Tests
// may replace it.
extern int16_t (*soi_stack_probe)();
int16_t soi_stack_bytes_free();
// The double step the double fill continues orbits with.  The work-list
// driver sets it to the type row's own step (the one it set aside for the
// arbitrary-precision routines) around the call; null: the current row's.
extern OrbitStepFn soi_orbit_step;
// The pixel finishes: given the pixel's plane point, its interpolated z_n and
// n, the count to plot (0 inside).  Tests may replace them.
extern int32_t (*soi_finish)(double c_re, double c_im, double z_re, double z_im, int32_t n);
extern int32_t (*soi_finish_ld)(long double c_re, long double c_im, long double z_re, long double z_im, int32_t n);
int32_t soi_finish_float(double c_re, double c_im, double z_re, double z_im, int32_t n);
int32_t soi_iterate_point_ld(long double c_re, long double c_im, long double z_re, long double z_im, int32_t n);
// Corners of an arbitrary-precision view (xmin, xmax, ymin, ymax) rounded to
// extended: 0 on success; a non-zero result leaves the image undrawn.  Tests
// may replace it.
extern int16_t (*soi_big_corners)(long double corners[4]);
// The default: view_corners_big through bf_to_long_double.
int16_t soi_read_big_corners(long double corners[4]);

// ---- The method ----
// 0 the whole image was drawn, 1 an event stopped it.
int16_t soi_draw();
int16_t soi_draw_ld();
int16_t soi_subdivide(double cre1, double cre2, double cim1, double cim2, int16_t x1, int16_t x2, int16_t y1,
                      int16_t y2, int32_t n);
int16_t soi_subdivide_ld(long double cre1, long double cre2, long double cim1, long double cim2, int16_t x1,
                         int16_t x2, int16_t y1, int16_t y2, int32_t n);
// The rectangle fill from the current grid: 0 all rows drawn, 1 stopped.
int16_t soi_fill(double cre1, double cre2, double cim1, double cim2, int16_t x1, int16_t x2, int16_t y1, int16_t y2,
                 int32_t n);
int16_t soi_fill_ld(long double cre1, long double cre2, long double cim1, long double cim2, int16_t x1, int16_t x2,
                    int16_t y1, int16_t y2, int32_t n);

// The value at t of the quadratic through (t0, f0), (t1, f1), (t2, f2).
double interpolate_quadratic(double t0, double t1, double t2, double f0, double f1, double f2, double t);
long double interpolate_quadratic_ld(long double t0, long double t1, long double t2, long double f0, long double f1,
                                     long double f2, long double t);
// The interpolation test of one part: the ratio v / a (1 when both are 0,
// 1000 when only a is) lies further than the tolerance from 1.
bool soi_ratio_fails(double v, double a, double tolerance);
bool soi_ratio_fails_ld(long double v, long double a, long double tolerance);
// The biquadratic estimate at (re, im) from a grid of a rectangle.
SoiComplex<double> soi_estimate(const SoiComplex<double>* grid, double cre1, double cre2, double cim1, double cim2,
                                double re, double im);

// ---- Subdivision pieces ----
struct SoiQuadrant {
    int16_t x1, x2, y1, y2;   // pixel bounds
    int u, v;                 // top-left node in quarters of the parent
};
// Quadrant q (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
SoiQuadrant soi_quadrant(int q, int16_t x1, int16_t x2, int16_t y1, int16_t y2);
// Fills the line and inner points of a level record from its saved grid.
void soi_split_record(SoiLevelRecord<double>& record, double cre1, double cre2, double cim1, double cim2);
// The value at quarter position (u, v), 0..4 each, of a split record.
SoiComplex<double> soi_record_node(const SoiLevelRecord<double>& record, int u, int v);
// The nine grid values of quadrant q of a split record.
void soi_load_quadrant(const SoiLevelRecord<double>& record, int q, SoiComplex<double>* grid);
