// Gene variation: the routines that give each gene its value for one image
// of the evolver grid (by its column, its row from the bottom, or at
// random), and the mutation step that runs them in table order with one
// random draw per gene.  Nothing in this build calls the mutation step.
#pragma once
#include <cstdint>

#include "engine/evolver/gene_table.h"

// A vary routine: the gene table, a random draw 0..32767 and the gene's
// index; returns 1.
using GeneVaryFn = int16_t (*)(GeneTable& table, int16_t draw, int16_t index);

int16_t vary_parameter_gene(GeneTable& table, int16_t draw, int16_t index);
int16_t vary_inside_gene(GeneTable& table, int16_t draw, int16_t index);
int16_t vary_outside_gene(GeneTable& table, int16_t draw, int16_t index);
int16_t vary_bailout_test_gene(GeneTable& table, int16_t draw, int16_t index);
int16_t vary_decomposition_gene(GeneTable& table, int16_t draw, int16_t index);
int16_t vary_trig_gene(GeneTable& table, int16_t draw, int16_t index);
int16_t vary_inversion_gene(GeneTable& table, int16_t draw, int16_t index);

// The routine a row's routine number names, or null for an unknown number.
GeneVaryFn gene_vary_routine(uint32_t routine);
// The double a parameter or inversion row's setting number names, or null.
double* gene_double_setting(uint16_t setting);

// The choice lists of the discrete genes.
constexpr int16_t inside_gene_choices[9] = {-59, -60, -61, -100, -101, -102, -103, -104, -1};
constexpr int16_t outside_gene_choices[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
constexpr int16_t bailout_test_gene_choices[7] = {0, 1, 2, 3, 4, 5, 6};
constexpr int16_t decomposition_gene_choices[9] = {0, 2, 4, 8, 16, 32, 64, 128, 256};

// The random change of a gene: (draw / 32767 x 2) x max_mutation - max_mutation.
double gene_random_change(int16_t draw);
// Distance of the current cell from the grid's centre (row counted from the bottom).
double gene_cell_distance();
// Index into a list of `count` discrete choices for the gene's mode:
// 1 discrete_x + column, 2 discrete_y + row from the bottom, 3 their sum,
// 4 the first minus the second (mod count), 5 the draw, 6 the random change
// times the distance from the centre; each reduced modulo count with C's
// sign (so in -(count - 1)..count - 1), mode 4 into 0..count - 1; 0 for
// other modes.
int16_t gene_choice_index(int16_t draw, int16_t count, int16_t mode);
// The same with count added to a negative index: always 0..count - 1.
int16_t gene_choice_index_wrapped(int16_t draw, int16_t count, int16_t mode);

// Seeds the random generator with generation_seed and discards count x 21
// draws, so that every image of a generation gets its own draws again.
void seed_generation_random(int32_t count);
// Mutates the genes for the current cell, image number `generation` of the
// generation: nothing at the centre cell; otherwise seeds as above and
// hands one draw per gene, in table order, to the gene's vary routine.
void mutate_genes(GeneTable& table, int32_t generation);
