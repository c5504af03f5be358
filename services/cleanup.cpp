#include "services/cleanup.h"

#include <cstdio>
#include <cstdlib>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "state/run_state.h"
#include "platform/runtime.h"
#include "platform/windows.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "services/messages.h"
#include "services/neighbour_services.h"
#include "services/service_hooks.h"
#include "services/text/text_window.h"

namespace {

void free_if_set(int16_t& handle)
{
    if (handle != 0) {
        free_handle(handle);
        handle = 0;
    }
}

}  // namespace

void free_evolver_boxes()
{
    free_if_set(param_box_handle);
    free_if_set(image_box_handle);
}

void end_program_cleanup(int16_t status)
{
    // A batch job that ends the run during the start-up processing (makepar)
    // still says what that processing held back (a kvsetup.ini not read, a
    // refused argument of it).
    if (batch != 0)
        show_held_engine_messages();
    // A list of notes still open is put in place (its failure counts).
    neighbours.close_sound_file();
    if (batch != 0 && status == BATCH_SAVED && batch_write_failed != 0)
        status = BATCH_NOT_SAVED;
    // 1: the resume buffer (the engine frees it when there is one).
    neighbours.resume_free();

    // 2: the evolver's saved record and gene table, then its box save areas.
    free_if_set(saved_evolver_info_handle);
    free_if_set(gene_table_handle);
    free_evolver_boxes();

    // 3: the image-history ring and the evolver's gene copy.
    free_if_set(history_ring);
    free_if_set(gene_save_handle);

    // 4: disk video and the text window.
    disk_video_end();
    text_cleanup_hook();

    // 5: whatever is left is reported and freed (its file deleted).
    release_leaked_handles();

    // 6: the windows close, the private directory goes, the process ends.
    if (text_window_handle != 0 && IsWindow(text_window_handle))
        DestroyWindow(text_window_handle);
    if (main_window != 0 && IsWindow(main_window))
        DestroyWindow(main_window);
    remove_private_temp_dir();
    std::fflush(nullptr);
    std::_Exit(status);
}
