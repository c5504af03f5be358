// The palette, text colour and output keywords and their settings
// (color_state and color_file are in files/color_map_files.h, minstack in
// state/engine_state.h).
#pragma once
#include <cstdint>

#include "files/keyword_frame.h"
#include "state/keyword_state.h"

extern int16_t map_given_for_3d;      // a map named by colors= while 3D is on
// text_colors (the textcolors keyword) is in state/keyword_state.h.
extern int16_t cyclelimit;            // 55
extern char recordcolors;             // 'a'
extern int16_t maxlinelength;         // 72 (initial value)
extern int16_t dither;
extern int16_t savetime;
extern int16_t fastrestore;
extern int16_t askvideo;
extern int16_t tplus, noninterlaced;
extern int16_t maxcolorres;           // 8
extern int16_t pixelzoom;
extern int16_t tweaklzw[2];

int16_t keyword_colors(KeywordArgument& arg, int16_t mode);
int16_t keyword_recordcolors(KeywordArgument& arg, int16_t mode);
int16_t keyword_maxlinelength(KeywordArgument& arg, int16_t mode);
int16_t keyword_comment(KeywordArgument& arg, int16_t mode);
int16_t keyword_textcolors(KeywordArgument& arg, int16_t mode);
int16_t keyword_cyclerange(KeywordArgument& arg, int16_t mode);
int16_t keyword_cyclelimit(KeywordArgument& arg, int16_t mode);
int16_t keyword_dither(KeywordArgument& arg, int16_t mode);
int16_t keyword_savetime(KeywordArgument& arg, int16_t mode);
int16_t keyword_minstack(KeywordArgument& arg, int16_t mode);
int16_t keyword_fastrestore(KeywordArgument& arg, int16_t mode);
int16_t keyword_askvideo(KeywordArgument& arg, int16_t mode);
int16_t keyword_tplus(KeywordArgument& arg, int16_t mode);
int16_t keyword_noninterlaced(KeywordArgument& arg, int16_t mode);
int16_t keyword_maxcolorres(KeywordArgument& arg, int16_t mode);
int16_t keyword_pixelzoom(KeywordArgument& arg, int16_t mode);
int16_t keyword_tweaklzw(KeywordArgument& arg, int16_t mode);
int16_t keyword_ramvideo(KeywordArgument& arg, int16_t mode);

// The palette text of colors= (base-64 triplets, "<n>" interpolation) into
// color_palette: true when the whole text was valid.
bool read_palette_text(const char* text);
// Component i (1..n) of a run "<n>" read from the value start to the value
// end.
int palette_run_value(int start, int end, int i, int n);

void palette_keyword_option_defaults();
void palette_keyword_fractal_defaults();
