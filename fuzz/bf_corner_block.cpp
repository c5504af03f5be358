// A saved image's arbitrary-precision corner block of any shape: the type
// and the stored bnlength from the first four bytes, the block from the
// rest; an accepted block is installed over the corners.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/image_load.h"
#include "formulas/bignum/bignum.h"
#include "formulas/type_table.h"
#include "state/engine_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    int16_t type, length;
    std::memcpy(&type, data, 2);
    std::memcpy(&length, data + 2, 2);
    const std::vector<uint8_t> block(data + 4, data + size);
    const int16_t accepted = bf_corner_block_length(type, length, block.size());
    if (accepted > 0) {
        fractal_type = type >= 0 && type < num_fractal_types ? type : 4;
        current_type_entry = &fractalspecific[fractal_type];
        install_bf_corner_block(accepted, block);
        (void)bf_to_long_double(view_corners_big[5]);
        reset_bignum_precision();
    }
    return 0;
}
