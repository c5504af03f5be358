/*
 * Numbers the cells of the evolver grid in a spiral from the centre outwards, and works out
 * parameter ranges and the zoom box from the current cell. Everything works on the shared
 * evolver_state: the spiral routines move grid_x and grid_y, and the zoom routines read them along
 * with param_zoom, which alloc_evolver_boxes sets. The spiral table and the flag for a drawn box
 * are kept here between calls, so the order of calls matters.
 */
#include "engine/evolver/evolver_grid.h"

#include <cstdint>

#include "formulas/type_table.h"
#include "services/memory_manager.h"
#include "services/messages.h"
#include "services/service_hooks.h"
#include "state/engine_state.h"
#include "state/evolver_state.h"

namespace {

// The spiral number of every cell (x + y x max_grid_size) for spiral_size.
int16_t spiral_order[max_grid_size * max_grid_size];
// The grid_size the table was last built for; 0 until the first build.
int16_t spiral_size = 0;

// Cell n of the spiral of a grid with centre g.
void spiral_cell(int32_t n, int16_t g, int16_t& x, int16_t& y)
{
    x = y = g;
    if (n <= 0)
        return;
    // Strips whole rings off n until it falls inside ring k. With n = 9, ring 1 takes 8, leaving n
    // = 1 in ring 2, so step is 0 and the cell is (g - 1, g - 2).
    int32_t k = 1;
    while (n > 8 * k) {   // ring k holds 8k cells
        n -= 8 * k;
        ++k;
    }
    // Each side has 2k cells and ends on a corner, which the next side does not repeat. For k = 1
    // the top row gives (g, g - 1) and (g + 1, g - 1), and the right column then starts at (g + 1,
    // g).
    const int32_t side = 2 * k;
    const int32_t step = n - 1;   // 0-based position along the ring
    int32_t cx, cy;
    if (step < side) {            // top row, left to right
        cx = g - k + 1 + step;
        cy = g - k;
    } else if (step < 2 * side) { // right column, downwards
        cx = g + k;
        cy = g - k + 1 + (step - side);
    } else if (step < 3 * side) { // bottom row, right to left
        cx = g + k - 1 - (step - 2 * side);
        cy = g + k;
    } else {                      // left column, upwards
        cx = g - k;
        cy = g + k - 1 - (step - 3 * side);
    }
    x = int16_t(cx);
    y = int16_t(cy);
}

bool previous_box_shown = false;

} // namespace

void grid_spiral_position(int32_t n)
{
    spiral_cell(n, int16_t(evolver_state.grid_size / 2), evolver_state.grid_x, evolver_state.grid_y);
}

int16_t grid_spiral_number(int16_t x, int16_t y)
{
    // The limits are those of the table, not of the current grid, so the caller must keep x and y
    // below grid_size to get a number of the current order.
    if (x < 0 || y < 0 || x >= max_grid_size || y >= max_grid_size)
        return -1;
    return spiral_order[x + y * max_grid_size];
}

int16_t build_grid_spiral_order()
{
    EvolverState& s = evolver_state;
    const int16_t centre = int16_t(s.grid_size / 2);
    // Being on the centre forces a rebuild even when the size is unchanged, which is how a new
    // round starts from cell 0.
    if (!(s.grid_x == centre && s.grid_y == centre) && spiral_size == s.grid_size)
        return grid_spiral_number(s.grid_x, s.grid_y);
    const int16_t size = s.grid_size < 1 ? 1 : s.grid_size > max_grid_size ? max_grid_size : s.grid_size;
    // An odd size is filled exactly: for 5, the centre and the rings of 8 and 16 make 25 cells.
    // Rows stay max_grid_size apart whatever the size, matching the lookup in grid_spiral_number.
    for (int32_t n = 0; n < int32_t(size) * size; ++n) {
        int16_t x, y;
        spiral_cell(n, int16_t(size / 2), x, y);
        if (x >= 0 && y >= 0 && x < size && y < size)
            spiral_order[x + y * max_grid_size] = int16_t(n);
    }
    spiral_size = s.grid_size;
    s.grid_x = s.grid_y = centre;
    return 0;
}

void reset_parameter_ranges()
{
    EvolverState& s = evolver_state;
    const FractalTypeEntry& row = *current_type_entry;
    s.range_x = double(row.corner_defaults[1]) - double(row.corner_defaults[0]);
    s.range_y = double(row.corner_defaults[3]) - double(row.corner_defaults[2]);
    // The ranges end up centred on 0, not on the type's own corners: corners of -2.5 and 1.5 give
    // a range of 4 and an offset of -2.
    s.offset_x = s.new_offset_x = -0.5 * s.range_x;
    s.offset_y = s.new_offset_y = -0.5 * s.range_y;
}

int16_t alloc_evolver_boxes()
{
    EvolverState& s = evolver_state;
    s.param_zoom = double(s.grid_size - 1) * 0.5;
    const int32_t bytes = int32_t(xdots) * 9 + int32_t(ydots) * 9 + 2;
    // A handle already held is kept, so the call can be repeated, and after a failure of the
    // second block only that one is asked for again.
    if (param_box_handle == 0)
        param_box_handle = alloc_handle(1, bytes, HANDLE_KIND_FAR, 1);
    if (param_box_handle == 0) {
        show_engine_message(0, "Sorry...can't allocate mem for parmbox");
        s.evolve_flags = uint16_t(s.evolve_flags & ~1u);
        return 0;
    }
    if (image_box_handle == 0)
        image_box_handle = alloc_handle(1, bytes, HANDLE_KIND_FAR, 1);
    if (image_box_handle == 0) {
        show_engine_message(0, "Sorry...can't allocate mem for imagebox");
        return 0;
    }
    return 1;
}

ParameterZoom parameter_zoom_offsets()
{
    EvolverState& s = evolver_state;
    // Rows count down the screen while the y parameter grows upwards, so the row is flipped before
    // use: in a grid of 5, row 0 becomes 4.
    const int16_t r = int16_t(s.grid_size - s.grid_y - 1);
    const int16_t half = int16_t(s.grid_size / 2);
    ParameterZoom z;
    z.range_x = 2.0 * s.param_zoom * s.step_x;
    z.range_y = 2.0 * s.param_zoom * s.step_y;
    // The parameter value at the box's left edge. With 5 cells, grid_x = 2 and param_zoom = 1 it
    // is offset_x + step_x, and the range is 2 steps. Only new_offset_x and new_offset_y are
    // written below, so repeated calls do not add up.
    z.offset_x = s.step_x * (double(s.grid_x) - s.param_zoom) + s.offset_x;
    z.offset_y = s.step_y * (double(r) - s.param_zoom) + s.offset_y;
    // Shifts the discrete values so that the current cell's become those of the centre cell; on
    // the centre itself they stay as they are.
    z.discrete_x = int16_t(s.grid_x + s.discrete_x - half);
    z.discrete_y = int16_t(r + s.discrete_y - half);
    s.new_offset_x = z.offset_x;
    s.new_offset_y = z.offset_y;
    return z;
}

void draw_parameter_zoom_box(int16_t mode)
{
    const EvolverState& s = evolver_state;
    if ((s.evolve_flags & 0x80) == 0)
        return;
    // Reached only while bit 7 is set, so a shown box has to be taken down with mode 1 before that
    // bit is cleared.
    if (previous_box_shown) {
        box_outline_erase();
        previous_box_shown = false;
    }
    if (mode == 1 || s.grid_size <= 0)
        return;
    // The box spans param_zoom cells on each side of the current cell.
    const int32_t cell_w = xdots / s.grid_size;
    const int32_t cell_h = ydots / s.grid_size;
    double cells = s.param_zoom;
    if ((s.evolve_flags & 0x08) == 0)
        cells -= 1.0;
    // Keeps the box at least as large as the current cell.
    if (cells < 0)
        cells = 0;
    // With xdots = 800 and 5 cells, cell_w is 160; for grid_x = 2 and cells = 1 the box runs from
    // 160 to 639, three cells wide. Near the grid's edge the values can lie off the screen, and
    // they are passed on unclipped.
    const int32_t left = int32_t((double(s.grid_x) - cells) * cell_w);
    const int32_t top = int32_t((double(s.grid_y) - cells) * cell_h);
    const int32_t right = int32_t((double(s.grid_x) + cells + 1.0) * cell_w) - 1;
    const int32_t bottom = int32_t((double(s.grid_y) + cells + 1.0) * cell_h) - 1;
    box_outline_add_lines(int16_t(left), int16_t(top), int16_t(right), int16_t(top), 1, 0);
    box_outline_add_lines(int16_t(right), int16_t(top), int16_t(right), int16_t(bottom), 0, 1);
    box_outline_add_lines(int16_t(left), int16_t(bottom), int16_t(right), int16_t(bottom), 1, 0);
    box_outline_add_lines(int16_t(left), int16_t(top), int16_t(left), int16_t(bottom), 0, 1);
    box_outline_show();
    previous_box_shown = true;
}
