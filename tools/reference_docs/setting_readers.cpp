/*
 * Turns the program's current settings into text, keyed by keyword name. A table pairs a name with
 * a small function without arguments that reads the global state and marks its answer either as a
 * value or as a description in words. Looking up a name hands out a function that sees the state
 * at the moment it is called, so the same reader can be called before and after a change. The
 * start-up readings are different: they are taken from the whole table on the first request and
 * then kept, so that request has to come before settings are changed. The helpers above the table
 * hold the rules for numbers, lists and word codes, so that the rows stay short.
 */
#include "tools/reference_docs/setting_readers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "engine/drawing.h"
#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/corner_conversions.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_palette.h"
#include "files/keyword_rows_startup.h"
#include "files/keyword_rows_view.h"
#include "files/keyword_words.h"
#include "files/startup_args.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "services/machine.h"
#include "services/palette.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

namespace reference_docs {

// Gives the shortest decimal text that reads back as the same double. Whole numbers of moderate
// size are written plainly; for the others the number of digits grows until nothing is lost. So
// 0.1 gives "0.1" and 0.25 gives "0.25", because its one-digit form does not read back as 0.25.
std::string real_text(long double v)
{
    // The rest works on the double, so digits that only a long double can hold are dropped here.
    const double d = double(v);
    // The limit keeps large whole numbers out of the plain form: 9999999999 is written in full,
    // while 1e10 goes to the loop and becomes "1e+10". Infinity also fails the limit, and NaN
    // fails the first test because it equals nothing.
    if (d == std::trunc(d) && std::fabs(d) < 1e10) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", d);
        // Negative zero passes the whole-number test and prints as "-0", which would make a
        // setting of zero look like a different value.
        return std::strcmp(text, "-0") == 0 ? "0" : text;
    }
    // Seventeen significant digits are enough to tell any two finite doubles apart, so a finite
    // number always leaves from inside this loop.
    for (int digits = 1; digits <= 17; ++digits) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*g", digits, d);
        if (std::strtod(text, nullptr) == d)
            return text;
    }
    // Reached by NaN, which never compares equal to what strtod returns.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

namespace {

// The flag tells the two kinds of answer apart: true for text that stands as the keyword's value,
// false for words about a state, such as "off" or "the type's own". A row has to choose the right
// one, because the text alone does not show which it is.
SettingReading value(const std::string& text) { return {text, true}; }
SettingReading description(const std::string& text) { return {text, false}; }

// Any nonzero number counts as yes, so flags need not be exactly 1.
std::string yes_no(int v) { return v != 0 ? "yes" : "no"; }
std::string whole(long v) { return std::to_string(v); }
std::string real(double v) { return real_text(v); }
// Lower-case digits without a prefix or leading zeros: 31 gives "1f" and 7 gives "7".
std::string hex(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// Values joined by "/".
template <typename T, typename F>
std::string joined(const T* values, int n, F text)
{
    // The function passed in must return a std::string, because the separator to its left is a
    // plain character pointer and the two are added. A count of 0 gives an empty text, and {1, 2,
    // 3} gives "1/2/3".
    std::string out;
    for (int k = 0; k < n; ++k)
        out += (k == 0 ? "" : "/") + text(values[k]);
    return out;
}
std::string wholes(const int16_t* v, int n)
{
    return joined(v, n, [](int16_t x) { return whole(x); });
}
std::string reals(const double* v, int n)
{
    return joined(v, n, [](double x) { return real(x); });
}

// The word of a keyword's word list that stands for `code` (and `flag`);
// "" when none does.
template <int N>
std::string word_of(const KeywordWord (&words)[N], int code, int flag = 0)
{
    // Both the code and the flag have to match, so a list may use one code for two words that
    // differ in their flag. When several words match, the first in the list wins, so the order of
    // a list decides which synonym is shown.
    for (const KeywordWord& w : words)
        if (w.code == code && w.flag == flag)
            return w.word;
    return "";
}

// A word list's word, or the description when no word stands for the code.
template <int N>
SettingReading word_or(const KeywordWord (&words)[N], int code, const std::string& none, int flag = 0)
{
    // An empty text is the sign that nothing matched, so a code without a word still gives a
    // readable answer, marked as a description.
    const std::string w = word_of(words, code, flag);
    return w.empty() ? description(none) : value(w);
}

// Six corners, four when the third corner is the first.
std::string corner_text(const double c[6])
{
    // The order is first x, second x, first y, second y, third x, third y, which is why entry 4 is
    // compared with entry 0 and entry 5 with entry 2. For -2, 2, -1.5, 1.5, -2, -1.5 the text is
    // "-2/2/-1.5/1.5"; with a third x of -1 it goes on with "/-1/-1.5". The comparison is exact,
    // so the smallest difference brings out all six.
    std::string text = reals(c, 4);
    if (c[4] != c[0] || c[5] != c[2])
        text += "/" + real(c[4]) + "/" + real(c[5]);
    return text;
}

// The pointer must not be null, since its first character is read at once.
SettingReading text_or_empty(const char* text)
{
    return text[0] == '\0' ? description("empty") : value(text);
}

// The device letters of the sound flags.
std::string sound_text()
{
    // The low three bits of the flags are an index into these names, and the higher bits are the
    // devices. An index of 5 to 7 has no name and gives an empty text.
    static const char* const kinds[] = {"off", "beep", "x", "y", "z"};
    const int kind = sound & 7;
    if (kind > 4)
        return "";
    std::string text = kinds[kind];
    // With the kind masked off, 26 leaves 24, which is bits 8 and 16, so the text is "x/p/f". For
    // 9 the rest is just 8, and the text stays "beep" without a letter.
    const int devices = sound & ~7;
    if (devices == 8)
        return text;   // one field: the speaker
    static const struct {
        int bit;
        const char* letter;
    } device_letters[] = {{8, "p"}, {16, "f"}, {32, "m"}, {64, "q"}};
    // The letters follow the order of this table, so the same set of devices always gives the same
    // text.
    for (const auto& d : device_letters)
        if (devices & d.bit)
            text += std::string("/") + d.letter;
    return text;
}

std::string printer_text()
{
    // The position in this list is the printer kind. Position 0 is a filler, and a kind outside 1
    // to 7 leaves the first field empty while the resolution and the port are still written. Kind
    // 5 with resolution 300 and port 1 gives "ps/300/1".
    static const char* const kinds[] = {"", "hp", "ib", "co", "pa", "ps", "psh", "pl"};
    const PrinterSettings& p = printer_settings;
    const std::string kind = p.kind >= 1 && p.kind <= 7 ? kinds[p.kind] : "";
    return kind + "/" + whole(p.resolution) + "/" + whole(p.port);
}

// The parameters up to the last one the type prompts for.
std::string params_text()
{
    // The scan goes through all ten slots and does not stop at the first one without a prompt, so
    // gaps are kept: prompts for slots 0 and 2 give three values, slot 1 included. Without this
    // the later values would move to the wrong position. A type with no prompts gives an empty
    // text.
    int last = -1;
    for (int16_t k = 0; k < 10; ++k) {
        char prompt[128];
        if (param_prompt_for_type(fractal_type, k, prompt) != 0)
            last = k;
    }
    return last < 0 ? "" : reals(param_values, last + 1);
}

std::string center_mag_text()
{
    double cx, cy, factor, rotation, skew;
    long double mag;
    // Fills all six variables, which have no value before this call.
    corners_to_center_mag(&cx, &cy, &mag, &factor, &rotation, &skew);
    char m[40];
    // The magnification stays a long double up to this point, so the format needs the L; seven
    // significant digits are kept.
    std::snprintf(m, sizeof m, "%.7Lg", mag);
    // The centre to 15 digits: the corners and back again lose the last bits.
    char centre[64];
    // Adding 0.0 turns a negative zero into a plain zero, so a centre on an axis prints as "0" and
    // not "-0".
    std::snprintf(centre, sizeof centre, "%.15g/%.15g", cx + 0.0, cy + 0.0);
    std::string text = std::string(centre) + "/" + m;
    // The factor, the rotation and the skew as parameter entries write
    // them, and only when they are not 1, 0 and 0.
    char rest[96];
    std::snprintf(rest, sizeof rest, "/%.5g/%.10g/%.10g", factor, rotation + 0.0, skew + 0.0);
    // The comparison is made on the printed text, after rounding, so a factor of 1.000001 prints
    // as "1" and counts as 1. The three fields come together or not at all: a rotation of 30 alone
    // gives "/1/30/0". Here too the added 0.0 matters, since "-0" would not match.
    if (std::strcmp(rest, "/1/0/0") != 0)
        text += rest;
    return text;
}

using Row = std::pair<const char*, SettingReader>;

// The readers, in the order of the keyword reference.
const Row rows[] = {
    // View.
    {"corners", [] { return value(corner_text(view_corners().c)); }},
    {"center-mag", [] { return value(center_mag_text()); }},
    {"viewwindows",
     [] {
         // While the window is off, its stored sizes are not shown at all.
         if (view_window_on == 0)
             return description("off");
         return value(real(view_reduction) + "/" + real(image_aspect) + "/" + yes_no(view_crop) + "/" +
                      whole(view_xdots) + "/" + whole(view_ydots));
     }},
    {"aspectdrift", [] { return value(real(aspectdrift)); }},
    {"virtual", [] { return value(yes_no(virtual_screen)); }},
    {"invert", [] { return value(invert_mode == 0 ? "0" : invert_mode == 1 ? real(invert[0]) : reals(invert, 3)); }},
    {"bfdigits", [] { return value(whole(bfdigits)); }},
    {"mathtolerance", [] { return value(reals(mathtolerance, 2)); }},
    // Iteration and colouring.
    {"maxiter", [] { return value(whole(maxiter)); }},
    {"bailout", [] { return bailout == 0 ? description("the type's own") : value(whole(bailout)); }},
    {"bailoutest", [] { return word_or(keyword_words::bailoutest, bailoutest, "none"); }},
    {"periodicity", [] { return value(whole(periodicity)); }},
    {"float", [] { return value(yes_no(float_requested)); }},
    {"passes",
     [] { return value(std::string(1, passes) + (guess_stop_pass != 0 ? whole(guess_stop_pass) : std::string())); }},
    {"symmetry",
     [] { return forced_symmetry == 999 ? description("the type's own") : word_or(keyword_words::symmetry, forced_symmetry, "none"); }},
    {"inside",
     [] {
         // Two word lists can name the code. The list of whole words is tried first, then the list
         // of beginnings, and a code found in neither is a plain number and is written as one.
         std::string w = word_of(keyword_words::inside_whole, inside);
         if (w.empty())
             w = word_of(keyword_words::inside_beginning, inside);
         return value(w.empty() ? whole(inside) : w);
     }},
    {"outside",
     [] {
         // A code without a word is an ordinary number here, so it is still a value and not a
         // description; word_or would mark it wrongly.
         const std::string w = word_of(keyword_words::outside, outside);
         return value(w.empty() ? whole(outside) : w);
     }},
    {"fillcolor", [] { return value(fillcolor == -1 ? "normal" : whole(fillcolor)); }},
    {"proximity", [] { return value(real(proximity)); }},
    {"potential", [] { return value(reals(potential, 3) + (potential_16bit != 0 ? "/16bit" : "")); }},
    {"biomorph", [] { return value(whole(biomorph)); }},
    {"decomp", [] { return value(decomp[1] == 0 ? whole(decomp[0]) : wholes(decomp, 2)); }},
    {"distest",
     [] {
         std::string text = whole(distest) + "/" + whole(distest_width);
         // The first reference number decides for both: when it is 0 the pair is left out, even if
         // the second is not 0.
         if (distest_reference[0] != 0)
             text += "/" + wholes(distest_reference, 2);
         return value(text);
     }},
    {"finattract", [] { return value(yes_no(finattract)); }},
    {"nobof", [] { return value(yes_no(nobof)); }},
    {"olddemmcolors", [] { return value(yes_no(olddemmcolors)); }},
    {"logmap", [] { return value(whole(logmap)); }},
    {"logmode", [] { return word_or(keyword_words::logmode, log_mode, "none", log_mode_auto); }},
    {"ranges", [] { return ranges_count == 0 ? description("none") : value(wholes(ranges, ranges_count)); }},
    {"colors",
     [] {
         // State 0 names the map in use, or the default one when no map name is stored. State 2 is
         // a file, written with "@" before its name. Any other state is described without listing
         // the palette.
         if (color_state == 0)
             return description(std::string("the colours of ") +
                                (map_file_name[0] != '\0' ? map_file_name : default_color_map_name));
         if (color_state == 2)
             return value(std::string("@") + color_file);
         return description("a palette text");
     }},
    {"cyclerange", [] { return value(whole(cycle_range_low) + "/" + whole(cycle_range_high)); }},
    {"cyclelimit", [] { return value(whole(cyclelimit)); }},
    {"showdot",
     [] {
         // A letter, when one is stored, takes the place of the number. The size follows only when
         // it is not 0.
         std::string text = showdot_kind != 0 ? std::string(1, showdot_kind) : whole(showdot);
         if (showdot_size != 0)
             text += "/" + whole(showdot_size);
         return value(text);
     }},
    {"showorbit", [] { return value(yes_no(showorbit)); }},
    {"orbitdelay", [] { return value(whole(orbitdelay)); }},
    {"orbitinterval", [] { return value(whole(orbitinterval)); }},
    {"orbitdrawmode", [] { return value(std::string(1, orbitdrawmode)); }},
    {"orbitcorners", [] { return value(corner_text(orbit_corners)); }},
    {"screencoords", [] { return value(yes_no(screencoords)); }},
    // Types and functions.
    {"type", [] { return value(current_type_entry->name); }},
    {"params", [] { return value(params_text()); }},
    {"function",
     [] {
         // The four slots hold indexes into the function table, and the names are looked up at
         // each call, so the text follows later changes of a slot.
         std::string text;
         for (int k = 0; k < 4; ++k)
             text += (k == 0 ? "" : "/") + std::string(trig_fn_table[trig_fn_index[k]].name);
         return value(text);
     }},
    {"formulaname", [] { return text_or_empty(formulaname); }},
    {"lname", [] { return text_or_empty(lname); }},
    {"ifs", [] { return text_or_empty(ifs_name); }},
    {"initorbit",
     [] {
         // The mode decides, not the stored point: the point is shown in mode 1 alone, and in
         // other modes it may hold numbers that are not in use.
         if (init_orbit_mode == 2)
             return value("pixel");
         if (init_orbit_mode == 1)
             return value(real(init_orbit_value.x) + "/" + real(init_orbit_value.y));
         return description("the type's own");
     }},
    {"miim",
     [] {
         // The remainder keeps larger method numbers inside the three names: 4 reads as "depth".
         static const char* const methods[] = {"breadth", "depth", "walk"};
         return value(std::string(methods[miim_method % 3]) + "/" + (miim_side != 0 ? "right" : "left"));
     }},
    {"rseed",
     [] {
         // The clock seed is cut to 16 signed bits before the comparison, so a clock seed of 40000
         // matches an rseed of -25536. A seed that was given is shown as a value even when it
         // happens to equal the clock's.
         if (rseed_given == 0 && rseed == int32_t(int16_t(clock_seed)))
             return description("a seed from the clock");
         return value(whole(rseed));
     }},
    {"ismand", [] { return value(yes_no(ismand)); }},
    {"orbitname", [] { return value(fractalspecific[julibrot_orbit_type].name); }},
    {"3dmode", [] { return word_or(keyword_words::julibrot_3d_mode, julibrot_3d_mode, "none"); }},
    {"julibrot3d",
     [] {
         const JulibrotView& v = julibrot_view;
         const double reals6[5] = {v.origin, v.depth, v.height, v.width, v.dist};
         return value(whole(v.zdots) + "/" + reals(reals6, 5));
     }},
    {"julibroteyes", [] { return value(real(julibrot_view.eyes)); }},
    {"julibrotfromto", [] { return value(reals(julibrot_ranges, 4)); }},
    {"release", [] { return value(whole(release)); }},
    // Files.
    {"filename", [] { return show_file != 0 ? description("none: no image is shown") : value(restore_name); }},
    {"map",
     [] {
         return description(std::string("the colours of ") +
                            (map_file_name[0] != '\0' ? map_file_name : default_color_map_name));
     }},
    {"savename", [] { return value(savename); }},
    {"overwrite", [] { return value(yes_no(overwrite)); }},
    {"warn", [] { return value(yes_no(overwrite == 0)); }},
    {"gif87a", [] { return value(yes_no(gif87a)); }},
    {"formulafile", [] { return value(formulafile); }},
    {"lfile", [] { return value(lfile); }},
    {"ifsfile", [] { return value(ifsfile); }},
    {"parmfile", [] { return value(parmfile); }},
    {"tempdir",
     [] {
         // The first start's rule: the first of TMP, TEMP and TMPDIR that
         // is set, when it names a directory.
         const char* set = nullptr;
         // The search ends at the first variable that is set, whether or not it names a directory.
         // When it does not, the later ones are not tried and the expected text stays empty.
         for (const char* name : {"TMP", "TEMP", "TMPDIR"})
             if (set == nullptr)
                 set = get_environment(name);
         // Built with a closing slash so that it can be compared with tempdir: TMP=/tmp gives
         // "/tmp/".
         std::string expected;
         if (set != nullptr && is_existing_directory(set)) {
             expected = set;
             if (expected.back() != '/')
                 expected += '/';
         }
         if (expected == tempdir)
             return description("the directory that the first of TMP, TEMP and TMPDIR that is set names");
         return text_or_empty(tempdir);
     }},
    {"workdir", [] { return text_or_empty(workdir); }},
    {"orgfrmdir", [] { return orgfrmdir_on == 0 ? description("off") : value(orgfrmdir); }},
    {"curdir", [] { return value(yes_no(curdir)); }},
    {"recordcolors", [] { return word_or(keyword_words::recordcolors, recordcolors, "none"); }},
    {"maxlinelength", [] { return value(whole(maxlinelength)); }},
    {"comment",
     [] {
         // The separators are written for empty slots too, so a filled slot keeps its position:
         // texts "a" and "b" in the first and third slots give "a//b/".
         std::string text;
         bool any = false;
         for (int k = 0; k < 4; ++k) {
             // The length is bounded by the slot size, so a text that fills its slot without a
             // closing zero is not read past its end.
             const std::string slot(comment_texts[k], strnlen(comment_texts[k], COMMENT_SLOT));
             any = any || !slot.empty();
             text += (k == 0 ? "" : "/") + slot;
         }
         // Four empty slots still give "///", so the flag and not the length of the text tells
         // whether there is a comment.
         return any ? value(text) : description("none");
     }},
    // No value clears it: off is no value.
    {"orbitsave", [] { return orbitsave == 0 ? description("off") : value(orbitsave == 1 ? "yes" : "s"); }},
    {"savetime", [] { return value(whole(savetime)); }},
    {"dither", [] { return value(yes_no(dither)); }},
    {"fastrestore", [] { return value(yes_no(fastrestore)); }},
    {"tweaklzw", [] { return value(wholes(tweaklzw, 2)); }},
    // 3D.
    {"3d", [] { return value(display_3d == 0 ? "no" : overlay_3d != 0 ? "overlay" : "yes"); }},
    {"sphere", [] { return value(yes_no(threed_settings.sphere)); }},
    {"rotation",
     [] { return value(whole(threed_settings.x_rot) + "/" + whole(threed_settings.y_rot) + "/" + whole(threed_settings.z_rot)); }},
    {"longitude", [] { return value(whole(threed_settings.x_rot) + "/" + whole(threed_settings.y_rot)); }},
    {"latitude", [] { return value(whole(threed_settings.z_rot) + "/" + whole(threed_settings.x_scale)); }},
    {"scalexyz", [] { return value(whole(threed_settings.x_scale) + "/" + whole(threed_settings.y_scale)); }},
    {"radius", [] { return value(whole(threed_settings.y_scale)); }},
    {"roughness", [] { return value(whole(threed_settings.roughness)); }},
    {"waterline", [] { return value(whole(threed_settings.waterline)); }},
    {"filltype", [] { return value(whole(threed_settings.filltype)); }},
    {"perspective", [] { return value(whole(threed_settings.perspective)); }},
    {"xyshift", [] { return value(whole(threed_settings.x_shift) + "/" + whole(threed_settings.y_shift)); }},
    {"lightsource",
     [] {
         const ThreeDSettings& s = threed_settings;
         return value(whole(s.light_x) + "/" + whole(s.light_y) + "/" + whole(s.light_z));
     }},
    {"smoothing", [] { return value(whole(threed_settings.smoothing)); }},
    {"transparent", [] { return value(wholes(threed_transparent, 2)); }},
    {"preview", [] { return value(yes_no(threed_preview)); }},
    {"showbox", [] { return value(yes_no(threed_showbox)); }},
    {"coarse", [] { return value(whole(threed_coarse)); }},
    {"randomize", [] { return value(whole(threed_randomize)); }},
    {"ambient", [] { return value(whole(threed_ambient)); }},
    {"haze", [] { return value(whole(threed_haze)); }},
    {"fullcolor", [] { return value(yes_no(threed_fullcolor)); }},
    {"usegrayscale", [] { return value(yes_no(threed_usegrayscale)); }},
    {"targa_overlay", [] { return value(yes_no(threed_targa_overlay)); }},
    {"brief", [] { return value(yes_no(threed_brief)); }},
    {"ray", [] { return value(whole(threed_ray)); }},
    {"monitorwidth", [] { return value(real(monitorwidth)); }},
    {"background",
     [] {
         // The components are copied into int16_t because wholes reads an array of that type.
         const int16_t rgb[3] = {threed_background[0], threed_background[1], threed_background[2]};
         return value(wholes(rgb, 3));
     }},
    {"lightname", [] { return value(lightname); }},
    {"truecolor", [] { return value(yes_no(truecolor)); }},
    {"truemode", [] { return value(whole(truemode)); }},
    {"stereo", [] { return value(whole(glasses_stereo)); }},
    {"interocular", [] { return value(whole(glasses_interocular)); }},
    {"converge", [] { return value(whole(glasses_converge)); }},
    {"crop", [] { return value(wholes(glasses_crop, 4)); }},
    {"bright", [] { return value(wholes(glasses_bright, 2)); }},
    {"xyadjust", [] { return value(wholes(glasses_xyadjust, 2)); }},
    // Batch jobs.
    {"batch", [] { return value(yes_no(batch)); }},
    {"autokey", [] { return word_or(keyword_words::autokey, autokey, "off"); }},
    {"autokeyname", [] { return value(autokeyname); }},
    {"debugflag", [] { return value(whole(debugflag | timing_on)); }},
    {"exitmode", [] { return value(hex(unsigned(exitmode))); }},
    // Window, display, sound and printer.
    {"maxhistory", [] { return value(whole(maxhistory)); }},
    {"textcolors",
     [] {
         // The entries are in hexadecimal and in table order, without padding, so their widths can
         // differ.
         std::string text;
         for (int k = 0; k < TEXT_COLOR_COUNT; ++k)
             text += (k == 0 ? "" : "/") + hex(text_colors[k]);
         return value(text);
     }},
    {"askvideo", [] { return value(yes_no(askvideo)); }},
    {"adapter", [] { return adapter == 0 ? description("none") : word_or(keyword_words::adapter, adapter, "none", mono_display); }},
    {"afi", [] { return afi == 0 ? description("off") : value("yes"); }},
    {"textsafe", [] { return word_or(keyword_words::textsafe, textsafe, "none"); }},
    {"vesadetect", [] { return value(yes_no(vesadetect)); }},
    {"biospalette", [] { return value(yes_no(biospalette)); }},
    {"exitnoask", [] { return value(yes_no(exitnoask)); }},
    {"fpu", [] { return fpu_type == 387 ? value("387") : description("none"); }},
    {"tplus", [] { return value(yes_no(tplus)); }},
    {"noninterlaced", [] { return value(yes_no(noninterlaced)); }},
    {"maxcolorres", [] { return value(whole(maxcolorres)); }},
    {"pixelzoom", [] { return value(whole(pixelzoom)); }},
    {"minstack", [] { return value(whole(minstack)); }},
    {"sound",
     [] {
         const std::string text = sound_text();
         // Without a device bit there is a kind but nowhere to send it, so a setting of 1 is
         // described as "beep, to no device", while 8 is the value "off".
         return (sound & ~7) == 0 ? description(text + ", to no device") : value(text);
     }},
    {"hertz", [] { return value(whole(hertz)); }},
    {"volume", [] { return value(whole(volume)); }},
    {"attenuate", [] { return word_or(keyword_words::attenuate, attenuate, "none"); }},
    {"polyphony", [] { return value(whole(polyphony + 1)); }},
    {"wavetype", [] { return value(whole(wavetype)); }},
    {"attack", [] { return value(whole(attack)); }},
    {"decay", [] { return value(whole(decay)); }},
    {"sustain", [] { return value(whole(sustain)); }},
    {"srelease", [] { return value(whole(srelease)); }},
    {"scalemap",
     [] { return value(joined(scale_map, 12, [](int16_t v) { return v == -1 ? std::string("p") : whole(v); })); }},
    {"printer", [] { return value(printer_text()); }},
    {"printfile", [] { return value(printer_settings.file_name); }},
    {"rleps", [] { return value(yes_no(printer_settings.rleps)); }},
    {"colorps", [] { return value(yes_no(printer_settings.colorps)); }},
    {"epsf", [] { return value(whole(printer_settings.epsf)); }},
    {"title", [] { return value(yes_no(printer_settings.title)); }},
    {"translate", [] { return value(whole(printer_settings.translate)); }},
    {"plotstyle", [] { return value(whole(printer_settings.plotstyle)); }},
    {"halftone",
     [] {
         const std::string values = wholes(printer_settings.halftone, 12);
         return printer_settings.halftone_on == 0 ? description("off") : value(values);
     }},
    {"linefeed", [] { return word_or(keyword_words::linefeed, printer_settings.linefeed, "none"); }},
};

} // namespace

// Compares the whole name, case included, from the top of the table. An unknown name gives
// nullptr, so test the result before calling it. Getting a reader reads no setting; that happens
// when it is called.
SettingReader find_setting_reader(const std::string& name)
{
    for (const Row& row : rows)
        if (name == row.first)
            return row.second;
    return nullptr;
}

// The names are collected on the first call and kept until the program ends, so the reference
// stays valid. They are in table order, the same order as the start-up readings, so an index in
// one list fits the other.
const std::vector<std::string>& setting_reader_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Row& row : rows)
            out.push_back(row.first);
        return out;
    }();
    return names;
}

// Runs every reader once, on the first call, and returns the same list from then on. A setting
// changed before that first call is recorded with its changed value; one changed later does not
// show here. To see a change, compare an entry with what the reader from find_setting_reader gives
// now.
const std::vector<std::pair<std::string, SettingReading>>& start_up_readings()
{
    static const std::vector<std::pair<std::string, SettingReading>> readings = [] {
        std::vector<std::pair<std::string, SettingReading>> out;
        for (const Row& row : rows)
            out.emplace_back(row.first, row.second());
        return out;
    }();
    return readings;
}

} // namespace reference_docs
