/*
 * Turns the text values of palette, text colour and output keywords into global settings. A
 * handler receives an already split KeywordArgument, checks it, and either stores the result or
 * returns a refusal; the return code tells the caller what changed. The colour handler has two
 * sources, a map file or inline palette text, and both end in color_palette, which it then copies
 * to saved_palette. Two functions at the end put back defaults, one for program options and one
 * for settings that belong to a fractal.
 */
#include "files/keyword_rows_palette.h"

#include "files/keyword_rows_files.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "state/engine_state.h"
#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_words.h"
#include "state/keyword_state.h"
#include "files/startup_args.h"
#include "services/palette.h"
#include "services/paths.h"
#include "special/threed_state.h"

// The starting values of the settings that palette_keyword_option_defaults resets are repeated
// there, so a changed default has to be changed in both places.
int16_t map_given_for_3d = 0;
int16_t cyclelimit = 55;
char recordcolors = 'a';
int16_t maxlinelength = 72;
int16_t dither = 0;
int16_t savetime = 0;
int16_t fastrestore = 0;
int16_t askvideo = 1;
int16_t tplus = 0, noninterlaced = 0;
int16_t maxcolorres = 8;
int16_t pixelzoom = 0;
int16_t tweaklzw[2] = {0, 0};

namespace {

// A negative yes_no[0] means the field was neither yes nor no; the target then keeps its value.
int16_t yes_no_into(KeywordArgument& arg, int16_t& target)
{
    if (arg.yes_no[0] < 0)
        return refuse_argument(arg);
    target = arg.yes_no[0];
    return CHANGE_NOTHING;
}

// One base-64 digit, or -1.
int base64_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= '_' && c <= 'z')
        return c - '_' + 36;
    return -1;
}

} // namespace

// A weighted mean of both ends, with (n + 1) / 2 added so that the integer division rounds to
// nearest for values that are not negative. From 0 to 63 with n = 2, i = 1 gives (63 + 1) / 3 = 21
// and i = 2 gives (126 + 1) / 3 = 42.
int palette_run_value(int start, int end, int i, int n)
{
    return start == end ? start : (start * (n + 1 - i) + end * i + (n + 1) / 2) / (n + 1);
}

bool read_palette_text(const char* text)
{
    // The text is decoded into a local table, so a fault found late in it leaves color_palette
    // untouched.
    uint8_t palette[256][3];
    std::memcpy(palette, color_palette, sizeof palette);
    int entry = 0;
    int skipped = 0;   // entries of a pending "<n>" group
    const char* p = text;
    while (*p != '\0') {
        if (entry >= 256)
            return false;
        if (*p == '<') {
            // A run needs a colour on both sides: it cannot open the text or directly follow
            // another run.
            if (entry == 0 || skipped != 0)
                return false;
            char* end = nullptr;
            long n = std::strtol(p + 1, &end, 10);
            // A run is at least 2 long and may not pass entry 255. One that ends exactly there is
            // still refused later, as no entry is left for its closing colour.
            if (end == p + 1 || n < 2 || *end != '>' || n > 256 - entry)
                return false;
            skipped = int(n);
            entry += skipped;
            p = end + 1;
            continue;
        }
        int c[3];
        // The digits are tested one by one, so a triplet cut short stops at the terminating zero
        // and nothing beyond it is read.
        for (int k = 0; k < 3; ++k) {
            c[k] = base64_digit(p[k]);
            if (c[k] < 0)
                return false;
        }
        p += 3;
        if (entry >= 256)
            return false;
        for (int k = 0; k < 3; ++k)
            palette[entry][k] = uint8_t(c[k]);
        // The closing colour is now known, so the gap is filled backwards from it. In "000<2>zzz"
        // the closing colour is entry 3, start_entry is 3 - 2 - 1 = 0, and entries 1 and 2 become
        // 21 and 42.
        if (skipped != 0) {
            const int start_entry = entry - skipped - 1;
            const int n = skipped;
            for (int k = 0; k < 3; ++k) {
                const int start = palette[start_entry][k];
                const int end = c[k];
                for (int j = 1; j <= n; ++j)
                    palette[start_entry + j][k] = uint8_t(palette_run_value(start, end, j, n));
            }
            skipped = 0;
        }
        ++entry;
    }
    if (skipped != 0)
        return false;
    // Entries the text does not reach get 40 in all three components; an empty text is valid and
    // sets all 256 this way.
    for (int k = entry; k < 256; ++k)
        palette[k][0] = palette[k][1] = palette[k][2] = 40;
    std::memcpy(color_palette, palette, sizeof palette);
    return true;
}

int16_t keyword_colors(KeywordArgument& arg, int16_t mode)
{
    // "@" is neither a base-64 digit nor the start of a run, so it cannot be confused with palette
    // text.
    if (arg.value[0] == '@') {
        // A path with a directory that an entry names: the map beside the
        // parameter file, or the path as it is.
        const std::string named = (mode == MODE_PAR_ENTRY || mode == MODE_STARTUP_ENTRY) &&
                                          std::strpbrk(arg.value + 1, "/\\") != nullptr
                                      ? entry_file_path(arg.value + 1)
                                      : std::string(arg.value + 1);
        const char* name = named.c_str();
        const std::string fault = file_name_fault(name);
        if (!fault.empty())
            return refuse_file_argument(arg, fault);
        // The merge below changes map_file_name before the load has shown that the map can be
        // read, hence the copy.
        char previous[sizeof map_file_name];
        std::memcpy(previous, map_file_name, sizeof previous);
        // A bare name keeps the directory of the map named before; a path
        // keeps its own, so that the map is found again by it.
        const int16_t merge_mode = std::strpbrk(name, "/\\") != nullptr ? MODE_COMMAND_LINE : MODE_STARTUP_ENTRY;
        if (merge_path_setting(map_file_name, sizeof map_file_name, "colors", name, merge_mode) == -2)
            return refuse_merged_file_name(arg);
        char load_name[file_name_size];
        std::snprintf(load_name, sizeof load_name, "%s", name);
        if (read_color_map_file(load_name) != 0) {
            // Reported once: the map named before stays the one to load.
            std::memcpy(map_file_name, previous, sizeof previous);
            return refuse_argument(arg);
        }
        if (display_3d == 0) {
            // Fits: the load has just set color_file to a name no longer.
            merge_path_setting(color_file, sizeof color_file, "colors", name, merge_mode);
            color_state = 2;
        } else {
            map_given_for_3d = 1;
        }
    } else {
        if (!read_palette_text(arg.value))
            return refuse_argument(arg);
        // Palette text given while a map file is in force (2) is recorded as 3, otherwise as 1.
        color_state = color_state == 2 ? 3 : 1;
    }
    // Reached only when a map or text was accepted; a refused value leaves these flags and
    // saved_palette alone.
    map_specified = 1;
    colours_named = 1;
    std::memcpy(saved_palette, color_palette, sizeof saved_palette);
    // These colours come after any map named before: the glasses draw in
    // them too.
    glasses_map_pending = 0;
    return CHANGE_NOTHING;
}

int16_t keyword_recordcolors(KeywordArgument& arg, int16_t)
{
    const KeywordWord* w = match_keyword_word(keyword_words::recordcolors, KeywordWordMatch::first_letter, arg.value);
    if (w == nullptr)
        return refuse_argument(arg);
    recordcolors = char(w->code);
    return CHANGE_NOTHING;
}

int16_t keyword_maxlinelength(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, maxlinelength, setting_range::maxlinelength, CHANGE_NOTHING);
}

int16_t keyword_comment(KeywordArgument& arg, int16_t)
{
    split_comment_keyword(arg.value);
    return CHANGE_NOTHING;
}

int16_t keyword_textcolors(KeywordArgument& arg, int16_t)
{
    if (std::strcmp(arg.value, "mono") == 0) {
        for (uint8_t& c : text_colors)
            c = 7;
        // An attribute is background * 16 + foreground, so 112 is colour 0 on 7, the reverse of
        // the plain 7 set above.
        for (int k : {6, 12, 13, 14, 20, 27, 28})
            text_colors[k] = 112;
        for (int k : {0, 2, 5, 11, 16, 17, 22, 24, 25})
            text_colors[k] = 15;
        return CHANGE_NOTHING;
    }
    // Each field is empty (the colour stays) or a hexadecimal attribute.
    for (int k = 0; k < arg.field_count; ++k) {
        const std::string field = field_text(arg, k);
        if (field.size() > 8 || std::strspn(field.c_str(), "0123456789abcdef") != field.size())
            return refuse_argument(arg);
    }
    const char* p = arg.value;
    for (int entry = 0; entry < TEXT_COLOR_COUNT && *p != '\0'; ++entry) {
        const char* slash = std::strchr(p, '/');
        if (p[0] != '/' && p[0] != '\0') {
            unsigned v = unsigned(std::strtoul(p, nullptr, 16));
            // The background keeps three bits, so "9f" becomes 1f. Text that would vanish, as in
            // "11", or 8 on 0, gets foreground 15: "11" also becomes 1f.
            unsigned f = v % 16, b = (v / 16) % 8;
            if (b == f || (b == 0 && f == 8))
                f = 15;
            text_colors[entry] = uint8_t(b * 16 + f);
        }
        if (slash == nullptr)
            break;
        p = slash + 1;
    }
    return CHANGE_NOTHING;
}

int16_t keyword_cyclerange(KeywordArgument& arg, int16_t)
{
    if (arg.field_count > 2 || (arg.field_count > 0 && !all_integers_within(arg, setting_range::cyclerange)))
        return refuse_argument(arg);
    // Missing fields take the ends of the full range: "20" means 20 to 255, and no value at all
    // means 1 to 255. "50/20" is refused, and both old limits stay.
    int16_t low = arg.field_count >= 1 ? arg.integer_values[0] : int16_t(1);
    int16_t high = arg.field_count >= 2 ? arg.integer_values[1] : int16_t(255);
    if (low > high)
        return refuse_argument(arg);
    cycle_range_low = low;
    cycle_range_high = high;
    return CHANGE_NOTHING;
}

int16_t keyword_cyclelimit(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, cyclelimit, setting_range::cyclelimit, CHANGE_NOTHING);
}

int16_t keyword_dither(KeywordArgument& arg, int16_t) { return yes_no_into(arg, dither); }

int16_t keyword_savetime(KeywordArgument& arg, int16_t)
{
    return integer_into(arg, savetime, setting_range::word, CHANGE_NOTHING);
}

int16_t keyword_minstack(KeywordArgument& arg, int16_t)
{
    // Accepted in every mode, as every keyword is.
    return integer_into(arg, minstack, setting_range::word, CHANGE_NOTHING);
}

int16_t keyword_fastrestore(KeywordArgument& arg, int16_t) { return yes_no_into(arg, fastrestore); }
int16_t keyword_askvideo(KeywordArgument& arg, int16_t) { return yes_no_into(arg, askvideo); }
int16_t keyword_tplus(KeywordArgument& arg, int16_t) { return yes_no_into(arg, tplus); }
int16_t keyword_noninterlaced(KeywordArgument& arg, int16_t) { return yes_no_into(arg, noninterlaced); }

int16_t keyword_maxcolorres(KeywordArgument& arg, int16_t)
{
    const int16_t v = arg.first_integer;
    if (!single_integer(arg, setting_range::word) || (v != 1 && v != 4 && v != 8 && v != 16 && v != 24))
        return refuse_argument(arg);
    maxcolorres = v;
    return CHANGE_NOTHING;
}

int16_t keyword_pixelzoom(KeywordArgument& arg, int16_t)
{
    if (!single_integer(arg, setting_range::word))
        return refuse_argument(arg);
    // An integer of 5 or more is accepted without effect: pixelzoom keeps its earlier value and no
    // refusal is reported.
    if (arg.first_integer < 5)
        pixelzoom = arg.first_integer;
    return CHANGE_NOTHING;
}

int16_t keyword_tweaklzw(KeywordArgument& arg, int16_t)
{
    // The limit of two fields also keeps the loop below inside tweaklzw. With one field the second
    // element stays as it was.
    if (arg.field_count > 2 || (arg.field_count > 0 && !all_integers_within(arg, setting_range::word)))
        return refuse_argument(arg);
    for (int k = 0; k < arg.field_count; ++k)
        tweaklzw[k] = arg.integer_values[k];
    return CHANGE_NOTHING;
}

// Takes any value and stores nothing, so entries that carry this keyword still load.
int16_t keyword_ramvideo(KeywordArgument&, int16_t) { return CHANGE_NOTHING; }

// Not every setting above is reset: maxlinelength, fastrestore, tplus, noninterlaced, pixelzoom
// and tweaklzw keep what they were last given.
void palette_keyword_option_defaults()
{
    map_given_for_3d = 0;
    cyclelimit = 55;
    recordcolors = 'a';
    dither = 0;
    savetime = 0;
    askvideo = 1;
    maxcolorres = 8;
}

// The cycle range returns to the same 1 to 255 that keyword_cyclerange stores for an empty value.
void palette_keyword_fractal_defaults()
{
    color_state = 0;
    cycle_range_low = 1;
    cycle_range_high = 255;
}
