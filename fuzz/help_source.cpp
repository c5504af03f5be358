// Fuzz target: the help compiler's reading of its source language.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/help_core/help_compiler.h"
#include "files/help_core/help_labels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const HelpLabelInfo registry[] = {{"L0", 0, HELP_KIND_SCREEN}, {"L1", 1, HELP_KIND_FORMULA}};
    const std::string text(reinterpret_cast<const char*>(data), size);
    help_compile({HelpSourceFile{"fuzz.hsrc", text}}, registry, 2);
    return 0;
}
