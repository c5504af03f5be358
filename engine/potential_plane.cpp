/*
 * Keeps a plane of bytes, 2 * ydots rows of xdots, in one vector. potential_plane_start must
 * succeed before values are stored; outside the plane, writes are dropped and reads give 0.
 */
#include "engine/potential_plane.h"

#include <cstddef>
#include <new>

#include "state/engine_state.h"

std::vector<uint8_t> potential_plane;
int16_t potential_plane_width = 0, potential_plane_height = 0;

int16_t potential_plane_start()
{
    try {
        potential_plane.assign(size_t(xdots) * size_t(2 * ydots), 0);
    } catch (const std::bad_alloc&) {
        potential_plane.clear();
        return -1;
    }
    potential_plane_width = xdots;
    potential_plane_height = int16_t(2 * ydots);
    return 0;
}

void potential_plane_put(int16_t x, int16_t y, int16_t value)
{
    if (x < 0 || y < 0 || x >= potential_plane_width || y >= potential_plane_height)
        return;
    // Only the low byte is kept: 0x1234 is stored as 0x34.
    potential_plane[size_t(y) * size_t(potential_plane_width) + size_t(x)] = uint8_t(value);
}

int16_t potential_plane_get(int16_t x, int16_t y)
{
    if (x < 0 || y < 0 || x >= potential_plane_width || y >= potential_plane_height)
        return 0;
    return potential_plane[size_t(y) * size_t(potential_plane_width) + size_t(x)];
}

void potential_plane_end()
{
    potential_plane.clear();
    // clear alone would keep the memory allocated.
    potential_plane.shrink_to_fit();
    // With a zero size, later puts do nothing and gets return 0.
    potential_plane_width = potential_plane_height = 0;
}
