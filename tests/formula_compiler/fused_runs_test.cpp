// The orbit's fused runs of operations against the same formula run one
// operation at a time: after every orbit step the whole machine (operand
// stack, variables, counters, overflow flag, z and the result) must be the
// same, byte for byte, in all three arithmetics and on both fixed-point
// multiply paths.
#include "frm_fixture.h"

#include "platform/runtime.h"
#include "state/formula_machine_state.h"

#include <algorithm>

namespace {
using namespace frm_test;

class FusedRuns : public FrmTest {
protected:
    void SetUp() override
    {
        FrmTest::SetUp();
        // The pixels of the 8 x 6 image over -2..2 x -1.5..1.5, in both forms.
        pixel_steps[0] = 4.0L / 7;
        pixel_steps[1] = pixel_steps[3] = 0;
        pixel_steps[2] = 3.0L / 5;
        pixel_steps_fixed[0] = static_cast<int32_t>(65536 * 4.0 / 7);
        pixel_steps_fixed[1] = pixel_steps_fixed[3] = 0;
        pixel_steps_fixed[2] = static_cast<int32_t>(65536 * 3.0 / 5);
        view_corners_fixed[0] = -2 * 65536;
        view_corners_fixed[3] = 3 * 32768;
    }
};

// What one orbit step leaves behind.
struct MachineState {
    int16_t result, overflow, loads, stores, index, top;
    std::vector<uint8_t> bytes;   // operand stack, variables, z_old / z_new
    bool operator==(const MachineState&) const = default;
};

MachineState capture(int16_t result)
{
    MachineState s{result, overflow_flag, Loadptr, Storeptr, op_index,
                   static_cast<int16_t>(operand_top - formula_stack), {}};
    auto add = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        s.bytes.insert(s.bytes.end(), b, b + n);
    };
    add(formula_stack_area, sizeof formula_stack_area);
    add(formula_vars, sizeof(FormulaValue) * vsp);
    add(&z_old_float, sizeof z_old_float);
    add(&z_new_float, sizeof z_new_float);
    add(&z_old_fixed, sizeof z_old_fixed);
    add(&z_new_fixed, sizeof z_new_fixed);
    return s;
}

TEST_F(FusedRuns, EveryStepMatchesTheSeparateOperations)
{
    struct Case {
        const char* body;
        int runs;   // fused runs the orbit holds
    } cases[] = {
        {"z = pixel:\nz = z*z + pixel\n|z| <= 4", 1},
        {"z = pixel:\nz = z*z + pixel\n|z| < 4", 1},
        {"z = pixel:\nz = z*z + pixel\n|z| > 0.5", 1},
        {"z = pixel:\nz = z*z + pixel\n|z| >= 1", 1},
        {"z = 0:\nz = z*z + 0\n|z| == 0", 1},
        {"z = pixel:\nz = z*z + pixel\n|z| != 2", 1},
        // z grows without bound: fixed-point products and moduli overflow.
        {"z = pixel*9:\nz = z*z + pixel\n|z| <= 1000", 1},
        // Squares that fit, and a modulus that does not (the sum wraps).
        {"z = pixel*100:\nz = z*1 + pixel\n|z| <= 4", 1},
        // A product of two slots that overflows.
        {"z = pixel*9:\nz = z*pixel + pixel\n|z| <= 1000", 1},
        {"z = pixel:\nz = z*z + pixel\n|pixel| <= 4", 1},
        // The step stored into another variable: z is copied out unchanged.
        {"z = pixel, w = 0:\nw = w*w + pixel\n|w| <= 4", 1},
        // Doubles run to infinity and NaN.
        {"z = pixel*9:\nz = z*z + pixel\n|z| < 1e300", 1},
        // The store into another variable; the bailout reads a third one.
        {"z = pixel, b = 4:\nw = z*z + pixel\nz = w - 0.1\n|w| < b", 2},
        {"z = pixel, c = (0.3,0.5):\nz = pixel*z + c\n|c| <= |z|", 1},
        // rand: each orbit step draws the same numbers in both runs.
        {"z = pixel:\nz = z*rand + pixel\n|z| <= 4", 1},
        // Inside branches.
        {"z = pixel:\nif (real(z) > 0)\n z = z*z + pixel\nelse\n z = z*z + (0.1,0.2)\nendif\n|z| <= 4", 3},
    };
    // The processor at the load and while the orbit runs: a change after
    // the load is followed.
    const struct {
        int16_t mode, cpu, run_cpu;
    } machines[] = {{ARITH_DOUBLE, 386, 386}, {ARITH_MEFLOAT, 386, 386}, {ARITH_FIXED, 386, 386},
                    {ARITH_FIXED, 286, 286},  {ARITH_FIXED, 386, 286},   {ARITH_FIXED, 286, 386}};
    const int16_t saved_cpu = cpu_type;
    for (const auto& machine : machines)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.body) + "\nmode " + std::to_string(machine.mode) + " cpu " +
                         std::to_string(machine.cpu) + " then " + std::to_string(machine.run_cpu));
            std::vector<MachineState> states[2];
            for (int fused = 0; fused < 2; ++fused) {
                fuse_formula_runs = fused != 0;
                cpu_type = machine.cpu;
                ASSERT_EQ(load_body(c.body, machine.mode), 0) << shown;
                EXPECT_EQ(formula_fused_runs(), fused ? c.runs : 0);
                cpu_type = machine.run_cpu;
                std::memset(formula_stack_area, 0, sizeof formula_stack_area);
                // The same random numbers for the fused and the separate run.
                srand(7);
                formula_rand_state = 12345;
                z_old_float = z_new_float = {};
                z_old_fixed = z_new_fixed = {};
                for (int16_t row = 0; row < ydots; ++row)
                    for (int16_t col = 0; col < xdots; ++col) {
                        run(0, col, row);
                        states[fused].push_back(capture(0));
                        for (int step = 0; step < 30; ++step)
                            states[fused].push_back(capture(current_type_entry->orbit_step(nullptr, nullptr, nullptr)));
                    }
            }
            ASSERT_EQ(states[0].size(), states[1].size());
            // The pixels are not all alike.
            EXPECT_NE(states[0][31 * 9].bytes, states[0][31 * 20].bytes);
            for (size_t i = 0; i < states[0].size(); ++i)
                ASSERT_TRUE(states[0][i] == states[1][i])
                    << "pixel " << i / 31 << " step " << i % 31 << ": result " << states[0][i].result << " / "
                    << states[1][i].result << ", overflow " << states[0][i].overflow << " / " << states[1][i].overflow
                    << ", first differing byte "
                    << std::mismatch(states[0][i].bytes.begin(), states[0][i].bytes.end(), states[1][i].bytes.begin())
                               .first -
                           states[0][i].bytes.begin();
        }
    fuse_formula_runs = true;
    cpu_type = saved_cpu;
}


// An orbit step after a reload, before any pixel of the new formula is set
// up, runs the new formula (the first one's fused orbit no longer applies).
TEST_F(FusedRuns, AnOrbitAfterAReloadRunsTheNewFormula)
{
    std::vector<MachineState> states[2];
    for (int fused = 0; fused < 2; ++fused) {
        fuse_formula_runs = fused != 0;
        ASSERT_EQ(load_body("z = pixel:\nz = z*z + pixel\n|z| <= 4", ARITH_FIXED), 0) << shown;
        std::memset(formula_stack_area, 0, sizeof formula_stack_area);
        run(0, 3, 2);
        ASSERT_EQ(load_body("z = pixel:\nz = z*z*z + pixel\n|z| <= 4", ARITH_FIXED), 0) << shown;
        formula_vars[var("z")].l = {20000, 30000};
        formula_vars[var("pixel")].l = {-10000, 5000};
        for (int step = 0; step < 5; ++step)
            states[fused].push_back(capture(current_type_entry->orbit_step(nullptr, nullptr, nullptr)));
    }
    fuse_formula_runs = true;
    EXPECT_NE(states[0][0].bytes, states[0][4].bytes);
    EXPECT_TRUE(states[0] == states[1]);
}

}  // namespace
