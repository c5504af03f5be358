// The evolver's gene table, its saved gene values, the spiral order of the
// grid and the vary routines with their random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "engine/evolver/evolver_grid.h"
#include "engine/evolver/gene_table.h"
#include "engine/evolver/gene_variation.h"
#include "formulas/fn_slots.h"
#include "formulas/type_table.h"
#include "platform/runtime.h"
#include "services/memory_manager.h"
#include "state/engine_state.h"
#include "state/evolver_state.h"
#include "state/keyword_state.h"
#include "support/headless_window.h"

namespace {

// The run time's generator, written out independently of the program's.
struct Lcg {
    // The whole 32-bit state is kept, though a draw shows only bits 16 to 30 of it. Unsigned
    // arithmetic wraps modulo 2^32, which the recurrence relies on.
    uint32_t seed;
    explicit Lcg(uint16_t s) : seed(s) {}
    int16_t next()
    {
        // The state advances before it is read, so the seed itself is not a draw. From seed 4321
        // the state becomes 927281184, and its bits 16 to 30 give the first draw, 14149.
        seed = seed * 214013u + 2531011u;
        return int16_t((seed >> 16) & 0x7FFF);
    }
};

// The evolver works on globals, so the fixture puts the ones these tests touch into a known state
// before each test and releases the handles afterwards. Tests may then change settings freely
// without restoring them.
class Evolver : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::reset_headless_display();
        // Zero stands for no allocation. Clearing the handles before the gene table is made lets
        // TearDown free just what the test itself obtained.
        gene_table_handle = gene_save_handle = param_box_handle = image_box_handle = 0;
        evolver_state = EvolverState{};
        // Must follow the reset of the state above, which would wipe the start values.
        evolver_start_values();
        ASSERT_EQ(init_gene_table(), 1);
        fractal_type = 0;
        // The entry pointer has to match fractal_type. The range test depends on this type's
        // default view.
        current_type_entry = &fractalspecific[0];
        for (int k = 0; k < 10; ++k)
            param_values[k] = 0.0;
        inside = 1;
        outside = -1;
        decomp[0] = 0;
        bailoutest = 0;
        invert[0] = invert[1] = invert[2] = 0.0;
        invert_mode = 0;
        for (uint8_t& f : trig_fn_index)
            f = 0;
    }
    void TearDown() override
    {
        // Handles still zero are skipped, because a test may never have allocated the boxes. Each
        // is zeroed after its release so that no stale handle reaches the next test.
        for (int16_t* h : {&gene_table_handle, &gene_save_handle, &param_box_handle, &image_box_handle}) {
            if (*h != 0)
                free_handle(*h);
            *h = 0;
        }
        test_support::reset_headless_display();
    }

    // A grid of `size` with the current cell at column x, row y (from the top).
    static void at_cell(int16_t size, int16_t x, int16_t y)
    {
        // Sets the grid and the cell only; steps, offsets and discrete offsets stay as the test
        // left them. The gene routines count rows from the bottom, r = size - y - 1, so y 8 of a 9
        // grid is r 0.
        evolver_state.grid_size = size;
        evolver_state.grid_x = x;
        evolver_state.grid_y = y;
    }

    static GeneTable table_with_mode(int gene, int16_t mode)
    {
        GeneTable t = default_gene_table();
        // All genes are switched off first, so that a change seen after a vary call can come only
        // from the gene under test. The table is a local copy handed straight to the routine, and
        // the stored one is not touched.
        for (GeneEntry& g : t)
            g.mode = gene_off;
        t[size_t(gene)].mode = mode;
        return t;
    }
};

TEST_F(Evolver, GeneValuesComeBackAndSetTheInversionMode)
{
    const double params[10] = {0.5, -1.25, 2, 3, 4, 5, 6, 7, 8, 9.75};
    // Both a zero and a nonzero radius are needed, because the inversion mode is derived from the
    // radius when the values come back.
    for (double radius : {0.0, 2.5}) {
        SCOPED_TRACE(radius);
        std::memcpy(param_values, params, sizeof params);
        inside = -60;
        outside = -7;
        decomp[0] = 128;
        invert[0] = radius;
        invert[1] = 0.125;
        invert[2] = -0.375;
        const uint8_t fns[4] = {3, 7, 30, 11};
        std::memcpy(trig_fn_index, fns, 4);
        bailoutest = 5;
        // Mode 0 saves and mode 1, below, restores.
        save_restore_gene_values(0);

        for (double& p : param_values)
            p = -99;
        // Every setting gets a value different from the saved one, so a setting the restore forgot
        // would show.
        inside = outside = decomp[0] = bailoutest = 42;
        invert[0] = invert[1] = invert[2] = 77;
        std::memset(trig_fn_index, 1, 4);
        invert_mode = 9;
        save_restore_gene_values(2);   // other modes do nothing
        EXPECT_EQ(inside, 42);
        EXPECT_EQ(invert_mode, 9);
        save_restore_gene_values(1);

        // Compares bytes, so the doubles must come back bit for bit and not merely close.
        EXPECT_EQ(0, std::memcmp(param_values, params, sizeof params));
        EXPECT_EQ(inside, -60);
        EXPECT_EQ(outside, -7);
        EXPECT_EQ(decomp[0], 128);
        EXPECT_EQ(invert[0], radius);
        EXPECT_EQ(invert[1], 0.125);
        EXPECT_EQ(invert[2], -0.375);
        EXPECT_EQ(0, std::memcmp(trig_fn_index, fns, 4));
        EXPECT_EQ(bailoutest, 5);
        // The mode was 9 before the restore, so both outcomes need a write: radius 0 must give 0
        // and radius 2.5 must give 3.
        EXPECT_EQ(invert_mode, radius != 0 ? 3 : 0);
    }
}

TEST_F(Evolver, ModesUpToALevelAndTheVariedQuery)
{
    set_gene_modes_up_to_level(1);
    GeneTable t;
    ASSERT_EQ(read_gene_table(t), 1);
    for (int k = 0; k < gene_count; ++k)
        EXPECT_EQ(t[size_t(k)].mode, k < 10 ? gene_random : gene_off) << k;
    EXPECT_EQ(any_gene_varied(), 0);   // random is not a grid axis

    set_gene_modes_up_to_level(5);     // parameters, inside, outside, decomposition, fn
    ASSERT_EQ(read_gene_table(t), 1);
    // The expectation comes from each gene's own level in the table, so it does not depend on how
    // the genes are ordered.
    for (int k = 0; k < gene_count; ++k)
        EXPECT_EQ(t[size_t(k)].mode, t[size_t(k)].level <= 5 ? gene_random : gene_off) << k;
    EXPECT_EQ(t[13].mode, gene_off);    // inversion is level 7
    EXPECT_EQ(t[16].mode, gene_random); // fn is level 5

    // Gene 20 alone decides the answer here, since the others are random or off and neither counts
    // as a grid axis. Spread does not count either, although it depends on the cell.
    for (int16_t mode : {gene_x, gene_y, gene_x_plus_y, gene_x_minus_y, gene_spread}) {
        t[20].mode = mode;
        // The query takes no argument and reads the stored table, so the edited copy has to be
        // written back first.
        write_gene_table(t);
        EXPECT_EQ(any_gene_varied(), mode != gene_spread ? 1 : 0) << mode;
    }
}

TEST_F(Evolver, SpiralOrderOfTheGrid)
{
    evolver_state.grid_size = 9;
    struct Case {
        int n;
        // Number 0 is the centre, 1 lies above it, and the numbers go on clockwise. The first ring
        // ends at 8 in its top-left corner, the next starts at 9 directly above that, and the
        // fourth ends at 80 = 9 x 9 - 1.
        int16_t x, y;
    } cases[] = {{0, 4, 4}, {1, 4, 3}, {2, 5, 3}, {4, 5, 5}, {8, 3, 3}, {9, 3, 2}, {80, 0, 0}};
    for (const Case& c : cases) {
        grid_spiral_position(c.n);
        EXPECT_EQ(evolver_state.grid_x, c.x) << c.n;
        EXPECT_EQ(evolver_state.grid_y, c.y) << c.n;
    }

    // Only odd sizes have a centre cell for the spiral to start from.
    for (int16_t size = 3; size <= 51; size += 2) {
        SCOPED_TRACE(size);
        // Starts away from the centre, so that the move to the centre below is seen to come from
        // the build.
        at_cell(size, 0, 0);
        EXPECT_EQ(build_grid_spiral_order(), 0);
        EXPECT_EQ(evolver_state.grid_x, size / 2);   // the centre becomes current
        EXPECT_EQ(evolver_state.grid_y, size / 2);
        std::set<int> seen;
        for (int16_t y = 0; y < size; ++y)
            for (int16_t x = 0; x < size; ++x) {
                // Number and position must undo each other: the cell's number is taken, and the
                // position of that number has to be the same cell.
                const int n = grid_spiral_number(x, y);
                seen.insert(n);
                grid_spiral_position(n);
                EXPECT_TRUE(evolver_state.grid_x == x && evolver_state.grid_y == y) << x << "," << y;
            }
        // Together the three checks prove the numbers have no gap or repeat: size x size different
        // values between 0 and size x size - 1. For size 3 that is nine values from 0 to 8.
        EXPECT_EQ(seen.size(), size_t(size) * size);
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), size * size - 1);
        // Built for this size: a cell that is not the centre reads its number.
        evolver_state.grid_x = 0;
        evolver_state.grid_y = 0;
        // The second call finds the order ready for this size, so it leaves the current cell alone
        // and returns its number. The top-left corner is the spiral's last cell.
        EXPECT_EQ(build_grid_spiral_order(), size * size - 1);
    }
}

TEST_F(Evolver, ParameterGeneByModeAtCornersAndCentre)
{
    EvolverState& s = evolver_state;
    // The steps and offsets are exact in binary, so the expected sums for the axis modes carry no
    // rounding.
    s.step_x = 0.25;
    s.step_y = 0.125;
    s.offset_x = -2.0;
    s.offset_y = -1.5;
    s.max_mutation = 1.0;
    const int16_t draw = 24575;   // random change (24575 / 32767 x 2) - 1
    // The draw 0 to 32767 is mapped onto -1 to 1, here about 0.49998, and max_mutation of 1.0
    // leaves it unscaled.
    const double change = 24575.0 / 32767.0 * 2.0 - 1.0;
    struct Case {
        int16_t size, x, y;   // y counted from the top; r = size - y - 1
        int16_t mode;
        // Axis modes replace the start value, while random and spread add to it. Spread multiplies
        // the change by the cell's distance from the centre: a 9 grid's corner is 4 columns and 4
        // rows away, giving sqrt(16 + 16) = sqrt(32), and a 3 grid's corner gives sqrt(2). For x
        // minus y at the bottom left, -2.0 - (-1.5) = -0.5.
        double expected;      // starting from 0.5
    } cases[] = {
        // bottom-left corner of a 9 grid: column 0, r 0
        {9, 0, 8, gene_off, 0.5},
        {9, 0, 8, gene_x, -2.0},
        {9, 0, 8, gene_y, -1.5},
        {9, 0, 8, gene_x_plus_y, -3.5},
        {9, 0, 8, gene_x_minus_y, -0.5},
        {9, 0, 8, gene_random, 0.5 + change},
        {9, 0, 8, gene_spread, 0.5 + change * std::sqrt(32.0)},
        // top-right corner: column 8, r 8
        {9, 8, 0, gene_x, -2.0 + 8 * 0.25},
        {9, 8, 0, gene_y, -1.5 + 8 * 0.125},
        {9, 8, 0, gene_x_minus_y, 0.0 - (-0.5)},
        // centre: no distance, no spread
        {9, 4, 4, gene_x, -1.0},
        {9, 4, 4, gene_spread, 0.5},
        {3, 2, 2, gene_x, -1.5},
        {3, 0, 0, gene_spread, 0.5 + change * std::sqrt(2.0)},
        {51, 50, 50, gene_x_plus_y, (-2.0 + 50 * 0.25) + (-1.5)},
        {51, 25, 25, gene_y, -1.5 + 25 * 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " (" << c.x << "," << c.y << ") mode " << c.mode);
        at_cell(c.size, c.x, c.y);
        for (int gene : {0, 14}) {   // a type parameter and an inversion value
            GeneTable t = table_with_mode(gene, c.mode);
            // The entry's setting leads to the variable it controls, so one loop body serves both
            // genes. The pointer is asserted because it is written through next.
            double* value = gene_double_setting(t[size_t(gene)].setting);
            ASSERT_NE(value, nullptr);
            *value = 0.5;
            // The routine is taken from the gene's own entry, which also checks that the table
            // pairs gene and routine correctly. The draw is passed in, so the generator plays no
            // part.
            gene_vary_routine(t[size_t(gene)].routine)(t, draw, int16_t(gene));
            EXPECT_DOUBLE_EQ(*value, c.expected);
        }
        // Gene 14 ran last, so this also shows that it left the parameter gene 0 had set alone.
        EXPECT_EQ(param_values[0], c.expected);
        EXPECT_EQ(invert_mode, 0);   // the radius stayed 0
    }
}

TEST_F(Evolver, DiscreteGenesByModeAndOffGenesKeepTheirSettings)
{
    EvolverState& s = evolver_state;
    s.max_mutation = 1.0;
    struct Case {
        int gene;
        int16_t size, x, y, dx, dy, mode, draw;
        // The setting is an entry of the gene's choice list, picked by an index that wraps to the
        // list's length. For outside at column 1, r 8, the index is 1 - 8 = -7, which wraps over 8
        // choices to 1 and picks -2.
        int16_t expected;   // of the gene's setting, which starts at `start`
        int16_t start;
    } cases[] = {
        // decomposition across the bottom row
        {12, 9, 0, 8, 0, 0, gene_x, 0, 0, 7},
        {12, 9, 1, 8, 0, 0, gene_x, 0, 2, 7},
        {12, 9, 8, 8, 0, 0, gene_x, 0, 256, 7},
        {12, 9, 8, 8, 1, 0, gene_x, 0, 0, 7},        // 9 wraps to 0
        {12, 9, 0, 8, -1, 0, gene_x, 0, 256, 7},     // -1 wraps to 8
        {12, 9, 3, 8, 0, 0, gene_off, 0, 7, 7},      // off keeps it
        // inside by the row from the bottom, the sum, the draw
        {10, 9, 0, 6, 0, 0, gene_y, 0, -61, 1},      // r = 2
        {10, 9, 3, 6, 0, 0, gene_x_plus_y, 0, -102, 1},   // 3 + 2
        {10, 9, 3, 6, 0, 0, gene_random, 17, -1, 1},     // 17 mod 9 = 8
        {10, 9, 3, 6, 0, 0, gene_off, 17, 1, 1},
        // outside by x - y
        {11, 9, 5, 6, 0, 0, gene_x_minus_y, 0, -4, 3},   // 5 - 2 = 3 -> -4
        {11, 9, 1, 0, 0, 0, gene_x_minus_y, 0, -2, 3},   // 1 - 8 = -7 -> 1 -> -2
        {11, 3, 0, 0, 0, 0, gene_off, 0, 3, 3},
        // bailout test
        {20, 9, 6, 8, 0, 0, gene_x, 0, 6, 2},
        {20, 9, 7, 8, 0, 0, gene_x, 0, 0, 2},
        {20, 51, 50, 0, 0, 0, gene_y, 0, 1, 2},   // r = 50, 50 mod 7 = 1
        {20, 9, 7, 8, 0, 0, gene_off, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gene " << c.gene << " size " << c.size << " (" << c.x << "," << c.y
                                        << ") d " << c.dx << "," << c.dy << " mode " << c.mode);
        at_cell(c.size, c.x, c.y);
        // The discrete offsets are added to the column and to the row from the bottom before the
        // index is wrapped.
        s.discrete_x = c.dx;
        s.discrete_y = c.dy;
        int16_t* setting = c.gene == 10 ? &inside : c.gene == 11 ? &outside : c.gene == 12 ? &decomp[0] : &bailoutest;
        *setting = c.start;
        GeneTable t = table_with_mode(c.gene, c.mode);
        gene_vary_routine(t[size_t(c.gene)].routine)(t, c.draw, int16_t(c.gene));
        EXPECT_EQ(*setting, c.expected);
    }

    // fn genes: the index over the 31 functions; off keeps it.
    at_cell(9, 5, 8);
    s.discrete_x = 30;
    trig_fn_index[1] = 4;
    // The fn genes begin at 16, so gene 17 controls trig_fn_index[1].
    GeneTable t = table_with_mode(17, gene_x);
    vary_trig_gene(t, 0, 17);
    EXPECT_EQ(trig_fn_index[1], 35 % 31);
    t[17].mode = gene_off;
    // A new start value, so that a routine that wrote anything with the gene off would be noticed.
    trig_fn_index[1] = 9;
    vary_trig_gene(t, 0, 17);
    EXPECT_EQ(trig_fn_index[1], 9);
}

TEST_F(Evolver, ChoiceIndexStaysInRangeForEveryOffsetAndCell)
{
    EvolverState& s = evolver_state;
    s.max_mutation = 1000.0;   // spread indexes far beyond the lists
    for (int16_t size : {3, 9, 51}) {
        // The lengths of the choice lists: 7 bailout tests, 8 outside values, 9 inside or
        // decomposition values and 31 functions.
        for (int16_t count : {7, 8, 9, 31}) {
            // Misses are counted and reported once per size and count. A 51 grid alone makes over
            // five million range checks for each count, too many for an expectation apiece.
            int bad = 0;
            for (int d = -128; d <= 127; d += 1)
                for (int16_t y = 0; y < size; ++y)
                    for (int16_t x = 0; x < size; ++x) {
                        at_cell(size, x, y);
                        s.discrete_x = int16_t(d);
                        // The second offset runs the other way at half the pace, from 64 down to
                        // -63, so the two axes meet in many combinations of sign.
                        s.discrete_y = int16_t(-d / 2);
                        const int r = size - y - 1;
                        for (int16_t mode = 0; mode <= 7; ++mode) {
                            // The mask keeps the made-up draw within the 15 bits a real one has,
                            // even where the sum is negative: x 0 with d -1 gives 32767.
                            const int16_t i = gene_choice_index_wrapped(int16_t((x * 977 + d) & 0x7FFF), count, mode);
                            bad += (i < 0 || i >= count) ? 1 : 0;
                        }
                        // x - y: an index already in range is unchanged.
                        const int raw = (d + x) - ((-d / 2 + r) % count);
                        // The y index is reduced before the subtraction and the difference may
                        // still be negative or too large. Comparing remainders of i4 - raw works
                        // for either sign: with count 9 and raw -7, the index 2 passes because 2 +
                        // 7 = 9.
                        const int16_t i4 = gene_choice_index(0, count, gene_x_minus_y);
                        if (raw >= 0 && raw < count)
                            bad += i4 != raw ? 1 : 0;
                        else
                            bad += ((i4 - raw) % count != 0) ? 1 : 0;   // the same class modulo count
                    }
            EXPECT_EQ(bad, 0) << "size " << size << " count " << count;
        }
    }
    // The highest unreduced x - y index: offset 127 at the last column of a 51 grid.
    at_cell(51, 50, 50);
    s.discrete_x = 10;
    s.discrete_y = 0;
    // Column 50 plus offset 10 is 60, and row and offset 0 take nothing away, so the index is 60
    // mod 9 = 6.
    EXPECT_EQ(gene_choice_index(0, 9, gene_x_minus_y), 60 % 9);
    GeneTable t = table_with_mode(12, gene_x_minus_y);
    // The same cell through the whole routine: index 6 must select the matching entry of the
    // decomposition list.
    vary_decomposition_gene(t, 0, 12);
    EXPECT_EQ(decomp[0], decomposition_gene_choices[60 % 9]);
}

TEST_F(Evolver, MutationRepeatsItsDrawsAndSparesTheCentre)
{
    EvolverState& s = evolver_state;
    s.generation_seed = 4321;
    s.max_mutation = 0.5;
    GeneTable t = default_gene_table();   // parameters 1 and 2 random, the rest off
    t[10].mode = gene_random;             // inside by the draw too
    const int32_t image = 7;

    // Expected: the draws after image x 21 discarded ones.
    Lcg lcg(4321);
    // Each image owns a block of gene_count draws, so any image can be repeated without drawing
    // those before it. Image 7 skips 7 x 21 = 147 draws.
    for (int k = 0; k < image * gene_count; ++k)
        lcg.next();
    std::vector<int16_t> draws;
    for (int k = 0; k < gene_count; ++k)
        draws.push_back(lcg.next());

    for (int16_t size : {3, 9, 51}) {
        SCOPED_TRACE(size);
        // The bottom-left corner, a cell that is not the centre, where mutation does take place.
        at_cell(size, 0, int16_t(size - 1));
        std::vector<double> results;
        for (int round = 0; round < 2; ++round) {   // the same cell drawn twice
            param_values[0] = 1.0;
            param_values[1] = -1.0;
            inside = 1;
            // Leaves the generator in an unrelated state before each round. The results can agree
            // only if mutate_genes seeds it again from generation_seed.
            srand(999);   // whatever happened in between
            mutate_genes(t, image);
            results.push_back(param_values[0]);
            results.push_back(param_values[1]);
            results.push_back(inside);
        }
        // With max_mutation 0.5 the draw becomes a change between -0.5 and 0.5. The comparison is
        // exact, so the arithmetic here has to be done in an order that rounds alike.
        EXPECT_EQ(results[0], 1.0 + (double(draws[0]) / 32767.0 * 2.0) * 0.5 - 0.5);
        EXPECT_EQ(results[1], -1.0 + (double(draws[1]) / 32767.0 * 2.0) * 0.5 - 0.5);
        // Inside uses draw 10 although genes 2 to 9 are off, so a gene takes its draw whether or
        // not it varies. Switching one gene off therefore does not shift the draws of the genes
        // after it.
        EXPECT_EQ(results[2], inside_gene_choices[draws[10] % 9]);
        EXPECT_EQ(std::vector<double>(results.begin(), results.begin() + 3),
                  std::vector<double>(results.begin() + 3, results.end()));

        // The centre: nothing changes and no draw is taken.
        at_cell(size, int16_t(size / 2), int16_t(size / 2));
        param_values[0] = 1.0;
        srand(999);
        const uint32_t before = rand_state();
        mutate_genes(t, image);
        EXPECT_EQ(param_values[0], 1.0);
        // An unchanged state rules out a reseed as well as a draw.
        EXPECT_EQ(rand_state(), before);
    }
}

TEST_F(Evolver, RangesZoomAndBoxAreas)
{
    EvolverState& s = evolver_state;
    reset_parameter_ranges();   // mandel: -2.5..1.5 by -1.5..1.5
    EXPECT_EQ(s.range_x, 4.0);
    EXPECT_EQ(s.range_y, 3.0);
    EXPECT_EQ(s.offset_x, -2.0);
    // After a reset the current and the new offsets agree on both axes.
    EXPECT_EQ(s.new_offset_x, -2.0);
    EXPECT_EQ(s.offset_y, -1.5);
    EXPECT_EQ(s.new_offset_y, -1.5);

    xdots = 90;
    // The image size must be set before the boxes are allocated, because their size comes from it.
    ydots = 60;
    at_cell(9, 6, 2);   // r = 6
    ASSERT_EQ(alloc_evolver_boxes(), 1);
    EXPECT_EQ(s.param_zoom, 4.0);
    EXPECT_NE(param_box_handle, 0);
    EXPECT_NE(image_box_handle, 0);
    // With 90 x 60 dots and 9 cells a side this is 810 + 540 + 2 = 1352 bytes.
    EXPECT_EQ(handle_table[param_box_handle].size, 90 * 9 + 60 * 9 + 2);
    const int16_t kept = param_box_handle;
    ASSERT_EQ(alloc_evolver_boxes(), 1);   // allocated once
    EXPECT_EQ(param_box_handle, kept);

    s.step_x = 0.5;
    s.step_y = 0.25;
    // Replaces the 4.0 set during allocation, so it has to come after that call.
    s.param_zoom = 1.5;
    s.discrete_x = 2;
    s.discrete_y = -1;
    const ParameterZoom z = parameter_zoom_offsets();
    // Each range is twice the zoom in steps, three here: 0.5 x 3 = 1.5 and 0.25 x 3 = 0.75.
    EXPECT_EQ(z.range_x, 1.5);
    EXPECT_EQ(z.range_y, 0.75);
    // The zoom box starts 1.5 cells before the current one, at 4.5 steps: 0.5 x 4.5 - 2.0 = 0.25,
    // and for y 0.25 x 4.5 - 1.5 = -0.375.
    EXPECT_EQ(z.offset_x, 0.5 * (6 - 1.5) - 2.0);
    EXPECT_EQ(z.offset_y, 0.25 * (6 - 1.5) - 1.5);
    // The call does more than return the values: it also stores the offsets in the state as the
    // new ones.
    EXPECT_EQ(s.new_offset_x, z.offset_x);
    EXPECT_EQ(s.new_offset_y, z.offset_y);
    // Column plus offset, less the 9 grid's half width of 4, puts the chosen cell at the centre of
    // the next grid: 6 + 2 - 4 = 4, and for y 6 - 1 - 4 = 1.
    EXPECT_EQ(z.discrete_x, 6 + 2 - 4);
    EXPECT_EQ(z.discrete_y, 6 - 1 - 4);
}

} // namespace
