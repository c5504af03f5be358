/*
 * Backs a list box and a parameter box with models that need no window: an open function turns
 * engine state into texts and indexes, and an OK function checks them and writes them back. The
 * procedures pass fill, press and OK handlers to run_dialog_handlers, and these only carry values
 * between model and controls. The list_dialog variables must be filled before the list opens, and
 * chosen_type must be a valid row of fractalspecific before the parameter box does. The parameter
 * box keeps its opened model in g_params until OK, which needs the row layout and the texts first
 * shown.
 */
#include "shell/dialogs/type_dialogs.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/setting_ranges.h"
#include "formulas/escape_tests.h"
#include "formulas/fn_table.h"
#include "formulas/type_table.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "services/text/text_value_form.h"

char list_dialog_title[80] = "";
const char* const* list_dialog_items = nullptr;
int16_t list_dialog_count = 0;
int16_t list_dialog_choice = 0;
int16_t chosen_type = 0;

namespace {

constexpr const char* fn_labels[4] = {"First Function", "Second Function", "Third Function", "Fourth Function"};
constexpr const char* corner_labels[4] = {"&Xmin", "Xmax", "&Ymin", "Ymax"};

std::string format(const char* pattern, double value)
{
    // The largest double takes 309 digits before the point, so with a sign and the 12 decimals of
    // a corner about 323 characters are needed.
    char text[400];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A parameter row's value: "%f", or the whole part of a whole number
// parameter.
std::string param_text(const ParamPrompt& prompt, double value)
{
    if (!prompt.whole)
        return format("%f", value);
    return whole_number_text(value);
}

// The fn name of a row: its first six characters, cut at the first blank,
// in lower case.
std::string fn_word(const std::string& text)
{
    // "Sinh x" becomes "sinh". Text that starts with a blank becomes an empty word.
    std::string word = text.substr(0, 6);
    const size_t blank = word.find(' ');
    if (blank != std::string::npos)
        word.resize(blank);
    // The cast matters: tolower is undefined for the negative values a plain char above 127 can
    // have.
    for (char& c : word)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

bool is_fn_name(const std::string& word)
{
    // The match is exact, so a table name with capitals or more than six characters could never be
    // chosen through fn_word.
    for (int16_t i = 0; i < trig_fn_count; ++i)
        if (word == trig_fn_table[i].name)
            return true;
    return false;
}

} // namespace

ListControls list_dialog_open()
{
    ListControls c;
    c.title = list_dialog_title;
    // A null entry still adds an empty line; skipping it would shift every later index away from
    // the caller's array.
    for (int16_t i = 0; i < list_dialog_count && list_dialog_items != nullptr; ++i)
        c.items.emplace_back(list_dialog_items[i] != nullptr ? list_dialog_items[i] : "");
    c.selection = (list_dialog_choice >= 0 && list_dialog_choice < list_dialog_count) ? list_dialog_choice : -1;
    return c;
}

DialogOutcome list_dialog_ok(const ListControls& controls)
{
    DialogOutcome outcome;
    // Refusal leaves list_dialog_choice as it was. The size test also covers an empty list.
    if (controls.selection < 0 || controls.selection >= int16_t(controls.items.size())) {
        outcome.result = 0;
        outcome.message = "No Choice selected";
        outcome.caption = "Select From a List";
        return outcome;
    }
    list_dialog_choice = controls.selection;
    return outcome;
}

void list_dialog_cancel() { list_dialog_choice = -1; }

FracParamsControls frac_params_open()
{
    FracParamsControls c;
    // A type whose name starts with '*' is shown through its float twin when that twin has a plain
    // name. Only the title, prompts and row counts come from the twin; OK still makes chosen_type
    // itself current.
    int16_t shown = chosen_type;
    const FractalTypeEntry& chosen = fractalspecific[chosen_type];
    if (chosen.name[0] == '*' && chosen.float_twin >= 0 && chosen.float_twin < num_fractal_types &&
        fractalspecific[chosen.float_twin].name[0] != '*')
        shown = chosen.float_twin;
    const FractalTypeEntry& row = fractalspecific[shown];
    c.title = row.name;

    int16_t p = 0;
    // Counting stops at the first missing prompt, so prompts after a gap get no row here.
    while (p < 4 && row.param_prompt[p] != nullptr && row.param_prompt[p][0] != '\0')
        ++p;
    const int16_t f = int16_t((row.fractal_flags & FT_FN_COUNT) >> 6);
    // The function rows have priority over the parameters. With 4 parameters and 3 functions, 7
    // rows exceed 6, so p becomes 3 and the fourth parameter keeps its value unseen.
    if (p + f > param_dialog_rows)
        p = int16_t(param_dialog_rows - f);
    c.param_rows = p;
    c.fn_rows = f;
    // Rows left at -1 edit no parameter; the function rows stay so too, since their texts go to
    // select_trig_function instead.
    c.row_param.fill(-1);
    for (int i = 0; i < param_dialog_rows; ++i)
        c.labels[i] = "(n/a)";
    for (int16_t i = 0; i < p; ++i) {
        const ParamPrompt prompt = param_prompt_shown(row.param_prompt[i]);
        c.labels[i] = prompt.label;
        c.edits[i] = param_text(prompt, param_values[i]);
        c.row_param[i] = i;
    }
    for (int16_t k = 0; k < f; ++k) {
        c.labels[p + k] = fn_labels[k];
        // The remainder brings an index past the end of the table back into it.
        c.edits[p + k] = trig_fn_table[trig_fn_index[k] % trig_fn_count].name;
    }
    if ((row.fractal_flags & FT_MORE_PARAMS) != 0) {
        const int16_t extra = find_extra_params_index(shown);
        if (extra >= 0) {
            const ExtraParamEntry& more = more_params_table[extra];
            // Extra parameters start at number 4 and take the rows left over. With p = 2 and f =
            // 1, rows 3, 4 and 5 edit parameters 4, 5 and 6. An empty prompt leaves its row as
            // "(n/a)" and the later ones do not move up.
            for (int k = 0; k < param_dialog_rows - f - p; ++k) {
                const char* prompt = more.param_prompt[k];
                if (prompt == nullptr || prompt[0] == '\0')
                    continue;
                const int r = p + f + k;
                // This shown is the prompt and hides the outer shown, the type index, for the rest
                // of the loop body.
                const ParamPrompt shown = param_prompt_shown(prompt);
                c.labels[r] = shown.label;
                // The current value, not the table's default.
                c.edits[r] = param_text(shown, param_values[4 + k]);
                c.row_param[r] = int16_t(4 + k);
            }
        }
    }
    c.bailout_test = (bailoutest >= 0 && bailoutest <= 6) ? bailoutest : 0;
    char text[40];
    std::snprintf(text, sizeof text, "%ld", long(bailout));
    c.bailout = text;
    const double corners[4] = {view_xmin, view_xmax, view_ymin, view_ymax};
    for (int i = 0; i < 4; ++i)
        c.corners[i] = format("%.12f", corners[i]);
    // The texts are rounded: a parameter of 0.1234567 is shown as 0.123457. Reading that back
    // would change the value, so OK compares texts and stores only those that differ.
    c.shown_edits = c.edits;
    c.shown_corners = c.corners;
    return c;
}

// Every check comes before the first store, so a refused entry leaves the engine state untouched
// while the user corrects it.
DialogOutcome frac_params_ok(const FracParamsControls& c)
{
    DialogOutcome outcome;
    const int16_t p = c.param_rows, f = c.fn_rows;
    for (int16_t k = 0; k < f; ++k) {
        const std::string word = fn_word(c.edits[p + k]);
        if (!is_fn_name(word)) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "Trig param %d, '%s' is not a valid trig function\nTry sin, cos, tan, cotan, sinh, etc.",
                          k + 1, word.c_str());
            outcome.result = 0;
            outcome.message = text;
            return outcome;
        }
    }
    // A field left as shown keeps its value; one typed must be a number.
    // A parameter row (outside the function rows) and a corner, edited:
    const auto param_edited = [&](int r) {
        // Text typed into an unused row is ignored, not refused, because its row_param is -1.
        return (r < p || r >= p + f) && c.row_param[r] >= 0 && c.edits[r] != c.shown_edits[r];
    };
    const auto corner_edited = [&](int i) { return c.corners[i] != c.shown_corners[i]; };
    std::vector<NumberField> checked;
    for (int r = 0; r < param_dialog_rows; ++r)
        if (param_edited(r))
            checked.push_back({c.labels[r].c_str(), int16_t(201 + r), c.edits[r]});
    // Unlike the other numbers, the bailout is checked even when it was not edited.
    checked.push_back({"Bailout Value", 220, c.bailout});
    for (int i = 0; i < 4; ++i)
        if (corner_edited(i))
            checked.push_back({corner_labels[i], int16_t(221 + i), c.corners[i]});
    if (DialogOutcome refused = first_refused(checked); refused.stays())
        return refused;
    for (int r = 0; r < param_dialog_rows; ++r)
        if (param_edited(r))
            param_values[c.row_param[r]] = dialog_real(c.edits[r]);
    for (int16_t k = 0; k < f; ++k)
        select_trig_function(k, fn_word(c.edits[p + k]).c_str());
    bailoutest = c.bailout_test;
    set_bailout_test_routines(bailoutest);
    // Ten characters can spell 9999999999, which does not fit 32 bits, so the value stays in 64
    // bits until its range has been tested.
    const int64_t value = dialog_integer(c.bailout);
    bailout = keep_unless_within<int32_t>(value, 0, 2100000000, bailout);
    double* corners[4] = {&view_xmin, &view_xmax, &view_ymin, &view_ymax};
    // A minimum above its maximum is stored as typed; the engine loop swaps such a pair in its
    // outer step.
    for (int i = 0; i < 4; ++i)
        if (corner_edited(i))
            *corners[i] = dialog_real(c.corners[i]);
    invert_mode = 0;
    invert[0] = invert[1] = invert[2] = 0.0;
    // The index and the entry pointer must change together, as other code reads the current type
    // through either.
    fractal_type = chosen_type;
    current_type_entry = &fractalspecific[fractal_type];
    return outcome;
}

// ---- Procedures ----

namespace {

constexpr int16_t list_title_id = 112, list_box_id = 171;

void list_fill(HWND dialog)
{
    const ListControls c = list_dialog_open();
    write_dialog_text(dialog, list_title_id, c.title);
    for (const std::string& item : c.items)
        SendDlgItemMessage(dialog, list_box_id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (c.selection >= 0)
        SendDlgItemMessage(dialog, list_box_id, LB_SETCURSEL, WPARAM(c.selection), 0);
}

int16_t list_take(HWND dialog)
{
    // The model is built again only to have the item count for the range check; its preselection
    // is replaced by the list box's own, which is -1 (LB_ERR) when nothing is selected.
    ListControls c = list_dialog_open();
    c.selection = int16_t(SendDlgItemMessage(dialog, list_box_id, LB_GETCURSEL, 0, 0));
    return finish_ok(dialog, list_dialog_ok(c));
}

// A double click in the list is OK.
bool list_press(HWND dialog, WPARAM id, LPARAM lparam)
{
    // The message has the 16-bit layout: wparam is the bare control id and the notification code
    // is in the high word of lparam.
    if (id != list_box_id || HIWORD(lparam) != LBN_DBLCLK)
        return false;
    const int16_t result = list_take(dialog);
    // With nothing selected the result is stay_open and the list remains. The click counts as
    // handled either way.
    if (result != stay_open)
        EndDialog(dialog, result);
    return true;
}

// Limits of the parameter box's edits.
constexpr int param_edit_limit = 19, corner_edit_limit = 19, bailout_edit_limit = 10;

// The press handler changes only the bailout test in this copy, so Cancel has no engine state to
// restore.
FracParamsControls g_params;

void params_show_test(HWND dialog) { CheckRadioButton(dialog, 231, 237, int16_t(231 + g_params.bailout_test)); }

void params_fill(HWND dialog)
{
    g_params = frac_params_open();
    write_dialog_text(dialog, 200, g_params.title);
    for (int i = 0; i < param_dialog_rows; ++i) {
        write_dialog_text(dialog, int16_t(207 + i), g_params.labels[i]);
        write_dialog_text(dialog, int16_t(201 + i), g_params.edits[i]);
    }
    params_show_test(dialog);
    write_dialog_text(dialog, 220, g_params.bailout);
    for (int i = 0; i < 4; ++i)
        write_dialog_text(dialog, int16_t(221 + i), g_params.corners[i]);
}

bool params_press(HWND dialog, WPARAM id, LPARAM)
{
    if (id < 231 || id > 237)
        return false;
    g_params.bailout_test = int16_t(id - 231);
    params_show_test(dialog);
    return true;
}

int16_t params_ok(HWND dialog)
{
    // Working on a copy keeps g_params as opened, so another OK after a refusal compares with the
    // same shown texts.
    FracParamsControls c = g_params;
    for (int i = 0; i < param_dialog_rows; ++i)
        c.edits[i] = read_dialog_text(dialog, int16_t(201 + i), param_edit_limit);
    c.bailout = read_dialog_text(dialog, 220, bailout_edit_limit);
    for (int i = 0; i < 4; ++i)
        c.corners[i] = read_dialog_text(dialog, int16_t(221 + i), corner_edit_limit);
    return finish_ok(dialog, frac_params_ok(c));
}

} // namespace

BOOL SELECTFRACTAL(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The choice is set to -1 before the shared handling runs, so the caller cannot mistake its
    // own preselection for an answer.
    if (message == WM_COMMAND && wparam == WPARAM(IDCANCEL))
        list_dialog_cancel();
    static constexpr DialogHandlers handlers{list_fill, list_press, list_take, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

BOOL SELECTFRACPARAMS(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    static constexpr DialogHandlers handlers{params_fill, params_press, params_ok, 0};
    return run_dialog_handlers(handlers, dialog, message, wparam, lparam);
}

void register_type_dialog_templates()
{
    DialogTemplate list = dialog_frame(dialog_caption, 150, 180);
    // The list box has no LBS_SORT style, so its indexes match the caller's array; sorting here
    // would make list_dialog_choice name the wrong entry.
    list.items = {
        dialog_static("", list_title_id, 6, 4, 138, 14, SS_CENTER),
        dialog_control("LISTBOX", "", list_box_id, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 6, 22, 138, 128),
        dialog_button("OK", IDOK, 14, 156, true),
        dialog_button("Cancel", IDCANCEL, 86, 156),
    };
    register_dialog_template("SelectFractal", list);

    DialogTemplate params = dialog_frame("Fractal Parameters", 230, 230);
    params.items.push_back(dialog_static("", 200, 6, 4, 218, 14, SS_CENTER));
    // Edits use 201 to 206 and labels 207 to 212, so a seventh row would give its edit the first
    // label's id. The last row, at 22 + 80 = 102, ends at 116, just above the group at 120.
    for (int i = 0; i < param_dialog_rows; ++i) {
        params.items.push_back(dialog_static("(n/a)", int16_t(207 + i), 6, int16_t(22 + 16 * i), 120, 14));
        params.items.push_back(dialog_edit(int16_t(201 + i), 130, int16_t(22 + 16 * i), 94));
    }
    params.items.push_back(dialog_group("Bailout Test:", 6, 120, 218, 34));
    const char* tests[7] = {"&MOD", "&REAL", "&IMAG", "&OR", "&AND", "&MANH", "&MANR"};
    // The order of the buttons is the numbering of bailoutest: id 231 + i selects test i.
    for (int i = 0; i < 7; ++i)
        params.items.push_back(dialog_radio(tests[i], int16_t(231 + i), int16_t(10 + 30 * i), 134, 30, 14, i == 0));
    params.items.push_back(dialog_static("&Bailout Value (0 means use default)", -1, 6, 158, 150, 14));
    params.items.push_back(dialog_edit(220, 160, 158, 64));
    params.items.push_back(dialog_group("Image Corner values", 6, 174, 218, 36));
    // Two columns by two rows: i = 3, Ymax, lands at x = 118, y = 194. The order must stay that of
    // the corner arrays in frac_params_open and frac_params_ok.
    for (int i = 0; i < 4; ++i) {
        const int16_t x = int16_t(10 + 108 * (i % 2)), y = int16_t(180 + 14 * (i / 2));
        params.items.push_back(dialog_static(corner_labels[i], -1, x, y, 26, 12));
        params.items.push_back(dialog_edit(int16_t(221 + i), int16_t(x + 28), y, 74, 12));
    }
    params.items.push_back(dialog_button("OK", IDOK, 40, 212, true));
    params.items.push_back(dialog_button("Cancel", IDCANCEL, 140, 212));
    register_dialog_template("SelectFracParams", params);
}
