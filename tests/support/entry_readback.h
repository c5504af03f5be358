// Whether a parameter entry reads back: the entry written from some
// settings and the entry written again after reading it hold the same
// settings.  Every token must be the same, except that entry names are
// compared without regard to case (the name keywords read them in lower
// case, and entries are found so) and the view is compared as its six
// corners, to a thousandth of its size (the calculation set-up of an
// integer type puts the corners on its fixed-point grid, which moves the
// centre by a part of a pixel), and the palette as its colours, each
// component to 1 (its text draws runs of colours as lines, which the writer
// lets stray by 1).
#pragma once
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "files/corner_conversions.h"
#include "files/keyword_rows_palette.h"
#include "services/palette.h"

namespace entry_readback {

// The keyword tokens of an entry (its first line and closing brace left
// out), continuation lines joined as the reader joins them.
inline std::vector<std::string> tokens(const std::string& entry)
{
    std::istringstream lines(entry);
    std::string line, joined;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first) {
            first = false;   // the name line
            continue;
        }
        if (line == "  }")
            break;
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            joined += line.substr(std::min<size_t>(2, line.size()));
        } else {
            joined += line.substr(std::min<size_t>(2, line.size())) + " ";
        }
    }
    std::vector<std::string> out;
    std::istringstream in(joined);
    std::string token;
    while (in >> token)
        out.push_back(token);
    return out;
}

inline std::vector<long double> numbers_of(const std::string& value)
{
    std::vector<long double> out;
    std::string field;
    std::istringstream in(value);
    while (std::getline(in, field, '/'))
        out.push_back(std::strtold(field.c_str(), nullptr));
    return out;
}

// The six corners (xmin, xmax, ymin, ymax, x3rd, y3rd) of a center-mag= or
// corners= token; false for another token.
inline bool view_of(const std::string& token, long double corners[6])
{
    if (token.rfind("corners=", 0) == 0) {
        const std::vector<long double> v = numbers_of(token.substr(8));
        if (v.size() != 4 && v.size() != 6)
            return false;
        const long double c[6] = {v[0], v[1], v[2], v[3], v.size() == 6 ? v[4] : v[0], v.size() == 6 ? v[5] : v[2]};
        std::copy(c, c + 6, corners);
        return true;
    }
    if (token.rfind("center-mag=", 0) == 0) {
        const std::vector<long double> v = numbers_of(token.substr(11));
        if (v.size() < 3)
            return false;
        const ViewCorners kept = view_corners();
        center_mag_to_corners(double(v[0]), double(v[1]), v[2], v.size() > 3 ? double(v[3]) : 1.0,
                              v.size() > 4 ? double(v[4]) : 0.0, v.size() > 5 ? double(v[5]) : 0.0);
        const ViewCorners got = view_corners();
        set_view_corners(kept);
        std::copy(got.c, got.c + 6, corners);
        return true;
    }
    return false;
}

// The colours of two palette texts (colors= without "@") agree to 1 in
// every component.
inline bool same_palette(const std::string& a, const std::string& b)
{
    if (a.rfind("colors=", 0) != 0 || b.rfind("colors=", 0) != 0 || a[7] == '@' || b[7] == '@')
        return false;
    uint8_t kept[256][3], pa[256][3];
    std::memcpy(kept, color_palette, sizeof kept);
    const bool read_a = read_palette_text(a.c_str() + 7);
    std::memcpy(pa, color_palette, sizeof pa);
    const bool read_b = read_palette_text(b.c_str() + 7);
    bool near = read_a && read_b;
    for (int k = 0; k < 256 && near; ++k)
        for (int m = 0; m < 3 && near; ++m)
            near = std::abs(int(pa[k][m]) - int(color_palette[k][m])) <= 1;
    std::memcpy(color_palette, kept, sizeof kept);
    return near;
}

inline std::string lower_name_value(const std::string& token)
{
    for (const char* key : {"formulaname=", "lname=", "ifs="})
        if (token.rfind(key, 0) == 0) {
            std::string out = token;
            std::transform(out.begin(), out.end(), out.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            return out;
        }
    return token;
}

// Empty when the two entries hold the same settings; otherwise what
// differs first.
inline std::string difference(const std::string& a, const std::string& b)
{
    const std::vector<std::string> ta = tokens(a), tb = tokens(b);
    if (ta.size() != tb.size())
        return "the entries hold " + std::to_string(ta.size()) + " and " + std::to_string(tb.size()) + " tokens";
    for (size_t k = 0; k < ta.size(); ++k) {
        if (lower_name_value(ta[k]) == lower_name_value(tb[k]))
            continue;
        if (same_palette(ta[k], tb[k]))
            continue;
        long double ca[6], cb[6];
        if (view_of(ta[k], ca) && view_of(tb[k], cb)) {
            const long double size =
                std::max({std::fabs(ca[1] - ca[0]), std::fabs(ca[3] - ca[2]), std::fabs(ca[4] - ca[0]),
                          std::fabs(ca[5] - ca[2]), std::fabs(ca[1] - ca[4]), std::fabs(ca[3] - ca[5])});
            bool near = std::isfinite(size);
            for (int i = 0; i < 6 && near; ++i)
                near = std::fabs(ca[i] - cb[i]) <= size * 1e-3L;
            if (near)
                continue;
        }
        return "\"" + ta[k] + "\" reads back as \"" + tb[k] + "\"";
    }
    return "";
}

}  // namespace entry_readback
