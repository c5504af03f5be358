// The view as six corners and as centre, magnification, x-magnification
// factor, rotation and skew, converted both ways; the number of digits that
// written coordinates need, and the writing of one number.
#pragma once
#include <cstdint>
#include <string>

// Reads the six view corners and writes the centre-magnification form.
void corners_to_center_mag(double* cx, double* cy, long double* mag, double* xmagfactor, double* rotation,
                           double* skew);
// Writes the six view corners from the centre-magnification form.
void center_mag_to_corners(double cx, double cy, long double mag, double xmagfactor, double rotation,
                           double skew);

// The arbitrary-precision twins and digit counts: this build has no
// arbitrary-precision numbers; each reports "arbitrary precision not
// available in this build" on standard error and returns -1.
int16_t corners_to_center_mag_bf();
int16_t center_mag_to_corners_bf();
int16_t pixel_step_digits_bf(int16_t mode);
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
