/*
 * Fills the engine's global palette and, through dib_put_pixel, its image from index and position
 * alone, so that equal sizes and colors give equal pictures.
 */
#include "support/test_pattern.h"

#include "state/engine_state.h"
#include "services/dib.h"
#include "services/palette.h"

namespace test_support {

void fill_test_pattern(int16_t colors)
{
    // Modulo 64 keeps a component within 0 to 63: entry 10 becomes 6, 53, 46.
    for (int i = 0; i < 256; ++i) {
        color_palette[i][0] = uint8_t((i * 7) % 64);
        color_palette[i][1] = uint8_t((i * 5 + 3) % 64);
        color_palette[i][2] = uint8_t((i * 11) % 64);
    }
    for (int16_t y = 0; y < ydots; ++y)
        for (int16_t x = 0; x < xdots; ++x)
            dib_put_pixel(x, y, int16_t((x * 3 + y * 5) % colors));
}

}  // namespace test_support
