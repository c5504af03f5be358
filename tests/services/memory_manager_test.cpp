/*
 * Drives the handle allocator end to end: a block is requested as record size times count, lands
 * in far memory or in a temporary disk file, is written, filled and read back by record offset,
 * and is freed again. The fixture empties the global handle table after a test, so expected handle
 * numbers can be written as literals. Outcomes are steered through shared state: debugflag, a cap
 * on global memory, the free disk space and injected file faults. Boxes and beeps are read from
 * the headless event list, which tests clear before a step whose reports they count.
 */
#include "services/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/image_test_support.h"
#include "platform/runtime.h"

using image_test::ImageServicesTest;

namespace {

class MemoryHandles : public ImageServicesTest {
protected:
    void SetUp() override
    {
        ImageServicesTest::SetUp();
        // 1 << 30 is 1,073,741,824 bytes, far above the largest block allocated here (70000
        // bytes), so a lack of disk space refuses a request only where a test lowers this.
        set_free_disk_space(int64_t(1) << 30);
    }
    void TearDown() override
    {
        // The table is global and outlasts a test, so whatever is still in use is freed here;
        // otherwise the next test would not start at handle 1. Slot 0 is skipped because 0 is the
        // result of a refused allocation, not a handle.
        for (int16_t h = 1; h < max_handles; ++h)
            if (handle_table[h].kind != HANDLE_KIND_NOWHERE)
                free_handle(h);
        ImageServicesTest::TearDown();
    }
    static size_t boxes() { return headless::events_of(headless::EventKind::Box).size(); }
    static size_t beeps() { return headless::events_of(headless::EventKind::Beep).size(); }
    static std::string last_box()
    {
        // Without any box the result is an empty string, so a missing box fails as a text mismatch
        // instead of calling back() on an empty list.
        const auto b = headless::events_of(headless::EventKind::Box);
        return b.empty() ? std::string() : b.back().text;
    }
};

// Byte i is (7 * i + 31 * seed + 1) mod 256: seed 1 starts 32, 39, 46 and seed 2 starts 63, 70,
// 77. Seeds 1 and 2 differ at every position, so data read from the wrong record cannot match by
// chance.
std::vector<uint8_t> pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + size_t(seed) * 31 + 1);
    return v;
}

}  // namespace

TEST_F(MemoryHandles, FarBelow64KDiskFromThere)
{
    // The limit is tested from both sides: 65534 bytes still fit in far memory, and one byte more
    // goes to a file.
    const int16_t far = alloc_handle(1, 65534, 0);
    ASSERT_EQ(far, 1);
    EXPECT_EQ(handle_kind(far), HANDLE_KIND_FAR);
    EXPECT_EQ(handle_table[far].size, 65534);
    const int16_t disk = alloc_handle(1, 65535, 0);
    ASSERT_EQ(disk, 2);
    EXPECT_EQ(handle_kind(disk), HANDLE_KIND_DISK);
    EXPECT_EQ(live_handle_count, 2);
    EXPECT_EQ(handle_file_path(2), private_temp_dir() + "/handle.002");
    // The file has its full length as soon as the handle exists, before anything has been written
    // to it.
    EXPECT_EQ(file_size(handle_file_path(2).c_str()), 65535);
    EXPECT_EQ(free_handle(disk), 0);
    EXPECT_FALSE(file_exists(handle_file_path(2).c_str()));
    EXPECT_EQ(free_handle(far), 0);
    EXPECT_EQ(live_handle_count, 0);
    EXPECT_EQ(boxes(), 0u);

    // Small requests go to disk too when far memory is short.
    set_global_alloc_cap(global_bytes_in_use());
    // With the cap equal to the bytes already in use, no further global memory can be had, so even
    // these 300 bytes become a file. The -1 afterwards takes the cap off again.
    const int16_t h = alloc_handle(100, 3, 0);
    set_global_alloc_cap(-1);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(handle_kind(h), HANDLE_KIND_DISK);
    EXPECT_TRUE(file_exists((private_temp_dir() + "/handle.001").c_str()));
    free_handle(h);
    EXPECT_FALSE(file_exists((private_temp_dir() + "/handle.001").c_str()));
}

TEST_F(MemoryHandles, ForcedDiskFileLivesInThePrivateDirectory)
{
    // 420 sends every allocation to disk; 16 * 4 = 64 bytes would otherwise be far memory. The
    // flag is global, so it goes back to 0 straight after the call.
    debugflag = 420;
    const int16_t h = alloc_handle(16, 4, 0);
    debugflag = 0;
    ASSERT_EQ(h, 1);
    EXPECT_EQ(handle_kind(h), HANDLE_KIND_DISK);
    const std::string path = private_temp_dir() + "/handle.001";
    EXPECT_TRUE(file_exists(path.c_str()));
    EXPECT_EQ(free_handle(h), 0);
    EXPECT_FALSE(file_exists(path.c_str()));
}

TEST_F(MemoryHandles, LowestFreeHandleIsReused)
{
    for (int16_t i = 1; i <= 5; ++i)
        ASSERT_EQ(alloc_handle(10, 1, 0), i);
    EXPECT_EQ(free_handle(3), 0);
    EXPECT_EQ(live_handle_count, 4);
    // Handle 3 is the gap left by the free and is taken before 6, the first number not yet used.
    EXPECT_EQ(alloc_handle(10, 1, 0), 3);
    EXPECT_EQ(alloc_handle(10, 1, 0), 6);
    // A handle not in use: non-zero, nothing changed.
    EXPECT_NE(free_handle(7), 0);
    // The exact result is pinned too: the "nowhere" kind minus the disk kind, which cannot be the
    // 0 of a successful free because the two kinds differ.
    EXPECT_EQ(free_handle(7), HANDLE_KIND_NOWHERE - HANDLE_KIND_DISK);
    EXPECT_NE(free_handle(0), 0);
    // 255 is the highest usable handle, so 256 lies just past the table and -1 just before it.
    EXPECT_NE(free_handle(256), 0);
    EXPECT_NE(free_handle(-1), 0);
    EXPECT_EQ(live_handle_count, 6);
}

TEST_F(MemoryHandles, EmptyOrNegativeRequestsGiveNothingSilently)
{
    struct Case { uint16_t size; int32_t count; };
    // Zero in either factor or a negative count is refused without a box or beep. The last case
    // multiplies out to -4294967296, which does not fit in 32 bits and would be cut to 0 there.
    const Case cases[] = {{0, 10}, {10, 0}, {1, -5}, {65535, -1}, {2, INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(alloc_handle(c.size, c.count, 0), 0) << c.size << " x " << c.count;
    EXPECT_EQ(live_handle_count, 0);
    EXPECT_EQ(boxes(), 0u);
    EXPECT_EQ(beeps(), 0u);
}

TEST_F(MemoryHandles, RecordsRoundTripInBothKinds)
{
    for (int16_t flag : {int16_t(0), int16_t(420)}) {
        // The largest block is 5000 * 4 = 20000 bytes, below the 64K limit, so the flag alone
        // decides between far and disk.
        for (uint16_t n : {uint16_t(1), uint16_t(2048), uint16_t(2049), uint16_t(5000)}) {
            SCOPED_TRACE(::testing::Message() << (flag ? "disk" : "far") << ", records of " << n);
            debugflag = flag;
            const int16_t h = alloc_handle(n, 4, 0);
            debugflag = 0;
            ASSERT_NE(h, 0);
            EXPECT_EQ(handle_kind(h), flag ? HANDLE_KIND_DISK : HANDLE_KIND_FAR);
            const auto a = pattern(n, 1), b = pattern(n, 2);
            // The offset counts in units of the record size, not in bytes: record 1 starts at byte
            // n and record 2 at byte 2 * n.
            EXPECT_EQ(copy_to_handle(a.data(), n, 1, 1, h), 1);
            EXPECT_EQ(copy_to_handle(b.data(), n, 1, 2, h), 1);
            // The buffer is filled with 0xCC first, so a read that reports success without
            // delivering data is caught.
            std::vector<uint8_t> out(n, 0xCC);
            EXPECT_EQ(copy_from_handle(out.data(), n, 1, 2, h), 1);
            EXPECT_EQ(out, b);
            EXPECT_EQ(copy_from_handle(out.data(), n, 1, 1, h), 1);
            EXPECT_EQ(out, a);
            // Areas never written read back as zeros, at the start and the end.
            for (int32_t record : {0, 3}) {
                std::fill(out.begin(), out.end(), 0xCC);
                EXPECT_EQ(copy_from_handle(out.data(), n, 1, record, h), 1);
                EXPECT_EQ(out, std::vector<uint8_t>(n, 0)) << "record " << record;
            }
            // Two records at once, by bytes.
            std::vector<uint8_t> two(2 * size_t(n));
            // With a record size of 1 the offset and count are bytes. For n = 5000 this reads
            // bytes 5000 to 14999, which are records 1 and 2 in one go.
            EXPECT_EQ(copy_from_handle(two.data(), 1, 2 * int32_t(n), n, h), 1);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), two.begin()));
            EXPECT_TRUE(std::equal(b.begin(), b.end(), two.begin() + n));
            // Record 3 is the last one and was just seen to hold zeros, so the 0x5A bytes can only
            // come from this fill.
            EXPECT_EQ(fill_handle(0x5A, n, 1, 3, h), 1);
            EXPECT_EQ(copy_from_handle(out.data(), n, 1, 3, h), 1);
            EXPECT_EQ(out, std::vector<uint8_t>(n, 0x5A));
            EXPECT_EQ(free_handle(h), 0);
        }
    }
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(MemoryHandles, BadCopiesChangeNothing)
{
    const int16_t far = alloc_handle(100, 2, 0);
    debugflag = 420;
    const int16_t disk = alloc_handle(100, 2, 0);
    debugflag = 0;
    ASSERT_EQ(handle_kind(far), HANDLE_KIND_FAR);
    ASSERT_EQ(handle_kind(disk), HANDLE_KIND_DISK);
    const auto data = pattern(200, 3);
    // Both handles get 200 known bytes, their full size, to compare with after all the refused
    // calls.
    for (int16_t h : {far, disk})
        ASSERT_EQ(copy_to_handle(data.data(), 1, 200, 0, h), 1);

    // Handles outside the table or not in use ask about the handle first.
    for (int16_t h : {int16_t(0), int16_t(256), int16_t(-3), int16_t(9)}) {
        SCOPED_TRACE(h);
        headless::clear_events();
        std::vector<uint8_t> buffer(100, 0xEE);
        EXPECT_EQ(copy_to_handle(buffer.data(), 100, 1, 0, h), 0);
        EXPECT_EQ(copy_from_handle(buffer.data(), 100, 1, 0, h), 0);
        EXPECT_EQ(buffer, std::vector<uint8_t>(100, 0xEE));
        // One box for each of the two refused copies.
        EXPECT_EQ(boxes(), 2u);
        char expected[64];
        // The handle is printed unsigned, so -3 appears as 65533. Handle 9 lies inside the table
        // but is unused, and reads the same as those outside it.
        std::snprintf(expected, sizeof expected, "Handle %u, type nowhere, size 0", unsigned(uint16_t(h)));
        EXPECT_EQ(last_box(), expected);
    }

    // Out of bounds: silently refused, nothing read or written.
    struct Range { uint16_t size; int32_t count; int32_t offset; };
    // Both handles hold 200 bytes. {100, 1, 2} would touch bytes 200 to 299, and {1, 1, 200}
    // starts exactly at the end. The large values probe the arithmetic: 65535 * 65537 is
    // 4294967295, which is -1 as a signed 32-bit number, and 2 * INT32_MAX is 4294967294, which
    // would be -2. A check done in 32 bits could let such values through.
    const Range ranges[] = {
        {100, 1, 2}, {100, 3, 0}, {1, 201, 0}, {1, 1, 200}, {1, 10, -1}, {1, -1, 5},
        {65535, 65537, 0}, {2, 10, INT32_MAX}, {100, 1, -21474836},
    };
    headless::clear_events();
    for (int16_t h : {far, disk}) {
        for (const Range& r : ranges) {
            SCOPED_TRACE(::testing::Message() << "handle " << h << ": " << r.size << " x " << r.count << " at "
                                              << r.offset);
            std::vector<uint8_t> junk(300, 0x11);
            EXPECT_EQ(copy_to_handle(junk.data(), r.size, r.count, r.offset, h), 0);
            EXPECT_EQ(fill_handle(0x22, r.size, r.count, r.offset, h), 0);
            EXPECT_EQ(copy_from_handle(junk.data(), r.size, r.count, r.offset, h), 0);
            EXPECT_EQ(junk, std::vector<uint8_t>(300, 0x11));
        }
        std::vector<uint8_t> back(200);
        // Reading everything back shows that neither the refused copies nor the refused fills
        // changed a byte.
        EXPECT_EQ(copy_from_handle(back.data(), 1, 200, 0, h), 1);
        EXPECT_EQ(back, data) << h;
    }
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(MemoryHandles, ReportsOfDebugflag10000)
{
    // This value makes the copy checks, otherwise silent, say why they refused. An allocation is
    // reported when it ends up as another kind than asked for.
    debugflag = 10000;
    const int16_t far = alloc_handle(10, 10, 0);
    EXPECT_EQ(boxes(), 0u);
    const int16_t disk = alloc_handle(1, 70000, 0);
    EXPECT_EQ(last_box(), "Asked for far, allocated 70000 bytes of disk, handle = 2.");

    struct Case { int32_t offset; int32_t count; int16_t handle; const char* text; };
    // Each case breaks one rule only. 95 + 10 = 105 passes the end of the 100-byte block, while
    // 65536 bytes do fit in the 70000 of the disk handle and are refused for their length alone.
    const Case cases[] = {
        {95, 10, far, "Memory reference out of bounds."},
        {0, 0, far, "Zero or negative length."},
        {-1, 1, far, "Negative offset."},
        {0, 65536, disk, "Tried to move > 65,535 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        headless::clear_events();
        uint8_t buffer[16] = {};
        EXPECT_EQ(copy_from_handle(buffer, 1, c.count, c.offset, c.handle), 0);
        const auto b = headless::events_of(headless::EventKind::Box);
        // The reason comes first, then the question about the handle. rfind with position 0 tests
        // that the text starts with "Handle ".
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0].text, c.text);
        EXPECT_EQ(b[1].text.rfind("Handle ", 0), 0u);
        EXPECT_EQ(b[1].flags & MB_TYPEMASK, MB_OKCANCEL);
    }
    // Here 0 means the range is accepted, the opposite of the copy routines, which return 1 on
    // success.
    EXPECT_EQ(check_handle_range(0, 10, far), 0);

    // A temporary file that cannot be made: a beep, "nowhere" and 0.
    headless::clear_events();
    fail_next_file_op(FileOp::Open, "handle.*");
    // 25 bytes would go to far memory and never meet the injected fault, so the flag switches to
    // 420 for this one call.
    debugflag = 420;
    EXPECT_EQ(alloc_handle(5, 5, 0), 0);
    debugflag = 10000;
    EXPECT_EQ(beeps(), 1u);
    EXPECT_EQ(live_handle_count, 2);
    EXPECT_EQ(handle_kind(3), HANDLE_KIND_NOWHERE);
    debugflag = 0;
}

TEST_F(MemoryHandles, UnmadeTemporaryFileBeepsAndGivesNothing)
{
    // The two faults strike at different points: with Open there is never a file, with Write one
    // has been opened and must be gone again afterwards.
    for (FileOp op : {FileOp::Open, FileOp::Write}) {
        headless::clear_events();
        fail_next_file_op(op, "handle.001");
        EXPECT_EQ(alloc_handle(1, 70000, 0), 0);
        EXPECT_EQ(beeps(), 1u);
        EXPECT_EQ(boxes(), 0u);
        EXPECT_EQ(live_handle_count, 0);
        EXPECT_FALSE(file_exists((private_temp_dir() + "/handle.001").c_str()));
        reset_file_faults();
        // The free space is set again after the faults are reset, so the second pass starts under
        // the same conditions as the first.
        set_free_disk_space(int64_t(1) << 30);
    }
}

TEST_F(MemoryHandles, FullTableAsksAboutTheRefusedRequest)
{
    debugflag = 420;   // every handle a small file
    for (int16_t i = 1; i <= 255; ++i)
        ASSERT_EQ(alloc_handle(1, 8, 0), i);
    headless::clear_events();
    script::answer_box(IDOK);
    EXPECT_EQ(alloc_handle(3, 7, 0), 0);
    debugflag = 0;
    const auto b = headless::events_of(headless::EventKind::Box);
    ASSERT_EQ(b.size(), 1u);
    // No handle was assigned, so the box names handle 0. The size is that of the refused request,
    // 3 * 7 = 21 bytes, and the kind is the one debugflag forced.
    EXPECT_EQ(b[0].text, "Handle 0, type disk, size 21");
    EXPECT_EQ(b[0].flags & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(beeps(), 0u);
    EXPECT_EQ(live_handle_count, 255);
}

TEST_F(MemoryHandles, MayFailRequestReturnsNothingWithoutTheGoodbye)
{
    // Neither far memory nor disk has room, so the request must fail. The fourth argument, 1, lets
    // it return 0 without a box.
    set_global_alloc_cap(global_bytes_in_use());
    set_free_disk_space(0);
    EXPECT_EQ(alloc_handle(100, 10, 0, 1), 0);
    set_global_alloc_cap(-1);
    EXPECT_EQ(boxes(), 0u);
    EXPECT_EQ(live_handle_count, 0);
}

TEST_F(MemoryHandles, LeakedHandlesAreListedAndFreed)
{
    const int16_t a = alloc_handle(10, 1, 0);
    debugflag = 420;
    const int16_t b = alloc_handle(10, 1, 0);
    debugflag = 0;
    release_leaked_handles();
    const auto boxes_shown = headless::events_of(headless::EventKind::Box);
    // One heading box, then one for each handle still in use, in handle order.
    ASSERT_EQ(boxes_shown.size(), 3u);
    EXPECT_EQ(boxes_shown[0].text, "Error - not all memory released, I'll get it.");
    EXPECT_EQ(boxes_shown[1].text, "Memory type far still allocated.  Handle = 1.");
    EXPECT_EQ(boxes_shown[2].text, "Memory type disk still allocated.  Handle = 2.");
    EXPECT_EQ(handle_kind(a), HANDLE_KIND_NOWHERE);
    EXPECT_EQ(handle_kind(b), HANDLE_KIND_NOWHERE);
    EXPECT_EQ(live_handle_count, 0);
    EXPECT_FALSE(file_exists((private_temp_dir() + "/handle.002").c_str()));
    headless::clear_events();
    // A second call finds an empty table and stays silent.
    release_leaked_handles();
    EXPECT_EQ(boxes(), 0u);
}
