// Internal state shared by the window manager, GDI, the common dialogs and
// the headless display.  Not for use outside platform/.
#pragma once
#include "platform/gdi.h"
#include "platform/win_types.h"
#include "platform/windows.h"

#include <map>
#include <string>
#include <vector>

namespace wm {

enum class ControlKind : uint8_t { None, Button, Edit, Static, ListBox, ScrollBar };

struct ScrollState {
    int16_t min = 0, max = 100, pos = 0;
    bool shown = false;
};

struct ListItem {
    std::string text;
    LPARAM data = 0;
};

struct WindowRec {
    HWND handle = 0;
    std::string class_name;
    UINT class_style = 0;
    WNDPROC proc = nullptr;
    DLGPROC dialog_proc = nullptr;
    HINSTANCE instance = 0;
    std::string title;
    DWORD style = 0;
    HWND parent = 0;
    HWND owner = 0;
    HMENU menu = 0;
    int16_t id = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;   // window rectangle (screen, or parent client for children)
    int16_t client_width = 0, client_height = 0;
    bool visible = false, enabled = true, minimized = false, maximized = false;
    bool destroying = false;
    bool has_update = false, erase = false;
    RECT update;
    void* user_data = nullptr;
    std::vector<HWND> children;
    ScrollState hbar, vbar;
    std::map<int16_t, WORD> words;
    std::map<int16_t, LONG> longs;
    // Controls.
    ControlKind control = ControlKind::None;
    int16_t check = 0;
    std::vector<ListItem> items;
    int16_t selection = -1;
    int16_t top_index = 0;
    int16_t text_limit = 30000;
    int16_t sel_start = 0, sel_end = 0;   // edits: byte offsets, at character boundaries
    uint16_t pending_high = 0;            // edits: the high surrogate of a character's first WM_CHAR
    ScrollState bar;   // scroll-bar controls
    // Dialogs.
    bool is_dialog = false;
    bool dialog_ended = false;
    int16_t dialog_result = 0;
    std::string template_name;
    // Drawing.
    Framebuffer fb;
    std::vector<TextRecord> texts;
};

WindowRec* find(HWND window);
// Windows in creation order (live ones).
std::vector<HWND> all_windows();

// Framebuffer upkeep (gdi.cpp): resize a window's client framebuffer.
void resize_framebuffer(WindowRec& w);
// Fills the update area with the class background on WM_ERASEBKGND.
void erase_background(WindowRec& w, HBRUSH brush);

// The headless display arms this when inputs are held for later queue reads.
extern bool poll_hook_armed;
// Called when a dialog has finished WM_INITDIALOG (the script driver acts on it).
extern void (*dialog_started_hook)(HWND dialog, const std::string& template_name);
// Posts a private message to a dialog that runs one scripted action.
constexpr UINT WM_SCRIPT_ACTION = 0x7F00;
void post_dialog_action(HWND dialog, int16_t kind, int16_t id, const std::string& text, int16_t value);
// An edit's selection as the display shows it (queued with the keys, in
// order): the edit takes the focus and the selection, wParam the anchor and
// lParam the caret.
constexpr UINT WM_SHOWN_SELECTION = 0x7F01;
// A user click on a control (as the mouse would do it).
void click_control(HWND control);

// The display kind (gdi.cpp).
bool palette_display();

}   // namespace wm
