// The display protocol between the Win16-style layer (engine thread) and a
// display (headless in tests and batch runs, a real window later).
//
// Out go changes (windows, titles, menus, cursor, palette, damaged
// rectangles, log records) and requests that need an answer (message boxes,
// file and print dialogs).  In come inputs (keys, mouse, menu choices, moves,
// sizes, close, answers, quit) through one queue whose atomic `pending`
// count lets the engine see an empty queue with one acquire load: no lock,
// no system call.
#pragma once
#include "platform/win_types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace printer { class PrintDevice; }

namespace display {

// ---- In: inputs from the display ----
enum class InputKind : uint8_t {
    KeyDown,      // virtual key, scan code, character (0 none), modifiers;
                  // a character with no key (virtual key 0) is a WM_CHAR alone
    KeyUp,
    MouseMove,    // x, y client coordinates of `window`; buttons = MK_ bits
    MouseDown,    // button 0 left, 1 right, 2 middle
    MouseUp,
    MenuChoice,   // value = command number (the layer sends WM_INITMENU, posts WM_COMMAND)
    Move,         // x, y new window position
    Size,         // x, y new client size
    Close,        // the user closes the window (WM_CLOSE)
    Activate,     // value 1 active, 0 inactive
    Quit,         // the display is going away: WM_QUIT
    Answer,       // answer to the request `value`; `text` carries a file name
    Scroll,       // a scroll bar moved: `window` owns the bar (SB_HORZ, SB_VERT)
                  // or is the scroll-bar control (SB_CTL); scroll_bar, scroll_code
                  // (SB_ code) and scroll_pos (thumb position)
    EditSelection,  // an edit control (`window`) that the display focused or
                  // whose caret it placed: x the selection's anchor, y its caret
                  // (byte offsets into the control's UTF-8 text, at the
                  // boundaries of its characters); the control takes the focus
};
constexpr uint16_t MOD_SHIFT = 0x01, MOD_CONTROL = 0x02, MOD_ALT = 0x04, MOD_KEYPAD = 0x08;

// Characters.  A key's `character` is the Unicode code point it types
// (U+0001..U+10FFFF; 0 none), whatever the keyboard's language: the display
// sends what the user typed, not a byte of some code page.  The layer makes
// it WM_CHAR (WM_SYSCHAR with Alt), whose 16-bit wParam is a UTF-16 code unit:
// - a character of U+0001..U+FFFF is one WM_CHAR, wParam the code point
//   (so ASCII and the Latin-1 letters keep the numbers they always had);
// - a character above U+FFFF is two WM_CHARs in a row, the high surrogate
//   (D800..DBFF) first, then the low one (DC00..DFFF), with the same lParam.
// A window that takes characters as text joins such a pair into one
// character (the edit control stores its UTF-8 bytes); a lone surrogate is
// no character and is dropped.  A window that draws in a code page (the text
// window's code page 437) converts the character to it itself.

struct Input {
    InputKind kind = InputKind::KeyDown;
    HWND window = 0;          // 0: the window that has the focus (keys) or the active window
    uint16_t virtual_key = 0;
    uint16_t scan_code = 0;   // 0: the layer derives it from the virtual key
    uint32_t character = 0;   // the Unicode character typed (0 none; above)
    uint16_t modifiers = 0;   // MOD_ bits
    uint16_t button = 0;
    uint16_t buttons = 0;     // MK_ bits held
    int16_t x = 0, y = 0;
    int32_t value = 0;
    std::string text;
    int16_t scroll_bar = 0;     // Scroll: SB_HORZ, SB_VERT or SB_CTL
    uint16_t scroll_code = 0;   // Scroll: SB_LINEUP ... SB_ENDSCROLL
    int16_t scroll_pos = 0;     // Scroll: the thumb position (thumb codes)
};

// One queue, written by the display (any thread), read by the engine thread.
class InputQueue {
public:
    void push(Input input);
    // One acquire load; the engine's empty-queue test.
    uint32_t pending() const noexcept { return pending_.load(std::memory_order_acquire); }
    bool try_pop(Input& out);
    // Takes the first key (KeyDown or KeyUp) wherever it waits; the other
    // inputs keep their places.  False when no key waits.
    bool take_first_key(Input& out);
    // Waits until an input is there or `timeout_ms` passed; false on timeout.
    bool wait_pop(Input& out, int32_t timeout_ms);
    // Waits until an input is there or `timeout_ms` passed (takes nothing).
    bool wait_any(int32_t timeout_ms);
    // The same with a timeout in microseconds (0 or less: only looks).
    bool wait_any_us(int64_t timeout_us);
    // Inputs pushed so far (never decreases).
    uint64_t pushes() const noexcept { return pushes_.load(std::memory_order_acquire); }
    // Waits until an input is pushed after the count `seen` or `timeout_us`
    // passed; false on timeout.  Inputs already waiting do not end the wait.
    bool wait_push_us(uint64_t seen, int64_t timeout_us);
    void clear();

private:
    std::atomic<uint32_t> pending_{0};
    std::atomic<uint64_t> pushes_{0};
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Input> items_;
};
InputQueue& input_queue();

// ---- Out: changes and requests ----
enum class ChangeKind : uint8_t {
    WindowCreated,    // text = class name, rect = window rectangle, value = style
    WindowDestroyed,
    WindowShown,      // value 1 shown, 0 hidden
    WindowMoved,      // rect = new window rectangle (screen coordinates)
    Title,            // text = new title
    Menu,             // the window's menu bar changed (items, checks, grays)
    Cursor,           // text = cursor name
    Palette,          // the system palette changed (value = first entry, rect.right = count)
    Damage,           // rect = changed part of the window's framebuffer
    Caret,            // rect = caret cell, value 1 shown / 0 hidden, extra = the rows of
                      // the cell the caret's shape inverts (bit r for row r)
    Beep,             // value = MessageBeep kind
    Help,             // text = help file, value = command, rect.left = data (low word)
    IniWrite,         // text = "file|section|key|value"
    Clipboard,        // value = format
    Log,              // text = a free note of the layer
    ScrollBar,        // a scroll bar's state: value = bar (SB_HORZ, SB_VERT, SB_CTL),
                      // rect = (min, max, pos, shown)
    MenuPrepared,     // the window's procedure has answered WM_INITMENU of a menu choice
    Text,             // a TextOut: rect = the cells drawn, text = the CP437 bytes,
                      // value = text colour (RGB), extra = background (RGB) or -1
                      // when the background was left (transparent mode)
    Enabled,          // the window takes input (value 1) or none (0: the owner of
                      // a modal dialog)
};
struct Change {
    ChangeKind kind = ChangeKind::Damage;
    HWND window = 0;
    RECT rect;
    int32_t value = 0;
    std::string text;
    int32_t extra = 0;
};

enum class RequestKind : uint8_t { MessageBox, OpenFile, SaveFile, Print, Dialog };
struct Request {
    RequestKind kind = RequestKind::MessageBox;
    int32_t id = 0;                  // numbers the request; an Answer input names it
    HWND owner = 0;
    std::string caption;             // box caption, dialog title or template name
    std::string text;                // box text; file dialogs: initial file name
    UINT flags = 0;                  // MB_ / OFN_ / PD_ flags
    std::vector<std::pair<std::string, std::string>> filters;   // file dialogs
    int16_t filter_index = 0;
    std::string initial_dir;
    std::string default_ext;
    int16_t default_button = 0;      // message boxes: the ID of the default button
};
struct Answer {
    int32_t value = 0;       // box: button ID; file/print dialogs: 1 OK, 0 cancel
    std::string text;        // file dialogs: the chosen path
    bool answered = false;   // false: nobody answered (an unscripted wait)
    // Print dialogs: the display's own printer (null: the headless
    // print-to-file device).
    std::shared_ptr<printer::PrintDevice> printer;
};

class Display {
public:
    virtual ~Display() = default;
    // Called on the engine thread, in order.
    virtual void change(const Change& change) = 0;
    // Called on the engine thread; returns when answered.  A display that
    // cannot answer returns `answered` false.
    virtual Answer request(const Request& request) = 0;
    // The engine has nothing to do and waits for input: return true when an
    // input may still come (the layer then waits on the input queue), false
    // when none ever will (an unscripted wait).
    virtual bool input_may_come() = 0;
    // Counted queue reads (PeekMessage and GetMessage), for held inputs.
    virtual void on_queue_poll(uint64_t /*poll_number*/) {}
};
// The display in use (the headless display until another is set).
Display& current();
void set_current(Display* display);

// Sends a change to the display (engine thread).
void notify(Change change);
inline void notify(ChangeKind kind, HWND window, int32_t value = 0, std::string text = {})
{
    Change c;
    c.kind = kind;
    c.window = window;
    c.value = value;
    c.text = std::move(text);
    notify(std::move(c));
}

// What the layer does when a wait would never end: the default prints
// "pelgrave: unscripted wait in <where>: <detail>" to standard error and
// exits with status 3.  Tests install a handler that returns; the waiting
// call then gives up (GetMessage returns a WM_QUIT, a dialog ends with
// IDCANCEL, a box with its default button).
using UnscriptedWaitHandler = void (*)(const char* where, const char* detail);
void set_unscripted_wait_handler(UnscriptedWaitHandler handler);   // null: the default
void unscripted_wait(const char* where, const char* detail);

// Runs `engine_main` (WinMain and every Win16 call) on the engine thread
// while the calling (main) thread serves `main_loop` of the display (the
// headless display only waits).  The engine thread holds the C locale
// (platform/c_locale.h).  Returns engine_main's result.
int run_engine_thread(int (*engine_main)(), void (*main_loop)() = nullptr);

}   // namespace display
