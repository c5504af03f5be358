// Handlers of the fractal, view and coloring keywords (besides maxiter,
// release and distest, which live in keyword_rows_fractal.h), the settings
// only these keywords hold, and their defaults.
#pragma once
#include <cstdint>

#include "files/keyword_frame.h"

// ---- Settings of the view keywords ----
extern uint8_t use_center_mag;   // the writer describes the view as center-mag
extern int16_t virtual_screen;   // keyword virtual (1 by the option defaults)
extern int16_t view_window_on;   // keyword viewwindows
extern double view_reduction;    // 4.2
extern double image_aspect;      // height / width of the view window
extern double screen_aspect;     // 0.75
extern int16_t view_crop;        // 1
extern int16_t view_xdots, view_ydots;
extern int16_t bfdigits;         // keyword bfdigits, 0..2000
extern int16_t function_given;   // keyword function was given
extern int16_t ismand;           // keyword ismand (1)
extern int16_t miim_method;      // 0 breadth first, 1 depth first, 2 random walk
extern int16_t miim_side;        // 0 left, 1 right

// Arbitrary precision would be chosen for a view of this many digits (a
// center-mag of magnification m asks for its decimal exponent + 4).
bool wants_arbitrary_precision(int digits);

// How the corners keyword reads n corner texts (xmin, xmax, ymin, ymax, then
// x3rd and y3rd) and their reals: 0 in reals (their digits ask for no
// arbitrary precision, or a real holds every digit of each), else the
// decimals of the arbitrary precision it reads them in.
int corners_reading_places(const char* const texts[], const double values[], int n);
// The corner texts into the Bigfloat corners with those decimals (switched
// on, or raised to them), raised again to what the view's magnification
// asks; false where at those digits the view has no area.
bool read_corners_in_arbitrary_precision(const char* const texts[], int n, int places);

// Index of the cellular type, for which corners and center-mag do nothing.
constexpr int16_t CELLULAR_TYPE = 142;

int16_t keyword_type(KeywordArgument& arg, int16_t mode);
int16_t keyword_params(KeywordArgument& arg, int16_t mode);
int16_t keyword_function(KeywordArgument& arg, int16_t mode);
int16_t keyword_corners(KeywordArgument& arg, int16_t mode);
int16_t keyword_center_mag(KeywordArgument& arg, int16_t mode);
int16_t keyword_viewwindows(KeywordArgument& arg, int16_t mode);
int16_t keyword_aspectdrift(KeywordArgument& arg, int16_t mode);
int16_t keyword_virtual(KeywordArgument& arg, int16_t mode);
int16_t keyword_iterincr(KeywordArgument& arg, int16_t mode);
int16_t keyword_inside(KeywordArgument& arg, int16_t mode);
int16_t keyword_outside(KeywordArgument& arg, int16_t mode);
int16_t keyword_fillcolor(KeywordArgument& arg, int16_t mode);
int16_t keyword_proximity(KeywordArgument& arg, int16_t mode);
int16_t keyword_bailout(KeywordArgument& arg, int16_t mode);
int16_t keyword_bailoutest(KeywordArgument& arg, int16_t mode);
int16_t keyword_symmetry(KeywordArgument& arg, int16_t mode);
int16_t keyword_periodicity(KeywordArgument& arg, int16_t mode);
int16_t keyword_potential(KeywordArgument& arg, int16_t mode);
int16_t keyword_float(KeywordArgument& arg, int16_t mode);
int16_t keyword_passes(KeywordArgument& arg, int16_t mode);
int16_t keyword_biomorph(KeywordArgument& arg, int16_t mode);
int16_t keyword_decomp(KeywordArgument& arg, int16_t mode);
int16_t keyword_invert(KeywordArgument& arg, int16_t mode);
int16_t keyword_finattract(KeywordArgument& arg, int16_t mode);
int16_t keyword_nobof(KeywordArgument& arg, int16_t mode);
int16_t keyword_olddemmcolors(KeywordArgument& arg, int16_t mode);
int16_t keyword_logmap(KeywordArgument& arg, int16_t mode);
int16_t keyword_logmode(KeywordArgument& arg, int16_t mode);
int16_t keyword_ranges(KeywordArgument& arg, int16_t mode);
// True for a ranges list as the keyword builds it (values that never fall,
// -1 and a count 1..16383 before a value for a striped range, a last value
// above 0; at most 64 entries).
bool valid_ranges_list(const int16_t* list, int count);
int16_t keyword_initorbit(KeywordArgument& arg, int16_t mode);
int16_t keyword_miim(KeywordArgument& arg, int16_t mode);
int16_t keyword_rseed(KeywordArgument& arg, int16_t mode);
int16_t keyword_reset(KeywordArgument& arg, int16_t mode);
int16_t keyword_bfdigits(KeywordArgument& arg, int16_t mode);
int16_t keyword_mathtolerance(KeywordArgument& arg, int16_t mode);
int16_t keyword_ismand(KeywordArgument& arg, int16_t mode);

// Defaults of these keywords for set_default_options and
// reset_fractal_defaults.
void view_keyword_option_defaults();
void view_keyword_fractal_defaults();
