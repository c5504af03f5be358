// Fuzz target: the entry chooser's readers of an entry file: the measure of
// an entry for its detail view and the body start of a parameter-set line
// (tabs, comments, braces, Ctrl-Z, no end).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "screens/entry_chooser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* stream = std::tmpfile();
    if (stream == nullptr)
        return 0;
    std::fwrite(data, 1, size, stream);
    std::rewind(stream);
    measure_entry(stream);
    std::rewind(stream);
    char body[57];
    entry_body_start(stream, body);
    std::fclose(stream);
    return 0;
}
