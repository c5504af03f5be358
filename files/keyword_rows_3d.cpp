/*
 * Turns the 3D, stereo glasses and Targa keyword arguments into global settings. Each keyword
 * function checks its argument first, then stores the value and returns a code for the kind of
 * change, or the result of a refusal with the settings left as they were. Most of them go through
 * small shared helpers that pair a target with a range and a change code. The reset functions put
 * the same globals back to defaults, and keyword_3d runs them, so an accepted 3d argument discards
 * surface and glasses values given before it. Arguments that refine the 3D set-up therefore have
 * to follow it.
 */
#include "files/keyword_rows_3d.h"

#include <cstring>

#include "files/setting_ranges.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

// All words start at zero, which is not the default set: roughness, for one, is 0 here and becomes
// 30 only when reset_3d_defaults runs.
ThreeDSettings threed_settings = {};
int16_t threed_ambient = 20, threed_haze = 0, threed_randomize = 0;
uint8_t threed_background[3] = {51, 153, 200};
int16_t threed_transparent[2] = {0, 0};
uint8_t threed_preview = 0, threed_showbox = 0;
int16_t threed_coarse = 20, threed_ray = 0, threed_brief = 0, threed_fullcolor = 0, threed_targa_overlay = 0;
uint8_t threed_usegrayscale = 0;
double monitorwidth = 10.0;
int16_t truemode = 0;
char lightname[file_name_size] = "kelv001";
int16_t display_3d = 0, overlay_3d = 0;
int16_t glasses_stereo = 0, glasses_interocular = 0, glasses_converge = 0;
// The starting values of crop and brightness are repeated in reset_3d_settings, so a change to one
// place needs the same change in the other.
int16_t glasses_crop[4] = {4, 0, 0, 4};
int16_t glasses_bright[2] = {80, 100};
int16_t glasses_xyadjust[2] = {0, 0};

// Builds a table of the members' addresses and returns a reference into the caller's own struct,
// so writing through it changes s. The table must keep the numbering of the struct: k = 10 gives
// x_shift, and words_into relies on that. k is not checked and must be 0 to 15.
int16_t& threed_word(ThreeDSettings& s, int k)
{
    int16_t* words[THREED_WORDS] = {&s.sphere,    &s.x_rot,     &s.y_rot,       &s.z_rot,
                                    &s.x_scale,   &s.y_scale,   &s.roughness,   &s.waterline,
                                    &s.filltype,  &s.perspective, &s.x_shift,   &s.y_shift,
                                    &s.light_x,   &s.light_y,   &s.light_z,     &s.smoothing};
    return *words[k];
}

namespace {

// Every field an integer (at least `least` of them), each within range as
// written (before the cut to 16 bits).
bool integers_within(const KeywordArgument& arg, int least, const SettingRange& range)
{
    return arg.field_count >= least && (arg.field_count == 0 || all_integers_within(arg, range));
}
// Exactly n fields, each an integer within range.
bool exactly_integers(const KeywordArgument& arg, int n, const SettingRange& range)
{
    return arg.field_count == n && integers_within(arg, n, range);
}
// Looks at the first field alone; a negative yes_no value means it was neither yes nor no, and
// target then keeps its old value.
int16_t yes_no_into(KeywordArgument& arg, int16_t& target, int16_t mask)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    target = arg.yes_no[0];
    return mask;
}
// The byte-sized switches need their own overload, because an int16_t reference cannot bind to a
// uint8_t.
int16_t yes_no_into(KeywordArgument& arg, uint8_t& target, int16_t mask)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    target = uint8_t(arg.yes_no[0]);
    return mask;
}
// Exactly n integers into the words first..first+n-1.
int16_t words_into(KeywordArgument& arg, int first, int n, int16_t mask)
{
    // The count and every value are checked before the first write, so a refused argument never
    // leaves a group half changed.
    if (!exactly_integers(arg, n, setting_range::threed_word))
        return refuse_argument(arg);
    for (int k = 0; k < n; ++k)
        threed_word(threed_settings, first + k) = arg.integer_values[k];
    return mask;
}

} // namespace

// Outside the unnamed namespace because other keyword files call it as well. On refusal target is
// not written.
int16_t integer_into(KeywordArgument& arg, int16_t& target, const SettingRange& range, int16_t mask)
{
    if (!single_integer(arg, range))
        return refuse_argument(arg);
    target = arg.first_integer;
    return mask;
}

// Reads the sphere switch but does not change it, so the caller must set the switch first. Colours
// outside this group, the glasses crop and the preview switches are left alone.
void reset_3d_defaults()
{
    ThreeDSettings& s = threed_settings;
    s.roughness = 30;
    threed_ambient = 20;
    s.waterline = 0;
    s.perspective = 0;
    s.x_shift = s.y_shift = 0;
    glasses_xyadjust[0] = glasses_xyadjust[1] = 0;
    s.smoothing = 0;
    threed_randomize = 0;
    threed_haze = 0;
    threed_background[0] = 51;
    threed_background[1] = 153;
    threed_background[2] = 200;
    // The same words carry different meanings in the two branches: x_rot is a longitude start of
    // 180 for a sphere but a rotation of 60 for a flat surface. Both branches must therefore set
    // every shared word, or a value of the other kind would remain.
    if (s.sphere) {
        s.x_rot = 180;   // longitude 180 to 0
        s.y_rot = 0;
        s.z_rot = -90;   // latitude -90 to 90
        s.x_scale = 90;
        s.y_scale = 100; // radius
        s.filltype = 2;
        s.light_x = 1;
        s.light_y = 1;
        s.light_z = 1;
    } else {
        // The flat surface has its light at (1, -1, 1), where the sphere has (1, 1, 1); fill type
        // 2 is common to both.
        s.x_rot = 60;
        s.y_rot = 30;
        s.z_rot = 0;
        s.x_scale = 90;
        s.y_scale = 90;
        s.filltype = 2;
        s.light_x = 1;
        s.light_y = -1;
        s.light_z = 1;
    }
}

void reset_3d_settings()
{
    threed_preview = 0;
    threed_showbox = 0;
    threed_coarse = 20;
    glasses_crop[0] = 4;
    glasses_crop[1] = 0;
    glasses_crop[2] = 0;
    glasses_crop[3] = 4;
    glasses_bright[0] = 80;
    glasses_bright[1] = 100;
    threed_ray = 0;
    threed_brief = 0;
    // Must come before the call to reset_3d_defaults below, which picks its branch by this switch.
    // With the switch still on, x_rot would end as 180 instead of 60.
    threed_settings.sphere = 0;
    glasses_stereo = glasses_interocular = glasses_converge = 0;
    threed_transparent[0] = threed_transparent[1] = 0;
    reset_3d_defaults();
}

int16_t keyword_3d(KeywordArgument& arg, int16_t)
{
    int16_t on;
    if (std::strcmp(arg.value, "overlay") == 0) {
        on = 1;
        // Without a calc_status of 0 or more, "overlay" still turns 3D on, but acts as a plain
        // yes.
        if (calc_status > -1)
            overlay_3d = 1;
    } else if (arg.yes_no[0] >= 0) {
        on = arg.yes_no[0];
    } else {
        return refuse_argument(arg);
    }
    display_3d = on;
    // Runs for no as well as yes, and only after the value has been accepted; a refused argument
    // has returned by now with all settings intact.
    reset_3d_settings();
    return on ? CHANGE_3D_ON : CHANGE_3D;
}

// Changes the switch alone. The sphere-dependent words keep their current values until
// reset_3d_defaults is called.
int16_t keyword_sphere(KeywordArgument& arg, int16_t)
{
    return yes_no_into(arg, threed_settings.sphere, CHANGE_3D);
}
// Words 1 to 3 are x_rot, y_rot and z_rot. Longitude and latitude below write into the same
// storage, so the later argument wins.
int16_t keyword_rotation(KeywordArgument& arg, int16_t) { return words_into(arg, 1, 3, CHANGE_OPTIONS); }
int16_t keyword_longitude(KeywordArgument& arg, int16_t) { return words_into(arg, 1, 2, CHANGE_3D); }
// Words 3 and 4 are z_rot and x_scale: the values -90 and 90 give z_rot = -90 and x_scale = 90,
// replacing any x scale set earlier.
int16_t keyword_latitude(KeywordArgument& arg, int16_t) { return words_into(arg, 3, 2, CHANGE_3D); }

// Two fields are required and the third is optional; without it roughness keeps its value. Further
// fields are range-checked but not stored.
int16_t keyword_scalexyz(KeywordArgument& arg, int16_t)
{
    if (!integers_within(arg, 2, setting_range::threed_word))
        return refuse_argument(arg);
    threed_settings.x_scale = arg.integer_values[0];
    threed_settings.y_scale = arg.integer_values[1];
    if (arg.field_count >= 3)
        threed_settings.roughness = arg.integer_values[2];
    return CHANGE_3D;
}

// The radius shares y_scale with the second field of scalexyz, so whichever is given last holds.
int16_t keyword_radius(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_settings.y_scale, setting_range::threed_not_negative, CHANGE_3D);
}
int16_t keyword_roughness(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_settings.roughness, setting_range::threed_word, CHANGE_3D);
}
int16_t keyword_waterline(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_settings.waterline, setting_range::threed_not_negative, CHANGE_3D);
}
int16_t keyword_filltype(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_settings.filltype, setting_range::threed_filltype, CHANGE_3D);
}
int16_t keyword_perspective(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_settings.perspective, setting_range::threed_word, CHANGE_OPTIONS);
}
// Words 10 and 11, x_shift and y_shift; lightsource below fills 12 to 14, the three light
// components.
int16_t keyword_xyshift(KeywordArgument& arg, int16_t) { return words_into(arg, 10, 2, CHANGE_OPTIONS); }
int16_t keyword_lightsource(KeywordArgument& arg, int16_t) { return words_into(arg, 12, 3, CHANGE_3D); }
int16_t keyword_smoothing(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_settings.smoothing, setting_range::threed_not_negative, CHANGE_3D);
}

int16_t keyword_transparent(KeywordArgument& arg, int16_t)
{
    if (!integers_within(arg, 1, setting_range::threed_word))
        return refuse_argument(arg);
    // A single value serves as both ends of the range: 5 alone gives 5 and 5, while 5 and 9 give 5
    // and 9.
    threed_transparent[0] = threed_transparent[1] = arg.integer_values[0];
    if (arg.field_count >= 2)
        threed_transparent[1] = arg.integer_values[1];
    return CHANGE_3D;
}

int16_t keyword_preview(KeywordArgument& arg, int16_t) { return yes_no_into(arg, threed_preview, CHANGE_3D); }
int16_t keyword_showbox(KeywordArgument& arg, int16_t) { return yes_no_into(arg, threed_showbox, CHANGE_3D); }
int16_t keyword_coarse(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_coarse, setting_range::threed_coarse, CHANGE_3D);
}
int16_t keyword_randomize(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_randomize, setting_range::threed_randomize, CHANGE_3D);
}
int16_t keyword_ambient(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_ambient, setting_range::threed_percent, CHANGE_3D);
}
int16_t keyword_haze(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_haze, setting_range::threed_percent, CHANGE_3D);
}
int16_t keyword_fullcolor(KeywordArgument& arg, int16_t) { return yes_no_into(arg, threed_fullcolor, CHANGE_3D); }
int16_t keyword_usegrayscale(KeywordArgument& arg, int16_t)
{
    return yes_no_into(arg, threed_usegrayscale, CHANGE_3D);
}
int16_t keyword_targa_overlay(KeywordArgument& arg, int16_t)
{
    return yes_no_into(arg, threed_targa_overlay, CHANGE_3D);
}
int16_t keyword_brief(KeywordArgument& arg, int16_t) { return yes_no_into(arg, threed_brief, CHANGE_3D); }
int16_t keyword_ray(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, threed_ray, setting_range::threed_ray, CHANGE_3D);
}

int16_t keyword_monitorwidth(KeywordArgument& arg, int16_t)
{
    if (!single_real(arg, setting_range::real))
        return refuse_argument(arg);
    monitorwidth = arg.real_values[0];
    return CHANGE_3D;
}

// All three components are needed. The cast keeps only the low 8 bits, so the range tested here
// has to stay within 0 to 255.
int16_t keyword_background(KeywordArgument& arg, int16_t)
{
    if (!exactly_integers(arg, 3, setting_range::threed_background))
        return refuse_argument(arg);
    for (int k = 0; k < 3; ++k)
        threed_background[k] = uint8_t(arg.integer_values[k]);
    return CHANGE_3D;
}

int16_t keyword_lightname(KeywordArgument& arg, int16_t mode)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    // The name is stored only during first initialisation or from a parameter entry. In other
    // modes a valid name is accepted without effect, and the return value is the same either way.
    if (first_time_init || mode == MODE_PAR_ENTRY)
        std::strcpy(lightname, arg.value);
    return CHANGE_NOTHING;
}

int16_t keyword_truecolor(KeywordArgument& arg, int16_t) { return yes_no_into(arg, truecolor, CHANGE_OPTIONS); }

int16_t keyword_truemode(KeywordArgument& arg, int16_t)
{
    // "i" or a word beginning with "iter" (iterates), or 1, gives 1; 2 and 3
    // themselves, any other integer 0; a value that is neither is refused.
    if (std::strcmp(arg.value, "i") == 0 || std::strncmp(arg.value, "iter", 4) == 0) {
        truemode = 1;
    } else if (single_integer(arg, setting_range::word)) {
        truemode = arg.first_integer >= 1 && arg.first_integer <= 3 ? arg.first_integer : int16_t(0);
    } else {
        return refuse_argument(arg);
    }
    return CHANGE_OPTIONS;
}

// The glasses keywords from here on report CHANGE_OPTIONS rather than CHANGE_3D.
int16_t keyword_stereo(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, glasses_stereo, setting_range::glasses_stereo, CHANGE_OPTIONS);
}
int16_t keyword_interocular(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, glasses_interocular, setting_range::threed_word, CHANGE_OPTIONS);
}
int16_t keyword_converge(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, glasses_converge, setting_range::threed_word, CHANGE_OPTIONS);
}

// Takes exactly four values, stored in the order given: 4, 0, 0, 4 would restore the defaults.
int16_t keyword_crop(KeywordArgument& arg, int16_t)
{
    if (!exactly_integers(arg, 4, setting_range::threed_percent))
        return refuse_argument(arg);
    for (int k = 0; k < 4; ++k)
        glasses_crop[k] = arg.integer_values[k];
    return CHANGE_OPTIONS;
}

int16_t keyword_bright(KeywordArgument& arg, int16_t)
{
    if (!exactly_integers(arg, 2, setting_range::threed_word))
        return refuse_argument(arg);
    glasses_bright[0] = arg.integer_values[0];
    glasses_bright[1] = arg.integer_values[1];
    return CHANGE_OPTIONS;
}

// Unlike crop and brightness, this pair is cleared by reset_3d_defaults itself, so either reset
// function returns it to 0, 0.
int16_t keyword_xyadjust(KeywordArgument& arg, int16_t)
{
    if (!exactly_integers(arg, 2, setting_range::threed_word))
        return refuse_argument(arg);
    glasses_xyadjust[0] = arg.integer_values[0];
    glasses_xyadjust[1] = arg.integer_values[1];
    return CHANGE_OPTIONS;
}

// Kept apart from the 3D resets: an accepted 3d argument leaves truecolor and truemode as they
// are.
void threed_keyword_option_defaults()
{
    truecolor = 0;
    truemode = 0;
}

// Clears the two mode switches itself because reset_3d_settings does not touch them; that call
// then restores the flat-surface defaults.
void threed_keyword_fractal_defaults()
{
    display_3d = 0;
    overlay_3d = 0;
    reset_3d_settings();
}
