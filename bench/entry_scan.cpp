// The entry scan and the formula entry's read as a fixed-point image's
// set-up makes them (the fit check, then the set-up's load), in ms:
//   - a formula entry of 100 MB of short lines, refused as too large;
//   - a small formula entry after one of 10 MB, found and compiled;
//   - the scan alone for that entry.
// The files are written once into /tmp and removed at the end.  Before
// anything is timed, the refusal must be refused and the small entry must
// load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "files/entry_search.h"
#include "files/keyword_rows_files.h"
#include "formula_compiler/formula_errors.h"
#include "formula_compiler/formula_loader.h"
#include "formulas/type_table.h"
#include "platform/files.h"
#include "services/machine.h"
#include "state/engine_state.h"
#include "state/keyword_state.h"

namespace {

std::string large_file, after_file;

void remove_files()
{
    std::remove(large_file.c_str());
    std::remove(after_file.c_str());
}

// An entry `name` of `bytes` of short statement lines.
void write_entry(FILE* f, const char* name, size_t bytes)
{
    std::fprintf(f, "%s {\n", name);
    const std::string line = "z=z+1\n";
    std::string block;
    for (int i = 0; i < 10000; ++i)
        block += line;
    for (size_t written = 0; written < bytes; written += block.size())
        std::fwrite(block.data(), 1, block.size(), f);
    std::fputs("}\n", f);
}

void write_files()
{
    if (!large_file.empty())
        return;
    const std::string base = "/tmp/entry_scan_" + std::to_string(getpid());
    large_file = base + "_large.frm";
    after_file = base + "_after.frm";
    std::atexit(remove_files);
    FILE* f = std::fopen(large_file.c_str(), "wb");
    write_entry(f, "Large", 100u * 1000 * 1000);
    std::fclose(f);
    f = std::fopen(after_file.c_str(), "wb");
    write_entry(f, "Padding", 10u * 1000 * 1000);
    std::fputs("Small {\n z = pixel:\n z = z*z + pixel\n |z| <= 4\n}\n", f);
    std::fclose(f);
}

// The fixed-point formula row's set-up as an image makes it: the fit check
// and the load, with the image's read held between them.  0 loaded.
int16_t set_up(const std::string& file, const char* entry)
{
    std::snprintf(formulafile, sizeof formulafile, "%s", file.c_str());
    std::snprintf(formulaname, sizeof formulaname, "%s", entry);
    current_type_entry = &fractalspecific[72];
    hold_formula_entry_reads();
    formula_fits_fixed_point();
    // The refusal's "Formula is too large" would be said at every round.
    formula_messages_quiet = true;
    const int16_t r = load_formula_entry(formulaname, 0);
    formula_messages_quiet = false;
    release_formula_entry_reads();
    free_formula_memory();
    return r;
}

void prepare()
{
    write_files();
    batch = 1;
    fpu_type = 387;
    cpu_type = 386;
    xdots = 64;
    ydots = 48;
    maxiter = 100;
    fixed_shift = 24;
    view_xmin = view_x3rd = -2;
    view_xmax = 2;
    view_ymin = view_y3rd = -1.5;
    view_ymax = 1.5;
    init_formula_globals();
    if (set_up(large_file, "Large") == 0 || set_up(after_file, "Small") != 0) {
        std::fprintf(stderr, "the large entry was not refused, or the small one did not load\n");
        std::exit(1);
    }
}

void BM_RefuseAFormulaEntryOf100MB(benchmark::State& state)
{
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(set_up(large_file, "Large"));
}
BENCHMARK(BM_RefuseAFormulaEntryOf100MB)->Unit(benchmark::kMillisecond);

void BM_LoadAFormulaEntryAfterOneOf10MB(benchmark::State& state)
{
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(set_up(after_file, "Small"));
}
BENCHMARK(BM_LoadAFormulaEntryAfterOneOf10MB)->Unit(benchmark::kMillisecond);

void BM_FindAnEntryAfterOneOf10MB(benchmark::State& state)
{
    prepare();
    for (auto _ : state) {
        FILE* f = file_open(after_file.c_str(), "rb");
        if (collect_file_entries(f, nullptr, "Small") != -1)
            state.SkipWithError("the entry was not found");
        std::fclose(f);
    }
}
BENCHMARK(BM_FindAnEntryAfterOneOf10MB)->Unit(benchmark::kMillisecond);

}  // namespace
