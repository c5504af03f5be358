// Loading a formula entry: the header, the condensed text, the formula
// block, the compile and the two image set-ups; the run time.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr size_t formula_text_limit = 8190;

// 0 when the entry was found, parsed and compiled; report 1 from the entry
// chooser (the bracketed settings are applied).
int16_t load_formula_entry(const char* name, int16_t report);
// From hold_formula_entry_reads to release_formula_entry_reads (the engine
// holds them from an image's set-up to the image's end) a formula entry is
// read from its file once: the fixed-point fit check and the set-up of
// every work item compile the text read first, and a refused entry says
// again what its read said.  The text is read afresh when the formula's
// name or file changes or the file changed; a load from the entry chooser
// (report 1) always reads the file.
void hold_formula_entry_reads();
void release_formula_entry_reads();
// Before every image: the formula machine's values (state/formula_state.h),
// the use flags cleared, and without formula memory the built-in stack and
// variables installed.
void init_formula_globals();
// A value already scaled by fixed_fudge as a fixed-point number: truncated,
// and the processor's integer indefinite (INT32_MIN) when it lies outside
// the 32-bit range or is not a number, as the conversion instruction gives.
int32_t fixed_from_scaled(double scaled);
// A value already scaled by fixed_fudge that fixed_from_scaled truncates
// into the 32-bit range (not a number lies outside).
inline bool fixed_scaled_in_range(double scaled) { return scaled > -2147483649.0 && scaled < 2147483648.0; }
int16_t read_formula_header(FILE* stream, int16_t report);
char* PrepareFormula(FILE* stream, int16_t report);
void allocate_formula_memory();
// Frees the formula block and rebuilds the pixel-coordinate grids.
void free_formula_memory();
int16_t formula_setup_float();
int16_t formula_setup_integer();
// Compiles the current formula in fixed point (fixed_shift as set), without
// messages: 1 when its constants and the predefined values it names fit the
// fixed-point range, or when it does not load (its set-up says why); 0 when
// it must run in floating point.
int16_t formula_fits_fixed_point();
int16_t formula_fail_stub(void*, void*, void*);
int16_t formula_fail_pixel_stub();

// The run time of both formula rows.
int16_t formula_pixel_init();
int16_t formula_orbit(void*, void*, void*);

// The fast evaluator (translation and its run routines).
int16_t translate_to_fast_ops();
int16_t fast_formula_pixel_init();
int16_t fast_formula_orbit(void*, void*, void*);
// When set (the default), a loaded formula's orbit runs each run of
// operations that formulas/functions/fused_ops.h knows as one fused
// operation, with the same results; cleared, every operation runs alone.
extern bool fuse_formula_runs;
// The number of fused runs the loaded formula's orbit runs.
int formula_fused_runs();
// Whether formula_orbit now runs the whole-orbit routine of the fused run
// that the pixel's orbit part is (fused_ops.h).
bool formula_pixel_orbit_fused();
// When set (the default), a pixel whose orbit part is a fused run with a
// run of whole orbit steps offers it to the escape-time pixel
// (engine/escape_time.h), which then makes its plain steps through it;
// cleared, the pixel makes them one orbit step at a time.  The images are
// the same.
extern bool formula_step_runs;
// Non-zero while the fast evaluator's routines are installed.
extern int16_t fast_parser_active;
