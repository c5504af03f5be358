// The evolver's pages on the real text value form, driven by keys.
#include <cstring>
#include <string>
#include <vector>

#include "../services/text_test_support.h"
#include "engine/evolver/evolver_pages.h"
#include "evolver_test_support.h"
#include "services/text/text_choice_list.h"

namespace {

using text_test::put_keys;
using text_test::put_text;

class EvolverFormKeys : public text_test::TextWindowTest {
protected:
    void SetUp() override
    {
        TextWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(evolver_test::start_evolver());
        // The window stays open under the forms, so that queued keys reach them.
        stackscreen();
        pump();
    }
    void TearDown() override
    {
        EXPECT_EQ(text_ring_count, 0) << "keys left over";
        evolver_test::free_gene_tables();
        TextWindowTest::TearDown();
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
    evolver_test::set_mode(0, gene_x);
    put_keys({keys::f2, 27});
    EXPECT_EQ(gene_tweak_page_1(), -1);
    EXPECT_EQ(evolver_test::modes()[0], gene_x);

    put_keys({keys::f2, 13});
    EXPECT_EQ(gene_tweak_page_1(), 1);
    EXPECT_EQ(evolver_test::modes()[0], gene_off);
    // A list row edited with Right on the page stores its word's index.
    put_keys({keys::right, 13});
    EXPECT_EQ(gene_tweak_page_1(), 1);
    EXPECT_EQ(evolver_test::modes()[0], gene_x);
}
