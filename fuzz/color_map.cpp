// The colour-map reader on any .map file, and the map name it may name.
#include <cstdint>
#include <cstdio>

#include "files/color_map_files.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    const std::string path = fuzz_support::write_input("in.map", data, size);
    char name[file_name_size];
    std::snprintf(name, sizeof name, "%s", path.c_str());
    load_color_map_and_save(name);
    char kept[80] = {};
    std::string text(reinterpret_cast<const char*>(data), size);
    keep_map_file_name(text.c_str(), kept, sizeof kept);
    return 0;
}
