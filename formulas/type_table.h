// The fractal type table: one row per type, the two companion tables and the
// parameter queries.  The calculation engine reaches everything about the
// current type through current_type_entry; only the routine slots of the
// current row are ever rewritten at run time.
#pragma once
#include <cstdint>

// ---- Routine slots ----
// orbit_step: escape-time steps get three nulls and ignore them; the special
// types' steps get pointers to x, y and z (double* on float rows, int32_t* on
// fixed rows; dynamic and mandelcloud get x, y, null).  1 = the orbit escaped
// or ended, 0 = go on (inverse-Julia steps return 1 / -1).
using OrbitStepFn = int16_t (*)(void*, void*, void*);
// pixel_start, image_setup and calc_routine take no arguments.
using TypeRoutineFn = int16_t (*)();

// ---- fractal_flags bits ----
constexpr uint16_t FT_NO_CORNERS = 0x0001;
constexpr uint16_t FT_NO_GUESS = 0x0002;
constexpr uint16_t FT_NO_TRACE = 0x0004;
constexpr uint16_t FT_NO_ROTATE = 0x0008;
constexpr uint16_t FT_NO_RESUME = 0x0010;
constexpr uint16_t FT_ORBIT_POINTS = 0x0020;
constexpr uint16_t FT_FN_COUNT = 0x01C0;   // number of fn1..fn4 used, in bits 6-8 (0x40 per function)
constexpr uint16_t FT_FN_ONE = 0x0040;
constexpr uint16_t FT_FN_TWO = 0x0080;
constexpr uint16_t FT_FN_THREE = 0x00C0;
constexpr uint16_t FT_FN_FOUR = 0x0100;
constexpr uint16_t FT_LISTED = 0x0200;
constexpr uint16_t FT_3D_PARAMS = 0x0400;
constexpr uint16_t FT_JULIBROT_ORBIT = 0x0800;
constexpr uint16_t FT_MORE_PARAMS = 0x1000;
constexpr uint16_t FT_BAILOUT_TEST = 0x2000;
constexpr uint16_t FT_ARBITRARY_PRECISION = 0x4000;

// ---- Symmetry codes (the formula files' symmetry keywords) ----
constexpr int16_t NOSYM = 0;
constexpr int16_t XAXIS_NOPARM = -1;
constexpr int16_t XAXIS = 1;
constexpr int16_t YAXIS_NOPARM = -2;
constexpr int16_t YAXIS = 2;
constexpr int16_t XYAXIS_NOPARM = -3;
constexpr int16_t XYAXIS = 3;
constexpr int16_t ORIGIN_NOPARM = -4;
constexpr int16_t ORIGIN = 4;
constexpr int16_t PI_SYM_NOPARM = -5;
constexpr int16_t PI_SYM = 5;
constexpr int16_t XAXIS_NOIMAG = -6;
constexpr int16_t XAXIS_NOREAL = 6;
constexpr int16_t NOPLOT = 99;
constexpr int16_t SYMMETRY_FROM_FORMULA = 100;   // formula rows: the entry decides

// ---- One row ----
struct FractalTypeEntry {
    const char* name;               // leading "*": floating-point twin
    const char* param_prompt[4];    // "" none; "+" integer; "#" non-numeric
    double param_default[4];
    int16_t type_help_topic;
    int16_t help_formula;           // -1 none; -2 formula, -3 L-system, -4 IFS entry
    uint16_t fractal_flags;
    float corner_defaults[4];       // xmin, xmax, ymin, ymax
    int16_t isinteger;              // 0 float; 1 fixed, shift by set-up; >1 that shift
    int16_t julia_twin;
    int16_t mandel_twin;
    int16_t float_twin;
    int16_t symmetry;
    OrbitStepFn orbit_step;
    TypeRoutineFn pixel_start;
    TypeRoutineFn image_setup;
    TypeRoutineFn calc_routine;
    int32_t default_bailout;        // 0: the type has none
};

constexpr int16_t num_fractal_types = 173;

// The rows in index order (the index is stored in saved images), then an end
// marker whose name is null.
extern FractalTypeEntry fractalspecific[num_fractal_types + 1];

// Index of the current type and its row.
extern int16_t fractal_type;
extern FractalTypeEntry* current_type_entry;

// ---- Arbitrary-precision routines of five types ----
struct AltMathEntry {
    int16_t type;                   // -1 ends the table
    int16_t kind;                   // 1 bignum, 2 Bigfloat
    OrbitStepFn orbit_step;
    TypeRoutineFn pixel_start;
    TypeRoutineFn image_setup;
};
extern const AltMathEntry alt_math_table[];

// ---- Parameters 5 to 10 of the types that have more than four ----
struct ExtraParamEntry {
    int16_t type;                   // -1 ends the table
    const char* param_prompt[6];
    double param_default[6];
};
extern const ExtraParamEntry more_params_table[];

// ---- Queries ----
// 1 when the current type is a formula type whose formula does not use the
// parameter pair index / 2 (indexes 0-9), else 0.
int16_t formula_ignores_param(int16_t index);
// 1 when the type has a prompt for parameter index (0-9), copied into buffer
// when one is given; 0 otherwise (buffer untouched).
int16_t param_prompt_for_type(int16_t type, int16_t index, char* buffer);
// Row of more_params_table for the type, or -1 (also when the row lacks
// FT_MORE_PARAMS).
int16_t find_extra_params_index(int16_t type);

// ---- Engine routines the table and the set-ups refer to ----
// The standard escape-time pixel routine and the two fast-loop pixel
// routines; the engine defines them and recognises escape_time_pixel by
// pointer identity.
int16_t escape_time_pixel();
int16_t escape_time_pixel_fast_fixed();
int16_t escape_time_pixel_fast_float();
// The pixel routine the drawing methods call (written by the image set-ups).
extern int16_t (*pixel_routine)();
