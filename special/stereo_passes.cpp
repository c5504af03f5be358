/*
 * Draws a 3D image once or once per eye, choosing the eye before each pass and finishing that
 * pass's output before the next begins. The second pass runs only if the first succeeded, so its
 * result replaces a 0.
 */
#include "special/stereo_passes.h"

#include "state/engine_state.h"
#include "files/keyword_rows_3d.h"
#include "files/keyword_rows_view.h"
#include "formulas/type_table.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "state/display_state.h"
#include "state/run_state.h"
#include "services/messages.h"
#include "special/threed_plot.h"
#include "special/threed_state.h"

namespace {

int16_t one_pass(int16_t (*routine)())
{
    setup_glasses_plot();
    plot_hook = threed_plot_hook;
    int16_t result = routine();
    if (end_of_image_routine != nullptr) {
        const EndOfImageRoutine end = end_of_image_routine;
        // Cleared before the call so that the same end routine is not left set for the second
        // eye's pass.
        end_of_image_routine = nullptr;
        // An output that the end could not complete fails the pass.
        const int16_t ended = end();
        // A failure of the drawing itself takes precedence over the end routine's result.
        if (result == 0)
            result = ended;
    }
    return result;
}

}  // namespace

int16_t run_stereo_passes(int16_t (*routine)())
{
    const int16_t stereo = glasses_stereo;
    current_eye = stereo != 0 ? 1 : 0;
    int16_t result = one_pass(routine);
    // One pass has already drawn both eyes here, so the request is cleared and no second pass
    // follows.
    if (two_eyes != 0 && stereo < 3)
        two_eyes = 0;
    else if (stereo != 0 && result == 0 && threed_mode != 0) {
        if (stereo == 3) {
            // The box stands over the whole left image: the rows not yet
            // shown are painted before it waits.
            repaint_image();
            if (main_window != 0)
                UpdateWindow(main_window);
            show_engine_message(0, "First (Left Eye) image is complete");
            setup_image_buffer(0);
        }
        current_eye = 2;
        // Types with this flag have their image set-up run again, so the right eye does not start
        // from what the left pass left behind.
        if (current_type_entry != nullptr && (current_type_entry->fractal_flags & 0x20) != 0 &&
            current_type_entry->image_setup != nullptr)
            current_type_entry->image_setup();
        result = one_pass(routine);
    }
    // The image was at most half the screen's width, so the full screen size is put back, even
    // after a failed pass.
    if (stereo == 4 && screen_xdots >= 2 * xdots) {
        xdots = screen_xdots;
        ydots = screen_ydots;
        screen_x_offset = screen_y_offset = 0;
        view_window_on = 0;
    }
    return result;
}
