/*
 * Tests a table of 50 global memory blocks: allocation takes the lowest free slot and returns
 * zeroed memory or null, and freeing clears the slot for the next caller. The fixture keeps the
 * pointers still to be freed in live, so a test that frees one of them itself also erases it
 * there. The switches that make allocations fail are global and are reset after each test.
 */
#include "services/global_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory.h"

namespace {

class GlobalBlocks : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (void* p : live) free_global_block(p);
        // Both limits are switched off with -1, since they would otherwise carry over to the next
        // test.
        fail_global_alloc_after(-1);
        set_global_alloc_cap(-1);
    }
    void* take(int32_t bytes)
    {
        void* p = alloc_global_block(bytes);
        if (p) live.push_back(p);
        return p;
    }
    std::vector<void*> live;
};

}  // namespace

TEST_F(GlobalBlocks, FiftyLiveBlocksAndNoMore)
{
    for (int i = 0; i < 50; ++i) ASSERT_NE(take(64), nullptr) << i;
    EXPECT_EQ(alloc_global_block(64), nullptr);   // the 51st
    // One freed slot can be used again.
    free_global_block(live[17]);
    live.erase(live.begin() + 17);
    EXPECT_NE(take(64), nullptr);
    EXPECT_EQ(alloc_global_block(64), nullptr);
}

TEST_F(GlobalBlocks, BlocksAreZeroedAndLowestSlotsComeFirst)
{
    auto* first = static_cast<unsigned char*>(take(3000));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(first[i], 0) << i;
    first[0] = 0xAA;
    void* second = take(16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(global_block_pointers[0], first);
    EXPECT_EQ(global_block_pointers[1], second);
    // Slot 0 becomes free while slot 1 stays in use, so the next block must go back to slot 0 and
    // not on to slot 2.
    free_global_block(first);
    live.erase(live.begin());
    EXPECT_EQ(global_block_handles[0], 0);
    void* third = take(16);
    EXPECT_EQ(global_block_pointers[0], third);
    EXPECT_NE(global_block_handles[0], 0);
}

TEST_F(GlobalBlocks, FreeIgnoresNullForeignAndAlreadyFreedPointers)
{
    void* kept = take(32);
    void* gone = alloc_global_block(32);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    const int32_t blocks = global_blocks_in_use();
    free_global_block(gone);
    EXPECT_EQ(global_blocks_in_use(), blocks - 1);
    free_global_block(gone);          // already freed: nothing happens
    free_global_block(nullptr);
    int local = 0;
    free_global_block(&local);        // never handed out
    EXPECT_EQ(global_blocks_in_use(), blocks - 1);
    static_cast<char*>(kept)[31] = 1; // the live one is untouched
    EXPECT_EQ(static_cast<char*>(kept)[31], 1);
}

TEST_F(GlobalBlocks, FailedAllocationReturnsNullAndKeepsTheSlotFree)
{
    fail_global_alloc_after(0);
    EXPECT_EQ(alloc_global_block(100), nullptr);
    // The cap is set from the bytes in use, so 5000 exceeds the 1000 left while 500 still fits.
    set_global_alloc_cap(global_bytes_in_use() + 1000);
    EXPECT_EQ(alloc_global_block(5000), nullptr);
    EXPECT_NE(take(500), nullptr);
    set_global_alloc_cap(-1);
    for (int i = 1; i < 50; ++i) ASSERT_NE(take(8), nullptr) << i;   // all 50 slots were still there
    EXPECT_EQ(alloc_global_block(8), nullptr);
}
