// Locked, zeroed global memory blocks for tables of a few kilobytes: at most
// 50 live at once.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

inline constexpr int global_block_slots = 50;

extern HGLOBAL global_block_handles[global_block_slots];   // 0 = slot free
extern void* global_block_pointers[global_block_slots];
extern int16_t global_blocks_ready;                        // both tables cleared

// A zeroed, locked block of `bytes`, or null when memory is short or all 50
// slots are in use (no message: callers report).
void* alloc_global_block(int32_t bytes);
// Unlocks and frees a block from alloc_global_block; null or a pointer it did
// not hand out (or already freed) is ignored.
void free_global_block(void* block);
