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
} // namespace setting_range
