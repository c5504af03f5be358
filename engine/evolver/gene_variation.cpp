/*
 * Computes gene values for one grid cell from its position or a random draw and writes them
 * straight into the engine's global settings. mutate_genes drives it: it seeds the generator,
 * looks up each row's routine by number and passes it one draw. Parameter and inversion genes take
 * continuous values, while the others pick a list entry by index. The grid position, steps and
 * offsets in evolver_state must be set beforehand; the table itself is only read.
 */
#include "engine/evolver/gene_variation.h"

#include <cmath>
#include <cstdlib>

#include "formulas/escape_tests.h"
#include "formulas/fn_slots.h"
#include "formulas/fn_table.h"
#include "platform/runtime.h"
#include "state/engine_state.h"
#include "state/evolver_state.h"
#include "state/keyword_state.h"

namespace {

// Row of the current cell counted from the bottom of the grid.
int16_t row_from_bottom()
{
    // In a grid of 9, grid_y 0 becomes 8 and grid_y 8 becomes 0.
    return int16_t(evolver_state.grid_size - evolver_state.grid_y - 1);
}

int16_t* gene_word_setting(uint16_t setting)
{
    switch (setting) {
    case setting_inside:
        return &inside;
    case setting_outside:
        return &outside;
    case setting_decomp:
        return &decomp[0];
    case setting_bailoutest:
        return &bailoutest;
    default:
        return nullptr;
    }
}

// Sets a word setting to choices[index] when the gene is on; an off gene
// keeps the setting as it is.
template <size_t N>
void vary_word_gene(const GeneEntry& gene, int16_t draw, const int16_t (&choices)[N])
{
    int16_t* value = gene_word_setting(gene.setting);
    if (value == nullptr || gene.mode == gene_off)
        return;
    *value = choices[gene_choice_index_wrapped(draw, int16_t(N), gene.mode)];
}

} // namespace

double* gene_double_setting(uint16_t setting)
{
    if (setting >= setting_param_first && setting < setting_param_first + 10)
        return &param_values[setting - setting_param_first];
    if (setting >= setting_invert_first && setting < setting_invert_first + 3)
        return &invert[setting - setting_invert_first];
    return nullptr;
}

double gene_random_change(int16_t draw)
{
    const double m = evolver_state.max_mutation;
    // A linear map onto -m..m: with m = 1, draw 0 gives -1 and draw 32767 gives 1.
    return (double(draw) / 32767.0 * 2.0) * m - m;
}

double gene_cell_distance()
{
    // In a grid of 9 the centre is 4, so the cell at grid_x 0, grid_y 0 has dx -4, dy 4 and
    // distance about 5.66; the middle cell gives 0.
    const double g = double(evolver_state.grid_size / 2);
    const double dx = double(evolver_state.grid_x) - g;
    const double dy = double(row_from_bottom()) - g;
    return std::sqrt(dx * dx + dy * dy);
}

int16_t gene_choice_index(int16_t draw, int16_t count, int16_t mode)
{
    if (count <= 0)
        return 0;
    const EvolverState& s = evolver_state;
    const int32_t across = int32_t(s.discrete_x) + s.grid_x;
    const int32_t up = int32_t(s.discrete_y) + row_from_bottom();
    switch (mode) {
    case gene_x:
        return int16_t(across % count);
    case gene_y:
        return int16_t(up % count);
    case gene_x_plus_y:
        return int16_t((across + up) % count);
    case gene_x_minus_y: {
        // Reduced into 0..count - 1 like every other mode's index, so that the
        // vary routines never read past their lists.
        const int32_t index = (across - up % count) % count;
        // With across 1, up 11 and count 8, 11 % 8 is 3, 1 - 3 is -2 and adding 8 gives 6.
        return int16_t(index < 0 ? index + count : index);
    }
    case gene_random:
        return int16_t(draw % count);
    case gene_spread: {
        // Reduced before it becomes an integer, so that any mutation size
        // gives a valid index.
        const double change = std::trunc(gene_random_change(draw) * gene_cell_distance());
        // An infinite or NaN change would make fmod return NaN, whose conversion to an integer is
        // undefined.
        if (!std::isfinite(change))
            return 0;
        return int16_t(std::fmod(change, double(count)));
    }
    default:
        return 0;
    }
}

int16_t gene_choice_index_wrapped(int16_t draw, int16_t count, int16_t mode)
{
    // One addition is enough because a remainder is greater than -count: -3 with count 8 becomes
    // 5.
    int16_t index = gene_choice_index(draw, count, mode);
    if (index < 0)
        index = int16_t(index + count);
    return index;
}

int16_t vary_parameter_gene(GeneTable& table, int16_t draw, int16_t index)
{
    const GeneEntry& gene = table[size_t(index)];
    double* value = gene_double_setting(gene.setting);
    if (value == nullptr)
        return 1;
    const EvolverState& s = evolver_state;
    // Positional modes replace the value: column 8 with step 0.5 and offset -2 gives 2. The random
    // and spread modes add to the value already there, so repeated calls drift unless the start
    // values are put back in between.
    const double across = double(s.grid_x) * s.step_x + s.offset_x;
    const double up = double(row_from_bottom()) * s.step_y + s.offset_y;
    switch (gene.mode) {
    case gene_x:
        *value = across;
        break;
    case gene_y:
        *value = up;
        break;
    case gene_x_plus_y:
        *value = across + up;
        break;
    case gene_x_minus_y:
        *value = across - up;
        break;
    case gene_random:
        *value += gene_random_change(draw);
        break;
    case gene_spread:
        *value += gene_random_change(draw) * gene_cell_distance();
        break;
    default:
        break;
    }
    return 1;
}

int16_t vary_inside_gene(GeneTable& table, int16_t draw, int16_t index)
{
    vary_word_gene(table[size_t(index)], draw, inside_gene_choices);
    return 1;
}

int16_t vary_outside_gene(GeneTable& table, int16_t draw, int16_t index)
{
    vary_word_gene(table[size_t(index)], draw, outside_gene_choices);
    return 1;
}

int16_t vary_bailout_test_gene(GeneTable& table, int16_t draw, int16_t index)
{
    vary_word_gene(table[size_t(index)], draw, bailout_test_gene_choices);
    // Runs for an off gene too, so the routines are set from whatever bailoutest holds now.
    set_bailout_test_routines(bailoutest);
    return 1;
}

int16_t vary_decomposition_gene(GeneTable& table, int16_t draw, int16_t index)
{
    vary_word_gene(table[size_t(index)], draw, decomposition_gene_choices);
    return 1;
}

int16_t vary_trig_gene(GeneTable& table, int16_t draw, int16_t index)
{
    const GeneEntry& gene = table[size_t(index)];
    // Settings 17..20 become slots 0..3; the range test below keeps a row with another number from
    // writing outside trig_fn_index.
    const int slot = int(gene.setting) - int(setting_fn_first);
    if (gene.mode != gene_off && slot >= 0 && slot < 4)
        trig_fn_index[slot] = uint8_t(gene_choice_index_wrapped(draw, trig_fn_table_size, gene.mode));
    apply_trig_function(-1);
    return 1;
}

int16_t vary_inversion_gene(GeneTable& table, int16_t draw, int16_t index)
{
    if (table[size_t(index)].mode != gene_off)
        vary_parameter_gene(table, draw, index);
    // Recomputed for each inversion row, even an off one, because the radius alone decides it.
    invert_mode = invert[0] != 0.0 ? 3 : 0;
    return 1;
}

GeneVaryFn gene_vary_routine(uint32_t routine)
{
    switch (routine) {
    case routine_parameter:
        return vary_parameter_gene;
    case routine_inside:
        return vary_inside_gene;
    case routine_outside:
        return vary_outside_gene;
    case routine_decomposition:
        return vary_decomposition_gene;
    case routine_inversion:
        return vary_inversion_gene;
    case routine_trig:
        return vary_trig_gene;
    case routine_bailout_test:
        return vary_bailout_test_gene;
    default:
        return nullptr;
    }
}

void seed_generation_random(int32_t count)
{
    srand(evolver_state.generation_seed);
    // Skipping is done by drawing, so the cost grows with count: a count of 2 discards 42 draws.
    // The 64-bit product keeps a large count from overflowing.
    for (int64_t k = 0; k < int64_t(count) * gene_count; ++k)
        rand();
}

void mutate_genes(GeneTable& table, int32_t generation)
{
    const EvolverState& s = evolver_state;
    // The middle cell, column 4 and row 4 in a grid of 9, keeps its values and returns before the
    // generator is reseeded.
    const int16_t centre = int16_t(s.grid_size / 2);
    if (s.grid_x == centre && s.grid_y == centre)
        return;
    seed_generation_random(generation);
    for (int16_t k = 0; k < gene_count; ++k) {
        // Drawn before the routine is looked up, so off genes and unknown routine numbers use up a
        // draw too. Gene k then gets the same draw whichever other genes are on.
        const int16_t draw = int16_t(rand());
        if (GeneVaryFn vary = gene_vary_routine(table[size_t(k)].routine))
            vary(table, draw, k);
    }
}
