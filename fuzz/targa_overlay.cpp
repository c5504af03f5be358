// Fuzz target: an existing Targa file to draw over (targa_open_overlay's
// checks of the header, then the copy of its pixels).  The input is the file;
// the image to draw is 4 x 3.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "state/engine_state.h"
#include "files/keyword_rows_files.h"
#include "platform/headless.h"
#include "platform/runtime.h"
#include "services/later_routines.h"
#include "special/targa_service.h"
#include "special/targa_output.h"

namespace {

int16_t no_event() { return 0; }

const std::string& scratch()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/pelgrave-fuzz-tga-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made == nullptr)
            return std::string("/tmp/");
        static const std::string root = made;
        std::atexit([] { std::filesystem::remove_all(root); });
        return root + "/";
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        headless::reset();
        headless::set_batch_mode(true);
        poll_events = no_event;
        return true;
    }();
    (void)ready;
    std::snprintf(workdir, sizeof workdir, "%s", scratch().c_str());
    const std::string path = scratch() + "in.tga";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    xdots = 4;
    ydots = 3;
    targa_header_length = 18;
    if (targa_open_overlay("in.tga") == 0) {
        disk_video_put_targa_pixel(1, 1, 1, 2, 3);
        targa_service_discard();
        disk_video_end();
    }
    targa_overlay_copy_made = 0;
    std::remove(path.c_str());
    return 0;
}
