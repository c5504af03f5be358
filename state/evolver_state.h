// The evolver's state: the settings of the image grid, kept from start-up,
// carried by saved images and read by the evolver's routines.  The gene
// modes are not here: they live only in the gene table (engine/evolver).
#pragma once
#include <cstdint>

struct EvolverState {
    // Bit 0 evolver mode on (saved images then carry the evolver block; no
    // command sets it, only a loaded image does); bit 3 no grouting between
    // grid images; bit 7 parameter zoom box shown.
    uint16_t evolve_flags = 0;
    int16_t grid_size = 9;              // images across and down the grid (odd)
    // Random seed of the current generation; start-up seeds the random
    // generator with it.  The one seed variable of the program.
    uint16_t generation_seed = 0;
    double max_mutation = 0;            // half-width of a random gene change
    double mutation_reduction = 0;      // factor applied between generations
    // Parameter span across and up the grid, the value at the left and lower
    // edge, and the offsets the parameter zoom box would give.
    double range_x = 0, range_y = 0;
    double offset_x = 0, offset_y = 0;
    double new_offset_x = 0, new_offset_y = 0;
    // Offsets added to the column and to the row from the bottom for the
    // discrete genes (signed bytes).
    int16_t discrete_x = 0, discrete_y = 0;
    int16_t grid_x = 0, grid_y = 0;     // the current image's column and row
    int16_t screen_x = 0, screen_y = 0, image_xdots = 0, image_ydots = 0;
    int16_t images_done = 0;
    double step_x = 0, step_y = 0;      // parameter change per column and per row
    double param_zoom = 0;              // size of the parameter zoom box in cells
};
extern EvolverState evolver_state;
