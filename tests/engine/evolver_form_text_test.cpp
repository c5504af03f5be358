// The evolver's pages on the real text value form, driven by keys.
#include <cstring>
#include <string>
#include <vector>

#include "../services/text_test_support.h"
#include "engine/evolver/evolver_pages.h"
#include "engine/evolver/gene_table.h"
#include "files/image_info.h"
#include "formulas/type_table.h"
#include "services/memory_manager.h"
#include "services/text/text_choice_list.h"
#include "state/engine_state.h"

namespace {

using text_test::put_keys;
using text_test::put_text;


class EvolverFormKeys : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        gene_table_handle = gene_save_handle = 0;
        evolver_state = EvolverState{};
        evolver_start_values();
        ASSERT_EQ(init_gene_table(), 1);
        fractal_type = type_index("mandel");
        current_type_entry = &fractalspecific[fractal_type];
        screen_xdots = 1020;
        screen_ydots = 765;
        grid_image_width = grid_image_height = grid_evolving = 0;
        // The window stays open under the forms, so that queued keys reach them.
        stackscreen();
        pump();
    }
    void TearDown() override
    {
        EXPECT_EQ(text_ring_count, 0) << "keys left over";
        for (int16_t* h : {&gene_table_handle, &gene_save_handle}) {
            if (*h != 0)
                free_handle(*h);
            *h = 0;
        }
        TextWindowTest::TearDown();
    }
    static std::vector<int16_t> modes()
    {
        GeneTable t;
        EXPECT_EQ(read_gene_table(t), 1);
        std::vector<int16_t> m;
        for (const GeneEntry& g : t)
            m.push_back(g.mode);
        return m;
    }
};

}   // namespace

TEST_F(EvolverFormKeys, TheGridSizeTypedOnTheFormIsMadeOddAndFitted)
{
    struct Case {
        const char* typed;
        int16_t expected;
    } cases[] = {{"8", 9}, {"60", 51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        evolver_state.evolve_flags = 0;
        // Evolution mode: Right turns "no" into "yes"; Down to the grid size.
        put_keys({keys::right, keys::down});
        put_text(c.typed);
        put_keys({13});
        EXPECT_EQ(evolver_options_dialog(), 1);
        EXPECT_EQ(evolver_state.evolve_flags & 1, 1);
        EXPECT_EQ(evolver_state.grid_size, c.expected);
        EXPECT_EQ(screen_stack_depth, 0);
    }
}

TEST_F(EvolverFormKeys, EscapeKeepsEveryValueAndF2HalvesTheMutation)
{
    const EvolverState before = evolver_state;
    put_keys({keys::right, keys::down});
    put_text("15");
    put_keys({27});
    EXPECT_EQ(evolver_options_dialog(), -1);
    EXPECT_EQ(evolver_state.evolve_flags, before.evolve_flags);
    EXPECT_EQ(evolver_state.grid_size, before.grid_size);

    evolver_state.max_mutation = 0.75;
    put_keys({keys::f2, 13});
    EXPECT_EQ(evolver_options_dialog(), 0);
    EXPECT_EQ(evolver_state.max_mutation, 0.375);
}

TEST_F(EvolverFormKeys, GenePageF2TurnsEveryGeneOffAndOnlyEnterStores)
{
    GeneTable t;
    ASSERT_EQ(read_gene_table(t), 1);
    t[0].mode = gene_x;
    ASSERT_EQ(write_gene_table(t), 1);
    put_keys({keys::f2, 27});
    EXPECT_EQ(gene_tweak_page_1(), -1);
    EXPECT_EQ(modes()[0], gene_x);

    put_keys({keys::f2, 13});
    EXPECT_EQ(gene_tweak_page_1(), 1);
    EXPECT_EQ(modes()[0], gene_off);
    // A list row edited with Right on the page stores its word's index.
    put_keys({keys::right, 13});
    EXPECT_EQ(gene_tweak_page_1(), 1);
    EXPECT_EQ(modes()[0], gene_x);
}
