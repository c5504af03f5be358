// What every Windows dialog of the program shares: the caption, the reading
// of edit texts with their length limits, the parsing of the numbers typed
// into them, the template builder and the outcome of an OK.
#pragma once
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/windows.h"

inline constexpr const char* dialog_caption = "Kelvaron for Windows";

// A file-name edit is read with one character more than a name may have, so
// that a name too long is refused whole, never cut.
inline constexpr int file_name_edit_limit = file_name_limit + 1;

// What OK decided: 1 to end the dialog with 1, 0 to stay open after showing
// the message (a dialog that ends with a refusal sets result 0 and no text).
struct DialogOutcome {
    int16_t result = 1;
    std::string message;
    std::string caption;   // "" for the engine's message box
    // The edit whose text was refused: it gets the focus with its text
    // selected once the message is read (0: none).
    int16_t field = 0;
    bool stays() const { return !message.empty(); }
};

// The texts a number field takes, whatever the user's locale: those
// is_number_text takes (services/number_text.h) of a value a double holds.
// "0,25", "1e", "abc", "1e999" and "" are none.
bool dialog_number_text(const std::string& text);
// The number of such a text as a whole-number field reads it: in 64 bits,
// the whole part (toward zero) of a number with a fraction or an exponent;
// a longer number saturates.
int64_t dialog_integer(const std::string& text);
double dialog_real(const std::string& text);
// An OK's check of a number field: an outcome that does not stay when the
// text is a number; else one that stays with the message that names the
// field and says it takes a number written with "." (number_refusal), and
// selects it.
DialogOutcome number_field(const char* label, int16_t id, const std::string& text);

// A number field an OK checks: its label, edit and text.
struct NumberField {
    const char* label;
    int16_t id;
    std::string text;
};
// The check of the first field whose text is no number; else an outcome
// that does not stay.
DialogOutcome first_refused(const std::vector<NumberField>& fields);
// The fields of edits first_id, first_id + 1, ... with their labels and texts.
template <typename Texts>
std::vector<NumberField> numbered_fields(const char* const* labels, int16_t first_id, const Texts& texts)
{
    std::vector<NumberField> fields;
    for (size_t i = 0; i < std::size(texts); ++i)
        fields.push_back({labels[i], int16_t(first_id + i), texts[i]});
    return fields;
}

// value when it lies in [low, high], else the old value.
template <typename T>
T keep_unless_within(int64_t value, int64_t low, int64_t high, T old)
{
    return (value >= low && value <= high) ? T(value) : old;
}
inline int64_t clamp64(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

// A type parameter's prompt as the dialogs show it: a leading "+" marks a
// whole number parameter and is not shown; such a parameter shows its value
// as whole_number_text gives it (services/text/text_value_form.h).
struct ParamPrompt {
    std::string label;
    bool whole = false;
};
ParamPrompt param_prompt_shown(const char* prompt);

// ---- Platform side ----
// The text of an edit, cut to `limit` characters (the control model's
// truncating read).
std::string read_dialog_text(HWND dialog, int16_t id, int limit);
void write_dialog_text(HWND dialog, int16_t id, const std::string& text);
// Shows an OK's message in a box (its caption, or the engine's box).
void show_dialog_message(HWND dialog, const DialogOutcome& outcome);

// A control of a template: the class, text, id, style (WS_CHILD | WS_VISIBLE
// added) and rectangle in dialog units.
DialogItemTemplate dialog_control(const char* cls, const char* text, int16_t id, DWORD style, int16_t x,
                                  int16_t y, int16_t cx, int16_t cy);
DialogItemTemplate dialog_static(const char* text, int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy,
                                 DWORD style = SS_LEFT);
DialogItemTemplate dialog_edit(int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy = 14);
DialogItemTemplate dialog_radio(const char* text, int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy = 14,
                                bool first_of_group = false);
DialogItemTemplate dialog_check(const char* text, int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy = 14);
DialogItemTemplate dialog_group(const char* text, int16_t x, int16_t y, int16_t cx, int16_t cy);
DialogItemTemplate dialog_button(const char* text, int16_t id, int16_t x, int16_t y, bool default_button = false);
// A modal template with the caption and size.
DialogTemplate dialog_frame(const char* caption, int16_t cx, int16_t cy);

// The frame every dialog procedure shares.  WM_INITDIALOG runs fill; IDOK
// runs ok, whose result ends the dialog (stay_open keeps it); IDCANCEL ends
// it with cancel_result; every other command goes to press (null: none),
// which answers whether it took the command.
inline constexpr int16_t stay_open = -1;
struct DialogHandlers {
    void (*fill)(HWND dialog);
    bool (*press)(HWND dialog, WPARAM id, LPARAM lparam);
    int16_t (*ok)(HWND dialog);
    int16_t cancel_result = 0;
};
BOOL run_dialog_handlers(const DialogHandlers& handlers, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// An OK's outcome: the message shown and stay_open, or its result.
int16_t finish_ok(HWND dialog, const DialogOutcome& outcome);
