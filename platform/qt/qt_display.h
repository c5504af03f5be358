// The Qt 6 Widgets display: real windows for the platform layer.
//
// Qt runs on the main thread, the engine (WinMain and every Win16-style
// call) on its own.  The engine's changes arrive through display::Display
// and are applied on the Qt thread; framebuffers are read under the
// framebuffer lock and drawn through the current system palette, so a
// palette animation recolours the window without new pixels.  Mouse, keys,
// menu choices, moves, sizes, close and activation go back as inputs;
// message boxes and file dialogs answer the engine's blocking request.
#pragma once

#include "platform/display.h"

class QWidget;

namespace qt_display {

// The display object (one per process).
display::Display& instance();

// Serves the Qt event loop on the calling (main) thread once attach() was
// called; returns when the engine finished (engine_finished) or, without an
// attach, as soon as the engine finished.
void main_loop();
// Makes the Qt display current (engine thread, after the first start-up
// processing of an interactive run that has a display).
void attach();
// Tells main_loop that the engine has returned.
void engine_finished();

// For tests that drive the model and Qt on one thread: the display becomes
// current and changes are applied at once (a QApplication must exist); the
// thread, whose model code runs after Qt's start set the process's locale,
// holds the C locale (platform/c_locale.h).
void attach_same_thread();
// The widget that shows a model window, dialog or dialog control (null
// when none).
QWidget* widget_for(HWND window);
// True while the caret of a text window is shown and blinks (Qt thread).
bool text_caret_blinking(HWND window);
// Reads the open dialogs' controls from the model again and shows them
// (engine thread; the display also does it before every wait).
void refresh_dialogs();
// Menu preparation: a menu about to open asks the engine to prepare it
// (WM_INITMENU) and waits until the engine has answered, at most
// `timeout_ms`, then shows the state the engine left.  The number of
// answers the window's procedure has given so far, and the wait for one
// after `seen` (true when it came).
uint64_t menu_answers(HWND window);
bool wait_for_menu_answer(HWND window, uint64_t seen, int timeout_ms);
// Back to no windows (tests).
void detach();

}   // namespace qt_display
