// Accepted ranges of the integer settings that reach arithmetic.  Every place
// where such a value enters (keywords, kvsetup.ini, a saved image's record,
// and the dialogs and text forms) checks it here: a keyword outside its range
// is refused, the INI and a dialog keep the value they had, and the image
// loader reports bad settings and puts the default in its place.
//
// Each range is the widest the code computes without overflow:
//   - the image size is a 16-bit quantity everywhere (rows, columns, tables
//     sized by it), and needs at least one row and one column;
//   - maxiter stops one short of INT32_MAX: the fast fixed-point loop counts
//     maxiter + 1 iterations in a 32-bit counter;
//   - logmap and distest are negated (a negative value means "below that
//     iteration" and "that colour"), so INT32_MIN is left out;
//   - biomorph is a colour, or -1 for none: a colour below -1 reaches the
//     image unfolded (below -255 boundary tracing then waits for a colour the
//     bitmap cannot hold, and -32768 reads as an interruption).
#pragma once
#include <cmath>
#include <cstdint>

struct SettingRange {
    int64_t low;
    int64_t high;
    constexpr bool holds(int64_t v) const { return v >= low && v <= high; }
    // A real holds when it truncates to a held integer (never NaN or an
    // infinity).
    bool holds_real(double v) const { return std::isfinite(v) && std::trunc(v) >= double(low) && std::trunc(v) <= double(high); }
};

namespace setting_range {
inline constexpr SettingRange image_size{1, 32767};
inline constexpr SettingRange maxiter{1, 2147483646};
inline constexpr SettingRange logmap{-2147483647, 2147483647};
inline constexpr SettingRange distest{-2147483647, 2147483647};
inline constexpr SettingRange biomorph{-1, 32767};
// The julibrot's depth slices are a 16-bit word (its set-up refuses a count
// below 1 with a message of its own).
inline constexpr SettingRange julibrot_zdots{-32768, 32767};

// The 3D settings are 16-bit words.  A word any 16-bit value may take (the
// rotations and the sphere's angles, scales, roughness, perspective, shifts,
// light, transparent range, eye distance, convergence, brightness, adjust)
// has the whole 16-bit range: the 3D transform skips a point that no 16-bit
// screen coordinate holds and holds its pixel shifts to 16 bits.  The others
// have the ranges their keywords give; the ambient, haze and randomize
// values also set a light scale and a shift count, which leave no room.
inline constexpr SettingRange threed_word{-32768, 32767};
inline constexpr SettingRange threed_not_negative{0, 32767};   // radius, waterline, smoothing
inline constexpr SettingRange threed_filltype{-1, 6};
inline constexpr SettingRange threed_coarse{3, 2000};
inline constexpr SettingRange threed_randomize{0, 7};
inline constexpr SettingRange threed_percent{0, 100};          // ambient, haze, crop
inline constexpr SettingRange threed_ray{0, 7};
inline constexpr SettingRange threed_background{0, 255};
inline constexpr SettingRange glasses_stereo{0, 4};
} // namespace setting_range
