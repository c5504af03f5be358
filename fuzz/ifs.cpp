// The IFS reader on any IFS file; the entry read is "t".
#include <cstdint>
#include <cstdio>

#include "files/ifs_reader.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    static bool started = false;
    if (!started) {
        started = true;
        // The folder lasts as long as the process, so the path is set only once; this target
        // writes no file of that name there.
        std::snprintf(parmfile, sizeof parmfile, "%s/none.par", fuzz_support::scratch_dir().c_str());
    }
    const std::string path = fuzz_support::write_input("in.ifs", data, size);
    std::snprintf(ifsfile, sizeof ifsfile, "%s", path.c_str());
    std::snprintf(ifs_name, sizeof ifs_name, "t");
    read_ifs_definition();
    // The reader's result is not looked at, so this runs after a refused entry as well as a good
    // one.
    free_ifs_definition();
    return 0;
}
