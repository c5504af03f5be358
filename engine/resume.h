// The resume buffer: the state an interrupted calculation needs to continue,
// kept in a memory-manager handle.  Bytes 0-1 hold a version word
// (little-endian); the pieces written after it follow back to back.
#pragma once
#include <cstdint>

extern int16_t resume_handle;     // 0 when there is no buffer
extern int16_t resume_length;     // bytes written so far, version included
extern int16_t resume_read_pos;   // byte position of the next read
extern int16_t resuming;          // 1 while the calculation continues an interrupted image

// Frees an old buffer and allocates 2 x size bytes; writes the version and
// sets calc_status 2.  -1 (calc_status 3, a warning shown) when memory is short.
int16_t resume_alloc(int16_t size, int16_t version);
// (length, pointer) pairs ended by a length of 0; -1 when there is no buffer.
int16_t resume_put(int length, ...);
// Positions reading after the version and returns it; -1 without a buffer.
int16_t resume_begin_read();
// Reading twin of resume_put.
int16_t resume_get(int length, ...);
void resume_free();
