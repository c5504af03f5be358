// The headless display and the script driver.
//
// The headless display keeps an event log (titles, boxes with caption, flags
// and answer, INI writes, beeps, help, clipboard ...) and dumps window
// framebuffers as PPM files.  In batch mode it also writes every box to
// standard error ("caption: text"), and a question that the script does not
// answer takes Cancel (No, or Abort, when the box has no Cancel button).  Requests are answered by the script driver; a box that
// the script does not answer gets its default button; a dialog, a file
// dialog or a wait for input that nothing answers is an unscripted wait and
// fails clearly (display.h).
//
// The script driver has a C++ API (below) and reads a line-per-step script
// from the environment variable PELGRAVE_SCRIPT: either the script text
// itself (steps separated by new lines or ";") or "@" followed by a file name.
//
// Script steps (one a line, "#" starts a comment):
//   key NAME [shift] [ctrl] [alt] [active]
//                                   a key press and release (Shift and Ctrl
//                                   pressed around it), with "active" typed
//                                   in the window active when the step runs
//                                   (the inputs name it, as a display names
//                                   the window a key was typed in; else a
//                                   key goes to the focus); NAME is a
//                                   character ("a", "A", "1"), a virtual-key
//                                   name (F1..F12, Enter, Escape, Tab, Space,
//                                   Backspace, Home, End, PgUp, PgDn, Up, Down,
//                                   Left, Right, Insert, Delete, Num0..Num9,
//                                   Add, Subtract, Multiply, Divide, Decimal)
//                                   or a number (a virtual key)
//   char C                          a character only (WM_CHAR): the first
//                                   UTF-8 character of C
//   text WORDS                      the characters of WORDS (UTF-8; a byte
//                                   that is no part of a UTF-8 character is
//                                   the Latin-1 character of its value)
//   menu N                          menu choice N (command number)
//   mouse down|up|move|dblclick left|right|middle X Y [shift] [ctrl]
//   close | quit                    close the active window / post WM_QUIT
//   hold N STEP                     STEP (an input step) comes with the Nth
//                                   PeekMessage/GetMessage counted from now
//   box BUTTON [TEXT]               answer the next box (or the next whose
//                                   text contains TEXT): ok, cancel, yes, no,
//                                   abort, retry, ignore, or a number
//   boxshot SHOWN REPAINTED [TEXT]  when the next box (or the next whose
//                                   text contains TEXT) comes, the window it
//                                   stands over (its owner, else the active
//                                   window, else the first top-level window
//                                   shown) is written as a PPM to SHOWN as
//                                   shown, then painted whole by its window
//                                   procedure and written to REPAINTED
//   file PATH | file cancel         answer the next open/save dialog
//   print ok | print cancel         answer the next print dialog
//   printer WORDS...                the headless printer the next print
//                                   dialog gives: page W H, colors N,
//                                   bands off | on | HEIGHT, cancel BAND
//                                   (Cancel is clicked when that band starts)
//   dialog NAME ACTIONS...          when dialog NAME starts, run the actions:
//                                   set ID TEXT, check ID, uncheck ID,
//                                   select ID INDEX, dblclick ID INDEX,
//                                   scroll ID POS (a scroll bar's position,
//                                   or a list box's top row), row ID N (a
//                                   click on the Nth shown row of a list
//                                   box, from 0), key ID NAME (a key pressed
//                                   on the control; NAME as for key), dump
//                                   ID PATH (a list box's "top T rows R
//                                   selection S" line and its rows, one a
//                                   line, into PATH), click ID, end RESULT
//   globalcap BYTES                 cap global memory (negative: no cap)
//   globalfail N                    the GlobalAlloc after the next N fails
//   diskfree BYTES                  free disk space (negative: real)
//   fail open|write|rename|remove PATTERN [COUNT]
//   batch on|off                    boxes also to standard error, and
//                                   unanswered questions take Cancel
//   keydown NAME [scan S] [char C] [shift] [ctrl]
//   keyup NAME [scan S] [shift] [ctrl]
//                                   one key transition as the display sends it
//   rawkey WORD                     a raw key word (scan << 8 | character)
//                                   straight into the text window's key ring
//   dumpcells PATH | dumpmodel PATH when the engine has taken every earlier
//                                   input and waits, writes the cell dump of
//                                   the window TextOut drew on last (or the
//                                   text window's own cells) to PATH; the
//                                   steps after it run then
#pragma once
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// ---- Event log ----
enum class EventKind : uint8_t { Title, Box, IniWrite, Beep, Help, Clipboard, FileDialog, PrintDialog,
                                 Dialog, WindowCreated, WindowDestroyed, Cursor, Note };
struct Event {
    EventKind kind = EventKind::Note;
    HWND window = 0;
    std::string caption;   // box caption, dialog template name, file name of an INI write
    std::string text;      // box text, title, "section|key|value", help file, chosen file ...
    uint32_t flags = 0;    // box / OFN / PD flags, beep kind, help command, clipboard format
    int32_t answer = 0;    // box button, dialog result, 1 OK / 0 cancel
};
const std::vector<Event>& events();
// Events of one kind, in order.
std::vector<Event> events_of(EventKind kind);
void clear_events();
// Batch mode: boxes are also written to standard error and questions that
// the script does not answer take Cancel / No.
void set_batch_mode(bool on);

// ---- Framebuffers ----
// Writes the window's client framebuffer as a binary PPM (P6) through the
// current device palette; false when the window has none or the file fails.
bool dump_ppm(HWND window, const char* path);
// The PPM bytes of a window (empty when none).
std::vector<uint8_t> ppm_bytes(HWND window);
// Prints go to PPM files named "<base>-<page>.ppm" (default base: "print"
// in the current directory).
void set_print_file_base(const char* base);

// ---- Cell layers ----
// Every window that TextOut draws on has a layer of 80 x 25 cells: the
// characters, the attributes matched from the colours to the 16 text-screen
// colours, and the caret.  The dump: 25 lines of UTF-8, 25 lines of hex
// attributes, "caret COLUMN ROW shape SHAPE shown 0|1" (empty when none).
std::string cell_dump(HWND window);
// The window TextOut drew on last (0 none).
HWND last_text_window();

// ---- Reset ----
// Clears the log, the script, held inputs and answers, and makes the
// headless display the current one.
void reset();

// The headless display itself (current while no other display is set).
display::Display& instance();

}   // namespace headless

namespace script {

// ---- Inputs ----
// Inputs go to the display's input queue at once, or are held until the Nth
// queue read (PeekMessage or GetMessage) counted from the call (hold_for 0:
// at once; 1: the very next read sees it).
void post_input(display::Input input, uint32_t hold_for = 0);
// A key press and release; with MOD_SHIFT or MOD_CONTROL the Shift and Ctrl
// keys are pressed around it, as a keyboard does.  A window names the window
// the key was typed in (0: none, the key goes to the focus).
// A character is a Unicode code point (display.h).
void post_key(uint16_t virtual_key, uint32_t character = 0, uint16_t modifiers = 0, uint32_t hold_for = 0,
              HWND window = 0);
void post_char(uint32_t character, uint32_t hold_for = 0);
// The characters of a UTF-8 text, one input each; a byte that is no part of
// a UTF-8 character is the Latin-1 character of its value.
void post_text(const std::string& text, uint32_t hold_for = 0);
void post_menu(uint16_t command, HWND window = 0, uint32_t hold_for = 0);
// button 0 left, 1 right, 2 middle; mk = extra MK_SHIFT / MK_CONTROL.
void post_mouse(display::InputKind kind, HWND window, int16_t x, int16_t y, uint16_t button = 0,
                uint16_t mk = 0, uint32_t hold_for = 0);
void post_double_click(HWND window, int16_t x, int16_t y, uint16_t button = 0, uint16_t mk = 0);
// A move of a scroll bar: the window's own (SB_HORZ, SB_VERT) or, for a
// scroll-bar control, SB_CTL; an SB_ code and the thumb position.
void post_scroll(HWND window, int16_t bar, uint16_t code, int16_t pos = 0, uint32_t hold_for = 0);
void post_close(HWND window = 0);
void post_quit();
// Inputs still held back.
size_t held_inputs();
// One key transition as a display sends it (scan code 0: derived).
void post_key_input(bool down, uint16_t virtual_key, uint16_t scan_code, uint32_t character, uint16_t modifiers);
// Raw key words go straight to the sink that the text window installs
// (false when none is installed).
void set_raw_key_sink(void (*sink)(uint16_t raw));
bool post_raw_key(uint16_t raw);
// The dump of the text window's own cells for the dumpmodel step.
void set_cell_model_dump(std::string (*dump)());

// ---- Answers ----
// Box answers are used in order; one with a text matches only a box whose
// text contains it (and is used before the plain ones).
void answer_box(int16_t button, const std::string& text_contains = {});
// The window under the next box (one whose text contains the text) as
// shown and as painted whole (the boxshot step).
void shoot_box(const std::string& shown, const std::string& repainted, const std::string& text_contains = {});
void answer_file(const std::string& path);   // empty: cancel
void answer_print(bool ok);
// Actions run on the dialog once its WM_INITDIALOG is done.
struct DialogAction {
    enum Kind : uint8_t { Set, Check, Uncheck, Select, DoubleClick, Scroll, Click, End, Row, Key, Dump } kind = Click;
    int16_t id = 0;
    std::string text;    // Set; Key: the key's character (empty: none); Dump: the file
    int16_t value = 0;   // Select / DoubleClick index, Scroll position, End result, Row shown row, Key virtual key
};
void answer_dialog(const std::string& template_name, std::vector<DialogAction> actions);
size_t unused_answers();

// ---- Faults ----
void cap_global_alloc(int64_t bytes);
void fail_global_alloc_after(int32_t count);
void set_free_disk(int64_t bytes);
void fail_file(const char* op, const char* pattern, int16_t count = 1);   // "open", "write", "rename", "remove"

// ---- Script text ----
// Runs the steps of a script; false (with the line on standard error) on a
// step it does not know.
bool run_script(const std::string& text);
// Reads PELGRAVE_SCRIPT when set; true when there was none or it ran.
bool run_script_from_environment();
// Forgets inputs, answers and faults.
void reset();

}   // namespace script
