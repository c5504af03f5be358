// Start-up gives the evolver its start values, seeds the random generator
// with the stored generation seed and builds the gene table.
#include <gtest/gtest.h>

#include <string>

#include "engine/evolver/gene_table.h"
#include "platform/runtime.h"
#include "services/memory_manager.h"
#include "state/evolver_state.h"
#include "spine_test_support.h"

namespace {

using namespace spine_test;

uint32_t state_after_seeding = 0;
void note_random_state() { state_after_seeding = rand_state(); }

class EvolverStartup : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};

TEST_F(EvolverStartup, StartValuesSeedAndGeneTable)
{
    neighbours.evolver_start_values = evolver_start_values;
    // The first start-up step after the seeding that a test can watch.
    neighbours.text_window_init = note_random_state;
    EvolverState& s = evolver_state;
    s.evolve_flags = 0x81;
    s.range_x = s.range_y = s.offset_x = s.offset_y = s.new_offset_x = s.new_offset_y = 9.0;
    s.discrete_x = s.discrete_y = -5;
    s.grid_size = 21;
    s.max_mutation = s.mutation_reduction = 7.0;
    state_after_seeding = 0xDEADBEEF;
    ASSERT_EQ(run_program({}), 0);

    EXPECT_EQ(s.evolve_flags, 0);
    EXPECT_EQ(s.range_x, 4.0);
    EXPECT_EQ(s.range_y, 3.0);
    EXPECT_EQ(s.offset_x, -2.0);
    EXPECT_EQ(s.new_offset_x, -2.0);
    EXPECT_EQ(s.offset_y, -1.5);
    EXPECT_EQ(s.new_offset_y, -1.5);
    EXPECT_EQ(s.discrete_x, 0);
    EXPECT_EQ(s.discrete_y, 0);
    EXPECT_EQ(s.grid_size, 9);
    EXPECT_EQ(s.max_mutation, 1.0);
    EXPECT_EQ(s.mutation_reduction, 1.0);
    // srand sets the generator's state to its 16-bit argument.
    EXPECT_EQ(state_after_seeding, uint32_t(s.generation_seed));

    // The table in its handle: 21 rows of 25 bytes.
    ASSERT_NE(gene_table_handle, 0);
    EXPECT_EQ(handle_table[gene_table_handle].size, 525);
    uint8_t bytes[525];
    ASSERT_EQ(copy_from_handle(bytes, 525, 1, 0, gene_table_handle), 1);
    static const char* const names[21] = {
        "Param 1 real", "Param 1 imag", "Param 2 real", "Param 2 imag", "Param 3 real", "Param 3 imag",
        "Param 4 real", "Param 4 imag", "Param 5 real", "Param 5 imag", "inside colour", "outside colour",
        "decomposition", "invert radius", "invert center x", "invert center y", "trig function 1",
        "trig fn 2", "trig fn 3", "trig fn 4", "bailout test"};
    static const uint8_t levels[21] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 7, 7, 7, 5, 5, 5, 5, 6};
    for (int k = 0; k < 21; ++k) {
        SCOPED_TRACE(k);
        const uint8_t* row = bytes + 25 * k;
        std::string name = names[k];
        name.resize(16, '\0');   // zero-filled to 16 bytes
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row + 8), 16), name);
        EXPECT_EQ(int16_t(row[6] | (row[7] << 8)), k < 2 ? 5 : 0);
        EXPECT_EQ(row[24], levels[k]);
    }
}

} // namespace
