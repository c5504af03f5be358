// The view as six corners and as centre, magnification, x-magnification
// factor, rotation and skew, converted both ways; the number of digits that
// written coordinates need, and the writing of one number.
#pragma once
#include <cstdint>
#include <string>

// The six view corners (xmin, xmax, ymin, ymax, x3rd, y3rd), kept and put
// back.
struct ViewCorners {
    double c[6];
};
ViewCorners view_corners();
void set_view_corners(const ViewCorners& v);
// True when the corners x (xmin, xmax, x3rd) and y (ymin, ymax, y3rd) and
// every sum and difference of two of the same axis are finite: a view the
// calculation set-up and the writer compute with (its centre and its
// fourth corner among them).
bool corners_are_finite(const double x[3], const double y[3]);
// corners_are_finite of the current view.
bool view_is_finite();
// True when the view's bottom edge (from the third corner to xmax, ymin) and
// its left edge (from the third corner to xmin, ymax) span an area: a view
// of no width or height, or whose edges lie on one line (within 1e-5 in the
// sine of their angle), has no pixels to tell apart.  view_has_area on the
// real corners (which must be finite), also once the view is brought into
// the plane of the calculation; big_view_has_area on the Bigfloat corners.
bool view_has_area();
bool big_view_has_area();

// Reads the six view corners and writes the centre-magnification form.
void corners_to_center_mag(double* cx, double* cy, long double* mag, double* xmagfactor, double* rotation,
                           double* skew);
// Writes the six view corners from the centre-magnification form.
void center_mag_to_corners(double cx, double cy, long double mag, double xmagfactor, double rotation,
                           double skew);

// The arbitrary-precision twins on the Bigfloat corners (view_corners_big):
// the centre is two Bigfloats, the other values as above.  Their
// temporaries come from the work stack and are released on return.
void corners_to_center_mag_bf(uint16_t cx, uint16_t cy, long double* mag, double* xmagfactor, double* rotation,
                              double* skew);
void center_mag_to_corners_bf(uint16_t cx, uint16_t cy, long double mag, double xmagfactor, double rotation,
                              double skew);
// pixel_step_digits on the Bigfloat corners, at least center_mag_digits.
int16_t pixel_step_digits_bf(int16_t mode);
// The decimal exponent of the Bigfloat view's magnification plus 4; -1 when
// the magnification lies beyond the long double range.
int16_t center_mag_digits();

// Significant digits (7..17) that keep three coordinates apart.
int16_t coordinate_digits(double a, double b, double c);
// Digits that keep one pixel step apart (at least 3), -1 for a view of no
// size: mode 0 uses 2047 steps on both axes, 1 xdots - 1 and ydots - 1, any
// other mode xdots - 1 on both.
int16_t pixel_step_digits(int16_t mode);

// Lower-cases a printed number and removes the trailing zeros of its
// fraction (one digit after the point stays), keeping its exponent.
void trim_float_zeros(char* text);
// Appends "/" (when with_slash) and value printed with "%1.*g" (up to 15
// digits) or "%1.*Lg" (16 and more), trimmed.
void emit_float_value(std::string& out, int16_t with_slash, double value, int16_t digits);
// A coordinate printed as emit_float_value prints it (the status reports
// show the corners so, with coordinate_digits of their triple).
std::string coordinate_text(double value, int16_t digits);
// A centre of a view printed to the resolution of the coordinates a, b, c
// shown with `digits` (their coordinate_text): the place of their last digit
// is the place of its last digit, so a centre near 0 shows no more than the
// corners can tell ("0" below that place, never "-0").
std::string centre_coordinate_text(double value, double a, double b, double c, int16_t digits);
// Appends "/" (when with_slash) and the Bigfloat printed with digits
// digits, trimmed.
void emit_bf_value(std::string& out, int16_t with_slash, uint16_t value, int16_t digits);
