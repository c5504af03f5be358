// Test support for the program spine: a clean platform and program state, a
// test calculation routine, and running WinMain with arguments.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "shell/deferred_commands.h"
#include "services/display_hooks.h"
#include "shell/engine_loop.h"
#include "shell/events.h"
#include "services/later_routines.h"
#include "services/neighbour_services.h"
#include "shell/startup.h"
#include "support/scratch_dir.h"

namespace spine_test {

// A scratch directory removed at the end of the test.
struct TempDir : test_support::ScratchDir {
    TempDir() : test_support::ScratchDir("loop") {}
};

// A whole GIF87a file of one white pixel: what a restore or a 3D transform
// reads to its end.  `cut` bytes are left off its end.
inline std::string one_pixel_gif(size_t cut = 0)
{
    static const unsigned char bytes[] = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                                          0, 0, 0, 255, 255, 255, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0,
                                          2, 2, 0x44, 1, 0, ';'};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes - cut);
}

// The test calculation routine: plots (col + row) % 256 row by row through
// plot_hook, counts every write per pixel, polls events every `rows_per_poll`
// rows and, when an event is pending, keeps the next row and leaves the
// image resumable (calc_status 2); a resumed image goes on at the kept row.
struct TestCalculation {
    int rows_per_poll = 4;
    int16_t resume_row = 0;
    std::vector<int> writes;     // per pixel
    int calls = 0;
    int interruptions = 0;
    // Called on entry (before drawing) and when the image is complete.
    std::function<void()> on_start;
    std::function<void()> on_complete;

    int16_t run()
    {
        ++calls;
        if (on_start)
            on_start();
        int16_t start = 0;
        const size_t pixels = size_t(xdots) * size_t(ydots);
        if (calc_status == 2 && writes.size() == pixels)
            start = resume_row;
        else
            writes.assign(pixels, 0);
        calc_status = 1;
        int countdown = rows_per_poll;
        for (int16_t row = start; row < ydots; ++row) {
            for (int16_t col = 0; col < xdots; ++col) {
                plot_hook(col, row, int16_t((col + row) % 256));
                ++writes[size_t(row) * size_t(xdots) + size_t(col)];
            }
            if (--countdown <= 0) {
                countdown = rows_per_poll;
                if (row + 1 < ydots && poll_events() != 0) {
                    resume_row = int16_t(row + 1);
                    calc_status = 2;
                    ++interruptions;
                    return -1;
                }
            }
        }
        calc_status = 4;
        if (on_complete)
            on_complete();
        return 0;
    }
};

TestCalculation& test_calculation();
int16_t run_test_calculation();

// Commands that reached the executor without a handler of this build.
std::vector<int>& other_commands();

// Resets the platform and the program state the spine drives, installs the
// test calculation and quiet stand-ins for help and history.
void reset_program_state();

// Runs WinMain with the given arguments (after argv[0]); returns its result.
int run_program(std::vector<std::string> args);

// Posts the exit command to the main window (the loop then returns).
void post_exit();

} // namespace spine_test
