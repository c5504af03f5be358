/*
 * Keeps each block's handle and locked address at the same index of two tables, so that a block
 * can be freed by its address alone. The first allocation clears both tables; until then, freeing
 * does nothing.
 */
#include "services/global_blocks.h"

#include "platform/memory.h"

HGLOBAL global_block_handles[global_block_slots];
void* global_block_pointers[global_block_slots];
int16_t global_blocks_ready = 0;

void* alloc_global_block(int32_t bytes)
{
    if (!global_blocks_ready) {
        for (int i = 0; i < global_block_slots; ++i) {
            global_block_handles[i] = 0;
            global_block_pointers[i] = nullptr;
        }
        global_blocks_ready = 1;
    }
    // Taking the lowest free slot matters: if the system hands out an old address again, the live
    // entry lies below any free slot still holding that pointer, and free_global_block meets it
    // first.
    int slot = 0;
    while (slot < global_block_slots && global_block_handles[slot] != 0) ++slot;
    if (slot == global_block_slots) return nullptr;

    HGLOBAL handle = GlobalAlloc(GMEM_ZEROINIT, static_cast<DWORD>(bytes));
    if (handle == 0) return nullptr;
    void* pointer = GlobalLock(handle);
    if (pointer == nullptr) {
        GlobalFree(handle);
        return nullptr;
    }
    global_block_handles[slot] = handle;
    global_block_pointers[slot] = pointer;
    return pointer;
}

void free_global_block(void* block)
{
    if (block == nullptr || !global_blocks_ready) return;
    for (int i = 0; i < global_block_slots; ++i) {
        // Free slots keep their old pointer; only the handle says "in use".
        if (global_block_pointers[i] == block) {
            if (global_block_handles[i] == 0) return;
            GlobalUnlock(global_block_handles[i]);
            GlobalFree(global_block_handles[i]);
            global_block_handles[i] = 0;
            return;
        }
    }
}
