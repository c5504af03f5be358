/*
 * Holds the shared orbit state and the helpers that the 2D and 3D orbit loops use. A drawing first
 * turns the view's corners into an affine map, which the fixed-point loops scale to integers, and
 * opens the raw point list if it is wanted. For each point the loop then converts the mapped
 * position to a pixel, picks a colour, sounds a tone and writes a raw line. The list is closed
 * through the name kept at opening, so one list can be open at a time.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/watch.h"
#include "files/keyword_rows_orbit.h"
#include "files/program_file_ops.h"
#include "formulas/fixed_point.h"
#include "platform/files.h"
#include "special/orbits.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

OrbitState orbit_state;

namespace {

const char orbits_raw_name[] = "orbits.raw";
// The copy orbits.raw is written to while it is open.
std::string orbits_raw_copy;

int16_t affine_from_corners(ScreenAffine& a, double xmin, double xmax, double ymin, double ymax, double x3rd,
                            double y3rd)
{
    // Maps (xmin, ymax) to pixel 0, 0, (xmax, ymin) to the last column and row, and the third
    // corner to column 0 of the last row. For x from -2 to 2, y from -1.5 to 1.5, no skew and 801
    // columns, d is 12, col_x is 200 and col_0 is 400, so x = 0 lands on column 400.
    const double w = double(xdots - 1), h = double(ydots - 1);
    const double d = (ymin - ymax) * (x3rd - xmin) + (ymax - y3rd) * (xmax - xmin);
    if (d == 0.0)
        return -1;
    const double k = w / d;
    a.col_x = k * (ymax - y3rd);
    a.col_y = k * (x3rd - xmin);
    a.col_0 = -(a.col_x * xmin + a.col_y * ymax);
    const double d2 = (ymin - y3rd) * (xmax - xmin) + (x3rd - xmax) * (ymin - ymax);
    if (d2 == 0.0)
        return -1;
    const double k2 = h / d2;
    a.row_x = k2 * (ymin - y3rd);
    a.row_y = k2 * (x3rd - xmax);
    a.row_0 = -(a.row_x * xmin + a.row_y * ymax);
    return 0;
}

}  // namespace

int16_t screen_affine_setup(ScreenAffine& a)
{
    return affine_from_corners(a, view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd);
}

int16_t orbit_window_affine_setup(ScreenAffine& a)
{
    return affine_from_corners(a, orbit_corners[0], orbit_corners[1], orbit_corners[2], orbit_corners[3],
                               orbit_corners[4], orbit_corners[5]);
}

std::FILE* open_orbits_raw()
{
    // Bit 0 of orbitsave asks for the file. Null is an ordinary result, and both the writer and
    // the closer accept it.
    if ((orbitsave & 1) == 0)
        return nullptr;
    bool refused = false;
    std::FILE* f = open_list_copy(orbits_raw_name, "orbits.tmp", orbits_raw_copy, refused);
    if (f != nullptr)
        std::fputs("pointlist x y z color\n", f);
    else if (!refused)   // drawn without it
        refuse_written_stream("Can't create", orbits_raw_name, errno);
    return f;
}

void close_orbits_raw(std::FILE* f)
{
    if (f != nullptr)
        close_list_copy(f, orbits_raw_name, orbits_raw_copy);
}

void write_orbits_raw(std::FILE* f, double a, double b, double c)
{
    if (f != nullptr)
        std::fprintf(f, "%g %g %g 15\n", a, b, c);
}

int16_t orbit_start_color()
{
    int16_t color = inside > 0 ? inside : int16_t(2);
    if (color >= color_count)
        color = 1;
    return color;
}

// Wraps to 1, so colour 0 is passed over: with 16 colours 15 is followed by 1.
int16_t next_orbit_color(int16_t color)
{
    ++color;
    if (color >= color_count)
        color = 1;
    return color;
}

int32_t orbit_point_limit_from_maxiter()
{
    if (maxiter >= 0 && maxiter < (int32_t(1) << 21))
        return maxiter * 1024;
    return 2147483647;
}

int16_t orbit_pixel(double v)
{
    // The common case without the general conversion's modulo.
    if (v > -2147483648.0 && v < 2147483648.0)
        return int16_t(uint16_t(uint32_t(int32_t(v))));
    return int16_t(uint16_t(uint32_t(trunc_to_s32(v))));
}

void orbit_tone(double source)
{
    // A coordinate of 1.5 with hertz at 440 sounds at 590.
    if ((sound & 7) > 1)
        sound_note(int16_t(trunc_to_s32(source * 100 + hertz)));
}

ScaledAffine scale_affine(const ScreenAffine& a, double factor)
{
    return ScaledAffine{trunc_to_s32(a.col_x * factor), trunc_to_s32(a.col_y * factor),
                        trunc_to_s32(a.col_0 * factor), trunc_to_s32(a.row_x * factor),
                        trunc_to_s32(a.row_y * factor), trunc_to_s32(a.row_0 * factor)};
}

int16_t fixed_orbit_column(const ScaledAffine& s, int32_t x, int32_t y, int16_t shift)
{
    // Coefficient and coordinate each carry the scale 2^shift. The multiplication removes one of
    // them, which matches col_0, and the last shift leaves whole pixels.
    const int32_t sum = wrap_add(wrap_add(fixed_multiply(s.col_x, x, shift), fixed_multiply(s.col_y, y, shift)), s.col_0);
    return int16_t(uint16_t(uint32_t(shift_right(sum, shift))));
}

int16_t fixed_orbit_row(const ScaledAffine& s, int32_t x, int32_t y, int16_t shift)
{
    const int32_t sum = wrap_add(wrap_add(fixed_multiply(s.row_x, x, shift), fixed_multiply(s.row_y, y, shift)), s.row_0);
    return int16_t(uint16_t(uint32_t(shift_right(sum, shift))));
}
