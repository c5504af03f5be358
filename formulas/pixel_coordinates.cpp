/*
 * Turns the current pixel_col and pixel_row into a point of the plane, either computed from a view
 * corner and the steps or summed from two grid entries. Callers go through pixel_coord_fns, which
 * select_pixel_coord_fns must refill whenever use_grid changes. The double routines return
 * pointers to two statics shared by both variants, so the next call for the same part overwrites
 * the value. Inversion reads the sources directly, in long double.
 */
#include "formulas/pixel_coordinates.h"

#include "formulas/fixed_point.h"
#include "state/engine_state.h"

namespace {
double coord_real_result = 0;
double coord_imag_result = 0;

// The low 32 bits of a 32 x 16-bit product.
int32_t low_product(int32_t step, int16_t n)
{
    // The multiplication is unsigned because signed overflow is undefined; a negative n is
    // sign-extended first. For example 0x10000000 * 20 keeps 0x40000000.
    return static_cast<int32_t>(static_cast<uint32_t>(step) * static_cast<uint32_t>(static_cast<int32_t>(n)));
}

long double computed_real()
{
    // Steps 1 and 3 are the cross terms of a rotated or skewed view: x also changes with the row,
    // y with the column.
    return static_cast<long double>(view_xmin) + pixel_row * pixel_steps[1] + pixel_col * pixel_steps[0];
}

long double computed_imag()
{
    return static_cast<long double>(view_ymax) - pixel_row * pixel_steps[2] - pixel_col * pixel_steps[3];
}
}

double* pixel_real_float_computed()
{
    coord_real_result = static_cast<double>(computed_real());
    return &coord_real_result;
}

double* pixel_imag_float_computed()
{
    coord_imag_result = static_cast<double>(computed_imag());
    return &coord_imag_result;
}

int32_t pixel_real_fixed_computed()
{
    // Corner 0 stands in for view_xmin here, and corner 3 for view_ymax below.
    int32_t v = wrap_add(view_corners_fixed[0], low_product(pixel_steps_fixed[1], pixel_row));
    return wrap_add(v, low_product(pixel_steps_fixed[0], pixel_col));
}

int32_t pixel_imag_fixed_computed()
{
    int32_t v = wrap_sub(view_corners_fixed[3], low_product(pixel_steps_fixed[2], pixel_row));
    return wrap_sub(v, low_product(pixel_steps_fixed[3], pixel_col));
}

double* pixel_real_float_grid()
{
    coord_real_result = coordinate_grids.x_by_col[pixel_col] + coordinate_grids.x_by_row[pixel_row];
    return &coord_real_result;
}

double* pixel_imag_float_grid()
{
    coord_imag_result = coordinate_grids.y_by_row[pixel_row] + coordinate_grids.y_by_col[pixel_col];
    return &coord_imag_result;
}

int32_t pixel_real_fixed_grid()
{
    return wrap_add(coordinate_grids.x_by_col_fixed[pixel_col], coordinate_grids.x_by_row_fixed[pixel_row]);
}

int32_t pixel_imag_fixed_grid()
{
    return wrap_add(coordinate_grids.y_by_row_fixed[pixel_row], coordinate_grids.y_by_col_fixed[pixel_col]);
}

PixelCoordFns pixel_coord_fns = {pixel_real_float_computed, pixel_imag_float_computed,
                                 pixel_real_fixed_computed, pixel_imag_fixed_computed};

void select_pixel_coord_fns()
{
    if (use_grid)
        pixel_coord_fns = {pixel_real_float_grid, pixel_imag_float_grid, pixel_real_fixed_grid,
                           pixel_imag_fixed_grid};
    else
        pixel_coord_fns = {pixel_real_float_computed, pixel_imag_float_computed, pixel_real_fixed_computed,
                           pixel_imag_fixed_computed};
}

void invert_pixel_coordinate(DoubleComplex* out)
{
    long double x, y;
    if (use_grid) {
        x = static_cast<long double>(coordinate_grids.x_by_col[pixel_col]) + coordinate_grids.x_by_row[pixel_row];
        y = static_cast<long double>(coordinate_grids.y_by_row[pixel_row]) + coordinate_grids.y_by_col[pixel_col];
    } else {
        x = computed_real();
        y = computed_imag();
    }
    // A point at distance d from the centre moves along its ray to distance inversion_radius / d:
    // with radius 1, d = 2 becomes 0.5.
    long double dx = x - inversion_center_x;
    long double dy = y - inversion_center_y;
    long double d2 = dx * dx + dy * dy;
    // The factor is the radius over the squared distance; a pixel on the
    // centre gets the largest float instead of a division.
    long double f = d2 >= tiny_value ? inversion_radius / d2 : static_cast<long double>(huge_value);
    out->x = static_cast<double>(inversion_center_x + f * dx);
    out->y = static_cast<double>(inversion_center_y + f * dy);
}
