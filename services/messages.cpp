/*
 * Shows the engine's boxes and switches the main window's cursor. Each engine message passes
 * through show_engine_message, which drops it, keeps it or shows it according to the quiet flag,
 * the holding flag and batch. The cursor calls share the main window's class cursor and the copy
 * kept in arrow_cursor.
 */
#include "services/messages.h"

#include "platform/windows.h"
#include "services/help_file_path.h"
#include "services/text/text_screens.h"
#include "services/later_routines.h"
#include "state/display_state.h"
#include "services/text/text_window.h"
#include "state/keyword_state.h"

#include <string>
#include <vector>

int16_t wait_cursor_set = 0;
HCURSOR arrow_cursor = 0;
HCURSOR hourglass_cursor = 0;

int16_t engine_messages_quiet = 0;

namespace {
struct HeldMessage {
    int16_t flags;
    std::string text;
};
bool holding_messages = false;
std::vector<HeldMessage> held_messages;
}   // namespace

void hold_engine_messages() { holding_messages = true; }

void show_held_engine_messages()
{
    // Cleared before the loop, or each message would be held again. The swap leaves the shared
    // list empty while the boxes are up.
    holding_messages = false;
    std::vector<HeldMessage> held;
    held.swap(held_messages);
    for (const HeldMessage& m : held)
        show_engine_message(m.flags, m.text.c_str());
}

int16_t show_engine_message(int16_t flags, const char* text)
{
    if (engine_messages_quiet != 0)
        return (flags & MESSAGE_ASK) ? -1 : 0;
    if (holding_messages && (flags & MESSAGE_ASK) == 0) {
        if (batch == 0) {
            // The text is copied because callers such as alloc_handle pass a local buffer that is
            // gone by the time the box shows.
            held_messages.push_back(HeldMessage{flags, text != nullptr ? text : ""});
            return 0;
        }
        // A batch run shows its boxes at once (it may end at this one): the
        // held ones come first.
        show_held_engine_messages();
    }
    if ((flags & MESSAGE_NO_BEEP) == 0) MessageBeep(0);
    if (flags & MESSAGE_ASK) {
        int16_t answer = MessageBox(0, text, engine_message_caption, MB_TASKMODAL | MB_ICONQUESTION | MB_OKCANCEL);
        // A result of 0, which MessageBox gives when it cannot show the box, counts as OK.
        return (answer == IDOK || answer == IDYES || answer == 0) ? 0 : -1;
    }
    MessageBox(0, text, engine_message_caption, MB_TASKMODAL | MB_ICONINFORMATION);
    return 0;
}

void show_info_box(const char* text)
{
    MessageBox(GetFocus(), text, "Encoder", MB_ICONINFORMATION);
}

void message_box_caption(const char* caption, const char* text)
{
    MessageBox(GetFocus(), text, caption, MB_ICONINFORMATION);
}

void sound_alert(int16_t)
{
    MessageBeep(0);
}

int16_t set_wait_cursor(int16_t on, const char*)
{
    if (on != 0) {
        // Without this test a second call would keep the hourglass as arrow_cursor, and the arrow
        // could not be put back.
        if (wait_cursor_set == 0) {
            wait_cursor_set = 1;
            arrow_cursor = SetClassWord(main_window, GCW_HCURSOR, hourglass_cursor);
        }
    } else {
        SetClassWord(main_window, GCW_HCURSOR, arrow_cursor);
        wait_cursor_set = 0;
    }
    return poll_events();
}

void set_hourglass_cursor()
{
    SetCursor(hourglass_cursor);
}

void restore_class_cursor()
{
    SetCursor(GetClassWord(main_window, GCW_HCURSOR));
}

void show_windows_help() { open_help_viewer(); }

int16_t open_help_viewer() { return run_help_viewer(0); }
