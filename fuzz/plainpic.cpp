// plainpic on any input file: the block walk, the look at the images, the
// work file (bounded by the free space it is told of) and the output.
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include "fuzz/support/fuzz_support.h"
#include "plainpic/plainpic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    if (!started) {
        started = true;
        if (chdir(fuzz_support::scratch_dir().c_str()) != 0 || std::freopen("/dev/null", "w", stdout) == nullptr)
            return 0;
        // A screen of more than 4 MiB is refused before its work file.
        set_plainpic_free_space(int64_t(4) << 20);
    }
    fuzz_support::write_input("in.gif", data, size);
    char prog[] = "plainpic", in[] = "in.gif", out[] = "out.gif", interlace[] = "-i";
    char* plain[] = {prog, in, out, nullptr};
    char* interlaced[] = {prog, interlace, in, out, nullptr};
    if (size > 0 && (data[size - 1] & 1))
        plainpic_main(4, interlaced);
    else
        plainpic_main(3, plain);
    std::remove("out.gif");
    return 0;
}
