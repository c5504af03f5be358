// Dialogs as a state model: templates, modal and modeless dialogs, the
// standard controls (button, edit, static, list box, scroll bar), dialog
// keyboard handling, message boxes and beeps.
#include "platform/display.h"
#include "platform/utf8.h"
#include "platform/windows.h"
#include "platform/wm_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

namespace {
using wm::ControlKind;
using wm::WindowRec;

// Keys are upper-cased names, both when stored and when looked up, so "About" and "ABOUT" are one
// template; registering a name again replaces the earlier one.
std::map<std::string, DialogTemplate> g_templates;

std::string upper(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The parent's procedure runs before this returns and may remove the control, so a caller that
// goes on looks the record up again by handle.
void notify_parent(WindowRec& c, WORD code)
{
    HWND parent = c.parent;
    if (!wm::find(parent)) return;
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(c.id), MAKELPARAM(c.handle, code));
}

DWORD button_kind(const WindowRec& w) { return w.style & 0x0F; }

bool is_radio(const WindowRec& w)
{
    DWORD k = button_kind(w);
    return w.control == ControlKind::Button && (k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON);
}

// The controls of the same group as `c` (from the WS_GROUP item before it to
// the next WS_GROUP item).
std::vector<HWND> group_of(const WindowRec& c)
{
    // With children A, B, C and D where A and C carry WS_GROUP, the group of B is found by walking
    // back to A and then collecting until C, which gives A and B. Without a WS_GROUP item before
    // the control, the group starts at the first child.
    std::vector<HWND> out;
    WindowRec* p = wm::find(c.parent);
    if (!p) return out;
    const std::vector<HWND>& kids = p->children;
    auto at = std::find(kids.begin(), kids.end(), c.handle);
    if (at == kids.end()) return out;
    size_t i = static_cast<size_t>(at - kids.begin());
    size_t start = i;
    while (start > 0) {
        WindowRec* k = wm::find(kids[start]);
        if (k && (k->style & WS_GROUP)) break;
        --start;
    }
    for (size_t j = start; j < kids.size(); ++j) {
        WindowRec* k = wm::find(kids[j]);
        if (!k) continue;
        if (j > start && (k->style & WS_GROUP)) break;
        out.push_back(kids[j]);
    }
    return out;
}

// The dialog manager's focus on a control that holds a selection (an edit):
// its whole text is selected, so what is typed next replaces it.
void select_all_on_focus(HWND control)
{
    // The end 0xFFFF arrives in EM_SETSEL as -1, which it takes as the end of the text. Controls
    // that answer without DLGC_HASSETSEL, such as buttons, are left alone.
    if (wm::find(control) && (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

// An edit holds its text as UTF-8 bytes; its limit counts bytes, and a text
// cut to it keeps whole characters.
void set_edit_text(WindowRec& w, const std::string& t, bool notify)
{
    std::string v = t;
    // The case changes below touch only ASCII letters, so the byte length stays within the limit
    // after this cut and the bytes of longer UTF-8 characters are not altered.
    if (static_cast<int>(v.size()) > w.text_limit) v.resize(utf8::cut(v, static_cast<size_t>(w.text_limit)));
    if (w.style & ES_UPPERCASE)
        for (char& c : v)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (w.style & ES_LOWERCASE)
        for (char& c : v)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    w.title = v;
    // Replacing the text drops any selection and puts the caret at the end; edit_replace moves it
    // back to the place of the change afterwards.
    w.sel_start = w.sel_end = static_cast<int16_t>(v.size());
    InvalidateRect(w.handle, nullptr, TRUE);
    if (notify) {
        notify_parent(w, EN_UPDATE);
        if (WindowRec* again = wm::find(w.handle)) notify_parent(*again, EN_CHANGE);
    }
}

// ---- List boxes ----
// One model for every display: the rows are list_item_height pixels high,
// the page is the rows that fit the client area, and the top index is the
// one scroll position, moved by the list's own keys, by LB_SETCURSEL and by
// the scrolling of its bar (WM_VSCROLL).  A click picks the row under it,
// counted from the top index.
int16_t list_item_height() { return 16; }

int16_t list_count(const WindowRec& w) { return static_cast<int16_t>(w.items.size()); }

int16_t list_page_rows(const WindowRec& w)
{
    // Only rows that fit whole are counted: a client height of 100 gives 100 / 16 = 6. The minimum
    // of 1 keeps paging working in a box lower than one row.
    return std::max<int16_t>(1, static_cast<int16_t>(w.client_height / list_item_height()));
}

// The largest top index: the last page shows the last row at its bottom.
int16_t list_last_top(const WindowRec& w)
{
    // Ten rows with a page of 4 give 6; a list shorter than its page gives 0 and cannot scroll.
    return std::max<int16_t>(0, static_cast<int16_t>(list_count(w) - list_page_rows(w)));
}

// Takes an int so that callers may pass a position outside the list, such as top_index - page, and
// leave the clamping to this one place.
void list_set_top(WindowRec& w, int top)
{
    const int16_t t = static_cast<int16_t>(std::clamp<int>(top, 0, list_last_top(w)));
    if (t == w.top_index) return;
    w.top_index = t;
    InvalidateRect(w.handle, nullptr, TRUE);
}

// Scrolls by as little as needed to show row i.
void list_show_row(WindowRec& w, int16_t i)
{
    // With a page of 4 and the top at 0, row 5 moves the top to 5 - 4 + 1 = 2, so that rows 2 to 5
    // show.
    if (i < 0) return;
    if (i < w.top_index) list_set_top(w, i);
    else if (i >= w.top_index + list_page_rows(w)) list_set_top(w, i - list_page_rows(w) + 1);
}

// Selects row i (-1: none) and shows it; true when the selection changed.
bool list_select(WindowRec& w, int16_t i)
{
    // An index outside the list is treated as no selection, so w.selection is a valid row or -1
    // after this call.
    if (i < -1 || i >= list_count(w)) i = -1;
    const bool changed = w.selection != i;
    w.selection = i;
    // Shown even when the selection stays the same, because the selected row may have been
    // scrolled out of view.
    list_show_row(w, i);
    if (changed) InvalidateRect(w.handle, nullptr, TRUE);
    return changed;
}

// Used where a key or character moves the selection. LB_SETCURSEL, LB_SETSEL and LB_SELECTSTRING
// change it without a notification, so a dialog procedure that sends them is not called back.
void list_notify_change(HWND list)
{
    WindowRec* w = wm::find(list);
    if (w && (w->style & LBS_NOTIFY)) notify_parent(*w, LBN_SELCHANGE);
}

// The row a key moves the selection to (-2: not a key of the list, -1: an
// empty list).  With nothing selected every move starts at the first row
// (End at the last).
int16_t list_key_target(const WindowRec& w, WPARAM key)
{
    const int16_t count = list_count(w), at = w.selection;
    // Page Up and Page Down keep one row of the old page in sight: a page of 6 moves by 5. A page
    // of one row still moves by 1.
    const int16_t step = std::max<int16_t>(1, static_cast<int16_t>(list_page_rows(w) - 1));
    int target = at;
    switch (key) {
    case VK_UP: case VK_LEFT: target = at - 1; break;
    case VK_DOWN: case VK_RIGHT: target = at + 1; break;
    case VK_PRIOR: target = at - step; break;
    case VK_NEXT: target = at + step; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    default: return -2;
    }
    if (count == 0) return -1;
    if (at < 0) target = key == VK_END ? count - 1 : 0;
    return static_cast<int16_t>(std::clamp(target, 0, count - 1));
}

// The next row after the selection, round the list once, whose text begins
// with the character (an ASCII letter in any case); -1 when none does.  A
// row's first character is its UTF-8 character, or a byte that is none (the
// Latin-1 letter of an older name).
int16_t list_letter_target(const WindowRec& w, uint16_t ch)
{
    const int16_t count = list_count(w);
    if (ch <= ' ' || (ch >= 0xD800 && ch <= 0xDFFF) || count == 0) return -1;
    const auto folded = [](char32_t c) { return c < 0x80 ? char32_t(std::toupper(static_cast<int>(c))) : c; };
    const char32_t wanted = folded(ch);
    // With 5 rows and row 3 selected the order is 4, 0, 1, 2, 3, so pressing the same letter again
    // steps through the matching rows. Without a selection, (-1 + 1 + 5) % 5 makes row 0 the
    // first.
    for (int16_t k = 1; k <= count; ++k) {
        const int16_t i = static_cast<int16_t>((std::max<int16_t>(w.selection, -1) + k + count) % count);
        const std::string& t = w.items[static_cast<size_t>(i)].text;
        if (!t.empty() && folded(utf8::code_point_at(t, 0)) == wanted) return i;
    }
    return -1;
}

LRESULT listbox_message(WindowRec& w, UINT message, WPARAM wparam, LPARAM lparam)
{
    int16_t count = list_count(w);
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        const char* t = reinterpret_cast<const char*>(lparam);
        if (count >= 32000) return LB_ERRSPACE;
        wm::ListItem item{t ? t : "", 0};
        size_t at = w.items.size();
        if (message == LB_INSERTSTRING) {
            int16_t i = static_cast<int16_t>(wparam);
            // LB_INSERTSTRING with -1 or an index past the end appends, and it puts the row where
            // it is told even in a sorted list.
            if (i >= 0 && i <= count) at = static_cast<size_t>(i);
        } else if (w.style & LBS_SORT) {
            at = 0;
            while (at < w.items.size() && ::strcasecmp(w.items[at].text.c_str(), item.text.c_str()) <= 0) ++at;
        }
        w.items.insert(w.items.begin() + static_cast<long>(at), item);
        // Keeps the same row selected: with row 2 selected, an insertion at 2 pushes it to 3.
        if (w.selection >= static_cast<int16_t>(at)) ++w.selection;
        return static_cast<LRESULT>(at);
    }
    case LB_DELETESTRING: {
        int16_t i = static_cast<int16_t>(wparam);
        if (i < 0 || i >= count) return LB_ERR;
        w.items.erase(w.items.begin() + i);
        if (w.selection == i) w.selection = -1;
        else if (w.selection > i) --w.selection;
        // Fewer rows can make the old top too large, and setting it again clamps it: ten rows with
        // a page of 4 and the top at 6 become nine rows with the top at 5.
        list_set_top(w, w.top_index);
        return static_cast<LRESULT>(w.items.size());
    }
    case LB_RESETCONTENT:
        w.items.clear();
        w.selection = -1;
        w.top_index = 0;
        return 0;
    case LB_SETCURSEL: {
        int16_t i = static_cast<int16_t>(wparam);
        list_select(w, i);
        // An index of -1 clears the selection and succeeds; another index outside the list also
        // clears it but reports LB_ERR.
        if (i < 0 || i >= count) return i == -1 ? 0 : LB_ERR;
        return i;
    }
    case LB_SETSEL: {
        int16_t i = static_cast<int16_t>(LOWORD(lparam));
        if (i < count) list_select(w, wparam ? i : int16_t(-1));
        return 0;
    }
    case LB_GETSEL: return static_cast<int16_t>(wparam) == w.selection && w.selection >= 0 ? 1 : 0;
    case LB_GETCURSEL: return w.selection >= 0 ? w.selection : LB_ERR;
    case LB_GETTEXT: {
        int16_t i = static_cast<int16_t>(wparam);
        char* out = reinterpret_cast<char*>(lparam);
        if (i < 0 || i >= count || !out) return LB_ERR;
        const std::string& t = w.items[static_cast<size_t>(i)].text;
        // No buffer size is passed: the caller must provide room for the text and its final zero,
        // one byte more than LB_GETTEXTLEN reports.
        std::memcpy(out, t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: {
        int16_t i = static_cast<int16_t>(wparam);
        if (i < 0 || i >= count) return LB_ERR;
        return static_cast<LRESULT>(w.items[static_cast<size_t>(i)].text.size());
    }
    case LB_GETCOUNT: return count;
    case LB_FINDSTRING:
    case LB_SELECTSTRING: {
        const char* t = reinterpret_cast<const char*>(lparam);
        size_t n = t ? std::strlen(t) : 0;
        int16_t start = static_cast<int16_t>(wparam);
        // The search begins after start and ends on start itself: with 5 rows and start 3 it
        // visits 4, 0, 1, 2, 3. A start outside the list, such as -1, searches from row 0. Only
        // the beginning of a row is compared, so an empty text matches the first row visited.
        for (int16_t k = 0; k < count; ++k) {
            int16_t i = static_cast<int16_t>((start + 1 + k) % count);
            if (start < 0 || start >= count) i = k;
            if (::strncasecmp(w.items[static_cast<size_t>(i)].text.c_str(), t ? t : "", n) == 0) {
                if (message == LB_SELECTSTRING) list_select(w, i);
                return i;
            }
        }
        return LB_ERR;
    }
    case LB_GETTOPINDEX: return w.top_index;
    case LB_SETTOPINDEX: {
        int16_t i = static_cast<int16_t>(wparam);
        if (i < 0 || i >= std::max<int16_t>(count, 1)) return LB_ERR;
        list_set_top(w, i);
        return 0;
    }
    case LB_GETITEMHEIGHT: return list_item_height();
    case LB_GETITEMDATA: {
        int16_t i = static_cast<int16_t>(wparam);
        if (i < 0 || i >= count) return LB_ERR;
        return w.items[static_cast<size_t>(i)].data;
    }
    case LB_SETITEMDATA: {
        int16_t i = static_cast<int16_t>(wparam);
        if (i < 0 || i >= count) return LB_ERR;
        w.items[static_cast<size_t>(i)].data = lparam;
        return 0;
    }
    case WM_VSCROLL: {
        const int16_t page = list_page_rows(w);
        switch (wparam) {
        case SB_LINEUP: list_set_top(w, w.top_index - 1); break;
        case SB_LINEDOWN: list_set_top(w, w.top_index + 1); break;
        case SB_PAGEUP: list_set_top(w, w.top_index - page); break;
        case SB_PAGEDOWN: list_set_top(w, w.top_index + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: list_set_top(w, static_cast<int16_t>(LOWORD(lparam))); break;
        case SB_TOP: list_set_top(w, 0); break;
        case SB_BOTTOM: list_set_top(w, list_last_top(w)); break;
        default: break;
        }
        return 0;
    }
    case WM_KEYDOWN: {
        const int16_t target = list_key_target(w, wparam);
        if (target >= 0 && list_select(w, target)) list_notify_change(w.handle);
        return 0;
    }
    case WM_CHAR: {
        const int16_t target = list_letter_target(w, static_cast<uint16_t>(wparam));
        if (target >= 0 && list_select(w, target)) list_notify_change(w.handle);
        return 0;
    }
    case WM_GETDLGCODE: return 0x81;   // wants arrows and characters
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(w.handle);
        WindowRec* again = wm::find(w.handle);
        if (!again) return 0;
        int16_t y = static_cast<int16_t>(HIWORD(lparam));
        if (y < 0) return 0;
        // With y = 40 and the top at 3 this is 3 + 40 / 16 = row 5. A click below the last row
        // leaves the selection as it is.
        int16_t i = static_cast<int16_t>(again->top_index + y / list_item_height());
        if (i >= list_count(*again)) return 0;
        bool changed = list_select(*again, i);
        if (again->style & LBS_NOTIFY) {
            // A plain click notifies even when the row was selected already; a double-click sends
            // LBN_SELCHANGE only if it moved the selection, and LBN_DBLCLK follows.
            if (changed || message == WM_LBUTTONDOWN) notify_parent(*again, LBN_SELCHANGE);
            if (message == WM_LBUTTONDBLCLK)
                if (WindowRec* a2 = wm::find(w.handle)) notify_parent(*a2, LBN_DBLCLK);
        }
        return 0;
    }
    default: return -2;   // not a list-box message
    }
}

// Bytes a to b of the edit's text give way to `with`; the caret
// follows what was put in.  The parent hears of the change, which may move
// the record, so the caret is set on the record found again.
void edit_replace(WindowRec& w, int16_t a, int16_t b, const std::string& with)
{
    const HWND self = w.handle;
    std::string t = w.title;
    // Needs 0 <= a <= b <= the text's size, which the callers get by ordering and clamping the
    // selection.
    t.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), with);
    set_edit_text(w, t, true);
    if (WindowRec* again = wm::find(self))
        again->sel_start = again->sel_end = static_cast<int16_t>(a + static_cast<int16_t>(with.size()));
}

LRESULT edit_message(WindowRec& w, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lparam);
        set_edit_text(w, t ? t : "", false);
        return TRUE;
    }
    case WM_CHAR: {
        // A typed character goes in as its UTF-8 bytes, one above U+FFFF
        // once both halves of its surrogate pair have come; Backspace takes
        // the selection or the whole character before the caret.
        const uint16_t unit = static_cast<uint16_t>(wparam), high = w.pending_high;
        // Cleared on each WM_CHAR after its value was taken into high, so a first half that is not
        // followed by its second is forgotten and cannot join a later character.
        w.pending_high = 0;
        if (w.style & ES_READONLY) return 0;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            w.pending_high = unit;
            return 0;
        }
        char32_t ch = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high == 0) return 0;   // half a character
            // For example 0xD83D and 0xDE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives
            // U+1F600.
            ch = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00);
        }
        const int16_t size = static_cast<int16_t>(w.title.size());
        // A selection stretched to the left has its end before its start, so the two are put in
        // order; an empty selection gives a == b, the caret.
        int16_t a = std::clamp<int16_t>(std::min(w.sel_start, w.sel_end), 0, size);
        const int16_t b = std::clamp<int16_t>(std::max(w.sel_start, w.sel_end), 0, size);
        if (ch == 8) {
            if (a == b && a > 0) a = static_cast<int16_t>(utf8::previous(w.title, static_cast<size_t>(a)));
            edit_replace(w, a, b, "");
        } else if (ch >= 32 && ch != 127 && !(ch >= 0x80 && ch < 0xA0)) {   // no control character
            const std::string bytes = utf8::encode(ch);
            // The bytes about to be replaced are not counted: 10 bytes with a 3-byte selection and
            // a 2-byte character make 9. A character that does not fit is refused whole, as
            // set_edit_text would otherwise cut the end of the text.
            if (size - (b - a) + static_cast<int>(bytes.size()) > w.text_limit) {
                notify_parent(w, EN_MAXTEXT);
                return 0;
            }
            edit_replace(w, a, b, bytes);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        // The caret keys: Left, Right, Home and End move the caret by whole
        // characters (with Shift they stretch the selection from its
        // anchor); Delete removes the selection or the character after the
        // caret.
        const int16_t size = static_cast<int16_t>(w.title.size());
        const int16_t caret = std::clamp<int16_t>(w.sel_end, 0, size);
        int16_t to = caret;
        switch (wparam) {
        case VK_LEFT: to = static_cast<int16_t>(utf8::previous(w.title, static_cast<size_t>(caret))); break;
        case VK_RIGHT: to = static_cast<int16_t>(utf8::next(w.title, static_cast<size_t>(caret))); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = size; break;
        case VK_DELETE: {
            if (w.style & ES_READONLY) return 0;
            int16_t a = std::clamp<int16_t>(std::min(w.sel_start, w.sel_end), 0, size);
            int16_t b = std::clamp<int16_t>(std::max(w.sel_start, w.sel_end), 0, size);
            if (a == b && b < size) b = static_cast<int16_t>(utf8::next(w.title, static_cast<size_t>(b)));
            if (a != b) edit_replace(w, a, b, "");
            return 0;
        }
        default: return -2;
        }
        if (GetKeyState(VK_SHIFT) < 0) {
            w.sel_end = to;   // the anchor stays
        } else {
            // Without Shift an arrow first collapses a selection to its side.
            const int16_t a = std::min(w.sel_start, w.sel_end), b = std::max(w.sel_start, w.sel_end);
            if (a != b && wparam == VK_LEFT) to = a;
            if (a != b && wparam == VK_RIGHT) to = b;
            w.sel_start = w.sel_end = to;
        }
        InvalidateRect(w.handle, nullptr, FALSE);
        return 0;
    }
    // Zero asks for the maximum. The cap of 30000 keeps byte offsets within int16_t. Text already
    // longer than a new limit stays until the next change.
    case EM_LIMITTEXT: w.text_limit = wparam == 0 ? int16_t(30000) : static_cast<int16_t>(std::min<int>(wparam, 30000)); return 0;
    case EM_SETSEL:
        // Byte offsets; one inside a character goes to the character's start.
        w.sel_start = static_cast<int16_t>(LOWORD(lparam));
        w.sel_end = static_cast<int16_t>(HIWORD(lparam));
        // An end that is negative or past the text means the end of the text, while a negative
        // start means 0. The start may stay greater than the end.
        if (w.sel_end < 0 || w.sel_end > static_cast<int16_t>(w.title.size())) w.sel_end = static_cast<int16_t>(w.title.size());
        if (w.sel_start < 0 || w.sel_start > static_cast<int16_t>(w.title.size()))
            w.sel_start = w.sel_start < 0 ? 0 : static_cast<int16_t>(w.title.size());
        w.sel_start = static_cast<int16_t>(utf8::floor(w.title, static_cast<size_t>(w.sel_start)));
        w.sel_end = static_cast<int16_t>(utf8::floor(w.title, static_cast<size_t>(w.sel_end)));
        InvalidateRect(w.handle, nullptr, FALSE);
        return 0;
    case EM_GETSEL: return MAKELONG(static_cast<WORD>(w.sel_start), static_cast<WORD>(w.sel_end));
    case EM_REPLACESEL: {
        const char* t = reinterpret_cast<const char*>(lparam);
        std::string s = w.title;
        int16_t a = std::clamp<int16_t>(std::min(w.sel_start, w.sel_end), 0, static_cast<int16_t>(s.size()));
        int16_t b = std::clamp<int16_t>(std::max(w.sel_start, w.sel_end), 0, static_cast<int16_t>(s.size()));
        s.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), t ? t : "");
        set_edit_text(w, s, true);
        return 0;
    }
    case EM_GETLINECOUNT: return 1;
    case EM_GETLINE: {
        char* out = reinterpret_cast<char*>(lparam);
        if (!out) return 0;
        // The caller puts the buffer's capacity into its first two bytes. The copied text gets no
        // final zero, so the caller must go by the returned length.
        uint16_t max = 0;
        std::memcpy(&max, out, sizeof(max));
        size_t n = utf8::cut(w.title, static_cast<size_t>(max));
        std::memcpy(out, w.title.data(), n);
        return static_cast<LRESULT>(n);
    }
    case WM_LBUTTONDOWN: SetFocus(w.handle); return 0;
    // The caps keep offsets above 0x7FFF from turning negative in 16 bits; EM_SETSEL then limits
    // them to the text.
    case wm::WM_SHOWN_SELECTION: {
        const HWND self = w.handle;
        if (GetFocus() != self) SetFocus(self);
        // What the display shows selected, held to the text as EM_SETSEL holds it.
        SendMessage(self, EM_SETSEL, 0,
                    MAKELPARAM(static_cast<WORD>(std::min<WPARAM>(wparam, 0x7FFF)),
                               static_cast<WORD>(std::min<LPARAM>(lparam, 0x7FFF))));
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    default: return -2;
    }
}

LRESULT button_message(WindowRec& w, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case BM_GETCHECK: return w.check;
    case BM_SETCHECK:
        // Sets the mark without BN_CLICKED, so a dialog procedure can send this from its own click
        // handler without being called again.
        if (w.check != static_cast<int16_t>(wparam)) {
            w.check = static_cast<int16_t>(wparam);
            InvalidateRect(w.handle, nullptr, TRUE);
        }
        return 0;
    case BM_GETSTATE: return w.check;
    case BM_SETSTATE: return 0;
    case BM_SETSTYLE: w.style = (w.style & ~0x0Fu) | (wparam & 0x0F); return 0;
    case WM_LBUTTONDOWN: SetFocus(w.handle); return 0;
    case WM_LBUTTONUP: wm::click_control(w.handle); return 0;
    case WM_LBUTTONDBLCLK:
        if (button_kind(w) == BS_RADIOBUTTON || button_kind(w) == BS_AUTORADIOBUTTON || button_kind(w) == BS_USERBUTTON)
            notify_parent(w, BN_DOUBLECLICKED);
        else
            wm::click_control(w.handle);
        return 0;
    default: return -2;
    }
}

LRESULT scrollbar_message(WindowRec& w, UINT message, WPARAM wparam, LPARAM)
{
    // A click gives a tab-stop bar the focus, so its keys come to it.
    if (message == WM_LBUTTONDOWN) {
        if (w.style & WS_TABSTOP) SetFocus(w.handle);
        return 0;
    }
    // The keys of a focused bar scroll it, as its parent hears.
    if (message == WM_KEYDOWN) {
        int16_t code = -1;
        switch (wparam) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
        }
        // Both handles are copied because the parent may destroy the bar while it handles the
        // first message; SB_ENDSCROLL is then not sent.
        HWND self = w.handle, parent = w.parent;
        UINT msg = (w.style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // The bar reports its present position and does not move itself: the move is left to the
        // parent.
        SendMessage(parent, msg, static_cast<WPARAM>(code), MAKELPARAM(static_cast<WORD>(w.bar.pos), static_cast<WORD>(self)));
        if (wm::find(self)) SendMessage(parent, msg, SB_ENDSCROLL, MAKELPARAM(0, static_cast<WORD>(self)));
        return 0;
    }
    return -2;
}

// One scripted action on a dialog.
void run_action(HWND dialog, int16_t kind, int16_t id, const std::string& text, int16_t value);
}   // namespace

// ---- Control window procedure ----
wm::ControlKind control_kind_of(const char* class_name)
{
    if (!class_name) return ControlKind::None;
    if (::strcasecmp(class_name, "BUTTON") == 0) return ControlKind::Button;
    if (::strcasecmp(class_name, "EDIT") == 0) return ControlKind::Edit;
    if (::strcasecmp(class_name, "STATIC") == 0) return ControlKind::Static;
    if (::strcasecmp(class_name, "LISTBOX") == 0) return ControlKind::ListBox;
    if (::strcasecmp(class_name, "SCROLLBAR") == 0) return ControlKind::ScrollBar;
    return ControlKind::None;
}

LRESULT control_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    // A result of -2 means that the message was not handled. Static controls have no handler here,
    // so their messages go on to the default handling below; other results are returned as they
    // are.
    LRESULT r = -2;
    switch (w->control) {
    case ControlKind::Button: r = button_message(*w, message, wparam, lparam); break;
    case ControlKind::Edit: r = edit_message(*w, message, wparam, lparam); break;
    case ControlKind::ListBox: r = listbox_message(*w, message, wparam, lparam); break;
    case ControlKind::ScrollBar: r = scrollbar_message(*w, message, wparam, lparam); break;
    default: break;
    }
    if (r != -2) return r;
    if (message == WM_CREATE && w->control == ControlKind::ScrollBar) {
        w->bar.min = 0;
        w->bar.max = 0;
    }
    if (message == WM_CREATE && w->control == ControlKind::Edit) {
        w->sel_start = w->sel_end = static_cast<int16_t>(w->title.size());
    }
    if (message == WM_GETDLGCODE) return 0;
    return DefWindowProc(window, message, wparam, lparam);
}

namespace wm {
// Clicks from the mouse, Space and scripted actions meet here. The check changes before BN_CLICKED
// goes out, so the parent reads the new state. Plain check boxes and radio buttons are only
// reported.
void click_control(HWND control)
{
    WindowRec* w = find(control);
    if (!w || !w->enabled) return;
    if (w->control == ControlKind::Button) {
        DWORD k = button_kind(*w);
        if (k == BS_AUTOCHECKBOX) w->check = w->check ? 0 : 1;
        else if (k == BS_AUTO3STATE) w->check = static_cast<int16_t>((w->check + 1) % 3);
        else if (k == BS_AUTORADIOBUTTON) {
            for (HWND h : group_of(*w)) {
                WindowRec* o = find(h);
                if (o && is_radio(*o)) o->check = h == control ? 1 : 0;
            }
        }
        w = find(control);
        if (w) notify_parent(*w, BN_CLICKED);
    }
}

void post_dialog_action(HWND dialog, int16_t kind, int16_t id, const std::string& text, int16_t value)
{
    // The text travels in a heap copy that the action frees.
    auto* copy = new std::string(text);
    if (!PostMessage(dialog, WM_SCRIPT_ACTION, static_cast<WPARAM>(kind),
                     reinterpret_cast<LPARAM>(new std::pair<std::pair<int16_t, int16_t>, std::string*>({id, value}, copy)))) {
        delete copy;
    }
}
}   // namespace wm

namespace {
// Acts through the messages and notifications that a user's input would cause, so the dialog
// procedure reacts as usual. A check, selection or row click aimed at a missing or different
// control does nothing.
void run_action(HWND dialog, int16_t kind, int16_t id, const std::string& text, int16_t value)
{
    HWND c = GetDlgItem(dialog, id);
    WindowRec* w = wm::find(c);
    switch (kind) {
    case 0:   // set text
        if (w && w->control == ControlKind::Edit) {
            SendMessage(c, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
            // WM_SETTEXT would change an edit silently; this way the parent gets EN_UPDATE and
            // EN_CHANGE, as after typing. The limit and the case styles apply too.
            if (WindowRec* e = wm::find(c)) set_edit_text(*e, text, true);
        } else if (c) {
            SetWindowText(c, text.c_str());
        }
        break;
    case 1:   // check
    case 2:   // uncheck
        if (w && w->control == ControlKind::Button) {
            bool want = kind == 1;
            DWORD k = button_kind(*w);
            bool automatic = k == BS_AUTOCHECKBOX || k == BS_AUTORADIOBUTTON || k == BS_AUTO3STATE;
            // Only a change of state is a click; a plain check box or radio
            // button leaves the check to the dialog procedure.
            if ((w->check != 0) != want) {
                if (automatic) wm::click_control(c);
                else notify_parent(*w, BN_CLICKED);
            }
        }
        break;
    case 3:   // select
    case 4:   // double-click
        if (w && w->control == ControlKind::ListBox) {
            list_select(*w, value);
            if (w->style & LBS_NOTIFY) {
                notify_parent(*w, LBN_SELCHANGE);
                if (kind == 4)
                    if (WindowRec* again = wm::find(c)) notify_parent(*again, LBN_DBLCLK);
            }
        }
        break;
    case 5:   // scroll-bar control or list box to a position
        if (w && w->control == ControlKind::ScrollBar) {
            UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            SendMessage(dialog, msg, SB_THUMBPOSITION, MAKELPARAM(static_cast<WORD>(value), c));
            SendMessage(dialog, msg, SB_ENDSCROLL, MAKELPARAM(0, c));
        } else if (w && w->control == ControlKind::ListBox) {
            SendMessage(c, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(static_cast<WORD>(value), 0));
            SendMessage(c, WM_VSCROLL, SB_ENDSCROLL, 0);
        }
        break;
    case 6:   // click
        if (w && w->control == ControlKind::Button) wm::click_control(c);
        else SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(c, BN_CLICKED));
        break;
    case 7:   // end
        EndDialog(dialog, value);
        break;
    case 8:   // a click on a shown row of a list box, counted from its top
        if (w && w->control == ControlKind::ListBox) {
            // Aims at the middle of the row: value 2 gives y = 2 * 16 + 8 = 40, which the click
            // handler turns back into 2 rows below the top index.
            const LPARAM at = MAKELPARAM(2, static_cast<WORD>(value * list_item_height() + list_item_height() / 2));
            SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, at);
            if (wm::find(c)) SendMessage(c, WM_LBUTTONUP, 0, at);
        }
        break;
    case 9:   // a key pressed on the control, as the dialog's loop hands it on
        if (c) {
            MSG m;
            m.hwnd = c;
            m.message = WM_KEYDOWN;
            m.wParam = static_cast<WPARAM>(static_cast<uint16_t>(value));
            m.lParam = 1;
            m.character = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
            IsDialogMessage(dialog, &m);
        }
        break;
    case 10:   // the state of a list box, written to the file named by the text
        if (w && w->control == ControlKind::ListBox) {
            // The first line reads like "top 2 rows 6 selection 3", with -1 for no selection; each
            // row's text follows on its own line. A file that cannot be opened is skipped.
            std::string out = "top " + std::to_string(w->top_index) + " rows " + std::to_string(list_page_rows(*w)) +
                              " selection " + std::to_string(w->selection) + "\n";
            for (const wm::ListItem& item : w->items) out += item.text + "\n";
            if (FILE* f = std::fopen(text.c_str(), "wb")) {
                std::fwrite(out.data(), 1, out.size(), f);
                std::fclose(f);
            }
        }
        break;
    default: break;
    }
}

// Scripted actions are taken out first and not shown to the dialog procedure. Other messages go to
// that procedure, and a result other than FALSE ends the handling.
LRESULT CALLBACK_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    if (message == wm::WM_SCRIPT_ACTION) {
        auto* p = reinterpret_cast<std::pair<std::pair<int16_t, int16_t>, std::string*>*>(lparam);
        // Everything is copied out and freed before the action runs, because the action may
        // destroy the dialog or stay in a nested dialog for long.
        std::string text = *p->second;
        int16_t id = p->first.first, value = p->first.second;
        delete p->second;
        delete p;
        run_action(window, static_cast<int16_t>(wparam), id, text, value);
        return 0;
    }
    BOOL handled = w->dialog_proc ? w->dialog_proc(window, message, wparam, lparam) : FALSE;
    w = wm::find(window);
    if (!w) return handled;
    if (handled) return handled;
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    // Closing becomes the command that Esc also sends, so the dialog procedure needs only one way
    // out. It is posted and so handled after the current message is finished.
    case WM_CLOSE: PostMessage(window, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(window, IDCANCEL), 0)); return 0;
    case WM_CTLCOLOR: return 0;
    default: return DefWindowProc(window, message, wparam, lparam);
    }
}

std::vector<std::pair<HWND, bool>> g_modal_stack;

// Builds a dialog in a fixed order: hidden window, controls, WM_INITDIALOG, then display and
// focus. Returns 0 for an unknown template, for one named by number, and when the window is
// destroyed on the way.
HWND make_dialog(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc, LPARAM init)
{
    if (!template_name || IS_INTRESOURCE(template_name)) return 0;
    auto it = g_templates.find(upper(template_name));
    if (it == g_templates.end()) return 0;
    const DialogTemplate& t = it->second;
    static bool registered = false;
    if (!registered || !GetClassInfo(0, "#32770", nullptr)) {
        WNDCLASS wc;
        wc.lpfnWndProc = CALLBACK_dialog_proc;
        wc.lpszClassName = "#32770";
        wc.hbrBackground = 0;
        RegisterClass(&wc);
        registered = true;
    }
    int16_t x = t.x, y = t.y;
    if (WindowRec* o = wm::find(owner)) {
        // Without DS_ABSALIGN the template's position counts from the owner's client origin: an
        // origin of (100, 80) and a template at (10, 20) give (110, 100).
        if (!(t.style & DS_ABSALIGN)) {
            RECT r;
            GetWindowRect(owner, &r);
            POINT p{0, 0};
            ClientToScreen(owner, &p);
            x = static_cast<int16_t>(p.x + t.x);
            y = static_cast<int16_t>(p.y + t.y);
        }
        (void)o;
    }
    // WS_VISIBLE is taken out so that the window stays hidden until its controls exist and
    // WM_INITDIALOG has been handled. WS_POPUP replaces WS_CHILD, so is_descendant does not count
    // the dialog as part of its owner.
    DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND d = CreateWindow("#32770", t.caption.c_str(), style, x, y, t.cx, t.cy, owner, 0, instance, nullptr);
    WindowRec* w = wm::find(d);
    if (!w) return 0;
    w->is_dialog = true;
    // Set after CreateWindow, so messages sent while the window itself is created do not reach the
    // dialog procedure.
    w->dialog_proc = proc;
    w->template_name = it->first;
    w->template_name = template_name;
    HWND first_tab = 0;
    for (const DialogItemTemplate& item : t.items) {
        DWORD cs = item.style | WS_CHILD;
        HWND c = CreateWindow(item.class_name.c_str(), item.text.c_str(), cs, item.x, item.y, item.cx, item.cy, d,
                              static_cast<HMENU>(item.id), instance, nullptr);
        if (!c) continue;
        if (WindowRec* cw = wm::find(c)) {
            cw->visible = (item.style & WS_VISIBLE) != 0 || true;
            if (cw->control == ControlKind::Edit) cw->sel_start = cw->sel_end = static_cast<int16_t>(cw->title.size());
            if (!first_tab && (item.style & WS_TABSTOP) && !(item.style & WS_DISABLED)) first_tab = c;
            if (item.style & WS_DISABLED) cw->enabled = false;
        }
    }
    if (!wm::find(d)) return 0;
    if (!first_tab) {
        WindowRec* dw = wm::find(d);
        for (HWND c : dw->children) {
            WindowRec* cw = wm::find(c);
            if (cw && cw->control != ControlKind::Static && cw->enabled) {
                first_tab = c;
                break;
            }
        }
    }
    // The controls exist by now, so the procedure can fill them. wparam offers it the control
    // chosen for the focus. The procedure may also destroy the dialog, hence the test that
    // follows.
    LRESULT focus = SendMessage(d, WM_INITDIALOG, first_tab, init);
    if (!wm::find(d)) return 0;
    if (focus && first_tab && wm::find(first_tab)) SetFocus(first_tab);
    if (t.style & WS_VISIBLE || true) ShowWindow(d, SW_SHOW);
    if (focus && first_tab && wm::find(first_tab)) {
        SetFocus(first_tab);
        select_all_on_focus(first_tab);
    }
    return d;
}

// The default push button's ID of a dialog (IDOK when none is marked).
int16_t default_button(HWND dialog)
{
    WindowRec* d = wm::find(dialog);
    if (!d) return IDOK;
    for (HWND c : d->children) {
        WindowRec* cw = wm::find(c);
        if (cw && cw->control == ControlKind::Button && button_kind(*cw) == BS_DEFPUSHBUTTON) return cw->id;
    }
    return IDOK;
}

// The climb stops at a window without WS_CHILD, so a second dialog owned by this one is not its
// descendant and keeps its own keys. A window counts as its own descendant.
bool is_descendant(HWND window, HWND ancestor)
{
    WindowRec* w = wm::find(window);
    while (w) {
        if (w->handle == ancestor) return true;
        if (!(w->style & WS_CHILD)) return false;
        w = wm::find(w->parent);
    }
    return false;
}
}   // namespace

void reset_dialog_state()
{
    g_modal_stack.clear();
}

void register_dialog_template(const char* name, DialogTemplate dialog) { g_templates[upper(name)] = std::move(dialog); }

std::string dialog_template_name(HWND dialog)
{
    WindowRec* w = wm::find(dialog);
    return w && w->is_dialog ? w->template_name : std::string();
}

int16_t DialogBox(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc)
{
    return DialogBoxParam(instance, template_name, owner, proc, 0);
}

// Runs its own message loop and returns when EndDialog has marked the dialog, its window is gone
// or a quit message comes; -1 means that no dialog could be made. The owner is disabled meanwhile,
// which makes the dialog modal.
int16_t DialogBoxParam(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc, LPARAM init)
{
    if (!template_name || IS_INTRESOURCE(template_name) || g_templates.find(upper(template_name)) == g_templates.end())
        return -1;
    // An owner that was disabled before, perhaps by an outer dialog, must stay disabled
    // afterwards, so its state is kept.
    bool owner_was_enabled = owner && IsWindowEnabled(owner);
    HWND d = make_dialog(instance, template_name, owner, proc, init);
    if (!d) return -1;
    // Disabled only once the dialog exists; a failed creation therefore leaves the owner usable.
    if (owner_was_enabled) EnableWindow(owner, FALSE);
    WindowRec* w = wm::find(d);
    if (w && !w->dialog_ended && wm::dialog_started_hook) wm::dialog_started_hook(d, w->template_name);
    MSG m;
    int16_t result = IDCANCEL;
    for (;;) {
        w = wm::find(d);
        if (!w) break;
        // Tested before GetMessage, so a dialog ended during WM_INITDIALOG or by the message just
        // handled returns without waiting for another message.
        if (w->dialog_ended) {
            result = w->dialog_result;
            break;
        }
        if (!GetMessage(&m, 0, 0, 0)) {
            if (!display::current().input_may_come() && display::input_queue().pending() == 0 && m.wParam == 0) {
                // Either a real quit or a wait that nothing answers: give up.
            }
            // GetMessage has taken the quit message, so it is posted again and the loop outside
            // this one ends too.
            PostQuitMessage(static_cast<int16_t>(m.wParam));
            result = IDCANCEL;
            break;
        }
        if (!IsDialogMessage(d, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Enabled before the dialog goes away, so the owner is ready to take the activation below.
    if (owner_was_enabled && wm::find(owner)) EnableWindow(owner, TRUE);
    DestroyWindow(d);
    if (owner && wm::find(owner)) SetActiveWindow(owner);
    display::Change c;
    c.kind = display::ChangeKind::Log;
    c.window = d;
    c.value = result;
    c.text = std::string("dialog ") + template_name;
    display::notify(std::move(c));
    return result;
}

HWND CreateDialog(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc)
{
    return CreateDialogParam(instance, template_name, owner, proc, 0);
}

// Returns at once and leaves the owner enabled. The caller's message loop must pass messages
// through IsDialogMessage for Tab, Enter and Esc to work.
HWND CreateDialogParam(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC proc, LPARAM init)
{
    HWND d = make_dialog(instance, template_name, owner, proc, init);
    WindowRec* w = wm::find(d);
    if (w && wm::dialog_started_hook) wm::dialog_started_hook(d, w->template_name);
    return d;
}

// Only marks the dialog and hides it, so the procedure that calls this can finish with the window
// intact; DialogBoxParam then finds the mark, destroys the window and returns the result.
void EndDialog(HWND dialog, int16_t result)
{
    WindowRec* w = wm::find(dialog);
    if (!w || !w->is_dialog) return;
    w->dialog_ended = true;
    w->dialog_result = result;
    // A modeless dialog is only hidden; its owner destroys it.
    ShowWindow(dialog, SW_HIDE);
}

// TRUE means that the message is finished, dispatched here if it was no dialog key, and the caller
// must not dispatch it again. FALSE leaves it to the caller.
BOOL IsDialogMessage(HWND dialog, MSG* message)
{
    if (!message || !wm::find(dialog) || !is_descendant(message->hwnd, dialog)) return FALSE;
    MSG m = *message;
    if (m.message == WM_KEYDOWN) {
        WindowRec* focus = wm::find(GetFocus());
        LRESULT code = focus ? SendMessage(focus->handle, WM_GETDLGCODE, 0, 0) : 0;
        switch (m.wParam) {
        case VK_RETURN: {
            // Enter presses the focused push button, if there is one, and otherwise the default
            // button. The command is sent even when no control has the ID, so IDOK arrives in a
            // dialog without such a button.
            int16_t id = default_button(dialog);
            if (focus && focus->control == ControlKind::Button &&
                (button_kind(*focus) == BS_PUSHBUTTON || button_kind(*focus) == BS_DEFPUSHBUTTON))
                id = focus->id;
            SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(GetDlgItem(dialog, id), BN_CLICKED));
            return TRUE;
        }
        case VK_ESCAPE:
            SendMessage(dialog, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
            return TRUE;
        case VK_TAB: {
            WindowRec* d = wm::find(dialog);
            std::vector<HWND> stops;
            for (HWND c : d->children) {
                WindowRec* cw = wm::find(c);
                if (cw && cw->enabled && (cw->style & WS_TABSTOP)) stops.push_back(c);
            }
            // With 3 stops, Tab from index 2 gives 3 % 3 = 0 and Shift+Tab from 0 gives (0 + 3 -
            // 1) % 3 = 2; adding the size first keeps the unsigned index from going below 0.
            if (!stops.empty()) {
                auto at = std::find(stops.begin(), stops.end(), GetFocus());
                bool back = GetKeyState(VK_SHIFT) < 0;
                size_t i = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
                i = at == stops.end() ? 0 : (back ? (i + stops.size() - 1) : (i + 1)) % stops.size();
                SetFocus(stops[i]);
                select_all_on_focus(stops[i]);
            }
            return TRUE;
        }
        case VK_SPACE:
            if (focus && focus->control == ControlKind::Button) {
                wm::click_control(focus->handle);
                return TRUE;
            }
            break;
        default: break;
        }
        (void)code;
    }
    // The key press already did its work in the dialog; its character must not reach the focused
    // control as well.
    if (m.message == WM_CHAR && (m.wParam == 13 || m.wParam == 27 || m.wParam == 9)) return TRUE;
    TranslateMessage(&m);
    DispatchMessage(&m);
    return TRUE;
}

// "&Save && E&xit" gives "Save & Exit" with underlined 0: a doubled "&" stands for itself, and
// only the first mark counts. The position counts bytes of the shown text.
MnemonicText mnemonic_text(const std::string& text)
{
    MnemonicText m;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            m.shown += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;   // a last "&" marks nothing
        ++i;
        if (text[i] != '&' && m.underlined < 0) m.underlined = static_cast<int>(m.shown.size());
        m.shown += text[i];
    }
    return m;
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }
void FreeProcInstance(FARPROC) {}

HWND GetDlgItem(HWND dialog, int16_t id)
{
    WindowRec* d = wm::find(dialog);
    if (!d) return 0;
    for (HWND c : d->children) {
        WindowRec* cw = wm::find(c);
        if (cw && cw->id == id) return c;
    }
    return 0;
}

int16_t GetDlgCtrlID(HWND control)
{
    WindowRec* w = wm::find(control);
    return w ? w->id : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wparam, lparam) : 0;
}

void SetDlgItemText(HWND dialog, int16_t id, const char* text)
{
    if (HWND c = GetDlgItem(dialog, id)) SetWindowText(c, text);
}

int16_t GetDlgItemText(HWND dialog, int16_t id, char* text, int16_t max_count)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        if (text && max_count > 0) text[0] = '\0';
        return 0;
    }
    return GetWindowText(c, text, max_count);
}

void SetDlgItemInt(HWND dialog, int16_t id, UINT value, BOOL is_signed)
{
    char buf[16];
    // The low 16 bits are printed as signed: 65535 comes out as "-1", and as "65535" when
    // is_signed is FALSE.
    if (is_signed) std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(static_cast<int16_t>(value)));
    else std::snprintf(buf, sizeof(buf), "%u", static_cast<unsigned>(value));
    SetDlgItemText(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int16_t id, BOOL* translated, BOOL is_signed)
{
    char buf[32];
    GetDlgItemText(dialog, id, buf, sizeof(buf));
    const char* p = buf;
    while (*p == ' ') ++p;
    bool neg = false;
    if (is_signed && *p == '-') {
        neg = true;
        ++p;
    }
    if (*p < '0' || *p > '9') {
        if (translated) *translated = FALSE;
        return 0;
    }
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        // Stops before a long row of digits could overflow; 70000 is above both limits below, so
        // the value is refused anyway.
        if (v > 70000) break;
    }
    while (*p == ' ') ++p;
    // A signed number may be from -32768 to 32767 and an unsigned one from 0 to 65535, with blanks
    // around it and nothing else: "12 " passes, "12a" fails.
    bool ok = *p == '\0' && (is_signed ? v <= (neg ? 32768 : 32767) : v <= 65535);
    if (translated) *translated = ok ? TRUE : FALSE;
    if (!ok) return 0;
    // A negative number comes back in two's complement; the caller casts it to int16_t to get the
    // sign back.
    return static_cast<UINT>(neg ? -v : v);
}

void CheckDlgButton(HWND dialog, int16_t id, UINT check) { SendDlgItemMessage(dialog, id, BM_SETCHECK, static_cast<WPARAM>(check), 0); }

UINT IsDlgButtonChecked(HWND dialog, int16_t id)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

void CheckRadioButton(HWND dialog, int16_t first_id, int16_t last_id, int16_t check_id)
{
    // The counter is an int, so a last_id of 32767 ends the loop; an int16_t could not pass it.
    // IDs without a control are skipped, and no BN_CLICKED is sent.
    for (int id = first_id; id <= last_id; ++id) CheckDlgButton(dialog, static_cast<int16_t>(id), id == check_id ? 1 : 0);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    WindowRec* c = wm::find(control);
    if (!c || c->parent != dialog) return 0;
    std::vector<HWND> group = group_of(*c);
    auto at = std::find(group.begin(), group.end(), control);
    if (at == group.end() || group.empty()) return control;
    size_t i = static_cast<size_t>(at - group.begin());
    i = previous ? (i + group.size() - 1) % group.size() : (i + 1) % group.size();
    return group[i];
}

// ---- Message boxes and beeps ----
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT flags)
{
    std::vector<int16_t> buttons;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: buttons = {IDRETRY, IDCANCEL}; break;
    default: buttons = {IDOK}; break;
    }
    // The default button is an index kept in bits 8 to 11: MB_YESNO with MB_DEFBUTTON2 gives 0x100
    // >> 8 = 1, so IDNO. An index past the last button falls back to the first.
    size_t def = (flags & MB_DEFMASK) >> 8;
    if (def >= buttons.size()) def = 0;
    display::Request r;
    r.kind = display::RequestKind::MessageBox;
    r.owner = owner;
    r.caption = caption ? caption : "Error";
    r.text = text ? text : "";
    r.flags = flags;
    r.default_button = buttons[def];
    display::Answer a = display::current().request(r);
    // Without an answer, or with one that is not a button of this box, the default button is
    // returned, so the caller gets one of the buttons it asked for.
    int16_t result = buttons[def];
    if (a.answered && std::find(buttons.begin(), buttons.end(), static_cast<int16_t>(a.value)) != buttons.end())
        result = static_cast<int16_t>(a.value);
    return result;
}

void MessageBeep(UINT kind) { display::notify(display::ChangeKind::Beep, 0, static_cast<int32_t>(kind)); }
