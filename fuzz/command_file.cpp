// The command-file and parameter-entry readers on any file.
//   byte 0: 0 command file (@file), 1 the body of a named entry, 2 the entry
//           list of a parameter file, 3 the search for the entry "entry"
//           and its text window
//   rest:   the file
// Files that end the process by design (makepar, makemig, batch runs) are
// left out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "files/entry_search.h"
#include "files/keyword_frame.h"
#include "files/startup_args.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (fuzz_support::holds_word(data, size, "makepar") || fuzz_support::holds_word(data, size, "makemig") ||
        fuzz_support::holds_word(data, size, "batch"))
        return 0;
    fuzz_support::start_program_state();
    const std::string path = fuzz_support::write_input("cmds.par", data + 1, size - 1);
    FILE* stream = file_open(path.c_str(), "r");
    if (stream == nullptr)
        return 0;
    switch (data[0] % 4) {
    case 0:
        read_command_file(stream, MODE_COMMAND_LINE);   // closes the stream
        return 0;
    case 1:
        read_command_file(stream, MODE_STARTUP_ENTRY);
        return 0;
    case 2: {
        EntryChoice* choices[MAX_ENTRY_CHOICES];
        static EntryChoice records[MAX_ENTRY_CHOICES];
        for (int i = 0; i < MAX_ENTRY_CHOICES; ++i)
            choices[i] = &records[i];
        collect_file_entries(stream, choices, nullptr);
        break;
    }
    default:
        if (collect_file_entries(stream, nullptr, "entry") == -1) {
            static char window[20 * 80];
            copy_entry_text(stream, window, 20, 0, 0);
        }
        break;
    }
    std::fclose(stream);
    return 0;
}
