#include "files/corner_conversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

constexpr double rad_to_deg = 57.29577951308232;
constexpr double deg_to_rad = 0.017453292519943295;

int16_t no_arbitrary_precision()
{
    std::fprintf(stderr, "arbitrary precision not available in this build\n");
    return -1;
}

} // namespace

void corners_to_center_mag(double* cx, double* cy, long double* mag, double* xmagfactor, double* rotation,
                           double* skew)
{
    *cx = (view_xmin + view_xmax) * 0.5;
    *cy = (view_ymin + view_ymax) * 0.5;
    double m;
    if (view_xmin == view_x3rd && view_ymin == view_y3rd) {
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
    const double s = std::sin(rotation * deg_to_rad);
    const double c = std::cos(rotation * deg_to_rad);
    view_xmin = cx + s * ymax + c * xmin;
    view_ymax = cy + c * ymax - s * xmin;
    view_xmax = cx + s * ymin + c * xmax;
    view_ymin = cy + c * ymin - s * xmax;
    view_x3rd = cx + s * y3rd + c * x3rd;
    view_y3rd = cy + c * y3rd - s * x3rd;
}

int16_t corners_to_center_mag_bf() { return no_arbitrary_precision(); }
int16_t center_mag_to_corners_bf() { return no_arbitrary_precision(); }
int16_t pixel_step_digits_bf(int16_t) { return no_arbitrary_precision(); }
int16_t center_mag_digits() { return no_arbitrary_precision(); }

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
    long double n = mode == 0 ? 2047.0L : (long double)(xdots - 1);
    const long double sx1 = ((long double)view_xmax - view_x3rd) / n;
    const long double sy2 = ((long double)view_y3rd - view_ymin) / n;
    if (mode == 1)
        n = (long double)(ydots - 1);
    const long double sy1 = ((long double)view_ymax - view_y3rd) / n;
    const long double sx2 = ((long double)view_x3rd - view_xmin) / n;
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
    char text[128];
    if (digits <= 15)
        std::snprintf(text, sizeof text, "%1.*g", int(digits), value);
    else
        std::snprintf(text, sizeof text, "%1.*Lg", int(digits), (long double)value);
    trim_float_zeros(text);
    if (with_slash)
        out += '/';
    out += text;
}
