#include "files/keyword_rows_view.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/drawing.h"
#include "state/engine_state.h"
#include "files/corner_conversions.h"
#include "files/image_load.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_words.h"
#include "state/keyword_state.h"
#include "files/setting_ranges.h"
#include "files/startup_args.h"
#include "files/utilities.h"
#include "formulas/escape_tests.h"
#include "formulas/fn_table.h"
#include "formulas/bignum/bignum.h"
#include "state/iteration_state.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "services/messages.h"

uint8_t use_center_mag = 1;
int16_t virtual_screen = 1;
int16_t view_window_on = 0;
double view_reduction = 4.2;
double screen_aspect = 0.75;
double image_aspect = 0.75;
int16_t view_crop = 1;
int16_t view_xdots = 0, view_ydots = 0;
int16_t bfdigits = 0;
int16_t function_given = 0;
int16_t ismand = 1;
int16_t miim_method = 0;
int16_t miim_side = 0;

bool wants_arbitrary_precision(int digits)
{
    return (digits > 16 && debugflag != 3400) || debugflag == 3200;
}

namespace {

bool all_numeric(const KeywordArgument& arg) { return all_fields_numbers(arg); }
int16_t yes_no_or_refuse(KeywordArgument& arg, int16_t& target, int16_t mask)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    target = arg.yes_no[0];
    return mask;
}
// The field texts of the value, split at "/".
int split_fields(const char* value, std::string out[], int max)
{
    int n = 0;
    const char* p = value;
    if (*p == '\0')
        return 0;
    while (true) {
        const char* slash = std::strchr(p, '/');
        std::string field = slash != nullptr ? std::string(p, size_t(slash - p)) : std::string(p);
        if (slash == nullptr && field.empty())
            break;   // a "/" at the very end adds no field
        if (n < max)
            out[n] = field;
        ++n;
        if (slash == nullptr)
            break;
        p = slash + 1;
    }
    return n;
}

// The ten parameters into their Bigfloat copies.
void convert_params_to_bigfloat()
{
    for (int k = 0; k < 10; ++k)
        long_double_to_bf(param_values_big[k], param_values[k]);
}

// Arbitrary precision switched on with digits decimals, or raised to them;
// the parameters are converted when it was off.
void use_precision(int digits)
{
    const bool was_off = bf_math == 0;
    if (was_off || decimals < digits)
        set_bignum_precision(int16_t(digits));
    if (was_off)
        convert_params_to_bigfloat();
}

// True when the real read from a number text (up to its "/") holds every
// digit of the text from its first significant one (trailing zeros too,
// which ask for their precision): the text is the real's exact value
// rounded to as many digits, either way at a tie (a text that a real was
// printed to, "%.17g", always is; so is one truncated from a Bigfloat at
// a real that lies half-way, 8.0018768310546875 as 8.001876831054687).
bool real_holds_text(const char* text, double value)
{
    const std::string t(text, size_t(value_text_length(text)));
    const size_t e = t.find_first_of("eE");
    std::string digits;
    for (char c : t.substr(0, e))
        if (std::isdigit(static_cast<unsigned char>(c)) && !(digits.empty() && c == '0'))
            digits += c;
    if (digits.size() <= 15)
        return true;
    // The real's exact decimal digits (a double has at most 767 significant
    // ones; zeros follow).
    char printed[800];
    std::snprintf(printed, sizeof printed, "%.780e", std::fabs(value));
    std::string exact;
    for (const char* p = printed; *p != '\0' && *p != 'e'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p)))
            exact += *p;
    const size_t n = digits.size();
    if (exact.size() < n + 1)
        exact.resize(n + 1, '0');
    // The two texts of n digits around it: cut, and one unit up (past
    // 99...9 the digits of 100...0).
    const std::string down = exact.substr(0, n);
    std::string up = down;
    size_t k = n;
    while (k > 0 && up[k - 1] == '9')
        up[--k] = '0';
    if (k > 0)
        ++up[k - 1];
    else
        up = "1" + up.substr(1);
    // The rest below the text's last digit, beside half a unit of it.
    const std::string rest = exact.substr(n);
    const size_t beyond = rest.find_first_not_of('0', 1);
    const int side = rest[0] != '5' ? (rest[0] < '5' ? -1 : 1) : (beyond == std::string::npos ? 0 : 1);
    return (digits == down && side <= 0) || (digits == up && side >= 0);
}

// The corner texts into the Bigfloat corners (xmin xmax ymin ymax x3rd y3rd).
void read_bf_corners(const char* const texts[], int n)
{
    uint16_t* c = view_corners_big;
    parse_bf_number(c[0], texts[0]);
    parse_bf_number(c[4], texts[0]);
    parse_bf_number(c[1], texts[1]);
    parse_bf_number(c[2], texts[2]);
    parse_bf_number(c[5], texts[2]);
    parse_bf_number(c[3], texts[3]);
    if (n == 6) {
        parse_bf_number(c[4], texts[4]);
        parse_bf_number(c[5], texts[5]);
    }
}

// A view given in double while arbitrary precision is on: the Bigfloat
// corners follow it, so that the set-up does not draw the previous view.
void follow_float_corners()
{
    if (bf_math == 0)
        return;
    const double corners[6] = {view_xmin, view_xmax, view_ymin, view_ymax, view_x3rd, view_y3rd};
    for (int i = 0; i < 6; ++i)
        long_double_to_bf(view_corners_big[i], corners[i]);
}

} // namespace

int corners_reading_places(const char* const texts[], const double values[], int n)
{
    if (n == 0)
        return 0;
    // Arbitrary precision for long texts, unless the reals hold every
    // digit of them (corners printed from reals).
    const int digits = longest_value_text(texts, int16_t(n)) + 1;
    if (!wants_arbitrary_precision(digits))
        return 0;
    bool big = debugflag == 3200;
    for (int k = 0; k < n && !big; ++k)
        big = !real_holds_text(texts[k], values[k]);
    if (!big)
        return 0;
    // Arbitrary precision is fixed point: its decimals must reach 17 digits
    // below the view's size (a long text of a small number needs more than
    // its length; digits below those are no part of the view).
    int places = digits;
    const double* v = values;
    const double xs[3] = {v[0], v[1], n == 6 ? v[4] : v[0]}, ys[3] = {v[2], v[3], n == 6 ? v[5] : v[2]};
    const double extent = std::max(*std::max_element(xs, xs + 3) - *std::min_element(xs, xs + 3),
                                   *std::max_element(ys, ys + 3) - *std::min_element(ys, ys + 3));
    if (extent > 0 && std::isfinite(extent))
        places = std::max(places, 17 - int(std::floor(std::log10(extent))));
    return std::min(places, int(setting_range::bfdigits.high));
}

bool read_corners_in_arbitrary_precision(const char* const texts[], int n, int places)
{
    use_precision(places);
    read_bf_corners(texts, n);
    const int16_t needed = big_view_has_area() ? center_mag_digits() : -1;
    if (needed < 0)
        return false;
    if (needed > decimals) {
        set_bignum_precision(needed);
        convert_params_to_bigfloat();
        read_bf_corners(texts, n);
    }
    return true;
}

int16_t keyword_type(KeywordArgument& arg, int16_t)
{
    std::string value = arg.value;
    if (!value.empty() && value.back() == '*')
        value.pop_back();
    // The row of three-dimensional IFS images is "*ifs3d", the name its
    // entries are written with less the "*" (the other "*" rows are float
    // twins that the calculation chooses): "ifs3d" names that row.
    if (value == "ifs3d")
        value = "*ifs3d";
    int16_t found = -1;
    for (int16_t k = 0; fractalspecific[k].name != nullptr; ++k) {
        if (value == fractalspecific[k].name) {
            found = k;
            break;
        }
    }
    if (found < 0)
        return refuse_argument(arg);
    const int16_t old_type = fractal_type;
    fractal_type = found;
    current_type_entry = &fractalspecific[found];
    // The functions the type list gives the type, before any function=
    // that follows.
    apply_type_function_defaults(old_type);
    if (!corners_given)
        use_type_default_corners();
    if (!params_given)
        load_type_param_defaults(fractal_type);
    return CHANGE_FRACTAL;
}

int16_t keyword_params(KeywordArgument& arg, int16_t)
{
    if (arg.field_count > 10 || !all_numeric(arg))
        return refuse_argument(arg);
    // A number no real holds (1e400) is refused, as every real keyword
    // refuses it; an empty field, and the unset value itself as entries of
    // unset parameters hold it, leave the parameter to the type.
    for (int k = 0; k < arg.field_count && k < KEYWORD_REALS; ++k) {
        const char* text = arg.real_texts[k];
        if (arg.real_values[k] == UNSET_REAL && text != nullptr && text[0] != '/' && text[0] != '\0' &&
            !std::isfinite(std::strtod(text, nullptr)))
            return refuse_argument(arg);
    }
    params_given = 1;
    for (int k = 0; k < 10; ++k)
        param_values[k] = k < arg.field_count ? arg.real_values[k] : 0.0;
    if (bf_math != 0)
        convert_params_to_bigfloat();
    return CHANGE_FRACTAL;
}

int16_t keyword_function(KeywordArgument& arg, int16_t)
{
    std::string names[4];
    int n = split_fields(arg.value, names, 4);
    // A fifth name has no slot: refused rather than read past the four.
    if (n > 4)
        return refuse_argument(arg);
    for (int k = 0; k < n; ++k)
        select_trig_function(int16_t(k), names[k].c_str());
    function_given = 1;
    return CHANGE_FRACTAL;
}

int16_t keyword_corners(KeywordArgument& arg, int16_t)
{
    if (fractal_type == CELLULAR_TYPE)
        return CHANGE_FRACTAL;
    const int16_t n = arg.field_count;
    if (!all_reals_within(arg, setting_range::real) || (n != 0 && n != 4 && n != 6))
        return refuse_argument(arg);
    const int places = corners_reading_places(arg.real_texts, arg.real_values, n);
    const bool big = places != 0;
    if (n != 0) {
        // Corners whose spans no real holds are refused, and so is a view
        // of no width or height (in arbitrary precision its Bigfloat
        // corners are looked at below).
        const ViewCorners kept = view_corners();
        const double* v = arg.real_values;
        set_view_corners({{v[0], v[1], v[2], v[3], n == 6 ? v[4] : v[0], n == 6 ? v[5] : v[2]}});
        const bool held = view_is_finite() && (big || view_has_area());
        set_view_corners(kept);
        if (!held)
            return refuse_argument(arg);
    }
    use_center_mag = 0;
    if (n == 0)
        return CHANGE_NOTHING;
    corners_given = 1;
    if (big && !read_corners_in_arbitrary_precision(arg.real_texts, n, places))
        return refuse_argument(arg);
    view_xmin = view_x3rd = arg.real_values[0];
    view_xmax = arg.real_values[1];
    view_ymin = view_y3rd = arg.real_values[2];
    view_ymax = arg.real_values[3];
    if (n == 6) {
        view_x3rd = arg.real_values[4];
        view_y3rd = arg.real_values[5];
    }
    if (!big)
        follow_float_corners();
    return CHANGE_FRACTAL;
}

int16_t keyword_center_mag(KeywordArgument& arg, int16_t)
{
    const int16_t n = arg.field_count;
    // The centre, the magnification, the factor, the rotation and the skew,
    // each within its range.
    const bool fields_held = field_real_within(arg, 0, setting_range::real) &&
                             field_real_within(arg, 1, setting_range::real) && field_is_number(arg, 2) &&
                             (n < 4 || field_real_within(arg, 3, setting_range::magnification_factor)) &&
                             (n < 5 || field_real_within(arg, 4, setting_range::real)) &&
                             (n < 6 || field_real_within(arg, 5, setting_range::real));
    if (!all_numeric(arg) || (n != 0 && n < 3) || n > 6 || (n >= 3 && !fields_held))
        return refuse_argument(arg);
    if (fractal_type == CELLULAR_TYPE)
        return CHANGE_FRACTAL;
    // The magnification again, in extended precision from its text.
    long double mag = 0;
    if (n >= 3) {
        std::string mag_text(arg.real_texts[2], size_t(value_text_length(arg.real_texts[2])));
        mag = std::strtold(mag_text.c_str(), nullptr);
        if (!setting_range::magnification.holds_real(std::fabs(mag)))
            return refuse_argument(arg);
    }
    use_center_mag = 1;
    if (n == 0)
        return CHANGE_NOTHING;
    int digits = decimal_exponent(mag) + 4;
    double factor = n >= 4 && arg.real_values[3] != 0.0 ? arg.real_values[3] : 1.0;
    double rotation = n >= 5 ? arg.real_values[4] : 0.0;
    double skew = n >= 6 ? arg.real_values[5] : 0.0;
    if (!wants_arbitrary_precision(digits)) {
        // A view whose corners no real holds, or that has no width or
        // height (a centre so far out that the spans vanish beside it), is
        // refused; the view stays.
        const ViewCorners kept = view_corners();
        center_mag_to_corners(arg.real_values[0], arg.real_values[1], mag, factor, rotation, skew);
        if (!view_is_finite() || !view_has_area()) {
            set_view_corners(kept);
            return refuse_argument(arg);
        }
        corners_given = 1;
        follow_float_corners();
        return CHANGE_FRACTAL;
    }
    const bool was_off = bf_math == 0;
    use_precision(digits);
    auto read_view = [&] {
        BignumStackMark stack;
        const BigOffset cx = bf_stack_temp(), cy = bf_stack_temp();
        parse_bf_number(cx, arg.real_texts[0]);
        parse_bf_number(cy, arg.real_texts[1]);
        center_mag_to_corners_bf(cx, cy, mag, factor, rotation, skew);
    };
    read_view();
    const int16_t needed = center_mag_digits();
    if (needed > decimals) {
        set_bignum_precision(needed);
        convert_params_to_bigfloat();
        read_view();
    }
    // A centre whose corners the precision cannot tell apart: refused,
    // the real view stays (and arbitrary precision stays off when it was).
    if (!big_view_has_area()) {
        if (was_off)
            bf_math = 0;
        else
            follow_float_corners();
        return refuse_argument(arg);
    }
    corners_given = 1;
    double* corners[6] = {&view_xmin, &view_xmax, &view_ymin, &view_ymax, &view_x3rd, &view_y3rd};
    for (int i = 0; i < 6; ++i)
        *corners[i] = double(bf_to_long_double(view_corners_big[i]));
    return CHANGE_FRACTAL;
}

int16_t keyword_viewwindows(KeywordArgument& arg, int16_t)
{
    // Reduction and aspect (numbers), crop (yes or no), width and height
    // (integers); an empty field keeps the default.
    const int16_t n = arg.field_count;
    auto empty = [&](int k) { return k >= n || arg.real_values[k] == UNSET_REAL; };
    auto real_or_empty = [&](int k) {
        return k >= n || (field_is_number(arg, k) && (empty(k) || field_real_within(arg, k, setting_range::real)));
    };
    auto integer_or_empty = [&](int k) {
        return k >= n || (field_is_number(arg, k) && (empty(k) || field_integer_within(arg, k, setting_range::word)));
    };
    const bool crop_read = n < 3 || arg.first_chars[2] == '/' || arg.yes_no[2] >= 0;
    if (n > 5 || !real_or_empty(0) || !real_or_empty(1) || !crop_read || !integer_or_empty(3) || !integer_or_empty(4))
        return refuse_argument(arg);
    view_reduction = 4.2;
    image_aspect = screen_aspect;
    view_window_on = 1;
    view_crop = 1;
    view_xdots = 0;
    view_ydots = 0;
    if (!empty(0) && arg.real_values[0] > 0.001)
        view_reduction = arg.real_values[0];
    if (!empty(1) && arg.real_values[1] > 0.001)
        image_aspect = arg.real_values[1];
    if (n >= 3 && arg.yes_no[2] == 0)
        view_crop = 0;
    if (!empty(3) && arg.integer_values[3] > 0)
        view_xdots = arg.integer_values[3];
    if (!empty(4) && arg.integer_values[4] > 0)
        view_ydots = arg.integer_values[4];
    return CHANGE_FRACTAL;
}

int16_t keyword_aspectdrift(KeywordArgument& arg, int16_t)
{
    if (!single_real(arg, setting_range::real) || arg.real_values[0] < 0)
        return refuse_argument(arg);
    aspectdrift = arg.real_values[0];
    return CHANGE_FRACTAL;
}

int16_t keyword_virtual(KeywordArgument& arg, int16_t)
{
    return yes_no_or_refuse(arg, virtual_screen, CHANGE_FRACTAL);
}

// Kept for old entries: numbers, taken and not used.
int16_t keyword_iterincr(KeywordArgument& arg, int16_t)
{
    return all_numeric(arg) ? CHANGE_NOTHING : refuse_argument(arg);
}

int16_t keyword_inside(KeywordArgument& arg, int16_t)
{
    const char* v = arg.value;
    const auto& exact = keyword_words::inside_whole;
    const auto& prefixes = keyword_words::inside_beginning;
    for (const auto& e : exact)
        if (std::strcmp(v, e.word) == 0) {
            inside = e.code;
            return CHANGE_FRACTAL;
        }
    for (const auto& e : prefixes)
        if (strncasecmp(v, e.word, std::strlen(e.word)) == 0) {
            inside = e.code;
            return CHANGE_FRACTAL;
        }
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    inside = arg.first_integer;
    return CHANGE_FRACTAL;
}

int16_t keyword_outside(KeywordArgument& arg, int16_t)
{
    for (const KeywordWord& w : keyword_words::outside)
        if (std::strcmp(arg.value, w.word) == 0) {
            outside = w.code;
            return CHANGE_FRACTAL;
        }
    if (!single_integer(arg, setting_range::outside))
        return refuse_argument(arg);
    outside = arg.first_integer;
    return CHANGE_FRACTAL;
}

int16_t keyword_fillcolor(KeywordArgument& arg, int16_t)
{
    if (std::strcmp(arg.value, "normal") == 0) {
        fillcolor = -1;
        return CHANGE_FRACTAL;
    }
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    fillcolor = arg.first_integer;
    return CHANGE_FRACTAL;
}

int16_t keyword_proximity(KeywordArgument& arg, int16_t)
{
    if (!single_real(arg, setting_range::real))
        return refuse_argument(arg);
    proximity = arg.real_values[0];
    return CHANGE_FRACTAL;
}

int16_t keyword_bailout(KeywordArgument& arg, int16_t)
{
    if (!single_real(arg, setting_range::bailout))
        return refuse_argument(arg);
    bailout = int32_t(arg.real_values[0]);
    return CHANGE_FRACTAL;
}

int16_t keyword_bailoutest(KeywordArgument& arg, int16_t)
{
    for (const KeywordWord& w : keyword_words::bailoutest)
        if (std::strcmp(arg.value, w.word) == 0) {
            bailoutest = w.code;
            set_bailout_test_routines(w.code);
            return CHANGE_FRACTAL;
        }
    return refuse_argument(arg);
}

int16_t keyword_symmetry(KeywordArgument& arg, int16_t)
{
    for (const KeywordWord& w : keyword_words::symmetry)
        if (std::strcmp(arg.value, w.word) == 0) {
            forced_symmetry = w.code;
            return CHANGE_FRACTAL;
        }
    return refuse_argument(arg);
}

int16_t keyword_periodicity(KeywordArgument& arg, int16_t)
{
    // yes, no, show, or an integer taken within the range.
    const SettingRange& range = setting_range::periodicity;
    int64_t v = 1;
    if (arg.yes_no[0] >= 0)
        v = arg.yes_no[0];
    else if (std::strcmp(arg.value, "s") == 0 || std::strcmp(arg.value, "show") == 0)
        v = -1;
    else if (arg.field_count == 1 && arg.first_is_integer)
        v = std::clamp<int64_t>(arg.wide_integers[0], int64_t(range.low), int64_t(range.high));
    else
        return refuse_argument(arg);
    periodicity = int16_t(v);
    return CHANGE_FRACTAL;
}

int16_t keyword_potential(KeywordArgument& arg, int16_t)
{
    // Up to three numbers, the maximum colour, the slope and the bailout (an
    // empty field reads as 0; fields not given keep their values), then
    // optionally "16bit".  The colour and the bailout are taken truncated.
    const int16_t n = arg.field_count;
    const int16_t numbers = n == 4 ? int16_t(3) : n;
    if (n > 4 || (n == 4 && field_text(arg, 3) != "16bit"))
        return refuse_argument(arg);
    const SettingRange* ranges[3] = {&setting_range::potential_color, &setting_range::real,
                                     &setting_range::potential_bailout};
    double values[3] = {potential[0], potential[1], potential[2]};
    for (int k = 0; k < numbers; ++k) {
        if (field_is_number(arg, k) && field_text(arg, k).empty())
            values[k] = 0;
        else if (field_real_within(arg, k, *ranges[k]))
            values[k] = ranges[k]->whole ? std::trunc(arg.real_values[k]) : arg.real_values[k];
        else
            return refuse_argument(arg);
    }
    // An empty value turns potential colouring off, as a maximum colour of 0.
    if (n == 0)
        values[0] = 0;
    std::copy(values, values + 3, potential);
    potential_16bit = n == 4 ? 1 : 0;
    return CHANGE_FRACTAL;
}

int16_t keyword_float(KeywordArgument& arg, int16_t)
{
    return yes_no_or_refuse(arg, float_requested, CHANGE_OPTIONS);
}

int16_t keyword_passes(KeywordArgument& arg, int16_t)
{
    const char c = arg.value[0];
    if (match_keyword_word(keyword_words::passes, KeywordWordMatch::first_letter, arg.value) == nullptr)
        return refuse_argument(arg);
    passes = c;
    guess_stop_pass = 0;
    if (c == 'g' && arg.value[1] >= '0' && arg.value[1] <= '6')
        guess_stop_pass = int16_t(arg.value[1] - '0');
    return CHANGE_FRACTAL;
}

int16_t keyword_biomorph(KeywordArgument& arg, int16_t)
{
    // A colour, or -1 for none; anything else (a text reads as -32767) is
    // refused.
    if (!single_integer(arg, setting_range::biomorph))
        return refuse_argument(arg);
    biomorph = arg.first_integer;
    return CHANGE_FRACTAL;
}

int16_t keyword_decomp(KeywordArgument& arg, int16_t)
{
    // The count, and the bailout (0 for the type's own) that it also sets.
    if (arg.field_count > 2 || !field_integer_within(arg, 0, setting_range::word) ||
        (arg.field_count == 2 && !field_integer_within(arg, 1, setting_range::decomp_bailout)))
        return refuse_argument(arg);
    decomp[0] = arg.integer_values[0];
    decomp[1] = arg.field_count >= 2 ? arg.integer_values[1] : int16_t(0);
    if (arg.field_count >= 2)
        bailout = decomp[1];
    return CHANGE_FRACTAL;
}

int16_t keyword_invert(KeywordArgument& arg, int16_t)
{
    const int16_t n = arg.field_count;
    if ((n != 1 && n != 3) || !all_reals_within(arg, setting_range::real))
        return refuse_argument(arg);
    invert[0] = arg.real_values[0];
    if (n == 3) {
        invert[1] = arg.real_values[1];
        invert[2] = arg.real_values[2];
    }
    invert_mode = invert[0] == 0.0 ? int16_t(0) : n;
    return CHANGE_FRACTAL;
}

int16_t keyword_finattract(KeywordArgument& arg, int16_t)
{
    return yes_no_or_refuse(arg, finattract, CHANGE_FRACTAL);
}

int16_t keyword_nobof(KeywordArgument& arg, int16_t) { return yes_no_or_refuse(arg, nobof, CHANGE_FRACTAL); }

int16_t keyword_olddemmcolors(KeywordArgument& arg, int16_t)
{
    return yes_no_or_refuse(arg, olddemmcolors, CHANGE_NOTHING);
}

int16_t keyword_logmap(KeywordArgument& arg, int16_t)
{
    if (arg.yes_no[0] >= 0)
        logmap = arg.yes_no[0];
    else if (std::strcmp(arg.value, "o") == 0 || std::strcmp(arg.value, "old") == 0)
        logmap = -1;
    else if (!single_real(arg, setting_range::logmap))
        return refuse_argument(arg);   // no number, or one outside the range
    else
        logmap = int32_t(arg.real_values[0]);
    log_mode_auto = 0;
    return CHANGE_FRACTAL;
}

int16_t keyword_logmode(KeywordArgument& arg, int16_t)
{
    log_mode = 0;
    log_mode_auto = 0;
    const KeywordWord* w = match_keyword_word(keyword_words::logmode, KeywordWordMatch::first_letter, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    log_mode = w->code;
    log_mode_auto = w->flag;
    return CHANGE_FRACTAL;
}

int16_t keyword_ranges(KeywordArgument& arg, int16_t)
{
    // Beyond 64 fields the frame keeps no integers to read: refused.
    if (!all_integers_within(arg, setting_range::word))
        return refuse_argument(arg);
    logmap = 0;
    int16_t list[64];
    int count = 0;
    int16_t previous = 0;
    for (int k = 0; k < arg.field_count; ++k) {
        int16_t v = arg.integer_values[k];
        if (v < 0) {
            int16_t n = int16_t(-v);
            if (n < 1 || n > 16383 || k + 1 >= arg.field_count || count + 2 > 64)
                return refuse_argument(arg);
            list[count++] = -1;
            list[count++] = n;
            v = arg.integer_values[++k];
            if (v < 0)
                return refuse_argument(arg);
        }
        if (v < previous || count + 1 > 64)
            return refuse_argument(arg);
        list[count++] = v;
        previous = v;
    }
    if (count == 0 || list[count - 1] == 0)
        return refuse_argument(arg);
    std::memcpy(ranges, list, sizeof(int16_t) * size_t(count));
    ranges_count = int16_t(count);
    return CHANGE_FRACTAL;
}

bool valid_ranges_list(const int16_t* list, int count)
{
    if (count < 1 || count > 64 || list[count - 1] <= 0)
        return false;
    int16_t previous = 0;
    for (int k = 0; k < count; ++k) {
        if (list[k] == -1) {
            if (k + 2 >= count || list[k + 1] < 1 || list[k + 1] > 16383)
                return false;
            k += 2;
        }
        if (list[k] < previous)
            return false;
        previous = list[k];
    }
    return true;
}

int16_t keyword_initorbit(KeywordArgument& arg, int16_t)
{
    if (std::strcmp(arg.value, "pixel") == 0) {
        init_orbit_mode = 2;
        return CHANGE_FRACTAL;
    }
    if (arg.field_count != 2 || !all_reals_within(arg, setting_range::real))
        return refuse_argument(arg);
    init_orbit_value.x = arg.real_values[0];
    init_orbit_value.y = arg.real_values[1];
    init_orbit_mode = 1;
    return CHANGE_FRACTAL;
}

int16_t keyword_miim(KeywordArgument& arg, int16_t)
{
    const int16_t n = arg.field_count;
    if (n > 6)
        return refuse_argument(arg);
    if (n >= 1) {
        switch (arg.first_chars[0]) {
        case 'b': miim_method = 0; break;
        case 'd': miim_method = 1; break;
        case 'w': miim_method = 2; break;
        default: return refuse_argument(arg);
        }
    }
    if (n >= 2) {
        switch (arg.first_chars[1]) {
        case 'l': miim_side = 0; break;
        case 'r': miim_side = 1; break;
        default: return refuse_argument(arg);
        }
    }
    if (n > 2) {
        for (int k = 2; k < 6; ++k) {
            if (k < n && !field_is_number(arg, k))
                return refuse_argument(arg);
            param_values[k - 2] = k < n ? arg.real_values[k] : 0.0;
        }
    }
    return CHANGE_FRACTAL;
}

int16_t keyword_rseed(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    rseed = arg.first_integer;
    rseed_given = 1;
    return CHANGE_FRACTAL;
}

int16_t keyword_reset(KeywordArgument& arg, int16_t)
{
    reset_fractal_defaults();
    if (arg.field_count == 0) {
        release = 1730;
        return CHANGE_RESET;
    }
    if (!single_integer(arg, setting_range::release))
        return refuse_argument(arg);
    release = arg.first_integer == 0 ? int16_t(1730) : arg.first_integer;
    return CHANGE_RESET;
}

int16_t keyword_bfdigits(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, bfdigits, setting_range::bfdigits, CHANGE_FRACTAL);
}

int16_t keyword_mathtolerance(KeywordArgument& arg, int16_t)
{
    if (arg.field_count > 2)
        return refuse_argument(arg);
    const bool first = arg.value[0] != '/';
    if ((first && !field_real_within(arg, 0, setting_range::real)) ||
        (arg.field_count == 2 && !field_real_within(arg, 1, setting_range::real)))
        return refuse_argument(arg);
    if (first)
        mathtolerance[0] = arg.real_values[0];
    if (arg.field_count == 2)
        mathtolerance[1] = arg.real_values[1];
    return CHANGE_NOTHING;
}

int16_t keyword_ismand(KeywordArgument& arg, int16_t) { return yes_no_or_refuse(arg, ismand, CHANGE_FRACTAL); }

void view_keyword_option_defaults()
{
    bfdigits = 0;
    aspectdrift = 0.02;
    virtual_screen = 1;
    view_window_on = 0;
    view_reduction = 4.2;
    image_aspect = screen_aspect;
    view_crop = 1;
    view_xdots = view_ydots = 0;
}

void view_keyword_fractal_defaults()
{
    fractal_type = 0;
    current_type_entry = &fractalspecific[0];
    for (double& p : param_values)
        p = 0.0;
    view_xmin = view_x3rd = -2.5;
    view_xmax = 1.5;
    view_ymin = view_y3rd = -1.5;
    view_ymax = 1.5;
    corners_given = params_given = 0;
    use_center_mag = 1;
    inside = 1;
    outside = -1;
    fillcolor = -1;
    proximity = 0.01;
    bailout = 0;
    bailoutest = 0;
    install_default_escape_tests();
    forced_symmetry = 999;
    periodicity = 1;
    potential[0] = potential[1] = potential[2] = 0.0;
    potential_16bit = 0;
    float_requested = 0;
    passes = 'g';
    guess_stop_pass = 0;
    biomorph = -1;
    decomp[0] = decomp[1] = 0;
    invert[0] = invert[1] = invert[2] = 0.0;
    invert_mode = 0;
    finattract = 0;
    nobof = 0;
    logmap = 0;
    log_mode = 0;
    log_mode_auto = 0;
    ranges_count = 0;
    init_orbit_mode = 0;
    init_orbit_value = {0.0, 0.0};
    miim_method = miim_side = 0;
    function_given = 0;
    select_trig_function(0, "sin");
    select_trig_function(1, "sqr");
    select_trig_function(2, "sinh");
    select_trig_function(3, "cosh");
    mathtolerance[0] = mathtolerance[1] = 0.05;
    ismand = 1;
    olddemmcolors = 0;
    bf_math = 0;
}
