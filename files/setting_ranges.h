// Accepted ranges of the settings whose values reach arithmetic or a written
// file.  Every place where such a value enters (keywords, kvsetup.ini, a
// saved image's record, and the dialogs and text forms) checks it here: a
// keyword outside its range is refused, the INI and a dialog keep the value
// they had, and the image loader reports bad settings and puts the default
// in its place.  The parameter writer writes only values a range holds, so
// that an entry it writes reads back to the same settings.
//
// PELGRAVE_SETTING_RANGES is the one table: one row per range, with the
// keywords (and fields, counted from 1) it bounds, its bounds, and whether
// the setting is an integer ("whole") or a real.  Each row also becomes the
// named constant setting_range::<name>, and setting_range::table lists them
// all in table order.
//
// Why each range is what it is (each is the widest the code computes
// without overflow, and no narrower than stored files use):
//   - image_size: a 16-bit quantity everywhere (rows, columns, tables sized
//     by it), with at least one row and one column;
//   - maxiter: the keyword needs 2; the fast fixed-point loop counts
//     maxiter + 1 iterations in a 32-bit counter, so INT32_MAX is left out;
//   - logmap and distest are negated (a negative value means "below that
//     iteration" and "that colour"), so INT32_MIN is left out;
//   - biomorph is a colour, or -1 for none: a colour below -1 reaches the
//     image unfolded (below -255 boundary tracing then waits for a colour the
//     bitmap cannot hold, and -32768 reads as an interruption);
//   - word: a 16-bit setting takes a 16-bit value; a larger one would be cut
//     to its low 16 bits (65536 would read as 0);
//   - outside is a colour of the palette or one of the eight modes, bailout
//     is the keyword's range (a saved image's 0 is "the type's default"),
//     periodicity is clamped to its range by the keyword;
//   - potential: the maximum colour and the bailout are the 16-bit integers
//     the dialogs edit; the slope is any finite real;
//   - the centre-and-magnification view: the x-magnification factor is
//     written rounded to 4 decimals through a 64-bit integer, so its
//     magnitude stays below 2^63 / 10^4; below a magnification of 2 /
//     DBL_MAX the view's height is no real, above LDBL_MAX the magnification
//     no long double (and a view whose corners or spans no real holds is
//     refused as a whole);
//   - single: the julibrot view values are single-precision reals;
//   - polyphony keeps |value - 1| as its 16-bit count of voices;
//   - makemig: the pieces are named by one character per column and row
//     ("0".."9", "a".."z");
//   - the 3D settings are 16-bit words.  A word any 16-bit value may take
//     (the rotations and the sphere's angles, scales, roughness, perspective,
//     shifts, light, transparent range, eye distance, convergence,
//     brightness, adjust) has the whole 16-bit range: the 3D transform skips
//     a point that no 16-bit screen coordinate holds and holds its pixel
//     shifts to 16 bits.  The others have the ranges their keywords give;
//     the ambient, haze and randomize values also set a light scale and a
//     shift count, which leave no room.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>

struct SettingRange {
    const char* name;       // the constant's name
    const char* keywords;   // the keywords and fields it bounds
    long double low;
    long double high;
    bool whole;             // an integer setting; otherwise a real

    constexpr bool holds(int64_t v) const { return (long double)(v) >= low && (long double)(v) <= high; }
    // A real holds when it is finite and, for an integer setting, truncates
    // to a held integer; for a real setting, when it lies within.
    bool holds_real(long double v) const
    {
        if (!std::isfinite(v))
            return false;
        const long double t = whole ? std::trunc(v) : v;
        return t >= low && t <= high;
    }
};

// X(name, keywords, low, high, whole)
#define PELGRAVE_SETTING_RANGES(X)                                                                           \
    X(image_size, "kvsetup.ini ImageWidth and ImageHeight, a saved image's size", 1, 32767, true)            \
    X(maxiter, "maxiter", 2, 2147483646, true)                                                               \
    X(logmap, "logmap", -2147483647, 2147483647, true)                                                       \
    X(distest, "distest field 1", -2147483647, 2147483647, true)                                             \
    X(biomorph, "biomorph", -1, 32767, true)                                                                 \
    X(word,                                                                                                  \
      "every 16-bit integer field without a row of its own: inside, fillcolor, decomp, distest fields 2-4, " \
      "ranges, rseed, viewwindows fields 4-5, savetime, minstack, tweaklzw, pixelzoom, debugflag, "          \
      "orbitdelay, showdot, hertz, volume, wavetype, attack, decay, sustain, srelease, epsf, translate, "    \
      "plotstyle, halftone, printer fields 2-3, truemode, maxcolorres",                                      \
      -32768, 32767, true)                                                                                   \
    X(outside, "outside", -8, 255, true)                                                                     \
    X(decomp_bailout, "decomp field 2 (also the bailout; 0 for the type's own)", 0, 32767, true)             \
    X(bailout, "bailout", 1, 2100000000, true)                                                               \
    X(periodicity, "periodicity (a larger value is taken as the nearest end)", -255, 255, true)              \
    X(potential_color, "potential field 1 (maximum colour)", -32768, 32767, true)                            \
    X(potential_bailout, "potential field 3 (bailout)", -32768, 32767, true)                                 \
    X(real, "every real field without a row of its own (params, corners, center-mag fields 1-2 and 5-6, "    \
            "proximity, invert, initorbit, miim, mathtolerance, aspectdrift, viewwindows fields 1-2, "       \
            "potential field 2, orbitcorners, julibrotfromto, monitorwidth)",                                \
      -DBL_MAX, DBL_MAX, false)                                                                              \
    X(magnification, "center-mag field 3 (its magnitude; 0 is refused)", 2.0L / DBL_MAX, LDBL_MAX, false)    \
    X(magnification_factor, "center-mag field 4 (x-magnification factor, 0 meaning 1)", -1e14L, 1e14L,       \
      false)                                                                                                 \
    X(single, "julibrot3d fields 2-6, julibroteyes", -FLT_MAX, FLT_MAX, false)                               \
    X(julibrot_zdots, "julibrot3d field 1 (depth slices; its set-up refuses fewer than 1)", -32768, 32767,   \
      true)                                                                                                  \
    X(release, "release, reset", 0, 32767, true)                                                             \
    X(maxhistory, "maxhistory", 0, 32767, true)                                                              \
    X(bfdigits, "bfdigits", 0, 2000, true)                                                                   \
    X(maxlinelength, "maxlinelength", 40, 128, true)                                                         \
    X(cyclerange, "cyclerange (first at most last)", 0, 255, true)                                           \
    X(cyclelimit, "cyclelimit", 2, 256, true)                                                                \
    X(orbitinterval, "orbitinterval (a larger value is taken as the nearest end)", 1, 255, true)             \
    X(polyphony, "polyphony", -32766, 9, true)                                                               \
    X(scalemap, "scalemap (each note; a word beginning with p is a pause)", 0, 12, true)                     \
    X(makemig, "makemig fields 1-2 (columns and rows of pieces)", 1, 36, true)                               \
    X(threed_word,                                                                                           \
      "rotation, longitude, latitude, scalexyz, roughness, perspective, xyshift, lightsource, transparent, " \
      "interocular, converge, bright, xyadjust",                                                             \
      -32768, 32767, true)                                                                                   \
    X(threed_not_negative, "radius, waterline, smoothing", 0, 32767, true)                                   \
    X(threed_filltype, "filltype", -1, 6, true)                                                              \
    X(threed_coarse, "coarse", 3, 2000, true)                                                                \
    X(threed_randomize, "randomize", 0, 7, true)                                                             \
    X(threed_percent, "ambient, haze, crop", 0, 100, true)                                                   \
    X(threed_ray, "ray", 0, 7, true)                                                                         \
    X(threed_background, "background", 0, 255, true)                                                         \
    X(glasses_stereo, "stereo", 0, 4, true)

namespace setting_range {
#define PELGRAVE_SETTING_RANGE_CONSTANT(name, keywords, low, high, whole) \
    inline constexpr SettingRange name{#name, keywords, low, high, whole};
PELGRAVE_SETTING_RANGES(PELGRAVE_SETTING_RANGE_CONSTANT)
#undef PELGRAVE_SETTING_RANGE_CONSTANT

#define PELGRAVE_SETTING_RANGE_ROW(name, keywords, low, high, whole) name,
inline constexpr SettingRange table[] = {PELGRAVE_SETTING_RANGES(PELGRAVE_SETTING_RANGE_ROW)};
#undef PELGRAVE_SETTING_RANGE_ROW
} // namespace setting_range
