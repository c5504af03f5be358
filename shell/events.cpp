#include "shell/events.h"

#include "engine/watch.h"
#include "state/keyword_state.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/windows.h"
#include "services/cleanup.h"
#include "state/display_state.h"
#include "shell/engine_loop.h"
#include "services/later_routines.h"
#include "services/neighbour_services.h"
#include "services/text/text_screens.h"
#include "services/text/text_window.h"

int16_t zoom_dragging = 0;
int16_t zoom_box_shown = 0;
HACCEL accelerator_table = 0;

int16_t action_sum_s3()
{
    if (orbit_requested != 0)
        return ORBIT_KEY;
    return int16_t(cycling_active + print_requested + save_requested + load_requested + reinit_requested +
                   quit_requested + calc_requested + command_pending);
}

int16_t action_sum_s2()
{
    if (orbit_requested != 0)
        return ORBIT_KEY;
    return int16_t(action_sum_s3() + starfield_requested);
}

int16_t action_sum_s1()
{
    if (orbit_requested != 0)
        return ORBIT_KEY;
    return int16_t(action_sum_s2() + resume_requested);
}

namespace {

// The idle wait: sleeps on the display's input queue instead of looking at
// the message queue again and again.  Inputs held back for a later look and
// a display from which no input can come are left to GetMessage.
void sleep_until_input()
{
    MSG peek;
    while (!PeekMessage(&peek, 0, 0, 0, PM_NOREMOVE)) {
        if (script::held_inputs() != 0 || !display::current().input_may_come())
            return;
        display::input_queue().wait_any(60000);
    }
}

} // namespace

int16_t poll_events_body()
{
    if (text_window_state == 2 || screen_stack_depth >= 0)
        return neighbours.text_poll_key(poll_mode == 0 ? 1 : 0);

    // A command waits for the engine loop to run it: the caller stops, and
    // the messages after it stay in the queue (not even looked at, which
    // would address a key to the window that has the focus now) for the
    // screen or dialog the command opens.  Taken here, a key typed ahead
    // would reach the main window instead: an arrow or a letter lost, or a
    // further command that replaces the one waiting.
    if (command_pending != 0)
        return action_sum_s1();

    MSG msg;
    if (poll_mode == 1 && !PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE))
        return action_sum_s1();

    // Each pass takes exactly one message before it looks at the flags.
    for (;;) {
        if (poll_mode == 0)
            sleep_until_input();
        if (!GetMessage(&msg, 0, 0, 0)) {
            if (poll_mode == 0)
                quit_requested = 1;
            return action_sum_s3();
        }
        if (!TranslateAccelerator(main_window, accelerator_table, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        neighbours.close_tool_windows();
        if (zoom_dragging != 0 || zoom_box_shown != 0)
            continue;   // a calculation pauses here until the box is gone
        int16_t sum = action_sum_s2();
        if (poll_mode == 1 || sum != 0)
            return sum;
    }
}

int16_t wait_for_event_body()
{
    if (orbit_requested != 0) {
        orbit_requested = 0;
        return ORBIT_KEY;
    }
    // A request already made (a command taken by the last poll) is served
    // without waiting for a further message.
    int16_t asked = action_sum_s2();
    if (asked != 0)
        return asked;
    // A batch run never waits for input: it ends without a saved image.
    if (batch != 0)
        end_program_cleanup(BATCH_NOT_SAVED);
    poll_mode = 0;
    int16_t r = poll_events();
    poll_mode = 1;
    return r;
}

int16_t poll_engine_keys_body()
{
    int16_t r = poll_events();
    if (r == 0)
        return 0;
    if (r != ORBIT_KEY && r != 'O')
        return -1;
    if (orbit_requested != 0) {
        orbit_requested = 0;
    } else {
        poll_mode = 0;
        poll_events();
        poll_mode = 1;
    }
    if (dot_mode != 11)
        show_orbit = int16_t(1 - show_orbit);
    return 0;
}
