// The L-system entry reader on any L-system file, the entry read is "t";
// a valid entry is compiled for all four passes.
#include <cstdint>
#include <cstdio>

#include "files/keyword_rows_files.h"
#include "special/lsystem.h"
#include "state/keyword_state.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::start_program_state();
    static bool started = false;
    if (!started) {
        started = true;
        std::snprintf(parmfile, sizeof parmfile, "%s/none.par", fuzz_support::scratch_dir().c_str());
    }
    const std::string path = fuzz_support::write_input("in.l", data, size);
    std::snprintf(lfile, sizeof lfile, "%s", path.c_str());
    std::snprintf(lname, sizeof lname, "t");
    // Only a result of 0 lets the rules be compiled; after any other the target goes straight to
    // the clean-up.
    if (load_l_system_entry() == 0) {
        TurtleState ts{};
        TurtleStateFloat fs{};
        // Both turtle states take the same angle count, so the fixed and float passes compile each
        // rule under the same setting.
        ts.angle_count = fs.angle_count = uint8_t(l_system_angle_count);
        for (int slot = 0; slot < L_SYSTEM_SLOTS && l_system_rules[slot] != nullptr; ++slot) {
            // Each compiled list is released before the next pass starts, so at most one is held
            // at a time.
            release_turtle_list(compile_rule_measure_fixed(l_system_rules[slot], ts));
            release_turtle_list(compile_rule_render_fixed(l_system_rules[slot], ts));
            release_turtle_list(compile_rule_measure_float(l_system_rules[slot], fs));
            release_turtle_list(compile_rule_render_float(l_system_rules[slot], fs));
        }
    }
    // Done for refused entries too, and the loaded flag is cleared along with the rules it speaks
    // of.
    free_l_system_rules();
    l_system_loaded = 0;
    return 0;
}
