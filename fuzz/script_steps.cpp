// Fuzz target: the headless display's script text (PELGRAVE_SCRIPT), with
// its key, raw-key, printer and cell-dump steps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/display.h"
#include "platform/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    headless::reset();
    script::reset();
    script::run_script(std::string(reinterpret_cast<const char*>(data), size));
    // The steps after a dump wait for the engine, which never waits here, so
    // no dump is written.
    display::input_queue().clear();
    script::reset();
    headless::reset();
    return 0;
}
