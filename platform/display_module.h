// A display in a shared module of its own, loaded only when a run opens a
// real window: a batch or scripted run maps none of its libraries.
//
// The module exports one C function, `pelgrave_display_module`, that
// returns its Entry.  It is linked against nothing of the program: it
// resolves the layer's routines against the program itself, which exports
// them.
//
// The program's side: `attach` (engine thread) has the main thread load the
// module and, once it is loaded, makes it the display; `serve_main_thread`
// is the main thread's loop (it runs the module's loop once loaded);
// `engine_finished` ends it.  Loading on the main thread keeps the toolkit's
// own start-up on the thread that serves it.
#pragma once
#include "platform/display.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace display_module {

// Raised whenever the Entry or the meaning of its routines changes.
constexpr uint32_t interface_version = 2;

// The sizes of the protocol's records, which a module built from other
// sources than the program's would disagree on.
constexpr uint64_t protocol_layout()
{
    uint64_t h = 0;
    for (uint64_t size : {sizeof(display::Input), sizeof(display::Change), sizeof(display::Request),
                          sizeof(display::Answer), sizeof(display::Display)})
        h = h * 1000003u + size;
    return h;
}

struct Entry {
    uint32_t version;
    uint64_t layout;
    // Main thread, before the display starts: null when the display it
    // would use can be reached, else why not ("cannot connect to the
    // display :59"), which ends the run as one without a display.
    const char* (*display_fault)();
    // Makes the display current (engine thread); returns once it serves.
    void (*attach)();
    // Serves the display on the main thread until engine_finished.
    void (*main_loop)();
    // The engine has returned.
    void (*engine_finished)();
};

using EntryFunction = const Entry* (*)();
constexpr const char* entry_name = "pelgrave_display_module";

// Where the module file is looked for, in order, and its name.
struct Places {
    std::string file_name;
    std::vector<std::string> directories;
};

// Engine thread.  Without a display (none of DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM set), prints "no display available; use batch=yes" and
// ends the program with status 1.  Otherwise has the main thread load the
// module from the first of `places` that holds it and attaches it; when it
// cannot be loaded, or the display it would use cannot be reached, prints
// why ("pelgrave: no window: ...") and then ends the program as a run
// without a display does.  `before_ending`, when
// given, runs first on either way to that end (it may print to standard
// error what the run has to say before it ends).
void attach(const Places& places, void (*before_ending)() = nullptr);
// Main thread: waits for attach or engine_finished; with a loaded module,
// serves its loop.
void serve_main_thread();
// Engine thread, once the engine has returned.
void engine_finished();

// The display was lost while the program ran (its server ended, its
// connection broke): called by the module on the thread that found it.
// Runs the clean-up given to on_display_lost (the files of a save in
// progress), says "pelgrave: the connection to the display <name> was
// lost; the program ends" and ends the process with status 1 at once.
[[noreturn]] void display_lost(const char* name);
// What display_lost runs first (async-signal-safe calls only: it may run
// while the engine thread writes).  The process ending by another way
// while the display serves runs it too.
void on_display_lost(void (*cleanup)());

}   // namespace display_module
