// A saved image restored as makepar restores it, then its parameter entry
// written and read back: the settings the loader took from the record, within
// their ranges, are written as values the keywords take again, so the entry
// read back and written again holds the same settings
// (tests/support/entry_readback.h).  (The corpus holds images
// whose records were changed with fuzz/support/patch_record.py.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "files/entry_search.h"
#include "files/image_load.h"
#include "files/keyword_frame.h"
#include "files/keyword_rows_files.h"
#include "files/parameter_save.h"
#include "files/setting_ranges.h"
#include "files/startup_args.h"
#include "fuzz/support/fuzz_support.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "support/entry_readback.h"

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The makepar job's writing, for the image loaded (its size) or read back.
std::string write_entry(const std::string& par, int16_t width, int16_t height)
{
    std::remove(par.c_str());
    xdots = width;
    ydots = height;
    set_up_image_for_entry();
    std::snprintf(parmfile, sizeof parmfile, "%s", par.c_str());
    std::strcpy(par_entry_name, "e");
    if (makepar_save_entry(parmfile, par_entry_name) != 0)
        return "";
    return file_text(par);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    makepar_colors_only = 0;
    // The size a batch run draws at without a size in kvsetup.ini, for an
    // image of no usable size (not the size the last input left).
    xdots = 200;
    ydots = 150;
    const std::string gif = fuzz_support::write_input("restore.gif", data, size);
    const std::string par = fuzz_support::scratch_dir() + "/restore.par";
    makepar_mode = 1;
    std::snprintf(restore_name, sizeof restore_name, "%s", gif.c_str());
    if (load_image_settings_for_makepar(restore_name) != 0) {
        makepar_mode = 0;
        return 0;   // the job ends there, writing nothing
    }
    int16_t width = xdots, height = ydots;
    if (setting_range::image_size.holds(file_xdots) && setting_range::image_size.holds(file_ydots)) {
        width = file_xdots;
        height = file_ydots;
    }
    const int16_t colors = file_colors;
    const std::string first = write_entry(par, width, height);

    // Read back from the program's defaults, then written again (no image
    // drawn yet, as in a run that reads the entry).
    fuzz_support::reset_program_state();
    calc_status = -1;
    makepar_mode = 1;
    std::snprintf(restore_name, sizeof restore_name, "%s", gif.c_str());
    file_colors = colors;
    std::string where = par;
    FILE* stream = nullptr;
    if (!first.empty() && find_file_entry(where, "e", &stream, ENTRY_PAR) == 0 && stream != nullptr) {
        read_command_file(stream, MODE_STARTUP_ENTRY);
        const std::string second = write_entry(par, width, height);
        const std::string difference = entry_readback::difference(first, second);
        if (!difference.empty())
            fuzz_support::fail("The entry does not read back: " + difference + ".\nWritten:\n" + first +
                               "\nRead back and written again:\n" + second + "\n");
    } else if (!first.empty()) {
        fuzz_support::fail("The entry written cannot be found:\n" + first + "\n");
    }
    makepar_mode = 0;
    std::remove(par.c_str());
    return 0;
}
