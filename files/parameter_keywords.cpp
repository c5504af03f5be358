#include "files/parameter_keywords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/calc_setup.h"
#include "engine/drawing.h"
#include "files/color_map_files.h"
#include "formulas/bignum/bignum.h"
#include "files/corner_conversions.h"
#include "files/drawn_parameters.h"
#include "files/entry_search.h"
#include "files/image_info.h"
#include "files/image_load.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_view.h"
#include "files/quoted_names.h"
#include "files/save_names.h"
#include "files/setting_ranges.h"
#include "files/utilities.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/palette.h"
#include "special/ant.h"
#include "special/cellular.h"
#include "special/plasma.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// A name no entry can hold: nothing of the entry is written, and the first
// such name says why.
void refuse_file_name(ParameterLineBuffer& b, const char* keyword, std::string_view name, const char* fault)
{
    if (b.refusal.empty())
        b.refusal = std::string("the ") + keyword + " name " + file_name_shown(name) + " " + fault;
}

// The shortest "%g" text (6 digits or more) of a real, or of a
// single-precision real, that reads back as that very value and, read as a
// real, within the range of its kind (the largest single-precision real
// takes 10 digits: its 9 read as a real lie past it).
template <class Real>
std::string shortest_text(Real v)
{
    constexpr int most = std::numeric_limits<double>::max_digits10;
    for (int digits = 6;; ++digits) {
        const std::string text = format("%.*g", digits, double(v));
        const double read = std::strtod(text.c_str(), nullptr);
        if (digits >= most ||
            (Real(read) == v && !(std::fabs(read) > double(std::numeric_limits<Real>::max()))))
            return text;
    }
}
std::string real_text(double v) { return shortest_text(v); }
std::string single_text(float v) { return shortest_text(v); }

const char* plain_name(const char* name) { return name[0] == '*' ? name + 1 : name; }

bool type_is(const char* name) { return std::strcmp(plain_name(current_type_entry->name), name) == 0; }

char palette_digit(int v)
{
    if (v < 10)
        return char('0' + v);
    if (v < 36)
        return char('A' + v - 10);
    return char(v + 59);
}

const char* symmetry_word(int16_t code)
{
    switch (code) {
    case 1: return "xaxis";
    case 2: return "yaxis";
    case 3: return "xyaxis";
    case 4: return "origin";
    case 5: return "pi";
    default: return "none";
    }
}

// The x-magnification factor as an entry writes it: 4 decimals above 0.5.
double factor_as_written(double factor)
{
    if (std::fabs(factor) <= 0.5)
        return factor;
    const double magnitude = double(long(std::fabs(factor) * 10000 + 0.5)) * 0.0001;
    return factor < 0 ? -magnitude : magnitude;
}

// Whether the center-mag keyword reads a view of this magnification in
// reals (its digits ask for no arbitrary precision).
bool center_mag_read_in_reals(long double mag) { return !wants_arbitrary_precision(decimal_exponent(mag) + 4); }

// The factor, rotation and skew after the centre and magnification: the
// factor rounded to 4 decimals above 0.5; written only when the view is not
// plain.  A rotation or skew of zero (the conversion gives zero for a third
// corner on xmin and ymin within the corners' rounding) is written "0",
// never "-0".
void emit_view_factors(std::string& text, double factor, double rotation, double skew)
{
    if (rotation == 0)
        rotation = 0;
    if (skew == 0)
        skew = 0;
    factor = factor_as_written(factor);
    if (factor != 1 || rotation != 0 || skew != 0) {
        emit_float_value(text, 1, factor, std::fabs(factor) < 1 ? 4 : 5);
        if (rotation != 0 || skew != 0)
            emit_float_value(text, 1, rotation, 18);
        if (skew != 0)
            emit_float_value(text, 1, skew, 18);
    }
}

// True when the centre-magnification form of the view reads back: a
// magnification and a factor the center-mag keyword takes, a finite
// rotation and skew.  Otherwise the view is written as its corners.
bool center_mag_reads_back(long double mag, double factor, double rotation, double skew)
{
    return setting_range::magnification.holds_real(std::fabs(mag)) &&
           setting_range::magnification_factor.holds_real(factor) && std::isfinite(rotation) &&
           std::isfinite(skew);
}

ViewCorners center_mag_corners(const std::string& center_mag);

// True when the view of these corners is finite and has an area; the
// current view is put back.
bool corners_have_area(const ViewCorners& corners)
{
    const ViewCorners kept = view_corners();
    set_view_corners(corners);
    const bool area = view_is_finite() && view_has_area();
    set_view_corners(kept);
    return area;
}

// The view in arbitrary precision as its centre and magnification, with the
// digits that keep a pixel step apart; nothing when that form would not read
// back.
std::optional<std::string> center_mag_big_text(int16_t digits)
{
    BignumStackMark stack;
    const BigOffset cx = bf_stack_temp(), cy = bf_stack_temp();
    double factor, rotation, skew;
    long double mag;
    corners_to_center_mag_bf(cx, cy, &mag, &factor, &rotation, &skew);
    if (!center_mag_reads_back(mag, factor, rotation, skew))
        return std::nullopt;
    // A text the center-mag keyword reads in reals is made square by the
    // set-up when its factor lies within the drift, also where the factor
    // held lies just outside and its decimals bring it in (1.0200195 as
    // 1.02): the entry holds the square view it draws.
    const bool in_reals = center_mag_read_in_reals(mag);
    if (in_reals && aspect_made_square(factor_as_written(factor)))
        factor = factor < 0 ? -1 : 1;
    std::string text = " center-mag=";
    if (in_reals) {
        // Read in reals: the centre's reals, in the digits that read back
        // (the pixel step's few would move it with every writing).
        text += real_text(double(bf_to_long_double(cx))) + "/" + real_text(double(bf_to_long_double(cy)));
    } else {
        emit_bf_value(text, 0, cx, digits);
        emit_bf_value(text, 1, cy, digits);
    }
    text += format("/%.7Lg", mag);
    emit_view_factors(text, factor, rotation, skew);
    // A text read in reals must describe a view reals draw (its corners
    // apart once the set-up brings it into the plane), or the corners are
    // written.
    if (in_reals && !corners_have_area(center_mag_corners(text)))
        return std::nullopt;
    return text;
}

bool corners_text_has_area(const std::string& corners);

// The Bigfloat corners as a corners text, with `digits` digits.
std::string big_corners_text(int16_t digits)
{
    std::string text = " corners=";
    const uint16_t* c = view_corners_big;
    emit_bf_value(text, 0, c[0], digits);
    for (int k = 1; k < 4; ++k)
        emit_bf_value(text, 1, c[k], digits);
    if (bf_compare(c[4], c[0]) != 0 || bf_compare(c[5], c[2]) != 0) {
        emit_bf_value(text, 1, c[4], digits);
        emit_bf_value(text, 1, c[5], digits);
    }
    return text;
}

// The fields of a corners text: where each starts in `values` (the text
// after its "="), and its real; their count.
int corner_fields(const std::string& values, const char* texts[6], double v[6])
{
    int n = 0;
    for (const char* p = values.c_str(); n < 6 && *p != '\0'; ++n) {
        char* end = nullptr;
        texts[n] = p;
        v[n] = std::strtod(p, &end);
        p = *end == '/' ? end + 1 : end;
    }
    return n;
}

// True when a corners text, read as the corners keyword reads it in an
// entry (which starts in reals), describes a view with an area.  The
// arbitrary precision it would be read in is tried, and the current one put
// back.
bool corners_text_reads_with_area(const std::string& corners)
{
    const std::string values = corners.substr(corners.find('=') + 1);
    const char* texts[6] = {};
    double v[6] = {};
    const int n = corner_fields(values, texts, v);
    const int places = corners_reading_places(texts, v, n);
    if (places == 0)
        return corners_text_has_area(corners);
    BignumLayoutTrial trial;
    bf_math = 0;
    return read_corners_in_arbitrary_precision(texts, n, places);
}

// The view in arbitrary precision: the centre or the corners as Bigfloat
// texts with the digits that keep a pixel step apart.  The corners keyword
// reads corners in the precision of their digits, where those of a very
// thin view can leave it no height (or width): the corners then get more
// digits, up to those a Bigfloat carries, until the view they describe
// keeps its area.
std::string big_view_text()
{
    const int16_t digits = pixel_step_digits_bf(0);
    if (use_center_mag != 0)
        if (std::optional<std::string> text = center_mag_big_text(digits))
            return *text;
    std::string text = big_corners_text(digits);
    for (int16_t more = 1; digits >= 0 && !corners_text_reads_with_area(text); ++more) {
        if (digits + more > bf_decimals) {
            text = big_corners_text(digits);
            break;
        }
        text = big_corners_text(int16_t(digits + more));
    }
    return text;
}

// The first six numbers of a keyword text " name=a/b/...", into v (each
// read straight into its type, as the keyword reads it); their count.
template <class Real>
int values_of_text(const std::string& text, Real v[6])
{
    int n = 0;
    const char* p = text.c_str() + text.find('=') + 1;
    for (; n < 6 && *p != '\0'; ++n) {
        char* end = nullptr;
        if constexpr (std::is_same_v<Real, double>)
            v[n] = std::strtod(p, &end);
        else
            v[n] = std::strtold(p, &end);
        p = *end == '/' ? end + 1 : end;
    }
    return n;
}

// The values of a corners text (xmin, xmax, ymin, ymax, then x3rd and y3rd
// when given, else xmin and ymin).
ViewCorners corners_of_text(const std::string& corners)
{
    double v[6] = {0, 0, 0, 0, 0, 0};
    const int n = values_of_text(corners, v);
    if (n < 6) {
        v[4] = v[0];
        v[5] = v[2];
    }
    return {{v[0], v[1], v[2], v[3], v[4], v[5]}};
}

bool corners_text_has_area(const std::string& corners) { return corners_have_area(corners_of_text(corners)); }

// True when every value of a corners text reads back as the very corner it
// was printed from (a view such as -11/11/-11/11).
bool corners_text_is_exact(const std::string& corners)
{
    const ViewCorners got = corners_of_text(corners), view = view_corners();
    return std::equal(got.c, got.c + 6, view.c);
}

// The real view as its corners: the x values with the digits that keep
// xmin, xmax and x3rd apart, the y values likewise; the third corner only
// when it is not (xmin, ymin).  A view whose edges nearly lie on one line
// gets more digits, up to 17, until the corners read back as a view with
// an area (and, with `until`, until it holds for the text).
std::string corners_text(const std::function<bool(const std::string&)>& until = nullptr)
{
    const int16_t dx = coordinate_digits(view_xmin, view_xmax, view_x3rd);
    const int16_t dy = coordinate_digits(view_ymin, view_ymax, view_y3rd);
    const bool third = view_x3rd != view_xmin || view_y3rd != view_ymin;
    std::string text;
    for (int16_t more = 0;; ++more) {
        const int16_t mx = int16_t(std::min(17, dx + more)), my = int16_t(std::min(17, dy + more));
        text = " corners=";
        emit_float_value(text, 0, view_xmin, mx);
        emit_float_value(text, 1, view_xmax, mx);
        emit_float_value(text, 1, view_ymin, my);
        emit_float_value(text, 1, view_ymax, my);
        if (third) {
            emit_float_value(text, 1, view_x3rd, mx);
            emit_float_value(text, 1, view_y3rd, my);
        }
        if ((mx == 17 && my == 17) || (corners_text_has_area(text) && (!until || until(text))))
            return text;
    }
}

// The corners that a center-mag text describes, read as the keyword reads
// them (the magnification in extended precision, the rest as reals).
ViewCorners center_mag_corners(const std::string& center_mag)
{
    double v[6] = {0, 0, 0, 1, 0, 0};
    long double extended[6] = {};
    values_of_text(center_mag, v);
    values_of_text(center_mag, extended);
    const ViewCorners kept = view_corners();
    center_mag_to_corners(v[0], v[1], extended[2], v[3], v[4], v[5]);
    const ViewCorners got = view_corners();
    set_view_corners(kept);
    return got;
}

// The corners a view's text (corners or center-mag) describes.
ViewCorners view_of_text(const std::string& text)
{
    return text.rfind(" corners=", 0) == 0 ? corners_of_text(text) : center_mag_corners(text);
}

// True when the view that a center-mag text describes has the very corners
// of the current view.
bool center_mag_is_exact(const std::string& center_mag)
{
    const ViewCorners got = center_mag_corners(center_mag), view = view_corners();
    return std::equal(got.c, got.c + 6, view.c);
}

// True when the view that a center-mag text describes lies within a part of
// a pixel of the current one (within 1e-4 of its size) and has an area: its centre,
// magnification and factor have fewer digits than its corners, and a view
// whose edges nearly lie on one line has no good centre-magnification form
// at all (its angle between them is lost to rounding).
bool center_mag_is_near(const std::string& center_mag)
{
    const ViewCorners got = center_mag_corners(center_mag), view = view_corners();
    const double* c = view.c;
    const double size = std::max({std::fabs(c[1] - c[0]), std::fabs(c[3] - c[2]), std::fabs(c[4] - c[0]),
                                  std::fabs(c[5] - c[2]), std::fabs(c[1] - c[4]), std::fabs(c[3] - c[5])});
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(got.c[i] - c[i]) <= size * 1e-4))
            return false;
    return corners_have_area(got);
}

// The significant digits of a printed number.
int significant_digits(const std::string& text)
{
    int n = 0;
    bool started = false;
    for (char c : text) {
        if (c == 'e')
            break;
        if (c >= '1' && c <= '9')
            started = true;
        if (started && c >= '0' && c <= '9')
            ++n;
    }
    return n;
}

// A centre coordinate in "%g", without the digits below the place of the
// last digit of its corners (a, b, c) as the corners form would print them:
// those digits are the rounding of the corners to the calculation's grid,
// which every drawing of the entry would change again.
std::string centre_text(double value, double a, double b, double c)
{
    const std::string g = format("%g", value);
    const std::string held = centre_coordinate_text(value, a, b, c, coordinate_digits(a, b, c));
    return significant_digits(held) < significant_digits(g) ? held : g;
}

// The smaller of the view's pixel steps across and down (the set-up's
// delta_min, of the view itself).
double view_pixel_step()
{
    const long double A = ydots - 1, B = xdots - 1;
    const long double dx = ((long double)view_xmax - view_x3rd) / B, dy = ((long double)view_ymax - view_y3rd) / A;
    const long double dx2 = ((long double)view_x3rd - view_xmin) / A, dy2 = ((long double)view_y3rd - view_ymin) / B;
    return std::min(std::max(std::fabs(double(dx)), std::fabs(double(dx2))),
                    std::max(std::fabs(double(dy)), std::fabs(double(dy2))));
}

// The real view as its centre and magnification, or as its corners.
std::string real_view_text()
{
    const std::string corners = corners_text();
    double cx, cy, factor, rotation, skew;
    long double mag;
    if (use_center_mag != 0)
        corners_to_center_mag(&cx, &cy, &mag, &factor, &rotation, &skew);
    // (A magnification whose digits ask for arbitrary precision would be
    // read as a view in arbitrary precision.)
    if (use_center_mag != 0 && center_mag_reads_back(mag, factor, rotation, skew) && center_mag_read_in_reals(mag)) {
        std::string text = " center-mag=";
        if (view_pixel_step() <= 6e-05)
            text += format("%+20.17lf/%+20.17lf", cx, cy);
        else
            text += centre_text(cx, view_xmin, view_xmax, view_x3rd) + "/" +
                    centre_text(cy, view_ymin, view_ymax, view_y3rd);
        text += format("/%.7Lg", mag);
        emit_view_factors(text, factor, rotation, skew);
        // The centre-magnification form holds fewer digits than the
        // corners: a view whose corners text holds it exactly is written
        // so when the centre-magnification text would not give it back.
        if (center_mag_is_near(text) && (!corners_text_is_exact(corners) || center_mag_is_exact(text)))
            return text;
    }
    return corners;
}

// The text of the view as its entry draws it.  The set-up moves the view a
// text describes (onto its fixed-point grid, into its plane), so the text of
// the view drawn can differ from the text drawn: the texts are followed from
// one to the text of the view it draws until one comes again, and the first
// of that cycle (in the order of their characters) is written.  The image
// drawn from the entry starts within the same cycle and writes the same
// text.  At most `most` texts are followed.  A centre and magnification that
// keep moving (a grid coarser than the centre's digits moves the centre with
// every drawing; a turned view drifts) give way after 8 to the corners,
// which the grid keeps; corners are followed through 40, since a view that
// each drawing moves by less (by half the last move, as an inverted one can
// be) reaches its cycle later.  A text the set-up would draw in another
// arithmetic gives way to the text it was reached from, which the set-up
// draws here; a first text drawn so is kept, and says so in `drawn`.  With
// in_float, the texts are drawn as in floating point from the start.
struct DrawnText {
    std::string text;
    ViewDrawn drawn = ViewDrawn::drawn_here;
};
std::optional<DrawnText> drawn_view_text(const std::function<std::string()>& text_of_view, bool in_float,
                                         size_t most)
{
    const ViewCorners held = view_corners();
    std::vector<std::string> texts = {text_of_view()};
    while (texts.size() < most) {
        const std::string& text = texts.back();
        ViewCorners drawn = view_of_text(text);
        const ViewDrawn how = view_as_drawn(drawn, in_float);
        // A text whose view the set-up would draw in another arithmetic is
        // reached from the one before it, which the set-up draws here (and
        // moves to this view there): that one is written, and its image
        // follows the same texts.
        if (how != ViewDrawn::drawn_here)
            return texts.size() > 1 ? DrawnText{texts[texts.size() - 2]} : DrawnText{text, how};
        set_view_corners(drawn);
        std::string next = text_of_view();
        set_view_corners(held);
        const auto again = std::find(texts.begin(), texts.end(), next);
        if (again != texts.end())
            return DrawnText{*std::min_element(again, texts.end())};
        texts.push_back(std::move(next));
    }
    return std::nullopt;
}

// True when the keyword of a view text reads it in reals.
bool view_text_read_in_reals(const std::string& text)
{
    if (text.rfind(" corners=", 0) == 0) {
        const std::string values = text.substr(text.find('=') + 1);
        const char* texts[6] = {};
        double v[6] = {};
        const int n = corner_fields(values, texts, v);
        return corners_reading_places(texts, v, n) == 0;
    }
    long double v[6] = {0, 0, 1, 0, 0, 0};
    values_of_text(text, v);
    return center_mag_read_in_reals(v[2]);
}

// The text of a view that the set-up draws in arbitrary precision at any
// digits: the text its image in arbitrary precision writes, with the real
// copy of the view that image draws.  A text the keywords read in reals is
// drawn from its reals, which the set-up moves again: the texts are followed
// (8 at the most) until one is drawn as itself, which its entry and its
// image write again.
std::pair<std::string, ViewCorners> text_in_arbitrary_precision(const ViewCorners& corners, bool in_float)
{
    auto drawn = [in_float](const ViewCorners& view) {
        BignumLayoutTrial trial;
        const ViewCorners held = view_corners();
        const int16_t status = calc_status;
        take_view_into_arbitrary_precision(view, in_float);
        std::pair<std::string, ViewCorners> out{big_view_text(), view_corners()};
        set_view_corners(held);
        calc_status = status;
        return out;
    };
    std::pair<std::string, ViewCorners> out = drawn(corners);
    for (int k = 0; k < 8 && view_text_read_in_reals(out.first); ++k) {
        std::pair<std::string, ViewCorners> next = drawn(view_of_text(out.first));
        if (next.first == out.first)
            break;
        out = std::move(next);
    }
    return out;
}

// The real view of an entry: its text, whether it is drawn in floating
// point where the image's was not, and the corners it is drawn with.  A
// tolerance finer than the digits of the texts meet would draw them in
// another arithmetic: the corners get the digits that keep them in the
// image's, up to all of them; where none do and the fixed-point grid is
// what fails, the entry is drawn in floating point (it says so, with
// float=y, from the start), and its texts are followed so.  Where the real
// steps stray at every digit count, the entry is drawn in arbitrary
// precision, and holds the text of that drawing.
struct EntryView {
    std::string text;
    bool in_float = false;
    ViewCorners drawn = {};
};
EntryView followed_entry_view()
{
    auto text_drawn = [](bool in_float) {
        std::optional<DrawnText> view = drawn_view_text(real_view_text, in_float, 8);
        return view ? view : drawn_view_text([] { return corners_text(); }, in_float, 40);
    };
    auto digits_kept = [](bool in_float) {
        auto drawn_here = [in_float](const std::string& text) {
            ViewCorners drawn = view_of_text(text);
            return view_as_drawn(drawn, in_float) == ViewDrawn::drawn_here;
        };
        return drawn_view_text([&] { return corners_text(drawn_here); }, in_float, 40);
    };
    auto drawn_here = [](const std::optional<DrawnText>& v) { return v && v->drawn == ViewDrawn::drawn_here; };
    std::optional<DrawnText> view = text_drawn(false);
    bool in_float = false;
    if (view && !drawn_here(view)) {
        const bool grid_fails = view->drawn == ViewDrawn::drawn_in_float;
        view = digits_kept(false);
        if (!drawn_here(view) && grid_fails) {
            in_float = true;
            view = text_drawn(true);
            if (view && !drawn_here(view))
                view = digits_kept(true);
        }
    }
    EntryView out{view ? view->text : corners_text(), in_float};
    out.drawn = view_of_text(out.text);
    if (view && view->drawn == ViewDrawn::drawn_in_arbitrary_precision)
        std::tie(out.text, out.drawn) = text_in_arbitrary_precision(out.drawn, in_float);
    else
        view_as_drawn(out.drawn, in_float);
    return out;
}

// What the drawing of the view `corners` takes from it (the grid's corners
// and steps in fixed point, the corners and the real steps otherwise), where
// the set-up draws it in the image's arithmetic.
std::optional<DrawnGrid> grid_of_view(const ViewCorners& corners)
{
    ViewCorners drawn = corners;
    DrawnGrid grid;
    if (view_as_drawn(drawn, false, &grid) != ViewDrawn::drawn_here)
        return std::nullopt;
    return grid;
}

// The image an entry's view must draw: what its drawing takes from its
// view, its corners as the set-up leaves them among it (which a drawing
// that places its points through them takes also on the grid).
struct DrawnImage {
    DrawnGrid grid;
};

// True when the view `corners` is drawn as `image` is.
bool view_draws(const ViewCorners& corners, const DrawnImage& image)
{
    const std::optional<DrawnGrid> grid = grid_of_view(corners);
    if (!grid || !same_drawing(*grid, image.grid))
        return false;
    if (image.grid.fixed && image.grid.takes_corners)
        return std::equal(grid->corners.c, grid->corners.c + 6, image.grid.corners.c);
    return true;
}

// True when the keywords take a view text, read it in reals and draw it as
// `image` is drawn.
bool text_draws(const std::string& text, const DrawnImage& image)
{
    if (!view_text_read_in_reals(text))
        return false;
    if (text.rfind(" center-mag=", 0) == 0) {
        double v[6] = {0, 0, 1, 1, 0, 0};
        long double extended[6] = {0, 0, 1, 1, 0, 0};
        const int n = values_of_text(text, v);
        values_of_text(text, extended);
        if (n < 3 || extended[2] == 0 ||
            !center_mag_reads_back(extended[2], n > 3 ? v[3] : 1, n > 4 ? v[4] : 0, n > 5 ? v[5] : 0))
            return false;
    }
    const ViewCorners read = view_of_text(text);
    return corners_have_area(read) && view_draws(read, image);
}

// A closed range of reals.
struct Span {
    long double low, high;
    bool holds(long double v) const { return v >= low && v <= high; }
    Span meet(const Span& o) const { return {std::max(low, o.low), std::min(high, o.high)}; }
    // The range narrowed about its middle to a part of its width.
    Span narrowed(long double part) const
    {
        const long double middle = (low + high) / 2, half = (high - low) / 2 * part;
        return {middle - half, middle + half};
    }
};

// A text of `value` with n significant digits: "%g", or without the
// exponent where that is shorter (50, not 5e+01).
std::string digits_text(long double value, int n)
{
    std::string text = format("%.*Lg", n, value);
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        const int exponent = std::atoi(text.c_str() + e + 1);
        const std::string plain = format("%.*Lf", std::max(0, n - 1 - exponent), value);
        if (plain.size() < text.size())
            text = plain;
    }
    return text;
}

long double read_text(const std::string& text, bool extended)
{
    return extended ? std::strtold(text.c_str(), nullptr) : std::strtod(text.c_str(), nullptr);
}

// The real with the fewest significant digits within `span`, as a text the
// keyword reads into it (a real, or with `extended` an extended real): the
// middle of the span rounded to the fewest digits that keep it inside.  (Of
// the numbers of n digits, the one nearest the middle lies inside whenever
// one does.)
std::optional<std::string> fewest_digits_within(const Span& span, bool extended)
{
    if (!(span.low <= span.high) || !std::isfinite(span.low) || !std::isfinite(span.high))
        return std::nullopt;
    if (span.holds(0))
        return std::string("0");
    const long double middle = (span.low + span.high) / 2, half = (span.high - span.low) / 2;
    long double unit = std::pow(10.0L, std::floor(std::log10(std::fabs(middle)))) * 10;
    for (int n = 1; n <= (extended ? 21 : 17); ++n) {
        // (The rounding reckoned first, the text written only where it can
        // lie inside.)
        unit /= 10;
        if (std::fabs(std::round(middle / unit) * unit - middle) > half * 1.001L + unit * 1e-6L)
            continue;
        const std::string text = digits_text(middle, n);
        if (span.holds(read_text(text, extended)))
            return text;
    }
    return std::nullopt;
}

// The reals that round to the real v: half its spacing either way.
Span rounding_to(double v)
{
    const long double below = v - (long double)std::nextafter(v, -INFINITY);
    const long double above = (long double)std::nextafter(v, INFINITY) - v;
    return {v - below / 2, v + above / 2};
}

// The texts of n digits within `span`, the nearest its middle first: at
// most `most` of them.
std::vector<std::string> decimals_within(const Span& span, int n, size_t most)
{
    std::vector<std::string> out;
    if (!(span.low <= span.high) || !std::isfinite(span.low) || !std::isfinite(span.high))
        return out;
    if (span.holds(0))
        return {"0"};
    const long double middle = (span.low + span.high) / 2;
    const long double unit = std::pow(10.0L, std::floor(std::log10(std::fabs(middle))) - n + 1);
    const long double nearest = std::round(middle / unit);
    const long double slack = (span.high - span.low) * 0.001L + unit * 1e-6L;
    for (long k = 0; k < long(4 * most) && out.size() < most; ++k) {
        const long double m = nearest + ((k & 1) != 0 ? (k + 1) / 2 : -(k / 2));
        if (!(m * unit >= span.low - slack && m * unit <= span.high + slack))
            continue;
        const std::string text = digits_text(m * unit, n);
        if (span.holds(read_text(text, false)) && std::find(out.begin(), out.end(), text) == out.end())
            out.push_back(text);
    }
    return out;
}

// A centre-magnification text and the length of its fields.
struct CenterMagText {
    std::string text;
    size_t length;
    bool operator<(const CenterMagText& o) const { return length < o.length; }
};
CenterMagText center_mag_of(const std::vector<std::string>& fields)
{
    CenterMagText out{" center-mag=", 0};
    for (size_t k = 0; k < fields.size(); ++k) {
        out.text += (k > 0 ? "/" : "") + fields[k];
        out.length += fields[k].size();
    }
    return out;
}

// The first of `texts` (the shortest first, of the 16 shortest) that
// draws `image`.
std::optional<std::string> first_drawing(std::vector<CenterMagText> texts, const DrawnImage& image)
{
    std::stable_sort(texts.begin(), texts.end());
    for (size_t k = 0; k < texts.size() && k < 16; ++k)
        if (text_draws(texts[k].text, image))
            return texts[k].text;
    return std::nullopt;
}

// The centre-magnification texts, with the fewest digits, of a view drawn
// on the fixed-point grid without rotation or skew.  The grid holds xmin
// and ymax to half its unit and the steps to half theirs (a drawing that
// takes the corners holds xmin and ymax as reals, exactly), so the centre
// lies within a span around xmin plus half the width, and so on.  For each
// count of digits of the centre, the magnification (and the factor) that
// go with it; with a factor of 1 where one gives the grid.  (Spans are
// taken narrower where rounding at their edges keeps a text from the
// grid.)
std::optional<std::string> fixed_center_mag_text(const DrawnImage& image, bool square_form)
{
    const DrawnGrid& g = image.grid;
    const long double one = g.one, A = ydots - 1, B = xdots - 1;
    if (xdots < 2 || ydots < 2 || g.steps_fixed[0] <= 0 || g.steps_fixed[2] <= 0 || g.steps_fixed[1] != 0 ||
        g.steps_fixed[3] != 0)
        return std::nullopt;
    auto around = [&](int32_t fixed, long double scale) {
        return Span{(fixed - 0.5L) * scale, (fixed + 0.5L) * scale};
    };
    for (long double part : {0.9999L, 0.9L, 0.5L}) {
        Span X = around(g.corners_fixed[0], 1 / one).narrowed(part);
        Span Y = around(g.corners_fixed[3], 1 / one).narrowed(part);
        if (g.takes_corners) {
            X = rounding_to(image.grid.corners.c[0]).narrowed(part);
            Y = rounding_to(image.grid.corners.c[3]).narrowed(part);
        }
        const Span W = around(g.steps_fixed[0], B / (2 * one)).narrowed(part);
        const Span H = around(g.steps_fixed[2], A / (2 * one)).narrowed(part);
        auto minus_x = [&X](long double x) { return Span{x - X.high, x - X.low}; };   // the half widths
        auto y_minus = [&Y](long double y) { return Span{Y.low - y, Y.high - y}; };   // the half heights
        // The centres of each count of digits, the shortest first.  (The
        // texts are gathered shortest first: one whose centre alone comes
        // past the shortest text found, by more than two characters, is
        // not looked at.)
        auto centres = [](const Span& span, size_t most) {
            std::vector<std::string> out;
            for (int n = 1; n <= 17; ++n)
                for (std::string& t : decimals_within(span, n, most))
                    if (std::find(out.begin(), out.end(), t) == out.end())
                        out.push_back(std::move(t));
            std::stable_sort(out.begin(), out.end(),
                             [](const std::string& l, const std::string& r) { return l.size() < r.size(); });
            return out;
        };
        size_t best = std::numeric_limits<size_t>::max() - 4;
        std::vector<CenterMagText> found;
        auto consider = [&](CenterMagText t) {
            best = std::min(best, t.length);
            found.push_back(std::move(t));
        };
        if (square_form) {
            // With a factor of 1 (h = 0.75 w).
            const Span Hs = H.meet({W.low * 0.75L, W.high * 0.75L});
            if (Hs.low > 0)
                for (const std::string& cx : centres({X.low + Hs.low / 0.75L, X.high + Hs.high / 0.75L}, 8)) {
                    if (cx.size() + 2 > best + 2)
                        break;
                    const Span w = minus_x(read_text(cx, false));
                    const Span hx = Span{w.low * 0.75L, w.high * 0.75L}.meet(Hs);
                    for (int ny = 1; ny <= 17 && hx.low > 0 && cx.size() + size_t(ny) + 1 <= best + 2; ++ny)
                        for (const std::string& cy : decimals_within({Y.low - hx.high, Y.high - hx.low}, ny, 8)) {
                            const Span h = hx.meet(y_minus(read_text(cy, false)));
                            if (h.low > 0 && cx.size() + cy.size() + 1 <= best + 2)
                                if (const std::optional<std::string> mag =
                                        fewest_digits_within({1 / h.high, 1 / h.low}, true))
                                    consider(center_mag_of({cx, cy, *mag}));
                        }
                }
            if (std::optional<std::string> text = first_drawing(found, image))
                return text;
            continue;
        }
        // With a factor.
        const std::vector<std::string> ys = centres({Y.low - H.high, Y.high - H.low}, 4);
        for (const std::string& cx : centres({X.low + W.low, X.high + W.high}, 4)) {
            if (cx.size() + 3 > best + 2)
                break;
            const Span w = minus_x(read_text(cx, false)).meet(W);
            for (const std::string& cy : ys) {
                if (!(w.low > 0) || cx.size() + cy.size() + 2 > best + 2)
                    break;
                const Span h = y_minus(read_text(cy, false)).meet(H);
                if (!(h.low > 0))
                    continue;
                const std::optional<std::string> mag = fewest_digits_within({1 / h.high, 1 / h.low}, true);
                if (!mag)
                    continue;
                const double held = double(1.0L / read_text(*mag, true));
                if (const std::optional<std::string> factor =
                        fewest_digits_within({held / (0.75L * w.high), held / (0.75L * w.low)}, false))
                    consider(center_mag_of({cx, cy, *mag, *factor}));
            }
        }
        if (std::optional<std::string> text = first_drawing(found, image))
            return text;
    }
    return std::nullopt;
}

// The centre-magnification texts, with the fewest digits, of a view drawn
// in reals without rotation or skew: the drawing takes its corners and
// steps, so its texts give its very corners.  The half height h (a real
// near half the height) gives the centre's y by the reals that round to
// ymin and ymax, and the magnification by those that round to h; the half
// width w likewise the centre's x; with a factor of 1 where w is h / 0.75,
// else the factor whose 0.75 times gives w.
std::optional<std::string> float_center_mag_text(const DrawnImage& image, bool square_form)
{
    const double* c = image.grid.corners.c;
    if (!(c[1] > c[0]) || !(c[3] > c[2]))
        return std::nullopt;
    // The reals next to v, k places either way.
    auto near = [](double v) {
        std::vector<double> out = {v};
        double up = v, down = v;
        for (int k = 0; k < 3; ++k) {
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
            out.push_back(up);
            out.push_back(down);
        }
        return out;
    };
    auto shortest = [](const Span& span) { return fewest_digits_within(span, false); };
    // The centre whose edges, half either way of it, round to a and b.
    auto in_centre = [&](double a, double b, double half) {
        const Span ra = rounding_to(a), rb = rounding_to(b);
        return shortest(Span{ra.low + half, ra.high + half}.meet({rb.low - half, rb.high - half}));
    };
    std::vector<CenterMagText> square, factored;
    // (The half widths with a centre, for the texts with a factor.)
    std::vector<std::pair<double, std::string>> widths;
    for (double w : near((c[1] - c[0]) / 2))
        if (w > 0 && !square_form)
            if (std::optional<std::string> cx = in_centre(c[0], c[1], w))
                widths.emplace_back(w, std::move(*cx));
    for (double h : near((c[3] - c[2]) / 2)) {
        if (!(h > 0))
            continue;
        const std::optional<std::string> cy = in_centre(c[2], c[3], h);
        if (!cy)
            continue;
        const Span r = rounding_to(h);
        std::optional<std::string> mag = fewest_digits_within({1 / r.high, 1 / r.low}, true);
        if (!mag || double(1.0L / read_text(*mag, true)) != h)
            continue;
        const double square_w = h / 0.75;
        if (square_form) {
            if (const std::optional<std::string> cx = in_centre(c[0], c[1], square_w))
                square.push_back(center_mag_of({*cx, *cy, *mag}));
            continue;
        }
        for (const auto& [w, cx] : widths) {
            for (double q : near(h / w)) {
                if (!(q > 0) || h / q != w)
                    continue;
                const Span rq = rounding_to(q);
                const std::optional<std::string> f = fewest_digits_within({rq.low / 0.75L, rq.high / 0.75L}, false);
                if (f && 0.75 * double(read_text(*f, false)) == q)
                    factored.push_back(center_mag_of({cx, *cy, *mag, *f}));
            }
        }
    }
    return first_drawing(square_form ? square : factored, image);
}

// The texts of one field of a view with 1 to `most` significant digits, the
// shortest first, each value (as the keyword reads it) once; with each, the
// digits it was printed with.
struct FieldTexts {
    std::vector<std::string> texts;
    std::vector<int> digits;
};
FieldTexts field_texts(long double value, bool extended, int most, bool with_zero = false)
{
    FieldTexts out;
    if (value == 0 || with_zero) {
        out.texts = {"0"};
        out.digits = {1};
        if (value == 0)
            return out;
    }
    std::vector<long double> read = out.texts.empty() ? std::vector<long double>{} : std::vector<long double>{0};
    for (int n = 1; n <= most; ++n) {
        const std::string text = digits_text(value, n);
        const long double r = read_text(text, extended);
        if (std::find(read.begin(), read.end(), r) == read.end()) {
            read.push_back(r);
            out.texts.push_back(text);
            out.digits.push_back(n);
        }
    }
    return out;
}

// The text of each field chosen (an index into its texts).
using FieldChoice = std::vector<size_t>;

// The choice of one text of each field, shortest first, whose total length
// is least and for which `draws` holds.  At most `budget` choices are tried;
// past it (or with no budget), the fields take a common count of digits,
// the fewest that draws, and then each field in turn the fewest of its own.
std::optional<FieldChoice> fewest_digits(const std::vector<FieldTexts>& fields,
                                         const std::function<bool(const FieldChoice&)>& draws, size_t budget)
{
    const size_t count = fields.size();
    std::vector<size_t> least(count + 1, 0), most(count + 1, 0);
    for (size_t k = count; k-- > 0;) {
        size_t shortest = fields[k].texts.front().size(), longest = 0;
        for (const std::string& t : fields[k].texts) {
            shortest = std::min(shortest, t.size());
            longest = std::max(longest, t.size());
        }
        least[k] = least[k + 1] + shortest;
        most[k] = most[k + 1] + longest;
    }
    FieldChoice choice(count, 0);
    size_t tried = 0;
    std::function<bool(size_t, size_t)> search = [&](size_t k, size_t length) -> bool {
        if (k == count)
            return length == 0 && (++tried, draws(choice));
        for (size_t i = 0; i < fields[k].texts.size() && tried < budget; ++i) {
            const size_t own = fields[k].texts[i].size();
            if (own > length || length - own < least[k + 1] || length - own > most[k + 1])
                continue;
            choice[k] = i;
            if (search(k + 1, length - own))
                return true;
        }
        return false;
    };
    for (size_t length = least[0]; length <= most[0] && tried < budget; ++length)
        if (search(0, length))
            return choice;
    if (budget > 0 && tried < budget)
        return std::nullopt;

    // The texts of a common count of digits, then each field's fewest.
    int deepest = 1;
    for (const FieldTexts& f : fields)
        deepest = std::max(deepest, f.digits.back());
    for (int n = 1; n <= deepest; ++n) {
        for (size_t k = 0; k < count; ++k) {
            choice[k] = 0;
            for (size_t i = 0; i < fields[k].texts.size(); ++i)
                if (fields[k].digits[i] <= n)
                    choice[k] = i;
        }
        if (!draws(choice))
            continue;
        for (size_t k = 0; k < count; ++k) {
            const size_t kept = choice[k];
            for (size_t i = 0; i < kept; ++i) {
                choice[k] = i;
                if (draws(choice))
                    break;
                choice[k] = kept;
            }
        }
        return choice;
    }
    return std::nullopt;
}

// How many choices a view's search tries before it takes the common digits.
constexpr size_t digit_search_budget = 2000;

// A view text of the given fields chosen with the fewest digits that draw
// `image`.
std::optional<std::string> fewest_view_text(const char* keyword, const std::vector<FieldTexts>& fields,
                                            const DrawnImage& image, size_t budget = digit_search_budget)
{
    auto text_of = [&](const FieldChoice& choice) {
        std::string text = keyword;
        for (size_t k = 0; k < fields.size(); ++k)
            text += (k > 0 ? "/" : "") + fields[k].texts[choice[k]];
        return text;
    };
    const std::optional<FieldChoice> choice = fewest_digits(
        fields, [&](const FieldChoice& c) { return text_draws(text_of(c), image); }, budget);
    if (!choice)
        return std::nullopt;
    return text_of(*choice);
}

// The centre-magnification text of the view `drawn` with the fewest digits
// that draw `image`: the centre and magnification alone where a factor of 1
// draws it, else with the factor, and with the rotation and skew of a
// turned view.  The fields are the view's own, rounded.
std::optional<std::string> fewest_center_mag_text(const ViewCorners& drawn, const DrawnImage& image)
{
    const ViewCorners kept = view_corners();
    set_view_corners(drawn);
    double x, y, f, rotation, skew;
    long double mag;
    corners_to_center_mag(&x, &y, &mag, &f, &rotation, &skew);
    set_view_corners(kept);
    long double cx = x, cy = y, factor = f;
    // (A view without rotation or skew in extended precision, whose digits
    // come nearer its corners: 2/3 is 0.6666666666666667.)
    const double* c = drawn.c;
    if (c[4] == c[0] && c[5] == c[2]) {
        const long double w = (long double)c[1] - c[0], h = (long double)c[3] - c[2];
        cx = ((long double)c[0] + c[1]) * 0.5L;
        cy = ((long double)c[2] + c[3]) * 0.5L;
        mag = 2.0L / h;
        factor = h / (0.75L * w);
        rotation = skew = 0;
        if (mag < 0) {
            mag = -mag;
            rotation = 180;
        }
    }
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(mag) || !std::isfinite(factor) ||
        !std::isfinite(rotation) || !std::isfinite(skew))
        return std::nullopt;
    // (A centre, rotation or skew near 0 may be 0: the set-up's grid moves
    // the view's own.)
    const FieldTexts all[6] = {field_texts(cx, false, 17, true),       field_texts(cy, false, 17, true),
                               field_texts(mag, true, 21),             field_texts(factor, false, 17),
                               field_texts(rotation, false, 17, true), field_texts(skew, false, 17, true)};
    // The fields written: 3 (a factor of 1), 4, and for a turned view 5
    // (no skew) or 6.
    const std::vector<size_t> forms =
        rotation == 0 && skew == 0 ? std::vector<size_t>{3, 4} : std::vector<size_t>{5, 6};
    const bool plain = c[4] == c[0] && c[5] == c[2] && rotation == 0;
    for (size_t written : forms) {
        // A view without rotation or skew: the texts its grid or its
        // corners allow (no others give them); a turned view: its fields
        // rounded.
        const std::optional<std::string> text =
            !plain ? fewest_view_text(" center-mag=", std::vector<FieldTexts>(all, all + written), image)
            : image.grid.fixed ? fixed_center_mag_text(image, written == 3)
                               : float_center_mag_text(image, written == 3);
        if (text)
            return text;
    }
    return std::nullopt;
}

// The corners text of the view `drawn` with the fewest digits that draw
// `image`: each corner is drawn (nearly) by itself, so each takes in turn
// the fewest digits that keep the drawing.
std::optional<std::string> fewest_corners_text(const ViewCorners& drawn, const DrawnImage& image)
{
    const bool third = drawn.c[4] != drawn.c[0] || drawn.c[5] != drawn.c[2];
    std::vector<FieldTexts> fields;
    for (int k = 0; k < (third ? 6 : 4); ++k)
        fields.push_back(field_texts(drawn.c[k], false, 17));
    return fewest_view_text(" corners=", fields, image, 0);
}

// True when the image shows its type's own view (as the type keyword gives
// it, drawn).
bool image_of_type_view(const DrawnImage& image)
{
    const float* d = current_type_entry->corner_defaults;
    return view_draws({{d[0], d[1], d[2], d[3], d[0], d[2]}}, image);
}

// The real view of an entry, written with the digits its drawing needs.
// The text the set-up's moves are followed to (followed_entry_view, the
// form and digits the writer chooses for the view) is kept where it draws
// the image as it is drawn: on the fixed-point grid the grid's corners and
// steps (and, for a drawing that places its points through the corners,
// those corners), otherwise the corners and the coordinate tables in reals.  Where it does not, the view is written with
// the fewest digits of each field that draw it so: as its centre and
// magnification where the view has that form (as its corners only where no
// such text draws it), as its corners otherwise.  A view in that form keeps
// it also where corners were followed to; the type's own view keeps the
// followed text wherever it draws the image.  The image the entry draws is
// drawn alike and writes the same text.  A view the set-up moves with every
// drawing, or draws in another arithmetic, and a type whose drawing takes
// no corners keep the followed text.
EntryView entry_view()
{
    const ViewCorners held = view_corners();
    const std::optional<DrawnGrid> grid = grid_of_view(held);
    if (!grid || (current_type_entry->fractal_flags & FT_NO_CORNERS) != 0)
        return followed_entry_view();
    const DrawnImage image{*grid};
    // The texts are chosen from the view as the drawing takes it, so that
    // the image the entry draws, drawn alike, chooses the same: on the grid
    // from the grid's own corners (but where the type takes the corners
    // too), otherwise from the corners drawn.
    const ViewCorners drawn = grid->fixed && !grid->takes_corners ? grid->grid_corners() : grid->corners;
    // (A view that the set-up draws otherwise from the corners it leaves
    // has no text that gives its drawing.)
    if (!view_draws(drawn, image))
        return followed_entry_view();
    EntryView followed = followed_entry_view();
    if (followed.in_float)
        return followed;
    auto written = [&](const std::string& text) {
        EntryView out{text, false, view_of_text(text)};
        view_as_drawn(out.drawn);
        return out;
    };
    const bool center_mag = followed.text.rfind(" center-mag=", 0) == 0;
    const bool followed_draws = text_draws(followed.text, image);
    if (followed_draws && (center_mag || use_center_mag == 0 || image_of_type_view(image)))
        return followed;
    if (use_center_mag != 0)
        if (std::optional<std::string> text = fewest_center_mag_text(drawn, image))
            return written(*text);
    if (followed_draws)
        return followed;
    set_view_corners(drawn);
    const std::string corners = corners_text();
    set_view_corners(held);
    if (text_draws(corners, image))
        return written(corners);
    if (std::optional<std::string> text = fewest_corners_text(drawn, image))
        return written(*text);
    return followed;
}

// The third parameter of vorksjulia as the releases before 1825 held it:
// reading an entry of such a release turns 0 into 2 and adds 1 to any
// other value, so the value read back is the one written from.
double vorks_parameter_of_release(double p)
{
    if (p == 2)
        return 0;
    const double held = p - 1;
    return held != 0 ? held : std::numeric_limits<double>::denorm_min();
}

// The seed an image drawn from the clock's seed took, when its type seeds
// itself without an rseed (plasma, diffusion; ant and cellular where their
// parameters ask for random numbers): each drawing takes the seed and
// counts it on by one, so the image holds the seed after the one it took.
// Nothing for settings not drawn (an entry made of the settings given, not
// of an image), and for a seed that the type's own parameter gives.
std::optional<int16_t> clock_seed_used()
{
    const bool image = (makepar_mode != 0 && restore_name[0] != '\0') || calc_status >= 2;
    if (rseed_given != 0 || !image)
        return std::nullopt;
    const double* p = param_values;
    const bool seeded = type_is("diffusion") || (type_is("plasma") && plasma_draws_from_rseed(p)) ||
                        (type_is("ant") && ant_draws_from_rseed(p)) ||
                        (type_is("cellular") && cellular_draws_random_row(p));
    if (!seeded)
        return std::nullopt;
    return int16_t(uint16_t(uint32_t(rseed) - 1));
}

// The seed the entry writes: the one given, or the one an image drawn from
// the clock's seed took (see clock_seed_used); nothing otherwise.
std::optional<int16_t> seed_written()
{
    return rseed_given != 0 ? std::optional<int16_t>(rseed) : clock_seed_used();
}

void emit_params(ParameterLineBuffer& b, int16_t reset_to)
{
    const int16_t prompt_type = (type_is("julibrot")) ? julibrot_orbit_type : fractal_type;
    int p = -1;
    for (int k = 9; k >= 0 && p < 0; --k)
        if (prompt_type >= 0 && param_prompt_for_type(prompt_type, int16_t(k), nullptr) != 0)
            p = k;
    if (p < 0)
        return;
    std::string text = " params=";
    const bool tenths = type_is("cellular") || type_is("ant");
    // As the drawing uses them (and writes them back).
    double drawn[10];
    std::copy(param_values, param_values + 10, drawn);
    parameters_as_drawn(drawn, seed_written());
    for (int k = 0; k <= p; ++k) {
        if (k > 0)
            text += '/';
        const double value =
            k == 2 && type_is("vorksjulia") && reset_to < 1825 ? vorks_parameter_of_release(drawn[k]) : drawn[k];
        if (tenths)
            text += format("%.1f", value);
        else if (debugflag == 750)
            text += format("%.17Lg", static_cast<long double>(value));
        else
            text += format("%.17g", value);
    }
    emit_parameter_text(b, text);
}

// Items of the fractal, view and colouring settings (all but a 3D
// transform of a file writes them).
void emit_fractal_items(ParameterLineBuffer& b)
{
    // (The release the entry needs is judged on the view it draws.  A trial
    // writing looks only for a refusal, which no view gives: it takes none.)
    const std::optional<EntryView> view =
        bf_math == 0 && !b.trial ? std::optional<EntryView>(entry_view()) : std::nullopt;
    const ViewCorners held = view_corners();
    if (view)
        set_view_corners(view->drawn);
    const bool compat = needs_compat_mode() != 0;
    set_view_corners(held);
    int16_t reset_to = program_version;
    if (compat && release < reset_to)
        reset_to = release;
    emit_parameter_text(b, " reset");
    emit_parameter_text(b, format("=%d", reset_to));
    emit_parameter_text(b, format(" type=%s", plain_name(current_type_entry->name)));

    if (type_is("julibrot")) {
        emit_parameter_text(b, format(" julibrotfromto=%s/%s/%s/%s", real_text(julibrot_ranges[0]).c_str(),
                                      real_text(julibrot_ranges[1]).c_str(), real_text(julibrot_ranges[2]).c_str(),
                                      real_text(julibrot_ranges[3]).c_str()));
        const JulibrotView& v = julibrot_view;
        if (!(v.zdots == 128 && v.origin == 8 && v.depth == 8 && v.height == 7 && v.width == 10 && v.dist == 24))
            emit_parameter_text(b, format(" julibrot3d=%d/%s/%s/%s/%s/%s", v.zdots, single_text(v.origin).c_str(),
                                          single_text(v.depth).c_str(), single_text(v.height).c_str(),
                                          single_text(v.width).c_str(), single_text(v.dist).c_str()));
        // Written when it differs from the default a reset gives it (2.5),
        // so that it reads back.
        if (v.eyes != 2.5f)
            emit_parameter_text(b, format(" julibroteyes=%s", single_text(v.eyes).c_str()));
        // (A julibrot of the other arithmetic iterates the default's twin,
        // which orbitname names alike.)
        if (julibrot_orbit_type >= 0 && julibrot_orbit_type < num_fractal_types) {
            const char* orbit = plain_name(fractalspecific[julibrot_orbit_type].name);
            if (std::strcmp(orbit, fractalspecific[default_julibrot_orbit_type].name) != 0)
                emit_parameter_text(b, format(" orbitname=%s", orbit));
        }
        static const char* const modes[] = {"", "lefteye", "righteye", "red-blue"};
        if (julibrot_3d_mode >= 1 && julibrot_3d_mode <= 3)
            emit_parameter_text(b, format(" 3dmode=%s", modes[julibrot_3d_mode]));
    }
    if (type_is("formula")) {
        emit_entry_file_keyword(b, "formulafile", formulafile, formulaname, ENTRY_FORMULA);
        emit_parameter_text(b, format(" formulaname=%s", formulaname));
        if (uses_ismand != 0)
            emit_parameter_text(b, format(" ismand=%c", ismand != 0 ? 'y' : 'n'));
    }
    if (type_is("lsystem")) {
        emit_entry_file_keyword(b, "lfile", lfile, lname, ENTRY_LSYSTEM);
        emit_parameter_text(b, format(" lname=%s", lname));
    }
    if (type_is("ifs") || type_is("ifs3d")) {
        emit_entry_file_keyword(b, "ifsfile", ifsfile, ifs_name, ENTRY_IFS);
        emit_parameter_text(b, format(" ifs=%s", ifs_name));
    }
    if (type_is("julia_inverse")) {
        static const char* const methods[] = {"breadth", "depth", "walk"};
        emit_parameter_text(b, format(" miim=%s/%s", methods[miim_method >= 0 && miim_method <= 2 ? miim_method : 0],
                                      miim_side != 0 ? "right" : "left"));
    }
    emit_parameter_text(b, put_function_names());
    if (passes != 'g')
        emit_parameter_text(b, format(" passes=%c", passes));
    // The stop pass is guessing's (the keyword takes it after "g" only).
    if (guess_stop_pass != 0 && passes == 'g')
        emit_parameter_text(b, format(" passes=%c%c", passes, char('0' + guess_stop_pass)));

    if (view)
        emit_parameter_text(b, view->text);
    else if (!b.trial)
        emit_parameter_text(b, big_view_text());
    emit_params(b, reset_to);

    if (init_orbit_mode == 2)
        emit_parameter_text(b, " initorbit=pixel");
    else if (init_orbit_mode == 1)
        emit_parameter_text(b, format(" initorbit=%s/%s", real_text(init_orbit_value.x).c_str(),
                                      real_text(init_orbit_value.y).c_str()));
    if (float_math != 0 || (view && view->in_float))
        emit_parameter_text(b, " float=y");
    if (maxiter != 150)
        emit_parameter_text(b, format(" maxiter=%ld", long(maxiter)));
    if (bailout != 0 && !(potential_on != 0 && potential[2] != 0))
        emit_parameter_text(b, format(" bailout=%ld", long(bailout)));
    if (bailoutest != 0) {
        static const char* const tests[] = {"mod", "real", "imag", "or", "and", "manh", "manr"};
        emit_parameter_text(b, format(" bailoutest=%s", tests[bailoutest >= 1 && bailoutest <= 6 ? bailoutest : 0]));
    }
    if (fillcolor != -1)
        emit_parameter_text(b, format(" fillcolor=%d", fillcolor));
    if (inside != 1) {
        const char* word = nullptr;
        switch (inside) {
        case -1: word = "maxiter"; break;
        case -59: word = "zmag"; break;
        case -60: word = "bof60"; break;
        case -61: word = "bof61"; break;
        case -100: word = "epsiloncross"; break;
        case -101: word = "startrail"; break;
        case -102: word = "period"; break;
        case -103: word = "fmod"; break;
        case -104: word = "atan"; break;
        default: break;
        }
        emit_parameter_text(b, word != nullptr ? format(" inside=%s", word) : format(" inside=%d", inside));
    }
    // (Above 2 it also keeps mandel and julia from their finest fixed
    // point, whose plane is smaller: written, so that the entry draws in
    // the same plane.)
    if (proximity != 0.01 && (inside == -100 || inside == -103 || outside == -7 || proximity > 2.0))
        emit_parameter_text(b, format(" proximity=%s", real_text(proximity).c_str()));
    if (outside != -1) {
        static const char* const words[] = {"real", "imag", "mult", "summ", "atan", "fmod", "tdis"};
        if (outside <= -2 && outside >= -8)
            emit_parameter_text(b, format(" outside=%s", words[-outside - 2]));
        else
            emit_parameter_text(b, format(" outside=%d", outside));
    }
    if (logmap != 0 && ranges_count == 0) {
        if (logmap == -1)
            emit_parameter_text(b, " logmap=old");
        else if (logmap == 1)
            emit_parameter_text(b, " logmap=yes");
        else
            emit_parameter_text(b, format(" logmap=%ld", long(logmap)));
        if (log_mode == 1 || log_mode == 2)
            emit_parameter_text(b, format(" logmode=%s", log_mode == 1 ? "fly" : "table"));
    }
    if (potential_on != 0) {
        // Every reader holds the values to their ranges; the clamp keeps a
        // value from anywhere else from converting out of range.
        auto held = [](double v, const SettingRange& r) {
            return std::isfinite(v) ? int(std::clamp<double>(v, double(r.low), double(r.high))) : 0;
        };
        emit_parameter_text(b, format(" potential=%d/%s/%d", held(potential[0], setting_range::potential_color),
                                      real_text(potential[1]).c_str(), held(potential[2], setting_range::potential_bailout)));
        if (potential_16bit != 0)
            emit_parameter_text(b, "/16bit");
    }
    if (invert[0] != 0)
        emit_parameter_text(b, format(" invert=%s/%s/%s", real_text(invert[0]).c_str(), real_text(invert[1]).c_str(),
                                      real_text(invert[2]).c_str()));
    if (decomp[0] != 0)
        emit_parameter_text(b, format(" decomp=%d", decomp[0]));
    if (distest_value != 0)
        emit_parameter_text(b, format(" distest=%ld/%d/%d/%d", long(distest_value), distest_width,
                                      distest_reference[0] != 0 ? distest_reference[0] : xdots,
                                      distest_reference[1] != 0 ? distest_reference[1] : ydots));
    if (olddemmcolors != 0)
        emit_parameter_text(b, " olddemmcolors=y");
    if (biomorph != -1)
        emit_parameter_text(b, format(" biomorph=%d", biomorph));
    if (finattract != 0)
        emit_parameter_text(b, " finattract=y");
    if (forced_symmetry != 999) {
        if (forced_symmetry == 1000 && !b.trial)
            show_engine_message(0, "Regenerate before <b> to get correct symmetry");
        emit_parameter_text(b, format(" symmetry=%s", symmetry_word(forced_symmetry)));
    }
    if (periodicity_check != 1)
        emit_parameter_text(b, format(" periodicity=%d", periodicity_check));
    if (std::optional<int16_t> seed = seed_written())
        emit_parameter_text(b, format(" rseed=%d", int(*seed)));
    if (ranges_count != 0) {
        std::string text = " ranges=";
        for (int k = 0; k < ranges_count; ++k) {
            if (k > 0)
                text += '/';
            if (ranges[k] == -1 && k + 2 < ranges_count) {
                text += format("-%d/", ranges[k + 1]);
                k += 2;
            }
            text += format("%d", ranges[k]);
        }
        emit_parameter_text(b, text);
    }
}

void emit_3d_items(ParameterLineBuffer& b)
{
    const ThreeDSettings& t = threed_settings;
    if (display_3d >= 1) {
        emit_parameter_text(b, format(" 3d=%s", display_3d == 2 ? "overlay" : "yes"));
        if (image_was_3d == 0)
            emit_file_name_keyword(b, "filename", restore_name);
        if (t.sphere != 0) {
            emit_parameter_text(b, " sphere=y");
            emit_parameter_text(b, format(" latitude=%d/%d", t.z_rot, t.x_scale));
            emit_parameter_text(b, format(" longitude=%d/%d", t.x_rot, t.y_rot));
            emit_parameter_text(b, format(" radius=%d", t.y_scale));
        }
        emit_parameter_text(b, format(" scalexyz=%d/%d", t.x_scale, t.y_scale));
        emit_parameter_text(b, format(" roughness=%d", t.roughness));
        emit_parameter_text(b, format(" waterline=%d", t.waterline));
        // The fill type and the ambient light are written when they differ
        // from what 3d= gives them (2 and 20), so that they read back.
        if (t.filltype != 2)
            emit_parameter_text(b, format(" filltype=%d", t.filltype));
        if (threed_transparent[0] != 0 || threed_transparent[1] != 0)
            emit_parameter_text(b, format(" transparent=%d/%d", threed_transparent[0], threed_transparent[1]));
        if (threed_preview != 0) {
            emit_parameter_text(b, " preview=yes");
            if (threed_showbox != 0)
                emit_parameter_text(b, " showbox=yes");
            emit_parameter_text(b, format(" coarse=%d", threed_coarse));
        }
        if (threed_ray != 0) {
            emit_parameter_text(b, format(" ray=%d", threed_ray));
            if (threed_brief != 0)
                emit_parameter_text(b, " brief=y");
        }
        if (t.filltype > 4) {
            emit_parameter_text(b, format(" lightsource=%d/%d/%d", t.light_x, t.light_y, t.light_z));
            if (t.smoothing != 0)
                emit_parameter_text(b, format(" smoothing=%d", t.smoothing));
        }
        if (threed_randomize != 0)
            emit_parameter_text(b, format(" randomize=%d", threed_randomize));
        if (threed_fullcolor != 0)
            emit_parameter_text(b, " fullcolor=y");
        if (threed_usegrayscale != 0)
            emit_parameter_text(b, " usegrayscale=y");
        if (threed_ambient != 20)
            emit_parameter_text(b, format(" ambient=%d", threed_ambient));
        if (threed_haze != 0)
            emit_parameter_text(b, format(" haze=%d", threed_haze));
        if (threed_background[0] != 51 || threed_background[1] != 153 || threed_background[2] != 200)
            emit_parameter_text(b, format(" background=%d/%d/%d", threed_background[0], threed_background[1],
                                          threed_background[2]));
    }
    // A 3D orbit or IFS type keeps its view of three dimensions and its
    // glasses in the entry, drawn or not: its drawing marks the image as 3D
    // only while it runs.
    const bool threed_type = (current_type_entry->fractal_flags & FT_3D_PARAMS) != 0;
    if (display_3d != 0 || threed_type) {
        if (!(t.sphere != 0 && display_3d > 0))
            emit_parameter_text(b, format(" rotation=%d/%d/%d", t.x_rot, t.y_rot, t.z_rot));
        emit_parameter_text(b, format(" perspective=%d", t.perspective));
        emit_parameter_text(b, format(" xyshift=%d/%d", t.x_shift, t.y_shift));
        if (glasses_xyadjust[0] != 0 || glasses_xyadjust[1] != 0)
            emit_parameter_text(b, format(" xyadjust=%d/%d", glasses_xyadjust[0], glasses_xyadjust[1]));
        if (glasses_stereo != 0) {
            emit_parameter_text(b, format(" stereo=%d", glasses_stereo));
            emit_parameter_text(b, format(" interocular=%d", glasses_interocular));
            emit_parameter_text(b, format(" converge=%d", glasses_converge));
            emit_parameter_text(b, format(" crop=%d/%d/%d/%d", glasses_crop[0], glasses_crop[1], glasses_crop[2],
                                          glasses_crop[3]));
            emit_parameter_text(b, format(" bright=%d/%d", glasses_bright[0], glasses_bright[1]));
        }
    }
}

void emit_view_and_orbit_items(ParameterLineBuffer& b)
{
    if (view_window_on != 0)
        emit_parameter_text(b, format(" viewwindows=%s/%s/%s/%d/%d", real_text(view_reduction).c_str(), real_text(image_aspect).c_str(),
                                      view_crop != 0 ? "yes" : "no", view_xdots, view_ydots));
    if (cycle_range_low != 1 || cycle_range_high != 255)
        emit_parameter_text(b, format(" cyclerange=%d/%d", cycle_range_low, cycle_range_high));
    if (hertz != 440)
        emit_parameter_text(b, format(" hertz=%d", hertz));
    if (volume != 63)
        emit_parameter_text(b, format(" volume=%d", volume));
    if (attenuate != 0) {
        static const char* const words[] = {"none", "low", "mid", "high"};
        emit_parameter_text(b, format(" attenuate=%s", words[attenuate >= 1 && attenuate <= 3 ? attenuate : 0]));
    }
    if (polyphony != 0)
        emit_parameter_text(b, format(" polyphony=%d", polyphony + 1));
    if (wavetype != 0)
        emit_parameter_text(b, format(" wavetype=%d", wavetype));
    if (attack != 5)
        emit_parameter_text(b, format(" attack=%d", attack));
    if (decay != 10)
        emit_parameter_text(b, format(" decay=%d", decay));
    if (sustain != 13)
        emit_parameter_text(b, format(" sustain=%d", sustain));
    if (srelease != 5)
        emit_parameter_text(b, format(" srelease=%d", srelease));
    if ((sound & 64) != 0) {
        bool plain = true;
        for (int k = 0; k < 12; ++k)
            plain = plain && scale_map[k] == k + 1;
        if (!plain) {
            std::string text = " scalemap=";
            for (int k = 0; k < 12; ++k) {
                text += scale_map[k] == -1 ? std::string("pause") : format("%d", scale_map[k]);
                if (k < 11)
                    text += '/';
            }
            emit_parameter_text(b, text);
        }
    }
    if (sound != 9) {
        static const char* const words[] = {"off", "beep", "x", "y", "z"};
        const int kind = sound & 7;
        if (kind <= 4) {
            std::string text = format(" sound=%s", words[kind]);
            if (kind >= 1) {
                if ((sound & 8) != 0)
                    text += "/pc";
                if ((sound & 16) != 0)
                    text += "/fm";
                if ((sound & 32) != 0)
                    text += "/midi";
                if ((sound & 64) != 0)
                    text += "/quant";
            }
            emit_parameter_text(b, text);
        }
    }
    if (nobof != 0)
        emit_parameter_text(b, " nobof=yes");
    if (orbitdelay > 0)
        emit_parameter_text(b, format(" orbitdelay=%d", orbitdelay));
    if (orbitinterval != 1)
        emit_parameter_text(b, format(" orbitinterval=%d", int(orbitinterval)));
    if (showorbit != 0)
        emit_parameter_text(b, " showorbit=yes");
    if (screencoords != 0)
        emit_parameter_text(b, " screencoords=yes");
    if (passes == 'o' && orbit_corners_set != 0 && screencoords != 0) {
        const double* c = orbit_corners;
        const int16_t dx = coordinate_digits(c[0], c[1], c[4]);
        const int16_t dy = coordinate_digits(c[2], c[3], c[5]);
        std::string text = " orbitcorners=";
        emit_float_value(text, 0, c[0], dx);
        emit_float_value(text, 1, c[1], dx);
        emit_float_value(text, 1, c[2], dy);
        emit_float_value(text, 1, c[3], dy);
        if (c[4] != c[0] || c[5] != c[2]) {
            emit_float_value(text, 1, c[4], dx);
            emit_float_value(text, 1, c[5], dy);
        }
        emit_parameter_text(b, text);
    }
    if (orbitdrawmode != 'r')
        emit_parameter_text(b, format(" orbitdrawmode=%c", orbitdrawmode));
    if (mathtolerance[0] != 0.05 || mathtolerance[1] != 0.05)
        emit_parameter_text(b, format(" mathtolerance=%s/%s", real_text(mathtolerance[0]).c_str(),
                                      real_text(mathtolerance[1]).c_str()));
}

// An "@" answer names its map as an entry can hold it: colors=@"a map.map"
// where the name needs quotes.
std::string map_answer_text(ParameterLineBuffer& b, const char* colors)
{
    const std::string_view map = colors + 1;
    if (const char* fault = file_name_entry_fault(map)) {
        refuse_file_name(b, "colors", map, fault);
        return std::string();
    }
    return "@" + file_name_entry_text(map);
}

void emit_colors(ParameterLineBuffer& b, const char* colors, int16_t count)
{
    if (colors[0] == 'n')
        return;
    if (recordcolors == 'c' && colors[0] == '@') {
        if (!b.waiting.empty())
            flush_wrapped_line(b);
        emit_parameter_text(b, " colors=" + map_answer_text(b, colors));
        flush_wrapped_line(b);
    }
    emit_parameter_text(b, " colors=");
    if (recordcolors == 'c' || recordcolors == 'y' || colors[0] != '@') {
        // (A trial writing looks only for a refusal, which no palette gives.)
        if (!b.trial)
            emit_palette_text(b, count);
    } else
        emit_parameter_text(b, map_answer_text(b, colors));
}

}   // namespace

void emit_parameter_text(ParameterLineBuffer& buffer, const std::string& text)
{
    if (!text.empty() && text[0] == ' ' && buffer.waiting.empty())
        buffer.waiting.append(text, 1, std::string::npos);
    else
        buffer.waiting += text;
    while (buffer.waiting.size() > 200)
        flush_wrapped_line(buffer);
}

namespace {

// Which characters of the waiting text belong to a quoted file name (its
// quotes too): a line is never cut at a blank of one.  With `in_name` the
// text begins inside one, which the line before cut.
std::vector<bool> quoted_name_characters(const std::string& w, bool in_name)
{
    std::vector<bool> quoted(w.size(), false);
    if (w.find('"') == std::string::npos)
        return quoted;
    size_t p = 0;
    if (in_name) {
        const size_t close = w.find('"');
        for (; p <= close; ++p)
            quoted[p] = true;
    }
    KeywordTextFollower follower;
    for (; p < w.size(); ++p)
        quoted[p] = follower.next(static_cast<unsigned char>(w[p]), [&] {
            return quote_closes_on_line(std::string_view(w).substr(p + 1));
        }) == KeywordTextFollower::quoted;
    return quoted;
}

}   // namespace

void flush_wrapped_line(ParameterLineBuffer& buffer)
{
    const std::string& w = buffer.waiting;
    const size_t n = w.size();
    const size_t length = size_t(buffer.line_length);
    const std::vector<bool> quoted = quoted_name_characters(w, buffer.in_quoted_name);
    auto blank_between_tokens = [&](size_t p) { return w[p] == ' ' && !quoted[p]; };
    size_t cut = n;
    if (n > length - 4) {
        cut = 0;
        for (size_t p = length - 4; p >= 1 && cut == 0; --p)
            if (p < n && blank_between_tokens(p))
                cut = p;
        for (size_t p = length - 4; p < length && cut == 0; ++p)
            if (p >= n || blank_between_tokens(p))
                cut = p;
        if (cut == 0) {
            cut = length;
            // Within a quoted name the next line goes on at a character
            // that is no blank, since the reader skips the blanks a
            // continued line begins with: before the blanks, or after them
            // where they fill the line (the line is then longer).
            auto blank = [&](size_t p) { return static_cast<unsigned char>(w[p]) <= ' '; };
            if (cut < n && quoted[cut] && blank(cut)) {
                size_t back = cut;
                while (back > 1 && blank(back))
                    --back;
                if (!blank(back)) {
                    cut = back;
                } else {
                    while (cut < n && blank(cut))
                        ++cut;
                }
            }
        }
    }
    cut = std::min(cut, n);
    const bool at_blank = cut < n && blank_between_tokens(cut);
    buffer.lines += "  ";
    buffer.lines.append(w, 0, cut);
    if (cut < n && !at_blank)
        buffer.lines += '\\';
    buffer.lines += '\n';
    // A name cut goes on at the front of the next line, after its quote.
    buffer.in_quoted_name = cut > 0 && cut < n && quoted[cut] && quoted[cut - 1];
    buffer.waiting.erase(0, cut + (at_blank ? 1 : 0));
}

std::string entry_file_text(const std::string& found, const char* parameter_file)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = fs::absolute(fs::path(found), ec);
    fs::path directory = fs::absolute(fs::path(parameter_file), ec).parent_path();
    if (ec)
        return found;
    file = file.lexically_normal();
    const fs::path relative = file.lexically_relative(directory.lexically_normal());
    if (!relative.empty() && *relative.begin() != ".." && *relative.begin() != ".")
        return relative.string();
    return file.string();
}

void emit_entry_file_keyword(ParameterLineBuffer& buffer, const char* keyword, const char* file, const char* entry,
                             int16_t kind)
{
    if (file[0] == '\0')
        return;
    // The file where the entry is found; one that no place holds (the entry
    // was never drawn) is named as the setting names it.  A shipped file
    // found by its bare name is named by it, which finds it wherever the
    // program and its data files are.
    // A path longer than the setting holds could not be read back: the
    // setting is written as it was given instead.
    bool by_bare_name = false;
    const std::string found = locate_entry_file(file, entry, kind, &by_bare_name);
    std::string text = found.empty()   ? std::string(file)
                       : by_bare_name ? found.substr(found.find_last_of('/') + 1)
                                      : entry_file_text(found, parmfile);
    if (text.size() >= sizeof(formulafile))
        text = file;
    emit_file_name_text(buffer, keyword, text);
}

void emit_file_name_text(ParameterLineBuffer& buffer, const char* keyword, std::string_view name)
{
    if (const char* fault = file_name_entry_fault(name)) {
        refuse_file_name(buffer, keyword, name, fault);
        return;
    }
    emit_parameter_text(buffer, std::string(" ") + keyword + "=" + file_name_entry_text(name));
}

void emit_file_name_keyword(ParameterLineBuffer& buffer, const char* keyword, const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    if (*name == '\0')
        return;
    emit_file_name_text(buffer, keyword, name);
}

namespace {

// True when the colours between j and k, read back as the run "<n>" from
// colour j to colour k, are each within one step of their own.
bool run_reads_within_one_step(int j, int k)
{
    const int n = k - j - 1;
    for (int m = 0; m < 3; ++m) {
        const int start = color_palette[j][m] & 63, end = color_palette[k][m] & 63;
        for (int i = 1; i <= n; ++i) {
            if (std::abs(palette_run_value(start, end, i, n) - (color_palette[j + i][m] & 63)) > 1)
                return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// The palette text's tokens (colours and "<n>" runs) of the first `count`
// colours of color_palette.
std::vector<std::string> palette_tokens(int16_t count)
{
    std::vector<std::string> tokens;
    auto emit_color = [&tokens](int index) {
        const uint8_t* c = color_palette[index];
        tokens.push_back(std::string{palette_digit(c[0] & 63), palette_digit(c[1] & 63), palette_digit(c[2] & 63)});
    };
    const int n = count;
    auto v = [](int k, int m) { return int(color_palette[k][m] & 63); };
    emit_color(0);
    int skip = 0, last_difference = -1;
    int j = 0;
    while (true) {
        const int first = j + 1;   // J
        if (first >= n)
            break;
        if (debugflag == 920 || skip > 0) {
            if (skip > 0)
                --skip;
            emit_color(first);
            j = first;
            continue;
        }
        int allowed[4][3][2] = {};
        int k = first;
        int ended_q = 0;
        for (; k < n; ++k) {
            bool ended = false;
            const int top_q = std::min(k - first, 3);
            int q = 0;
            for (; q <= top_q && !ended; ++q) {
                for (int m = 0; m < 3 && !ended; ++m) {
                    if (debugflag != 910 && first + 4 < k && k < n - 5
                        && std::abs(2 * v(k, m) - v(k + 5, m) - v(k - 5, m)) >= 2) {
                        ended = true;
                        break;
                    }
                    const int d = v(k, m) - v(k - q - 1, m);
                    int* a = allowed[q][m];
                    if (k - first == q) {
                        a[0] = a[1] = d;
                    } else if (d != a[0] && d != a[1]) {
                        last_difference = std::abs(d - a[0]);
                        if (a[0] == a[1] && last_difference == 1)
                            a[1] = d;
                        else
                            ended = true;
                    }
                }
                if (ended)
                    break;
            }
            if (ended) {
                ended_q = q;
                break;
            }
        }
        if (k - first < 3) {
            emit_color(first);
            j = first;
            continue;
        }
        if (k < n) {
            if (last_difference < 3) {
                skip = 2;
                --k;
            }
            if (ended_q > 0) {
                skip += ended_q;
                --k;
            }
        }
        --k;
        // The run ends where the reader's interpolation from colour j to
        // colour k would stray by more than one step from a colour it
        // stands for.
        while (k - first > 1 && !run_reads_within_one_step(j, k))
            --k;
        if (k - first > 1) {
            tokens.push_back(format("<%d>", k - first));
            emit_color(k);
            j = k;
        } else {
            skip = 0;
            emit_color(first);
            j = first;
        }
    }
    return tokens;
}

// The palette text that reads back as a palette whose text it is.  A run
// stands for its colours within one step, so the palette read back can
// give other runs when written again: the texts are followed from one to
// the text of the palette it reads back as, until one comes again, and the
// first of that cycle (in the order of their characters) is written, where
// each palette on the way lies within one step of the image's.  The image
// drawn from the entry holds a palette of that cycle and writes the same
// text.  A palette whose text reads back as itself writes it as before.
std::vector<std::string> stable_palette_tokens(int16_t count)
{
    uint8_t held[256][3];
    std::memcpy(held, color_palette, sizeof held);
    std::vector<std::vector<std::string>> texts = {palette_tokens(count)};
    std::vector<std::string> out = texts.front();
    while (texts.size() < 16) {
        std::string joined;
        for (const std::string& t : texts.back())
            joined += t;
        if (!read_palette_text(joined.c_str()))
            break;
        // (Only while every palette read back lies within one step of the
        // image's: further, the first text is written as it is.)
        bool near = true;
        for (int k = 0; k < count && near; ++k)
            for (int m = 0; m < 3 && near; ++m)
                near = std::abs(int(color_palette[k][m] & 63) - int(held[k][m] & 63)) <= 1;
        if (!near)
            break;
        std::vector<std::string> next = palette_tokens(count);
        const auto again = std::find(texts.begin(), texts.end(), next);
        if (again != texts.end()) {
            out = *std::min_element(again, texts.end());
            break;
        }
        texts.push_back(std::move(next));
    }
    std::memcpy(color_palette, held, sizeof held);
    return out;
}

}  // namespace

void emit_palette_text(ParameterLineBuffer& buffer, int16_t count)
{
    for (const std::string& token : stable_palette_tokens(count))
        emit_parameter_text(buffer, token);
}

bool parameter_keywords_text(std::string& body, const char* colors, int16_t colors_only, int16_t color_count,
                             int16_t, int16_t, std::string* refusal)
{
    body.clear();
    ParameterLineBuffer b;
    b.line_length = maxlinelength;
    if (colors_only == 0) {
        if (display_3d != 1 && display_3d != 2)
            emit_fractal_items(b);
        emit_3d_items(b);
        emit_view_and_orbit_items(b);
    }
    emit_colors(b, colors, color_count);
    while (!b.waiting.empty())
        flush_wrapped_line(b);
    if (refusal != nullptr)
        *refusal = b.refusal;
    if (!b.refusal.empty())
        return false;
    body = b.lines;
    return true;
}

std::string parameter_entry_refusal(const char* colors, int16_t colors_only, int16_t color_count)
{
    ParameterLineBuffer b;
    b.trial = true;
    b.line_length = maxlinelength;
    if (colors_only == 0) {
        if (display_3d != 1 && display_3d != 2)
            emit_fractal_items(b);
        emit_3d_items(b);
    }
    emit_colors(b, colors, color_count);
    return b.refusal;
}
