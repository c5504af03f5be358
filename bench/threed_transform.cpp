// The 3D transform of a 1024 x 768 256-colour GIF (ms per image): fill 0,
// 2 and 6, and with DKB/POV-Ray scene output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/engine_state.h"
#include "files/gif_reader.h"
#include "files/gif_writer.h"
#include "files/keyword_rows_files.h"
#include "files/keyword_state.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/memory.h"
#include "platform/windows.h"
#include "shell/dib.h"
#include "shell/display_hooks.h"
#include "shell/display_state.h"
#include "shell/global_blocks.h"
#include "shell/later_routines.h"
#include "shell/memory_manager.h"
#include "shell/palette.h"
#include "files/keyword_rows_3d.h"
#include "shell/engine_loop.h"
#include "special/stereo_passes.h"
#include "special/threed_scene.h"
#include "special/threed_state.h"
#include "special/threed_transform.h"

namespace {

int16_t no_event() { return 0; }

LRESULT plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProc(window, message, wparam, lparam);
}

struct Scratch {
    std::string dir;
    std::string file;
    Scratch()
    {
        char tmpl[] = "/tmp/pelgrave-bench-3d-XXXXXX";
        dir = mkdtemp(tmpl);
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
        wc.lpszClassName = "ThreeDBench";
        RegisterClass(&wc);
        main_window = CreateWindow("ThreeDBench", "gif", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, 0, nullptr);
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
                seed = seed * 1103515245u + 12345u;
                int v = ((x / 7) ^ (y / 5)) + ((seed >> 28) == 0 ? int(seed >> 20) : 0);
                dib_put_pixel(x, y, int16_t(v & 255));
            }
        batch = 1;
        savename_hold = 1;
        savename_reused = 1;
        overwrite = 1;
        char name[80];
        std::snprintf(name, sizeof name, "%s", file.c_str());
        save_image_file(name);
        chdir(dir.c_str());   // the scene files go here
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

void transform_image(benchmark::State& state, int16_t filltype, int16_t ray)
{
    Scratch& s = scratch();
    reset_3d_settings();
    threed_settings.filltype = filltype;
    threed_ray = ray;
    display_3d = 1;
    threed_mode = 1;
    for (auto _ : state) {
        std::snprintf(restore_name, sizeof restore_name, "%s", s.file.c_str());
        std::snprintf(ray_name, sizeof ray_name, "bench");
        xdots = 1024;
        ydots = 768;
        row_output_counter = 0;
        row_output_hook = threed_transform_row;
        if (run_stereo_passes(gif_read_image) != 0)
            state.SkipWithError("transform failed");
        if (ray != 0)
            std::filesystem::remove(s.dir + "/bench.ray");
    }
    threed_ray = 0;
    display_3d = 0;
    threed_mode = 0;
}

void BM_ThreeDFill0(benchmark::State& state) { transform_image(state, 0, 0); }
void BM_ThreeDFill2(benchmark::State& state) { transform_image(state, 2, 0); }
void BM_ThreeDFill6(benchmark::State& state) { transform_image(state, 6, 0); }
void BM_ThreeDRay1(benchmark::State& state) { transform_image(state, 2, 1); }
BENCHMARK(BM_ThreeDFill0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeDFill2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeDFill6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeDRay1)->Unit(benchmark::kMillisecond);

} // namespace
