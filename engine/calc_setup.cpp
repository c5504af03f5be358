#include "engine/calc_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/compute_image.h"
#include "state/engine_state.h"
#include "engine/escape_time.h"
#include "engine/soi.h"
#include "files/corner_conversions.h"
#include "files/image_load.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "files/save_names.h"
#include "formula_compiler/formula_errors.h"
#include "formula_compiler/formula_loader.h"
#include "formulas/fixed_point.h"
#include "state/iteration_state.h"
#include "formulas/pixel_coordinates.h"
#include "formulas/type_defaults.h"
#include "formulas/type_routines.h"
#include "formulas/type_table.h"
#include "formulas/bignum/bignum_fractals.h"
#include "state/display_state.h"
#include "state/run_state.h"
#include "services/later_routines.h"

int32_t delta_min_fixed = 0;
double orbit_transform[4] = {0, 0, 0, 0};
double attractor_radius = 1.0 / 32768;
int32_t attractor_radius_fixed = 0;

namespace {
bool is_escape_time_routine(TypeRoutineFn r)
{
    return r == escape_time_pixel || r == escape_time_pixel_fast_fixed || r == escape_time_pixel_fast_float;
}

void make_current(int16_t type)
{
    fractal_type = type;
    current_type_entry = &fractalspecific[type];
}

long double& dx() { return pixel_steps[0]; }
long double& dx2() { return pixel_steps[1]; }
long double& dy() { return pixel_steps[2]; }
long double& dy2() { return pixel_steps[3]; }
}

int32_t double_to_fixed(long double x)
{
    long double v = static_cast<long double>(fixed_one) * x;
    v = v > 0 ? v + 0.5L : v - 0.5L;
    return trunc_to_s32(v);
}

double round_to_printed_precision(int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", double(value) / double(fixed_one));
    double d = 0;
    std::sscanf(text, "%lg", &d);
    return d;
}

int16_t grid_ratio_outside(double a, double b)
{
    const double tol = integer_math ? mathtolerance[0] : mathtolerance[1];
    if (tol <= 0)
        return 1;
    if (tol < 1 && b != 0 && debugflag != 3400) {
        const double e = a / b;
        if (e < 1 - tol || e > 1 + tol)
            return 1;
    }
    return 0;
}

void place_coordinate_grids()
{
    const int32_t xd = xdots, yd = ydots;
    double* d = reinterpret_cast<double*>(engine_grid_area);
    int32_t* f = reinterpret_cast<int32_t*>(engine_grid_area);
    coordinate_grids.x_by_col = d;
    coordinate_grids.y_by_row = d + xd;
    coordinate_grids.x_by_row = d + xd + yd;
    coordinate_grids.y_by_col = d + xd + 2 * yd;
    coordinate_grids.x_by_col_fixed = f;
    coordinate_grids.y_by_row_fixed = f + xd;
    coordinate_grids.x_by_row_fixed = f + xd + yd;
    coordinate_grids.y_by_col_fixed = f + xd + 2 * yd;
    select_pixel_coord_fns();
}

void fill_float_grids()
{
    if (!use_grid)
        return;
    for (int j = 0; j < xdots; ++j) {
        coordinate_grids.x_by_col[j] = double(view_xmin + j * dx());
        coordinate_grids.y_by_col[j] = double(-j * dy2());
    }
    for (int j = 0; j < ydots; ++j) {
        coordinate_grids.y_by_row[j] = double(view_ymax - j * dy());
        coordinate_grids.x_by_row[j] = double(j * dx2());
    }
}

void fill_fixed_grids()
{
    if (!use_grid)
        return;
    int32_t* xc = coordinate_grids.x_by_col_fixed;
    int32_t* yc = coordinate_grids.y_by_col_fixed;
    int32_t* yr = coordinate_grids.y_by_row_fixed;
    int32_t* xr = coordinate_grids.x_by_row_fixed;
    xc[0] = view_corners_fixed[0];
    yc[0] = 0;
    for (int j = 1; j < xdots; ++j) {
        xc[j] = wrap_add(xc[j - 1], pixel_steps_fixed[0]);
        yc[j] = wrap_sub(yc[j - 1], pixel_steps_fixed[3]);
    }
    yr[0] = view_corners_fixed[3];
    xr[0] = 0;
    for (int j = 1; j < ydots; ++j) {
        yr[j] = wrap_sub(yr[j - 1], pixel_steps_fixed[2]);
        xr[j] = wrap_add(xr[j - 1], pixel_steps_fixed[1]);
    }
}

bool aspect_made_square(double xmag)
{
    return xmag != 1 && xmag != -1 && std::fabs(xmag) >= 1 - aspectdrift && std::fabs(xmag) <= 1 + aspectdrift;
}

void tidy_corners_float()
{
    if (integer_math)
        return;
    double cx, cy, xmag, rotation, skew;
    long double mag;
    corners_to_center_mag(&cx, &cy, &mag, &xmag, &rotation, &skew);
    if (aspect_made_square(xmag)) {
        xmag = xmag < 0 ? -1 : 1;
        center_mag_to_corners(cx, cy, mag, xmag, rotation, skew);
    }
    double a = std::fabs(view_xmax - view_x3rd), b = std::fabs(view_x3rd - view_xmin);
    if (b < a && b * 10000 < a && view_ymax != view_y3rd)
        view_x3rd = view_xmin;
    if (a * 10000 < b && view_ymin != view_y3rd)
        view_x3rd = view_xmax;
    a = std::fabs(view_ymax - view_y3rd);
    b = std::fabs(view_y3rd - view_ymin);
    if (b < a && b * 10000 < a && view_xmax != view_x3rd)
        view_y3rd = view_ymin;
    if (a * 10000 < b && view_xmin != view_x3rd)
        view_y3rd = view_ymax;
}

void adjust_corners(double f)
{
    double plimit = 32767.99;
    if (integer_math) {
        if (release > 1940)
            plimit = 1023.99;
        if (fixed_shift >= 24)
            plimit = 31.99;
        if (fixed_shift >= 29)
            plimit = 3.99;
    }
    // A view without rotation or skew keeps its third corner on (xmin,
    // ymin): every step below moves that corner with xmin and ymin.
    const bool plain = view_x3rd == view_xmin && view_y3rd == view_ymin;
    const double cx = (view_xmin + view_xmax) * 0.5, cy = (view_ymin + view_ymax) * 0.5;
    if (cx == view_xmin) {
        view_xmax = view_xmax * 1.0000000000000004;
        view_xmin = cx - view_xmax + view_xmin;
    }
    if (cy == view_ymin) {
        view_ymax = view_ymax * 1.0000000000000004;
        view_ymin = cy - view_ymax + view_ymin;
    }
    if (plain) {
        view_x3rd = view_xmin;
        view_y3rd = view_ymin;
    } else {
        if (cx == view_x3rd)
            view_x3rd = view_x3rd * 1.0000000000000004;
        if (cy == view_y3rd)
            view_y3rd = view_y3rd * 1.0000000000000004;
    }

    double X[4] = {view_xmin, view_xmax, view_x3rd, view_xmax - view_x3rd + view_xmin};
    double Y[4] = {view_ymax, view_ymin, view_y3rd, view_ymax - view_y3rd + view_ymin};
    if (f != 1) {
        for (double& v : X)
            v = (v - cx) * f + cx;
        for (double& v : Y)
            v = (v - cy) * f + cy;
    }
    const double ext = std::max(*std::max_element(X, X + 4) - *std::min_element(X, X + 4),
                                *std::max_element(Y, Y + 4) - *std::min_element(Y, Y + 4));
    const double t = 2 / ext * plimit;
    if (t < 1) {
        for (double& v : X)
            v = (v - cx) * t + cx;
        for (double& v : Y)
            v = (v - cy) * t + cy;
    }
    double xshift = 0, yshift = 0;
    for (double v : X) {
        if (v > plimit && v - plimit > xshift)
            xshift = v - plimit;
        if (v + plimit < 0 && v + plimit < xshift)
            xshift = v + plimit;
    }
    for (double v : Y) {
        if (v > plimit && v - plimit > yshift)
            yshift = v - plimit;
        if (v + plimit < 0 && v + plimit < yshift)
            yshift = v + plimit;
    }
    if (calc_status == 2 && (xshift != 0 || yshift != 0) && pending_zoom_factor == 1.0)
        calc_status = 0;
    const ViewCorners before = view_corners();
    view_xmin = X[0] - xshift;
    view_xmax = X[1] - xshift;
    view_x3rd = X[2] - xshift;
    view_ymax = Y[0] - yshift;
    view_ymin = Y[1] - yshift;
    view_y3rd = Y[2] - yshift;
    if (view_is_finite() && view_has_area()) {
        tidy_corners_float();
        return;
    }
    // A view so far outside the plane that its corners have too few digits
    // for the offsets left after the scaling (a centre of 1e20 keeps no
    // offset of 4): the same move on the offsets about the centre, the
    // centre then placed so that the view lies within the plane.
    set_view_corners(before);
    double OX[4] = {view_xmin - cx, view_xmax - cx, view_x3rd - cx, view_xmax - view_x3rd + view_xmin - cx};
    double OY[4] = {view_ymax - cy, view_ymin - cy, view_y3rd - cy, view_ymax - view_y3rd + view_ymin - cy};
    auto spread = [](const double* v) { return *std::max_element(v, v + 4) - *std::min_element(v, v + 4); };
    const double scaled = 2 / (std::max(spread(OX), spread(OY)) * f) * plimit;
    const double s = scaled < 1 ? f * scaled : f;
    for (double& v : OX)
        v *= s;
    for (double& v : OY)
        v *= s;
    auto placed = [plimit](double c, const double* v) {
        const double hi = *std::max_element(v, v + 4), lo = *std::min_element(v, v + 4);
        return c + hi > plimit ? plimit - hi : c + lo < -plimit ? -plimit - lo : c;
    };
    const double ncx = placed(cx, OX), ncy = placed(cy, OY);
    view_xmin = ncx + OX[0];
    view_xmax = ncx + OX[1];
    view_x3rd = ncx + OX[2];
    view_ymax = ncy + OY[0];
    view_ymin = ncy + OY[1];
    view_y3rd = ncy + OY[2];
    tidy_corners_float();
}

void order_plain_view()
{
    if (view_xmin > view_xmax)
        std::swap(view_xmin, view_xmax);
    if (view_ymin > view_ymax)
        std::swap(view_ymin, view_ymax);
    view_x3rd = view_xmin;
    view_y3rd = view_ymin;
}

namespace {

// The pixel steps of the view (and their grids), and the fixed-point
// copies of the corners and steps.
void take_view_steps()
{
    const long double A = ydots - 1, B = xdots - 1;
    dx() = (static_cast<long double>(view_xmax) - view_x3rd) / B;
    dy() = (static_cast<long double>(view_ymax) - view_y3rd) / A;
    dx2() = (static_cast<long double>(view_x3rd) - view_xmin) / A;
    dy2() = (static_cast<long double>(view_y3rd) - view_ymin) / B;
    fill_float_grids();
    if (fractal_type != 142 && fractal_type != 165) {
        view_corners_fixed[0] = double_to_fixed(view_xmin);
        view_corners_fixed[1] = double_to_fixed(view_xmax);
        view_corners_fixed[2] = double_to_fixed(view_ymin);
        view_corners_fixed[3] = double_to_fixed(view_ymax);
        view_corners_fixed[4] = double_to_fixed(view_x3rd);
        view_corners_fixed[5] = double_to_fixed(view_y3rd);
        for (int i = 0; i < 4; ++i)
            pixel_steps_fixed[i] = double_to_fixed(pixel_steps[i]);
    }
}

// The fixed-point grid of the steps reaches the corners within the
// tolerance: the corners are then those of the grid, and true is returned.
bool corners_on_fixed_grid()
{
    // The check reads the grids at the last and the middle column and row:
    // an image narrower or lower than 2 has none of those.
    if (xdots < 2 || ydots < 2)
        return false;
    for (int i = 0; i < 4; ++i)
        if (pixel_steps_fixed[i] == 0 && pixel_steps[i] != 0)
            return false;
    fill_fixed_grids();
    const CoordinateGrids& g = coordinate_grids;
    int32_t* c = view_corners_fixed;   // xmin xmax ymin ymax x3rd y3rd
    const int xl = xdots - 1, yl = ydots - 1;
    if (grid_ratio_outside(double(g.x_by_col_fixed[xl]) - c[0], double(c[1]) - c[4])
        || grid_ratio_outside(double(g.y_by_row_fixed[yl]) - c[3], double(c[5]) - c[3])
        || grid_ratio_outside(double(g.x_by_row_fixed[(ydots & ~1) / 2 - 1]), (double(c[4]) - c[0]) * 0.5)
        || grid_ratio_outside(double(g.y_by_col_fixed[(xdots & ~1) / 2 - 1]), (double(c[2]) - c[5]) * 0.5))
        return false;
    c[1] = wrap_add(g.x_by_row_fixed[yl], g.x_by_col_fixed[xl]);
    c[2] = wrap_add(g.y_by_col_fixed[xl], g.y_by_row_fixed[yl]);
    c[4] = wrap_add(g.x_by_row_fixed[yl], c[0]);
    c[5] = g.y_by_row_fixed[yl];
    // The third corner of a view without rotation or skew stays on (xmin,
    // ymin) exactly: xmin keeps its own digits, so a rounded copy of it
    // would make a hair of skew.
    const bool plain = view_x3rd == view_xmin && view_y3rd == view_ymin;
    view_xmax = round_to_printed_precision(c[1]);
    view_ymin = round_to_printed_precision(c[2]);
    if (plain) {
        view_x3rd = view_xmin;
        view_y3rd = view_ymin;
    } else {
        view_x3rd = round_to_printed_precision(c[4]);
        view_y3rd = round_to_printed_precision(c[5]);
    }
    return true;
}

// The steps added up in reals over the columns and rows stray from the
// corners by more than the tolerance.  (An image of one column or row has
// no steps across or down it to stray.)
bool float_steps_stray()
{
    double xa = view_xmin, yc = 0, ya = view_ymax, xr = 0;
    for (int i = 0; i < xdots - 1; ++i) {
        xa += double(dx());
        yc -= double(dy2());
    }
    for (int i = 0; i < ydots - 1; ++i) {
        ya -= double(dy());
        xr += double(dx2());
    }
    const bool columns = xdots > 1, rows = ydots > 1;
    bool x_out, y_out;
    if (std::fabs(view_xmax - view_x3rd) > std::fabs(view_x3rd - view_xmin))
        x_out = columns && grid_ratio_outside(xa - view_xmin, view_xmax - view_x3rd);
    else
        x_out = rows && grid_ratio_outside(xr, view_x3rd - view_xmin);
    if (std::fabs(view_y3rd - view_ymax) > std::fabs(view_ymin - view_y3rd))
        y_out = rows && grid_ratio_outside(ya - view_ymax, view_y3rd - view_ymax);
    else
        y_out = columns && grid_ratio_outside(yc, view_ymin - view_y3rd);
    return x_out || y_out;
}

// The type has arbitrary precision, and it holds the decimals the view's
// pixel step needs.
bool arbitrary_precision_draws_view()
{
    return (current_type_entry->fractal_flags & FT_ARBITRARY_PRECISION) != 0 &&
           bignum_precision_holds(pixel_step_digits(1));
}

// The corners made exact for the real steps.  (An image of one row or
// column has no steps to make them exact for: its view stays.)
void corners_on_float_steps()
{
    fill_float_grids();
    if (xdots < 2 || ydots < 2)
        return;
    const long double A = ydots - 1, B = xdots - 1;
    view_xmax = double(view_xmin + B * dx() + A * dx2());
    const long double t = view_ymax - A * dy();
    view_ymin = double(t - B * dy2());
    view_x3rd = double(view_xmin + A * dx2());
    view_y3rd = double(t);
}

}  // namespace

namespace {

// The type and arithmetic a view is drawn in, put back when the scope ends:
// with in_float, an integer type's floating-point twin, as an entry with
// float=y is drawn (not taken where the type has none).
class TypeDrawn {
public:
    explicit TypeDrawn(bool in_float) : type_(fractal_type), integer_math_(integer_math)
    {
        if (in_float && integer_math) {
            taken_ = current_type_entry->float_twin != -1;
            if (taken_) {
                make_current(current_type_entry->float_twin);
                integer_math = 0;
            }
        }
    }
    ~TypeDrawn()
    {
        make_current(type_);
        integer_math = integer_math_;
    }
    TypeDrawn(const TypeDrawn&) = delete;
    TypeDrawn& operator=(const TypeDrawn&) = delete;
    bool taken() const { return taken_; }

private:
    int16_t type_, integer_math_;
    bool taken_ = true;
};

// The view set, and brought into the plane as the set-up's first step
// brings it.
void place_view(const ViewCorners& corners)
{
    set_view_corners(corners);
    if (current_type_entry->fractal_flags & FT_NO_ROTATE)
        order_plain_view();
    adjust_corners(1.0);
}

}  // namespace

namespace {

// The drawings that place their points (of orbits, of an IFS, of inverse
// Julia sets, julibrot's) through the view's real corners, also on the
// fixed-point grid.  The others take their pixels' coordinates from the
// grid (the bifurcation types and the pixel-by-pixel loops too), or no view.
bool places_points_through_corners(TypeRoutineFn r)
{
    return r == orbit_2d_draw_fixed || r == orbit_3d_draw_fixed || r == ifs_draw || r == inverse_julia_draw ||
           r == julibrot_draw_fixed;
}

}  // namespace

ViewCorners DrawnGrid::grid_corners() const
{
    if (!fixed)
        return corners;
    ViewCorners out;
    for (int i = 0; i < 6; ++i)
        out.c[i] = double(corners_fixed[i]) / double(one);
    return out;
}

bool same_drawing(const DrawnGrid& a, const DrawnGrid& b)
{
    if (a.fixed != b.fixed || a.takes_corners != b.takes_corners || a.one != b.one)
        return false;
    if (a.fixed)
        return std::equal(a.corners_fixed, a.corners_fixed + 6, b.corners_fixed) &&
               std::equal(a.steps_fixed, a.steps_fixed + 4, b.steps_fixed);
    if (!std::equal(a.corners.c, a.corners.c + 6, b.corners.c))
        return false;
    for (int i = 0; i < 4; ++i)
        if (double(a.steps[i]) != double(b.steps[i]))
            return false;
    if (a.tables.empty() || b.tables.empty())
        return a.tables.empty() && b.tables.empty() && std::equal(a.steps, a.steps + 4, b.steps);
    return a.tables == b.tables;
}

ViewDrawn view_as_drawn(ViewCorners& corners, bool in_float, DrawnGrid* grid)
{
    if (bf_math != 0)
        return ViewDrawn::drawn_otherwise;
    const TypeDrawn type(in_float);
    if (!type.taken())
        return ViewDrawn::drawn_otherwise;
    const ViewCorners kept = view_corners();
    long double steps[4];
    int32_t steps_fixed[4], corners_fixed[6];
    std::copy(pixel_steps, pixel_steps + 4, steps);
    std::copy(pixel_steps_fixed, pixel_steps_fixed + 4, steps_fixed);
    std::copy(view_corners_fixed, view_corners_fixed + 6, corners_fixed);
    const int16_t status = calc_status;
    const size_t grid_bytes = std::min<size_t>(GRID_AREA_BYTES, size_t(16) * size_t(xdots + ydots));
    // (One copy kept for every call: the writer asks about many views.)
    static std::vector<uint8_t> grids;
    grids.assign(engine_grid_area, engine_grid_area + grid_bytes);

    place_view(corners);
    take_view_steps();
    ViewDrawn drawn = ViewDrawn::drawn_here;
    bool fixed = false;
    if (fractal_type == 7 || fractal_type == 26 || fractal_type == 27 || fractal_type == 107) {
        // (no steps to make the corners exact for)
    } else if (integer_math && invert_mode == 0 && use_grid) {
        fixed = corners_on_fixed_grid();
        if (!fixed)
            drawn = current_type_entry->float_twin != -1 ? ViewDrawn::drawn_in_float : ViewDrawn::drawn_otherwise;
    } else if (float_steps_stray() && arbitrary_precision_draws_view()) {
        drawn = ViewDrawn::drawn_in_arbitrary_precision;
    } else {
        corners_on_float_steps();
    }
    corners = view_corners();
    if (grid != nullptr) {
        grid->fixed = fixed;
        grid->takes_corners = places_points_through_corners(current_type_entry->calc_routine);
        grid->one = fixed ? fixed_one : 1;
        grid->corners = corners;
        std::copy(pixel_steps, pixel_steps + 4, grid->steps);
        grid->tables.clear();
        if (!fixed && use_grid) {
            const CoordinateGrids& g = coordinate_grids;
            grid->tables.insert(grid->tables.end(), g.x_by_col, g.x_by_col + xdots);
            grid->tables.insert(grid->tables.end(), g.y_by_col, g.y_by_col + xdots);
            grid->tables.insert(grid->tables.end(), g.y_by_row, g.y_by_row + ydots);
            grid->tables.insert(grid->tables.end(), g.x_by_row, g.x_by_row + ydots);
        }
        std::copy(view_corners_fixed, view_corners_fixed + 6, grid->corners_fixed);
        std::copy(pixel_steps_fixed, pixel_steps_fixed + 4, grid->steps_fixed);
    }

    set_view_corners(kept);
    std::copy(steps, steps + 4, pixel_steps);
    std::copy(steps_fixed, steps_fixed + 4, pixel_steps_fixed);
    std::copy(corners_fixed, corners_fixed + 6, view_corners_fixed);
    calc_status = status;
    std::copy(grids.begin(), grids.end(), engine_grid_area);
    return drawn;
}

void take_view_into_arbitrary_precision(const ViewCorners& corners, bool in_float)
{
    const TypeDrawn type(in_float);
    place_view(corners);
    convert_view_to_bigfloat();
    adjust_corners_bignum(1.0);
}

void setup_image_math()
{
    // The image's formula entry is read once, by its first load.
    hold_formula_entry_reads();
    // A name held by the save dialog moves on once when a new image starts.
    if (calc_status != 2 && savename_hold != 0) {
        next_save_name(savename);
        savename_hold = 0;
        savename_reused = 0;
    }
    periodicity_start = 0;
    pixel_iterations = 0;
    soi_clear_statistics();

    const int32_t n = int32_t(xdots) + ydots;
    if ((float_requested == 0 && 4 * n > 32768) || (float_requested == 1 && 8 * n > 32768) || debugflag == 3800) {
        use_grid = 0;
        float_requested = 1;
        float_math = 1;
    } else {
        use_grid = 1;
    }
    place_coordinate_grids();

    // Arbitrary precision only for the types that have it.
    if (!(current_type_entry->fractal_flags & FT_ARBITRARY_PRECISION)) {
        const int16_t tw = current_type_entry->float_twin;
        if (tw == -1 || !(fractalspecific[tw].fractal_flags & FT_ARBITRARY_PRECISION))
            bf_math = 0;
        else if (bf_math)
            make_current(tw);
    }
    if (bf_math) {
        const int16_t d = pixel_step_digits_bf(1);
        if ((d > 16 || debugflag == 3200) && mathtolerance[1] < 1.0) {
            set_bignum_precision(d);
        } else {
            restore_float_view_from_bigfloat();
            bf_math = 0;
        }
    }
    if (!bf_math) {
        int16_t big_type = -1;
        if (debugflag == 3200) {
            switch (fractal_type) {
            case 0: case 4: big_type = 4; break;
            case 1: case 6: big_type = 6; break;
            case 51: case 53: big_type = 53; break;
            case 52: case 54: big_type = 54; break;
            case 172: big_type = 172; break;
            default: break;
            }
        }
        if (big_type >= 0) {
            make_current(big_type);
            convert_view_to_bigfloat();
            float_requested = 1;
        } else {
            reset_bignum_precision();
        }
    }

    float_math = bf_math ? 1 : float_requested;
    if (calc_status == 2)
        float_math = current_type_entry->isinteger == 0 ? 1 : 0;
    if (current_type_entry->isinteger == 0 && current_type_entry->float_twin == -1)
        float_math = 1;
    if (passes == 's') {
        if (fractal_type != 0 && fractal_type != 4)
            passes = '1';
        else
            float_math = 1;
    }
    if (passes == 'o')
        float_math = 1;

    for (;;) {
        drawing_mode = passes;
        periodicity_check = periodicity;
        distest_value = distest;
        biomorph_in_effect = biomorph;
        if (inside == INSIDE_ATAN && release >= 2004)
            periodicity_check = 0;

        potential_on = (potential[0] != 0 && color_count >= 64 && is_escape_time_routine(current_type_entry->calc_routine)) ? 1 : 0;
        if (potential_on)
            distest = distest_value = 0;
        if (distest_value)
            float_math = 1;
        // A type that draws itself has no distance estimate (the drawing
        // clears it): the image and its entry hold none.
        if (!is_work_list_routine(current_type_entry->calc_routine))
            distest_value = 0;
        // The bailout rule of older releases for images computed in floating
        // point, whatever asked for it (the image's size, the distance
        // estimator): the loader and the keyword reader apply it when it was
        // asked for, as an entry's float=y asks.
        compat_fixups_float_bailout(float_math);

        const FractalTypeEntry* row = &fractalspecific[fractal_type];
        if (((float_math && row->isinteger) || (!float_math && !row->isinteger)) && row->float_twin != -1)
            make_current(row->float_twin);
        make_current(fractal_type);

        // The julibrot types iterate an orbit type of their own arithmetic.
        if (julibrot_orbit_type >= 0 && julibrot_orbit_type < num_fractal_types) {
            const FractalTypeEntry& orbit_row = fractalspecific[julibrot_orbit_type];
            if (fractal_type == 143 && orbit_row.isinteger) {
                if (orbit_row.float_twin != -1)
                    julibrot_orbit_type = orbit_row.float_twin;
                else
                    make_current(83);
            } else if (fractal_type == 83 && !orbit_row.isinteger) {
                if (orbit_row.float_twin != -1)
                    julibrot_orbit_type = orbit_row.float_twin;
                else
                    make_current(143);
            }
        }
        integer_math = current_type_entry->isinteger;

        if (potential_on && potential[2] != 0)
            escape_limit = potential[2];
        else if (bailout != 0)
            escape_limit = bailout;
        else if (biomorph_in_effect != -1)
            escape_limit = 100.0;
        else
            escape_limit = current_type_entry->default_bailout;
        if (integer_math && escape_limit > 127.0)
            escape_limit = 127.0;

        if (current_type_entry->fractal_flags & FT_NO_ROTATE)
            order_plain_view();

        fixed_shift = 24;
        const int16_t isint = current_type_entry->isinteger;
        if (isint > 1) {
            fixed_shift = isint;
        } else if (isint == 0) {
            const int16_t tw = current_type_entry->float_twin;
            if (tw == -1)
                fixed_shift = 16;
            else if (fractalspecific[tw].isinteger > 1)
                fixed_shift = fractalspecific[tw].isinteger;
        }
        if ((fractal_type == 0 || fractal_type == 1) && !potential_on
            && param_values[0] > -2 && param_values[0] < 2 && param_values[1] > -2 && param_values[1] < 2
            && invert_mode == 0 && biomorph_in_effect == -1 && escape_limit <= 4.0
            && !(outside >= -6 && outside <= -2) && debugflag != 1234 && proximity <= 2.0 && bailoutest == 0)
            fixed_shift = 29;
        fixed_one = int32_t(1) << fixed_shift;
        attractor_radius_fixed = fixed_one / 32768;
        attractor_radius = 1.0 / 32768;

        if (bf_math)
            adjust_corners_bignum(1.0);
        else
            adjust_corners(1.0);
        take_view_steps();
        if (fractal_type != 142 && fractal_type != 165) {
            param1_fixed = FixedComplex{double_to_fixed(param_values[0]), double_to_fixed(param_values[1])};
            param2_fixed = FixedComplex{double_to_fixed(param_values[2]), double_to_fixed(param_values[3])};
        }

        // A fixed-point formula whose constants or predefined values (maxit,
        // scrnmax, the parameters, ...) the fixed-point range cannot hold
        // would start from wrapped values: it runs in floating point.
        if (integer_math && current_type_entry->image_setup == formula_setup_integer &&
            current_type_entry->float_twin != -1 && formula_fits_fixed_point() == 0) {
            static bool said = false;
            if (batch != 0 && !said)
                std::fprintf(stderr, "The formula %s has values that fixed point cannot hold; "
                                     "it runs in floating point\n", formula_display_name());
            said = true;
            float_math = 1;
            continue;
        }

        if (fractal_type == 7 || fractal_type == 26 || fractal_type == 27 || fractal_type == 107 || bf_math)
            break;

        if (integer_math && invert_mode == 0 && use_grid) {
            if (corners_on_fixed_grid())
                break;
        } else {
            // Without arbitrary precision the view is drawn in reals as it
            // is: widened, it would be widened again by every set-up (an
            // entry written from the image would draw a larger one), and a
            // view a tolerance of 0 or less fails at any size.  The steps
            // are tested also when the fixed-point grid failed first, as
            // the entry of the image (whose float=y starts in reals) tests
            // them.  (A view whose step needs more decimals than arbitrary
            // precision holds is drawn in reals too.)
            if (float_steps_stray() && arbitrary_precision_draws_view()) {
                convert_view_to_bigfloat();
                continue;
            }
            corners_on_float_steps();
            break;
        }
        // The arithmetic cannot resolve neighbouring pixels.
        if (integer_math && current_type_entry->float_twin != -1) {
            float_math = 1;
        } else {
            adjust_corners(2.0);
            if (calc_status == 2)
                calc_status = 0;
        }
    }

    delta_min = std::min(std::max(std::fabs(double(dx())), std::fabs(double(dx2()))),
                         std::max(std::fabs(double(dy())), std::fabs(double(dy2()))));
    delta_min_fixed = double_to_fixed(delta_min);

    const double A = ydots - 1, B = xdots - 1;
    const double det = -double(dy2()) * A * B * double(dx2()) - (view_y3rd - view_ymax) * (view_xmax - view_x3rd);
    if (det != 0) {
        orbit_transform[0] = A * B * double(dx2()) / det;
        orbit_transform[1] = (view_y3rd - view_ymax) / det * B;
        orbit_transform[2] = -double(dy2()) / det * A * B;
        orbit_transform[3] = (view_xmax - view_x3rd) / det * A;
    }

    // The work area below the corner block; the block itself is kept for
    // the image set-ups.
    if (bf_math)
        std::memset(bignum_bytes(bignum_area_base, uint32_t(22 * (bflength + 2))), 0, size_t(22 * (bflength + 2)));
    else
        reset_bignum_precision();
}
