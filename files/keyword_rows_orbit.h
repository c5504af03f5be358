// The orbit, julibrot, sound and printer keywords and their settings
// (orbitsave, orbitdelay, showdot, showorbit, sound and hertz are in
// state/keyword_state.h; orbitinterval and screencoords in
// state/engine_state.h; the julibrot orbit type in formulas/type_defaults.h).
#pragma once
#include <cstdint>

#include "platform/files.h"

#include "files/keyword_frame.h"

extern double orbit_corners[6];       // x min, x max, y min, y max, x 3rd, y 3rd
extern int16_t orbit_corners_set;
extern char orbitdrawmode;            // 'r' rectangles, 'l' lines, 'f' function
extern int16_t julibrot_3d_mode;      // 0 monocular, 1 left eye, 2 right eye, 3 red-blue

struct JulibrotView {
    int16_t zdots;
    float origin, depth, height, width, dist, eyes;
};
extern JulibrotView julibrot_view;
// x maximum, x minimum, y maximum, y minimum (keyword order).
extern double julibrot_ranges[4];

extern int16_t volume, attenuate, polyphony, wavetype;
extern int16_t attack, decay, sustain, srelease;
extern int16_t scale_map[12];

// Printer settings: stored, read by nothing else.
struct PrinterSettings {
    int16_t kind, resolution, port, to_file;
    int16_t rleps, colorps, epsf, title, translate, plotstyle;
    int16_t halftone_on;
    int16_t halftone[12];
    int16_t linefeed;
    char file_name[file_name_size];
};
extern PrinterSettings printer_settings;

int16_t keyword_orbitsave(KeywordArgument& arg, int16_t mode);
int16_t keyword_orbitdelay(KeywordArgument& arg, int16_t mode);
int16_t keyword_orbitinterval(KeywordArgument& arg, int16_t mode);
int16_t keyword_showdot(KeywordArgument& arg, int16_t mode);
int16_t keyword_showorbit(KeywordArgument& arg, int16_t mode);
int16_t keyword_orbitcorners(KeywordArgument& arg, int16_t mode);
int16_t keyword_screencoords(KeywordArgument& arg, int16_t mode);
int16_t keyword_orbitdrawmode(KeywordArgument& arg, int16_t mode);
int16_t keyword_orbitname(KeywordArgument& arg, int16_t mode);
int16_t keyword_3dmode(KeywordArgument& arg, int16_t mode);
int16_t keyword_julibrot3d(KeywordArgument& arg, int16_t mode);
int16_t keyword_julibroteyes(KeywordArgument& arg, int16_t mode);
int16_t keyword_julibrotfromto(KeywordArgument& arg, int16_t mode);
int16_t keyword_sound(KeywordArgument& arg, int16_t mode);
int16_t keyword_hertz(KeywordArgument& arg, int16_t mode);
int16_t keyword_volume(KeywordArgument& arg, int16_t mode);
int16_t keyword_attenuate(KeywordArgument& arg, int16_t mode);
int16_t keyword_polyphony(KeywordArgument& arg, int16_t mode);
int16_t keyword_wavetype(KeywordArgument& arg, int16_t mode);
int16_t keyword_attack(KeywordArgument& arg, int16_t mode);
int16_t keyword_decay(KeywordArgument& arg, int16_t mode);
int16_t keyword_sustain(KeywordArgument& arg, int16_t mode);
int16_t keyword_srelease(KeywordArgument& arg, int16_t mode);
int16_t keyword_scalemap(KeywordArgument& arg, int16_t mode);
int16_t keyword_printer(KeywordArgument& arg, int16_t mode);
int16_t keyword_printfile(KeywordArgument& arg, int16_t mode);
int16_t keyword_rleps(KeywordArgument& arg, int16_t mode);
int16_t keyword_colorps(KeywordArgument& arg, int16_t mode);
int16_t keyword_epsf(KeywordArgument& arg, int16_t mode);
int16_t keyword_title(KeywordArgument& arg, int16_t mode);
int16_t keyword_translate(KeywordArgument& arg, int16_t mode);
int16_t keyword_plotstyle(KeywordArgument& arg, int16_t mode);
int16_t keyword_halftone(KeywordArgument& arg, int16_t mode);
int16_t keyword_linefeed(KeywordArgument& arg, int16_t mode);
int16_t keyword_comport(KeywordArgument& arg, int16_t mode);

// The value rules of printer= (never refused).
void parse_printer_value(const char* value);

void orbit_keyword_option_defaults();
void orbit_keyword_fractal_defaults();
