// Fuzz target: the "kelvaron.cfg" rewrite over an old configuration file of
// any bytes (long lines, no line ends, NULs), with table lines inside and
// beyond it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/video_mode_list.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "services/video_mode_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    headless::reset();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelgrave-fuzz-cfg-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (FILE* f = std::fopen((dir / "kelvaron.cfg").string().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    VideoModeEntry e{};
    std::memcpy(e.name, "Fuzz mode", 10);
    std::memcpy(e.comment, "comment", 8);
    e.key = 1090;
    e.dot_mode = 2028;
    e.xdots = 640;
    e.ydots = 480;
    e.colors = 256;
    video_mode_table = {e, e, e};
    video_mode_config_lines = {1, int16_t(size % 7 + 2), 30000};
    set_test_environment("PATH", dir.string().c_str());
    write_video_config();
    clear_test_environment();
    video_mode_table.clear();
    video_mode_config_lines.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    headless::reset();
    return 0;
}
