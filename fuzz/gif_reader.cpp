// The GIF reader: any file shown into the image bitmap as a restore shows
// it (header, colour tables, the block walk, the decoder, the row outputs).
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "state/engine_state.h"
#include "files/gif_reader.h"
#include "state/keyword_state.h"
#include "fuzz/support/fuzz_support.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    const std::string path = fuzz_support::write_input("in.gif", data, size);
    std::snprintf(restore_name, sizeof restore_name, "%s", path.c_str());
    // The bitmap as the header asks for it, within what a restore allows.
    int16_t width = 64, height = 48;
    if (size >= 10) {
        width = int16_t(std::clamp(data[6] | (data[7] << 8), 1, 1024));
        height = int16_t(std::clamp(data[8] | (data[9] << 8), 1, 1024));
    }
    xdots = width;
    ydots = height;
    const int table = size >= 11 ? 2 << (data[10] & 7) : 256;
    color_count = table > 16 ? 256 : table >= 3 ? 16 : 2;
    if (setup_image_buffer(0) == 0)
        return 0;
    row_output_counter = 0;
    row_output_hook = dib_out_line;
    gif_read_image();
    return 0;
}
