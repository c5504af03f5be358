// The evolver's start for page tests: a fresh state and gene table, the
// mandel type, a 1020 x 765 display; and the gene modes.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/evolver/evolver_grid.h"
#include "engine/evolver/gene_table.h"
#include "files/image_info.h"
#include "formulas/type_table.h"
#include "services/memory_manager.h"
#include "state/engine_state.h"
#include "state/evolver_state.h"

namespace evolver_test {

inline void use_type(const char* name)
{
    fractal_type = type_index(name);
    current_type_entry = &fractalspecific[fractal_type];
}

// Call with ASSERT_NO_FATAL_FAILURE.
inline void start_evolver()
{
    gene_table_handle = gene_save_handle = 0;
    evolver_state = EvolverState{};
    evolver_start_values();
    ASSERT_EQ(init_gene_table(), 1);
    use_type("mandel");
    screen_xdots = 1020;
    screen_ydots = 765;
    grid_image_width = grid_image_height = grid_evolving = 0;
}

inline void free_gene_tables()
{
    for (int16_t* h : {&gene_table_handle, &gene_save_handle}) {
        if (*h != 0)
            free_handle(*h);
        *h = 0;
    }
}

inline void set_mode(int gene, int16_t mode)
{
    GeneTable t;
    ASSERT_EQ(read_gene_table(t), 1);
    t[size_t(gene)].mode = mode;
    ASSERT_EQ(write_gene_table(t), 1);
}

inline std::vector<int16_t> modes()
{
    GeneTable t;
    EXPECT_EQ(read_gene_table(t), 1);
    std::vector<int16_t> m;
    for (const GeneEntry& g : t)
        m.push_back(g.mode);
    return m;
}

}   // namespace evolver_test
