// Nanoseconds per pixel written through write_pixel_hook into the image
// bitmap, 640 x 480, at 256 and 16 colours (pacing included).
#include <benchmark/benchmark.h>

#include <vector>

#include "state/engine_state.h"
#include "services/dib.h"
#include "services/display_hooks.h"
#include "state/display_state.h"
#include "services/later_routines.h"

namespace {

// Fills the image bitmap from top to bottom, one hook call per pixel, with events answered by a
// poll that returns 0. The engine keeps its image in globals, so the order in write_image matters:
// size and colours first, then the geometry, then the buffer, then the hooks.
int16_t quiet_poll() { return 0; }

void write_image(benchmark::State& state)
{
    poll_events = quiet_poll;
    main_window = 0;
    xdots = 640;
    ydots = 480;
    color_count = int16_t(state.range(0));
    // Has to follow xdots, ydots and color_count and come before the vector, which takes its
    // length from image_bytes.
    compute_bitmap_geometry();
    std::vector<uint8_t> bits(static_cast<size_t>(image_bytes));
    image_bits = bits.data();
    reset_display_hooks();
    pixel_by_pixel = 0;
    // Runs on from row to row and wraps within int16_t, so the hook also gets values above the
    // colour count and negative ones.
    int16_t color = 0;
    for (auto _ : state) {
        for (int16_t y = 0; y < 480; ++y)
            for (int16_t x = 0; x < 640; ++x)
                write_pixel_hook(x, y, color++);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    // The vector dies on return, and the global must not keep pointing into it.
    image_bits = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
    // The inverted rate is seconds per pixel: 307,200 pixels in 0.6144 ms give 2e-9, shown as 2n.
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * 640 * 480,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(write_image)->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond);
