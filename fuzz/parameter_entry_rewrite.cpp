// Fuzz target: the parameter-entry rewrite over an old parameter file of any
// bytes (long lines, CR-LF, braces in comments, no final line end), for one
// entry and for a grid's entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "files/parameter_entry_file.h"
#include "platform/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    headless::reset();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelgrave-fuzz-entry-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "fuzz.par").string();
    auto put_input = [&] {
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    };
    put_input();
    rewrite_parameter_file(
        path.c_str(), "target", [] { return true; },
        [](FILE* out) { return std::fputs("target {\n  }\n", out) >= 0; });
    // A grid's rewrite, which drops every entry of its names.
    put_input();
    rewrite_parameter_entries(
        path.c_str(), {"target", "target_00", "target_01"}, [](const std::string&) { return true; },
        [](FILE* out) { return std::fputs("target_00 {\n  }\ntarget_01 {\n  }\n", out) >= 0; });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    headless::reset();
    return 0;
}
