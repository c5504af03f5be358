// Saving and restoring a 1024 x 768 256-colour image as GIF (ms each).
#include <benchmark/benchmark.h>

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
#include "bench/banded_image.h"

namespace {

using bench_image::Scratch;

Scratch& scratch()
{
    static Scratch s("gif");
    return s;
}

void BM_SaveGif1024x768(benchmark::State& state)
{
    Scratch& s = scratch();
    for (auto _ : state) {
        char name[80];
        std::snprintf(name, sizeof name, "%s", s.file.c_str());
        if (save_image_file(name) != 0)
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveGif1024x768)->Unit(benchmark::kMillisecond);

void BM_RestoreGif1024x768(benchmark::State& state)
{
    Scratch& s = scratch();
    for (auto _ : state) {
        std::snprintf(restore_name, sizeof restore_name, "%s", s.file.c_str());
        row_output_counter = 0;
        row_output_hook = dib_out_line;
        if (gif_read_image() != 0)
            state.SkipWithError("restore failed");
    }
}
BENCHMARK(BM_RestoreGif1024x768)->Unit(benchmark::kMillisecond);

} // namespace
