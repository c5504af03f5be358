/*
 * Gives the fuzz targets a private scratch folder, input files on disk and a program state that
 * starts alike for each input. A target calls start_program_state first: the first call in a
 * process builds the headless window, palette and hooks, and later calls only reset settings.
 * Inputs go into a folder made on first use and removed at normal exit. Failures are reported and
 * then abort the process, so the fuzzer keeps the input.
 */
#include "fuzz/support/fuzz_support.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "files/startup_args.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "services/neighbour_services.h"
#include "services/palette.h"
#include "support/headless_window.h"

namespace fuzz_support {

namespace {

// The scratch folder, in the system's temporary folder ($TMPDIR when it is
// set: a memory file system there spares the disk the writes each input
// makes).
std::string make_scratch()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string tmpl = (ec ? std::filesystem::path("/tmp") : base) / "pelgrave-fuzz-XXXXXX";
    // mkdtemp replaces the six X's in place, which is why it is handed the string's own writable
    // buffer.
    const char* made = mkdtemp(tmpl.data());
    if (made == nullptr) {
        std::perror("pelgrave fuzz: mkdtemp");
        std::abort();
    }
    std::string dir = made;
    // The exit handler cannot capture, so the path lives in a static; it is built before the
    // handler is registered and therefore outlives it. An abort runs no exit handlers and leaves
    // the folder behind.
    static std::string to_remove;
    to_remove = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(to_remove, ec);
    });
    return dir;
}

int16_t quiet_poll() { return 0; }
int16_t quiet_wait() { return 0; }

bool started = false;

}  // namespace

void fail(const std::string& report)
{
    std::fputs(report.c_str(), stderr);
    if (const char* log = std::getenv("FUZZ_FAILURE_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fputs(report.c_str(), f);
            std::fputs("\n", f);
            std::fclose(f);
        }
    }
    std::abort();
}

const std::string& scratch_dir()
{
    static const std::string dir = make_scratch();
    return dir;
}

std::string write_input(const char* name, const uint8_t* data, size_t size)
{
    std::string path = scratch_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::abort();
    }
    // An empty input still leaves an empty file, since the open has already truncated any earlier
    // one.
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

void start_program_state()
{
    // The window, palette and bitmap header are made once per process; repeat calls take this
    // short way.
    if (started) {
        reset_program_state();
        return;
    }
    started = true;
    test_support::reset_headless_display();
    headless::set_batch_mode(false);
    test_support::open_main_window("PelgraveFuzz", "fuzz");
    create_logical_palette();
    init_bitmap_header();
    poll_events = quiet_poll;
    wait_for_event = quiet_wait;
    reset_fractal_defaults();
    set_default_options();
}

void reset_program_state()
{
    headless::clear_events();
    reset_file_faults();
    batch = 0;
    debugflag = 0;
    first_time_init = 0;
    set_default_options();
    reset_fractal_defaults();
}

bool holds_word(const uint8_t* data, size_t size, const char* word)
{
    const size_t n = std::strlen(word);
    // Written as i + n <= size because size - n would wrap for short inputs: 4 bytes against a
    // 7-letter word gives 7 <= 4, and the loop never runs. A match may lie inside a longer word,
    // in either case.
    for (size_t i = 0; i + n <= size; ++i) {
        size_t k = 0;
        while (k < n && std::tolower(data[i + k]) == std::tolower(static_cast<unsigned char>(word[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

}  // namespace fuzz_support
