/*
 * Iterates one point until it leaves the circle of radius 2 or reaches the limit; the start and
 * end hooks have nothing to prepare or release.
 */
#include "engine/test_type.h"

int16_t test_type_setup() { return 0; }

int16_t test_type_point(double c_re, double c_im, double z_re, double z_im, int32_t limit, int16_t inside_value)
{
    int32_t count = 0;
    double x = z_re, y = z_im;
    while (count < limit) {
        const double nx = x * x - y * y + c_re;
        const double ny = 2.0 * x * y + c_im;
        ++count;
        x = nx;
        y = ny;
        if (x * x + y * y >= 4.0)
            break;
    }
    // A point that escapes exactly on the last allowed step also counts as inside, because count
    // has then reached limit.
    if (count >= limit)
        return inside_value;
    return int16_t(uint16_t(uint32_t(count) & 0xFFFF));
}

void test_type_finish() {}
