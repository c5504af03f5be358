// The engine's message boxes and beep, the hourglass cursor and the Windows
// help file.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// Caption of the engine's message boxes.
inline constexpr const char* engine_message_caption = "Kelvaron for Windows";

// Flags of show_engine_message; other bits have no effect.
inline constexpr int16_t MESSAGE_ASK = 2;       // OK/Cancel question
inline constexpr int16_t MESSAGE_NO_BEEP = 4;

// Beeps (unless MESSAGE_NO_BEEP) and shows text in a task-modal box: an
// information box (result 0), or with MESSAGE_ASK an OK/Cancel question:
// 0 for OK (or Yes), -1 otherwise.  In a batch run the headless display
// writes the box to standard error and answers a question with Cancel (-1).
int16_t show_engine_message(int16_t flags, const char* text);
// While non-zero, show_engine_message shows nothing and answers as a batch
// run does (0, or -1 for a question): for a trial run of a routine whose
// messages the real run gives.
extern int16_t engine_messages_quiet;
// From hold_engine_messages on, the information boxes of a run that is not
// (yet) a batch run are kept instead of shown, until show_held_engine_messages
// shows them, one box each, in the order they came: the start-up processing
// runs before the display that shows them is there.  Questions are never
// held; a box of a batch run shows at once, after the held ones.
void hold_engine_messages();
void show_held_engine_messages();
// An information box captioned "Encoder", owned by the window with the focus.
void show_info_box(const char* text);
// An information box with a caption of the caller's choice.
void message_box_caption(const char* caption, const char* text);
// The default system beep, for every kind (0 after a save, 1 after a failure).
void sound_alert(int16_t kind);

// The hourglass on the main window's class cursor (once until it is put
// back), or the kept cursor back with on = 0; the text is not shown.  Then
// polls events and returns the poll's result.
int16_t set_wait_cursor(int16_t on, const char* text);
// Sets the current cursor to the hourglass / to the main window's class cursor.
void set_hourglass_cursor();
void restore_class_cursor();

extern int16_t wait_cursor_set;
extern HCURSOR arrow_cursor;      // the class cursor kept while the hourglass shows
extern HCURSOR hourglass_cursor;  // IDC_WAIT, loaded at start-up

// F1 on a text screen: opens the help viewer at its index, as the help
// menu does (open_help_viewer).
void show_windows_help();
// The help menu, Ctrl+F1 and the Windows-help commands: the help viewer at
// its index through the toolkit's guarded run_help_viewer; its result.
int16_t open_help_viewer();
