// A saved image restored through the program's own path: the settings
// blocks read and checked by the loader, the image buffer made for the
// file's size, then the image shown by the GIF reader.
#include <cstdint>
#include <cstdio>

#include "state/engine_state.h"
#include "engine/resume.h"
#include "files/gif_reader.h"
#include "state/keyword_state.h"
#include "fuzz/support/fuzz_support.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "shell/file_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    const std::string path = fuzz_support::write_input("restore.gif", data, size);
    std::snprintf(restore_name, sizeof restore_name, "%s", path.c_str());
    show_file = 1;
    if (load_image_file() >= 0) {
        row_output_counter = 0;
        row_output_hook = dib_out_line;
        gif_read_image();
    }
    if (resume_handle != 0)
        resume_free();
    return 0;
}
