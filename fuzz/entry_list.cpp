// The window's entry list of a parameter, formula, L-system or IFS file on
// any bytes: the scan of the names and places of its entries, sorted.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "shell/deferred_executor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    const std::string path = fuzz_support::write_input("entries.par", data, size);
    if (list_file_entries(path.c_str()) != 0)
        return 0;
    // Every listed entry has a name of its own within the list's records.
    for (int16_t k = 0; k < listed_entry_count; ++k) {
        const ListedEntry* e = listed_entry_table[k];
        if (e < listed_entries || e >= listed_entries + MAX_LISTED_ENTRIES || e->offset < 0 ||
            size_t(e->offset) >= size)
            __builtin_trap();
    }
    return 0;
}
