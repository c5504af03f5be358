// The 3D transform of a 1024 x 768 256-colour GIF (ms per image): fill 0,
// 2 and 6, and with DKB/POV-Ray scene output.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "bench/banded_image.h"
#include "files/keyword_rows_3d.h"
#include "shell/engine_loop.h"
#include "special/stereo_passes.h"
#include "special/threed_scene.h"
#include "special/threed_state.h"
#include "special/threed_transform.h"

namespace {

using bench_image::Scratch;

Scratch& scratch()
{
    // The Scratch is built on the first call and shared by later ones, while the working directory
    // is set again on each call.
    static Scratch s("3d");
    chdir(s.dir.c_str());   // the scene files go here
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
        // Names, size, row counter and hook are set again for each image, so what a pass leaves in
        // these globals does not reach the next one; this is timed too.
        std::snprintf(restore_name, sizeof restore_name, "%s", s.file.c_str());
        std::snprintf(ray_name, sizeof ray_name, "bench");
        xdots = 1024;
        ydots = 768;
        row_output_counter = 0;
        row_output_hook = threed_transform_row;
        if (run_stereo_passes(gif_read_image) != 0)
            state.SkipWithError("transform failed");
        // The relative name set above puts the scene in the scratch directory; it is removed so
        // that each image starts without the last one's file.
        if (ray != 0)
            std::filesystem::remove(s.dir + "/bench.ray");
    }
    // These globals outlive the benchmark, so they go back to 0 for whatever runs next in the
    // process.
    threed_ray = 0;
    display_3d = 0;
    threed_mode = 0;
}

void BM_ThreeDFill0(benchmark::State& state) { transform_image(state, 0, 0); }
void BM_ThreeDFill2(benchmark::State& state) { transform_image(state, 2, 0); }
void BM_ThreeDFill6(benchmark::State& state) { transform_image(state, 6, 0); }
// Keeps fill 2, so it differs from BM_ThreeDFill2 only in the ray setting.
void BM_ThreeDRay1(benchmark::State& state) { transform_image(state, 2, 1); }
BENCHMARK(BM_ThreeDFill0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeDFill2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeDFill6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeDRay1)->Unit(benchmark::kMillisecond);

} // namespace
