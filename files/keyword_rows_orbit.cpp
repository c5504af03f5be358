/*
 * Stores the settings for orbit display, orbit corners, Julibrot views, sound and printing from
 * arguments that arrive already split into fields. A handler checks the fields it needs, writes
 * globals and returns a change code: CHANGE_FRACTAL where the image depends on the value,
 * CHANGE_NOTHING for display, sound and printer settings. Printer state is shared by several
 * handlers, so the order of printer, epsf and halftone arguments matters. Two functions at the end
 * put defaults back, one for the program options and one for the settings of a fractal; their
 * numbers repeat the initial values below and must be changed together with them.
 */
#include "files/keyword_rows_orbit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "files/keyword_words.h"
#include "files/setting_ranges.h"
#include "files/startup_args.h"
#include "formulas/type_defaults.h"
#include "services/paths.h"
#include "services/service_hooks.h"

// Entries 4 and 5 repeat entries 0 and 2 here, as they do after a value of four corners; only a
// value of six sets them apart.
double orbit_corners[6] = {-2.5, 1.5, -1.5, 1.5, -2.5, -1.5};
int16_t orbit_corners_set = 0;
char orbitdrawmode = 'r';
int16_t julibrot_3d_mode = 0;
JulibrotView julibrot_view = {128, 8, 8, 7, 10, 24, 2.5f};
double julibrot_ranges[4] = {-0.83, -0.83, 0.25, -0.25};
int16_t volume = 63, attenuate = 0, polyphony = 0, wavetype = 0;
int16_t attack = 5, decay = 10, sustain = 13, srelease = 5;
// One entry for each of the twelve notes, at first mapped to itself; -1 marks a pause.
int16_t scale_map[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// The option defaults at the end do not touch file_name or rleps, so for those two the values here
// are the only defaults in this code.
PrinterSettings printer_settings = {2, 60, 1, 0, 0, 1, 0, 0, 0, 1, 0,
                                    {45, 45, 1, 45, 75, 1, 45, 15, 1, 45, 0, 1}, 0, "kelv001.ps"};

namespace {

// Shared by the wave type and envelope keywords. The number is cut to its low four bits, not
// refused, when it is outside 0 to 15: 16 stores 0 and -1 stores 15.
int16_t low_bits_into(KeywordArgument& arg, int16_t& target)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    target = int16_t(arg.first_integer & 15);
    return CHANGE_NOTHING;
}

} // namespace

int16_t keyword_orbitsave(KeywordArgument& arg, int16_t)
{
    if (arg.value[0] == 's')
        orbitsave = int16_t(orbitsave | 2);
    else if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    // The yes/no slot: 1, 0, or -1 for 's', which sets every bit.
    orbitsave = int16_t(orbitsave | arg.yes_no[0]);
    return CHANGE_FRACTAL;
}

int16_t keyword_orbitdelay(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    orbitdelay = arg.first_integer;
    return CHANGE_NOTHING;
}

int16_t keyword_orbitinterval(KeywordArgument& arg, int16_t)
{
    // An integer, taken within the range.
    if (arg.field_count != 1 || !arg.first_is_integer)
        return refuse_argument(arg);
    const SettingRange& range = setting_range::orbitinterval;
    // A number out of range is moved to the nearest limit instead of being refused. The clamp
    // works on the 64-bit value before narrowing, so a huge number ends at the upper limit and not
    // at whatever its low 32 bits hold.
    orbitinterval = int32_t(std::clamp<int64_t>(arg.wide_integers[0], int64_t(range.low), int64_t(range.high)));
    return CHANGE_NOTHING;
}

int16_t keyword_showdot(KeywordArgument& arg, int16_t)
{
    // 15 holds for an empty value and for a letter; only a number in the first field replaces it.
    showdot = 15;
    if (arg.field_count == 0)
        return CHANGE_NOTHING;
    showdot_kind = 0;
    const char c = arg.value[0];
    // Letter or number is decided by the first character alone, so a longer word beginning with
    // 'a' counts as 'a'. A number leaves showdot_kind at 0.
    if (c >= 'a' && c <= 'z') {
        if (c != 'a' && c != 'b' && c != 'd' && c != 'm')
            return refuse_argument(arg);
        showdot_kind = c;
    } else if (field_integer_within(arg, 0, setting_range::word)) {
        // Negative numbers all become -1, so -7 and -1 mean the same.
        showdot = arg.first_integer < 0 ? int16_t(-1) : arg.first_integer;
    } else {
        return refuse_argument(arg);
    }
    if (arg.field_count > 2 || (arg.field_count == 2 && !field_integer_within(arg, 1, setting_range::word)))
        return refuse_argument(arg);
    // Without a second field the earlier size stays; a negative size is stored as 0.
    if (arg.field_count == 2)
        showdot_size = arg.integer_values[1] < 0 ? int16_t(0) : arg.integer_values[1];
    return CHANGE_NOTHING;
}

int16_t keyword_showorbit(KeywordArgument& arg, int16_t)
{
    // -1 in the yes/no slot means the field was neither yes nor no.
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    showorbit = int8_t(arg.yes_no[0]);
    return CHANGE_NOTHING;
}

int16_t keyword_orbitcorners(KeywordArgument& arg, int16_t)
{
    const int16_t n = arg.field_count;
    // An empty value has no corners to store: refused.
    if ((n != 4 && n != 6) || !all_reals_within(arg, setting_range::real))
        return refuse_argument(arg);
    // Four fields give an upright rectangle: the third corner takes its coordinates from fields 0
    // and 2. With -2/2/-1/1 entries 4 and 5 become -2 and -1; fields 4 and 5, when given, then
    // overwrite them.
    orbit_corners[0] = orbit_corners[4] = arg.real_values[0];
    orbit_corners[1] = arg.real_values[1];
    orbit_corners[2] = orbit_corners[5] = arg.real_values[2];
    orbit_corners[3] = arg.real_values[3];
    if (n == 6) {
        orbit_corners[4] = arg.real_values[4];
        orbit_corners[5] = arg.real_values[5];
    }
    orbit_corners_set = 1;
    // Giving corners turns screencoords on as well. A later screencoords=no turns it off again but
    // leaves the corners and their flag in place.
    screencoords = 1;
    return CHANGE_FRACTAL;
}

int16_t keyword_screencoords(KeywordArgument& arg, int16_t)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    screencoords = arg.yes_no[0];
    return CHANGE_FRACTAL;
}

int16_t keyword_orbitdrawmode(KeywordArgument& arg, int16_t)
{
    // The first letter is enough for a match, and the code of the word found is kept as a
    // character, like the default 'r'.
    const KeywordWord* w = match_keyword_word(keyword_words::orbitdrawmode, KeywordWordMatch::first_letter, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    orbitdrawmode = char(w->code);
    return CHANGE_FRACTAL;
}

int16_t keyword_orbitname(KeywordArgument& arg, int16_t)
{
    // The lookup by name makes the selection itself, so nothing is stored here; a nonzero result
    // means the name was not accepted.
    if (select_julibrot_orbit_by_name(arg.value) != 0)
        return refuse_argument(arg);
    return CHANGE_FRACTAL;
}

int16_t keyword_3dmode(KeywordArgument& arg, int16_t)
{
    // The whole word must match, in the same case, unlike the first-letter match of orbitdrawmode.
    for (const KeywordWord& w : keyword_words::julibrot_3d_mode)
        if (std::strcmp(arg.value, w.word) == 0) {
            julibrot_3d_mode = w.code;
            return CHANGE_FRACTAL;
        }
    return refuse_argument(arg);
}

int16_t keyword_julibrot3d(KeywordArgument& arg, int16_t)
{
    const int16_t n = arg.field_count;
    // The depth slices, then single-precision reals.
    if (n > 6 || (n >= 1 && !field_real_within(arg, 0, setting_range::julibrot_zdots)))
        return refuse_argument(arg);
    for (int k = 1; k < n; ++k)
        if (!field_real_within(arg, k, setting_range::single))
            return refuse_argument(arg);
    // Field k goes to values[k - 1], because field 0 is the integer zdots and is stored apart. The
    // limit of six fields above keeps the index within these five. So 128/8/8/7/10/24 gives zdots
    // 128, origin 8, depth 8, height 7, width 10 and dist 24; fields left off the end keep their
    // values.
    float* values[5] = {&julibrot_view.origin, &julibrot_view.depth, &julibrot_view.height, &julibrot_view.width,
                        &julibrot_view.dist};
    if (n >= 1)
        julibrot_view.zdots = int16_t(arg.real_values[0]);
    for (int k = 1; k < n; ++k)
        *values[k - 1] = float(arg.real_values[k]);
    return CHANGE_FRACTAL;
}

int16_t keyword_julibroteyes(KeywordArgument& arg, int16_t)
{
    if (!single_real(arg, setting_range::single))
        return refuse_argument(arg);
    julibrot_view.eyes = float(arg.real_values[0]);
    return CHANGE_FRACTAL;
}

int16_t keyword_julibrotfromto(KeywordArgument& arg, int16_t)
{
    if (arg.field_count != 4 || !all_reals_within(arg, setting_range::real))
        return refuse_argument(arg);
    for (int k = 0; k < 4; ++k)
        julibrot_ranges[k] = arg.real_values[k];
    return CHANGE_FRACTAL;
}

int16_t keyword_sound(KeywordArgument& arg, int16_t)
{
    const int16_t n = arg.field_count;
    if (n > 5)
        return refuse_argument(arg);
    // The low three bits choose the source, the higher ones the outputs. A value standing alone
    // brings bit 8 with it, while a longer list has to ask for it with 'p'. So sound=yes stores 8
    // + 1 = 9, and sound=x/p/q stores 2 + 8 + 64 = 74.
    int16_t v = n == 1 ? int16_t(8) : int16_t(0);
    const char* value = arg.value;
    const char c = value[0];
    // The test for "ye" has to come before the one for 'y', or yes would be taken as the y
    // coordinate and give 3 instead of 1.
    if (c == 'n' || c == 'o')
        v = int16_t(v & ~7);
    else if (strncasecmp(value, "ye", 2) == 0 || c == 'b')
        v = int16_t((v & ~7) | 1);
    else if (c == 'x')
        v = int16_t((v & ~7) | 2);
    else if (c == 'y')
        v = int16_t((v & ~7) | 3);
    else if (c == 'z')
        v = int16_t((v & ~7) | 4);
    else
        return refuse_argument(arg);
    if (n > 1) {
        v = int16_t(v & 7);
        for (int k = 1; k < n && k < KEYWORD_REALS; ++k) {
            switch (arg.first_chars[k]) {
            // Asking for FM without a synthesizer is no error: the bit just stays clear and the
            // remaining fields are still read.
            case 'f':
                if (detect_fm_synth() != 0)
                    v = int16_t(v | 16);
                else
                    v = int16_t(v & ~16);
                break;
            case 'p': v = int16_t(v | 8); break;
            case 'm': v = int16_t(v | 32); break;
            case 'q': v = int16_t(v | 64); break;
            default: return refuse_argument(arg);
            }
        }
    }
    // Stored only once all flags have been accepted, so an unknown letter late in the list leaves
    // the old sound setting whole.
    sound = v;
    return CHANGE_NOTHING;
}

int16_t keyword_hertz(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    hertz = arg.first_integer;
    return CHANGE_NOTHING;
}

int16_t keyword_volume(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    // Larger numbers wrap instead of stopping at the top: 63 stays 63, but 64 gives 0 and 100
    // gives 36.
    volume = int16_t(arg.first_integer & 63);
    return CHANGE_NOTHING;
}

int16_t keyword_attenuate(KeywordArgument& arg, int16_t)
{
    const KeywordWord* w = match_keyword_word(keyword_words::attenuate, KeywordWordMatch::first_letter, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    attenuate = w->code;
    return CHANGE_NOTHING;
}

int16_t keyword_polyphony(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::polyphony))
        return refuse_argument(arg);
    // Kept as the number of extra voices: polyphony=1 stores 0 and polyphony=6 stores 5.
    polyphony = int16_t(std::abs(arg.first_integer - 1));
    return CHANGE_NOTHING;
}

int16_t keyword_wavetype(KeywordArgument& arg, int16_t) { return low_bits_into(arg, wavetype); }
int16_t keyword_attack(KeywordArgument& arg, int16_t) { return low_bits_into(arg, attack); }
int16_t keyword_decay(KeywordArgument& arg, int16_t) { return low_bits_into(arg, decay); }
int16_t keyword_sustain(KeywordArgument& arg, int16_t) { return low_bits_into(arg, sustain); }
int16_t keyword_srelease(KeywordArgument& arg, int16_t) { return low_bits_into(arg, srelease); }

int16_t keyword_scalemap(KeywordArgument& arg, int16_t)
{
    // Each field a note 0 to 12, a word beginning with 'p' (a pause), or
    // empty (the entry stays).
    if (arg.field_count > 12)
        return refuse_argument(arg);
    // A first pass only checks, so that a bad field near the end cannot leave the scale half
    // changed.
    for (int k = 0; k < arg.field_count; ++k)
        if (arg.first_chars[k] != 'p' && !field_text(arg, k).empty() &&
            !field_integer_within(arg, k, setting_range::scalemap))
            return refuse_argument(arg);
    // For 3//p entry 0 becomes 3, entry 1 stays and entry 2 becomes -1; entries past the last
    // field stay too.
    for (int k = 0; k < arg.field_count; ++k) {
        if (arg.first_chars[k] == 'p')
            scale_map[k] = -1;
        else if (!field_text(arg, k).empty())
            scale_map[k] = arg.integer_values[k];
    }
    return CHANGE_NOTHING;
}

// Reads kind/resolution/port from the raw text, storing as it goes and refusing nothing, so
// callers must check the numbers first. For hp/300/2 the kind is 1, the resolution starts at 75
// and becomes 300, and the port is 2.
void parse_printer_value(const char* value)
{
    PrinterSettings& p = printer_settings;
    // Two letters in either case decide the kind; a name not listed keeps the kind set before.
    if (strncasecmp(value, "hp", 2) == 0) {
        p.kind = 1;
    } else if (strncasecmp(value, "ib", 2) == 0 || strncasecmp(value, "ep", 2) == 0) {
        p.kind = 2;
    } else if (strncasecmp(value, "co", 2) == 0) {
        p.kind = 3;
    } else if (strncasecmp(value, "pa", 2) == 0) {
        p.kind = 4;
    } else if (strncasecmp(value, "pl", 2) == 0) {
        p.kind = 7;
    } else if (strncasecmp(value, "po", 2) == 0 || strncasecmp(value, "ps", 2) == 0) {
        // The third character is looked at in lower case only: "psh" and "psl" give 6, plain "ps"
        // gives 5.
        p.kind = (value[2] == 'h' || value[2] == 'l') ? 6 : 5;
    }
    // The resolution starts over from the default of the kind, even when the kind has not changed.
    p.resolution = p.kind == 1 ? 75 : 60;
    // A positive epsf overrides the kind just read. This must stand before the next test, so that
    // the forced kind 5 also gets 150; a resolution in the text still replaces that.
    if (p.epsf > 0)
        p.kind = 5;
    if (p.kind == 5 || p.kind == 6)
        p.resolution = 150;
    const char* second = std::strchr(value, '/');
    if (second == nullptr)
        return;
    ++second;
    long resolution = std::strtol(second, nullptr, 10);
    if (resolution >= 0)
        p.resolution = int16_t(resolution);
    const char* third = std::strchr(second, '/');
    if (third == nullptr)
        return;
    long port = std::strtol(third + 1, nullptr, 10);
    // A negative port means output to a file, with the port itself put at 1. Zero changes neither
    // setting.
    if (port > 0) {
        p.port = int16_t(port);
    } else if (port < 0) {
        p.to_file = 1;
        p.port = 1;
    }
}

int16_t keyword_printer(KeywordArgument& arg, int16_t)
{
    // The kind, then the resolution and the port: numbers, when given.
    for (int k = 1; k < arg.field_count; ++k)
        if (k > 2 || (!field_text(arg, k).empty() && !field_integer_within(arg, k, setting_range::word)))
            return refuse_argument(arg);
    // Reached only after the numbers have passed, since the parser would already have changed the
    // kind by the time it met a bad one.
    parse_printer_value(arg.value);
    return CHANGE_NOTHING;
}

int16_t keyword_printfile(KeywordArgument& arg, int16_t mode)
{
    if (!file_name_value_taken(arg))
        return CHANGE_REFUSED;
    // Of the negative results only -2 refuses the argument; the others report the directory and
    // let the argument count as accepted. Printing to a file is switched on only by 0, so a
    // positive result leaves to_file as it was.
    int16_t r = combine_path_names(printer_settings.file_name, sizeof printer_settings.file_name, arg.value, mode);
    if (r == -2)
        return refuse_merged_file_name(arg);
    if (r < 0)
        report_missing_directory("printfile", arg.value, printer_settings.file_name, mode);
    else if (r == 0)
        printer_settings.to_file = 1;
    return CHANGE_NOTHING;
}

int16_t keyword_rleps(KeywordArgument& arg, int16_t)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    printer_settings.rleps = arg.yes_no[0];
    return CHANGE_NOTHING;
}
int16_t keyword_colorps(KeywordArgument& arg, int16_t)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    printer_settings.colorps = arg.yes_no[0];
    return CHANGE_NOTHING;
}

int16_t keyword_epsf(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    // Any integer accepted here, 0 included, selects file output and kind 5. The resolution is not
    // touched, and a later printer argument is held to kind 5 only while epsf is above 0.
    printer_settings.to_file = 1;
    printer_settings.epsf = arg.first_integer;
    printer_settings.kind = 5;
    return CHANGE_NOTHING;
}

int16_t keyword_title(KeywordArgument& arg, int16_t)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    printer_settings.title = arg.yes_no[0];
    return CHANGE_NOTHING;
}

int16_t keyword_translate(KeywordArgument& arg, int16_t)
{
    // yes gives 1, no 0; an integer below -1 or above 1 is taken, another 0.
    if (arg.yes_no[0] >= 0)
        printer_settings.translate = arg.yes_no[0];
    else if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    else if (arg.first_integer < -1 || arg.first_integer > 1)
        printer_settings.translate = arg.first_integer;
    else
        printer_settings.translate = 0;
    return CHANGE_NOTHING;
}

int16_t keyword_plotstyle(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    printer_settings.plotstyle = arg.first_integer;
    return CHANGE_NOTHING;
}

int16_t keyword_halftone(KeywordArgument& arg, int16_t)
{
    if (!all_integers_within(arg, setting_range::word))
        return refuse_argument(arg);
    printer_settings.halftone_on = 1;
    // A negative field keeps the old entry, so -1 serves to skip one. The third entry doubles as
    // the plot style: 45/45/3 also sets plotstyle to 3. Fields past the twelfth are checked but
    // not stored.
    for (int k = 0; k < arg.field_count && k < 12; ++k) {
        if (arg.integer_values[k] >= 0) {
            printer_settings.halftone[k] = arg.integer_values[k];
            if (k == 2)
                printer_settings.plotstyle = arg.integer_values[k];
        }
    }
    return CHANGE_NOTHING;
}

int16_t keyword_linefeed(KeywordArgument& arg, int16_t)
{
    // The complete value has to match a word of the table here; a first letter is not enough.
    const KeywordWord* w = match_keyword_word(keyword_words::linefeed, KeywordWordMatch::whole_value, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    printer_settings.linefeed = w->code;
    return CHANGE_NOTHING;
}

int16_t keyword_comport(KeywordArgument& arg, int16_t)
{
    // The port and the speed are integers (nothing is stored).
    const char* slash = std::strchr(arg.value, '/');
    if (slash == nullptr || !arg.first_is_integer || arg.field_count < 2 || !arg.integer_fields[1])
        return refuse_argument(arg);
    long speed = std::strtol(slash + 1, nullptr, 10);
    static const long speeds[] = {110, 150, 300, 600, 1200, 2400, 4800};
    int speed_code = 7;   // anything else counts as the highest speed
    for (int k = 0; k < 7; ++k)
        if (speeds[k] == speed)
            speed_code = k;
    (void)speed_code;
    // The slash before the line settings is required even if nothing follows it: 1/1200 is
    // refused, 1/1200/ is accepted.
    const char* second = std::strchr(slash + 1, '/');
    if (second == nullptr)
        return refuse_argument(arg);
    // The line settings ('7', '8', 'o', 'e', '2') are read and not kept.
    return CHANGE_NOTHING;
}

void orbit_keyword_option_defaults()
{
    orbitdelay = 0;
    orbitinterval = 1;
    // The same as sound=yes: source 1 plus bit 8.
    sound = 9;
    PrinterSettings& p = printer_settings;
    p.kind = 2;
    p.resolution = 60;
    p.port = 1;
    p.to_file = 0;
    p.colorps = 1;
    // Back at 0, epsf no longer forces kind 5 on the next printer argument.
    p.epsf = 0;
    p.title = 0;
    p.translate = 0;
    p.plotstyle = 1;
    p.halftone_on = 0;
    const int16_t halftone[12] = {45, 45, 1, 45, 75, 1, 45, 15, 1, 45, 0, 1};
    // Copies the size of the local table, so p.halftone must keep the same element type and at
    // least twelve entries.
    std::memcpy(p.halftone, halftone, sizeof halftone);
    p.linefeed = 0;
}

void orbit_keyword_fractal_defaults()
{
    // Set by both default functions, so either reset brings the interval back to 1.
    orbitinterval = 1;
    const double corners[6] = {-2.5, 1.5, -1.5, 1.5, -2.5, -1.5};
    std::memcpy(orbit_corners, corners, sizeof corners);
    // With the flag and screencoords cleared as well, corners from an earlier image no longer
    // count as given.
    orbit_corners_set = 0;
    screencoords = 0;
    orbitdrawmode = 'r';
    julibrot_orbit_type = default_julibrot_orbit_type;
    julibrot_view = {128, 8, 8, 7, 10, 24, 2.5f};
    julibrot_ranges[0] = -0.83;
    julibrot_ranges[1] = -0.83;
    julibrot_ranges[2] = 0.25;
    julibrot_ranges[3] = -0.25;
    // From here on come the tone settings, which go back with each fractal reset; the sound switch
    // itself is reset only with the options.
    hertz = 440;
    volume = 63;
    attenuate = polyphony = wavetype = 0;
    attack = 5;
    decay = 10;
    sustain = 13;
    srelease = 5;
    for (int k = 0; k < 12; ++k)
        scale_map[k] = int16_t(k + 1);
}
