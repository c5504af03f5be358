// The whole kvsetup.ini on any bytes: its keyword lines (those before the
// first section and of [kelvaron]) as start-up reads them, the [Pelgrave]
// window settings as the main window reads them, the key lists of both
// sections, and one settings write, which keeps every other byte.  Files
// whose keywords end the process by design (makepar, makemig, batch runs)
// get only the window's part.
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/keyword_frame.h"
#include "files/startup_args.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "shell/ini_settings.h"
#include "state/display_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    const std::string path = fuzz_support::write_input("kvsetup.ini", data, size);
    if (!fuzz_support::holds_word(data, size, "makepar") && !fuzz_support::holds_word(data, size, "makemig") &&
        !fuzz_support::holds_word(data, size, "batch")) {
        if (FILE* stream = file_open(path.c_str(), "r"))
            read_command_file(stream, MODE_SETUP_INI);   // closes the stream
    }
    std::snprintf(ini_path, sizeof ini_path, "%s", path.c_str());
    read_window_settings(main_window);
    for (const char* section : {"Pelgrave", "kelvaron"}) {
        char keys[2048];
        GetPrivateProfileString(section, nullptr, "", keys, sizeof keys, path.c_str());
    }
    ini_write_window_position(main_window, "PelgravePosition");
    ini_path[0] = '\0';
    return 0;
}
