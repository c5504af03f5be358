// The two dialogs of the type choice: the list from which one entry is
// chosen ("SelectFractal": fractal types, and the entries of formula,
// L-system, IFS and parameter files) and the parameter box of a type
// ("SelectFracParams").
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "shell/dialogs/dialog_support.h"

// ---- The list dialog's interface, filled by its caller ----
extern char list_dialog_title[80];
extern const char* const* list_dialog_items;
extern int16_t list_dialog_count;
// In: the entry to preselect; out: the chosen index, -1 on Cancel.
extern int16_t list_dialog_choice;

// The type index the type choice made; the parameter box makes it current on OK.
extern int16_t chosen_type;

struct ListControls {
    std::string title;
    std::vector<std::string> items;   // in the caller's order
    int16_t selection = -1;
};
ListControls list_dialog_open();
// A selection sets list_dialog_choice and ends with 1; none shows the
// warning and stays.
DialogOutcome list_dialog_ok(const ListControls& controls);
void list_dialog_cancel();

// ---- The parameter box ----
constexpr int param_dialog_rows = 6;
struct FracParamsControls {
    std::string title;
    std::array<std::string, param_dialog_rows> labels, edits;
    int16_t bailout_test = 0;   // 0..6 (radio buttons 231..237)
    std::string bailout;
    std::array<std::string, 4> corners;   // xmin, xmax, ymin, ymax
    // What OK needs of the opening: the counts of parameter and fn rows,
    // the parameter (0..9) each row edits (-1 none), and the texts shown, so
    // that a field the user did not touch keeps its exact value.
    int16_t param_rows = 0, fn_rows = 0;
    std::array<int16_t, param_dialog_rows> row_param{};
    std::array<std::string, param_dialog_rows> shown_edits;
    std::array<std::string, 4> shown_corners;
};
FracParamsControls frac_params_open();
// The fn names first (a wrong one: its message, nothing applied); then the
// parameters, the fn choices, the escape tests, the bailout, the corners,
// inversion off and the type.
DialogOutcome frac_params_ok(const FracParamsControls& controls);

// ---- Procedures ----
BOOL SELECTFRACTAL(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SELECTFRACPARAMS(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void register_type_dialog_templates();
