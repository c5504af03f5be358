// The keyword parser on one argument, in each of its modes.
//   byte 0: the mode (command line, kvsetup.ini, parameter entry, start-up entry)
//   rest:   the argument text
// Arguments that end the process by design (makepar, the piece joiner
// makemig, and batch runs, which end at the first refused argument) are
// left out.
#include <cstdint>
#include <string>

#include "files/keyword_frame.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2001)
        return 0;
    if (fuzz_support::holds_word(data, size, "makepar") || fuzz_support::holds_word(data, size, "makemig") ||
        fuzz_support::holds_word(data, size, "batch"))
        return 0;
    fuzz_support::start_program_state();
    const int16_t mode = int16_t(data[0] % 4);
    std::string argument(reinterpret_cast<const char*>(data + 1), size - 1);
    argument = argument.c_str();   // up to the first NUL, as a command-line argument is
    process_keyword(argument.data(), mode);
    return 0;
}
