// The piece joiner on any pieces.
//   byte 0: the grid, 1 + (b % 3) columns by 1 + (b / 3 % 2) rows; with
//           bit 7 the rest is cut into one part per piece (so the pieces
//           differ or run short), else every piece is the whole rest
//   rest:   the piece file(s)
// The join runs in a directory of its own that holds an old kelvmig.gif;
// whatever the outcome, no temporary copy may be left, the old file must
// stay unless a complete join replaced it, and the pieces must be deleted
// exactly when it did.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/multi_image_join.h"
#include "fuzz/support/fuzz_support.h"
#include "services/service_hooks.h"

namespace {

int16_t quiet_console(const char*, ...) { return 0; }

const uint8_t old_output[] = {'o', 'l', 'd'};

std::vector<uint8_t> contents(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "multi_image_join: %s\n", what);
    std::abort();
}

char index_char(int i) { return static_cast<char>(i < 10 ? '0' + i : 'a' + (i - 10)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000)
        return 0;
    fuzz_support::start_program_state();
    namespace fs = std::filesystem;
    const std::string dir = fuzz_support::scratch_dir() + "/join/";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directory(dir, ec);

    const int columns = 1 + data[0] % 3;
    const int rows = 1 + data[0] / 3 % 2;
    const bool split = (data[0] & 0x80) != 0;
    const uint8_t* rest = data + 1;
    const size_t rest_size = size - 1;
    const size_t pieces = static_cast<size_t>(columns * rows);
    const size_t part = split ? rest_size / pieces : rest_size;
    std::vector<std::string> names;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const size_t k = static_cast<size_t>(row * columns + column);
            const size_t from = split ? k * part : 0;
            const size_t n = split && k + 1 == pieces ? rest_size - from : part;
            std::string name = "kvmig_";
            name += index_char(column);
            name += index_char(row);
            name += ".gif";
            FILE* f = std::fopen((dir + name).c_str(), "wb");
            if (f == nullptr)
                broken("cannot write a piece");
            if (n > 0)
                std::fwrite(rest + from, 1, n, f);
            std::fclose(f);
            names.push_back(name);
        }
    FILE* old = std::fopen((dir + "kelvmig.gif").c_str(), "wb");
    if (old == nullptr)
        broken("cannot write the old output");
    std::fwrite(old_output, 1, sizeof old_output, old);
    std::fclose(old);

    int16_t (*const console)(const char*, ...) = print_to_console;
    print_to_console = quiet_console;
    const JoinOutcome outcome = join_pieces_in(dir.c_str(), static_cast<int16_t>(columns), static_cast<int16_t>(rows));
    print_to_console = console;

    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind("kelvaron.tmp", 0) == 0)
            broken("a temporary copy was left");
    const std::vector<uint8_t> output = contents(dir + "kelvmig.gif");
    const bool written = outcome == JoinOutcome::written;
    if (!written && output != std::vector<uint8_t>(old_output, old_output + sizeof old_output))
        broken("a failed join changed the old output");
    if (written && (output.size() < 14 || std::memcmp(output.data(), "GIF87a", 6) != 0 || output.back() != ';'))
        broken("a joined file without its GIF87a header or trailer");
    for (const std::string& name : names)
        if (fs::exists(dir + name) == written)
            broken(written ? "a piece outlived its join" : "a failed join deleted a piece");
    return 0;
}
