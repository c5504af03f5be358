/*
 * Carries a dialog from its template to its result. The builders make controls for a frame; once
 * the dialog runs, run_dialog_handlers sends its messages to the fill, press and ok functions it
 * is given. An ok function usually reads texts with read_dialog_text, checks them, and passes a
 * DialogOutcome to finish_ok, which either shows the refusal and keeps the dialog open or hands
 * back the result that ends it. Nothing here keeps state between calls.
 */
#include "shell/dialogs/dialog_support.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "services/messages.h"
#include "services/number_text.h"

namespace {

// Saturates far outside every field's range.
constexpr int64_t integer_cap = int64_t(1) << 60;

} // namespace

// Takes a fraction or exponent through a double, and plain digits through the loop below: "2.9"
// gives 2, "-2.9" gives -2 and "1e3" gives 1000. The digit loop stops at the first other
// character, so "" gives 0; callers that must tell this from a typed 0 check the text first.
int64_t dialog_integer(const std::string& text)
{
    if (!is_number_text(text, true) && is_number_text(text)) {
        // A number with a fraction or an exponent: its whole part.
        const double real = dialog_real(text);
        if (std::isfinite(real)) {
            const double whole = std::trunc(real);
            // The comparison comes before the cast, because converting a double beyond the range
            // of int64_t is undefined.
            return whole >= double(integer_cap)    ? integer_cap
                   : whole <= -double(integer_cap) ? -integer_cap
                                                   : int64_t(whole);
        }
    }
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value >= integer_cap ? integer_cap : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// strtod gives 0 when it finds no number and an infinity when the number is too large, so the
// result alone does not show whether the text was good.
double dialog_real(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The form is tested first, then the size: "1e999" is well formed but becomes infinite, and is
// refused for that.
bool dialog_number_text(const std::string& text) { return is_number_text(text) && std::isfinite(dialog_real(text)); }

// The default outcome means accepted. It is the message, not result 0, that makes stays() true and
// keeps the dialog open.
DialogOutcome number_field(const char* label, int16_t id, const std::string& text)
{
    DialogOutcome outcome;
    if (dialog_number_text(text))
        return outcome;
    outcome.result = 0;
    outcome.field = id;
    outcome.message = number_refusal(label, text);
    return outcome;
}

// The order of the list decides which field is reported, and one OK reports one field. An empty
// list passes.
DialogOutcome first_refused(const std::vector<NumberField>& fields)
{
    for (const NumberField& f : fields)
        if (DialogOutcome refused = number_field(f.label, f.id, f.text); refused.stays())
            return refused;
    return {};
}

std::string read_dialog_text(HWND dialog, int16_t id, int limit)
{
    // One place more than the limit, since the count given to GetDlgItemText includes the closing
    // zero. The buffer starts zeroed, so a read that stores nothing gives "".
    std::vector<char> buffer(size_t(limit) + 1, '\0');
    GetDlgItemText(dialog, id, buffer.data(), int16_t(limit + 1));
    return std::string(buffer.data());
}

void write_dialog_text(HWND dialog, int16_t id, const std::string& text) { SetDlgItemText(dialog, id, text.c_str()); }

void show_dialog_message(HWND dialog, const DialogOutcome& outcome)
{
    if (outcome.caption.empty())
        show_engine_message(0, outcome.message.c_str());
    else
        MessageBox(dialog, outcome.message.c_str(), outcome.caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

DialogItemTemplate dialog_control(const char* cls, const char* text, int16_t id, DWORD style, int16_t x, int16_t y,
                                  int16_t cx, int16_t cy)
{
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, x, y, cx, cy};
}

DialogItemTemplate dialog_static(const char* text, int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy,
                                 DWORD style)
{
    return dialog_control("STATIC", text, id, style, x, y, cx, cy);
}

// ES_AUTOHSCROLL lets the user type more than the visible width holds; the length limit is applied
// when the text is read.
DialogItemTemplate dialog_edit(int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy)
{
    return dialog_control("EDIT", "", id, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, cx, cy);
}

// WS_GROUP on the first button starts a group that runs to the next control with that style, and
// the arrow keys move within it. BS_RADIOBUTTON does not check itself, so a press handler must
// move the mark.
DialogItemTemplate dialog_radio(const char* text, int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy,
                                bool first_of_group)
{
    return dialog_control("BUTTON", text, id, BS_RADIOBUTTON | (first_of_group ? WS_GROUP | WS_TABSTOP : 0), x, y,
                          cx, cy);
}

// BS_CHECKBOX does not toggle itself when clicked; the dialog's press handler has to do it.
DialogItemTemplate dialog_check(const char* text, int16_t id, int16_t x, int16_t y, int16_t cx, int16_t cy)
{
    return dialog_control("BUTTON", text, id, BS_CHECKBOX | WS_TABSTOP, x, y, cx, cy);
}

DialogItemTemplate dialog_group(const char* text, int16_t x, int16_t y, int16_t cx, int16_t cy)
{
    return dialog_control("BUTTON", text, -1, BS_GROUPBOX, x, y, cx, cy);
}

DialogItemTemplate dialog_button(const char* text, int16_t id, int16_t x, int16_t y, bool default_button)
{
    return dialog_control("BUTTON", text, id, (default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, x, y,
                          50, 18);
}

DialogTemplate dialog_frame(const char* caption, int16_t cx, int16_t cy)
{
    DialogTemplate t;
    t.caption = caption;
    t.x = 40;
    t.y = 40;
    t.cx = cx;
    t.cy = cy;
    return t;
}

BOOL run_dialog_handlers(const DialogHandlers& handlers, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        // fill runs before the dialog is shown. TRUE then lets Windows give the focus to the first
        // control that takes it.
        handlers.fill(dialog);
        return TRUE;
    case WM_COMMAND:
        if (wparam == WPARAM(IDOK)) {
            const int16_t result = handlers.ok(dialog);
            // -1 is reserved for staying open, so an ok handler cannot end its dialog with that
            // value.
            if (result != stay_open)
                EndDialog(dialog, result);
            return TRUE;
        }
        // Cancel calls no handler, so whatever press changed must still be in a working copy and
        // not yet in the settings.
        if (wparam == WPARAM(IDCANCEL)) {
            EndDialog(dialog, handlers.cancel_result);
            return TRUE;
        }
        return handlers.press != nullptr && handlers.press(dialog, wparam, lparam) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

int16_t finish_ok(HWND dialog, const DialogOutcome& outcome)
{
    if (outcome.stays()) {
        show_dialog_message(dialog, outcome);
        // The refused text is selected, so that what is typed next replaces it.
        if (outcome.field != 0) {
            // The focus moves after the message box has closed and returned it to the dialog.
            if (HWND field = GetDlgItem(dialog, outcome.field); field != 0) {
                SetFocus(field);
                SendMessage(field, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
            }
        }
        return stay_open;
    }
    return outcome.result;
}

// Only one "+" is removed: "+Order" gives the label "Order" with whole set. A null prompt gives an
// empty label.
ParamPrompt param_prompt_shown(const char* prompt)
{
    ParamPrompt shown;
    if (prompt == nullptr)
        return shown;
    shown.whole = prompt[0] == '+';
    shown.label = shown.whole ? prompt + 1 : prompt;
    return shown;
}
