// Global and local memory blocks over host memory, with the test controls
// that cap or fail allocations; the free-stack measure.
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace {
// Hands out small integer handles for blocks taken from the host's malloc, in two separate tables,
// one behind the Global calls and one behind the Local calls. A handle is the index of its Block,
// and alloc_in and free_in do the work for both tables. The public calls take the table's mutex
// first and then look the handle up with find, so the helpers that take a Heap without locking it
// rely on their caller for that. The settable cap and the injected failure act on the global table
// alone.
struct Block {
    uint8_t* data = nullptr;
    DWORD size = 0;
    UINT flags = 0;
    uint16_t locks = 0;
};

struct Heap {
    std::mutex lock;
    std::vector<Block> blocks{1};   // slot 0 is never used (handle 0 = none)
    std::vector<uint16_t> free_slots;
    // Sum of the sizes asked for, so a zero-byte block adds nothing although it holds a host byte.
    int64_t bytes = 0;
    int32_t live = 0;
    int64_t limit = -1;             // 0 or more: cap of all live bytes
    uint16_t handle_base = 0;       // global handles are even, local odd (never mixed up)
};

Heap g_global;
Heap g_local;
// Countdown to the injected failure, guarded by g_global.lock; negative means disarmed.
int32_t g_fail_after = -1;

constexpr int64_t kLocalHeap = 65536;

// The slot freed last is used first. A new slot may move the whole vector, so Block pointers taken
// earlier must not be used after this call. The table stops at 0xFFFF entries, which makes 0xFFFE
// the highest handle; 0 means full.
uint16_t take_slot(Heap& h)
{
    if (!h.free_slots.empty()) {
        uint16_t s = h.free_slots.back();
        h.free_slots.pop_back();
        return s;
    }
    if (h.blocks.size() >= 0xFFFF) return 0;
    h.blocks.emplace_back();
    return static_cast<uint16_t>(h.blocks.size() - 1);
}

// Null data is what marks a slot as free, so live blocks must always hold a pointer. The result
// holds only while the caller keeps the lock.
Block* find(Heap& h, uint16_t handle)
{
    if (handle == 0 || handle >= h.blocks.size() || h.blocks[handle].data == nullptr) return nullptr;
    return &h.blocks[handle];
}

uint16_t alloc_in(Heap& h, UINT flags, DWORD bytes, bool global)
{
    std::lock_guard<std::mutex> guard(h.lock);
    // With a count of 2 the calls see 2, 1 and 0: two pass and the third returns 0 and disarms.
    // This runs before the cap test, so a request the cap refuses also uses up one count.
    if (global && g_fail_after >= 0) {
        if (g_fail_after == 0) {
            g_fail_after = -1;
            return 0;
        }
        --g_fail_after;
    }
    int64_t cap = global ? h.limit : kLocalHeap;
    // Reaching the cap exactly is allowed: with 65000 local bytes in use, 536 more fit and 537 do
    // not.
    if (cap >= 0 && h.bytes + static_cast<int64_t>(bytes) > cap) return 0;
    // malloc(0) may return null, which would look like a failure here and like a free slot to
    // find.
    size_t n = bytes == 0 ? 1 : bytes;
    uint8_t* p = static_cast<uint8_t*>((flags & GMEM_ZEROINIT) ? std::calloc(n, 1) : std::malloc(n));
    if (!p) return 0;
    uint16_t slot = take_slot(h);
    if (slot == 0) {
        std::free(p);
        return 0;
    }
    Block& b = h.blocks[slot];
    b.data = p;
    b.size = bytes;
    b.flags = flags;
    b.locks = 0;
    h.bytes += bytes;
    ++h.live;
    return slot;
}

// The lock count is not consulted, so a locked block is freed too. A second free of the same
// handle finds null data and returns false, unless the slot has been given out again.
bool free_in(Heap& h, uint16_t handle)
{
    std::lock_guard<std::mutex> guard(h.lock);
    Block* b = find(h, handle);
    if (!b) return false;
    std::free(b->data);
    h.bytes -= b->size;
    --h.live;
    *b = Block{};
    h.free_slots.push_back(handle);
    return true;
}
}   // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return alloc_in(g_global, flags, bytes, true); }

void* GlobalLock(HGLOBAL block)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    Block* b = find(g_global, block);
    if (!b) return nullptr;
    // The count stops at 255 so that it fits the low byte GlobalFlags reports.
    if (b->locks < 0xFF) ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL block)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    Block* b = find(g_global, block);
    if (!b) return FALSE;
    if (b->locks > 0) --b->locks;
    return b->locks != 0;
}

HGLOBAL GlobalFree(HGLOBAL block) { return free_in(g_global, block) ? 0 : block; }

HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    Block* b = find(g_global, block);
    if (!b) return 0;
    // With GMEM_MODIFY only the moveable and discardable bits change; the size argument is
    // ignored.
    if (flags & GMEM_MODIFY) {
        b->flags = (b->flags & ~(GMEM_MOVEABLE | GMEM_DISCARDABLE)) | (flags & (GMEM_MOVEABLE | GMEM_DISCARDABLE));
        return block;
    }
    // The block's old size is taken out before the new one is added: under a cap of 1000 with 900
    // in use, a 200-byte block may grow to 300.
    if (g_global.limit >= 0 && g_global.bytes - b->size + static_cast<int64_t>(bytes) > g_global.limit) return 0;
    // When realloc fails the old memory is untouched and still recorded, so the handle stays
    // valid.
    uint8_t* p = static_cast<uint8_t*>(std::realloc(b->data, bytes == 0 ? 1 : bytes));
    if (!p) return 0;
    // Only the added tail is cleared, which needs the old size, so b->size is updated afterwards.
    if (bytes > b->size && (flags & GMEM_ZEROINIT)) std::memset(p + b->size, 0, bytes - b->size);
    g_global.bytes += static_cast<int64_t>(bytes) - b->size;
    b->data = p;
    b->size = bytes;
    return block;
}

DWORD GlobalSize(HGLOBAL block)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    Block* b = find(g_global, block);
    return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL block)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    Block* b = find(g_global, block);
    return b ? static_cast<UINT>(b->locks & GMEM_LOCKCOUNT) | (b->flags & GMEM_DISCARDABLE) : 0;
}

HGLOBAL GlobalHandle(const void* pointer)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    for (size_t i = 1; i < g_global.blocks.size(); ++i) {
        const Block& b = g_global.blocks[i];
        // Pointers into the middle of a block match as well; an empty block counts as one byte
        // long.
        if (b.data && p >= b.data && p < b.data + (b.size ? b.size : 1)) return static_cast<HGLOBAL>(i);
    }
    return 0;
}

DWORD GlobalCompact(DWORD /*wanted*/)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    if (g_global.limit >= 0) {
        int64_t left = g_global.limit - g_global.bytes;
        return left > 0 ? static_cast<DWORD>(left > 0xFFFFFFFFll ? 0xFFFFFFFFll : left) : 0;
    }
    return 0x7FFFFFFFu;
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return alloc_in(g_local, flags, bytes, false); }

void* LocalLock(HLOCAL block)
{
    std::lock_guard<std::mutex> guard(g_local.lock);
    Block* b = find(g_local, block);
    if (!b) return nullptr;
    if (b->locks < 0xFF) ++b->locks;
    return b->data;
}

BOOL LocalUnlock(HLOCAL block)
{
    std::lock_guard<std::mutex> guard(g_local.lock);
    Block* b = find(g_local, block);
    if (!b) return FALSE;
    if (b->locks > 0) --b->locks;
    return b->locks != 0;
}

HLOCAL LocalFree(HLOCAL block) { return free_in(g_local, block) ? 0 : block; }

UINT LocalSize(HLOCAL block)
{
    std::lock_guard<std::mutex> guard(g_local.lock);
    Block* b = find(g_local, block);
    return b ? static_cast<UINT>(b->size) : 0;
}

// The stack grows downwards and pthread_attr_getstack gives its lowest address, so the distance
// from a local variable down to that base is the room left. Returns 0 when the attributes cannot
// be read.
int32_t stack_bytes_free()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    char here = 0;
    intptr_t free_bytes = reinterpret_cast<intptr_t>(&here) - reinterpret_cast<intptr_t>(base);
    if (free_bytes < 0) return 0;
    return free_bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(free_bytes);
}

void set_global_alloc_cap(int64_t bytes)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    g_global.limit = bytes;
}

void fail_global_alloc_after(int32_t count)
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    g_fail_after = count;
}

int64_t global_bytes_in_use()
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    return g_global.bytes;
}

int32_t global_blocks_in_use()
{
    std::lock_guard<std::mutex> guard(g_global.lock);
    return g_global.live;
}

void reset_memory()
{
    for (Heap* h : {&g_global, &g_local}) {
        std::lock_guard<std::mutex> guard(h->lock);
        for (Block& b : h->blocks) std::free(b.data);
        h->blocks.assign(1, Block{});
        h->free_slots.clear();
        h->bytes = 0;
        h->live = 0;
    }
    // The loop's guard has been released by now; std::mutex is not recursive, so it could not be
    // taken again inside the loop.
    std::lock_guard<std::mutex> guard(g_global.lock);
    g_global.limit = -1;
    g_fail_after = -1;
}
