#include "files/corner_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <cfloat>

#include "files/utilities.h"
#include "formulas/bignum/bignum.h"
#include "state/bignum_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

constexpr double rad_to_deg = 57.29577951308232;
constexpr double deg_to_rad = 0.017453292519943295;

// The sine and cosine of a rotation in degrees; exact at the quarter
// turns, so that a view turned by 180 degrees keeps its third corner on
// its own xmin and ymin.
void rotation_sine_cosine(double rotation, double& s, double& c)
{
    const double quarters = rotation / 90;
    if (quarters == std::floor(quarters) && std::fabs(quarters) < 1e15) {
        static const double sines[4] = {0, 1, 0, -1};
        const int q = int(std::fmod(quarters, 4.0) + 4) % 4;
        s = sines[q];
        c = sines[(q + 1) % 4];
        return;
    }
    s = std::sin(rotation * deg_to_rad);
    c = std::cos(rotation * deg_to_rad);
}

// Corner indexes of view_corners_big.
enum { XMIN, XMAX, YMIN, YMAX, X3RD, Y3RD };

// a - b of two Bigfloat corners as an extended real.
long double corner_difference(int a, int b) { return bf_difference(view_corners_big[a], view_corners_big[b]); }

// The third corner on (xmin, ymin) to within two units of the corners' last
// place: a view without rotation or skew, whose rounding is no angle.
bool third_corner_on_xmin_ymin()
{
    if (view_xmin == view_x3rd && view_ymin == view_y3rd)
        return true;
    double largest = 0;
    for (double c : {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd})
        largest = std::max(largest, std::fabs(c));
    const double within = 2 * DBL_EPSILON * largest;
    return std::fabs(view_x3rd - view_xmin) <= within && std::fabs(view_y3rd - view_ymin) <= within;
}

// The same on the Bigfloat corners: within a few units of their last place
// (a Bigfloat of bflength bytes carries bflength - 2 bytes below its first).
bool big_third_corner_on_xmin_ymin()
{
    const uint16_t* c = view_corners_big;
    if (bf_compare(c[XMIN], c[X3RD]) == 0 && bf_compare(c[YMIN], c[Y3RD]) == 0)
        return true;
    long double largest = 0;
    for (int i = 0; i < 6; ++i)
        largest = std::max(largest, std::fabs(bf_to_long_double(c[i])));
    const long double within = std::ldexp(largest, 19 - 8 * bflength);
    return std::fabs(corner_difference(X3RD, XMIN)) <= within && std::fabs(corner_difference(Y3RD, YMIN)) <= within;
}

} // namespace

ViewCorners view_corners() { return {{view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd}}; }

void set_view_corners(const ViewCorners& v)
{
    view_xmin = v.c[0];
    view_xmax = v.c[1];
    view_ymin = v.c[2];
    view_ymax = v.c[3];
    view_x3rd = v.c[4];
    view_y3rd = v.c[5];
}

bool corners_are_finite(const double x[3], const double y[3])
{
    for (const double* axis : {x, y})
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                if (!std::isfinite(axis[a] - axis[b]) || !std::isfinite(axis[a] + axis[b]))
                    return false;
    return true;
}

bool view_is_finite()
{
    const double x[3] = {view_xmin, view_xmax, view_x3rd};
    const double y[3] = {view_ymin, view_ymax, view_y3rd};
    return corners_are_finite(x, y);
}

namespace {

// The bottom edge (ax, ay) and the left edge (bx, by) span an area: neither
// is 0, and the sine of the angle between them is at least 1e-5.  Closer to
// one line, the angle is lost to rounding in the centre-magnification form
// (its cosine is all that is computed), which every set-up and writer
// computes.  Each edge is first scaled to a largest component of 1, so
// that the products stay in range at any zoom.
bool edges_span_area(long double ax, long double ay, long double bx, long double by)
{
    const long double a = std::max(std::fabs(ax), std::fabs(ay));
    const long double b = std::max(std::fabs(bx), std::fabs(by));
    if (!(a > 0) || !(b > 0))
        return false;
    ax /= a, ay /= a, bx /= b, by /= b;
    const long double sine = std::fabs(ax * by - ay * bx) / (std::hypot(ax, ay) * std::hypot(bx, by));
    return sine >= 1e-5L;
}

// A view given by its edges from the third corner, the bottom one (ax, ay)
// to (xmax, ymin) and the left one (bx, by) to (xmin, ymax), and its centre
// (cx, cy): the edges span an area (for a rotated or skewed view, not
// plain, with edges of lengths within 1e4 of each other), also
// once a view larger than the plane
// is scaled about its centre into it (its extent to 2 x 3.99 in the
// narrowest plane) with its centre kept where the plane holds it (within
// 32768 of the origin in the widest), where its corners are reals; there
// its edges are at least `shortest` long.
bool view_shape_has_area(long double ax, long double ay, long double bx, long double by, long double cx,
                         long double cy, bool plain, long double shortest)
{
    if (!edges_span_area(ax, ay, bx, by))
        return false;
    // A rotated or skewed view has its angle from the cosine rule on its
    // edges' squares, and the set-up puts a third corner that lies within
    // 1e-4 of the view's width or height from a corner onto it: an edge
    // shorter than 1e-4 of the other has no angle left.
    if (!plain) {
        const long double a = std::hypot(ax, ay), b = std::hypot(bx, by);
        if (!(std::min(a, b) >= 1e-4L * std::max(a, b)))
            return false;
    }
    // The corners from the third one: (0, 0), the two edges, their sum.
    const long double x[4] = {0, ax, bx, ax + bx}, y[4] = {0, ay, by, ay + by};
    const long double extent = std::max(*std::max_element(x, x + 4) - *std::min_element(x, x + 4),
                                        *std::max_element(y, y + 4) - *std::min_element(y, y + 4));
    // (The set-up measures the extent in reals.)
    if (!(extent <= DBL_MAX))
        return false;
    // No narrower than 1e-15 of its extent: the views that center-mag's
    // x-magnification factors (at most 1e14) make.  A narrower one has the
    // width or height of none beside its size: the digits it is drawn and
    // written with, chosen for its size, leave nothing of it.
    const long double share = std::fabs(ax / extent * (by / extent) - ay / extent * (bx / extent));
    if (!(share >= 1e-15L))
        return false;
    if (!(extent > 8))
        return std::hypot(ax, ay) >= shortest && std::hypot(bx, by) >= shortest;
    const long double scale = 8 / extent;
    const double placed_x = double(std::clamp(cx, -32768.0L, 32768.0L));
    const double placed_y = double(std::clamp(cy, -32768.0L, 32768.0L));
    const long double mid_x = (ax + bx) / 2, mid_y = (ay + by) / 2;
    double px[3], py[3];   // the third corner, xmax-ymin, xmin-ymax
    for (int k = 0; k < 3; ++k) {
        px[k] = placed_x + double((x[k] - mid_x) * scale);
        py[k] = placed_y + double((y[k] - mid_y) * scale);
    }
    const long double sax = (long double)px[1] - px[0], say = (long double)py[1] - py[0];
    const long double sbx = (long double)px[2] - px[0], sby = (long double)py[2] - py[0];
    return edges_span_area(sax, say, sbx, sby) && std::hypot(sax, say) >= shortest &&
           std::hypot(sbx, sby) >= shortest;
}

} // namespace

// A view whose third corner lies within rounding of (xmin, ymin) is the
// plain view the conversions and the set-up take it for.
bool view_has_area()
{
    // The edges of a real view are full-precision reals (a view of
    // subnormal size has too few digits to step across).
    constexpr long double real_edge = 2.0L * DBL_MIN;
    const double cx = view_xmin * 0.5 + view_xmax * 0.5, cy = view_ymin * 0.5 + view_ymax * 0.5;
    if (third_corner_on_xmin_ymin())
        return view_shape_has_area((long double)view_xmax - view_xmin, 0, 0, (long double)view_ymax - view_ymin, cx,
                                   cy, true, real_edge);
    return view_shape_has_area((long double)view_xmax - view_x3rd, (long double)view_ymin - view_y3rd,
                               (long double)view_xmin - view_x3rd, (long double)view_ymax - view_y3rd, cx, cy,
                               false, real_edge);
}

bool big_view_has_area()
{
    const uint16_t* c = view_corners_big;
    const long double cx = bf_to_long_double(c[XMIN]) / 2 + bf_to_long_double(c[XMAX]) / 2;
    const long double cy = bf_to_long_double(c[YMIN]) / 2 + bf_to_long_double(c[YMAX]) / 2;
    if (big_third_corner_on_xmin_ymin())
        return view_shape_has_area(corner_difference(XMAX, XMIN), 0, 0, corner_difference(YMAX, YMIN), cx, cy, true,
                                   0);
    return view_shape_has_area(corner_difference(XMAX, X3RD), corner_difference(YMIN, Y3RD),
                               corner_difference(XMIN, X3RD), corner_difference(YMAX, Y3RD), cx, cy, false, 0);
}

void corners_to_center_mag(double* cx, double* cy, long double* mag, double* xmagfactor, double* rotation,
                           double* skew)
{
    *cx = (view_xmin + view_xmax) * 0.5;
    *cy = (view_ymin + view_ymax) * 0.5;
    double m;
    if (third_corner_on_xmin_ymin()) {
        const double w = view_xmax - view_xmin;
        const double h = view_ymax - view_ymin;
        m = 2.0 / h;
        *xmagfactor = h / (0.75 * w);
        *rotation = 0.0;
        *skew = 0.0;
    } else {
        const double dxa = view_xmax - view_x3rd;
        const double dya = view_ymin - view_y3rd;
        const double a = std::sqrt(dxa * dxa + dya * dya);
        const double dxb = view_xmin - view_x3rd;
        const double dyb = view_ymax - view_y3rd;
        const double b = std::sqrt(dxb * dxb + dyb * dyb);
        const double dx = view_xmax - view_xmin;
        const double dy = view_ymax - view_ymin;
        const double d2 = dx * dx + dy * dy;
        *rotation = -(std::atan2(dya, dxa) * rad_to_deg);
        const double theta = std::acos((b * b - d2 + a * a) / (2.0 * b * a));
        *skew = 90.0 - theta * rad_to_deg;
        const double h = std::sin(theta) * b;
        m = 2.0 / h;
        *xmagfactor = h / (0.75 * a);
        if (dya * dxb > dyb * dxa && debugflag != 4010) {
            *skew = -*skew;
            *xmagfactor = -*xmagfactor;
            m = -m;
        }
    }
    if (m < 0) {
        m = -m;
        *rotation += 180.0;
    }
    *mag = m;
}

void center_mag_to_corners(double cx, double cy, long double mag, double xmagfactor, double rotation,
                           double skew)
{
    if (xmagfactor == 0.0)
        xmagfactor = 1.0;
    const double h = double(1.0L / mag);
    const double w = h / (0.75 * xmagfactor);
    if (rotation == 0.0 && skew == 0.0) {
        view_xmin = view_x3rd = cx - w;
        view_xmax = cx + w;
        view_ymin = view_y3rd = cy - h;
        view_ymax = cy + h;
        return;
    }
    const double t = std::tan(skew * deg_to_rad);
    const double xmin = t * h - w;
    const double xmax = w - t * h;
    const double x3rd = -(t * h + w);
    const double ymax = h, ymin = -h, y3rd = -h;
    double s, c;
    rotation_sine_cosine(rotation, s, c);
    view_xmin = cx + s * ymax + c * xmin;
    view_ymax = cy + c * ymax - s * xmin;
    view_xmax = cx + s * ymin + c * xmax;
    view_ymin = cy + c * ymin - s * xmax;
    view_x3rd = cx + s * y3rd + c * x3rd;
    view_y3rd = cy + c * y3rd - s * x3rd;
}

void corners_to_center_mag_bf(uint16_t cx, uint16_t cy, long double* mag, double* xmagfactor, double* rotation,
                              double* skew)
{
    const uint16_t* c = view_corners_big;
    bf_add_safe(cx, c[XMIN], c[XMAX]);
    bf_half_in_place(cx);
    bf_add_safe(cy, c[YMIN], c[YMAX]);
    bf_half_in_place(cy);
    long double m;
    if (big_third_corner_on_xmin_ymin()) {
        const long double w = corner_difference(XMAX, XMIN);
        const long double h = corner_difference(YMAX, YMIN);
        m = 2.0L / h;
        *xmagfactor = double(h / (0.75L * w));
        *rotation = 0.0;
        *skew = 0.0;
    } else {
        const long double dxa = corner_difference(XMAX, X3RD);
        const long double dya = corner_difference(YMIN, Y3RD);
        const long double a = std::sqrt(dxa * dxa + dya * dya);
        const long double dxb = corner_difference(XMIN, X3RD);
        const long double dyb = corner_difference(YMAX, Y3RD);
        const long double b = std::sqrt(dxb * dxb + dyb * dyb);
        const long double dx = corner_difference(XMAX, XMIN);
        const long double dy = corner_difference(YMAX, YMIN);
        const long double d2 = dx * dx + dy * dy;
        // The same angle as atan2(dya, dxa) with arguments kept in range.
        const long double angle = dxa == 0 ? std::atan2(dya, 0.0L)
                                           : std::atan2(dya / std::fabs(dxa), dxa < 0 ? -1.0L : 1.0L);
        *rotation = -double(angle * rad_to_deg);
        const long double theta = std::acos((b * b - d2 + a * a) / (2.0L * b * a));
        *skew = 90.0 - double(theta * rad_to_deg);
        const long double h = std::sin(theta) * b;
        m = 2.0L / h;
        *xmagfactor = double(h / (0.75L * a));
        if (dya * dxb > dyb * dxa && debugflag != 4010) {
            *skew = -*skew;
            *xmagfactor = -*xmagfactor;
            m = -m;
        }
    }
    if (m < 0) {
        m = -m;
        *rotation += 180.0;
    }
    *mag = m;
}

void center_mag_to_corners_bf(uint16_t cx, uint16_t cy, long double mag, double xmagfactor, double rotation,
                              double skew)
{
    if (xmagfactor == 0.0)
        xmagfactor = 1.0;
    const long double h = 1.0L / mag;
    const long double w = h / (0.75L * xmagfactor);
    uint16_t* c = view_corners_big;
    if (rotation == 0.0 && skew == 0.0) {
        bf_add_long_double(c[XMIN], cx, -w);
        bf_add_long_double(c[XMAX], cx, w);
        bf_add_long_double(c[YMIN], cy, -h);
        bf_add_long_double(c[YMAX], cy, h);
        bf_copy(c[X3RD], c[XMIN]);
        bf_copy(c[Y3RD], c[YMIN]);
        return;
    }
    const long double t = std::tan(skew * deg_to_rad);
    const long double xmin = t * h - w;
    const long double xmax = w - t * h;
    const long double x3rd = -(t * h + w);
    const long double ymax = h, ymin = -h, y3rd = -h;
    double sine, cosine;
    rotation_sine_cosine(rotation, sine, cosine);
    const long double s = sine, co = cosine;
    bf_add_long_double(c[XMIN], cx, s * ymax + co * xmin);
    bf_add_long_double(c[YMAX], cy, co * ymax - s * xmin);
    bf_add_long_double(c[XMAX], cx, s * ymin + co * xmax);
    bf_add_long_double(c[YMIN], cy, co * ymin - s * xmax);
    bf_add_long_double(c[X3RD], cx, s * y3rd + co * x3rd);
    bf_add_long_double(c[Y3RD], cy, co * y3rd - s * x3rd);
}

int16_t center_mag_digits()
{
    long double mag;
    double xmagfactor, rotation, skew;
    {
        BignumStackMark stack;
        const BigOffset cx = bf_stack_temp(), cy = bf_stack_temp();
        corners_to_center_mag_bf(cx, cy, &mag, &xmagfactor, &rotation, &skew);
    }
    if (!(mag <= LDBL_MAX && mag >= -LDBL_MAX))
        return -1;
    return int16_t(decimal_exponent(mag) + 4);
}

int16_t pixel_step_digits_bf(int16_t mode)
{
    int16_t digits = 1;
    {
        BignumStackMark stack;
        const uint16_t* c = view_corners_big;
        const BigOffset sx1 = bf_stack_temp(), sx2 = bf_stack_temp(), sy1 = bf_stack_temp(), sy2 = bf_stack_temp();
        const BigOffset sx = bf_stack_temp(), sy = bf_stack_temp(), one = bf_stack_temp();
        uint16_t n = mode == 0 ? 2047 : uint16_t(xdots - 1);
        bf_sub_safe(sx1, c[XMAX], c[X3RD]);
        bf_divide_by_int_in_place(sx1, n);
        bf_sub_safe(sy2, c[Y3RD], c[YMIN]);
        bf_divide_by_int_in_place(sy2, n);
        if (mode == 1)
            n = uint16_t(ydots - 1);
        bf_sub_safe(sy1, c[YMAX], c[Y3RD]);
        bf_divide_by_int_in_place(sy1, n);
        bf_sub_safe(sx2, c[X3RD], c[XMIN]);
        bf_divide_by_int_in_place(sx2, n);
        bf_add_safe(sx, sx1, sx2);
        bf_abs_in_place(sx);
        bf_add_safe(sy, sy1, sy2);
        bf_abs_in_place(sy);
        // A view turned by a quarter has its xmin and xmax (or ymin and
        // ymax) the same: the sum of its steps is 0 on that axis, and the
        // size of the steps, |s1| + |s2| as the real version takes it,
        // stands for it.
        auto sizes = [](BigOffset sum, BigOffset s1, BigOffset s2) {
            if (!bf_is_zero(sum))
                return;
            bf_abs_in_place(s1);
            bf_abs_in_place(s2);
            bf_add_safe(sum, s1, s2);
        };
        sizes(sx, sx1, sx2);
        sizes(sy, sy1, sy2);
        const BigOffset s = bf_compare(sx, sy) < 0 ? sx : sy;
        if (bf_is_zero(s))
            return -1;
        long_double_to_bf(one, 1.0L);
        while (bf_compare(s, one) < 0) {
            ++digits;
            bf_multiply_by_int_in_place(s, 10);
        }
    }
    if (digits < 3)
        digits = 3;
    const int16_t view_digits = center_mag_digits();
    return view_digits > digits ? view_digits : digits;
}

int16_t coordinate_digits(double a, double b, double c)
{
    double d = std::fabs(a - b);
    if (d == 0)
        d = 1e20;
    double d2 = std::fabs(a - c);
    if (d2 == 0)
        d2 = 1e20;
    double d3 = std::fabs(b - c);
    if (d3 == 0)
        d3 = 1e20;
    if (d2 < d)
        d = d2;
    if (d3 < d)
        d = d3;
    int16_t n = 7;
    if (debugflag >= 700 && debugflag <= 719)
        n = int16_t(debugflag - 700);
    if (d < 1) {
        while (n <= 16) {
            ++n;
            d *= 10;
            if (d >= 1)
                break;
        }
    }
    return n;
}

int16_t pixel_step_digits(int16_t mode)
{
    const long double across = mode == 0 ? 2047.0L : (long double)(xdots - 1);
    const long double down = mode == 1 ? (long double)(ydots - 1) : across;
    // (An image of one column or row has its whole span as the step across
    // or down it, which the digits must still tell apart.)
    auto over = [](long double span, long double n) { return n != 0 ? span / n : span; };
    const long double sx1 = over((long double)view_xmax - view_x3rd, across);
    const long double sy2 = over((long double)view_y3rd - view_ymin, across);
    const long double sy1 = over((long double)view_ymax - view_y3rd, down);
    const long double sx2 = over((long double)view_x3rd - view_xmin, down);
    long double sx = std::fabs(sx2) + std::fabs(sx1);
    long double sy = std::fabs(sy2) + std::fabs(sy1);
    long double s = sx < sy ? sx : sy;
    if (s == 0)
        return -1;
    int16_t digits = 1;
    while (s < 1) {
        ++digits;
        s *= 10;
    }
    return digits < 3 ? int16_t(3) : digits;
}

void trim_float_zeros(char* text)
{
    for (char* p = text; *p != '\0'; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = char(*p - 'A' + 'a');
    char* point = std::strchr(text, '.');
    if (point == nullptr)
        return;
    char* e = std::strchr(text, 'e');
    char exponent[64] = "";
    char* end = e != nullptr ? e : text + std::strlen(text);
    if (e != nullptr)
        std::snprintf(exponent, sizeof exponent, "%s", e);
    char* last = end - 1;
    bool removed = false;
    while (last > point + 1 && *last == '0') {
        --last;
        removed = true;
    }
    if (e != nullptr && removed)
        std::strcpy(last + 1, exponent);
    else if (e == nullptr)
        last[1] = '\0';
}

void emit_float_value(std::string& out, int16_t with_slash, double value, int16_t digits)
{
    // Past 40 digits a long double has nothing more to show.
    const int shown = std::clamp<int>(digits, 0, 40);
    char text[128];
    if (shown <= 15)
        std::snprintf(text, sizeof text, "%1.*g", shown, value);
    else
        std::snprintf(text, sizeof text, "%1.*Lg", shown, (long double)value);
    trim_float_zeros(text);
    if (with_slash)
        out += '/';
    out += text;
}

std::string coordinate_text(double value, int16_t digits)
{
    std::string text;
    emit_float_value(text, 0, value, digits);
    return text;
}

std::string centre_coordinate_text(double value, double a, double b, double c, int16_t digits)
{
    const double largest = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    if (value == 0 || !std::isfinite(value) || !std::isfinite(largest) || largest == 0)
        return coordinate_text(value == 0 ? 0.0 : value, digits);
    const int place = int(std::floor(std::log10(largest))) - digits + 1;
    const int shown = int(std::floor(std::log10(std::fabs(value)))) - place + 1;
    if (shown >= 1)
        return coordinate_text(value, int16_t(std::min(shown, int(digits))));
    // Below the last place: 0, or one unit of it.
    const double unit = std::pow(10.0, place);
    const double rounded = std::round(value / unit);
    return rounded == 0 ? std::string("0") : coordinate_text(rounded * unit, 1);
}

void emit_bf_value(std::string& out, int16_t with_slash, uint16_t value, int16_t digits)
{
    std::string text = bf_to_string_safe(digits, value);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    trim_float_zeros(buffer.data());
    if (with_slash)
        out += '/';
    out += buffer.data();
}
