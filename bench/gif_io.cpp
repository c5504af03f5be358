// Saving and restoring a 1024 x 768 256-colour image as GIF, and saving it
// in 16 colours, whose rows are read from packed pixels (ms each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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

// The scratch object is built on the first call and then shared, so the benchmarks work with the
// same file path and directory.
Scratch& scratch()
{
    static Scratch s("gif");
    return s;
}

void BM_SaveGif1024x768(benchmark::State& state)
{
    Scratch& s = scratch();
    for (auto _ : state) {
        // The path is copied afresh for each save into a writable buffer, and has to fit in 79
        // characters plus the terminator.
        char name[80];
        std::snprintf(name, sizeof name, "%s", s.file.c_str());
        if (save_image_file(name) != 0)
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveGif1024x768)->Unit(benchmark::kMillisecond);

// Saves the shared picture reduced to 16 colours. The reduction and the return to 256 colours lie
// outside the timed loop.
void BM_SaveGif1024x768Colours16(benchmark::State& state)
{
    Scratch& s = scratch();
    // The picture's rows, kept to put back in 256 colours afterwards.
    std::vector<uint8_t> rows(size_t(xdots) * size_t(ydots));
    // Copies the picture out before put_rows sets up the image buffer again; row y starts at y *
    // xdots, and the last column, xdots - 1, is included.
    for (int16_t y = 0; y < ydots; ++y)
        dib_get_row(y, 0, int16_t(xdots - 1), rows.data() + size_t(y) * size_t(xdots));
    // Sets the colour count and buffer first, then writes each pixel modulo that count: 200
    // becomes 8 in 16 colours. With 256 every byte stays as it was, so the same routine restores
    // the picture.
    auto put_rows = [&](int16_t colors) {
        color_count = colors;
        setup_image_buffer(0);
        std::vector<uint8_t> row(static_cast<size_t>(xdots));
        for (int16_t y = 0; y < ydots; ++y) {
            for (int16_t x = 0; x < xdots; ++x)
                row[size_t(x)] = uint8_t(rows[size_t(y) * size_t(xdots) + size_t(x)] % colors);
            dib_put_row(y, 0, int16_t(xdots - 1), row.data());
        }
    };
    put_rows(16);
    // A separate name keeps this save from replacing the file that the restore benchmark reads.
    const std::string file = s.dir + "/bench16.gif";
    for (auto _ : state) {
        char name[80];
        std::snprintf(name, sizeof name, "%s", file.c_str());
        if (save_image_file(name) != 0)
            state.SkipWithError("save failed");
    }
    put_rows(256);
}
BENCHMARK(BM_SaveGif1024x768Colours16)->Unit(benchmark::kMillisecond);

void BM_RestoreGif1024x768(benchmark::State& state)
{
    Scratch& s = scratch();
    for (auto _ : state) {
        // The reader takes no arguments, so the file name, row counter and row hook are set
        // through globals before every read; the counter starts each image at zero.
        std::snprintf(restore_name, sizeof restore_name, "%s", s.file.c_str());
        row_output_counter = 0;
        row_output_hook = dib_out_line;
        if (gif_read_image() != 0)
            state.SkipWithError("restore failed");
    }
}
BENCHMARK(BM_RestoreGif1024x768)->Unit(benchmark::kMillisecond);

} // namespace
