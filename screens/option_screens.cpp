/*
 * Shows the option forms and stores the accepted answers in the engine's global settings. A form
 * function fills its rows from the globals, shows them, returns -1 on Escape and otherwise writes
 * back what differs, reporting whether a new image is needed. The image and screen coordinate
 * forms share one routine that works directly on the view corners; the orbit window is edited by
 * lending it those corners and putting the view back afterwards. The passes form can open both
 * coordinate forms and remembers their changes across its own rounds. The command string goes to
 * the keyword parser instead, whose mask is returned.
 */
#include "screens/option_screens.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <string>

#include "engine/drawing.h"
#include "files/corner_conversions.h"
#include "files/image_load.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "files/save_names.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "screens/screen_rows.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/paths.h"
#include "services/palette.h"
#include "services/service_hooks.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

// Holds 60 typed characters and the terminator; the prompt in ask_command_string is given the same
// limit of 60, so change both together.
char command_string_text[61] = "";

// The engine's conversion of the view to arbitrary precision.
void convert_view_to_bigfloat() __attribute__((weak));

namespace {

// The order is shared with pass_entry, which returns positions in this list. The first letter of
// the chosen word is stored in passes, and the digit after a "g" becomes guess_stop_pass.
const char* const pass_words[] = {"1", "2", "3", "g", "g1", "g2", "g3", "g4", "g5", "g6", "b", "s", "t", "d", "o"};
const char* const inside_words[] = {"numb", "maxiter", "zmag", "bof60", "bof61",
                                    "epsiloncross", "startrail", "period", "atan", "fmod"};
// Runs parallel to inside_words, position by position. The last two are not in numeric order:
// "atan" is -104 and "fmod" is -103. Entry 0 stands for a plain colour number, so its 0 is not
// looked up.
const int16_t inside_codes[] = {0, -1, -59, -60, -61, -100, -101, -102, -104, -103};
// The position is the negated setting: "iter" at 1 is stored as -1, "tdis" at 8 as -8. Reordering
// the words would change the stored meaning.
const char* const outside_words[] = {"numb", "iter", "real", "imag", "mult", "summ", "atan", "fmod", "tdis"};
const char* const sound_words[] = {"off", "beep", "x", "y", "z"};
const char* const shape_words[] = {"rect", "line", "func"};

// Finds the list position for the current drawing mode. For 'g' the stop level is added to 3, so
// level 4 gives 7, the word "g4"; a level outside 0 to 6 falls back to plain "g". A letter without
// a case of its own shows as "o".
int16_t pass_entry()
{
    switch (passes) {
    case '1': return 0;
    case '2': return 1;
    case '3': return 2;
    case 'g': return static_cast<int16_t>(3 + (guess_stop_pass >= 0 && guess_stop_pass <= 6 ? guess_stop_pass : 0));
    case 'b': return 10;
    case 's': return 11;
    case 't': return 12;
    case 'd': return 13;
    default: return 14;
    }
}

// The part of a path after its last "\" or "/".
const char* name_part(const char* path)
{
    // The result points into the given path, which lets edit_basic_options subtract the two
    // pointers to get the directory's length. A path that ends in a separator yields an empty
    // name.
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            last = p + 1;
    return last;
}

}   // namespace

int16_t fold_color(int32_t value, int16_t colors)
{
    // With 256 colours, 300 becomes 1 + 44 = 45. Values below the count pass through, negative
    // ones included, which is how the biomorph setting keeps its -1 for off. The test on colors
    // also keeps the division away from zero.
    if (colors > 0 && value >= colors)
        value = value / colors + value % colors;
    return static_cast<int16_t>(value);
}

int16_t edit_basic_options()
{
    HelpTopicScope topic(32);
    FormRows rows;
    const int16_t r_passes =
        rows.list("Passes (1,2,3, g[uess], b[ound], t[ess], d[iffu], o[rbit])", pass_words, 15, 3, pass_entry());
    const int16_t r_float = rows.yes_no("Floating Point Algorithm", float_requested != 0);
    const int16_t r_maxiter = rows.long_value("Maximum Iterations (2 to 2,147,483,647)", maxiter);
    // The setting is either a colour number or a negative code, so it is split over two rows: the
    // number here, 0 when a code is in force, and the code in the list that follows.
    const int16_t r_inside_color =
        rows.integer("Inside Color (0-# of colors, if Inside=numb)", inside >= 0 ? inside : 0);
    int16_t inside_entry = 0;
    for (int16_t k = 1; k < 10; ++k)
        if (inside < 0 && inside == inside_codes[k])
            inside_entry = k;
    const int16_t r_inside =
        rows.list("Inside (numb,maxit,zmag,bof60,bof61,epscr,star,per,atan,fmod)", inside_words, 10, 12, inside_entry);
    const int16_t r_outside_color =
        rows.integer("Outside Color (0-# of colors, if Outside=numb)", outside >= 0 ? outside : 0);
    // A setting of -3 selects entry 3, "imag". Anything outside -8 to -1 selects "numb", where the
    // number row counts.
    const int16_t outside_entry = static_cast<int16_t>(outside < 0 && outside >= -8 ? -outside : 0);
    const int16_t r_outside =
        rows.list("Outside (numb,iter,real,imag,mult,summ,atan,fmod,tdis)", outside_words, 9, 4, outside_entry);
    // Kept apart from typed_name, which the form overwrites, so that the two can be compared after
    // the form closes.
    const std::string old_name_part = name_part(savename);
    char typed_name[file_name_size];
    copy_file_name(typed_name, old_name_part.c_str());
    rows.name_text("Savename (.GIF implied)", typed_name, file_name_limit);
    const int16_t r_overwrite = rows.yes_no("File Overwrite ('overwrite=')", overwrite != 0);
    const int16_t old_sound_low = static_cast<int16_t>(sound & 7);
    const int16_t r_sound =
        rows.list("Sound (off, beep, x, y, z)", sound_words, 5, 4, old_sound_low <= 4 ? old_sound_low : 0);
    // Stays -1 when the ranges label takes the place of the row; the code that stores the log
    // palette tests for this before it reads any row.
    int16_t r_logmap = -1;
    if (ranges_count > 0)
        rows.label("Log Palette (n/a, ranges= parameter is in effect)");
    else
        r_logmap = rows.long_value("Log Palette (0=no,1=yes,-1=old,+n=cmprsd,-n=sqrt, 2=auto)", logmap);
    const int16_t r_biomorph = rows.integer("Biomorph Color (-1 means OFF)", biomorph);
    const int16_t r_decomp = rows.integer("Decomp Option (2,4,8,..,256, 0=OFF)", decomp[0]);
    char fill_text[16];
    if (fillcolor < 0)
        std::snprintf(fill_text, sizeof fill_text, "normal");
    else
        std::snprintf(fill_text, sizeof fill_text, "%d", fillcolor);
    const int16_t r_fill = rows.text("Fill Color (normal,#) (works with passes=t, b and d)", fill_text);
    const int16_t r_proximity = rows.number('d', "Proximity value for inside=epscross and fmod", proximity);

    // Nothing global has been written up to here, so Escape can leave without restoring anything.
    if (rows.show("Basic Options\n(not all combinations make sense)", 0, nullptr) < 0)
        return -1;

    int16_t changes = 0;
    // Drawing mode and guess stop level.
    const char* chosen = pass_words[rows.choice_at(r_passes)];
    const char old_passes = passes;
    const int16_t old_stop = guess_stop_pass;
    // Orbit passes are refused for the type named "lyapunov": both the mode and the stop level
    // then stay as they were. The test on fractal_type comes first because it is used as an index.
    if (!(chosen[0] == 'o' && fractal_type >= 0 && std::strcmp(fractalspecific[fractal_type].name, "lyapunov") == 0)) {
        passes = chosen[0];
        // "g3" gives 3, and plain "g" or another letter gives 0, so a stop level does not outlive
        // a change to a different mode.
        guess_stop_pass = static_cast<int16_t>(chosen[0] == 'g' && chosen[1] != '\0' ? chosen[1] - '0' : 0);
    }
    if (passes != old_passes)
        ++changes;
    if (guess_stop_pass != old_stop)
        ++changes;

    const int16_t new_float = rows.yes_at(r_float) ? 1 : 0;
    if (new_float != float_requested) {
        float_requested = new_float;
        ++changes;
    }
    // Orbit passes need floating point here, so the flag is forced on even if the row was answered
    // with no. This must follow both the mode and the float row, as it tests their new values.
    if (passes == 'o' && float_requested == 0) {
        float_requested = 1;
        ++changes;
    }

    int32_t new_maxiter = rows.long_at(r_maxiter);
    // A negative entry keeps the old limit, while 0 and 1 are raised to 2.
    if (new_maxiter < 0)
        new_maxiter = maxiter;
    if (new_maxiter < 2)
        new_maxiter = 2;
    if (new_maxiter != maxiter) {
        maxiter = new_maxiter;
        ++changes;
    }

    // The sign of a typed number is dropped before folding, since negative values are reserved for
    // the codes. With 256 colours, -300 becomes 45. A list choice other than "numb" then replaces
    // the number altogether.
    int16_t new_inside = fold_color(std::abs(int32_t(rows.integer_at(r_inside_color))), color_count);
    if (rows.choice_at(r_inside) > 0)
        new_inside = inside_codes[rows.choice_at(r_inside)];
    if (new_inside != inside) {
        inside = new_inside;
        ++changes;
    }

    int16_t new_outside = fold_color(std::abs(int32_t(rows.integer_at(r_outside_color))), color_count);
    if (rows.choice_at(r_outside) > 0)
        new_outside = static_cast<int16_t>(-rows.choice_at(r_outside));
    if (new_outside != outside) {
        outside = new_outside;
        ++changes;
    }

    // The typed name replaces the name part; the directory stays.
    if (old_name_part != typed_name) {
        // The directory part of savename, up to and including its last separator, is copied by
        // length and the typed name is added. With "pics/a.gif" and "b.gif" typed, the result is
        // "pics/b.gif".
        const std::string updated =
            std::string(savename, static_cast<size_t>(name_part(savename) - savename)) + typed_name;
        // A refused name shows its reason and leaves savename alone; the remaining rows are still
        // stored. The copy into savename happens only after this check has passed.
        if (const std::string refusal = file_name_refusal(updated); !refusal.empty()) {
            show_engine_message(0, refusal.c_str());
        } else {
            std::memcpy(savename, updated.c_str(), updated.size() + 1);
            savename_reused = savename_hold = 0;
        }
    }

    // Stored without counting a change, because the answer does not alter the image.
    overwrite = rows.yes_at(r_overwrite) ? 1 : 0;

    const int16_t new_sound_low = rows.choice_at(r_sound);
    // Only the low three bits hold the choice; the higher bits are carried over. A setting of 17
    // with "x" chosen becomes 16 | 2 = 18. Switching between off and beep counts as no change, as
    // a new image is asked for only when x, y or z is involved before or after.
    const int16_t new_sound = static_cast<int16_t>((sound & ~7) | new_sound_low);
    if (new_sound != sound && (old_sound_low > 1 || new_sound_low > 1))
        ++changes;
    sound = new_sound;

    // The row exists only when no ranges are in effect. Setting a new value by hand also clears
    // log_mode_auto.
    if (r_logmap >= 0 && rows.long_at(r_logmap) != logmap) {
        logmap = rows.long_at(r_logmap);
        log_mode_auto = 0;
        ++changes;
    }

    const int16_t new_biomorph = fold_color(rows.integer_at(r_biomorph), color_count);
    if (new_biomorph != biomorph) {
        biomorph = new_biomorph;
        ++changes;
    }

    if (rows.integer_at(r_decomp) != decomp[0]) {
        decomp[0] = rows.integer_at(r_decomp);
        ++changes;
    }

    // The row shows "normal" for a negative setting, so the text is looked at only when it was
    // edited. The first four letters are compared in lower case: "Normal" and "NORM" both give -1.
    // Other text goes through atoi, which gives 0 where no number starts it, and any negative
    // number is stored as -1.
    if (rows.text_edited(r_fill, fill_text)) {
        const char* typed = rows.text_at(r_fill);
        char lower[5] = {};
        for (int k = 0; k < 4 && typed[k] != '\0'; ++k)
            lower[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(typed[k])));
        int32_t new_fill = std::strcmp(lower, "norm") == 0 ? -1 : std::atoi(typed);
        if (new_fill < 0)
            new_fill = -1;
        else
            new_fill = fold_color(new_fill, color_count);
        if (new_fill != fillcolor) {
            fillcolor = static_cast<int16_t>(new_fill);
            ++changes;
        }
    }

    if (rows.number_at(r_proximity) != proximity) {
        proximity = rows.number_at(r_proximity);
        ++changes;
    }
    return changes;
}

namespace {
// Writes the marker value as the word "auto" and other numbers with up to 15 significant digits.
// The caller's buffer must hold 40 bytes, the size passed to snprintf.
void inversion_text(char* out, double value)
{
    if (value == AUTO_INVERSION)
        std::snprintf(out, 40, "auto");
    else
        std::snprintf(out, 40, "%-1.15lg", value);
}
// The reverse of inversion_text. A first letter "a" in either case is enough for auto, and text
// that starts with no number reads as 0, which as a radius turns inversion off.
double read_inversion(const char* text)
{
    if (text[0] == 'a' || text[0] == 'A')
        return AUTO_INVERSION;
    return std::atof(text);
}
}   // namespace

// Unlike the basic form, this one returns a flag and not a count. Values that depend on a feature
// are stored even while it is off, but then ask for no new image.
int16_t edit_extended_options()
{
    HelpTopicScope topic(33);
    FormRows rows;
    const int16_t r_finattract = rows.integer("Look for finite attractor (0=no,>0=yes,<0=phase)", finattract);
    const int16_t r_pot_color = rows.integer("Potential Max Color (0 means off)", static_cast<int16_t>(potential[0]));
    const int16_t r_slope = rows.number('d', "          Slope", potential[1]);
    const int16_t r_pot_bailout = rows.integer("          Bailout", static_cast<int16_t>(potential[2]));
    const int16_t r_16bit = rows.yes_no("          16 bit values", potential_16bit != 0);
    const int16_t r_distest = rows.long_value("Distance Estimator (0=off, <0=edge, >0=on):", distest);
    const int16_t r_width = rows.integer("          width factor:", distest_width);
    char inversion[3][40];
    for (int k = 0; k < 3; ++k)
        inversion_text(inversion[k], invert[k]);
    // The two centre rows must follow this one directly, with no label between them, because they
    // are read back as r_invert + 1 and r_invert + 2.
    const int16_t r_invert = rows.text("Inversion radius or \"auto\" (0 means off)", inversion[0]);
    rows.text("          center X coordinate or \"auto\"", inversion[1]);
    rows.text("          center Y coordinate or \"auto\"", inversion[2]);
    rows.label("  (use fixed radius & center when zooming)");
    const int16_t r_cycle_low = rows.integer("Color cycling from color (0 ... 254)", cycle_range_low);
    const int16_t r_cycle_high = rows.integer("              to   color (1 ... 255)", cycle_range_high);

    if (rows.show("Extended Options\n(not all combinations make sense)", 0, nullptr) < 0)
        return -1;

    int16_t result = 0;
    if (rows.integer_at(r_finattract) != finattract) {
        finattract = rows.integer_at(r_finattract);
        result = 1;
    }
    const double new_pot_color = rows.integer_at(r_pot_color);
    if (new_pot_color != potential[0]) {
        potential[0] = new_pot_color;
        result = 1;
    }
    // potential[0] already holds the new maximum colour here, so a changed slope asks for an image
    // only if potential stays on after this form. The bailout and 16 bit rows rely on the same
    // order.
    if (rows.number_at(r_slope) != potential[1]) {
        potential[1] = rows.number_at(r_slope);
        if (potential[0] != 0.0)
            result = 1;
    }
    const double new_pot_bailout = rows.integer_at(r_pot_bailout);
    if (new_pot_bailout != potential[2]) {
        potential[2] = new_pot_bailout;
        if (potential[0] != 0.0)
            result = 1;
    }
    const int16_t new_16bit = rows.yes_at(r_16bit) ? 1 : 0;
    if (new_16bit != potential_16bit) {
        potential_16bit = new_16bit;
        if (new_16bit != 0) {
            if (potential[0] != 0.0)
                result = 1;
        } else {
            disk_video_end();
        }
    }
    if (rows.long_at(r_distest) != distest) {
        distest = rows.long_at(r_distest);
        result = 1;
    }
    // Tested against the distance setting stored just above, so a new width matters only if the
    // estimator is on now.
    if (rows.integer_at(r_width) != distest_width) {
        distest_width = rows.integer_at(r_width);
        if (distest != 0)
            result = 1;
    }
    // A value longer than the field comes back cut: only typed text counts.
    for (int16_t k = 0; k < 3; ++k) {
        if (!rows.text_edited(static_cast<int16_t>(r_invert + k), inversion[k]))
            continue;
        const double value = read_inversion(rows.text_at(static_cast<int16_t>(r_invert + k)));
        // The radius is handled first, at k = 0, and a changed radius asks for a new image in any
        // case. A changed centre does so only when the radius just stored is not 0.
        if (value != invert[k]) {
            invert[k] = value;
            if (k == 0 || invert[0] != 0.0)
                result = 1;
        }
    }
    // Follows from the radius alone and so is set after the loop, even when no inversion row was
    // edited.
    invert_mode = invert[0] != 0.0 ? 3 : 0;
    // The pair is accepted or ignored as a whole. A low of 200 with a high of 100 leaves the old
    // range in place, with no message and no effect on the result.
    const int16_t k = rows.integer_at(r_cycle_low), l = rows.integer_at(r_cycle_high);
    if (k >= 0 && l <= 255 && l >= k) {
        cycle_range_low = k;
        cycle_range_high = l;
    }
    return result;
}

int16_t edit_passes_options()
{
    HelpTopicScope topic(23);
    int16_t coordinates = 0;
    // F2 and F6 store the rows, open a coordinate form and come round again. The rows are rebuilt
    // on every round, so they show what the previous one stored, including a screencoords flag set
    // by the screen form.
    for (;;) {
        FormRows rows;
        const int16_t r_period = rows.integer("Periodicity (0=off, <0=show, >0=on, -255..+255)", periodicity);
        const int16_t r_delay = rows.integer("Orbit delay (0 = none)", orbitdelay);
        const int16_t r_interval =
            rows.integer("Orbit interval (1 ... 255)", static_cast<int16_t>(orbitinterval));
        const int16_t r_screen = rows.yes_no("Maintain screen coordinates", screencoords != 0);
        const int16_t shape = static_cast<int16_t>(orbitdrawmode == 'r' ? 0 : orbitdrawmode == 'l' ? 1 : 2);
        const int16_t r_shape = rows.list("Orbit pass shape (rect,line)", shape_words, 3, 5, shape);

        const int16_t key = rows.show("Passes Options\n(not all combinations make sense)"
                                      "\n(Press F2 for corner parameters)"
                                      "\n(Press F6 for calculation parameters)",
                                      static_cast<int16_t>(fkey_bit(2) | fkey_bit(6)), nullptr);
        if (key < 0)
            return -1;

        int16_t changed = 0;
        int16_t value = rows.integer_at(r_period);
        // Out-of-range entries are clamped and not refused: 400 becomes 255 and -400 becomes -255.
        // The orbit interval below is held to 1 through 255 in the same way.
        value = static_cast<int16_t>(value > 255 ? 255 : value < -255 ? -255 : value);
        if (value != periodicity) {
            periodicity = value;
            changed = 1;
        }
        if (rows.integer_at(r_delay) != orbitdelay) {
            orbitdelay = rows.integer_at(r_delay);
            changed = 1;
        }
        int32_t interval = rows.integer_at(r_interval);
        interval = interval > 255 ? 255 : interval < 1 ? 1 : interval;
        if (interval != orbitinterval) {
            orbitinterval = interval;
            changed = 1;
        }
        const int16_t new_screen = rows.yes_at(r_screen) ? 1 : 0;
        if (new_screen != screencoords) {
            screencoords = new_screen;
            changed = 1;
        }
        // Turning screen coordinates off forgets the orbit window, so the next visit to
        // edit_screen_coordinates starts from the current view.
        if (screencoords == 0)
            orbit_corners_set = 0;
        const int16_t entry = rows.choice_at(r_shape);
        const char new_mode = entry == 1 ? 'l' : entry == 2 ? 'f' : 'r';
        if (new_mode != orbitdrawmode) {
            orbitdrawmode = new_mode;
            changed = 1;
        }

        if (key == keys::f2 || key == keys::f6) {
            // Only a result above 0 counts; Escape gives -1 and must not ask for an image. The
            // local changed flag is lost at the next round, so it too is carried over in
            // coordinates.
            if ((key == keys::f2 ? edit_screen_coordinates() : edit_image_coordinates()) > 0)
                coordinates = 1;
            if (changed)
                coordinates = 1;
            continue;
        }
        return static_cast<int16_t>(changed + coordinates);
    }
}

int16_t ask_command_string()
{
    HelpTopicScope topic(13);
    if (text_string_prompt(0, "Enter command string to use.", nullptr, command_string_text, 60, nullptr) < 0)
        return -1;
    if (command_string_text[0] == '\0')
        return 0;
    // The parser works on a copy, so whatever it does to its argument, the typed text stays whole
    // for the next prompt.
    char argument[sizeof command_string_text];
    std::memcpy(argument, command_string_text, sizeof argument);
    const int16_t mask = process_keyword(argument, MODE_PAR_ENTRY);
    if (debugflag == 98) {
        compat_fixups_bailout();
        compat_fixups_params();
        compat_fixups_flags();
    }
    return mask;
}

// A form row shows fewer digits than a double may hold, so an untouched row reads back slightly
// different from the original. The old value is therefore sent through the same formatting and
// reading before the comparison. An old value of 1/3 compares as its printed digits, and leaving
// the row alone gives 0.
int16_t value_was_edited(double old_value, double new_value)
{
    PromptValue shown;
    shown.type = 'd';
    shown.number = old_value;
    char text[96];
    format_prompt_value(text, shown);
    const double back = std::strtod(text, nullptr);
    return std::fabs(new_value - back) >= DBL_EPSILON ? 1 : 0;
}

namespace {

// This order, x pair, y pair, third corner, is also the layout of the saved arrays here and of
// orbit_corners, which read_corners and write_corners fill and take as they are.
double* const view_corners[6] = {&view_xmin, &view_xmax, &view_ymin, &view_ymax, &view_x3rd, &view_y3rd};

void read_corners(double out[6])
{
    for (int k = 0; k < 6; ++k)
        out[k] = *view_corners[k];
}
void write_corners(const double in[6])
{
    for (int k = 0; k < 6; ++k)
        *view_corners[k] = in[k];
}

// The form over the view corners: the image form, or the screen form with
// the orbit window in the view corners (no end points; F4 also writes the
// orbit window).
int16_t coordinate_form(bool screen)
{
    // Mode and corners are kept from before the first round, since F4 and F7 change them while the
    // form goes on. Escape puts both back however many rounds there were.
    const uint8_t saved_center_mag = use_center_mag;
    double saved[6];
    read_corners(saved);
    for (;;) {
        const bool end_points = !screen && orbitdrawmode == 'l';
        const bool center_mag = use_center_mag != 0 && !end_points;
        double cx = 0, cy = 0, xmf = 0, rotation = 0, skew = 0;
        long double magnification = 0;
        // Worked out afresh on each round from the current corners. old_cm keeps these values so
        // that the answers can be checked row by row.
        corners_to_center_mag(&cx, &cy, &magnification, &xmf, &rotation, &skew);
        const double old_cm[6] = {cx, cy, static_cast<double>(magnification), xmf, rotation, skew};

        FormRows rows;
        // The row of the first number. Labels take up row numbers too: in corners mode the numbers
        // sit at first, +1, +3, +4, +6 and +7, with labels at +2 and +5. Adding a label means
        // changing the offsets used for reading.
        int16_t first = 0;
        if (center_mag) {
            first = rows.number('d', "Center X", cx);
            rows.number('d', "Center Y", cy);
            rows.number('d', "Magnification", static_cast<double>(magnification));
            rows.number('d', "X Magnification Factor", xmf);
            rows.number('d', "Rotation Angle (degrees)", rotation);
            rows.number('d', "Skew Angle (degrees)", skew);
            rows.label("");
            rows.label("Press F7 to switch to \"corners\" mode");
        } else if (end_points) {
            rows.label("Left End Point");
            first = rows.number('d', "          X", view_xmin);
            rows.number('d', "          Y", view_ymax);
            rows.label("Right End Point");
            rows.number('d', "          X", view_xmax);
            rows.number('d', "          Y", view_ymin);
        } else {
            // An unrotated view, whose third corner is just the bottom-left of the rectangle, is
            // shown as two zeros. The reading code turns two zeros back into view_xmin and
            // view_ymin.
            const bool plain = view_x3rd == view_xmin && view_y3rd == view_ymin;
            rows.label("Top-Left Corner");
            first = rows.number('d', "          X", view_xmin);
            rows.number('d', "          Y", view_ymax);
            rows.label("Bottom-Right Corner");
            rows.number('d', "          X", view_xmax);
            rows.number('d', "          Y", view_ymin);
            rows.label("Bottom-left (zeros for top-left X, bottom-right Y)");
            rows.number('d', "          X", plain ? 0.0 : view_x3rd);
            rows.number('d', "          Y", plain ? 0.0 : view_y3rd);
            rows.label("Press F7 to switch to \"center-mag\" mode");
        }
        rows.label("Press F4 to reset to type default values");

        const int16_t key =
            rows.show(screen ? "Screen Coordinates" : "Image Coordinates", fkey_bit(4) | fkey_bit(7), nullptr);
        if (key < 0) {
            use_center_mag = saved_center_mag;
            write_corners(saved);
            return -1;
        }
        if (key == keys::f4) {
            use_type_default_corners();
            // With arbitrary precision on, the new default corners must be converted too. The
            // function is a weak symbol, null when nothing defines it, so its address is tested
            // before the call.
            if (bf_math != 0 && !screen) {
                if (convert_view_to_bigfloat)
                    convert_view_to_bigfloat();
                else
                    report_not_available("convert_view_to_bigfloat");
            }
            continue;
        }
        if (key != keys::enter && key != 1065)
            continue;
        const bool f7 = key == 1065;
        if (center_mag) {
            double typed[6];
            bool edited = false;
            for (int16_t k = 0; k < 6; ++k) {
                typed[k] = rows.number_at(static_cast<int16_t>(first + k));
                if (value_was_edited(old_cm[k], typed[k]))
                    edited = true;
            }
            // The corners are recomputed only after a real edit. Going through centre and
            // magnification and back could disturb their last digits, even if nothing had been
            // typed.
            if (edited) {
                // A factor of 0 would flatten the view, so it is taken as 1.
                if (typed[3] == 0.0)
                    typed[3] = 1.0;
                center_mag_to_corners(typed[0], typed[1], typed[2], typed[3], typed[4], typed[5]);
            }
        } else if (end_points) {
            view_xmin = rows.number_at(first);
            view_ymax = rows.number_at(static_cast<int16_t>(first + 1));
            view_xmax = rows.number_at(static_cast<int16_t>(first + 3));
            view_ymin = rows.number_at(static_cast<int16_t>(first + 4));
        } else {
            view_xmin = rows.number_at(first);
            view_ymax = rows.number_at(static_cast<int16_t>(first + 1));
            view_xmax = rows.number_at(static_cast<int16_t>(first + 3));
            view_ymin = rows.number_at(static_cast<int16_t>(first + 4));
            view_x3rd = rows.number_at(static_cast<int16_t>(first + 6));
            view_y3rd = rows.number_at(static_cast<int16_t>(first + 7));
            if (view_x3rd == 0.0 && view_y3rd == 0.0) {
                view_x3rd = view_xmin;
                view_y3rd = view_ymin;
            }
        }
        // The typed values are already in the corners, so F7 carries them into the other mode. The
        // end-point form has no second mode, and there F7 finishes it as Enter does.
        if (f7 && !end_points) {
            use_center_mag = center_mag ? 0 : 1;
            continue;
        }
        double now[6];
        read_corners(now);
        // A corner the form left alone is its saved value itself, which
        // value_was_edited (built for values read back from their rows)
        // would call changed when it has more digits than a row shows.
        for (int k = 0; k < 6; ++k)
            if (now[k] != saved[k] && value_was_edited(saved[k], now[k]))
                return 1;
        // Differences too small to count are undone, so rounding from the form does not creep into
        // the corners.
        write_corners(saved);
        return 0;
    }
}

}   // namespace

int16_t edit_image_coordinates()
{
    HelpTopicScope topic(14);
    return coordinate_form(false);
}

// Lends the view corners to the orbit window while coordinate_form runs. The view is put back on
// every outcome, so only orbit_corners and its flags can differ afterwards.
int16_t edit_screen_coordinates()
{
    HelpTopicScope topic(26);
    double saved_orbit[6], saved_view[6];
    std::memcpy(saved_orbit, orbit_corners, sizeof saved_orbit);
    // Without an orbit window in use, the form starts from the image's own corners. This seed is
    // undone below if the form is escaped or changes nothing.
    if (orbit_corners_set == 0 && screencoords == 0)
        read_corners(orbit_corners);
    read_corners(saved_view);
    write_corners(orbit_corners);
    const int16_t result = coordinate_form(true);
    // The result must be copied out of the view corners before they are given back to the view.
    // Accepting a change also turns screen coordinates on.
    if (result > 0) {
        read_corners(orbit_corners);
        orbit_corners_set = 1;
        screencoords = 1;
    } else {
        std::memcpy(orbit_corners, saved_orbit, sizeof saved_orbit);
    }
    write_corners(saved_view);
    return result;
}
