// The image history ring, and the release an image keeps when it is saved
// again after a restore.
#include "tests/files/gif_test_support.h"

#include "files/keyword_rows_view.h"
#include "state/iteration_state.h"
#include "formulas/type_table.h"

using namespace gif_test;

namespace {

// Gives each test an empty history and a four-slot ring of its own, so slot numbers are the same
// whatever ran before.
class HistoryTest : public GifTest {
protected:
    void SetUp() override
    {
        GifTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the setup would go on with a half-made fixture.
        if (HasFatalFailure())
            return;
        history_reset();
        // Must come before the allocation, which takes its count from it.
        maxhistory = 4;
        history_ring = alloc_handle(HISTORY_BYTES, maxhistory, 2, 1);
        ASSERT_NE(history_ring, 0);
        fractal_type = 0;
        current_type_entry = &fractalspecific[0];
        view_xmin = -2;
        view_xmax = 1;
        bf_math = 0;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed SetUp, so the handle may be 0 here.
        if (history_ring != 0)
            free_handle(history_ring);
        history_ring = 0;
        history_reset();
        GifTest::TearDown();
    }
};

} // namespace

TEST_F(HistoryTest, RingStoresOnlyNewImages)
{
    history_save();
    EXPECT_EQ(history_current, 0);
    history_save();   // identical start
    EXPECT_EQ(history_newest, 0);
    // One changed corner is enough to make the record differ, so the next save moves on to slot 1.
    view_xmin = -1.5;
    history_save();
    EXPECT_EQ(history_newest, 1);
    EXPECT_EQ(history_current, 1);

    // Back: the first image again; its recalculation stores nothing.
    ASSERT_EQ(history_step(-1), 1);
    EXPECT_EQ(history_current, 0);
    EXPECT_EQ(view_xmin, -2.0);
    EXPECT_EQ(calc_status, 0);
    history_save();
    EXPECT_EQ(history_newest, 1);
    EXPECT_EQ(history_skip_next, 0);

    // Back from slot 0 goes to the last slot, which holds the first record.
    ASSERT_EQ(history_step(-1), 1);
    // Stepping back wraps 0 - 1 to 4 - 1 = 3.
    EXPECT_EQ(history_current, maxhistory - 1);
    EXPECT_EQ(view_xmin, -2.0);
    // Forward from the last slot goes to slot 0.
    history_save();
    ASSERT_EQ(history_step(1), 1);
    EXPECT_EQ(history_current, 0);
}

TEST_F(HistoryTest, RecordKeepsPaletteAndNamesAndRestoresThem)
{
    color_palette[5][1] = 42;
    maxiter = 777;
    history_save();
    // Moves the live values away from the stored ones, so the checks below can only pass through
    // the restore.
    color_palette[5][1] = 1;
    maxiter = 10;
    history_restore(0);
    EXPECT_EQ(color_palette[5][1], 42);
    EXPECT_EQ(saved_palette[5][1], 42);
    EXPECT_EQ(maxiter, 777);

    // The arrays start uninitialised, so the memcmp also needs the builder to write every byte of
    // the record.
    uint8_t a[HISTORY_BYTES], b[HISTORY_BYTES];
    build_history_record(a);
    apply_history_record(a);
    build_history_record(b);
    EXPECT_EQ(std::memcmp(a, b, HISTORY_BYTES), 0);
    ByteReader r{a, HISTORY_BYTES};
    EXPECT_EQ(r.s16(220), program_version);
}

TEST_F(HistoryTest, NothingWithoutARingOrWithMaxhistoryZero)
{
    maxhistory = 0;
    history_save();
    EXPECT_EQ(history_current, -1);
    EXPECT_EQ(history_step(-1), 0);
    maxhistory = 4;
    // With the ring back in use, a non-zero bf_math by itself must keep the save from storing.
    bf_math = 1;
    history_save();
    EXPECT_EQ(history_current, -1);
    bf_math = 0;
}

TEST_F(HistoryTest, OlderReleaseKeepsItsReleaseWhenSavedAgain)
{
    // A release-1950 outside=real image restored and saved again.
    make_image(8, 8, 256);
    fractal_type = 0;
    current_type_entry = &fractalspecific[0];
    outside = -2;
    release = 1950;
    ASSERT_EQ(save_as("old.gif"), 0);
    // Release and outside are changed before the load, so 1950 and -2 can only come from the file.
    release = program_version;
    outside = -1;
    std::snprintf(restore_name, sizeof restore_name, "old.gif");
    ASSERT_EQ(load_image_parameters(), 0);
    EXPECT_EQ(release, 1950);
    EXPECT_EQ(outside, -2);
    ASSERT_EQ(save_as("again.gif"), 0);
    std::vector<uint8_t> f = read_file(path("again.gif"));
    // Guards the unsigned subtraction below; the record is looked for 507 bytes before the end of
    // the file.
    ASSERT_GT(f.size(), 507u);
    ByteReader r{f.data() + f.size() - 507, STORED_INFO_BYTES};
    EXPECT_EQ(std::memcmp(f.data() + f.size() - 507, "Fractal", 8), 0);
    EXPECT_EQ(r.s16(info_at::release), 1950);

    // A current-rules image is written with the program's version.
    outside = -1;
    // The same old release as above, but with outside -1 it isn't kept: the stored release depends
    // on the settings too.
    release = 1950;
    ASSERT_EQ(save_as("plain.gif"), 0);
    f = read_file(path("plain.gif"));
    EXPECT_EQ(ByteReader(f.data() + f.size() - 507, STORED_INFO_BYTES).s16(info_at::release), program_version);
    release = program_version;
}
