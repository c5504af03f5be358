// The 3D, stereo and Targa keywords and their settings.
#pragma once
#include <cstdint>

#include "platform/files.h"

#include "files/keyword_frame.h"
#include "files/setting_ranges.h"

// Sixteen words in the order saved images and history records store them.
struct ThreeDSettings {
    int16_t sphere;           // 0 sphere switch
    int16_t x_rot;            // 1 x rotation / longitude start
    int16_t y_rot;            // 2 y rotation / longitude stop
    int16_t z_rot;            // 3 z rotation / latitude start
    int16_t x_scale;          // 4 x scale / latitude stop
    int16_t y_scale;          // 5 y scale / radius
    int16_t roughness;        // 6 height scale, percent
    int16_t waterline;        // 7
    int16_t filltype;         // 8
    int16_t perspective;      // 9 (0 none)
    int16_t x_shift;          // 10
    int16_t y_shift;          // 11
    int16_t light_x;          // 12
    int16_t light_y;          // 13
    int16_t light_z;          // 14
    int16_t smoothing;        // 15
};
constexpr int THREED_WORDS = 16;
// A value of one integer field within the range (as written, before the cut
// to 16 bits) into target; returns mask, or refuses the argument (used by
// the other keyword rows too).
int16_t integer_into(KeywordArgument& arg, int16_t& target, const SettingRange& range, int16_t mask);

// Word k (0..15) of the settings.
int16_t& threed_word(ThreeDSettings& s, int k);

extern ThreeDSettings threed_settings;
extern int16_t threed_ambient, threed_haze, threed_randomize;
extern uint8_t threed_background[3];      // red, green, blue
extern int16_t threed_transparent[2];     // lowest, highest colour
extern uint8_t threed_preview, threed_showbox;
extern int16_t threed_coarse, threed_ray, threed_brief, threed_fullcolor, threed_targa_overlay;
extern uint8_t threed_usegrayscale;
extern double monitorwidth;
extern int16_t truemode;                  // (truecolor is in keyword_state.h)
extern char lightname[file_name_size];
extern int16_t display_3d, overlay_3d;
extern int16_t glasses_stereo, glasses_interocular, glasses_converge;
extern int16_t glasses_crop[4];           // left red, right red, left blue, right blue
extern int16_t glasses_bright[2];         // red, blue
extern int16_t glasses_xyadjust[2];

// Every 3D value back to its default (sphere off), ending with
// reset_3d_defaults.
void reset_3d_settings();
// The surface, light and sphere-dependent defaults, chosen by the current
// sphere switch.
void reset_3d_defaults();

int16_t keyword_3d(KeywordArgument& arg, int16_t mode);
int16_t keyword_sphere(KeywordArgument& arg, int16_t mode);
int16_t keyword_rotation(KeywordArgument& arg, int16_t mode);
int16_t keyword_longitude(KeywordArgument& arg, int16_t mode);
int16_t keyword_latitude(KeywordArgument& arg, int16_t mode);
int16_t keyword_scalexyz(KeywordArgument& arg, int16_t mode);
int16_t keyword_radius(KeywordArgument& arg, int16_t mode);
int16_t keyword_roughness(KeywordArgument& arg, int16_t mode);
int16_t keyword_waterline(KeywordArgument& arg, int16_t mode);
int16_t keyword_filltype(KeywordArgument& arg, int16_t mode);
int16_t keyword_perspective(KeywordArgument& arg, int16_t mode);
int16_t keyword_xyshift(KeywordArgument& arg, int16_t mode);
int16_t keyword_lightsource(KeywordArgument& arg, int16_t mode);
int16_t keyword_smoothing(KeywordArgument& arg, int16_t mode);
int16_t keyword_transparent(KeywordArgument& arg, int16_t mode);
int16_t keyword_preview(KeywordArgument& arg, int16_t mode);
int16_t keyword_showbox(KeywordArgument& arg, int16_t mode);
int16_t keyword_coarse(KeywordArgument& arg, int16_t mode);
int16_t keyword_randomize(KeywordArgument& arg, int16_t mode);
int16_t keyword_ambient(KeywordArgument& arg, int16_t mode);
int16_t keyword_haze(KeywordArgument& arg, int16_t mode);
int16_t keyword_fullcolor(KeywordArgument& arg, int16_t mode);
int16_t keyword_usegrayscale(KeywordArgument& arg, int16_t mode);
int16_t keyword_targa_overlay(KeywordArgument& arg, int16_t mode);
int16_t keyword_brief(KeywordArgument& arg, int16_t mode);
int16_t keyword_ray(KeywordArgument& arg, int16_t mode);
int16_t keyword_monitorwidth(KeywordArgument& arg, int16_t mode);
int16_t keyword_background(KeywordArgument& arg, int16_t mode);
int16_t keyword_lightname(KeywordArgument& arg, int16_t mode);
int16_t keyword_truecolor(KeywordArgument& arg, int16_t mode);
int16_t keyword_truemode(KeywordArgument& arg, int16_t mode);
int16_t keyword_stereo(KeywordArgument& arg, int16_t mode);
int16_t keyword_interocular(KeywordArgument& arg, int16_t mode);
int16_t keyword_converge(KeywordArgument& arg, int16_t mode);
int16_t keyword_crop(KeywordArgument& arg, int16_t mode);
int16_t keyword_bright(KeywordArgument& arg, int16_t mode);
int16_t keyword_xyadjust(KeywordArgument& arg, int16_t mode);

void threed_keyword_option_defaults();
void threed_keyword_fractal_defaults();
