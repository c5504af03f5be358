// The window manager: classes, windows, the message queue, painting order,
// focus and capture, scroll bars, cursors, caret, key state, metrics and
// the machine flags.
#include "platform/windows.h"

#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/timers.h"
#include "platform/utf8.h"
#include "platform/wm_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <strings.h>
#include <vector>

namespace wm {
// While this is set, PeekMessage skips its early exit for an empty queue and reports its poll
// count to the display, and the waiting functions stop sleeping for their full time, so that the
// display gets a turn on each poll.
bool poll_hook_armed = false;
void (*dialog_started_hook)(HWND, const std::string&) = nullptr;
}   // namespace wm

namespace {
using wm::WindowRec;

// The caller's WNDCLASS holds borrowed pointers, so both names are copied into strings here and
// the pointers inside wc are set to null. GetClassInfo points them at these strings again.
struct ClassRec {
    WNDCLASS wc;
    std::string name;
    std::string menu_name;
};

std::vector<ClassRec> g_classes;
// Slot 0 stays null so that handle 0 means no window. A destroyed window leaves a null slot which
// is not reused before reset_window_manager, so a stale handle finds nothing instead of a newer
// window.
std::vector<WindowRec*> g_windows(1, nullptr);   // index = handle
// Posted messages are searched before g_input. TranslateMessage relies on this when it puts
// WM_CHAR at the front here, ahead of any key already waiting in g_input.
std::deque<MSG> g_posted;
std::deque<MSG> g_input;
bool g_quit = false;
int16_t g_quit_code = 0;
// Must equal the number of windows whose has_update is set. PeekMessage and paint_message skip the
// search for WM_PAINT when it is 0, so a missed increment would leave a window unpainted.
int32_t g_paint_windows = 0;   // windows with an update region
uint64_t g_polls = 0;
uint64_t g_removed = 0;   // messages taken from the queue (PM_REMOVE)
HWND g_focus = 0, g_active = 0, g_capture = 0;
// Time and position of the last message that PeekMessage found in g_posted or g_input, even
// without removing it. WM_QUIT and WM_PAINT leave both as they were.
DWORD g_message_time = 0;
POINT g_message_pos;
// Bit 0x80 means down. The table changes when convert_input handles an input, not when the input
// arrives, so GetKeyState agrees with the message being read.
uint8_t g_key_state[256] = {};
// Zero means that nothing was set, and GetWinFlags then gives its built-in combination.
DWORD g_win_flags = 0;
// Overrides set through set_system_metric. An index that is absent here falls back to
// metric_default.
std::map<int16_t, int16_t> g_metrics;

// Double clicks.
struct LastClick {
    HWND window = 0;
    // Button indexes are 0 to 2, so this start value matches no press and the first click can't
    // count as the second of a pair.
    UINT button = 0xFFFF;
    uint32_t time = 0;
    int16_t x = 0, y = 0;
} g_last_click;

// Cursors and caret.
std::vector<std::string> g_cursor_names(1, "");
HCURSOR g_cursor = 0;
int16_t g_cursor_shown = 0;
POINT g_cursor_pos;
struct Caret {
    HWND window = 0;
    // `hidden` counts nested hides, and the caret shows only at 0. It starts at 1, so a new caret
    // needs one ShowCaret before it appears.
    int16_t width = 0, height = 0, x = 0, y = 0, hidden = 1;
    UINT blink = 530;
    uint32_t rows = 0;   // the rows the shape inverts
} g_caret;

// Used when no override exists. The values fit together: the full-screen client height of 748 is
// the screen's 768 less the 20 of a caption. An index not listed gives 0.
int16_t metric_default(int16_t index)
{
    switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB: case SM_CYVSCROLL:
    case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFULLSCREEN: return 1024;
    case SM_CYFULLSCREEN: return 748;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: case SM_CXMINTRACK: return 100;
    case SM_CYMIN: case SM_CYMINTRACK: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

ClassRec* find_class(const char* name)
{
    if (!name) return nullptr;
    for (ClassRec& c : g_classes)
        if (::strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

// Clips the rectangle to the client area and merges it into the one bounding rectangle that a
// window keeps. For example, (0,0,10,10) followed by (50,50,60,60) leaves (0,0,60,60), which also
// covers the area between them.
void set_update(WindowRec& w, const RECT& r, bool erase)
{
    RECT c{0, 0, w.client_width, w.client_height};
    RECT u{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
           std::min(r.bottom, c.bottom)};
    // An empty result must not set has_update, or the window would be counted as needing paint
    // with nothing to paint.
    if (u.left >= u.right || u.top >= u.bottom) return;
    if (!w.has_update) {
        w.update = u;
        w.has_update = true;
        ++g_paint_windows;
    } else {
        w.update.left = std::min(w.update.left, u.left);
        w.update.top = std::min(w.update.top, u.top);
        w.update.right = std::max(w.update.right, u.right);
        w.update.bottom = std::max(w.update.bottom, u.bottom);
    }
    // The erase request only accumulates: a later call without erase doesn't cancel an earlier
    // one. clear_update drops it.
    if (erase) w.erase = true;
}

// May be called on a window with no update region: the count drops only when has_update was set,
// which keeps g_paint_windows exact.
void clear_update(WindowRec& w)
{
    if (w.has_update) --g_paint_windows;
    w.has_update = false;
    w.erase = false;
    w.update = RECT{};
}

bool has_frame(const WindowRec& w) { return !(w.style & WS_CHILD); }

// Client size from the window size, the frame, the caption, the menu and the
// scroll bars that are shown.
void compute_client(WindowRec& w)
{
    int cw = w.width, ch = w.height;
    if (has_frame(w) || (w.style & WS_BORDER)) {
        if (w.style & WS_THICKFRAME) {
            cw -= 2 * GetSystemMetrics(SM_CXFRAME);
            ch -= 2 * GetSystemMetrics(SM_CYFRAME);
        } else if (w.style & (WS_DLGFRAME | WS_BORDER)) {
            int fx = (w.style & WS_DLGFRAME) ? GetSystemMetrics(SM_CXDLGFRAME) : GetSystemMetrics(SM_CXBORDER);
            int fy = (w.style & WS_DLGFRAME) ? GetSystemMetrics(SM_CYDLGFRAME) : GetSystemMetrics(SM_CYBORDER);
            cw -= 2 * fx;
            ch -= 2 * fy;
        }
        // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits together, so the test compares
        // the whole mask. A plain non-zero test would give a caption to windows that have only a
        // border.
        if ((w.style & WS_CAPTION) == WS_CAPTION) ch -= GetSystemMetrics(SM_CYCAPTION);
        if (w.menu && !(w.style & WS_CHILD)) ch -= GetSystemMetrics(SM_CYMENU);
    }
    if (w.vbar.shown) cw -= GetSystemMetrics(SM_CXVSCROLL);
    if (w.hbar.shown) ch -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its own frame gets a client size of 0, not a negative one.
    w.client_width = static_cast<int16_t>(std::max(0, cw));
    w.client_height = static_cast<int16_t>(std::max(0, ch));
    wm::resize_framebuffer(w);
}

// Screen position of the client origin.
POINT client_origin(const WindowRec& w)
{
    POINT p{w.x, w.y};
    if (w.style & WS_CHILD) {
        if (const WindowRec* parent = wm::find(w.parent)) {
            POINT q = client_origin(*parent);
            p.x = static_cast<int16_t>(p.x + q.x);
            p.y = static_cast<int16_t>(p.y + q.y);
        }
        return p;
    }
    int dx = 0, dy = 0;
    if (w.style & WS_THICKFRAME) {
        dx = GetSystemMetrics(SM_CXFRAME);
        dy = GetSystemMetrics(SM_CYFRAME);
    } else if (w.style & WS_DLGFRAME) {
        dx = GetSystemMetrics(SM_CXDLGFRAME);
        dy = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (w.style & WS_BORDER) {
        dx = dy = 1;
    }
    if ((w.style & WS_CAPTION) == WS_CAPTION) dy += GetSystemMetrics(SM_CYCAPTION);
    if (w.menu) dy += GetSystemMetrics(SM_CYMENU);
    p.x = static_cast<int16_t>(p.x + dx);
    p.y = static_cast<int16_t>(p.y + dy);
    return p;
}

// The rectangle is the whole window with its frame, in the coordinates the record keeps: the
// screen for a top-level window, the parent's client area for a child.
void notify_rect(display::ChangeKind kind, const WindowRec& w, int32_t value = 0)
{
    display::Change c;
    c.kind = kind;
    c.window = w.handle;
    c.rect = RECT{w.x, w.y, static_cast<int16_t>(w.x + w.width), static_cast<int16_t>(w.y + w.height)};
    c.value = value;
    c.text = w.class_name;
    display::notify(std::move(c));
}

// Reports the client size already stored, so compute_client has to come first when the size
// changed. A window that is both minimised and maximised reports SIZE_MINIMIZED. The procedure may
// destroy the window, so callers look it up again before using it.
void send_size(WindowRec& w)
{
    WPARAM kind = w.minimized ? SIZE_MINIMIZED : w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(w.handle, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(w.client_width), static_cast<WORD>(w.client_height)));
}

// A child is told its position in its parent, while a top-level window is told where its client
// area starts on the screen, not where its frame does.
void send_move(WindowRec& w)
{
    POINT p = client_origin(w);
    if (w.style & WS_CHILD) p = POINT{w.x, w.y};
    SendMessage(w.handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// Being visible needs each window up to the top level to be visible, so a child marked visible in
// a hidden parent gives false. The same holds for a minimised ancestor that has an icon.
bool visible_chain(const WindowRec& w)
{
    const WindowRec* p = &w;
    while (p) {
        if (!p->visible) return false;
        // A minimised window paints its own picture only when its class has no icon.
        if (p->minimized) {
            auto icon = p->words.find(GCW_HICON);
            if (icon != p->words.end() && icon->second != 0) return false;
        }
        if (!(p->style & WS_CHILD)) return true;
        p = wm::find(p->parent);
    }
    return true;
}

// With no window given, messages for any window pass, including those posted to handle 0. A range
// of 0 to 0 means no limit on the message number; otherwise both ends are included.
bool filter_match(const MSG& m, HWND window, UINT first, UINT last)
{
    if (window && m.hwnd != window) {
        // A filter window also takes its children's messages.
        const WindowRec* w = wm::find(m.hwnd);
        bool child = false;
        // The climb goes through all levels, so a message for a control inside a child window
        // still matches a filter on the top-level window. It stops at the first window that isn't
        // a child, so owned pop-ups don't match.
        while (w && (w->style & WS_CHILD)) {
            if (w->parent == window) {
                child = true;
                break;
            }
            w = wm::find(w->parent);
        }
        if (!child) return false;
    }
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// Gives the window itself when it is not a child, and 0 for an unknown handle or a broken parent
// chain.
HWND top_level_of(HWND h)
{
    const WindowRec* w = wm::find(h);
    while (w && (w->style & WS_CHILD)) w = wm::find(w->parent);
    return w ? w->handle : 0;
}

uint16_t vk_to_scan(uint16_t vk);
std::vector<WPARAM> utf16_units(uint32_t ch);

// Whether the top-level window `top` owns the top-level window of `window`,
// directly or through the owners of its owners.
bool owns(HWND top, HWND window)
{
    const WindowRec* w = wm::find(top_level_of(window));
    while (w && w->owner) {
        if (w->owner == top) return true;
        w = wm::find(top_level_of(w->owner));
    }
    return false;
}

// A window takes no mouse, key or menu input while it or a window it sits
// in is disabled (the owner of a modal dialog, the main window while a job
// runs).
bool takes_input(HWND h)
{
    for (const WindowRec* w = wm::find(h); w; w = (w->style & WS_CHILD) ? wm::find(w->parent) : nullptr)
        if (!w->enabled) return false;
    return h != 0;
}

void set_key(uint16_t vk, bool down) { g_key_state[vk & 0xFF] = down ? 0x80 : 0; }

// Turns one display input into queue messages (or acts on it).
void convert_input(const display::Input& in)
{
    using display::InputKind;
    MSG m;
    m.time = timer_count_ms();
    m.pt = g_cursor_pos;
    switch (in.kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp: {
        bool down = in.kind == InputKind::KeyDown;
        // The modifiers are taken from each key event, so a Shift released while another program
        // had the keyboard doesn't stay down here. The key's own state is set afterwards and has
        // the last word.
        set_key(VK_SHIFT, (in.modifiers & display::MOD_SHIFT) != 0);
        set_key(VK_CONTROL, (in.modifiers & display::MOD_CONTROL) != 0);
        set_key(VK_MENU, (in.modifiers & display::MOD_ALT) != 0);
        HWND target = in.window ? in.window : (g_focus ? g_focus : g_active);
        // A display names the window a key was typed in.  When that window
        // has gone or takes no input since, or the program has activated a
        // window it owns and the focus is there (a text window or a dialog
        // opened over it), the key was typed before the window manager
        // followed the program: it goes to the focus, as a key goes to the
        // window that has the focus when it is read.  So does a key typed in
        // the window the focus is in, or in any of its controls: the
        // program's focus names the control (a display shows it only later,
        // and may have had none of the window's controls focused meanwhile).
        const WindowRec* typed_in = wm::find(in.window);
        if (in.window && g_focus && takes_input(g_focus) &&
            (!typed_in || !takes_input(in.window) || top_level_of(in.window) == top_level_of(g_focus) ||
             (top_level_of(g_focus) == g_active && owns(top_level_of(in.window), g_focus))))
            target = g_focus;
        uint16_t vk = in.virtual_key;
        // Read before the state changes below, because bit 30 of lParam must tell whether the key
        // was already down, as it is during auto-repeat.
        bool was_down = (g_key_state[vk & 0xFF] & 0x80) != 0;
        if (vk) set_key(vk, down);
        // The key state is already recorded at this point, so GetKeyState stays right even when
        // the message has no window to go to.
        if (!target || !takes_input(target)) return;
        // Ctrl+Alt counts as an ordinary key, so characters typed with that pair come as
        // WM_KEYDOWN and WM_CHAR, not as system keys.
        bool alt = (in.modifiers & display::MOD_ALT) && !(in.modifiers & display::MOD_CONTROL);
        uint16_t scan = in.scan_code ? in.scan_code : vk_to_scan(vk);
        // Bit 0 is a repeat count of 1 and bits 16 to 23 hold the scan code. Pressing A (scan code
        // 30, or 0x1E) gives 0x001E0001, and releasing it gives 0xC01E0001 once bits 30 and 31 are
        // added below.
        uint32_t lp = 1u | (static_cast<uint32_t>(scan & 0xFF) << 16);
        // The separate navigation keys share scan codes with the keypad: Home and keypad 7 are
        // both 71. Bit 24 tells them apart, so it is left out when the display says the key was on
        // the keypad.
        bool extended = !(in.modifiers & display::MOD_KEYPAD) &&
                        ((vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE);
        if (extended) lp |= 1u << 24;
        if (alt) lp |= 1u << 29;
        if (down && was_down) lp |= 1u << 30;
        if (!down) lp |= (1u << 30) | (1u << 31);
        m.hwnd = target;
        m.message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        m.wParam = vk;
        m.lParam = static_cast<LPARAM>(lp);
        m.character = down && in.character <= 0x10FFFF ? in.character : 0;
        // TranslateMessage works from key-down messages, and there is no key here, so the
        // character messages are queued directly. U+1F600 gives two of them, 0xD83D and then
        // 0xDE00.
        if (vk == 0 && down && m.character) {   // a character with no key
            m.message = alt ? WM_SYSCHAR : WM_CHAR;
            for (WPARAM unit : utf16_units(m.character)) {
                MSG c = m;
                c.wParam = unit;
                c.character = 0;
                g_input.push_back(c);
            }
            return;
        }
        g_input.push_back(m);
        return;
    }
    case InputKind::MouseMove:
    case InputKind::MouseDown:
    case InputKind::MouseUp: {
        WindowRec* w = wm::find(in.window ? in.window : g_active);
        if (!w) return;
        POINT origin = client_origin(*w);
        // The display gives a position in the client area of the window it names. It goes through
        // screen coordinates because the message may belong to another window, the one with the
        // capture.
        POINT screen{static_cast<int16_t>(origin.x + in.x), static_cast<int16_t>(origin.y + in.y)};
        g_cursor_pos = screen;
        m.pt = screen;
        WindowRec* target = w;
        if (g_capture && wm::find(g_capture)) target = wm::find(g_capture);
        if (!takes_input(target->handle)) return;
        POINT o2 = client_origin(*target);
        // With the capture held, the result can lie outside the target and be negative. A screen
        // point of (105,105) is (-95,5) in a window whose client origin is (200,100). The low and
        // high words of lParam must therefore be read as signed.
        int16_t cx = static_cast<int16_t>(screen.x - o2.x), cy = static_cast<int16_t>(screen.y - o2.y);
        static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static const UINT dbls[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
        static const uint16_t vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        // A button number above 2 is treated as the left button, which keeps the index inside the
        // three-entry tables.
        uint16_t b = in.button > 2 ? 0 : in.button;
        // The state changes before the button flags are gathered, so a button-down message
        // includes its own button in wParam and a button-up message does not.
        if (in.kind == InputKind::MouseDown) set_key(vks[b], true);
        if (in.kind == InputKind::MouseUp) set_key(vks[b], false);
        WPARAM keys = static_cast<WPARAM>(in.buttons);
        if (g_key_state[VK_LBUTTON] & 0x80) keys |= MK_LBUTTON;
        if (g_key_state[VK_RBUTTON] & 0x80) keys |= MK_RBUTTON;
        if (g_key_state[VK_MBUTTON] & 0x80) keys |= MK_MBUTTON;
        if (in.modifiers & display::MOD_SHIFT) keys |= MK_SHIFT;
        if (in.modifiers & display::MOD_CONTROL) keys |= MK_CONTROL;
        m.hwnd = target->handle;
        m.wParam = keys;
        m.lParam = MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy));
        if (in.kind == InputKind::MouseMove) {
            m.message = WM_MOUSEMOVE;
        } else if (in.kind == InputKind::MouseUp) {
            m.message = ups[b];
        } else {
            m.message = downs[b];
            int dx = std::abs(screen.x - g_last_click.x), dy = std::abs(screen.y - g_last_click.y);
            // A second press counts as a double click when it hits the same window and button
            // within 500 ms and within the metric distance, 4 pixels by default. The unsigned
            // subtraction stays right when the millisecond counter wraps.
            if (g_last_click.window == target->handle && g_last_click.button == b &&
                m.time - g_last_click.time <= 500 && dx <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                dy <= GetSystemMetrics(SM_CYDOUBLECLK)) {
                if (target->class_style & CS_DBLCLKS) m.message = dbls[b];
                // The pair is used up even when the class didn't ask for double clicks, so a quick
                // third press starts a new pair and is not a second double click.
                g_last_click = LastClick{};
            } else {
                g_last_click = LastClick{target->handle, b, m.time, screen.x, screen.y};
            }
        }
        g_input.push_back(m);
        return;
    }
    case InputKind::MenuChoice: {
        HWND target = in.window ? in.window : (g_active ? g_active : 0);
        WindowRec* w = wm::find(target);
        if (!w) return;
        if (!takes_input(target)) {
            // Nothing is prepared or chosen; a display waiting for the
            // preparation hears that it is over.
            display::notify(display::ChangeKind::MenuPrepared, target);
            return;
        }
        // Sent before the item's state is read, because programs enable or grey their items in
        // answer to WM_INITMENU. Checking first would judge the choice by old states.
        SendMessage(w->handle, WM_INITMENU, w->menu, 0);
        // The procedure may have destroyed the window. Slots are not reused, so a successful
        // lookup also means that `w` still points at the same record.
        if (!wm::find(target)) return;
        display::notify(display::ChangeKind::MenuPrepared, target);
        // A state of 0xFFFF means the item was not found. Such a command is still posted, as is
        // one for a window without a menu; only a greyed or disabled item is dropped.
        UINT state = w->menu ? GetMenuState(w->menu, static_cast<UINT>(in.value), MF_BYCOMMAND) : 0;
        if (state != 0xFFFF && (state & (MF_GRAYED | MF_DISABLED))) return;
        PostMessage(target, WM_COMMAND, static_cast<WPARAM>(in.value), 0);
        return;
    }
    case InputKind::Move: {
        WindowRec* w = wm::find(in.window ? in.window : g_active);
        if (w) SetWindowPos(w->handle, 0, in.x, in.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    case InputKind::Size: {
        WindowRec* w = wm::find(in.window ? in.window : g_active);
        if (!w) return;
        // The display gives the new client size, while SetWindowPos wants the outer size. If a 400
        // by 300 window has a 392 by 254 client area, the frame adds 8 and 46, so a request for
        // 500 by 400 becomes 508 by 446.
        int16_t dw = static_cast<int16_t>(w->width - w->client_width), dh = static_cast<int16_t>(w->height - w->client_height);
        SetWindowPos(w->handle, 0, 0, 0, static_cast<int16_t>(in.x + dw), static_cast<int16_t>(in.y + dh),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    case InputKind::Close: {
        // A disabled window's close button does nothing, as its menu does not.
        HWND target = in.window ? in.window : g_active;
        if (wm::find(target) && takes_input(target)) PostMessage(target, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    case InputKind::Activate: {
        WindowRec* w = wm::find(in.window ? in.window : g_active);
        if (!w) return;
        // A window that takes no input (the owner of a modal dialog) is not
        // activated: the window manager gave it the focus before it followed
        // the program to the dialog, which keeps the activation and the focus.
        if (in.value) {
            if (takes_input(w->handle)) SetActiveWindow(w->handle);
        } else if (g_active == w->handle) {
            SendMessage(w->handle, WM_ACTIVATE, WA_INACTIVE, 0);
            SendMessage(w->handle, WM_ACTIVATEAPP, 0, 0);
            g_active = 0;
        }
        return;
    }
    case InputKind::Quit:
        // Only the flag is set. PeekMessage makes the WM_QUIT itself once the messages ahead of it
        // are gone, using the exit code already stored.
        g_quit = true;
        return;
    case InputKind::Answer:
        return;
    case InputKind::EditSelection: {
        WindowRec* w = wm::find(in.window);
        if (!w || w->control != wm::ControlKind::Edit || !takes_input(w->handle)) return;
        m.hwnd = w->handle;
        m.message = wm::WM_SHOWN_SELECTION;
        // Negative positions become 0 before the cast, since a negative number in the unsigned
        // WPARAM would turn into a very large one.
        m.wParam = static_cast<WPARAM>(std::max<int16_t>(0, in.x));
        m.lParam = static_cast<LPARAM>(std::max<int16_t>(0, in.y));
        // Goes into the same queue as the keys, so a selection made before a key press is applied
        // before that key is handled.
        g_input.push_back(m);
        return;
    }
    case InputKind::Scroll: {
        // A window's own bar scrolls the window; a scroll-bar control tells
        // its parent, with the control's handle in the high word.
        WindowRec* w = wm::find(in.window ? in.window : g_active);
        if (!w) return;
        WPARAM code = static_cast<WPARAM>(in.scroll_code);
        if (in.scroll_bar == SB_CTL || w->control == wm::ControlKind::ScrollBar) {
            if (!w->parent || !wm::find(w->parent)) return;
            UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
            PostMessage(w->parent, msg, code, MAKELPARAM(static_cast<WORD>(in.scroll_pos), static_cast<WORD>(w->handle)));
        } else {
            UINT msg = in.scroll_bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
            PostMessage(w->handle, msg, code, MAKELPARAM(static_cast<WORD>(in.scroll_pos), 0));
        }
        return;
    }
    }
}

// Gives the oldest message that passes the filter and steps over the others, which keep their
// places for a later, wider read. Without `remove` the same message is found again next time.
bool take_from(std::deque<MSG>& q, MSG* out, HWND window, UINT first, UINT last, bool remove)
{
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!filter_match(*it, window, first, last)) continue;
        *out = *it;
        if (remove) q.erase(it);
        return true;
    }
    return false;
}

// Builds a WM_PAINT on demand from the update regions; it is never stored in a queue. Nothing is
// cleared here, so the same window is found again until BeginPaint, ValidateRect or
// DispatchMessage clears its region.
bool paint_message(MSG* out, HWND window, UINT first, UINT last)
{
    if (g_paint_windows == 0) return false;
    if (!(first == 0 && last == 0) && !(WM_PAINT >= first && WM_PAINT <= last)) return false;
    // Lower handles come first. A parent must exist before its child is created, so it has the
    // lower handle and is painted before the child.
    for (size_t h = 1; h < g_windows.size(); ++h) {
        WindowRec* w = g_windows[h];
        if (!w || !w->has_update || !visible_chain(*w)) continue;
        MSG m;
        m.hwnd = w->handle;
        m.message = WM_PAINT;
        // The message range was tested above, so only the window part of the filter matters here.
        if (!filter_match(m, window, 0, 0)) continue;
        m.time = timer_count_ms();
        *out = m;
        return true;
    }
    return false;
}

// The scan codes of the PC XT keyboard (set 1) for the virtual keys.
struct KeyMap {
    uint16_t vk, scan;
    // The unshifted character, which MapVirtualKey returns for map type 2; 0 for a key that gives
    // none.
    char plain;
};
// The order matters for codes that appear twice, because a search by scan code takes the first
// row. Scan code 71 gives VK_HOME since that row stands before VK_NUMPAD7, so the keypad rows have
// to stay at the end.
const KeyMap kKeys[] = {
    {VK_ESCAPE, 1, 27}, {'1', 2, '1'}, {'2', 3, '2'}, {'3', 4, '3'}, {'4', 5, '4'}, {'5', 6, '5'},
    {'6', 7, '6'}, {'7', 8, '7'}, {'8', 9, '8'}, {'9', 10, '9'}, {'0', 11, '0'}, {0xBD, 12, '-'},
    {0xBB, 13, '='}, {VK_BACK, 14, 8}, {VK_TAB, 15, 9}, {'Q', 16, 'Q'}, {'W', 17, 'W'}, {'E', 18, 'E'},
    {'R', 19, 'R'}, {'T', 20, 'T'}, {'Y', 21, 'Y'}, {'U', 22, 'U'}, {'I', 23, 'I'}, {'O', 24, 'O'},
    {'P', 25, 'P'}, {0xDB, 26, '['}, {0xDD, 27, ']'}, {VK_RETURN, 28, 13}, {VK_CONTROL, 29, 0},
    {'A', 30, 'A'}, {'S', 31, 'S'}, {'D', 32, 'D'}, {'F', 33, 'F'}, {'G', 34, 'G'}, {'H', 35, 'H'},
    {'J', 36, 'J'}, {'K', 37, 'K'}, {'L', 38, 'L'}, {0xBA, 39, ';'}, {0xDE, 40, '\''}, {0xC0, 41, '`'},
    {VK_SHIFT, 42, 0}, {0xDC, 43, '\\'}, {'Z', 44, 'Z'}, {'X', 45, 'X'}, {'C', 46, 'C'}, {'V', 47, 'V'},
    {'B', 48, 'B'}, {'N', 49, 'N'}, {'M', 50, 'M'}, {0xBC, 51, ','}, {0xBE, 52, '.'}, {0xBF, 53, '/'},
    {VK_MULTIPLY, 55, '*'}, {VK_MENU, 56, 0}, {VK_SPACE, 57, ' '}, {VK_CAPITAL, 58, 0}, {VK_F1, 59, 0},
    {VK_F2, 60, 0}, {VK_F3, 61, 0}, {VK_F4, 62, 0}, {VK_F5, 63, 0}, {VK_F6, 64, 0}, {VK_F7, 65, 0},
    {VK_F8, 66, 0}, {VK_F9, 67, 0}, {VK_F10, 68, 0}, {VK_NUMLOCK, 69, 0}, {VK_SCROLL, 70, 0},
    {VK_HOME, 71, 0}, {VK_UP, 72, 0}, {VK_PRIOR, 73, 0}, {VK_SUBTRACT, 74, '-'}, {VK_LEFT, 75, 0},
    {VK_CLEAR, 76, 0}, {VK_RIGHT, 77, 0}, {VK_ADD, 78, '+'}, {VK_END, 79, 0}, {VK_DOWN, 80, 0},
    {VK_NEXT, 81, 0}, {VK_INSERT, 82, 0}, {VK_DELETE, 83, 0}, {VK_F11, 87, 0}, {VK_F12, 88, 0},
    {VK_NUMPAD7, 71, '7'}, {VK_NUMPAD8, 72, '8'}, {VK_NUMPAD9, 73, '9'}, {VK_NUMPAD4, 75, '4'},
    {VK_NUMPAD5, 76, '5'}, {VK_NUMPAD6, 77, '6'}, {VK_NUMPAD1, 79, '1'}, {VK_NUMPAD2, 80, '2'},
    {VK_NUMPAD3, 81, '3'}, {VK_NUMPAD0, 82, '0'}, {VK_DECIMAL, 83, '.'}, {VK_DIVIDE, 53, '/'},
};

// A key missing from the table gives 0, which convert_input then puts into lParam as the scan
// code.
uint16_t vk_to_scan(uint16_t vk)
{
    for (const KeyMap& k : kKeys)
        if (k.vk == vk) return k.scan;
    return 0;
}

// A character's UTF-16 code units, as WM_CHAR carries them: one for a
// character of the Basic Multilingual Plane, a surrogate pair above it.
std::vector<WPARAM> utf16_units(uint32_t ch)
{
    if (ch < 0x10000) return {static_cast<WPARAM>(ch)};
    const uint32_t v = ch - 0x10000;
    return {static_cast<WPARAM>(0xD800 + (v >> 10)), static_cast<WPARAM>(0xDC00 + (v & 0x3FF))};
}

// The character a key gives when the display sent none.
uint16_t derived_char(uint16_t vk, bool shift, bool ctrl)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl is tested before Shift, so Ctrl+C and Ctrl+Shift+C both give 3.
        if (ctrl) return static_cast<uint16_t>(vk - 'A' + 1);
        return shift ? vk : static_cast<uint16_t>(vk - 'A' + 'a');
    }
    if (ctrl) return vk == VK_BACK ? 127 : 0;   // Ctrl+Backspace is DEL
    // Indexed by digit, so the character for 0 comes first: Shift+4 takes index 4, the dollar
    // sign.
    static const char shifted_digits[] = ")!@#$%^&*(";
    if (vk >= '0' && vk <= '9') return shift ? static_cast<uint16_t>(shifted_digits[vk - '0']) : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<uint16_t>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_SPACE: return ' ';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_MULTIPLY: return '*';
    case VK_DIVIDE: return '/';
    case VK_DECIMAL: return '.';
    default: break;
    }
    return 0;
}
}   // namespace

// ---- Internal access ----
namespace wm {
// Turns a handle into its record, or null for 0, an out-of-range handle or a destroyed window. Any
// call that sends a message may destroy windows, so code in this file looks the handle up again
// afterwards instead of keeping the pointer.
WindowRec* find(HWND window)
{
    if (window == 0 || window >= g_windows.size()) return nullptr;
    WindowRec* w = g_windows[window];
    return w;
}

// The list is a copy, so a caller may create or destroy windows while going through it. Each
// handle must still be checked with find, as an earlier step may have destroyed it.
std::vector<HWND> all_windows()
{
    std::vector<HWND> out;
    for (size_t h = 1; h < g_windows.size(); ++h)
        if (g_windows[h]) out.push_back(static_cast<HWND>(h));
    return out;
}
}   // namespace wm

// ---- Classes ----
ATOM RegisterClass(const WNDCLASS* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    if (find_class(wc->lpszClassName)) return 0;
    ClassRec c;
    c.wc = *wc;
    c.name = wc->lpszClassName;
    // A resource given by number is not a readable pointer, so only a text name may be copied.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c.menu_name = wc->lpszMenuName;
    c.wc.lpszClassName = nullptr;
    c.wc.lpszMenuName = nullptr;
    g_classes.push_back(std::move(c));
    return static_cast<ATOM>(0xC000 + g_classes.size());
}

// Existing windows of the class go on working, because CreateWindow copied the procedure, the
// style and the class words into their records.
BOOL UnregisterClass(const char* class_name, HINSTANCE)
{
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it)
        if (::strcasecmp(it->name.c_str(), class_name) == 0) {
            g_classes.erase(it);
            return TRUE;
        }
    return FALSE;
}

// The names in the result point into the class table. Copy them if they are needed after another
// class is registered or unregistered, since either can move or free the strings.
BOOL GetClassInfo(HINSTANCE, const char* class_name, WNDCLASS* wc)
{
    ClassRec* c = find_class(class_name);
    if (!c || !wc) return FALSE;
    *wc = c->wc;
    wc->lpszClassName = c->name.c_str();
    wc->lpszMenuName = c->menu_name.empty() ? nullptr : c->menu_name.c_str();
    return TRUE;
}

// Control procedures (dialogs.cpp).
LRESULT control_window_proc(HWND, UINT, WPARAM, LPARAM);
wm::ControlKind control_kind_of(const char* class_name);

// ---- Windows ----
HWND CreateWindow(const char* class_name, const char* title, DWORD style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    ClassRec* c = find_class(class_name);
    wm::ControlKind control = control_kind_of(class_name);
    // A registered class supplies its own procedure. The built-in control kinds work without
    // registration, and any other name fails.
    if (!c && control == wm::ControlKind::None) return 0;
    if ((style & WS_CHILD) && !wm::find(parent)) return 0;
    // Handles are 16 bits and are not reused, so this limits the windows created since the last
    // reset, not those open at one time.
    if (g_windows.size() >= 0xFFF0) return 0;
    auto* w = new WindowRec;
    w->handle = static_cast<HWND>(g_windows.size());
    g_windows.push_back(w);
    w->class_name = c ? c->name : class_name;
    w->class_style = c ? c->wc.style : 0;
    w->proc = c ? c->wc.lpfnWndProc : control_window_proc;
    w->control = control;
    w->instance = instance;
    w->title = title ? title : "";
    w->style = style;
    // `parent` has two meanings: a child window lives inside it, while any other window is owned
    // by it and is destroyed with it. Only one of the two fields is set.
    w->parent = (style & WS_CHILD) ? parent : 0;
    w->owner = (style & WS_CHILD) ? 0 : parent;
    if (style & WS_CHILD) {
        // For a child window the menu argument carries the control's number, not a menu handle.
        w->id = static_cast<int16_t>(menu);
    } else {
        w->menu = menu;
        if (!menu && c && !c->menu_name.empty()) w->menu = LoadMenu(instance, c->menu_name.c_str());
    }
    if (c) {
        // Each window keeps its own copy of these class words; SetClassWord updates all the
        // copies.
        w->words[GCW_HCURSOR] = c->wc.hCursor;
        w->words[GCW_HBRBACKGROUND] = c->wc.hbrBackground;
        w->words[GCW_HICON] = c->wc.hIcon;
    }
    if (x == CW_USEDEFAULT) x = 20;
    if (y == CW_USEDEFAULT) y = 20;
    if (width == CW_USEDEFAULT) width = 400;
    if (height == CW_USEDEFAULT) height = 300;
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
    w->vbar.shown = (style & WS_VSCROLL) != 0;
    w->hbar.shown = (style & WS_HSCROLL) != 0;
    compute_client(*w);
    if (WindowRec* p = wm::find(w->parent)) p->children.push_back(w->handle);
    HWND h = w->handle;
    notify_rect(display::ChangeKind::WindowCreated, *w, static_cast<int32_t>(style));
    if (!w->title.empty()) display::notify(display::ChangeKind::Title, h, 0, w->title);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = title;
    cs.lpszClass = class_name;
    // A zero answer to WM_NCCREATE cancels the creation. DestroyWindow does nothing if the
    // procedure has already removed the window.
    if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !wm::find(h)) {
        DestroyWindow(h);
        return 0;
    }
    // Here the refusal is -1, not 0 as it is for WM_NCCREATE.
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !wm::find(h)) {
        DestroyWindow(h);
        return 0;
    }
    w = wm::find(h);
    send_size(*w);
    if (!wm::find(h)) return 0;
    send_move(*w);
    if (!wm::find(h)) return 0;
    if (style & WS_VISIBLE) {
        // The style bit is taken off so that ShowWindow makes the change itself, with
        // WM_SHOWWINDOW, the notice to the display and the first invalidation.
        w->style &= ~WS_VISIBLE;
        ShowWindow(h, SW_SHOW);
    }
    return wm::find(h) ? h : 0;
}

// WM_DESTROY goes to the window before its children, which still exist at that time, and
// WM_NCDESTROY comes after they have gone. Only then is the record taken out of the shared state
// and deleted.
BOOL DestroyWindow(HWND window)
{
    WindowRec* w = wm::find(window);
    if (!w || w->destroying) return FALSE;
    // A procedure may call DestroyWindow again while it handles WM_DESTROY. The mark makes that
    // inner call return FALSE, so the record isn't deleted twice.
    w->destroying = true;
    if (w->visible) {
        w->visible = false;
        display::notify(display::ChangeKind::WindowShown, window, 0);
    }
    if (g_caret.window == window) DestroyCaret();
    SendMessage(window, WM_DESTROY, 0, 0);
    // Children next, then the owned pop-ups.
    w = wm::find(window);
    // A copy is needed because each destroyed child removes itself from its parent's list while
    // this loop runs.
    std::vector<HWND> kids = w ? w->children : std::vector<HWND>{};
    for (HWND k : kids) DestroyWindow(k);
    for (HWND h : wm::all_windows()) {
        WindowRec* o = wm::find(h);
        if (o && o->owner == window && !o->destroying) DestroyWindow(h);
    }
    SendMessage(window, WM_NCDESTROY, 0, 0);
    w = wm::find(window);
    if (!w) return TRUE;
    if (WindowRec* p = wm::find(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), window), p->children.end());
    // The record goes without clear_update, so the count of windows to paint is corrected here.
    if (w->has_update) --g_paint_windows;
    if (g_focus == window) g_focus = 0;
    const bool was_active = g_active == window;
    // Saved now because the record is deleted before the owner is activated.
    const HWND owner = w->owner;
    if (g_active == window) g_active = 0;
    if (g_capture == window) g_capture = 0;
    // Messages still queued for the window are dropped from both queues, so that later reads don't
    // return messages for a handle that is gone.
    auto gone = [window](const MSG& m) { return m.hwnd == window; };
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(), gone), g_posted.end());
    g_input.erase(std::remove_if(g_input.begin(), g_input.end(), gone), g_input.end());
    display::notify(display::ChangeKind::WindowDestroyed, window);
    g_windows[window] = nullptr;
    delete w;
    // The owner of an active window that goes (a modeless box the program
    // closes) becomes the active window and has the focus, so that the keys
    // typed next reach it.
    if (was_active && g_active == 0 && wm::find(owner) && takes_input(owner) && IsWindowVisible(owner))
        SetActiveWindow(owner);
    return TRUE;
}

BOOL IsWindow(HWND window) { return wm::find(window) != nullptr; }
BOOL IsWindowVisible(HWND window)
{
    WindowRec* w = wm::find(window);
    return w && visible_chain(*w);
}
BOOL IsIconic(HWND window)
{
    WindowRec* w = wm::find(window);
    return w && w->minimized;
}
BOOL IsZoomed(HWND window)
{
    WindowRec* w = wm::find(window);
    return w && w->maximized;
}

// Returns whether the window was visible before, not whether the call worked. Minimising and
// maximising only set flags here and leave the stored rectangle alone.
BOOL ShowWindow(HWND window, int16_t command)
{
    WindowRec* w = wm::find(window);
    if (!w) return FALSE;
    bool was = w->visible;
    bool show = command != SW_HIDE;
    // Child windows are never activated by being shown. For the minimising commands, only
    // SW_SHOWMINIMIZED keeps the activation.
    bool activate = !(w->style & WS_CHILD) &&
                    (command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED ||
                     command == SW_RESTORE || command == SW_SHOWMINIMIZED);
    bool size_change = false;
    if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE) {
        size_change = !w->minimized;
        w->minimized = true;
        activate = activate && command == SW_SHOWMINIMIZED;
    } else if (command == SW_SHOWMAXIMIZED) {
        // Maximising a minimised window counts as a change even if it was maximised earlier, so
        // that WM_SIZE reports the new state.
        size_change = !w->maximized || w->minimized;
        w->maximized = true;
        w->minimized = false;
    } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
        size_change = w->minimized || w->maximized;
        w->minimized = false;
        w->maximized = false;
    }
    if (show != was) {
        // Sent while the old visibility still holds; the flag and the style bit change only
        // afterwards, and only if the window survived the message.
        SendMessage(window, WM_SHOWWINDOW, show, 0);
        w = wm::find(window);
        if (!w) return was;
        w->visible = show;
        if (show) w->style |= WS_VISIBLE;
        else w->style &= ~WS_VISIBLE;
        display::notify(display::ChangeKind::WindowShown, window, show ? 1 : 0);
        if (show) {
            // Nothing was painted while the window was hidden, so it and its direct children need
            // a full repaint.
            InvalidateRect(window, nullptr, TRUE);
            for (HWND k : w->children) InvalidateRect(k, nullptr, TRUE);
        }
    }
    if (size_change) {
        send_size(*w);
        if (!wm::find(window)) return was;
    }
    if (show && activate && g_active != window) SetActiveWindow(window);
    // Hiding the active window leaves no window active; unlike DestroyWindow, this doesn't pass
    // the activation to the owner.
    if (!show && g_active == window) g_active = 0;
    return was;
}

// Paints at once by calling the procedure, without the queue, parent first and then all its
// descendants. A window with no update region gets no message, but its children are still visited.
BOOL UpdateWindow(HWND window)
{
    WindowRec* w = wm::find(window);
    if (!w) return FALSE;
    if (w->has_update && visible_chain(*w)) SendMessage(window, WM_PAINT, 0, 0);
    w = wm::find(window);
    if (!w) return TRUE;
    // A copy, because a child's WM_PAINT handler could change the parent's list.
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) UpdateWindow(k);
    return TRUE;
}

// The argument for the stacking order is not used. WM_SIZE is sent only when the outer size
// changed and WM_MOVE only when the position did, so repeating the same values sends neither.
BOOL SetWindowPos(HWND window, HWND, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT flags)
{
    WindowRec* w = wm::find(window);
    if (!w) return FALSE;
    bool moved = !(flags & SWP_NOMOVE) && (x != w->x || y != w->y);
    bool sized = !(flags & SWP_NOSIZE) && (cx != w->width || cy != w->height);
    if (!(flags & SWP_NOMOVE)) {
        w->x = x;
        w->y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->width = cx;
        w->height = cy;
    }
    // The old client size is read after width and height were replaced, but before compute_client
    // works out the new one. The comparison below depends on this order.
    int16_t ow = w->client_width, oh = w->client_height;
    if (sized) compute_client(*w);
    // The display hears of the move with the client size it leaves.
    if (moved || sized) notify_rect(display::ChangeKind::WindowMoved, *w);
    if (sized) {
        if (w->client_width != ow || w->client_height != oh) {
            // A class that asked for it is repainted whole. Otherwise only the uncovered strips
            // are: growing from 300 to 320 wide invalidates the columns from 300 to 320.
            if (w->class_style & (CS_HREDRAW | CS_VREDRAW)) InvalidateRect(window, nullptr, TRUE);
            else {
                if (w->client_width > ow) {
                    RECT r{ow, 0, w->client_width, w->client_height};
                    InvalidateRect(window, &r, TRUE);
                }
                if (w->client_height > oh) {
                    RECT r{0, oh, w->client_width, w->client_height};
                    InvalidateRect(window, &r, TRUE);
                }
            }
        }
        send_size(*w);
        w = wm::find(window);
        if (!w) return TRUE;
    }
    if (moved) send_move(*w);
    if (!wm::find(window)) return TRUE;
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND window, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint)
{
    return SetWindowPos(window, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The result is in screen coordinates, with the frame included, so a child's position is moved by
// its parent's client origin. An unknown window gives an empty rectangle.
void GetWindowRect(HWND window, RECT* rect)
{
    WindowRec* w = wm::find(window);
    if (!rect) return;
    if (!w) {
        *rect = RECT{};
        return;
    }
    POINT p{w->x, w->y};
    if (w->style & WS_CHILD)
        if (WindowRec* parent = wm::find(w->parent)) {
            POINT o = client_origin(*parent);
            p.x = static_cast<int16_t>(p.x + o.x);
            p.y = static_cast<int16_t>(p.y + o.y);
        }
    *rect = RECT{p.x, p.y, static_cast<int16_t>(p.x + w->width), static_cast<int16_t>(p.y + w->height)};
}

void GetClientRect(HWND window, RECT* rect)
{
    WindowRec* w = wm::find(window);
    if (!rect) return;
    *rect = w ? RECT{0, 0, w->client_width, w->client_height} : RECT{};
}

void ClientToScreen(HWND window, POINT* point)
{
    WindowRec* w = wm::find(window);
    if (!w || !point) return;
    POINT o = client_origin(*w);
    point->x = static_cast<int16_t>(point->x + o.x);
    point->y = static_cast<int16_t>(point->y + o.y);
}

void ScreenToClient(HWND window, POINT* point)
{
    WindowRec* w = wm::find(window);
    if (!w || !point) return;
    POINT o = client_origin(*w);
    point->x = static_cast<int16_t>(point->x - o.x);
    point->y = static_cast<int16_t>(point->y - o.y);
}

// Goes through the window's procedure, so a control or a subclassing procedure can handle its own
// text. DefWindowProc stores the title for the rest.
void SetWindowText(HWND window, const char* text) { SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")); }

int16_t GetWindowText(HWND window, char* text, int16_t max_count)
{
    return static_cast<int16_t>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(text)));
}

int16_t GetWindowTextLength(HWND window) { return static_cast<int16_t>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0)); }

// For a window that is not a child this gives the owner, so a dialog finds the window it was
// opened over.
HWND GetParent(HWND window)
{
    WindowRec* w = wm::find(window);
    return w ? (w->parent ? w->parent : w->owner) : 0;
}

HWND GetDesktopWindow() { return 0; }

// g_focus changes before WM_KILLFOCUS goes out, so the old window already sees the new focus if it
// asks. The result is the previous focus, also when the window is unknown and nothing changes.
HWND SetFocus(HWND window)
{
    HWND old = g_focus;
    if (window == old) return old;
    if (window && !wm::find(window)) return old;
    g_focus = window;
    if (old && wm::find(old)) SendMessage(old, WM_KILLFOCUS, window, 0);
    // The handler of WM_KILLFOCUS may have destroyed the new window or moved the focus again. In
    // either case it must not be told that it has the focus.
    if (window && wm::find(window) && g_focus == window) SendMessage(window, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus() { return g_focus; }
HWND GetActiveWindow() { return g_active; }

// A child handle stands for its top-level window. The old window is told of its loss before
// g_active changes, and the new one of its gain after it. Nothing is sent when the window is
// already active.
HWND SetActiveWindow(HWND window)
{
    HWND top = top_level_of(window);
    HWND old = g_active;
    if (!top || top == old) return old;
    if (old && wm::find(old)) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(top, 0));
    }
    g_active = top;
    SendMessage(top, WM_NCACTIVATE, TRUE, 0);
    SendMessage(top, WM_ACTIVATE, WA_ACTIVE, MAKELPARAM(old, 0));
    // A window that becomes active may realise its palette in the foreground.
    if (wm::palette_display() && wm::find(top)) SendMessage(top, WM_QUERYNEWPALETTE, 0, 0);
    // The handler of WM_ACTIVATE may have put the focus on a control or activated another window.
    // The focus goes to the window itself only when it is not already somewhere inside it.
    if (g_active == top && wm::find(top)) {
        HWND f = g_focus;
        if (!f || top_level_of(f) != top) SetFocus(top);
    }
    return old;
}

BOOL BringWindowToTop(HWND window) { return wm::find(window) != nullptr; }

// Returns whether the window was disabled before the call. Only the window's own flag changes;
// children lose their input through takes_input, which looks at the parents.
BOOL EnableWindow(HWND window, BOOL enable)
{
    WindowRec* w = wm::find(window);
    if (!w) return FALSE;
    bool was_disabled = !w->enabled;
    bool now = enable != 0;
    if (w->enabled != now) {
        w->enabled = now;
        if (now) w->style &= ~WS_DISABLED;
        else w->style |= WS_DISABLED;
        SendMessage(window, WM_ENABLE, now, 0);
        // A disabled window can't keep the focus, as keys would go on being aimed at it. Only the
        // window itself is checked, not a control inside it.
        if (!now && g_focus == window) SetFocus(0);
        if (wm::find(window)) display::notify(display::ChangeKind::Enabled, window, now ? 1 : 0);
    }
    return was_disabled;
}

BOOL IsWindowEnabled(HWND window)
{
    WindowRec* w = wm::find(window);
    return w && w->enabled;
}

WORD GetClassWord(HWND window, int16_t index)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    if (index == GCW_STYLE) return w->class_style;
    auto it = w->words.find(index);
    return it == w->words.end() ? 0 : it->second;
}

// The value goes to each existing window of the class and to the class record, from which windows
// created later take it.
WORD SetClassWord(HWND window, int16_t index, WORD value)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    WORD old = GetClassWord(window, index);
    // The class word is shared by every window of the class.
    for (HWND h : wm::all_windows()) {
        WindowRec* o = wm::find(h);
        if (o && o->class_name == w->class_name) {
            if (index == GCW_STYLE) o->class_style = value;
            else o->words[index] = value;
        }
    }
    if (ClassRec* c = find_class(w->class_name.c_str())) {
        if (index == GCW_HCURSOR) c->wc.hCursor = value;
        if (index == GCW_HBRBACKGROUND) c->wc.hbrBackground = value;
        if (index == GCW_HICON) c->wc.hIcon = value;
        if (index == GCW_STYLE) c->wc.style = value;
    }
    if (index == GCW_HCURSOR) display::notify(display::ChangeKind::Cursor, window, value, cursor_name(value));
    return old;
}

// Class words and window words share one map. Adding 1000 to the index keeps them apart: window
// word 0 is stored under 1000, while the class indexes are small negative numbers.
WORD GetWindowWord(HWND window, int16_t index)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    if (index == GWW_ID) return static_cast<WORD>(w->id);
    if (index == GWW_HINSTANCE) return w->instance;
    if (index == GWW_HWNDPARENT) return w->parent ? w->parent : w->owner;
    auto it = w->words.find(static_cast<int16_t>(index + 1000));
    return it == w->words.end() ? 0 : it->second;
}

WORD SetWindowWord(HWND window, int16_t index, WORD value)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    WORD old = GetWindowWord(window, index);
    if (index == GWW_ID) w->id = static_cast<int16_t>(value);
    else w->words[static_cast<int16_t>(index + 1000)] = value;
    return old;
}

namespace {
// Window procedures handed out as GWL_WNDPROC numbers: a procedure's number
// is its place in this table plus a base, so that no procedure is 0.
constexpr LONG kProcBase = 0x50000;
std::vector<WNDPROC>& proc_table()
{
    static std::vector<WNDPROC> table;
    return table;
}
}   // namespace

// The same procedure always gets the same number. Entries are not removed, not even by
// reset_window_manager, so a number that was handed out stays valid.
LONG window_proc_value(WNDPROC proc)
{
    if (!proc) return 0;
    std::vector<WNDPROC>& table = proc_table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == proc) return kProcBase + static_cast<LONG>(i);
    table.push_back(proc);
    return kProcBase + static_cast<LONG>(table.size() - 1);
}

// A number below the base or beyond the table gives null, which CallWindowProc answers with 0 and
// SetWindowLong with no change.
WNDPROC window_proc_of(LONG value)
{
    const std::vector<WNDPROC>& table = proc_table();
    if (value < kProcBase || static_cast<size_t>(value - kProcBase) >= table.size()) return nullptr;
    return table[static_cast<size_t>(value - kProcBase)];
}

LONG GetWindowLong(HWND window, int16_t index)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    if (index == GWL_STYLE) return static_cast<LONG>(w->style);
    if (index == GWL_WNDPROC) return window_proc_value(w->proc);
    auto it = w->longs.find(index);
    return it == w->longs.end() ? 0 : it->second;
}

LONG SetWindowLong(HWND window, int16_t index, LONG value)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    LONG old = GetWindowLong(window, index);
    // Replaces the stored bits only. The client size is not worked out again and the window is
    // neither shown nor hidden by this.
    if (index == GWL_STYLE) w->style = static_cast<DWORD>(value);
    else if (index == GWL_WNDPROC) {
        // Subclassing: the window's messages go to the new procedure, which
        // hands them on to the old one through CallWindowProc.
        WNDPROC proc = window_proc_of(value);
        if (!proc) return 0;
        w->proc = proc;
    } else w->longs[index] = value;
    return old;
}

void set_window_user_data(HWND window, void* data)
{
    if (WindowRec* w = wm::find(window)) w->user_data = data;
}
void* get_window_user_data(HWND window)
{
    WindowRec* w = wm::find(window);
    return w ? w->user_data : nullptr;
}
HINSTANCE window_instance(HWND window)
{
    WindowRec* w = wm::find(window);
    return w ? w->instance : 0;
}
// The text belongs to the window's record and is gone once the window is destroyed.
const char* window_class_name(HWND window)
{
    WindowRec* w = wm::find(window);
    return w ? w->class_name.c_str() : "";
}

bool window_scroll_bar_shown(HWND window, int16_t bar)
{
    WindowRec* w = wm::find(window);
    if (!w) return false;
    return bar == SB_VERT ? w->vbar.shown : bar == SB_HORZ ? w->hbar.shown : false;
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return proc ? proc(window, message, wparam, lparam) : 0;
}

LRESULT CallWindowProc(LONG proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return CallWindowProc(window_proc_of(proc), window, message, wparam, lparam);
}

// Gives the answers that the rest of the file counts on. WM_NCCREATE must return TRUE or
// CreateWindow gives up, and WM_ERASEBKGND returns 1 so that BeginPaint reports the background as
// done.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lparam);
        w->title = t ? t : "";
        display::notify(display::ChangeKind::Title, window, 0, w->title);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* out = reinterpret_cast<char*>(lparam);
        // wparam is the buffer size with the closing zero included, so a size of 0 has no room
        // even for that. With "Notes" and a size of 4, "Not" is copied and 3 is returned.
        if (!out || wparam == 0) return 0;
        // A text cut to the buffer keeps whole characters.
        size_t n = utf8::cut(w->title, static_cast<size_t>(wparam - 1));
        std::memcpy(out, w->title.data(), n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->title.size());
    // The pair does no drawing of its own, but BeginPaint clears the update region and erases the
    // background when that was asked for.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: wm::erase_background(*w, GetClassWord(window, GCW_HBRBACKGROUND)); return 1;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wparam are not part of the command, so they are masked off before
        // the comparison.
        switch (wparam & 0xFFF0) {
        case SC_CLOSE: SendMessage(window, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(window, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        default: return 0;
        }
    case WM_SETCURSOR: return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_QUERYENDSESSION: return TRUE;
    default: return 0;
    }
}

// ---- Update regions and painting ----
void InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    if (window == 0) {
        for (HWND h : wm::all_windows()) InvalidateRect(h, rect, erase);
        return;
    }
    WindowRec* w = wm::find(window);
    if (!w) return;
    RECT r = rect ? *rect : RECT{0, 0, w->client_width, w->client_height};
    set_update(*w, r, erase != 0);
}

// A window's update area is a single rectangle, so a part can be taken away only where a rectangle
// remains. From (0,0,100,100), validating (0,0,100,30) leaves (0,30,100,100), while validating a
// hole in the middle changes nothing.
void ValidateRect(HWND window, const RECT* rect)
{
    WindowRec* w = wm::find(window);
    if (!w || !w->has_update) return;
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                  rect->bottom >= w->update.bottom)) {
        clear_update(*w);
        return;
    }
    // A strip along one side leaves the rest.
    RECT& u = w->update;
    if (rect->left <= u.left && rect->right >= u.right) {
        if (rect->top <= u.top && rect->bottom > u.top) u.top = rect->bottom;
        else if (rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = rect->top;
    } else if (rect->top <= u.top && rect->bottom >= u.bottom) {
        if (rect->left <= u.left && rect->right > u.left) u.left = rect->right;
        else if (rect->right >= u.right && rect->left < u.right) u.right = rect->left;
    }
    if (u.left >= u.right || u.top >= u.bottom) clear_update(*w);
}

// Reports the region without changing it. The last argument is ignored, so no erasing is started
// from here.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL)
{
    WindowRec* w = wm::find(window);
    if (!w) return FALSE;
    if (rect) *rect = w->has_update ? w->update : RECT{};
    return w->has_update;
}

HDC gdi_window_paint_dc(HWND window);   // gdi.cpp

// The rectangle and the erase flag are read first, because clear_update wipes both. Each call must
// be matched by EndPaint, which releases the device context and undoes the hiding of the caret.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowRec* w = wm::find(window);
    if (!w || !paint) return 0;
    paint->rcPaint = w->has_update ? w->update : RECT{};
    bool erase = w->erase;
    clear_update(*w);
    HideCaret(window);
    paint->hdc = gdi_window_paint_dc(window);
    paint->fErase = 0;
    if (erase) {
        // fErase tells the program that its WM_ERASEBKGND handler returned 0, so the background is
        // still for it to draw.
        if (!SendMessage(window, WM_ERASEBKGND, paint->hdc, 0)) paint->fErase = 1;
    }
    return paint->hdc;
}

void EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (paint) ReleaseDC(window, paint->hdc);
    ShowCaret(window);
}

void gdi_scroll_framebuffer(WindowRec& w, int16_t dx, int16_t dy);   // gdi.cpp

// Moves the picture and then invalidates what was uncovered; the two rectangle arguments are not
// used. Scrolling a 200 by 100 client area by dy = -16 leaves the strip (0,84,200,100) to paint.
void ScrollWindow(HWND window, int16_t dx, int16_t dy, const RECT*, const RECT*)
{
    WindowRec* w = wm::find(window);
    if (!w) return;
    gdi_scroll_framebuffer(*w, dx, dy);
    // The uncovered strips need painting.
    if (dx > 0) {
        RECT r{0, 0, dx, w->client_height};
        InvalidateRect(window, &r, TRUE);
    } else if (dx < 0) {
        RECT r{static_cast<int16_t>(w->client_width + dx), 0, w->client_width, w->client_height};
        InvalidateRect(window, &r, TRUE);
    }
    if (dy > 0) {
        RECT r{0, 0, w->client_width, dy};
        InvalidateRect(window, &r, TRUE);
    } else if (dy < 0) {
        RECT r{0, static_cast<int16_t>(w->client_height + dy), w->client_width, w->client_height};
        InvalidateRect(window, &r, TRUE);
    }
}

// ---- Queue ----
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    ++g_polls;
    // The empty queue: plain tests of this thread's state and one acquire load.
    if (!wm::poll_hook_armed && g_posted.empty() && g_input.empty() && !g_quit && g_paint_windows == 0 &&
        display::input_queue().pending() == 0)
        return FALSE;
    if (wm::poll_hook_armed) display::current().on_queue_poll(g_polls);
    bool rm = (remove & PM_REMOVE) != 0;
    MSG m;
    for (;;) {
        // Inside the loop, so messages that the last converted input put in either queue are found
        // at once. An input that the filter rejects stays in its queue, and the loop goes on to
        // the next input.
        if (take_from(g_posted, &m, window, first, last, rm) || take_from(g_input, &m, window, first, last, rm)) {
            if (rm) ++g_removed;
            g_message_time = m.time;
            g_message_pos = m.pt;
            if (message) *message = m;
            return TRUE;
        }
        // Display inputs become messages one at a time, so that the key
        // state matches the message being read.
        display::Input in;
        if (!display::input_queue().try_pop(in)) break;
        convert_input(in);
    }
    // Given only to a caller that sets no message range; the window filter is not considered. The
    // flag stays set for a read without PM_REMOVE, so the next read finds WM_QUIT again.
    if (g_quit && (first == 0 && last == 0)) {
        m = MSG{};
        m.message = WM_QUIT;
        m.wParam = static_cast<WPARAM>(g_quit_code);
        if (rm) {
            g_quit = false;
            ++g_removed;
        }
        if (message) *message = m;
        return TRUE;
    }
    if (paint_message(&m, window, first, last)) {
        if (rm) ++g_removed;
        if (message) *message = m;
        return TRUE;
    }
    return FALSE;
}

// Returns FALSE only for WM_QUIT, which ends the usual message loop. It blocks until a message
// passes the filter.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last)
{
    MSG m;
    for (;;) {
        if (PeekMessage(&m, window, first, last, PM_REMOVE)) break;
        if (display::input_queue().pending()) continue;
        // When the display says that no more input can come, waiting would never end. The wait is
        // reported and a WM_QUIT is made up so that the program's loop finishes.
        if (!display::current().input_may_come()) {
            display::unscripted_wait("GetMessage", "the queue is empty and no input is scripted");
            m = MSG{};
            m.message = WM_QUIT;
            break;
        }
        // Not done while the poll hook is armed, because the display is then driven by the polls
        // themselves and needs the next one.
        if (!wm::poll_hook_armed) display::input_queue().wait_any(10);
    }
    if (message) *message = m;
    return m.message != WM_QUIT;
}

// Leaves the message it found in place for the caller to read. FALSE means that no message came
// and none can be expected.
BOOL WaitMessage()
{
    MSG m;
    while (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) {
        if (!display::current().input_may_come()) {
            display::unscripted_wait("WaitMessage", "the queue is empty and no input is scripted");
            return FALSE;
        }
        if (!wm::poll_hook_armed) display::input_queue().wait_any(10);
    }
    return TRUE;
}

namespace {
// What PeekMessage (no filter) would find, without counting a queue read.
bool message_waiting()
{
    if (!g_posted.empty() || !g_input.empty() || g_quit || display::input_queue().pending() != 0) return true;
    MSG m;
    return paint_message(&m, 0, 0, 0);
}

// The state in which the last wait found messages waiting: messages taken
// so far and inputs pushed so far.  While neither has changed, the caller
// has taken none of them, and they no longer end a wait at once (a caller
// whose poll leaves them, as the text window's peek does, would otherwise
// look again and again until its deadline).
uint64_t g_reported_removed = ~uint64_t(0);
uint64_t g_reported_pushes = ~uint64_t(0);
}   // namespace

// Returns true when messages wait that the previous report did not cover, and false at the
// deadline. In the manual clock and armed hook cases it returns after one short step, so false
// doesn't prove that the deadline has passed.
bool wait_message_until(int64_t deadline_us)
{
    constexpr int64_t kManualStepUs = 1000;
    constexpr int64_t kHeldSliceUs = 500;
    display::InputQueue& queue = display::input_queue();
    for (;;) {
        // The push count is read before the queue is looked at, so that an
        // input arriving in between ends the sleep below at once.
        const uint64_t pushes = queue.pushes();
        if (message_waiting() && (g_removed != g_reported_removed || pushes != g_reported_pushes)) {
            g_reported_removed = g_removed;
            g_reported_pushes = pushes;
            return true;
        }
        const int64_t left = deadline_us - clock_microseconds();
        if (left <= 0) return false;
        // A manual clock moves only when told to, so sleeping would not bring the deadline nearer.
        // The wait moves it forward itself, by at most 1000 microseconds a call.
        if (manual_clock_active()) {
            manual_clock_advance_us(std::min(left, kManualStepUs));
            return message_waiting();
        }
        // Only this thread changes the window layer's own queues, so a push
        // to the display's input queue is the one thing to sleep on.
        if (wm::poll_hook_armed) {
            queue.wait_push_us(pushes, std::min(left, kHeldSliceUs));
            return message_waiting();
        }
        // Sleeps for all the time left, or until the push count differs from the one read above.
        // The loop then checks for messages and the deadline again.
        queue.wait_push_us(pushes, left);
    }
}

// Must be called between reading and dispatching a key-down message. Other messages, and keys that
// give no character, return FALSE and post nothing.
BOOL TranslateMessage(const MSG* message)
{
    if (!message) return FALSE;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return FALSE;
    uint32_t ch = message->character;
    // The display's own character is preferred, since it follows the user's keyboard layout. The
    // fallback uses the key state, which still matches this message as inputs are converted one at
    // a time.
    if (ch == 0)
        ch = derived_char(message->wParam, (g_key_state[VK_SHIFT] & 0x80) != 0, (g_key_state[VK_CONTROL] & 0x80) != 0);
    if (ch == 0 || ch > 0x10FFFF) return FALSE;
    MSG c = *message;
    c.message = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.character = 0;
    // The character's code units come next, in order (a surrogate pair as two).
    const std::vector<WPARAM> units = utf16_units(ch);
    // Each unit is pushed to the front, so the last goes first: for a pair, the low half is pushed
    // and then the high half, which leaves the high half to be read first.
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
        c.wParam = *unit;
        g_posted.push_front(c);
    }
    return TRUE;
}

// Messages for handle 0 or for a destroyed window are dropped with a result of 0.
LRESULT DispatchMessage(const MSG* message)
{
    if (!message || !wm::find(message->hwnd)) return 0;
    WindowRec* w = wm::find(message->hwnd);
    LRESULT r = w->proc(message->hwnd, message->message, message->wParam, message->lParam);
    // A WM_PAINT that the procedure did not validate would come forever.
    if (message->message == WM_PAINT) {
        // Looked up again, since the procedure may have destroyed its window while painting.
        w = wm::find(message->hwnd);
        if (w && w->has_update) clear_update(*w);
    }
    return r;
}

// Calls the procedure directly and returns its answer, without touching the queues. Calls can
// nest, and the window may be gone on return, so the caller must look it up again before using its
// record.
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    WindowRec* w = wm::find(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wparam, lparam);
}

// Handle 0 is accepted and gives a message that belongs to no window. The caller's loop has to
// pick it out, because DispatchMessage ignores it.
BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window && !wm::find(window)) return FALSE;
    MSG m;
    m.hwnd = window;
    m.message = message;
    m.wParam = wparam;
    m.lParam = lparam;
    m.time = timer_count_ms();
    m.pt = g_cursor_pos;
    g_posted.push_back(m);
    return TRUE;
}

// Sets a flag instead of queuing a message, so messages already queued are still read before the
// WM_QUIT.
void PostQuitMessage(int16_t exit_code)
{
    g_quit = true;
    g_quit_code = exit_code;
}

DWORD GetMessageTime() { return g_message_time; }
DWORD GetMessagePos()
{
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(g_message_pos.x), static_cast<WORD>(g_message_pos.y)));
}

// An unknown window, or 0, releases the capture. The previous holder is returned and no message is
// sent to it.
HWND SetCapture(HWND window)
{
    HWND old = g_capture;
    g_capture = wm::find(window) ? window : 0;
    return old;
}
void ReleaseCapture() { g_capture = 0; }
HWND GetCapture() { return g_capture; }

// ---- Scroll bars ----
namespace {
// SB_CTL is the state of the window when it is itself a scroll-bar control. Any other value,
// SB_BOTH among them, gives null, which the callers treat as nothing to do.
wm::ScrollState* bar_of(WindowRec& w, int16_t bar)
{
    if (bar == SB_CTL) return &w.bar;
    if (bar == SB_HORZ) return &w.hbar;
    if (bar == SB_VERT) return &w.vbar;
    return nullptr;
}

// Tells the display a bar's range, position and visibility.
void notify_bar(WindowRec& w, int16_t bar)
{
    const wm::ScrollState* s = bar_of(w, bar);
    if (!s) return;
    display::Change c;
    c.kind = display::ChangeKind::ScrollBar;
    c.window = w.handle;
    c.value = bar;
    c.rect.left = s->min;
    c.rect.top = s->max;
    c.rect.right = s->pos;
    c.rect.bottom = (bar == SB_CTL ? w.visible : s->shown) ? 1 : 0;
    display::notify(std::move(c));
}

void show_bar(HWND window, int16_t bar, bool show)
{
    WindowRec* w = wm::find(window);
    if (!w || bar == SB_CTL) return;
    bool changed = false;
    if (bar == SB_HORZ || bar == SB_BOTH) {
        changed |= w->hbar.shown != show;
        w->hbar.shown = show;
    }
    if (bar == SB_VERT || bar == SB_BOTH) {
        changed |= w->vbar.shown != show;
        w->vbar.shown = show;
    }
    // Stops here when nothing changed, which also ends the recursion when a WM_SIZE handler sets
    // the same scroll range again.
    if (!changed) return;
    // The display hears of the bars with the client size they leave.
    int16_t ow = w->client_width, oh = w->client_height;
    compute_client(*w);
    if (bar == SB_HORZ || bar == SB_BOTH) notify_bar(*w, SB_HORZ);
    if (bar == SB_VERT || bar == SB_BOTH) notify_bar(*w, SB_VERT);
    if (ow != w->client_width || oh != w->client_height) {
        if (w->class_style & (CS_HREDRAW | CS_VREDRAW)) InvalidateRect(window, nullptr, TRUE);
        // Comes last because the procedure may destroy the window, and `w` is not used after it.
        send_size(*w);
    }
}
}   // namespace

int16_t SetScrollPos(HWND window, int16_t bar, int16_t position, BOOL)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    wm::ScrollState* s = bar_of(*w, bar);
    if (!s) return 0;
    int16_t old = s->pos;
    // std::clamp needs its lower bound first, and a program may set a range with the minimum above
    // the maximum, so the two are sorted. In a range of 0 to 50, position 80 becomes 50.
    s->pos = std::clamp(position, std::min(s->min, s->max), std::max(s->min, s->max));
    if (s->pos != old) notify_bar(*w, bar);
    return old;
}

int16_t GetScrollPos(HWND window, int16_t bar)
{
    WindowRec* w = wm::find(window);
    if (!w) return 0;
    wm::ScrollState* s = bar_of(*w, bar);
    return s ? s->pos : 0;
}

void SetScrollRange(HWND window, int16_t bar, int16_t min_pos, int16_t max_pos, BOOL)
{
    WindowRec* w = wm::find(window);
    if (!w) return;
    wm::ScrollState* s = bar_of(*w, bar);
    if (!s) return;
    s->min = min_pos;
    s->max = max_pos;
    // A position left outside the new range is pulled to its nearest end, so pos stays within the
    // range whichever call changed it last.
    s->pos = std::clamp(s->pos, std::min(min_pos, max_pos), std::max(min_pos, max_pos));
    notify_bar(*w, bar);
    // A window bar with an empty range is hidden, and shown again with a range.
    if (bar != SB_CTL) show_bar(window, bar, min_pos != max_pos);
}

// Either pointer may be null. An unknown window or bar gives 0 for both ends, the same as an empty
// range.
void GetScrollRange(HWND window, int16_t bar, int16_t* min_pos, int16_t* max_pos)
{
    WindowRec* w = wm::find(window);
    wm::ScrollState* s = w ? bar_of(*w, bar) : nullptr;
    if (min_pos) *min_pos = s ? s->min : 0;
    if (max_pos) *max_pos = s ? s->max : 0;
}

void ShowScrollBar(HWND window, int16_t bar, BOOL show) { show_bar(window, bar, show != 0); }

// ---- Key state and keyboard map ----
int16_t GetKeyState(int16_t virtual_key)
{
    return (g_key_state[virtual_key & 0xFF] & 0x80) ? static_cast<int16_t>(0x8000) : 0;
}

// Type 0 goes from key to scan code, type 1 back, and type 2 from key to unshifted character.
// Anything unknown gives 0. For a shared scan code, type 1 gives the first row of the table, so 83
// is VK_DELETE and not VK_DECIMAL.
UINT MapVirtualKey(UINT code, UINT map_type)
{
    switch (map_type) {
    case 0: return vk_to_scan(code);
    case 1:
        for (const KeyMap& k : kKeys)
            if (k.scan == code) return k.vk;
        return 0;
    case 2:
        for (const KeyMap& k : kKeys)
            if (k.vk == code) return static_cast<UINT>(static_cast<unsigned char>(k.plain));
        return 0;
    default: return 0;
    }
}

// ---- Cursors and caret ----
namespace {
// The same name gives the same handle each time, so handles can be compared to compare cursors.
// The handle is 0x8000 plus the place in the table, and place 0 is kept free, so the first name
// gets 0x8001.
HCURSOR cursor_handle(const std::string& name)
{
    for (size_t i = 1; i < g_cursor_names.size(); ++i)
        if (g_cursor_names[i] == name) return static_cast<HCURSOR>(0x8000 + i);
    g_cursor_names.push_back(name);
    return static_cast<HCURSOR>(0x8000 + g_cursor_names.size() - 1);
}
const char* system_cursor_name(WORD id)
{
    switch (id) {
    case IDC_ARROW: return "IDC_ARROW";
    case IDC_IBEAM: return "IDC_IBEAM";
    case IDC_WAIT: return "IDC_WAIT";
    case IDC_CROSS: return "IDC_CROSS";
    case IDC_UPARROW: return "IDC_UPARROW";
    case IDC_SIZE: return "IDC_SIZE";
    case IDC_ICON: return "IDC_ICON";
    default: return nullptr;
    }
}
}   // namespace

HCURSOR LoadCursor(HINSTANCE, const char* name)
{
    if (!name) return 0;
    // A name given by number must not be read as text. Only the listed system cursors are known by
    // number; others give 0.
    if (IS_INTRESOURCE(name)) {
        const char* n = system_cursor_name(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
        return n ? cursor_handle(n) : 0;
    }
    return cursor_handle(name);
}

HICON LoadIcon(HINSTANCE, const char* name)
{
    if (!name) return 0;
    if (IS_INTRESOURCE(name)) return static_cast<HICON>(reinterpret_cast<uintptr_t>(name) & 0x7FFF);
    // The prefix keeps an icon and a cursor of the same name apart in the shared table. Place 3
    // has cursor handle 0x8003 and becomes icon handle 0x4003.
    return static_cast<HICON>(0x4000 | (cursor_handle(std::string("icon:") + name) & 0x3FFF));
}

// The reverse of cursor_handle. A handle below 0x8000 or beyond the table gives an empty string.
std::string cursor_name(HCURSOR cursor)
{
    size_t i = cursor >= 0x8000 ? cursor - 0x8000u : 0;
    return i > 0 && i < g_cursor_names.size() ? g_cursor_names[i] : std::string();
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor;
    // The display is told only of a real change, since programs often set the same cursor on each
    // mouse move.
    if (cursor != old) {
        g_cursor = cursor;
        display::notify(display::ChangeKind::Cursor, 0, cursor, cursor_name(cursor));
    }
    return old;
}

HCURSOR GetCursor() { return g_cursor; }
// Keeps a running count and returns the new value, so each hide needs its own show. The display is
// not told of it.
int16_t ShowCursor(BOOL show) { return g_cursor_shown = static_cast<int16_t>(g_cursor_shown + (show ? 1 : -1)); }
void SetCursorPos(int16_t x, int16_t y) { g_cursor_pos = POINT{x, y}; }
void GetCursorPos(POINT* point)
{
    if (point) *point = g_cursor_pos;
}

namespace {
void notify_caret()
{
    display::Change c;
    c.kind = display::ChangeKind::Caret;
    c.window = g_caret.window;
    c.rect = RECT{g_caret.x, g_caret.y, static_cast<int16_t>(g_caret.x + g_caret.width),
                  static_cast<int16_t>(g_caret.y + g_caret.height)};
    c.value = g_caret.hidden == 0 ? 1 : 0;
    c.extra = static_cast<int32_t>(g_caret.rows);
    display::notify(std::move(c));
}
}   // namespace

// The new caret starts at (0,0) and hidden, in place of any earlier one, and only the blink time
// is carried over. A width or height of 0 takes 1 or the font's cell height.
void CreateCaret(HWND window, HBITMAP shape, int16_t width, int16_t height)
{
    if (!wm::find(window)) return;
    g_caret = Caret{window, width ? width : int16_t(1), height ? height : int16_t(FONT_CELL_HEIGHT), 0, 0, 1, g_caret.blink};
    // A caret without a bitmap is solid; a bitmap's set rows are inverted.
    g_caret.rows = shape ? bitmap_rows_set(shape)
                         : (g_caret.height >= 32 ? ~0u : (1u << g_caret.height) - 1u);
    notify_caret();
}
// The display hears that the caret is hidden before the window is cleared, since the notice has to
// name that window.
void DestroyCaret()
{
    if (!g_caret.window) return;
    g_caret.hidden = 1;
    notify_caret();
    g_caret.window = 0;
}
// Undoes one HideCaret, so after two hides the caret appears only with the second show. Calls for
// a window that doesn't have the caret are ignored, and window 0 means whichever has it.
void ShowCaret(HWND window)
{
    if (!g_caret.window || (window && window != g_caret.window)) return;
    if (g_caret.hidden > 0 && --g_caret.hidden == 0) notify_caret();
}
void HideCaret(HWND window)
{
    if (!g_caret.window || (window && window != g_caret.window)) return;
    // Only the first of several nested hides changes what is seen, so only that one is reported.
    if (g_caret.hidden++ == 0) notify_caret();
}
void SetCaretPos(int16_t x, int16_t y)
{
    g_caret.x = x;
    g_caret.y = y;
    if (g_caret.window) notify_caret();
}
void GetCaretPos(POINT* point)
{
    if (point) *point = POINT{g_caret.x, g_caret.y};
}
void SetCaretBlinkTime(UINT ms) { g_caret.blink = ms; }
UINT GetCaretBlinkTime() { return g_caret.blink; }

// ---- Metrics, flags, version, help ----
int16_t GetSystemMetrics(int16_t index)
{
    auto it = g_metrics.find(index);
    return it != g_metrics.end() ? it->second : metric_default(index);
}

DWORD GetWinFlags() { return g_win_flags ? g_win_flags : (WF_PMODE | WF_CPU386 | WF_ENHANCED | WF_80x87); }
// The low byte is the major version and the high byte the minor one, so 0x0A03 reads as 3.10.
DWORD GetVersion() { return 0x0A03; }

// Passes the request on to the display, with the 32-bit data split over two rectangle fields:
// 0x00020005 gives left 5 and top 2. The result is true when a file was named or the help is being
// closed.
BOOL WinHelp(HWND window, const char* help_file, UINT command, DWORD data)
{
    display::Change c;
    c.kind = display::ChangeKind::Help;
    c.window = window;
    c.text = help_file ? help_file : "";
    c.value = command;
    c.rect.left = static_cast<int16_t>(data & 0xFFFF);
    c.rect.top = static_cast<int16_t>(data >> 16);
    display::notify(std::move(c));
    return (help_file && *help_file) || command == HELP_QUIT;
}

void set_win_flags(DWORD flags) { g_win_flags = flags; }
// A value of 0 removes the override and brings the default back, so a metric whose default is not
// 0 can't be set to 0 this way. Windows that exist already keep their client size until it is
// computed again.
void set_system_metric(int16_t index, int16_t value)
{
    if (value == 0) g_metrics.erase(index);
    else g_metrics[index] = value;
}

void reset_menus();          // menus.cpp
void reset_dialog_state();   // dialogs.cpp

// Deletes the window records directly, without WM_DESTROY or a notice to the display. Handles
// start again at 1, so any handle kept from before must not be used. The queues are cleared along
// with the windows, as their messages name the old handles.
void reset_window_manager()
{
    for (size_t h = 1; h < g_windows.size(); ++h) delete g_windows[h];
    g_windows.assign(1, nullptr);
    g_classes.clear();
    g_posted.clear();
    g_input.clear();
    g_quit = false;
    g_quit_code = 0;
    g_paint_windows = 0;
    g_focus = g_active = g_capture = 0;
    std::memset(g_key_state, 0, sizeof(g_key_state));
    g_last_click = LastClick{};
    g_caret = Caret{};
    g_cursor = 0;
    g_win_flags = 0;
    g_metrics.clear();
    display::input_queue().clear();
    reset_menus();
    reset_dialog_state();
    reset_gdi();
}

uint64_t queue_poll_count() { return g_polls; }
