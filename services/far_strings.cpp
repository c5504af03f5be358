/*
 * Wraps string, memory and sorting work in 16-bit signed counts, so that zero or negative counts
 * do nothing instead of turning into huge sizes. Text comparisons work on unsigned characters,
 * which places codes above 127 after the ASCII ones. The sort knows nothing of its records and
 * leaves their order to a callback such as compare_list_names.
 */
#include "services/far_strings.h"

#include <cstring>
#include "services/text/text_screens.h"

// A text of 40000 characters gives 40000 - 65536 = -25536.
int16_t fstr_length(const char* s)
{
    // A 16-bit count wraps like the segment offset it stands for.
    return static_cast<int16_t>(static_cast<uint16_t>(std::strlen(s)));
}

int16_t fstr_copy(char* dst, const char* src)
{
    std::memmove(dst, src, std::strlen(src) + 1);
    return 0;
}

int16_t fstr_append(char* dst, const char* src)
{
    // Both lengths are taken before a byte moves, so a text can be appended to itself. dst needs
    // room for the sum plus the terminator.
    std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
    return 0;
}

int16_t fstr_compare(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p != 0 && *p == *q) {
        ++p;
        ++q;
    }
    if (*p == *q) return 0;
    return *p < *q ? -1 : 1;
}

namespace {
// The direction of folding affects order: '_' (95) lies between 'Z' and 'a', so it sorts after
// letters folded to upper case but before those folded to lower case.
unsigned char fold_upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
unsigned char fold_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}

int16_t fstr_ncompare_nocase(const char* a, const char* b, int16_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (int16_t i = 0; i < n; ++i) {
        unsigned char x = fold_upper(p[i]);
        unsigned char y = fold_upper(q[i]);
        if (x != y) return static_cast<int16_t>(x - y);
        if (x == 0) break;   // both texts end here
    }
    return 0;
}

int16_t fstr_compare_nocase(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        unsigned char x = fold_lower(*p);
        unsigned char y = fold_lower(*q);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

char* fstr_ncopy(char* dst, const char* src, int16_t n)
{
    for (int16_t i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (src[i] == '\0') break;
    }
    return dst;
}

char* fstr_find_char(const char* s, char ch)
{
    // Searching for a zero character finds the terminator, not null.
    return const_cast<char*>(std::strchr(s, ch));
}

char* fstr_find_last_char(const char* s, char ch)
{
    return const_cast<char*>(std::strrchr(s, ch));
}

void* fmem_copy(void* dst, const void* src, int16_t n)
{
    if (n <= 0) return dst;
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    int16_t i = 0;
    // Word moves from the front: each pair is read before it is written, so
    // overlapping areas behave as the word-wise copy does.
    for (; i + 1 < n; i += 2) {
        // Copying "abcd" to one byte further on leaves "abbd" there: the second pair reads the b
        // that the first pair has just written.
        unsigned char lo = s[i];
        unsigned char hi = s[i + 1];
        d[i] = lo;
        d[i + 1] = hi;
    }
    if (i < n) d[i] = s[i];
    return dst;
}

int16_t fmem_compare(const void* a, const void* b, int16_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (int16_t i = 0; i < n; ++i) {
        if (p[i] != q[i]) return static_cast<int16_t>(p[i] - q[i]);
    }
    return 0;
}

void fmem_fill(void* dst, uint8_t value, int16_t n)
{
    if (n > 0) std::memset(dst, value, static_cast<size_t>(n));
}

void huge_copy(void* dst, const void* src, int32_t count)
{
    if (count > 0) std::memmove(dst, src, static_cast<size_t>(count));
}

void sort_fixed_records(void* base, int16_t count, int16_t record_size, RecordCompare compare)
{
    if (count <= 1 || record_size <= 0) return;
    unsigned char* records = static_cast<unsigned char*>(base);
    const size_t size = static_cast<size_t>(record_size);
    auto record = [&](int j) { return records + static_cast<size_t>(j) * size; };
    // For 10 records the gaps are 5, 2 and 1. The last pass compares direct neighbours and
    // completes the order. Equal records may change places, since the wider gaps jump over those
    // between.
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < count; ++i) {
            for (int j = i - gap; j >= 0; j -= gap) {
                unsigned char* a = record(j);
                unsigned char* b = record(j + gap);
                // Exchange while a belongs after b; a result of 0 or less
                // means the pair is in order.
                if (compare(a, b) <= 0) break;
                // Swapping byte by byte suits any record size and needs no temporary record.
                for (size_t k = 0; k < size; ++k) {
                    unsigned char t = a[k];
                    a[k] = b[k];
                    b[k] = t;
                }
            }
        }
    }
}

// The extra indirection means that the sorted array holds pointers, so sort_fixed_records must be
// given the size of a pointer as record_size.
int16_t compare_list_names(const void* a, const void* b)
{
    const char* name_a = *static_cast<const char* const*>(a);
    const char* name_b = *static_cast<const char* const*>(b);
    return compare_names_n(name_a, name_b, 40);
}
