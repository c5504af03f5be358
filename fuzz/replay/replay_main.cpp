// Replays every file of a corpus directory through a fuzz target's entry
// point, without libFuzzer: the files are listed when the program runs, so
// a file added to the directory is replayed by the next test run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[1], ec))
        if (e.is_regular_file())
            files.push_back(e.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "%s: no corpus files in %s\n", argv[0], argv[1]);
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::ifstream in(p, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Named before it runs: a crash then points at its input.
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", p.filename().c_str(), data.size());
        std::fflush(stderr);
        // A copy of exactly the input's size, so that a read past its end is caught.
        static const uint8_t nothing = 0;
        std::vector<uint8_t> exact(data.begin(), data.end());
        LLVMFuzzerTestOneInput(exact.empty() ? &nothing : exact.data(), exact.size());
    }
    std::printf("replayed %zu inputs of %s\n", files.size(), argv[1]);
    return 0;
}
