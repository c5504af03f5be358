// Decimal text of any shape into a Bigfloat at a few precisions, and back
// to text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formulas/bignum/bignum.h"
#include "state/iteration_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int16_t digits[] = {20, 120, 600};
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int16_t d : digits) {
        set_bignum_precision(d);
        const uint16_t mark = mark_bignum_stack();
        const BigOffset r = alloc_stack(uint16_t(bf_result_length + 2));
        bf_from_string(r, text);
        (void)bf_to_string_safe(0, r);
        release_bignum_stack(mark);
        reset_bignum_precision();
    }
    return 0;
}
