/*
 * Turns an iteration count into a colour along the curve chosen by logmap: a logarithm for -1 and
 * positive values, a square root for -2 and below. build_log_map_table sets log_map_start and
 * log_map_factor and fills log_table; log_map_color then reads the table, or computes from those
 * two values when there is none or log_table_on_the_fly is set. The newer fill calls log_map_color
 * for each entry, while build_old_table works out the last index of each colour in software
 * floating point.
 */
#include "engine/log_map.h"

#include <cmath>

#include "state/engine_state.h"
#include "state/keyword_state.h"
#include "formulas/fixed_point.h"
#include "state/display_state.h"

uint8_t* log_table = nullptr;
int32_t log_table_size = 0;
int16_t log_table_on_the_fly = 0;
int32_t log_map_start = 0;
double log_map_factor = 0;

namespace {
constexpr SFloat32 SF_LN2 = 0x3F317218u;   // 0.6931471824645996

SFloat32 sf_int(int32_t v) { return fixed_to_sfloat32(v, 0); }

// Keeps s - start at least 1 for the logarithm and root that follow: a start of 300 with s 255
// becomes 254.
int32_t capped_start(int32_t start, int32_t s)
{
    return start >= s ? s - 1 : start;
}

void fill_entries(int32_t& p, int32_t to, int32_t value)
{
    for (; p <= to; ++p)
        log_table[p] = uint8_t(value);
}

void build_old_table()
{
    const int32_t s = log_table_size, nc = color_count;
    int32_t start;
    if (logmap >= -1) {
        start = capped_start(logmap > 1 ? logmap : 0, s);
        log_map_start = start;
        const SFloat32 L = fixed_to_sfloat32(sfloat32_log(sf_int(s - start)), 16);
        // With a nonzero start, colour 1 is used up by the entries up to it, so the curve begins
        // at colour 2.
        const int32_t m = start ? 2 : 1;
        const SFloat32 F = sfloat32_divide(L, sf_int(nc - m));
        int32_t p = 1;
        if (start >= 1)
            fill_entries(p, start, 1);
        for (int32_t k = m; k <= nc - 1; ++k) {
            const SFloat32 A = sfloat32_multiply(sf_int(k), F);
            int32_t T = start + sfloat32_to_fixed(sfloat32_exp(A), 0);
            // The last colour is forced out to s, so rounding leaves no entry at the end unset.
            if (T > s || k == nc - 1)
                T = s;
            if (T >= p)
                fill_entries(p, T, k);
        }
    } else {
        start = capped_start(-logmap, s);
        log_map_start = start;
        // Halving the logarithm before the exponential gives the square root of s - start.
        const SFloat32 half_log = sfloat32_scale_pow2(fixed_to_sfloat32(sfloat32_log(sf_int(s - start)), 16), -1);
        const SFloat32 S = sfloat32_exp(half_log);
        const SFloat32 F = sfloat32_divide(S, sf_int(nc - 2));
        int32_t p = 1;
        if (start >= 1)
            fill_entries(p, start, 1);
        for (int32_t k = 2; k <= nc - 1; ++k) {
            const SFloat32 A = sfloat32_multiply(sf_int(k), F);
            int32_t T = start + sfloat32_to_fixed(sfloat32_multiply(A, A), 0);
            if (T > s || k == nc - 1)
                T = s;
            if (T >= p)
                fill_entries(p, T, k);
        }
    }
    log_table[0] = 0;
    // Rises are limited to one colour per entry, counted from the entry just rewritten: raw 0, 3,
    // 3, 5 becomes 0, 1, 2, 3. The last entry keeps its value.
    if (logmap != -1)
        for (int32_t i = 1; i < s; ++i)
            if (log_table[i - 1] < log_table[i])
                log_table[i] = uint8_t(log_table[i - 1] + 1);
}
}

SFloat32 sfloat32_exp(SFloat32 x)
{
    // e estimates the binary exponent of the result, so 23 - e fraction bits keep about 24
    // significant bits: x = 5 gives e = 7 and s = 16.
    const int32_t e = sfloat32_to_fixed(sfloat32_divide(x, SF_LN2), 0);
    const int16_t s = int16_t(23 - e);
    return fixed_to_sfloat32(fixed_exp_series(sfloat32_to_fixed(x, 16), s), s);
}

void build_log_map_table()
{
    const int32_t s = log_table_size;
    const int32_t nc = color_count;
    if (release > 1920 || log_mode == 1) {
        if (logmap > 0) {
            const int32_t start = capped_start(logmap > 1 ? logmap : 0, s);
            log_map_start = start;
            const int m = start ? 2 : 1;
            log_map_factor = double(nc - m) / std::log(double(s - start));
        } else if (logmap == -1) {
            log_map_factor = double(nc - 1) / std::log(double(s));
        } else if (logmap <= -2) {
            const int32_t start = capped_start(-logmap, s);
            log_map_start = start;
            log_map_factor = double(nc - 2) / std::sqrt(double(s - start));
        }
    }
    if (log_table_on_the_fly == 1)
        return;
    if (log_table == nullptr)
        return;
    if (release > 1920) {
        // Makes log_map_color compute while the table it would otherwise read is being filled.
        log_table_on_the_fly = 1;
        for (int32_t i = 0; i <= s; ++i)
            log_table[i] = uint8_t(log_map_color(i));
        log_table_on_the_fly = 0;
        return;
    }
    build_old_table();
}

int32_t log_map_color(int32_t i)
{
    if (logmap == 0 && ranges_count == 0)
        return i;
    if (log_table != nullptr && log_table_on_the_fly == 0) {
        if (i < 0)
            i = 0;
        return log_table[i < log_table_size ? i : log_table_size];
    }
    const int32_t start = log_map_start;
    const double f = log_map_factor;
    if (logmap > 0) {
        // Also keeps the logarithm below from being 0, since d is at least 2 afterwards.
        if (i <= start + 1)
            return 1;
        const int32_t d = i - start;
        const double ld = std::log(double(d));
        // Where the curve would climb faster than one colour per count, the count itself is used:
        // with f 36.9 and start 0, 10 gives 10 but 200 gives 196.
        if (double(d) / ld <= f) {
            if (release >= 2002)
                return d;
            return start ? d + 1 : d;
        }
        return trunc_to_s32(f * ld) + 1;
    }
    if (logmap == -1) {
        if (i == 0)
            return 1;
        return trunc_to_s32(f * std::log(double(i))) + 1;
    }
    if (logmap <= -2) {
        if (i <= start)
            return 1;
        const int32_t d = i - start;
        if (trunc_to_s32(f * f) >= d)
            return d + 1;
        return trunc_to_s32(f * std::sqrt(double(d))) + 1;
    }
    return 0;
}

// Each range holds its last index; a plain range takes one colour, a striped one alternates
// between two. The list 10, -1, 3, 20 gives colour 0 to entries 0-10, then 1 and 2 in turn, three
// entries each, to the end of the table because that range is the last.
void fill_ranges_table()
{
    int k = 0;
    int32_t c = 0, p = 0;
    while (k < ranges_count) {
        int stripe_flag = 0;
        int32_t stripe_counter = 0, stripe_length = 0x7FFF;
        int32_t v = ranges[k++];
        if (v < 0) {
            // A stripe marker needs its length and its end after it.
            if (k >= ranges_count)
                break;
            stripe_length = ranges[k++];
            if (k >= ranges_count)
                break;
            v = ranges[k++];
        }
        int32_t end = v;
        if (v > log_table_size || k >= ranges_count)
            end = log_table_size;
        if (p < 0)
            p = 0;
        for (int32_t i = p; i <= end && i <= log_table_size; ++i) {
            log_table[i] = uint8_t(c + stripe_flag);
            if (++stripe_counter >= stripe_length) {
                stripe_flag ^= 1;
                stripe_counter = 0;
            }
        }
        p = end + 1;
        ++c;
        if (stripe_length != 0x7FFF)
            ++c;
    }
}
