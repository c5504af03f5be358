// Fuzz target: the parameter-entry rewrite over an old parameter file of any
// bytes (long lines, CR-LF, braces in comments, no final line end).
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
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    rewrite_parameter_file(
        path.c_str(), "target", [] { return true; },
        [](FILE* out) { return std::fputs("target {\n  }\n", out) >= 0; });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    headless::reset();
    return 0;
}
