// Fuzz target: measuring a formula, L-system or IFS entry for the value
// form's scrolling box (tabs, comments, braces, Ctrl-Z, no end).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "services/text/text_value_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* stream = std::tmpfile();
    if (stream == nullptr)
        return 0;
    std::fwrite(data, 1, size, stream);
    std::rewind(stream);
    measure_entry_lines(stream);
    std::fclose(stream);
    return 0;
}
