// Calculation set-up: the arithmetic of the image, the run-time copies of
// the settings, the pixel steps and the coordinate grids.
#pragma once
#include <cstdint>
#include <vector>

#include "files/corner_conversions.h"

extern int32_t delta_min_fixed;
extern double orbit_transform[4];        // T0..T3, places orbit points on the image
extern double attractor_radius;          // 2^-15
extern int32_t attractor_radius_fixed;   // fixed_one / 32768

// The view without rotation or skew, xmin below xmax and ymin below ymax:
// reversed spans turned, the third corner on xmin and ymin.
void order_plain_view();
void setup_image_math();
// The corners the set-up would draw the view `corners` with, in the
// arithmetic it chose for the current image (or, with in_float, in floating
// point from the start, as an entry with float=y is drawn): brought into the
// plane, then onto the fixed-point grid or made exact for the real steps
// (drawn_here).  When the set-up would take another arithmetic for them:
// drawn_in_float (the grid does not reach them, and the type has a
// floating-point twin), drawn_in_arbitrary_precision (the real steps stray
// from them), or drawn_otherwise (a widened view, an image drawn in
// arbitrary precision already).  Nothing else changes.
enum class ViewDrawn { drawn_here, drawn_in_float, drawn_in_arbitrary_precision, drawn_otherwise };
// What the drawing takes from a view: on the fixed-point grid, the grid's
// corners and steps; otherwise the corners and the coordinate tables of
// the real steps (the steps as reals and, without tables, the steps as they
// are).  Two views
// the set-up gives the same of these (same_drawing) are drawn alike, but
// for a drawing that places its points through the real corners also on
// the grid (takes_corners: orbits, IFS, julibrot), which takes those too.
struct DrawnGrid {
    bool fixed = false;
    bool takes_corners = true;
    ViewCorners corners = {};
    long double steps[4] = {};
    // In reals: the coordinate tables of the columns and rows (x by column,
    // y by column, y by row, x by row), where the image has them.
    std::vector<double> tables;
    int32_t corners_fixed[6] = {};
    int32_t steps_fixed[4] = {};
    int32_t one = 1;   // fixed_one of the grid
    // The corners as the grid holds them (its fixed values as reals), on
    // the grid; else the corners.
    ViewCorners grid_corners() const;
};
bool same_drawing(const DrawnGrid& a, const DrawnGrid& b);
// (With `grid`, what the drawing takes from the view drawn here.)
ViewDrawn view_as_drawn(ViewCorners& corners, bool in_float = false, DrawnGrid* grid = nullptr);
// The view `corners` taken into arbitrary precision as the set-up takes a
// view whose real steps stray from it (drawn_in_arbitrary_precision; with
// in_float, as in floating point from the start): brought into the plane,
// its Bigfloat corners at the precision its pixel steps need, then brought
// into the plane again in arbitrary precision.  Arbitrary precision stays on
// with that view: a caller that only looks keeps the layout
// (BignumLayoutTrial), the view and calc_status.
void take_view_into_arbitrary_precision(const ViewCorners& corners, bool in_float = false);
// Whether the set-up in reals makes a view of this x-magnification factor
// square: a factor within the aspect drift of 1.
bool aspect_made_square(double xmag);
void place_coordinate_grids();
void fill_float_grids();
void fill_fixed_grids();
int32_t double_to_fixed(long double x);
double round_to_printed_precision(int32_t fixed_value);
void adjust_corners(double factor);
void tidy_corners_float();
// The double view and the prompted parameters into Bigfloats, at the
// precision the pixel steps need.
void convert_view_to_bigfloat();
void adjust_corners_bignum(double factor);
void tidy_corners_bignum();
int16_t grid_ratio_outside(double a, double b);
