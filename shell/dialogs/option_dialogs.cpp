/*
 * Moves settings between the engine's globals and the option dialogs. For each dialog an open
 * function turns the settings into a plain struct of texts and button ids, and an ok function
 * checks such a struct and stores it; neither touches a window. The handlers further down copy the
 * struct to and from the controls, and the procedures pass them to run_dialog_handlers. Number
 * texts are checked before anything is stored, so a refused OK leaves the settings as they were.
 * Button ids are turned into table indexes by subtraction, so tables, ids and templates must keep
 * the same order.
 */
#include "shell/dialogs/option_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/color_map_files.h"
#include "files/comments.h"
#include "files/entry_search.h"
#include "files/setting_ranges.h"
#include "platform/utf8.h"
#include "formulas/type_table.h"
#include "services/paths.h"
#include "services/dib.h"
#include "services/palette.h"
#include "shell/cycling.h"
#include "shell/engine_loop.h"
#include "shell/ini_settings.h"
#include "shell/main_window_proc.h"
#include "state/action_flags.h"
#include "state/display_state.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/starfield_state.h"

// Keeps the last accepted entry name, so that the save dialog proposes it again: up to 49 bytes
// and the closing zero.
char par_save_entry_name[50] = "";
// 0 records no colours, 1 records them and 2 names a map file, as save_par_ok sets it from buttons
// 221 to 223.
int16_t par_colors_output = 1;
// save_par_ok keeps this within 1..256.
int16_t par_colors_count = 256;

namespace {

std::string integer_text(long long value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld", value);
    return text;
}

std::string real_text(const char* pattern, double value)
{
    // Large enough for "%.12f" of any double: the largest has 309 digits before the point, and
    // with sign, point and decimals comes to 323 characters.
    char text[400];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

constexpr int16_t s16_low = -32768, s16_high = 32767;
// Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot be
// written as one negated int literal.
constexpr int64_t s32_low = -2147483647 - 1, s32_high = 2147483647;

// A field without a rule of its own: a value outside the field's size keeps
// the old one, and so does one outside the setting's accepted range.
template <typename T>
T s16_field(const std::string& text, T old)
{
    // The limits are those of 16 bits even when T is wider: "40000" keeps the old value. A wider T
    // lets an old value beyond 16 bits come through unchanged.
    return keep_unless_within<T>(dialog_integer(text), s16_low, s16_high, old);
}
int32_t s32_field(const std::string& text, int32_t old, const SettingRange& range)
{
    // The size is tested in 64 bits before the cast, so a number too long for 32 bits cannot wrap
    // into the accepted range.
    const int32_t v = keep_unless_within<int32_t>(dialog_integer(text), s32_low, s32_high, old);
    return range.holds(v) ? v : old;
}

// Width and height of the size buttons, indexed by button id less 251.
constexpr int16_t presets[6][2] = {{200, 150}, {320, 200}, {640, 350}, {640, 480}, {800, 600}, {1024, 768}};

// Indexed by button id less 301, in the order of the pass names in the template.
constexpr char pass_chars[7] = {'1', '2', 'g', 'b', 't', 'd', 'o'};
// Indexed by button id less 346, in button order and not in numeric order. Entry 0 only holds the
// place of the "Color" button, whose value comes from the edit.
constexpr int16_t inside_kinds[10] = {0, -1, -59, -60, -61, -100, -101, -102, -104, -103};
constexpr int16_t lyapunov_type = 123;

// The stored mark for "auto". It is compared exactly, so it must always be written from this
// constant.
constexpr double auto_inversion = -123456.789;

// Edit limits of the fields.
constexpr int size_limit = 9, field_limit = 9, long_limit = 10, inversion_limit = 19, name_limit = 49,
              comment_limit = 56;

// The number fields of Basic and Extended Options: the edit, its limit, the
// text it holds and its name in a message.
template <typename Controls>
struct OptionField {
    int16_t id;
    int limit;
    // A pointer to a member, so that one table drives the filling, the reading and the checking of
    // the edits.
    std::string Controls::*text;
    const char* label;
};
using BasicField = OptionField<BasicOptionsControls>;
using ExtendedField = OptionField<ExtendedOptionsControls>;
// The order matters twice: the first bad field in it is the one reported, and the template places
// the edits in it.
constexpr BasicField basic_fields[7] = {{320, long_limit, &BasicOptionsControls::maxiter, "Maximum Iterations"},
                                        {345, field_limit, &BasicOptionsControls::inside, "Inside Color"},
                                        {360, field_limit, &BasicOptionsControls::outside, "Outside Color"},
                                        {390, long_limit, &BasicOptionsControls::logmap, "Log Palette"},
                                        {330, field_limit, &BasicOptionsControls::biomorph, "Biomorph Color"},
                                        {340, field_limit, &BasicOptionsControls::decomp, "Decomp Option"},
                                        {381, field_limit, &BasicOptionsControls::fillcolor, "Fill Color"}};

// The checks of the fields of a table, in its order.
template <typename Controls, size_t N>
std::vector<NumberField> option_number_fields(const OptionField<Controls> (&fields)[N], const Controls& c)
{
    std::vector<NumberField> checked;
    for (const OptionField<Controls>& f : fields)
        checked.push_back({f.label, f.id, c.*f.text});
    return checked;
}
// The three inversion edits are not in this table, because they also take "auto" and need a check
// of their own.
constexpr ExtendedField extended_fields[8] = {
    {300, field_limit, &ExtendedOptionsControls::finattract, "Finite Attractor"},
    {310, field_limit, &ExtendedOptionsControls::potential_max, "Potential Max Color"},
    {311, field_limit, &ExtendedOptionsControls::potential_slope, "Potential Slope"},
    {312, field_limit, &ExtendedOptionsControls::potential_bailout, "Potential Bailout"},
    {320, long_limit, &ExtendedOptionsControls::distest, "Distance Estimator"},
    {321, field_limit, &ExtendedOptionsControls::distest_width, "Distance Estimator Width Factor"},
    {340, field_limit, &ExtendedOptionsControls::cycle_low, "Color-Cycling from color"},
    {341, field_limit, &ExtendedOptionsControls::cycle_high, "Color-Cycling to color"}};
constexpr const char* inversion_labels[3] = {"Inversion Radius", "Inversion Center X", "Inversion Center Y"};
// An inversion text that asks for the automatic value ("auto", "AUTO", ...).
bool is_auto_inversion(const std::string& text) { return !text.empty() && (text[0] == 'a' || text[0] == 'A'); }

// Used both in refusals and as the labels of the template; index i belongs to edit 350 + i.
constexpr const char* starfield_labels[3] = {"Number of Pixels per Star", "Percentage of Clumpiness",
                                             "Ratio of Dim to Bright stars"};

} // namespace

// ---- Image ----

ImageControls image_open()
{
    ImageControls c;
    // Any colour count other than 2 and 16 selects the 256 button.
    c.color_button = color_count == 2 ? 271 : color_count == 16 ? 272 : 273;
    c.x = integer_text(xdots);
    c.y = integer_text(ydots);
    // Custom unless both sides match a preset: 640 by 480 is entry 3 and selects button 254.
    c.size_button = 257;
    for (int i = 0; i < 6; ++i)
        if (presets[i][0] == xdots && presets[i][1] == ydots)
            c.size_button = int16_t(251 + i);
    return c;
}

// A preset replaces both texts, so 253 writes 640 and 350. Custom, 257, leaves what was typed.
// image_ok goes by the texts and never looks at size_button.
void image_press_size(ImageControls& c, int16_t button)
{
    c.size_button = button;
    if (button >= 251 && button <= 256) {
        c.x = integer_text(presets[button - 251][0]);
        c.y = integer_text(presets[button - 251][1]);
    }
}

// Both texts must be numbers before anything is stored. The globals change here already, so a
// caller that may have to go back must save the old values first.
DialogOutcome image_ok(const ImageControls& c)
{
    if (DialogOutcome refused = first_refused({{"X", 259, c.x}, {"Y", 260, c.y}}); refused.stays())
        return refused;
    // Sizes 1..49 and above 4096 are legal here; only loaded files are limited.
    const int64_t x = dialog_integer(c.x), y = dialog_integer(c.y);
    // Each side is judged alone: a width out of range keeps the old width while a good height is
    // still taken.
    if (setting_range::image_size.holds(x))
        xdots = int16_t(x);
    if (setting_range::image_size.holds(y))
        ydots = int16_t(y);
    color_count = c.color_button == 271 ? 2 : c.color_button == 272 ? 16 : 256;
    return {};
}

// Expects the new size and colours already in the globals, with the old ones as arguments. It
// returns 0 only when neither the new nor the old image could be set up; a successful return to
// the old one counts as ready.
int16_t apply_image_settings(HWND owner, int16_t old_xdots, int16_t old_ydots, int16_t old_colors)
{
    keep_palette_for_next_image();
    int16_t ready = setup_image_buffer(0);
    if (ready == 0) {
        MessageBox(owner, "Not Enough Memory for that sized Image", dialog_caption, MB_OK | MB_ICONEXCLAMATION);
        // The old size once: when that cannot be had either, the image stays
        // without a bitmap.
        xdots = old_xdots;
        ydots = old_ydots;
        color_count = old_colors;
        ready = setup_image_buffer(0);
        if (ready == 0) {
            MessageBox(owner, "Not Enough Memory for that sized Image", dialog_caption, MB_OK | MB_ICONEXCLAMATION);
            calc_status = -1;
        }
    }
    // Done on each path, because the size in force may have changed or been put back.
    reset_calc_window();
    update_scroll_offsets();
    // A calculation is requested only when there is a buffer to draw into.
    if (ready != 0)
        calc_requested = 1;
    std::snprintf(ini_section, sizeof ini_section, "%s", "Pelgrave");
    // Written after the fallback, so the stored size is the one in force and not one that was
    // refused for lack of memory.
    ini_write_int("ImageWidth", xdots);
    ini_write_int("ImageHeight", ydots);
    setup_image_width = xdots;
    setup_image_height = ydots;
    return ready;
}

// ---- Basic Options ----

BasicOptionsControls basic_options_open()
{
    BasicOptionsControls c;
    // The loops start at 1: a value found in no table leaves the first button selected.
    c.pass_button = 301;
    for (int i = 1; i < 7; ++i)
        if (passes == pass_chars[i])
            c.pass_button = int16_t(301 + i);
    c.inside_button = 346;
    for (int i = 1; i < 10; ++i)
        if (inside == inside_kinds[i])
            c.inside_button = int16_t(346 + i);
    // Kinds -1 to -8 map to buttons 362 to 369: -3 gives 361 + 3 = 364. Anything else is a plain
    // colour and selects 361.
    c.outside_button = (outside <= -1 && outside >= -8) ? int16_t(361 - outside) : int16_t(361);
    c.float_check = float_requested != 0;
    c.maxiter = integer_text(maxiter);
    // A negative value is a kind, shown by its button, so the colour edit gets 0.
    c.inside = integer_text(inside < 0 ? 0 : inside);
    c.outside = integer_text(outside < 0 ? 0 : outside);
    c.logmap = integer_text(logmap);
    c.biomorph = integer_text(biomorph);
    c.decomp = integer_text(decomp[0]);
    c.fillcolor = integer_text(fillcolor);
    return c;
}

// Stores the settings once all seven texts are numbers. From there on nothing is refused: a value
// out of range is clamped or keeps the old one, depending on the field.
DialogOutcome basic_options_ok(const BasicOptionsControls& c)
{
    if (DialogOutcome refused = first_refused(option_number_fields(basic_fields, c)); refused.stays())
        return refused;
    // The highest colour index, 255 with 256 colours. It bounds the biomorph, inside and outside
    // colours.
    const int64_t top = color_count - 1;
    float_requested = c.float_check ? 1 : 0;
    const int pass = (c.pass_button >= 301 && c.pass_button <= 307) ? c.pass_button - 301 : 0;
    passes = pass_chars[pass];
    // Orbits needs floating point, so it overrides the check box, which is why this follows the
    // line that stores the box. For type 123 the pass falls back to '1' and the box stands.
    if (passes == 'o') {
        if (fractal_type == lyapunov_type)
            passes = '1';
        else
            float_requested = 1;
    }
    const int64_t iterations = dialog_integer(c.maxiter);
    if (iterations >= 0 && iterations <= s32_high) {
        // 0 and 1 are raised to 2. A negative number or one beyond 32 bits never gets here and
        // keeps the old limit.
        const int32_t v = int32_t(iterations < 2 ? 2 : iterations);
        if (setting_range::maxiter.holds(v))
            maxiter = v;
    }
    logmap = s32_field(c.logmap, logmap, setting_range::logmap);
    const int64_t bio = dialog_integer(c.biomorph);
    // Any negative number becomes -1, and one above the top colour becomes the top: "300" gives
    // 255 with 256 colours.
    biomorph = int16_t(bio < 0 ? -1 : clamp64(bio, -1, top));
    decomp[0] = int16_t(clamp64(dialog_integer(c.decomp), 0, 256));
    fillcolor = s16_field<int16_t>(c.fillcolor, fillcolor);
    // The colour is stored first and then replaced when a kind is selected, so the edit counts
    // only with the "Color" button. Button 350 takes entry 4, which is -61.
    inside = int16_t(clamp64(dialog_integer(c.inside), 0, top));
    if (c.inside_button > 346 && c.inside_button <= 355)
        inside = inside_kinds[c.inside_button - 346];
    const int64_t out = dialog_integer(c.outside);
    // Unlike the inside colour, a negative number becomes -1 and not 0, and -1 is itself the first
    // kind. A selected kind then replaces it: button 365 gives 361 - 365 = -4.
    outside = int16_t(out < 0 ? -1 : clamp64(out, -1, top));
    if (c.outside_button > 361 && c.outside_button <= 369)
        outside = int16_t(361 - c.outside_button);
    return {};
}

// ---- Extended Options ----

ExtendedOptionsControls extended_options_open()
{
    ExtendedOptionsControls c;
    c.finattract = integer_text(finattract);
    // The first and third potential values are doubles shown as whole numbers; the cast drops any
    // fraction.
    c.potential_max = integer_text(int(potential[0]));
    c.potential_slope = real_text("%.12f", potential[1]);
    c.potential_bailout = integer_text(int(potential[2]));
    c.potential_16bit = potential_16bit != 0;
    c.distest = integer_text(distest);
    c.distest_width = integer_text(distest_width);
    for (int i = 0; i < 3; ++i)
        c.invert[i] = invert[i] == auto_inversion ? std::string("auto") : real_text("%.12f", invert[i]);
    c.cycle_low = integer_text(cycle_range_low);
    c.cycle_high = integer_text(cycle_range_high);
    return c;
}

// Stores the extended settings and reports in result whether one that matters to the comparison at
// the end has changed. Nothing is stored while a text is refused.
DialogOutcome extended_options_ok(const ExtendedOptionsControls& c)
{
    // The real values are shown rounded: a text left as shown keeps its
    // value exactly.
    const ExtendedOptionsControls shown = extended_options_open();
    std::vector<NumberField> checked = option_number_fields(extended_fields, c);
    // An untouched inversion text or an "auto" needs no check; only a newly typed value must be a
    // number.
    for (int i = 0; i < 3; ++i)
        if (c.invert[i] != shown.invert[i] && !is_auto_inversion(c.invert[i]))
            checked.push_back({inversion_labels[i], int16_t(330 + i), c.invert[i]});
    if (DialogOutcome refused = first_refused(checked); refused.stays())
        return refused;
    // Kept from before the stores, to find out afterwards whether anything really changed.
    const int16_t old_finattract = finattract, old_16bit = potential_16bit, old_width = distest_width;
    const double old_potential[3] = {potential[0], potential[1], potential[2]};
    const double old_invert[3] = {invert[0], invert[1], invert[2]};
    const int32_t old_distest = distest;

    finattract = s16_field<int16_t>(c.finattract, finattract);
    potential[0] = double(s16_field<int32_t>(c.potential_max, int32_t(potential[0])));
    if (c.potential_slope != shown.potential_slope)
        potential[1] = dialog_real(c.potential_slope);
    potential[2] = double(s16_field<int32_t>(c.potential_bailout, int32_t(potential[2])));
    potential_16bit = c.potential_16bit ? 1 : 0;
    distest = s32_field(c.distest, distest, setting_range::distest);
    distest_width = s16_field<int16_t>(c.distest_width, distest_width);
    for (int i = 0; i < 3; ++i) {
        const std::string& text = c.invert[i];
        // An unchanged text is skipped: a radius of one third shows as 0.333333333333, and reading
        // that back would lose the digits after the twelfth.
        if (text == shown.invert[i])
            continue;
        invert[i] = is_auto_inversion(text) ? auto_inversion : dialog_real(text);
    }
    // The radius alone switches inversion: 0 turns it off whatever the centre is. The mark for
    // "auto" is not 0, so it turns inversion on.
    invert_mode = invert[0] != 0.0 ? 3 : 0;
    const int64_t low = dialog_integer(c.cycle_low), high = dialog_integer(c.cycle_high);
    // The two ends are judged as a pair, and a bad pair gives the full range instead of the old
    // one: 10 to 5 becomes 0 to 255. Equal ends are accepted.
    if (low < 0 || high > 255 || high < low) {
        cycle_range_low = 0;
        cycle_range_high = 255;
    } else {
        cycle_range_low = int16_t(low);
        cycle_range_high = int16_t(high);
    }
    // The cycling range is left out, so changing only that gives result 0.
    bool changed = finattract != old_finattract || potential_16bit != old_16bit || distest != old_distest ||
                   distest_width != old_width;
    for (int i = 0; i < 3; ++i)
        changed = changed || potential[i] != old_potential[i] || invert[i] != old_invert[i];
    DialogOutcome outcome;
    // Result 0 without a message still ends the dialog, and the caller sees the same value as
    // after Cancel.
    outcome.result = changed ? 1 : 0;
    return outcome;
}

// ---- Colour cycling ----

CycleControls cycle_open()
{
    // Values outside the dialog's choices are brought to a valid one: any direction but -1 becomes
    // 1, and an unknown speed becomes 0, which keeps 336 + speed on a real button.
    CycleControls c;
    c.running = cycling_active != 0;
    c.direction = cycle_direction == -1 ? -1 : 1;
    c.random = cycle_random != 0 ? 1 : 0;
    c.speed = (cycle_random_speed >= 0 && cycle_random_speed <= 2) ? cycle_random_speed : 0;
    return c;
}

int16_t cycle_ok(const CycleControls& c)
{
    // Found out before cycling_active is overwritten. Only a change from stopped to running marks
    // the palette; OK on a running cycle does not.
    const bool starting = c.running && cycling_active == 0;
    cycling_active = c.running ? 1 : 0;
    cycle_direction = c.direction;
    cycle_random = c.random;
    cycle_random_speed = c.speed;
    // A cycled palette is no longer the map's.
    if (starting)
        color_state = 1;
    return 1;
}

// ---- Starfield ----

StarfieldControls starfield_open()
{
    StarfieldControls c;
    // The stored doubles are shown as unsigned whole numbers. starfield_ok stores only 0 to
    // 4294967295, which fits this cast.
    for (int i = 0; i < 3; ++i)
        c.values[i] = integer_text((long long)(uint32_t(starfield_values[i])));
    return c;
}

DialogOutcome starfield_ok(const StarfieldControls& c)
{
    if (DialogOutcome refused = first_refused(numbered_fields(starfield_labels, 350, c.values)); refused.stays())
        return refused;
    // A negative value, or one beyond 32 bits, keeps the old one.
    for (int i = 0; i < 3; ++i) {
        const int64_t v = dialog_integer(c.values[i]);
        // Nine characters can still exceed 32 bits through an exponent: "4e9" is stored, while
        // "5e9" keeps the old value.
        if (v >= 0 && v <= int64_t(UINT32_MAX))
            starfield_values[i] = double(v);
    }
    return {};
}

// ---- Save parameters ----

int16_t proposed_color_count()
{
    // n is the highest colour index needed so far. Each setting below can only raise it, and the
    // end turns it into a count.
    int32_t n = color_count - 1;
    if (inside > n)
        n = inside;
    if (outside > n)
        n = outside;
    // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart there. With
    // 16 colours a logmap of -200 raises n to 200 and the proposal to 201.
    if (logmap < 0 && -int64_t(logmap) > n)
        n = int32_t(-int64_t(logmap) > 256 ? 256 : -logmap);
    // decomp[0] is treated as a count, so its highest index is one less: with 16 colours a value
    // of 32 gives n = 31 and a proposal of 32.
    if (decomp[0] > n)
        n = decomp[0] - 1;
    // 0 means no potential and asks for no colours.
    if (potential[0] != 0.0 && potential[0] >= n)
        n = int32_t(potential[0] > 256 ? 256 : potential[0]);
    ++n;
    // The limits above can leave 257 after the increment, for example with a logmap of -300, so
    // the count is capped here.
    return int16_t(n > 256 ? 256 : n);
}

SaveParControls save_par_open()
{
    SaveParControls c;
    c.parmfile = parmfile;
    // Proposes the last accepted name, or "test" before there is one.
    c.name = par_save_entry_name[0] != '\0' ? par_save_entry_name : "test";
    for (int i = 0; i < 4; ++i) {
        char text[COMMENT_SLOT] = "";
        // The edits get the expanded form of comment_texts; save_par_ok stores what comes back in
        // par_comments, a different array.
        expand_comment(text, comment_texts[i]);
        c.comments[i] = text;
    }
    // A palette whose color_state is 2 proposes "From File" and its file name; otherwise the
    // colours themselves are proposed and the name stays empty.
    c.colors_button = color_state == 2 ? 223 : 222;
    c.color_count = integer_text(proposed_color_count());
    c.map_file = color_state == 2 ? color_file : "";
    return c;
}

namespace {
// The text into a setting, at most `limit` bytes of it, cut before a
// character, never in it.
template <size_t N>
void copy_whole(char (&setting)[N], const std::string& text, size_t limit)
{
    // N - 1 leaves room for the closing zero. The cut counts bytes but respects characters: with a
    // limit of 49, a two-byte character in bytes 49 and 50 is left out and 48 bytes are kept.
    const size_t n = utf8::cut(text, std::min(limit, N - 1));
    std::memcpy(setting, text.data(), n);
    setting[n] = '\0';
}
}   // namespace

// Checks the colour count, then the two file names, then the entry name, and stores only when all
// have passed, so a refusal leaves the earlier save settings whole.
DialogOutcome save_par_ok(const SaveParControls& c)
{
    if (DialogOutcome refused = number_field("Number of Colors", 232, c.color_count); refused.stays())
        return refused;
    DialogOutcome outcome;
    for (const std::string* name : {&c.parmfile, &c.map_file}) {
        // An accepted name leaves the message empty, so the same outcome can be returned at the
        // end as a plain success.
        outcome.message = file_name_refusal(*name);
        if (!outcome.message.empty()) {
            outcome.result = 0;
            return outcome;
        }
    }
    // A null result means the name has no fault. This refusal and the one for file names set no
    // field, so finish_ok leaves the focus alone.
    if (entry_name_fault(c.name.c_str()) != nullptr) {
        outcome.result = 0;
        outcome.message = "Entry name must not be blank nor hold a blank, tab, '(', ';', '[' or '{'";
        return outcome;
    }
    std::snprintf(parmfile, sizeof parmfile, "%s", c.parmfile.c_str());
    copy_whole(par_save_entry_name, c.name, 49);
    for (int i = 0; i < 4; ++i)
        copy_whole(par_comments[i], c.comments[i], 56);
    par_colors_output = int16_t(c.colors_button == 221 ? 0 : c.colors_button == 223 ? 2 : 1);
    // A count the writer cannot give keeps the proposal.
    const int64_t count = dialog_integer(c.color_count);
    // "300" is a number and passes the first check, but lies outside 1..256, so the proposal is
    // worked out again and used.
    par_colors_count = (count >= 1 && count <= 256) ? int16_t(count) : proposed_color_count();
    // An empty map name keeps the current color_file.
    if (!c.map_file.empty())
        std::snprintf(color_file, sizeof color_file, "%s", c.map_file.c_str());
    return outcome;
}

// ---- Procedures ----

namespace {

// File names are read whole, so that one too long is refused, never cut.
constexpr int whole_name = file_name_edit_limit;

// Working copies for the dialogs with radio buttons: the handlers are plain functions with no
// context argument, so the choices must live here between messages. Each fill overwrites its copy,
// which discards what a cancelled dialog left. One copy per dialog means it cannot be open twice
// at once.
ImageControls g_image;
BasicOptionsControls g_basic;
CycleControls g_cycle;
SaveParControls g_save;

// A radio button of the group first..last: checks it alone; false for
// another command.
bool press_radio(HWND dialog, WPARAM id, int16_t first, int16_t last, int16_t& working)
{
    // An id outside the group leaves the copy and the buttons alone, so calls for several groups
    // can be chained with ||.
    if (id < WPARAM(first) || id > WPARAM(last))
        return false;
    // The copy is what the ok handler uses; the buttons themselves are not read back.
    working = int16_t(id);
    CheckRadioButton(dialog, first, last, working);
    return true;
}

// ---- Image ----
void image_show(HWND dialog)
{
    CheckRadioButton(dialog, 251, 257, g_image.size_button);
    CheckRadioButton(dialog, 271, 273, g_image.color_button);
    write_dialog_text(dialog, 259, g_image.x);
    write_dialog_text(dialog, 260, g_image.y);
}
// Only the texts are read, since image_press has kept the buttons in g_image up to date.
void image_read(HWND dialog)
{
    g_image.x = read_dialog_text(dialog, 259, size_limit);
    g_image.y = read_dialog_text(dialog, 260, size_limit);
}
void image_fill(HWND dialog)
{
    g_image = image_open();
    image_show(dialog);
}
bool image_press(HWND dialog, WPARAM id, LPARAM)
{
    if (id >= 251 && id <= 257) {
        // The read must come first: image_show rewrites both edits from g_image, and without it
        // pressing Custom would undo a size just typed.
        image_read(dialog);
        image_press_size(g_image, int16_t(id));
        image_show(dialog);
        return true;
    }
    return press_radio(dialog, id, 271, 273, g_image.color_button);
}
int16_t image_take(HWND dialog)
{
    image_read(dialog);
    // Saved before image_ok overwrites the globals, so that apply_image_settings can go back to
    // them.
    const int16_t old_x = xdots, old_y = ydots, old_colors = color_count;
    if (const DialogOutcome refused = image_ok(g_image); refused.stays())
        return finish_ok(dialog, refused);
    // Without a bitmap there is nothing to calculate into.
    return apply_image_settings(dialog, old_x, old_y, old_colors);
}

// ---- Basic Options ----
void basic_fill(HWND dialog)
{
    // Refills the copy from the settings at each opening, then shows it.
    g_basic = basic_options_open();
    CheckRadioButton(dialog, 301, 307, g_basic.pass_button);
    CheckRadioButton(dialog, 346, 355, g_basic.inside_button);
    CheckRadioButton(dialog, 361, 369, g_basic.outside_button);
    CheckDlgButton(dialog, 310, g_basic.float_check ? 1 : 0);
    for (const BasicField& f : basic_fields)
        write_dialog_text(dialog, f.id, g_basic.*f.text);
}
bool basic_press(HWND dialog, WPARAM id, LPARAM)
{
    if (id == 310) {
        // The box does not toggle itself, so the copy is flipped and then shown.
        g_basic.float_check = !g_basic.float_check;
        CheckDlgButton(dialog, 310, g_basic.float_check ? 1 : 0);
        return true;
    }
    return press_radio(dialog, id, 301, 307, g_basic.pass_button) ||
           press_radio(dialog, id, 346, 355, g_basic.inside_button) ||
           press_radio(dialog, id, 361, 369, g_basic.outside_button);
}
int16_t basic_take(HWND dialog)
{
    // The texts are read only at OK; the buttons and the check box are in g_basic already.
    for (const BasicField& f : basic_fields)
        g_basic.*f.text = read_dialog_text(dialog, f.id, f.limit);
    return finish_ok(dialog, basic_options_ok(g_basic));
}

// ---- Extended Options ----
void extended_fill(HWND dialog)
{
    // No working copy is needed: there are no radio buttons, and the check box is read back from
    // its control.
    const ExtendedOptionsControls c = extended_options_open();
    for (const ExtendedField& f : extended_fields)
        write_dialog_text(dialog, f.id, c.*f.text);
    CheckDlgButton(dialog, 313, c.potential_16bit ? 1 : 0);
    for (int i = 0; i < 3; ++i)
        write_dialog_text(dialog, int16_t(330 + i), c.invert[i]);
}
bool extended_press(HWND dialog, WPARAM id, LPARAM)
{
    if (id != 313)
        return false;
    // Turns the mark over from the control's own state, which extended_take reads at OK.
    CheckDlgButton(dialog, 313, IsDlgButtonChecked(dialog, 313) != 0 ? 0 : 1);
    return true;
}
int16_t extended_take(HWND dialog)
{
    ExtendedOptionsControls c;
    for (const ExtendedField& f : extended_fields)
        c.*f.text = read_dialog_text(dialog, f.id, f.limit);
    c.potential_16bit = IsDlgButtonChecked(dialog, 313) != 0;
    for (int i = 0; i < 3; ++i)
        c.invert[i] = read_dialog_text(dialog, int16_t(330 + i), inversion_limit);
    return finish_ok(dialog, extended_options_ok(c));
}

// ---- Cycling ----
void cycle_show(HWND dialog)
{
    CheckRadioButton(dialog, 330, 331, g_cycle.running ? 331 : 330);
    CheckRadioButton(dialog, 332, 333, g_cycle.direction == -1 ? 332 : 333);
    CheckRadioButton(dialog, 334, 335, g_cycle.random != 0 ? 335 : 334);
    // Needs a speed of 0 to 2; cycle_open and cycle_press keep it there.
    CheckRadioButton(dialog, 336, 338, int16_t(336 + g_cycle.speed));
}
void cycle_fill(HWND dialog)
{
    g_cycle = cycle_open();
    cycle_show(dialog);
}
// Changes only g_cycle and redraws the four groups from it. Cycling itself is not touched until
// OK.
bool cycle_press(HWND dialog, WPARAM id, LPARAM)
{
    switch (id) {
    case 330: g_cycle.running = false; break;
    case 331: g_cycle.running = true; break;
    case 332: g_cycle.direction = -1; break;
    case 333: g_cycle.direction = 1; break;
    case 334: g_cycle.random = 0; break;
    case 335: g_cycle.random = 1; break;
    case 336: case 337: case 338: g_cycle.speed = int16_t(id - 336); break;
    default: return false;
    }
    cycle_show(dialog);
    return true;
}
// There is no text to refuse, so this OK ends the dialog every time.
int16_t cycle_take(HWND) { return cycle_ok(g_cycle); }

// ---- Starfield ----
void starfield_fill(HWND dialog)
{
    const StarfieldControls c = starfield_open();
    for (int i = 0; i < 3; ++i)
        write_dialog_text(dialog, int16_t(350 + i), c.values[i]);
}
int16_t starfield_take(HWND dialog)
{
    StarfieldControls c;
    for (int i = 0; i < 3; ++i)
        c.values[i] = read_dialog_text(dialog, int16_t(350 + i), field_limit);
    return finish_ok(dialog, starfield_ok(c));
}

// ---- Save parameters ----
void save_fill(HWND dialog)
{
    g_save = save_par_open();
    write_dialog_text(dialog, 210, g_save.parmfile);
    write_dialog_text(dialog, 211, g_save.name);
    for (int i = 0; i < 4; ++i)
        write_dialog_text(dialog, int16_t(212 + i), g_save.comments[i]);
    CheckRadioButton(dialog, 221, 223, g_save.colors_button);
    write_dialog_text(dialog, 232, g_save.color_count);
    write_dialog_text(dialog, 231, g_save.map_file);
}
bool save_press(HWND dialog, WPARAM id, LPARAM) { return press_radio(dialog, id, 221, 223, g_save.colors_button); }
int16_t save_take(HWND dialog)
{
    // Starts from g_save for the sake of colors_button, the one value that is not read from a
    // control here.
    SaveParControls c = g_save;
    c.parmfile = read_dialog_text(dialog, 210, whole_name);
    c.name = read_dialog_text(dialog, 211, name_limit);
    for (int i = 0; i < 4; ++i)
        c.comments[i] = read_dialog_text(dialog, int16_t(212 + i), comment_limit);
    c.color_count = read_dialog_text(dialog, 232, field_limit);
    c.map_file = read_dialog_text(dialog, 231, whole_name);
    return finish_ok(dialog, save_par_ok(c));
}

} // namespace

BOOL SELECTIMAGE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{image_fill, image_press, image_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTDOODADS(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{basic_fill, basic_press, basic_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTEXTENDED(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{extended_fill, extended_press, extended_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTCYCLE(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{cycle_fill, cycle_press, cycle_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTSTARFIELD(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // No press handler: this dialog has only edits, OK and Cancel.
    static constexpr DialogHandlers handlers{starfield_fill, nullptr, starfield_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTSAVEPAR(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{save_fill, save_press, save_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

void register_more_option_dialog_templates();

void register_option_dialog_templates()
{
    DialogTemplate image = dialog_frame(dialog_caption, 220, 170);
    image.items.push_back(dialog_group("Image Size", 6, 4, 120, 160));
    // In the order of presets, with Custom last; "&" marks the access key. Button 251 + i must go
    // with entry i.
    const char* sizes[7] = {"2&00x150", "&320x200", "640x3&50", "6&40x480", "&800x600", "1024x&768", "&Custom"};
    for (int i = 0; i < 7; ++i)
        image.items.push_back(dialog_radio(sizes[i], int16_t(251 + i), 12, int16_t(18 + 16 * i), 80, 14, i == 0));
    image.items.push_back(dialog_static("X", -1, 12, 134, 12, 12));
    image.items.push_back(dialog_edit(259, 26, 132, 40));
    image.items.push_back(dialog_static("Y", -1, 12, 150, 12, 12));
    image.items.push_back(dialog_edit(260, 26, 148, 40));
    image.items.push_back(dialog_group("Colors", 134, 4, 80, 70));
    const char* colors[3] = {"&2", "&16", "25&6"};
    for (int i = 0; i < 3; ++i)
        image.items.push_back(dialog_radio(colors[i], int16_t(271 + i), 140, int16_t(18 + 16 * i), 60, 14, i == 0));
    image.items.push_back(dialog_button("OK", IDOK, 148, 110, true));
    image.items.push_back(dialog_button("Cancel", IDCANCEL, 148, 136));
    register_dialog_template("SelectImage", image);

    DialogTemplate basic = dialog_frame("Basic Options", 330, 274);
    basic.items.push_back(dialog_group("Passes", 6, 4, 90, 126));
    // The order must follow pass_chars, or a button would store another pass.
    const char* pass_names[7] = {"&1-Pass", "&2-Pass", "&S-Guess", "&B-Trace", "&Tesseral", "&Diffusion", "&Orbits"};
    for (int i = 0; i < 7; ++i)
        basic.items.push_back(dialog_radio(pass_names[i], int16_t(301 + i), 12, int16_t(18 + 16 * i), 80, 14, i == 0));
    basic.items.push_back(dialog_check("&Floating-Pt Math", 310, 6, 136, 120));
    // The order must follow inside_kinds, for the same reason.
    const char* inside_names[10] = {"&Color", "&Maxit", "&Zmag", "&Bof60", "&Bof61",
                                    "&Epscr", "&Star",  "&Per",  "&Atan",  "&Fmod"};
    basic.items.push_back(dialog_group("Inside", 102, 4, 108, 178));
    for (int i = 0; i < 10; ++i)
        basic.items.push_back(
            dialog_radio(inside_names[i], int16_t(346 + i), 108, int16_t(18 + 16 * i), 60, 14, i == 0));
    basic.items.push_back(dialog_edit(345, 170, 18, 34));
    // Button 361 + i stands for the value -i, except the first, which takes the colour in the
    // edit.
    const char* outside_names[9] = {"&Color", "&Iter", "&Real", "&Imag", "&Mult", "&Summ", "&Atan", "&Fmod", "&Tdis"};
    basic.items.push_back(dialog_group("Outside", 216, 4, 108, 162));
    for (int i = 0; i < 9; ++i)
        basic.items.push_back(
            dialog_radio(outside_names[i], int16_t(361 + i), 222, int16_t(18 + 16 * i), 60, 14, i == 0));
    basic.items.push_back(dialog_edit(360, 284, 18, 34));
    // The number fields but the inside and outside colours' (in their groups).
    int placed = 0;
    for (const BasicField& f : basic_fields) {
        if (f.id == 345 || f.id == 360)
            continue;
        // Counts placed fields and not table entries, so the two skipped ones leave no gap. Two go
        // in a row: the fourth, with placed 3, lands at x 166 and y 208.
        const int16_t x = int16_t(6 + 160 * (placed % 2)), y = int16_t(190 + 18 * (placed / 2));
        basic.items.push_back(dialog_static(f.label, -1, x, y, 90, 14));
        basic.items.push_back(dialog_edit(f.id, int16_t(x + 92), y, 60));
        ++placed;
    }
    basic.items.push_back(dialog_button("OK", IDOK, 200, 250, true));
    basic.items.push_back(dialog_button("Cancel", IDCANCEL, 266, 250));
    register_dialog_template("SelectDoodads", basic);
    register_more_option_dialog_templates();
}

void register_more_option_dialog_templates()
{
    DialogTemplate extended = dialog_frame("Extended Options", 330, 250);
    // The labels here are longer than those in extended_fields, but the ids must match that table
    // and the inversion edits 330 to 332.
    const struct {
        const char* label;
        int16_t id;
    } rows[] = {{"Finite &Attractor (0=NO, +n=YES, -n=PHASE)", 300},
                {"&Potential Max Color (0=OFF)", 310},
                {"  &Slope", 311},
                {"  &Bailout", 312},
                {"&Distance Estimator (0=OFF, -n=EDGE, +n=ON)", 320},
                {"  &Width Factor", 321},
                {"&Inversion Radius or 'AUTO'", 330},
                {"  Center X or 'AUTO'", 331},
                {"  Center Y or 'AUTO'", 332},
                {"Color-Cycling &from color (0..254)", 340},
                {"Color-Cycling &to    color (1..255)", 341}};
    int16_t y = 6;
    for (const auto& row : rows) {
        // The label goes directly before its edit, because the access key of a static control
        // moves the focus to the next control that can take it.
        extended.items.push_back(dialog_static(row.label, -1, 6, y, 210, 14));
        extended.items.push_back(dialog_edit(row.id, 220, y, 104));
        y = int16_t(y + 17);
        // The check box belongs under the bailout row and takes a line of its own, which moves the
        // later rows down by 17.
        if (row.id == 312) {
            extended.items.push_back(dialog_check("  &16-bit Values", 313, 6, y, 210));
            y = int16_t(y + 17);
        }
    }
    extended.items.push_back(dialog_button("OK", IDOK, 200, 226, true));
    extended.items.push_back(dialog_button("Cancel", IDCANCEL, 266, 226));
    register_dialog_template("SelectExtended", extended);

    DialogTemplate cycle = dialog_frame(dialog_caption, 220, 190);
    // The ids first + k are those cycle_show and cycle_press use. Unused names are null, and count
    // keeps the loop from reaching them.
    const struct {
        const char* title;
        int16_t first, count;
        const char* names[3];
    } groups[4] = {{"Start/Stop Control", 330, 2, {"&Stop", "S&tart", nullptr}},
                   {"Rotate Direction", 332, 2, {"&Out", "&In", nullptr}},
                   {"New Color Generation", 334, 2, {"O&ff", "O&n", nullptr}},
                   {"New Color Frequency", 336, 3, {"&low", "&med", "&high"}}};
    for (int g = 0; g < 4; ++g) {
        const int16_t gy = int16_t(4 + 38 * g);
        cycle.items.push_back(dialog_group(groups[g].title, 6, gy, 150, 34));
        // Each group's first button starts a new WS_GROUP, so the arrow keys stay within one
        // question.
        for (int k = 0; k < groups[g].count; ++k)
            cycle.items.push_back(dialog_radio(groups[g].names[k], int16_t(groups[g].first + k), int16_t(12 + 48 * k),
                                               int16_t(gy + 14), 44, 14, k == 0));
    }
    cycle.items.push_back(dialog_button("OK", IDOK, 162, 20, true));
    cycle.items.push_back(dialog_button("Cancel", IDCANCEL, 162, 46));
    register_dialog_template("SelectCycle", cycle);

    DialogTemplate stars = dialog_frame("Starfield", 250, 96);
    for (int i = 0; i < 3; ++i) {
        stars.items.push_back(dialog_static(starfield_labels[i], -1, 6, int16_t(6 + 18 * i), 160, 14));
        stars.items.push_back(dialog_edit(int16_t(350 + i), 170, int16_t(6 + 18 * i), 74));
    }
    stars.items.push_back(dialog_button("OK", IDOK, 60, 70, true));
    stars.items.push_back(dialog_button("Cancel", IDCANCEL, 140, 70));
    register_dialog_template("Starfield", stars);

    DialogTemplate save = dialog_frame("Save Current Parameters", 330, 230);
    const struct {
        const char* label;
        int16_t id;
    } save_rows[] = {{"Parameter File:", 210}, {"Name:", 211},           {"Main Comment:", 212},
                     {"Second Comment:", 213}, {"Third Comment:", 214}, {"Fourth Comment:", 215}};
    y = 6;
    // Six rows of 18 from 6 end at 110, just above the colour group at 116.
    for (const auto& row : save_rows) {
        save.items.push_back(dialog_static(row.label, -1, 6, y, 80, 14));
        save.items.push_back(dialog_edit(row.id, 88, y, 236));
        y = int16_t(y + 18);
    }
    save.items.push_back(dialog_group("Record Colors?", 6, 116, 170, 34));
    // Buttons 221 to 223, which save_par_ok turns into 0, 1 and 2.
    const char* color_names[3] = {"&No", "&Yes", "&From File"};
    for (int i = 0; i < 3; ++i)
        save.items.push_back(dialog_radio(color_names[i], int16_t(221 + i), int16_t(12 + 50 * i), 130, 48, 14, i == 0));
    save.items.push_back(dialog_static("&Number of Colors:", -1, 6, 156, 100, 14));
    save.items.push_back(dialog_edit(232, 110, 156, 50));
    save.items.push_back(dialog_static("Palette &FileName:", -1, 6, 176, 100, 14));
    save.items.push_back(dialog_edit(231, 110, 176, 214));
    save.items.push_back(dialog_button("OK", IDOK, 200, 204, true));
    save.items.push_back(dialog_button("Cancel", IDCANCEL, 266, 204));
    register_dialog_template("SelectSavePar", save);
}
