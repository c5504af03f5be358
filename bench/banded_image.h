// A 1024 x 768 256-colour image with banded noise in a headless window,
// saved as a GIF in a scratch directory: the image of the GIF and 3D
// benchmarks.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "state/engine_state.h"
#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "files/keyword_rows_files.h"
#include "state/keyword_state.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/global_blocks.h"
#include "services/later_routines.h"
#include "services/memory_manager.h"
#include "services/palette.h"

namespace bench_image {

// Installed below as both event hooks; it returns 0 at once, so even the waiting hook cannot block
// a benchmark.
inline 
int16_t no_event() { return 0; }

inline LRESULT plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProc(window, message, wparam, lparam);
}

// The scratch directory holds the image saved as bench.gif.
struct Scratch {
    std::string dir;
    std::string file;
    // The engine state set here is global: a second Scratch resets what the first one set up, and
    // only the directory belongs to the object.
    explicit Scratch(const char* tag)
    {
        std::string tmpl = std::string("/tmp/pelgrave-bench-") + tag + "-XXXXXX";
        // mkdtemp rewrites the six X's in place, so it needs the string's writable buffer.
        dir = mkdtemp(tmpl.data());
        file = dir + "/bench.gif";
        headless::reset();
        reset_window_manager();
        reset_memory();
        global_blocks_ready = 0;
        clear_handle_table();
        set_display_colors(256);
        palette_device = 1;
        device_colors = 256;
        poll_events = no_event;
        wait_for_event = no_event;
        WNDCLASS wc;
        wc.lpfnWndProc = plain_window_proc;
        wc.lpszClassName = "GifBench";
        RegisterClass(&wc);
        main_window = CreateWindow("GifBench", "gif", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
        create_logical_palette();
        init_bitmap_header();
        xdots = 1024;
        ydots = 768;
        color_count = 256;
        setup_image_buffer(0);
        // A smooth picture with noise in it, like a fractal's bands.
        uint32_t seed = 1;
        for (int16_t y = 0; y < ydots; ++y)
            for (int16_t x = 0; x < xdots; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same picture
                // on each run.
                seed = seed * 1103515245u + 12345u;
                // Blocks 7 wide and 5 high share a base value of at most 255. About one pixel in
                // 16 has its top four seed bits zero, which keeps the added seed >> 20 below 256.
                // The mask then wraps the sum: base 14 at (70, 20) plus noise 250 is 264, stored
                // as 8.
                int v = ((x / 7) ^ (y / 5)) + ((seed >> 28) == 0 ? int(seed >> 20) : 0);
                dib_put_pixel(x, y, int16_t(v & 255));
            }
        batch = 1;
        savename_hold = 1;
        savename_reused = 1;
        overwrite = 1;
        char name[80];
        // The path is 37 characters plus the tag, so a tag of up to 42 fits with the final null.
        std::snprintf(name, sizeof name, "%s", file.c_str());
        save_image_file(name);
    }
    ~Scratch()
    {
        // With an error_code, remove_all reports a file system failure instead of throwing out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace bench_image
