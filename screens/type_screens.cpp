/*
 * Lets the user pick a fractal type from a sorted list, pick a file entry where the type needs
 * one, and edit the type's parameters. A choice runs from the list through the entry chooser and
 * the defaults into the form, and an abandoned try leads back to the list. The same list also
 * serves the form itself, which uses it to ask for a julibrot's orbit type. The steps communicate
 * through engine globals such as fractal_type, current_type_entry and param_values, so defaults
 * must be loaded before the form reads them. While the form runs, current_type_entry may point at
 * another type's row; it is set back to fractal_type on the way out.
 */
#include "screens/type_screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/image_info.h"
#include "files/image_load.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_rows_orbit.h"
#include "files/keyword_rows_view.h"
#include "files/save_names.h"
#include "formula_compiler/formula_tokenizer.h"
#include "formulas/escape_tests.h"
#include "formulas/fn_table.h"
#include "formulas/type_defaults.h"
#include "formulas/type_table.h"
#include "screens/entry_chooser.h"
#include "screens/option_screens.h"
#include "screens/screen_rows.h"
#include "services/far_strings.h"
#include "services/later_routines.h"
#include "services/messages.h"
#include "services/text/text_choice_list.h"
#include "services/text/text_screens.h"
#include "state/engine_state.h"
#include "state/formula_state.h"
#include "files/help_reader.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"

int16_t choosing_julibrot_orbit = 0;
char extra_info_text[EXTRA_INFO_SIZE] = "";

namespace {
// The text of a help label from the open help file (none without one).
int16_t help_file_label_text(int16_t label, char* buffer, int size)
{
    if (size <= 0)
        return 0;
    // Ends the buffer at once, so that a closed help file leaves an empty string and not old
    // contents.
    buffer[0] = '\0';
    if (!help_is_open())
        return 0;
    // One byte stays free for the closing zero written below.
    const int32_t count = size - 1;
    const int32_t rest = help_read_label_text(label, 0, count, reinterpret_cast<uint8_t*>(buffer));
    // The reader's result is relative to the count asked for, so adding the count back gives the
    // length. With size 2001 the count is 2000; a result of -1700 means 300 characters, and a
    // positive result means a longer text, which is cut to 2000.
    int32_t copied = rest + count;   // the label's text length
    if (copied > count)
        copied = count;
    if (copied < 0)
        copied = 0;
    buffer[copied] = '\0';
    return static_cast<int16_t>(copied);
}
}   // namespace

// Callers go through this pointer, so another source of help text can be put in without touching
// the form.
int16_t (*read_help_label_text)(int16_t label, char* buffer, int size) = help_file_label_text;

namespace {

// The records stay in type-table order; sorting moves the pointers in type_choice_ptrs. A list
// index therefore has to go through type_choice_ptrs to reach its type. These arrays are at file
// level because type_list_help_key reads them while the list is open.
TypeChoice type_choices[TYPE_CHOICES_MAX];
TypeChoice* type_choice_ptrs[TYPE_CHOICES_MAX];
const char* type_choice_names[TYPE_CHOICES_MAX];
int16_t type_choice_attributes[TYPE_CHOICES_MAX];
// Number of valid entries in the four arrays above. It is reset and refilled at each call of
// choose_fractal_type.
int16_t type_choice_count = 0;

bool is_ifs(int16_t type) { return type_is_one_of(type, {"ifs", "*ifs3d"}); }
bool is_julibrot(int16_t type) { return type_is_one_of(type, {"julibrot", "*julibrot"}); }

// Returns a pointer into the same string, so the result lives as long as the name it was given.
const char* without_star(const char* name) { return name[0] == '*' ? name + 1 : name; }

}   // namespace

void keep_help_label_lines(const char* text, char* out, int out_size)
{
    std::string kept;
    int lines = 0;
    const char* p = text;
    while (*p != '\0' && lines < 16) {
        const char* end = p;
        // A last line without a line end is still a line; the scan stops at the closing zero as
        // well.
        while (*end != '\0' && *end != '\n')
            ++end;
        const std::string line(p, end);
        bool control = false;
        // The cast matters where char is signed: a character of 128 or more would otherwise be
        // negative and count as a control character. Tab and carriage return are below 16 and so
        // end the text too.
        for (char c : line)
            if (static_cast<unsigned char>(c) < 16)
                control = true;
        if (control || line.empty() || line[0] != ' ')
            break;
        // A blank line of five or more blanks passes this test and is kept with four blanks fewer:
        // six blanks become a line of two.
        if (line.size() <= 4 && line.find_first_not_of(' ') == std::string::npos)
            break;
        size_t drop = 0;
        // Drops at most four blanks, so deeper indentation survives in part: a line with six
        // leading blanks keeps two.
        while (drop < 4 && drop < line.size() && line[drop] == ' ')
            ++drop;
        kept += line.substr(drop) + "\n";
        ++lines;
        if (*end == '\0')
            break;
        p = end + 1;
    }
    // Each kept line was given a line end above; the form's text must not finish with one. Text
    // longer than the output buffer is then cut by snprintf.
    while (!kept.empty() && kept.back() == '\n')
        kept.pop_back();
    std::snprintf(out, static_cast<size_t>(out_size), "%s", kept.c_str());
}

int16_t type_list_help_key(int16_t key, int16_t index)
{
    // The index is a position in the sorted list and not a type number, hence the step through
    // type_choice_ptrs.
    if (key == keys::f2 && index >= 0 && index < type_choice_count)
        run_help_viewer(fractalspecific[type_choice_ptrs[index]->type].type_help_topic);
    return 0;
}

int16_t choose_fractal_type(int16_t current)
{
    HelpTopicScope topic(17);
    type_choice_count = 0;
    for (int16_t i = 0; fractalspecific[i].name != nullptr && type_choice_count < TYPE_CHOICES_MAX; ++i) {
        const FractalTypeEntry& row = fractalspecific[i];
        // Starred rows are left out of the list; a current type of that kind is found through its
        // float twin further down.
        if (row.name[0] == '*')
            continue;
        if (choosing_julibrot_orbit != 0 && (row.fractal_flags & FT_JULIBROT_ORBIT) == 0)
            continue;
        TypeChoice& choice = type_choices[type_choice_count];
        // Cuts the name to 14 characters, which with the closing zero fills the 15-byte field
        // exactly.
        std::snprintf(choice.name, sizeof choice.name, "%.14s", row.name);
        choice.type = i;
        type_choice_ptrs[type_choice_count] = &choice;
        type_choice_attributes[type_choice_count] = 1;
        ++type_choice_count;
    }
    // Sorts pointers, hence the record size of one pointer. The attributes need no sorting because
    // they are all 1, but the names must be collected after this step to match the new order.
    sort_fixed_records(type_choice_ptrs, type_choice_count, sizeof(TypeChoice*), compare_list_names);
    if (current == 27)
        current = 26;
    // A starred current type is not in the list, so its twin is highlighted in its place. The
    // range check keeps a bad type number from indexing the table; -1 matches no listed type, and
    // without a match the first entry is highlighted.
    const int16_t twin = current >= 0 && current < num_fractal_types ? fractalspecific[current].float_twin : -1;
    int16_t highlighted = 0;
    for (int16_t k = 0; k < type_choice_count; ++k) {
        type_choice_names[k] = type_choice_ptrs[k]->name;
        if (type_choice_ptrs[k]->type == current || type_choice_ptrs[k]->type == twin)
            highlighted = k;
    }
    char speed[SPEED_TEXT_MAX + 1] = "";
    const int16_t chosen = text_choice_list(
        8, choosing_julibrot_orbit != 0 ? "Select Orbit Algorithm for Julibrot" : "Select a Fractal Type", nullptr,
        "Press F2 for a description of the highlighted type", type_choice_count, type_choice_names,
        type_choice_attributes, 0, 0, 0, highlighted, nullptr, speed, nullptr, type_list_help_key);
    if (chosen < 0 || chosen >= type_choice_count)
        return -1;
    const int16_t type = type_choice_ptrs[chosen]->type;
    // When the formula file name equals the parameter file name, the start-up formula file takes
    // over before the entry chooser opens. The L-system file is treated the same way; for the IFS
    // types the start-up file is put back unconditionally.
    if (type_is_formula(type) && std::strcmp(formulafile, parmfile) == 0)
        std::snprintf(formulafile, sizeof formulafile, "%s", startup_formula_file);
    if (type_is_lsystem(type) && std::strcmp(lfile, parmfile) == 0)
        std::snprintf(lfile, sizeof lfile, "%s", startup_lsystem_file);
    if (is_ifs(type))
        std::snprintf(ifsfile, sizeof ifsfile, "%s", startup_ifs_file);
    return type;
}

int16_t apply_fractal_type_choice(int16_t new_type, int16_t old_type)
{
    HelpTopicScope topic(help_topic);
    for (;;) {
        fractal_type = new_type;
        current_type_entry = &fractalspecific[fractal_type];
        // Stays 0 for a type that needs no file entry, so such a type passes the test below and
        // goes straight to its defaults.
        int32_t chosen = 0;
        if (type_is_lsystem(new_type)) {
            help_topic = 161;
            chosen = select_file_entry(CHOOSE_LSYSTEM, "L-System", "*.l", lfile, lname);
        } else if (type_is_formula(new_type)) {
            help_topic = 145;
            chosen = select_file_entry(CHOOSE_FORMULA, "Formula", "*.frm", formulafile, formulaname);
        } else if (is_ifs(new_type)) {
            help_topic = 152;
            chosen = select_file_entry(CHOOSE_IFS, "IFS", "*.ifs", ifsfile, ifs_name);
        }
        if (chosen < 0)
            return 1;
        // The defaults come after the entry choice and before the form, because the form takes its
        // starting values from the globals they fill. A second round of the loop loads them
        // afresh.
        apply_type_function_defaults(old_type);
        load_type_defaults();
        // Escape with nothing changed goes back to the entry list for the types read from a file;
        // other types have no such list and are abandoned. Results 0 and 1 both count as accepted.
        if (edit_type_parameters(0) < 0) {
            if (type_is_formula(fractal_type) || is_ifs(fractal_type) || type_is_lsystem(fractal_type))
                continue;
            return 1;
        }
        // Inversion is cleared for a change of type; choosing the current type again keeps it.
        if (new_type != old_type) {
            invert_mode = 0;
            invert[0] = invert[1] = invert[2] = 0.0;
        }
        return 0;
    }
}

int16_t select_fractal_type()
{
    const int16_t remembered = fractal_type;
    int16_t result = -1;
    for (;;) {
        const int16_t chosen = choose_fractal_type(fractal_type);
        if (chosen < 0)
            break;
        // After an abandoned try fractal_type already holds the tried type, so the next round
        // highlights that one and passes it as the old type.
        if (apply_fractal_type_choice(chosen, fractal_type) == 0) {
            result = 0;
            break;
        }
        // Remembers that a type was tried: leaving the list after this keeps the tried type and
        // returns 1, not -1.
        result = 1;
    }
    if (result == -1)
        fractal_type = remembered;
    current_type_entry = &fractalspecific[fractal_type];
    return result;
}

namespace {

const char* const* trig_fn_names()
{
    // Static, so the returned pointer stays valid after the call. The names are in table order,
    // which makes a row's choice usable as an index into trig_fn_table.
    static const char* names[trig_fn_count];
    for (int k = 0; k < trig_fn_count; ++k)
        names[k] = trig_fn_table[k].name;
    return names;
}

// The position of a word in these lists is the stored value: "imag" is bailoutest 2, "red-blue" is
// julibrot_3d_mode 3, "walk" is miim_method 2 and "right" is miim_side 1. Reordering the words
// would change what a choice means.
const char* const bailout_test_words[] = {"mod", "real", "imag", "or", "and", "manh", "manr"};
const char* const julibrot_mode_words[] = {"monocular", "lefteye", "righteye", "red-blue"};
const char* const major_words[] = {"breadth", "depth", "walk"};
const char* const minor_words[] = {"left", "right"};
const char* const fn_labels[] = {"First Function", "Second Function", "Third Function", "Fourth Function"};

// The extra information of the working row.
void build_extra_info(const FractalTypeEntry& row, bool formula)
{
    extra_info_text[0] = '\0';
    // Values -2 to -4 mark types whose text comes from their entry in a file, and 0 or more is a
    // help label. Other values, or an entry that can't be opened, leave the text empty.
    if (row.help_formula <= -2 && row.help_formula >= -4) {
        FILE* stream = open_current_type_entry();
        if (stream != nullptr) {
            copy_entry_text(stream, extra_info_text, 17, 0, 0);
            std::fclose(stream);
        }
        if (formula)
            dump_formula_tokens(formulaname);
    } else if (row.help_formula >= 0) {
        static char help_text[2001];
        if (read_help_label_text(row.help_formula, help_text, sizeof help_text) > 0)
            keep_help_label_lines(help_text, extra_info_text, sizeof extra_info_text);
    }
}

// A number row's value as the form shows it and reads it back.
double shown_reading(double value, const FormRows& rows, int16_t row)
{
    // Works on a copy of the row's value so that its kind, and with it the format, is kept while
    // the form's own value stays untouched. If a row shows 1/3 as 0.3333, the result is 0.3333.
    PromptValue shown = rows.values[row];
    shown.number = value;
    char text[96];
    format_prompt_value(text, shown);
    return std::strtod(text, nullptr);
}

// Ties a form row to its place in param_values. The two differ when the first parameters are
// skipped or a formula leaves gaps; old_copy is the value the row started with.
struct ParamRow {
    int16_t row, index;
    double old_copy;
};

}   // namespace

// Each round builds the rows from the globals, shows them, and after Enter writes the values back
// through the row numbers kept while building. A row number of -1 means that row isn't on the
// form. Edits made in the corner form are not undone by a later Escape, so the result can then be
// 1.
int16_t edit_type_parameters(int16_t options_command)
{
    HelpTopicScope outer(help_topic);
    int16_t result = 0;
    const int32_t remembered_bailout = bailout;
    choosing_julibrot_orbit = is_julibrot(fractal_type) ? 1 : 0;
    int16_t working = fractal_type;
    {
        const FractalTypeEntry& row = fractalspecific[working];
        // A starred type is shown as its float twin if that twin has an unstarred name. This
        // affects the prompts and the title; fractal_type itself does not change.
        if (row.name[0] == '*' && row.float_twin >= 0 && fractalspecific[row.float_twin].name[0] != '*')
            working = row.float_twin;
    }
    const bool formula = type_is_formula(working);
    current_type_entry = &fractalspecific[working];
    build_extra_info(*current_type_entry, formula);

    for (;;) {   // the julibrot orbit list comes back after Escape
        int16_t shown = working;
        if (choosing_julibrot_orbit != 0) {
            const int16_t orbit = choose_fractal_type(julibrot_orbit_type);
            if (orbit < 0) {
                // A change already made through F6 in an earlier round keeps its result of 1 here.
                if (result == 0)
                    result = -1;
                choosing_julibrot_orbit = 0;
                break;
            }
            julibrot_orbit_type = orbit;
            shown = orbit;
        }
        const bool julibrot = choosing_julibrot_orbit != 0;
        current_type_entry = &fractalspecific[shown];
        const FractalTypeEntry& row = *current_type_entry;

        int16_t first = 0, last = 10;
        if (formula) {
            const int16_t uses[5] = {formula_uses_p1, formula_uses_p2, formula_uses_p3, formula_uses_p4,
                                     formula_uses_p5};
            // Parameter k of a formula owns the values 2k and 2k+1, and the range runs from the
            // first used pair through the last. With p2 and p4 in use, first is 2 and last is 8.
            // With none in use, first stays 8 and last 2, so the loop below adds no rows.
            first = 8;
            for (int16_t k = 0; k < 5; ++k)
                if (uses[k] != 0) {
                    first = static_cast<int16_t>(2 * k);
                    break;
                }
            last = 2;
            for (int16_t k = 4; k >= 0; --k)
                if (uses[k] != 0) {
                    last = static_cast<int16_t>(2 * k + 2);
                    break;
                }
        } else if (julibrot) {
            // A julibrot shows the orbit type's parameters from index 2 on, or from 4 for the quat
            // and hypercomplex orbits; for their Julia forms it shows indexes 0 to 3.
            first = 2;
            if (type_is_one_of(shown, {"quat", "hypercomplex"}))
                first = 4;
            if (type_is_one_of(shown, {"quatjul", "hypercomplexj"})) {
                first = 0;
                last = 4;
            }
        }

        FormRows rows;
        static char prompts[10][56];
        ParamRow params[10];
        int16_t param_count = 0;
        for (int16_t i = first; i < last; ++i) {
            char prompt[256];
            // A formula may have unused parameters between used ones, so a missing prompt is
            // skipped there. For other types the first missing prompt ends the list.
            if (param_prompt_for_type(shown, i, prompt) == 0) {
                if (formula)
                    continue;
                break;
            }
            uint16_t type = 'd';
            const char* text = prompt;
            // The leading sign is a marker and not part of the prompt: '+' selects row kind 'D',
            // while '#' is dropped and the kind stays 'd'.
            if (text[0] == '+') {
                type = 'D';
                ++text;
            } else if (text[0] == '#') {
                ++text;
            }
            std::snprintf(prompts[param_count], sizeof prompts[param_count], "%.55s", text);
            char digits[40];
            // Seventeen significant digits are enough to bring a double back unchanged, so
            // old_copy can stand for the stored parameter in the comparison after Enter.
            std::snprintf(digits, sizeof digits, "%.17g", param_values[i]);
            const double value = std::strtod(digits, nullptr);
            params[param_count] = {rows.number(type, prompts[param_count], value), i, value};
            ++param_count;
        }

        // A formula brings its own function count; for other types it sits in the flag bits from
        // bit 6 up, so a masked value of 128 means 2 functions. The loops stop at four, the size
        // of fn_rows.
        const int16_t fn_count =
            static_cast<int16_t>(formula ? formula_max_fn : (row.fractal_flags & FT_FN_COUNT) >> 6);
        int16_t fn_rows[4];
        for (int16_t k = 0; k < fn_count && k < 4; ++k)
            fn_rows[k] = rows.list(fn_labels[k], trig_fn_names(), trig_fn_count, 6, trig_fn_index[k]);

        int16_t test_row = -1;
        if (row.default_bailout != 0 && row.calc_routine == escape_time_pixel &&
            (row.fractal_flags & FT_BAILOUT_TEST) != 0)
            test_row = rows.list("Bailout Test (mod, real, imag, or, and, manh, manr)", bailout_test_words, 7, 6,
                                 bailoutest >= 0 && bailoutest <= 6 ? bailoutest : 0);

        int16_t bailout_row = -1;
        static char bailout_note[120];
        if (row.default_bailout != 0) {
            // The bailout row appears unless both of these potential values are nonzero. In that
            // case a label takes its place, bailout_row stays -1 and bailout is left as it was.
            if (potential[0] == 0.0 || potential[2] == 0.0) {
                bailout_row = rows.long_value("Bailout value (0 means use default)", bailout);
                std::snprintf(bailout_note, sizeof bailout_note, "    (%s default is %ld)",
                              biomorph != -1 ? "biomorph" : without_star(row.name),
                              static_cast<long>(row.default_bailout));
                rows.label(bailout_note);
            } else {
                rows.label("Bailout: continuous potential (Y screen) value in use");
            }
        }

        // Number of the first of twelve consecutive rows. The code after Enter reads them as this
        // number plus 0 to 11, so adding, removing or moving a row here needs the same change
        // there. The ranges go in as 0, 2, 1, 3: both "From" rows first, then both "To" rows.
        int16_t julibrot_first = -1;
        if (julibrot) {
            const bool quat = type_is_one_of(shown, {"quat", "hypercomplex"});
            const bool quatjul = type_is_one_of(shown, {"quatjul", "hypercomplexj"});
            julibrot_first = rows.number('f', quat ? "From cj (3rd dim)" : quatjul ? "From zj (3rd dim)"
                                                                               : "From cx (real part)",
                                         julibrot_ranges[0]);
            rows.number('f', quat ? "From ck (4th dim)" : quatjul ? "From zk (4th dim)" : "From cy (imaginary part)",
                        julibrot_ranges[2]);
            rows.number('f', quat ? "To   cj (3rd dim)" : quatjul ? "To   zj (3rd dim)" : "To   cx (real part)",
                        julibrot_ranges[1]);
            rows.number('f', quat ? "To   ck (4th dim)" : quatjul ? "To   zk (4th dim)" : "To   cy (imaginary part)",
                        julibrot_ranges[3]);
            rows.integer("Number of z pixels", julibrot_view.zdots);
            rows.list("3D Mode", julibrot_mode_words, 4, 9,
                      julibrot_3d_mode >= 0 && julibrot_3d_mode <= 3 ? julibrot_3d_mode : 0);
            rows.number('f', "Distance between eyes", julibrot_view.eyes);
            rows.number('f', "Location of z origin", julibrot_view.origin);
            rows.number('f', "Depth of z", julibrot_view.depth);
            rows.number('f', "Screen height", julibrot_view.height);
            rows.number('f', "Screen width", julibrot_view.width);
            rows.number('f', "Distance to Screen", julibrot_view.dist);
            current_type_entry = &fractalspecific[working];
        }

        int16_t inverse_row = -1;
        if (type_is_one_of(working, {"julia_inverse", "*julia_inverse"})) {
            inverse_row = rows.list("Breadth first, Depth first, Random Walk", major_words, 3, 7,
                                    miim_method >= 0 && miim_method <= 2 ? miim_method : 0);
            rows.list("Left first or Right first?", minor_words, 2, 5, miim_side == 1 ? 1 : 0);
        }

        int16_t ismand_row = -1;
        if (formula && uses_ismand != 0)
            ismand_row = rows.yes_no("ismand", ismand != 0);

        // Leaves before the form is shown, with result unchanged.
        if (options_command != 0 && (display_3d != 0 || overlay_3d != 0)) {
            show_engine_message(20, "Current type has no type-specific parameters");
            break;
        }

        char title[120];
        if (julibrot)
            std::snprintf(title, sizeof title, "Julibrot Parameters (orbit= %s)", fractalspecific[shown].name);
        else
            std::snprintf(title, sizeof title, "Parameters for fractal type %s",
                          without_star(fractalspecific[working].name));
        int16_t fkeys = 0;
        if (bf_math == 0) {
            std::strncat(title, "\n(Press F6 for corner parameters)", sizeof title - std::strlen(title) - 1);
            fkeys = fkey_bit(6);
        }
        entry_scroll_row = entry_scroll_col = 0;

        int16_t key = 0;
        {
            HelpTopicScope topic(fractalspecific[shown].type_help_topic);
            for (;;) {
                // F6 opens the corner form and then shows the same rows again; any other key ends
                // the loop.
                key = rows.show(title, fkeys, extra_info_text);
                if (key != keys::f6)
                    break;
                if (edit_image_coordinates() > 0)
                    result = 1;
            }
        }
        if (key < 0) {
            // Escape in a julibrot form goes back to the orbit list, and the rows are built anew
            // for the orbit picked there. Escape in that list is the way out.
            if (julibrot)
                continue;
            if (result == 0)
                result = -1;
            break;
        }

        for (int16_t k = 0; k < param_count; ++k) {
            const double value = rows.number_at(params[k].row);
            // A row the cursor passed comes back as its shown text read
            // back: the parameter keeps every digit unless something was typed.
            if (value != params[k].old_copy && value != shown_reading(params[k].old_copy, rows, params[k].row)) {
                param_values[params[k].index] = value;
                result = 1;
            }
        }
        for (int16_t k = 0; k < fn_count && k < 4; ++k) {
            // Functions are compared by table index but set by name.
            const int16_t choice = rows.choice_at(fn_rows[k]);
            if (choice != trig_fn_index[k]) {
                select_trig_function(k, trig_fn_table[choice].name);
                result = 1;
            }
        }
        if (test_row >= 0) {
            if (rows.choice_at(test_row) != bailoutest) {
                bailoutest = rows.choice_at(test_row);
                result = 1;
            }
        } else {
            // A type without the test row falls back to test 0, "mod". This does not count as a
            // change.
            bailoutest = 0;
        }
        // Runs whether or not the test changed, so that the routines in use agree with bailoutest
        // after either branch.
        set_bailout_test_routines(bailoutest);
        if (bailout_row >= 0) {
            int32_t value = rows.long_at(bailout_row);
            // Zero is let through because it means the default. Other values must lie from 1 to
            // 2100000000; an entry of -5 is dropped and the bailout from before the form returns.
            if (value != 0 && (value < 1 || value > 2100000000))
                value = remembered_bailout;
            bailout = value;
            if (bailout != remembered_bailout)
                result = 1;
        }
        if (julibrot_first >= 0) {
            const int16_t j = julibrot_first;
            // Same row order as when the rows were built, so offset 1 goes to range 2 and offset 2
            // to range 1.
            julibrot_ranges[0] = rows.number_at(j);
            julibrot_ranges[2] = rows.number_at(static_cast<int16_t>(j + 1));
            julibrot_ranges[1] = rows.number_at(static_cast<int16_t>(j + 2));
            julibrot_ranges[3] = rows.number_at(static_cast<int16_t>(j + 3));
            julibrot_view.zdots = rows.integer_at(static_cast<int16_t>(j + 4));
            julibrot_3d_mode = rows.choice_at(static_cast<int16_t>(j + 5));
            julibrot_view.eyes = static_cast<float>(rows.number_at(static_cast<int16_t>(j + 6)));
            julibrot_view.origin = static_cast<float>(rows.number_at(static_cast<int16_t>(j + 7)));
            julibrot_view.depth = static_cast<float>(rows.number_at(static_cast<int16_t>(j + 8)));
            julibrot_view.height = static_cast<float>(rows.number_at(static_cast<int16_t>(j + 9)));
            julibrot_view.width = static_cast<float>(rows.number_at(static_cast<int16_t>(j + 10)));
            julibrot_view.dist = static_cast<float>(rows.number_at(static_cast<int16_t>(j + 11)));
            // The julibrot rows are not compared with their old values, so Enter on this form
            // reports a change even if nothing was typed.
            result = 1;
        }
        if (inverse_row >= 0) {
            const int16_t major = rows.choice_at(inverse_row);
            const int16_t minor = rows.choice_at(static_cast<int16_t>(inverse_row + 1));
            if (major != miim_method || minor != miim_side) {
                miim_method = major;
                miim_side = minor;
                result = 1;
            }
        }
        if (ismand_row >= 0) {
            const int16_t value = rows.yes_at(ismand_row) ? 1 : 0;
            // Both sides are reduced to 0 or 1 before comparing, so any nonzero ismand counts as
            // yes and is not rewritten when the answer stays yes.
            if (value != (ismand != 0 ? 1 : 0)) {
                ismand = value;
                result = 1;
            }
        }
        break;
    }
    // Undoes the switch to the float twin's or the orbit's row made above, for each way out of the
    // loop.
    current_type_entry = &fractalspecific[fractal_type];
    return result;
}
