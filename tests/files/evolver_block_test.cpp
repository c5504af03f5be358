// The evolver block of saved images carries the gene table's modes: written
// from the table, read back into the table and the saved gene values.
#include "tests/files/gif_test_support.h"

#include "engine/evolver/gene_table.h"

using namespace gif_test;

namespace {

// The payload of application block `number`, empty when the file has none.
std::vector<uint8_t> block_payload(const std::vector<uint8_t>& file, int number)
{
    const char id[] = {'k', 'e', 'l', 'v', 'a', 'r', 'o', 'n', '0', char('0' + number / 10), char('0' + number % 10)};
    auto at = std::search(file.begin(), file.end(), std::begin(id), std::end(id));
    std::vector<uint8_t> out;
    if (at == file.end())
        return out;
    size_t p = size_t(at - file.begin()) + sizeof id;
    while (p < file.size() && file[p] != 0) {
        const size_t n = file[p];
        out.insert(out.end(), file.begin() + long(p + 1), file.begin() + long(std::min(file.size(), p + 1 + n)));
        p += n + 1;
    }
    return out;
}

int16_t s16_at(const std::vector<uint8_t>& b, size_t at) { return int16_t(b[at] | (b[at + 1] << 8)); }

class EvolverBlock : public GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        gene_table_handle = gene_save_handle = saved_evolver_info_handle = 0;
        evolver_state = EvolverState{};
        evolver_start_values();
        ASSERT_EQ(init_gene_table(), 1);
        make_image(8, 6, 256);
        fractal_type = 0;
        current_type_entry = &fractalspecific[0];
        calc_status = 4;
    }
    void TearDown() override
    {
        evolver_state = EvolverState{};
        saved_evolver_info_handle = 0;
        GifTest::TearDown();
    }
};

TEST_F(EvolverBlock, ModesTravelThroughTheGeneTable)
{
    // Start-up values: no evolver block.
    ASSERT_EQ(save_as("plain.gif"), 0);
    EXPECT_TRUE(block_payload(read_file(path("plain.gif")), 6).empty());

    // Evolving on (only a test or a saved image sets it), modes set in the table.
    GeneTable genes;
    ASSERT_EQ(read_gene_table(genes), 1);
    for (int k = 0; k < gene_count; ++k)
        genes[size_t(k)].mode = int16_t((k * 3) % 7);
    ASSERT_EQ(write_gene_table(genes), 1);
    EvolverState& s = evolver_state;
    s.evolve_flags = 1;
    s.grid_size = 3;
    s.grid_x = 1;
    s.grid_y = 0;
    s.discrete_x = -3;
    s.discrete_y = 5;
    s.images_done = 4;
    param_values[0] = 0.75;
    param_values[1] = -0.25;
    inside = -100;
    ASSERT_EQ(save_as("evolved.gif"), 0);
    const std::vector<uint8_t> block = block_payload(read_file(path("evolved.gif")), 6);
    ASSERT_EQ(block.size(), 200u);
    for (int k = 0; k < gene_count; ++k)
        EXPECT_EQ(s16_at(block, 62 + 2 * size_t(k)), (k * 3) % 7) << k;
    EXPECT_EQ(s16_at(block, 104), 4);

    // Everything changed, then the image read back.
    for (GeneEntry& g : genes)
        g.mode = gene_spread;
    ASSERT_EQ(write_gene_table(genes), 1);
    s.discrete_x = s.discrete_y = 0;
    s.evolve_flags = 0;
    param_values[0] = param_values[1] = 9.0;
    inside = 1;
    std::snprintf(restore_name, sizeof restore_name, "evolved.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    EXPECT_EQ(s.evolve_flags, 1);
    EXPECT_EQ(s.discrete_x, -3);
    EXPECT_EQ(s.discrete_y, 5);
    ASSERT_EQ(read_gene_table(genes), 1);
    for (int k = 0; k < gene_count; ++k)
        EXPECT_EQ(genes[size_t(k)].mode, (k * 3) % 7) << k;
    // The gene values of the loaded image were saved: a restore brings them back.
    param_values[0] = param_values[1] = 9.0;
    inside = 1;
    save_restore_gene_values(1);
    EXPECT_EQ(param_values[0], 0.75);
    EXPECT_EQ(param_values[1], -0.25);
    EXPECT_EQ(inside, -100);

    // Saved again, the block takes its modes from the table as it is now.
    genes[3].mode = gene_x_minus_y;
    ASSERT_EQ(write_gene_table(genes), 1);
    calc_status = 4;
    ASSERT_EQ(save_as("again.gif"), 0);
    const std::vector<uint8_t> again = block_payload(read_file(path("again.gif")), 6);
    ASSERT_EQ(again.size(), 200u);
    EXPECT_EQ(s16_at(again, 62 + 6), gene_x_minus_y);
}

TEST_F(EvolverBlock, ReadingMakesTheGeneTableWhenThereIsNone)
{
    GeneTable genes;
    ASSERT_EQ(read_gene_table(genes), 1);
    genes[20].mode = gene_y;
    ASSERT_EQ(write_gene_table(genes), 1);
    evolver_state.evolve_flags = 1;
    evolver_state.grid_size = 3;
    evolver_state.grid_x = evolver_state.grid_y = 1;
    evolver_state.images_done = 9;
    ASSERT_EQ(save_as("evolved.gif"), 0);

    free_handle(gene_table_handle);
    gene_table_handle = 0;
    std::snprintf(restore_name, sizeof restore_name, "evolved.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    ASSERT_NE(gene_table_handle, 0);
    ASSERT_EQ(read_gene_table(genes), 1);
    EXPECT_EQ(genes[20].mode, gene_y);
    EXPECT_EQ(genes[0].mode, gene_random);
    EXPECT_STREQ(genes[20].name, "bailout test");
}

} // namespace
