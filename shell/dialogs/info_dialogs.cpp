/*
 * Builds the texts of two read-only dialogs and puts them into static controls. The templates are
 * registered with empty lines; when a dialog opens, its fill function asks about_lines or
 * status_lines for the texts and writes them to consecutive control ids. The status texts are made
 * afresh from the engine's state at each opening and do not follow later changes. Line index,
 * control id and template position must stay in step.
 */
#include "shell/dialogs/info_dialogs.h"

#include <cmath>
#include <cstdio>

#include "files/corner_conversions.h"
#include "formulas/type_table.h"
#include "state/bignum_state.h"
#include "platform/windows.h"
#include "shell/dialogs/dialog_support.h"
#include "state/engine_state.h"
#include "state/iteration_state.h"
#include "state/keyword_state.h"
#include "services/text/text_value_form.h"

std::array<std::string, about_line_count> about_lines()
{
    std::array<std::string, about_line_count> lines;
    char version[40];
    // The version is kept in hundredths: 1205 would show as 12.05, the %02d keeping the zero.
    std::snprintf(version, sizeof version, "Pelgrave version %d.%02d", program_version / 100, program_version % 100);
    lines[0] = version;
    lines[1] = "An interactive fractal generator";
    // Lines 112 to 114 stay empty.
    lines[5] = "Escape-time fractals, formulas and colour maps,";
    lines[6] = "zooming, colour cycling and parameter files.";
    lines[8] = "Free software: you may copy and share it";
    lines[9] = "freely, but not sell it.";
    lines[11] = "Press OK to go back to the image.";
    return lines;
}

// The positions are fixed: 0 is the type, 1 to 4 the parameters, 5 to 8 the corners. A parameter
// without a prompt leaves its line empty instead of moving the later ones up. fractal_type must be
// a valid index into fractalspecific.
std::array<std::string, 9> status_lines()
{
    std::array<std::string, 9> lines;
    const FractalTypeEntry& row = fractalspecific[fractal_type];
    // A leading '*' in the table's name is not shown.
    const char* name = row.name[0] == '*' ? row.name + 1 : row.name;
    // Any value other than 1, 2 or 3 reads as completed.
    const char* state = calc_status == 1   ? "    (still being calculated)"
                        : calc_status == 2 ? "    (interrupted, resumable)"
                        : calc_status == 3 ? "    (interrupted, not resumable)"
                                           : "    (completed)";
    lines[0] = std::string("Fractal Type: ") + name + state;
    char text[200];
    for (int i = 0; i < 4; ++i) {
        const char* prompt = row.param_prompt[i];
        if (prompt != nullptr && prompt[0] != '\0') {
            // The label is cut or padded to 30 columns and followed by three blanks and a value
            // right-aligned in 14, so that 1.5 shows as "1.5000000000" after two more blanks. A
            // very large value widens the line, and snprintf cuts it to the buffer.
            const ParamPrompt shown = param_prompt_shown(prompt);
            if (shown.whole)
                std::snprintf(text, sizeof text, "%-30.30s   %14s", shown.label.c_str(),
                              whole_number_text(param_values[i]).c_str());
            else
                std::snprintf(text, sizeof text, "%-30.30s   %14.10f", shown.label.c_str(), param_values[i]);
            lines[1 + i] = text;
        }
    }
    // The corners with the digits that keep the view's corners apart, as
    // the parameter writer prints them: in arbitrary precision the Bigfloat
    // corners (their doubles may not tell them apart).
    const char* names[4] = {"Xmin", "Xmax", "Ymin", "Ymax"};
    std::string values[4];
    if (bf_math != 0) {
        // One digit count serves all four corners here, while the branch for doubles works out x
        // and y separately.
        const int16_t digits = pixel_step_digits_bf(0);
        for (int i = 0; i < 4; ++i)
            emit_bf_value(values[i], 0, view_corners_big[i], digits);
    } else {
        // The third corner takes part in the count, so a rotated or skewed view gets the digits it
        // needs too.
        const int16_t x_digits = coordinate_digits(view_xmin, view_xmax, view_x3rd);
        const int16_t y_digits = coordinate_digits(view_ymin, view_ymax, view_y3rd);
        values[0] = coordinate_text(view_xmin, x_digits);
        values[1] = coordinate_text(view_xmax, x_digits);
        values[2] = coordinate_text(view_ymin, y_digits);
        values[3] = coordinate_text(view_ymax, y_digits);
    }
    for (int i = 0; i < 4; ++i) {
        // A value longer than its column follows its label after one blank.
        const size_t width = 25;
        // A value of up to 25 characters ends in column 38: "Xmin:" takes 5, and "-2.5" gets 8 +
        // 25 - 4 = 29 blanks before its 4 characters. The size test also keeps the unsigned
        // subtraction from wrapping.
        lines[5 + i] = std::string(names[i]) + ":" +
                       (values[i].size() <= width ? std::string(8 + width - values[i].size(), ' ') : " ") + values[i];
    }
    return lines;
}

namespace {

// The ids 110 + i are those register_info_dialog_templates gives the lines; change both together.
void fill_about(HWND dialog)
{
    const auto lines = about_lines();
    for (int i = 0; i < about_line_count; ++i)
        write_dialog_text(dialog, int16_t(110 + i), lines[i]);
}

// Writes to ids 341 to 349, again matching the template.
void fill_status(HWND dialog)
{
    const auto lines = status_lines();
    for (int i = 0; i < 9; ++i)
        write_dialog_text(dialog, int16_t(341 + i), lines[i]);
}

// There is nothing to read back or refuse, so OK ends the dialog at once.
int16_t close_with_one(HWND) { return 1; }

// OK or Cancel closes them with 1.
constexpr DialogHandlers about_handlers{fill_about, nullptr, close_with_one, 1};
constexpr DialogHandlers status_handlers{fill_status, nullptr, close_with_one, 1};

} // namespace

BOOL ABOUT(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return run_dialog_handlers(about_handlers, dialog, message, wparam, lparam);
}

BOOL STATUS(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return run_dialog_handlers(status_handlers, dialog, message, wparam, lparam);
}

// Registers both templates, whose line texts stay empty until the fill functions run.
void register_info_dialog_templates()
{
    DialogTemplate about = dialog_frame(dialog_caption, 200, 165);
    about.items.push_back(dialog_static("PelgraveIcon", -1, 8, 6, 32, 32, SS_ICON));
    // The last line starts at 4 + 11 * 11 = 125 and ends at 136, just above the button at 140.
    // Another line would need a taller frame.
    for (int i = 0; i < about_line_count; ++i)
        about.items.push_back(dialog_static("", int16_t(110 + i), 44, int16_t(4 + 11 * i), 150, 11, SS_CENTER));
    about.items.push_back(dialog_button("OK", IDOK, 75, 140, true));
    register_dialog_template("AboutBox", about);

    DialogTemplate status = dialog_frame(dialog_caption, 190, 160);
    // The ninth line ends at 6 + 14 * 8 + 12 = 130, above the button at 136.
    for (int i = 0; i < 9; ++i)
        status.items.push_back(dialog_static("", int16_t(341 + i), 6, int16_t(6 + 14 * i), 178, 12));
    status.items.push_back(dialog_button("OK", IDOK, 70, 136, true));
    register_dialog_template("ShowStatus", status);
}
