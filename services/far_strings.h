// String and memory operations on "far" data (any address in this build),
// with the 16-bit signed lengths and counts the rest of the program expects,
// plus the Shell sort of fixed-size records.
#pragma once
#include <cstdint>

// Characters before the terminating zero, as a signed 16-bit count (a text of
// 32768 characters or more wraps to a negative length).
int16_t fstr_length(const char* s);
// Copies src with its terminator; returns 0.
int16_t fstr_copy(char* dst, const char* src);
// Appends src to dst; returns 0.
int16_t fstr_append(char* dst, const char* src);
// 0 when equal, -1 when a sorts before b (unsigned characters), else 1.
int16_t fstr_compare(const char* a, const char* b);
// Compares at most n characters with 'a'..'z' folded to upper case; returns
// the difference of the first differing (folded) characters, else 0.  A place
// where both texts end counts as equal and ends the comparison.
int16_t fstr_ncompare_nocase(const char* a, const char* b, int16_t n);
// Whole-text compare with 'A'..'Z' folded to lower case: -1, 0 or 1.
int16_t fstr_compare_nocase(const char* a, const char* b);
// Copies at most n characters, stopping after a terminator; adds no
// terminator when n runs out first.  Returns dst.
char* fstr_ncopy(char* dst, const char* src, int16_t n);
// The first (last) ch in s, or null.
char* fstr_find_char(const char* s, char ch);
char* fstr_find_last_char(const char* s, char ch);

// Copies n bytes when n > 0 (two bytes at a time from the front, then an odd
// last byte); returns dst in any case.
void* fmem_copy(void* dst, const void* src, int16_t n);
// Difference of the first differing bytes (unsigned), else 0.
int16_t fmem_compare(const void* a, const void* b, int16_t n);
// Fills n bytes with value when n > 0.
void fmem_fill(void* dst, uint8_t value, int16_t n);
// Copies a 32-bit count of bytes; 0 or negative counts copy nothing.
void huge_copy(void* dst, const void* src, int32_t count);

// Comparison of two records: greater than 0 means that a belongs after b.
using RecordCompare = int16_t (*)(const void* a, const void* b);

// Sorts count records of record_size bytes in place (Shell sort, gaps
// count/2, count/4, ..., 1).
void sort_fixed_records(void* base, int16_t count, int16_t record_size, RecordCompare compare);
// The comparison of the sorted lists of names: a and b point at array
// elements that are pointers to records whose first bytes are names; at
// most 40 characters compared, case-blind.
int16_t compare_list_names(const void* a, const void* b);
