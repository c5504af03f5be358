// Global and local memory blocks (handles over host memory), and the
// free-stack measure.  Tests cap or fail allocations here.
#pragma once
#include "platform/win_types.h"

constexpr UINT GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_NOCOMPACT = 0x0010, GMEM_NODISCARD = 0x0020,
               GMEM_ZEROINIT = 0x0040, GMEM_MODIFY = 0x0080, GMEM_DISCARDABLE = 0x0100,
               GMEM_NOT_BANKED = 0x1000, GMEM_LOWER = 0x1000, GMEM_SHARE = 0x2000, GMEM_DDESHARE = 0x2000,
               GMEM_NOTIFY = 0x4000, GHND = GMEM_MOVEABLE | GMEM_ZEROINIT, GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GMEM_DISCARDED = 0x4000, GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT LMEM_FIXED = 0x0000, LMEM_MOVEABLE = 0x0002, LMEM_ZEROINIT = 0x0040,
               LHND = LMEM_MOVEABLE | LMEM_ZEROINIT, LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// 0 when the block cannot be had (the cap, an injected failure, or the host).
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);      // null for an unknown handle
BOOL GlobalUnlock(HGLOBAL block);     // non-zero while still locked
HGLOBAL GlobalFree(HGLOBAL block);    // 0 on success, the handle on failure
HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags);
DWORD GlobalSize(HGLOBAL block);      // 0 for an unknown handle
UINT GlobalFlags(HGLOBAL block);
HGLOBAL GlobalHandle(const void* pointer);   // the block that holds the pointer
DWORD GlobalCompact(DWORD wanted);    // the largest block that could be had now

// The local heap: 64 KB in all.
HLOCAL LocalAlloc(UINT flags, UINT bytes);
void* LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);
UINT LocalSize(HLOCAL block);

// Bytes still free below the current stack position of the calling thread.
int32_t stack_bytes_free();

// ---- Test and driver controls ----
// Total bytes of live global blocks; allocations beyond `bytes` fail
// (negative: no cap).
void set_global_alloc_cap(int64_t bytes);
// The next `count` GlobalAlloc calls succeed, the one after fails (then
// normal again); negative: disarm.
void fail_global_alloc_after(int32_t count);
int64_t global_bytes_in_use();
int32_t global_blocks_in_use();
// Frees every global and local block (between tests).
void reset_memory();
